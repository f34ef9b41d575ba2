/*
 * Checks JSON saving and loading, and the conversions between JSON and wide text, command lines
 * and vector text. The JsonTest cases use real files in a temporary folder: they save through a
 * path or an open stream and compare the bytes with fixed text or with nlohmann's own dump. A test
 * that reads back what a stream wrote drops the stream first. Loading reports failure as a null
 * value, so the checks for refused input look for null. The JsonText cases work on values in
 * memory and need no folder.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Stream.h"
#include "../Core/CommaLocale.h"
#include "FilesTestSupport.h"
#include "TestPaths.h"

using namespace Orvex;
using FilesTest::FileBytes;
using FilesTest::WriteBytes;
using nlohmann::json;
namespace fs = std::filesystem;

namespace
{
	class JsonTest : public FilesTest::TempDirTest
	{
	protected:
		// Each call overwrites doc.json and leaves it in the folder, where a later check in the
		// same test can open it again.
		json LoadText(const std::string& bytes)
		{
			WriteBytes(dir / "doc.json", bytes);
			return LoadJson(WidePath("doc.json"));
		}
	};
}

TEST_F(JsonTest, SavedLayoutIsTabsSortedMembersAndNoFinalLineFeed)
{
	json value;
	value["b"] = 1;
	value["a"] = json::array({true});
	ASSERT_TRUE(SaveJson(value, WidePath("out.json")));
	// "a" comes first although "b" was set first, because nlohmann's default object type keeps its
	// keys sorted.
	EXPECT_EQ(FileBytes(dir / "out.json"), "{\n\t\"a\": [\n\t\ttrue\n\t],\n\t\"b\": 1\n}");

	// The stream form writes the same bytes at the stream's position, without a zero byte.
	auto stream = OpenFileStream(WidePath("stream.json"), "wb");
	stream->WriteString("HDR", false);
	EXPECT_TRUE(SaveJson(value, stream));
	stream.reset();
	EXPECT_EQ(FileBytes(dir / "stream.json"), "HDR{\n\t\"a\": [\n\t\ttrue\n\t],\n\t\"b\": 1\n}");

	// Text other than ASCII is written as it is, not escaped.
	EXPECT_TRUE(SaveJson(json{{"k", "caf\xC3\xA9"}}, WidePath("utf8.json")));
	EXPECT_EQ(FileBytes(dir / "utf8.json"), "{\n\t\"k\": \"caf\xC3\xA9\"\n}");
}

// Saved text is byte for byte the library's own layout (indent one TAB), written whole or
// streamed: escapes, control characters, every UTF-8 length, the shortest float forms, integer
// extremes, empty containers, nesting past the 512 TABs, and the glTF files in the test data.
TEST_F(JsonTest, SavedTextIsTheLibrarysLayout)
{
	// NaN and infinity have no JSON form and the library writes them as null, while -0.0 keeps its
	// sign. The text entries hold one character each of two, three and four UTF-8 bytes, plus
	// U+FFFF, the last that fits in three.
	json tricky = {{"escapes", "q\" b\\ \b\f\n\r\t \x01\x1F\x7F"}, {"k\"ey\n", {{"", json::object()}, {"empty", json::array()}}},
		{"text", {"caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF"}},
		{"floats", {0.0, -0.0, 1.0, -2.5, 0.1, 1e-7, 123456789.0, 1e21, 1e300, 5e-324, std::numeric_limits<double>::quiet_NaN(),
					   std::numeric_limits<double>::infinity(), double(3.4028235e38f), double(1.17549435e-38f)}},
		{"integers", {0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max()}},
		{"other", {true, false, nullptr}}};
	json deep = 7;
	// Each turn wraps the value so far as the first element of a new array: 7, then [7, 0], then
	// [[7, 0], 1]. After 520 turns the 7 is indented by 520 tabs.
	for (int level = 0; level < 520; ++level) deep = json::array({std::move(deep), level});
	std::vector<json> values = {tricky, deep, json::object(), json::array(), json("top")};
	// The fixed seed gives the same records on every run, so a failure can be repeated.
	std::mt19937 random(7);
	for (int n = 0; n < 20; ++n)
	{
		json record;
		// Keys are drawn from a thousand names, so two draws can meet and a record may end with
		// fewer than 50 members. The values are a float scaled by a power of two from -100 to 99,
		// a signed integer of 32-bit size and a string of digits.
		for (int m = 0; m < 50; ++m)
			record["r" + std::to_string(random() % 1000)] = {std::ldexp(double(random()), int(random() % 200) - 100), int64_t(random()) - 0x80000000LL, std::to_string(random())};
		values.push_back(record);
	}
	for (const auto& file : fs::recursive_directory_iterator(fs::path(OrvexTest::TestDataDir()) / "gltf"))
	{
		if (file.path().extension() == ".gltf") values.push_back(json::parse(FileBytes(file.path())));
	}
	// The list holds 25 values before the glTF files are added, so this needs at least six of
	// them.
	ASSERT_GT(values.size(), 30u);
	for (const json& value : values)
	{
		const std::string expected = value.dump(1, '\t');
		ASSERT_TRUE(SaveJson(value, WidePath("whole.json")));
		EXPECT_EQ(FileBytes(dir / "whole.json"), expected);
		auto stream = OpenFileStream(WidePath("streamed.json"), "wb");
		ASSERT_TRUE(SaveJson(value, stream));
		stream.reset();
		EXPECT_EQ(FileBytes(dir / "streamed.json"), expected);
	}

	// What is refused is what the library's strict layout refuses.
	for (const char* bytes : {"\x80", "\xC0\x80", "\xC1\xBF", "\xC2", "\xE0\x80\x80", "\xE0\xA0\x80", "\xE2\x82", "\xED\x9F\xBF", "\xED\xA0\x80",
			 "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "a\xC3\xA9\xA9"})
	{
		// The sequences sit on both sides of the UTF-8 limits. E0 A0 80, ED 9F BF, F0 90 80 80 and
		// F4 8F BF BF are the last or first valid ones at their borders. Their neighbours are
		// overlong forms (C0 80, E0 80 80), a surrogate (ED A0 80) and a code above U+10FFFF (F4
		// 90 80 80). C2 and E2 82 stop before their last byte.
		SCOPED_TRACE(bytes);
		const json value = {{"k", bytes}};
		// The library decides what is expected: this stays true unless its strict dump throws.
		bool accepted = true;
		try
		{
			(void)value.dump(1, '\t', false, json::error_handler_t::strict);
		}
		catch (const json::exception&)
		{
			accepted = false;
		}
		auto stream = OpenFileStream(WidePath("checked.json"), "wb");
		EXPECT_EQ(SaveJson(value, stream), accepted);
		// The same bytes as a member's name, since names are checked like values.
		EXPECT_EQ(SaveJson(json{{bytes, 1}}, stream), accepted);
	}
}

// A member written from an array laid out an element at a time reads as the whole document
// would: the members around it on every level, escaped names, empty and deep elements; an element
// that cannot be written is turned away and leaves the array as it was.
TEST_F(JsonTest, AnArrayLaidOutAnElementAtATimeIsTheLibrarysLayout)
{
	json deep = 7;
	for (int level = 0; level < 40; ++level) deep = json::array({std::move(deep), level});
	const std::vector<json> elements = {json{{"k\"ey\n", {{"", json::object()}, {"empty", json::array()}}}, {"n", {1.5, -0.0, 1e300}}},
		deep, json::object(), json::array(), json("caf\xC3\xA9"), json(nullptr)};
	// None, one and six elements cover the empty array, an element with no separator and a full
	// list.
	for (size_t count : {size_t(0), size_t(1), elements.size()})
	{
		SCOPED_TRACE(count);
		// The array has neighbours on both levels once the keys are sorted: "base" before it and
		// "m\t" after it inside "scene", with "a" and "zz" around "scene" itself.
		json document = {{"a", 1}, {"scene", {{"base", "x"}, {"entities", json::array()}, {"m\t", {1, 2}}}}, {"zz", {{"e", json::object()}}}};
		// The 2 goes with the two names of the path below, scene and entities. The list for the
		// one-name path further down is made with 1.
		JsonArrayText list(2);
		for (size_t n = 0; n < count; ++n)
		{
			ASSERT_TRUE(list.Append(elements[n]));
			// Refused whole, the elements before it kept.
			EXPECT_FALSE(list.Append(json{{"bad", json::array({1, "\xC3"})}}));
			// The same element goes into an ordinary array, whose dump is the text to expect.
			document["scene"]["entities"].push_back(elements[n]);
		}
		auto stream = OpenFileStream(WidePath("spliced.json"), "wb");
		json framing = document;
		// The framing is saved with an empty array, so elements found in the file can have come
		// from the list alone.
		framing["scene"]["entities"] = json::array();
		ASSERT_TRUE(SaveJson(framing, stream, {"scene", "entities"}, list));
		stream.reset();
		EXPECT_EQ(FileBytes(dir / "spliced.json"), document.dump(1, '\t'));
	}
	// A path that is not there, or framing that cannot be written, writes nothing.
	JsonArrayText list(1);
	auto stream = OpenFileStream(WidePath("refused.json"), "wb");
	EXPECT_FALSE(SaveJson(json{{"a", 1}}, stream, {"entities"}, list));
	EXPECT_FALSE(SaveJson(json{{"entities", 1}, {"b", "\xFF"}}, stream, {"entities"}, list));
	// Nothing may reach the stream from either call. In the second one the path exists, but "b"
	// holds FF, a byte that no valid UTF-8 contains.
	EXPECT_EQ(stream->GetSize(), 0u);
}

TEST_F(JsonTest, InvalidUtf8LeavesTheOldFileAsItWas)
{
	WriteBytes(dir / "settings.json", "{\"old\": true}");
	// The permissions are narrowed before the first save, so that the check after the good save
	// can tell whether the new file took them over.
	fs::permissions(dir / "settings.json", fs::perms::owner_read | fs::perms::owner_write);
	EXPECT_FALSE(SaveJson(json{{"name", "bad \xFF byte"}}, WidePath("settings.json")));
	EXPECT_EQ(FileBytes(dir / "settings.json"), "{\"old\": true}");

	auto stream = OpenFileStream(WidePath("stream.json"), "wb");
	EXPECT_FALSE(SaveJson(json{{"name", "\xC3"}}, stream));
	EXPECT_EQ(stream->GetSize(), 0u);
	stream.reset();

	// A good save replaces the file whole and keeps its private permissions.
	EXPECT_TRUE(SaveJson(json{{"new", 1}}, WidePath("settings.json")));
	EXPECT_EQ(FileBytes(dir / "settings.json"), "{\n\t\"new\": 1\n}");
	EXPECT_EQ(fs::status(dir / "settings.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
	// The two entries are settings.json and stream.json. A helper file left behind by the refused
	// or the good save would make it three.
	EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
	EXPECT_FALSE(SaveJson(json{{"new", 1}}, WidePath("missing/folder.json")));
}

// Every readable JSON file the machine has: loaded, saved and loaded again it is the same value,
// and saving that again gives the same bytes.
TEST_F(JsonTest, RealFilesRoundTrip)
{
	int tried = 0;
	for (const char* root : {"/usr/share", "/usr/lib"})
	{
		std::error_code error;
		// The limit of 300 files is shared by both roots, so the first may use it up. Folders that
		// cannot be opened are passed over, and increment reports trouble through error instead of
		// throwing.
		for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error); it != fs::recursive_directory_iterator() && tried < 300; it.increment(error))
		{
			if (error) break;
			// Files above 1 MiB are left out. When the size cannot be read, file_size returns the
			// largest possible number, which leaves that file out too.
			if (!it->is_regular_file(error) || it->path().extension() != ".json" || it->file_size(error) > (1 << 20)) continue;
			const std::string bytes = FileBytes(it->path());
			const std::size_t first = bytes.find_first_not_of(" \t\r\n\v\f");
			// Takes files that start with a brace or bracket after white space and that the
			// library itself can parse, since other files are not expected to load.
			if (first == std::string::npos || (bytes[first] != '{' && bytes[first] != '[') || !json::accept(bytes)) continue;
			++tried;
			const std::u16string path = Utf8ToUtf16(it->path().string());
			const json original = LoadJson(path);
			ASSERT_EQ(original, json::parse(bytes)) << it->path();
			ASSERT_TRUE(SaveJson(original, WidePath("copy.json"))) << it->path();
			const std::string saved = FileBytes(dir / "copy.json");
			EXPECT_NE(saved.back(), '\n');
			const json reloaded = LoadJson(WidePath("copy.json"));
			ASSERT_EQ(reloaded, original) << it->path();
			ASSERT_TRUE(SaveJson(reloaded, WidePath("copy2.json")));
			ASSERT_EQ(FileBytes(dir / "copy2.json"), saved) << it->path();
		}
	}
	// Guards against passing without having tried much: at least eleven files must have gone
	// through.
	EXPECT_GT(tried, 10) << "too few JSON files on this machine to mean anything";
}

TEST_F(JsonTest, LoadingRefusesWhatIsNotAnObjectOrArray)
{
	struct Case
	{
		std::string bytes;
		bool loads;
	};
	// Two cases stand right at the nesting limit: Core::MaxJsonDepth brackets load and one more is
	// refused. The last case is 200000 brackets that are never closed.
	const Case cases[] = {
		{" \r\n\t{\"a\": 1}\n", true},
		{"[1, 2]", true},
		{"\xEF\xBB\xBF{\"a\": 1}", false}, // a byte-order mark is not white space
		{"", false},
		{" \n ", false},
		{"\"text\"", false},
		{"42", false},
		{"{\"a\": 1} trailing", false},
		{"{\"a\": }", false},
		{"{\"a\": 1", false},
		{std::string(Core::MaxJsonDepth, '[') + std::string(Core::MaxJsonDepth, ']'), true},
		{std::string(Core::MaxJsonDepth + 1, '[') + std::string(Core::MaxJsonDepth + 1, ']'), false},
		// Brackets inside strings, escaped quotes included, are not nesting.
		{"[\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"]", true},
		{std::string(200000, '['), false},
	};
	for (const auto& c : cases)
	{
		// A document that loads is an object or an array, so null can only mean refusal. The
		// message shows the first 40 bytes to keep the long cases readable.
		EXPECT_EQ(!LoadText(c.bytes).is_null(), c.loads) << c.bytes.substr(0, 40);
	}
	EXPECT_TRUE(LoadJson(WidePath("missing.json")).is_null());
	EXPECT_TRUE(LoadJson(std::shared_ptr<Stream>()).is_null());
	// doc.json is still there from the last table case, so it is the append mode that makes this
	// fail and not a missing file.
	EXPECT_TRUE(LoadJson(OpenFileStream(WidePath("doc.json"), "ab")).is_null()); // not readable
}

TEST_F(JsonTest, StreamLoadStartsAtThePosition)
{
	// The length 9 is passed because the header holds a zero byte, at which a plain C string would
	// end: six letters and the bytes 0, 1 and 2.
	WriteBytes(dir / "model.bin", std::string("HEADER\0\1\2", 9) + "{\"mesh\": [1, 2.5]}");
	auto stream = OpenFileStream(WidePath("model.bin"), "rb");
	stream->Seek(9);
	// The load starts behind the header and leaves the position at the end, which the last check
	// of this test relies on.
	const json value = LoadJson(stream);
	ASSERT_TRUE(value.is_object());
	EXPECT_EQ(value["mesh"][1].get<double>(), 2.5);
	// At the end there is nothing to read.
	EXPECT_TRUE(LoadJson(stream).is_null());
}

TEST(JsonText, ParseJsonTakesOnlyBracedObjects)
{
	EXPECT_EQ(ParseJson(" \n{\"a\": [1]} \t"), json({{"a", {1}}}));
	// A bare array is refused here although LoadJson accepts one. The last text begins and ends
	// with a brace and still is not one document, so looking at both ends is not enough.
	for (const char* text : {"[1, 2]", "{", "\"{}\"", "12", "", "{\"a\": 1} {\"b\": 2}", "{\"a\": 1} x}"})
	{
		EXPECT_TRUE(ParseJson(text).is_null()) << text;
	}
}

TEST(JsonText, WideTextAsStringOrCodes)
{
	json target;
	WStringToJson(target, u"abc");
	EXPECT_EQ(target, json("abc"));
	WStringToJson(target, u"");
	EXPECT_EQ(target, json(""));
	WStringToJson(target, u"a\u00e9\U0001F600");
	// Text beyond ASCII turns into an array of UTF-16 units: é is 233, and U+1F600 is the
	// surrogate pair D83D DE00, or 55357 and 56832.
	EXPECT_EQ(target, json::parse("[97, 233, 55357, 56832]"));
	EXPECT_TRUE(target[1].is_number_unsigned());
	EXPECT_EQ(JsonToWString(target), u"a\u00e9\U0001F600");

	// One element that is not an integer empties the whole result; the 65 before it is not kept.
	EXPECT_EQ(JsonToWString(json::parse("[65, \"x\"]")), u"");
	EXPECT_EQ(JsonToWString(json::parse("[65, 66.5]")), u"");
	// 65601 is 65536 + 65, so its low 16 bits are 65, the letter A.
	EXPECT_EQ(JsonToWString(json::parse("[-1, 65601]")), u"\uFFFF" u"A"); // the low 16 bits
	EXPECT_EQ(JsonToWString(json(2.5)), u"");
	EXPECT_EQ(JsonToWString(json()), u"");
	EXPECT_EQ(JsonToWString(json::object()), u"");
	// Strings widen byte by byte as the engine widens narrow text.
	EXPECT_EQ(JsonToWString(json("A\xE9")), u"A\uFFE9");
}

TEST(JsonText, CommandLine)
{
	const char* full[] = {"game", "+width", "800", "-fullscreen", "+name", "My Game", "+mode", "-1", "+zip", "042", "+big", "99999999999", "+flag", "false", "+trail"};
	// A plus takes the next argument as its value, even "-1", while a minus is a switch set to
	// true. Digits become a number, except that "042" with its leading zero and 99999999999, too
	// large for 32 bits, stay text. "+trail" has no value after it and adds no member.
	const json value = ParseCommandLine(static_cast<int>(std::size(full)), full);
	EXPECT_EQ(value, json::parse(R"({"width": 800, "fullscreen": true, "name": "My Game", "mode": -1, "zip": "042", "big": "99999999999", "flag": false})"));
	EXPECT_TRUE(value["width"].is_number_integer());

	const char* minus[] = {"game", "-"};
	// A minus with no name adds nothing, and a result without members is null and not an empty
	// object.
	EXPECT_TRUE(ParseCommandLine(2, minus).is_null());
	const char* none[] = {"game"};
	EXPECT_TRUE(ParseCommandLine(1, none).is_null());
	const char* wide[] = {"game", "+title", "caf\xC3\xA9"};
	// A value beyond ASCII is stored as an array of codes, the form WStringToJson gives.
	EXPECT_TRUE(ParseCommandLine(3, wide)["title"].is_array());
}

TEST(JsonText, VectorTextReadsTheSameInADecimalCommaLocale)
{
	CommaLocale comma;
	if (!comma.ok()) GTEST_SKIP() << "no decimal-comma locale could be made";
	// The comma also separates the components, so 1.5 written as 1,5 would read back as two
	// numbers.
	const float v[] = {1.5f, -0.25f, 3.0f};
	const String text = Core::VectorText(Core::Vec3Tag, v, 3);
	EXPECT_EQ(text, "<Vec3>::1.5,-0.25,3");
	double back[3] = {};
	ASSERT_TRUE(Core::ParseVectorText(text, Core::Vec3Tag, 3, back));
	EXPECT_EQ(back[0], 1.5);
	EXPECT_EQ(back[1], -0.25);
	EXPECT_EQ(back[2], 3.0);
}

TEST(JsonText, VectorTextRoundTrips)
{
	const float v[] = {1.0f, 0.5f, -2.0f};
	EXPECT_EQ(Core::VectorText(Core::Vec3Tag, v, 3), "<Vec3>::1,0.5,-2");
	const double d[] = {0.1, 1e-7};
	EXPECT_EQ(Core::VectorText(Core::dVec2Tag, d, 2), "<dVec2>::0.1,1e-07");

	std::mt19937 random(7);
	std::uniform_real_distribution<double> spread(-1e6, 1e6);
	for (int n = 0; n < 1000; ++n)
	{
		// Besides random sizes this takes the smallest denormal float and negative zero, where a
		// fixed number of digits would lose the value.
		const float f[] = {static_cast<float>(spread(random)), static_cast<float>(spread(random) * 1e-9), std::numeric_limits<float>::denorm_min(), -0.0f};
		double back[4];
		ASSERT_TRUE(Core::ParseVectorText(Core::VectorText(Core::QuatTag, f, 4), Core::QuatTag, 4, back));
		// The text is read as double; narrowed to float it must be exactly the number that was
		// written.
		for (int i = 0; i < 4; ++i) ASSERT_EQ(static_cast<float>(back[i]), f[i]);
		const double g[] = {spread(random), spread(random) * 1e-12, 123456789.123456789};
		ASSERT_TRUE(Core::ParseVectorText(Core::VectorText(Core::dVec3Tag, g, 3), Core::dVec3Tag, 3, back));
		for (int i = 0; i < 3; ++i) ASSERT_EQ(back[i], g[i]);
	}

	// Too few components, too many, and a tag with one colon are each refused.
	double c[4] = {};
	EXPECT_FALSE(Core::ParseVectorText("<Vec3>::1,2", Core::Vec3Tag, 3, c));
	EXPECT_FALSE(Core::ParseVectorText("<Vec3>::1,2,3,4", Core::Vec3Tag, 3, c));
	EXPECT_FALSE(Core::ParseVectorText("<Vec3>:1,2,3", Core::Vec3Tag, 3, c));
	// Six-digit texts written by older saves read back; text that is no number is 0.
	ASSERT_TRUE(Core::ParseVectorText("<Vec3>::1.23457e+08,x,-0.5", Core::Vec3Tag, 3, c));
	EXPECT_EQ(c[0], 1.23457e+08);
	EXPECT_EQ(c[1], 0.0);
	EXPECT_EQ(c[2], -0.5);
}
