/*
 * Runs short Lua scripts against the engine's global registration and checks the results from both
 * sides, with asserts inside the script and with C++ reads of the same files, buffers and events.
 * Run answers the error text, empty on success, and Eval answers an expression's value as text, so
 * failures are compared as whole messages. Objects cross as Lua globals: C++ pushes and names
 * them, or fetches them with Global. Each case begins with an emptied scratch folder, which
 * scripts know as dir, and a flushed event queue.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/File.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/Stream.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/Window/Event.h"
#include "Platform/Dialogs.h"
#include "ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	// Compared with Run's whole answer, so it has to equal the binding library's message exactly.
	// It marks calls refused for the number or types of their arguments, before the bound function
	// runs.
	constexpr const char* NoMatch = "sol: no matching function call takes this number of arguments and the specified types";

	// The engine's global registration, as every script sees it, with a scratch folder.
	class BindingsTest : public Testing::ScriptTest
	{
	protected:
		// The process id in its name keeps test processes that run side by side apart. Cases
		// within one process share the name, so SetUp empties the folder and TearDown removes it.
		std::filesystem::path folder;

		void SetUp() override
		{
			// Keeps Notify and RequestFile from opening real dialogs; the case for system
			// functions relies on RequestFile answering an empty string.
			Platform::SetInteractive(false);
			SetPrintEnabled(true);
			ScriptTest::SetUp();
			folder = std::filesystem::temp_directory_path() / ("orvex-bindings-" + std::to_string(getpid()));
			// A run that was cut short may have left a folder under a reused process id. Its files
			// would upset the case that counts what LoadDir finds.
			std::filesystem::remove_all(folder);
			std::filesystem::create_directories(folder);
			SetString("dir", folder.string());
			// Events from an earlier case or from set-up are dropped here, so that a case reading
			// the queue meets its own events first.
			PeekEvent();
			FlushEvents();
		}

		void TearDown() override
		{
			// Reverse of SetUp: the script side ends before the folder its streams may still refer
			// to is removed.
			ScriptTest::TearDown();
			std::filesystem::remove_all(folder);
		}

		// Lua copies the bytes by their length, so the value may hold zero bytes and need not
		// outlive the call.
		void SetString(const char* name, const std::string& value)
		{
			lua_pushlstring(L, value.data(), value.size());
			lua_setglobal(L, name);
		}

		// Fetches the object behind a script global. The shared pointer is taken before the pop
		// and keeps the object alive even if the script later drops the global. Callers check it
		// for null.
		template <typename T>
		std::shared_ptr<T> Global(const char* name)
		{
			lua_getglobal(L, name);
			auto object = Script::Get<std::shared_ptr<T>>(L, -1);
			lua_pop(L, 1);
			return object;
		}
	};
}

TEST_F(BindingsTest, StreamWrittenByScriptReadsBackInCpp)
{
	ASSERT_EQ(Run(R"(
		local s = WriteFile(dir .. "/data.bin")
		s:WriteInt(-7)
		s:WriteFloat(1.5)
		assert(s:GetSize() == 8, "the writes write")
		s:Close()
	)"), "");
	// Reading back natively proves the layout: a 4-byte integer at 0 and a 4-byte float at 4, 8
	// bytes in all.
	auto stream = ReadFile(Utf8ToUtf16((folder / "data.bin").string()));
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream->GetSize(), 8u);
	EXPECT_EQ(stream->ReadInt(), -7);
	EXPECT_EQ(stream->ReadFloat(), 1.5f);
	stream->Close();

	// OpenFile keeps the contents: seeking to 8, the end, and writing one more integer grows the
	// file to 12 bytes. A missing file gives nil instead of an error.
	EXPECT_EQ(Run(R"(
		local s = ReadFile(dir .. "/data.bin")
		assert(s:ReadInt() == -7 and s:ReadFloat() == 1.5 and s:Eof())
		s:Seek(4)
		assert(s:ReadFloat() == 1.5)
		local rw = OpenFile(dir .. "/data.bin")
		rw:Seek(8)
		rw:WriteInt(3)
		assert(rw:GetSize() == 12)
		rw:Close()
		assert(ReadFile(dir .. "/missing.bin") == nil)
		assert(Stream():GetSize() == 0)
	)"), "");
	// The file now has 12 bytes, so 13 is the first position out of bounds; seeking to the very
	// end is allowed, as the seek to 8 above showed.
	EXPECT_EQ(Run("ReadFile(dir .. '/data.bin'):Seek(13)"), "Seek position outside of file bounds.");
	EXPECT_EQ(Run("local s = WriteFile(dir .. '/w.bin') s:WriteInt(1) s:Seek(0) s:ReadFloat()"), "Stream has no read permission.");
	EXPECT_EQ(Run("ReadFile(dir .. '/data.bin'):WriteInt(1)"), "Stream has no write permission.");
	// The stream is read-only here too, but the argument type is checked first, so the answer is
	// the overload message and not the permission one.
	EXPECT_EQ(Run("ReadFile(dir .. '/data.bin'):WriteInt('x')"), NoMatch);
	EXPECT_EQ(Run("ReadFile()"), NoMatch);
}

TEST_F(BindingsTest, PathAndFileSystemFunctions)
{
	// A name outside Latin-1 comes back from LoadDir as it opens again.
	std::ofstream(folder / "\xE2\x82\xAC.txt") << "x";
	std::filesystem::create_directory(folder / "sub");
	// The decimal escapes 226, 130, 172 are the three bytes of the file name made above. FileType
	// answers 1 for a file, 2 for a folder and 0 for nothing. CreateDir accepts a folder that
	// exists, but fails for a/b while a is missing unless the second argument asks for parents
	// too.
	EXPECT_EQ(Run(R"(
		assert(ExtractExt("archive.tar.gz") == "gz")
		assert(StripExt("a/b.c") == "a/b")
		assert(StripDir("a/b.c") == "b.c")
		local names = LoadDir(dir)
		table.sort(names)
		assert(#names == 2 and names[1] == "sub" and names[2] == "\226\130\172.txt", names[2])
		assert(FileType(dir .. "/" .. names[2]) == 1 and FileType(dir .. "/sub") == 2 and FileType(dir .. "/none") == 0)
		assert(FileTime(dir .. "/sub") > 0 and FileTime(dir .. "/none") == 0)
		assert(CreateDir(dir .. "/sub") == true)
		assert(CreateDir(dir .. "/a/b") == false)
		assert(CreateDir(dir .. "/a/b", true) == true and FileType(dir .. "/a/b") == 2)
	)"), "");
	EXPECT_EQ(Eval("CurrentDir()"), Utf16ToUtf8(CurrentDir()));
	EXPECT_EQ(Eval("AppDir()"), Utf16ToUtf8(AppDir()));
}

TEST_F(BindingsTest, BufferFace)
{
	// The values sit side by side: integer at 0 to 3, float at 4 to 7, short at 8 and 9, text from
	// 10. Shorts read back unsigned, so 65535 does not turn into -1. The buffer is left in a
	// global for the C++ checks below.
	ASSERT_EQ(Run(R"(
		b = CreateBuffer(16)
		b:PokeInt(0, -5)
		b:PokeFloat(4, 0.25)
		b:PokeShort(8, 65535)
		b:PokeString(10, "hi")
		assert(b:PeekInt(0) == -5 and b:PeekFloat(4) == 0.25 and b:PeekShort(8) == 65535)
		assert(b:debug().size == 16)
		assert(CreateBuffer():debug().size == 0 and BufferClass():debug().size == 0)
	)"), "");
	auto buffer = Global<Buffer>("b");
	ASSERT_TRUE(buffer);
	EXPECT_EQ(buffer->PeekInt(0), -5);
	EXPECT_EQ(buffer->PeekFloat(4), 0.25f);
	EXPECT_EQ(buffer->PeekString(10), "hi");
	// Resize answers whether the size changed: 16 to 20 is true, 20 to 20 is false, 20 to 4 is
	// true. The native pointer sees 4 because both sides hold one object.
	EXPECT_EQ(Run("assert(b:Resize(20, true) and not b:Resize(20) and b:Resize(4))"), "");
	EXPECT_EQ(buffer->GetSize(), 4u);
	// An integer at offset 1 would need bytes 1 to 4, and the shrunken buffer ends at byte 3.
	EXPECT_EQ(Run("b:PeekInt(1)"), "Illegal buffer offset.");
	EXPECT_EQ(Run("b:PeekInt()"), NoMatch);

	ASSERT_TRUE(buffer->Save(Utf8ToUtf16((folder / "four.bin").string())));
	EXPECT_EQ(Run(R"(
		local loaded = LoadBuffer(dir .. "/four.bin")
		assert(loaded:PeekInt(0) == -5)
		assert(LoadBuffer(dir .. "/none.bin") == nil)
	)"), "");
}

TEST_F(BindingsTest, BufferStreamIsAStream)
{
	// The stream starts on an empty buffer, and writing grows it to 8 bytes. The length operator
	// counts values a script has attached to the object, not bytes, hence 0. Reading an integer
	// from an empty stream gives 0 and no error.
	ASSERT_EQ(Run(R"(
		shared = CreateBuffer()
		local s = CreateBufferStream(shared, "memory")
		s:WriteInt(42)
		s:WriteFloat(2.5)
		assert(s:GetSize() == 8)
		s:Seek(0)
		assert(s:ReadInt() == 42 and s:ReadFloat() == 2.5 and s:Eof())
		assert(#s == 0 and s == s)
		local empty = CreateBufferStream()
		assert(empty:GetSize() == 0 and empty:ReadInt() == 0)
		assert(BufferStream():GetSize() == 0)
	)"), "");
	// The stream wrote into the buffer it was given and not into a copy, so its 8 bytes show here.
	auto shared = Global<Buffer>("shared");
	ASSERT_TRUE(shared);
	EXPECT_EQ(shared->GetSize(), 8u);
	EXPECT_EQ(shared->PeekInt(0), 42);
	EXPECT_EQ(Run("CreateBufferStream():Seek(1)"), "BufferStream overrun error.");
	// The factory takes nothing, or a buffer with a name; a buffer alone matches neither form.
	EXPECT_EQ(Run("CreateBufferStream(shared)"), NoMatch);
}

TEST_F(BindingsTest, PrintReachesOutputAndEvent)
{
	// The capture ends before the first assertion, so a failure's own message is not swallowed.
	testing::internal::CaptureStdout();
	const std::string error = Run(R"(
		Print("caf\195\169")
		Print(2.5)
		Print(1 / 3)
		Warn("warned once per process")
		Warn("warned once per process")
		DebugLog("nothing")
	)");
	const std::string out = testing::internal::GetCapturedStdout();
	ASSERT_EQ(error, "");
	// The script's escapes 195 and 169 are the bytes C3 A9. Numbers print with six significant
	// digits, so 1/3 becomes 0.333333.
	EXPECT_NE(out.find("caf\xC3\xA9\n2.5\n0.333333\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("nothing"), std::string::npos);
	// Two equal warnings print once: searching from one past the first hit must find nothing.
	const auto first = out.find("warned once per process");
	ASSERT_NE(first, std::string::npos);
	EXPECT_EQ(out.find("warned once per process", first + 1), std::string::npos);

	std::vector<WString> printed;
	// PeekEvent guards WaitEvent, so the loop stops when the queue is empty. Other events may be
	// queued as well, hence the filter on the id.
	while (PeekEvent())
	{
		const Event event = WaitEvent();
		if (event.id == EVENT_PRINT) printed.push_back(event.text);
	}
	ASSERT_FALSE(printed.empty());
	EXPECT_EQ(printed.front(), WString(u"caf\u00e9"));
	EXPECT_EQ(Run("Print()"), NoMatch);
	EXPECT_EQ(Run("Print(true)"), NoMatch);
}

TEST_F(BindingsTest, RuntimeErrorAndAssertRaiseTheirMessages)
{
	// An empty expectation means the code runs without an error. Assert takes a boolean, nil or an
	// object; the number 1 is refused although Lua counts it as true.
	const std::pair<const char*, const char*> cases[] = {
		{"RuntimeError('boom')", "boom"},
		{"Assert(false)", "Assert failed."},
		{"Assert(nil)", "Assert failed."},
		{"Assert(false, 'custom')", "custom"},
		{"Assert(nil, 'no object')", "no object"},
		{"Assert(true) Assert(CreateBuffer()) Assert(true, 'x') Assert(CreateBuffer(), 'x')", ""},
		{"Assert(1)", NoMatch},
	};
	testing::internal::CaptureStdout();
	for (const auto& [code, expected] : cases) EXPECT_EQ(Run(code), expected) << code;
	testing::internal::GetCapturedStdout();
}

TEST_F(BindingsTest, SystemAndTextFunctions)
{
	testing::internal::CaptureStderr();
	// A negative Sleep returns at once, like 0. Chr wraps at 256, so 321 gives 65, the letter A.
	// Find counts from 1 and keeps 0 for no match.
	EXPECT_EQ(Run(R"(
		local t = Millisecs()
		Sleep(0)
		Sleep(-5)
		assert(CurrentTime() - t < 1000 and CurrentTime() >= t)
		assert(GetMemoryUsage() > 0)
		Notify("text")
		Notify("text", "title")
		Notify("text", "title", true)
		assert(RequestFile("Open") == "")
		assert(Chr(321) == "A")
		assert(Find("abc", "bc") == 2 and Find("abc", "x") == 0)
		assert(Hex(255) == "0xff" and Hex(0) == "0x0")
	)"), "");
	testing::internal::GetCapturedStderr();
	EXPECT_EQ(Run("Notify()"), NoMatch);
	EXPECT_EQ(Run("Sleep('x')"), NoMatch);
}

TEST_F(BindingsTest, EventsCrossBothWays)
{
	auto source = std::make_shared<Object>();
	Script::Push(L, std::static_pointer_cast<Object>(source));
	lua_setglobal(L, "source");
	// WaitEvent takes the event off the queue, and the changed event can be emitted again whole.
	// The last one, 4001, is left queued for the C++ checks below.
	EXPECT_EQ(Run(R"(
		EmitEvent(4000, source, 5, 1, 2, 3, 4)
		assert(PeekEvent())
		local e = WaitEvent()
		assert(e.id == 4000 and e.data == 5 and e.source == source)
		e.data = 9
		EmitEvent(e)
		local again = WaitEvent()
		assert(again.data == 9 and again.source == source)
		local blank = Event()
		assert(blank.id == 0 and blank.source == nil)
		EmitEvent(4001)
	)"), "");
	ASSERT_TRUE(PeekEvent());
	const Event event = WaitEvent();
	EXPECT_EQ(event.id, 4001);
	EXPECT_EQ(event.source, nullptr);
	EXPECT_EQ(Run("EmitEvent('x')"), NoMatch);
}

TEST_F(BindingsTest, ScriptListenersSeeEventAndExtraAndFalseConsumes)
{
	auto source = std::make_shared<Object>();
	Script::Push(L, std::static_pointer_cast<Object>(source));
	lua_setglobal(L, "source");
	// Listeners run in the order they were added. Id 0 stands for every id and a nil source for
	// every source; the fourth argument comes back as the listener's second. The third listener
	// returns false just when data is 2.
	EXPECT_EQ(Run(R"(
		calls = {}
		ListenEvent(4100, nil, function(e, extra) calls[#calls + 1] = 'nil:' .. e.data .. ':' .. extra.tag end, {tag = 'x'})
		ListenEvent(4100, nil, function(e) calls[#calls + 1] = 'error' error('listener fails') end)
		ListenEvent(0, source, function(e, extra) calls[#calls + 1] = 'any:' .. e.id .. ':' .. tostring(extra) return e.data ~= 2 end)
		ListenEvent(4100, source, function(e) calls[#calls + 1] = 'late' end)
		held = nil
		ListenEvent(4101, nil, function(e) held = e end)
	)"), "");
	// nil, an error and true let delivery go on: every listener runs and the event is queued.
	EXPECT_EQ(Run("EmitEvent(4100, source, 1)"), "");
	EXPECT_EQ(Eval("table.concat(calls, ' ')"), "nil:1:x error any:4100:nil late");
	EXPECT_TRUE(PeekEvent());
	EXPECT_EQ(WaitEvent().data, 1);
	// false stops at once: the later listener does not run and nothing is queued.
	EXPECT_EQ(Run("calls = {} EmitEvent(4100, source, 2)"), "");
	EXPECT_EQ(Eval("table.concat(calls, ' ')"), "nil:2:x error any:4100:nil");
	EXPECT_FALSE(PeekEvent());
	// A listener for every id and one source is not reached by an event without a source.
	EXPECT_EQ(Run("calls = {} EmitEvent(4100, nil, 3)"), "");
	EXPECT_EQ(Eval("table.concat(calls, ' ')"), "nil:3:x error");
	FlushEvents();
	// The event a listener keeps is its own copy, whole after delivery has moved on.
	EmitEvent(4101, source, 7, 1, 2, 3, 4);
	FlushEvents();
	// Data 7 joined with size.y 4 gives 74; the four numbers after data are position 1, 2 and size
	// 3, 4.
	EXPECT_EQ(Eval("held.data .. held.size.y .. tostring(held.source == source)"), "74true");
	// In turn: no callback, a text id, a number as source, a text callback, and one argument too
	// many.
	for (const char* call : {"ListenEvent(1, nil)", "ListenEvent('x', nil, print)", "ListenEvent(1, 5, print)", "ListenEvent(1, nil, 'f')", "ListenEvent(1, nil, print, 1, 2)"})
		EXPECT_EQ(Run(call), NoMatch) << call;
}

TEST_F(BindingsTest, EventDebugTableAndEventIds)
{
	auto source = std::make_shared<Object>();
	auto extra = std::make_shared<Object>();
	EmitEvent(EVENT_WIDGETACTION, source, 3, 4, 5, 6, 7, extra, u"not shown");
	Script::Push(L, std::static_pointer_cast<Object>(extra));
	lua_setglobal(L, "extra");
	// A Lua table cannot hold nil values, so source and extra appear among the keys because both
	// were set. The event's text has no key.
	EXPECT_EQ(Run(R"(
		local d = WaitEvent():debug()
		local keys = {}
		for k in pairs(d) do keys[#keys + 1] = k end
		table.sort(keys)
		assert(table.concat(keys, ',') == 'data,extra,id,position,size,source', table.concat(keys, ','))
		assert(d.id == EVENT_WIDGETACTION and d.data == 3 and d.position.x == 4 and d.size.y == 7)
		assert(d.extra == extra and d.source ~= nil)
		local blank = Event():debug()
		assert(blank.id == 0 and blank.source == nil and blank.extra == nil)
	)"), "");
	// Scripts see these numbers, so renumbering an id or key in C++ fails here. Eval answers text,
	// hence the conversion.
	const std::pair<const char*, int> ids[] = {{"EVENT_WINDOWCLOSE", 1}, {"EVENT_WINDOWPAINT", 2}, {"EVENT_QUIT", 4}, {"EVENT_KEYUP", 8},
		{"EVENT_KEYDOWN", 9}, {"EVENT_MOUSEWHEEL", 11}, {"EVENT_KEYCHAR", 12}, {"EVENT_TIMERTICK", 13}, {"EVENT_MOUSEENTER", 17},
		{"EVENT_WIDGETDESELECT", 18}, {"EVENT_WIDGETACTION", 21}, {"EVENT_WIDGETSELECT", 22}, {"EVENT_WIDGETMENU", 23},
		{"KEY_NUMPADMULTIPLY", 106}, {"KEY_NUMPADADDITION", 107}, {"KEY_NUMPADSUBTRACT", 109}, {"KEY_NUMPADPERIOD", 110},
		{"KEY_NUMPADDIVIDE", 111}, {"MOUSE_MIDDLE", 4}};
	for (const auto& [name, value] : ids) EXPECT_EQ(Eval(name), std::to_string(value)) << name;
	// The engine's own ids have no script names.
	EXPECT_EQ(Eval("EVENT_WIDGETDROP"), "nil");
	EXPECT_EQ(Eval("EVENT_PRINT"), "nil");
}

TEST_F(BindingsTest, ProcessFace)
{
	// Wait answers the exit code. The sleep is still running when it is closed, which gives -1. A
	// program that cannot be found gives nil, and a process object that started nothing answers 0
	// to both calls.
	EXPECT_EQ(Eval("CreateProcess('/bin/sh', '-c \"exit 5\"'):Wait()"), "5");
	EXPECT_EQ(Eval("CreateProcess('/bin/sleep', '5'):Close()"), "-1");
	EXPECT_EQ(Eval("CreateProcess(dir .. '/missing')"), "nil");
	EXPECT_EQ(Eval("ProcessClass():Wait()"), "0");
	EXPECT_EQ(Eval("ProcessClass():Close()"), "0");
}
