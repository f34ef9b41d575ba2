/*
 * Checks how an asset finds a reader for its data: readers of its kind are asked in list order,
 * each from the position where the parse began, until one accepts, with plug-in readers after the
 * built-in ones. Recording readers are put in the engine's lists and note what they are asked and
 * given. A plug-in's answer goes back through the model readers, so a recording reader that
 * accepts it shows what the plug-in returned. Further tests cover exceptions, plug-in contexts and
 * locks, a plug-in that is gone and the printing of warnings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Assets/Sound.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/File.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/Stream.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "LoadersTestSupport.h"

using namespace Orvex;
using LoadersTest::PrintedLines;

namespace
{
	// Takes data that starts with its magic bytes and an asset of its kind; remembers what it saw.
	template <typename Kind>
	class MagicLoader : public Core::Loader
	{
	public:
		// magic is what the data must start with; an empty one accepts any content.
		// readbeforedeclining is how many further bytes a refusal consumes, to leave the stream
		// away from its start.
		explicit MagicLoader(std::string magic, uint64_t readbeforedeclining = 0) :
			magic(std::move(magic)),
			readbeforedeclining(readbeforedeclining)
		{
		}

		// The call and its start position are noted before anything can decline, so calls counts
		// refusals too. seen and seenpath change only on acceptance and so describe the last data
		// taken.
		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t) override
		{
			++calls;
			startpositions.push_back(stream->GetPosition());
			// A wrong kind is declined before a byte is read, so the stream stays where it was.
			if (!std::dynamic_pointer_cast<Kind>(asset)) return false;
			std::string bytes(magic.size(), '\0');
			// Cut to the number of bytes really read: data shorter than the magic then compares
			// unequal and is declined.
			bytes.resize(stream->Read(bytes.data(), bytes.size()));
			if (bytes != magic)
			{
				// Declining readers may leave the stream anywhere.
				std::vector<char> more(readbeforedeclining);
				stream->Read(more.data(), more.size());
				return false;
			}
			// What is left after the magic, counted from the current position. For
			// "xyzprefix-data" read from 3 with the magic "pref", that is 14 - 7 = 7 bytes.
			const uint64_t rest = stream->GetSize() - stream->GetPosition();
			seen.assign(rest, '\0');
			stream->Read(seen.data(), rest);
			seenpath = stream->path();
			// A model reader that accepts the data makes the asset's template, as real ones do.
			if (auto model = std::dynamic_pointer_cast<ModelBase>(asset)) model->model = CreateModel(nullptr);
			return true;
		}

		std::string magic;
		uint64_t readbeforedeclining;
		int calls = 0;
		std::vector<uint64_t> startpositions;
		std::string seen;
		WString seenpath;
	};

	// A reader that stops the parse with the exception the call throws.
	class ThrowingLoader : public Core::Loader
	{
	public:
		explicit ThrowingLoader(std::function<void()> thrower) : thrower(std::move(thrower)) {}

		bool Load(std::shared_ptr<Stream>, std::shared_ptr<Object>, int32_t) override
		{
			thrower();
			// Reached only if the thrower returns.
			return false;
		}

		std::function<void()> thrower;
	};

	// Counts the seeks made on it.
	class CountingStream : public BufferStream
	{
	public:
		explicit CountingStream(const std::string& bytes)
		{
			// The bytes are copied into a buffer of the stream's own, so the string need not
			// outlive the constructor.
			SetBuffer(CreateBuffer(bytes.size()));
			GetBuffer()->PokeMem(0, bytes.data(), bytes.size());
		}

		void Seek(uint64_t position) override
		{
			// Noted first, then passed on, so the stream still moves as usual.
			seeks.push_back(position);
			BufferStream::Seek(position);
		}

		std::vector<uint64_t> seeks;
	};

	// The name becomes the stream's path, as readers and plug-ins see it.
	std::shared_ptr<BufferStream> MemoryStream(const std::string& bytes, const WString& name = WString())
	{
		std::shared_ptr<Buffer> buffer = CreateBuffer(bytes.size());
		buffer->PokeMem(0, bytes.data(), bytes.size());
		return CreateBufferStream(buffer, name);
	}

	// A model whose parse throws: a failure in the middle of a plug-in call.
	class ThrowingModel : public ModelBase
	{
	public:
		bool Load(std::shared_ptr<Stream>, int32_t) override
		{
			throw std::runtime_error("parse failed");
		}
	};

	class LoaderTest : public ::testing::Test
	{
	protected:
		Core::GameEngine* engine = GetGameEngine();
		// The process id in the name keeps test programs that run at the same time out of each
		// other's files. Tests of one process share the folder name, so it is emptied before each
		// test and removed after it.
		std::filesystem::path folder = std::filesystem::current_path() / ("LoaderTest-" + std::to_string(getpid()));

		void SetUp() override
		{
			std::filesystem::remove_all(folder);
			std::filesystem::create_directories(folder);
		}

		void TearDown() override
		{
			std::filesystem::remove_all(folder);
		}

		// The temporary stream closes the file before the path is returned, so a test can read it
		// at once. Binary mode keeps the bytes unchanged.
		WString Write(const std::string& name, const std::string& bytes)
		{
			std::ofstream(folder / name, std::ios::binary) << bytes;
			return WString((folder / name).string());
		}
	};
}

TEST_F(LoaderTest, ReadersAreChosenByContentWhateverTheExtension)
{
	auto dds = std::make_shared<MagicLoader<Texture>>("DDS ");
	auto tex = std::make_shared<MagicLoader<Texture>>("TEX1");
	LoadersTest::ListedLoaders listed(engine->textureloaders, {dds, tex});

	struct Case
	{
		const char* name;
		const char* bytes;
		Core::Loader* reader;
	};
	// Names and contents disagree: tex.dds holds TEX1 data and goes to the TEX1 reader, dds.tex
	// the other way round. No reader takes the content of the last one, and nullptr stands for
	// that failed load.
	for (const Case& c : {Case{"tex.dds", "TEX1tex", tex.get()}, Case{"dds.tex", "DDS dds", dds.get()}, Case{"noextension", "DDS x", dds.get()}, Case{"other.dds", "PNG?", nullptr}})
	{
		auto texture = std::make_shared<Texture>();
		texture->SetPath(Write(c.name, c.bytes));
		EXPECT_EQ(texture->Reload(0), c.reader != nullptr) << c.name;
		// The asset keeps the reader that took its data, and has none after a failure.
		EXPECT_EQ(texture->loader.get(), c.reader) << c.name;
	}
	// The kind matters too: a sound is never asked of texture readers.
	auto sound = std::make_shared<Sound>();
	EXPECT_FALSE(sound->Load(MemoryStream("DDS x"), 0));
	// dds is first in the list, so it was asked once for each of the four files; the sound added
	// nothing.
	EXPECT_EQ(dds->calls, 4);
}

TEST_F(LoaderTest, EveryDecliningReaderIsFollowedByARewind)
{
	// A refusal leaves this reader 4 + 3 = 7 bytes past the start, and the next one, which asks
	// for 100 more, at the end of the data. From either place the third reader would miss "pref".
	auto first = std::make_shared<MagicLoader<ModelBase>>("AAAA", 3);
	auto second = std::make_shared<MagicLoader<ModelBase>>("BB", 100);
	auto third = std::make_shared<MagicLoader<ModelBase>>("pref");
	LoadersTest::ListedLoaders listed(engine->modelloaders, {first, second, third});

	// The data starts after a prefix: readers start where the parse started, not at offset 0.
	auto stream = std::make_shared<CountingStream>("xyzprefix-data");
	stream->Seek(3);
	// Drops the test's own seek, so that the seeks counted come from the parse.
	stream->seeks.clear();
	auto model = std::make_shared<ModelBase>();
	EXPECT_TRUE(model->Load(stream, 0));
	// Two refusals, two rewinds to 3; there is none before the first reader or after the one that
	// accepts.
	EXPECT_EQ(stream->seeks, (std::vector<uint64_t>{3, 3}));
	for (const auto& reader : {first, second, third}) EXPECT_EQ(reader->startpositions, std::vector<uint64_t>{3});
	EXPECT_EQ(third->seen, "ix-data");
}

TEST_F(LoaderTest, AnExceptionEndsTheParseAtTheLoaderBoundary)
{
	struct Case
	{
		std::function<void()> thrower;
		std::string line;
	};
	// The forms an exception can take here: a string literal, a std::string, a class derived from
	// std::exception and the engine's own runtime error. Each must end up as the last printed
	// line, after "Error: ".
	const std::vector<Case> cases = {
		{[] { throw "Memory accessed outside of bounds."; }, "Error: Memory accessed outside of bounds."},
		{[] { throw std::string("GMF2 record too short"); }, "Error: GMF2 record too short"},
		{[] { nlohmann::json document = nlohmann::json::parse("{"); }, "Error: [json.exception.parse_error.101]"},
		{[] { RuntimeError(u"End of file reached."); }, "Error: End of file reached."},
	};
	for (const Case& c : cases)
	{
		auto thrower = std::make_shared<ThrowingLoader>(c.thrower);
		// An empty magic accepts any sound, so zero calls show that the exception ended the search
		// instead of passing the data on.
		auto after = std::make_shared<MagicLoader<Sound>>("");
		LoadersTest::ListedLoaders listed(engine->soundloaders, {thrower, after});
		auto sound = std::make_shared<Sound>();
		// Starts as true, so the check below holds only if Load came back and returned false.
		bool result = true;
		const std::vector<std::string> lines = PrintedLines([&] { result = sound->Load(MemoryStream("RIFF"), 0); });
		EXPECT_FALSE(result);
		ASSERT_FALSE(lines.empty());
		// rfind from position 0 tests for a prefix. The JSON message goes on after its id, so the
		// whole line is not compared.
		EXPECT_EQ(lines.back().rfind(c.line, 0), 0u) << lines.back();
		EXPECT_EQ(after->calls, 0);
	}
}

TEST_F(LoaderTest, APluginsAnswerIsParsedByTheModelReaders)
{
	auto gmf = std::make_shared<MagicLoader<ModelBase>>("GOOD");
	// Listed before the plug-in is loaded, as the plug-in's reader is added at the end of the
	// list.
	LoadersTest::ListedLoaders listed(engine->modelloaders, {gmf});
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);

	// A memory stream hands over its whole buffer, wherever its position.
	auto stream = MemoryStream("WRAP-memory", u"models/thing.abc");
	// Position 5 leaves just "memory" ahead, yet the plug-in must still find "WRAP" at the start.
	stream->Seek(5);
	auto model = std::make_shared<ModelBase>();
	EXPECT_TRUE(model->Load(stream, 0));
	// The plug-in answers "WRAP-memory" with "GOOD" followed by "A-memory"; the reader has taken
	// off its magic.
	EXPECT_EQ(gmf->seen, "A-memory");
	EXPECT_EQ(gmf->seenpath, WString(u"models/thing.abc"));
	// TestEntry fetches a function of the plug-in by name; this one gives the path the plug-in was
	// last handed.
	EXPECT_EQ(std::u16string(LoadersTest::TestEntry<const char16_t* (*)()>(*plugin, "TestLastPath")()), u"models/thing.abc");

	// Any other stream: the bytes from its position on.
	std::shared_ptr<Stream> file = ReadFile(Write("thing.bin", "xxWRAP-file"));
	ASSERT_TRUE(file);
	// Skips "xx", so the plug-in gets "WRAP-file".
	file->Seek(2);
	EXPECT_TRUE(model->Load(file, 0));
	EXPECT_EQ(gmf->seen, "A-file");
	EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);

	// Built-in readers come first: data the built-in reader takes never reaches the plug-in.
	const int calls = LoadersTest::LoadCalls(*plugin);
	EXPECT_TRUE(model->Load(MemoryStream("GOOD"), 0));
	EXPECT_EQ(LoadersTest::LoadCalls(*plugin), calls);
}

TEST_F(LoaderTest, PluginsAreAskedInLoadOrder)
{
	auto gmf = std::make_shared<MagicLoader<ModelBase>>("GOOD");
	LoadersTest::ListedLoaders listed(engine->modelloaders, {gmf});
	std::shared_ptr<Plugin> first = LoadPlugin(u"Plugins/OtherModelPlugin", LOAD_QUIET);
	std::shared_ptr<Plugin> second = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(first && second);
	auto model = std::make_shared<ModelBase>();
	EXPECT_TRUE(model->Load(MemoryStream("WRAP"), 0));
	// The first plug-in tags its answer with B where ModelPlugin uses A, so the letter tells who
	// answered.
	EXPECT_EQ(gmf->seen, "B");
	EXPECT_EQ(LoadersTest::LoadCalls(*second), 0);

	// Data no plug-in answers is offered to each in turn, and the parse fails.
	EXPECT_FALSE(model->Load(MemoryStream("NOPE"), 0));
	// One call for WRAP and one for NOPE; the second plug-in was reached by NOPE alone.
	EXPECT_EQ(LoadersTest::LoadCalls(*first), 2);
	EXPECT_EQ(LoadersTest::LoadCalls(*second), 1);
}

TEST_F(LoaderTest, APluginThatHandsBackItsInputDoesNotRecurse)
{
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);
	auto model = std::make_shared<ModelBase>();
	// The answer is the input again, so offering it to the plug-in once more would go on without
	// end. The parse fails instead, after a single call.
	EXPECT_FALSE(model->Load(MemoryStream("ECHO"), 0));
	EXPECT_EQ(LoadersTest::LoadCalls(*plugin), 1);
	EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);
}

TEST_F(LoaderTest, EveryPathOutOfAPluginCallFreesTheContextAndTheLock)
{
	auto gmf = std::make_shared<MagicLoader<ModelBase>>("GOOD");
	LoadersTest::ListedLoaders listed(engine->modelloaders, {gmf});
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);
	// Loading a plug-in adds its reader at the end of the list. Taken from there it can be called
	// directly, without the asset's own parse around it, which would catch the exception tested
	// below.
	std::shared_ptr<Core::Loader> reader = engine->modelloaders.back();
	ASSERT_EQ(reader->plugin.lock(), plugin);

	// A null answer, then an exception in the parse of an answer.
	EXPECT_FALSE(reader->Load(MemoryStream("NOPE"), std::make_shared<ModelBase>(), 0));
	EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);
	// The model throws while the plug-in's answer is being parsed. The exception has to pass
	// through the reader to the caller, and the context must be freed on the way.
	EXPECT_THROW(reader->Load(MemoryStream("WRAP"), std::make_shared<ThrowingModel>(), 0), std::runtime_error);
	EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);

	// Another thread gets the plug-in's lock: a lock left held would keep it waiting.
	std::future<bool> other = std::async(std::launch::async, [&] { return std::make_shared<ModelBase>()->Load(MemoryStream("WRAP"), 0); });
	ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
	EXPECT_TRUE(other.get());
	EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);
}

TEST_F(LoaderTest, APluginLoaderDeclinesWhatItDoesNotServe)
{
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/ModelPlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);
	std::shared_ptr<Core::Loader> reader = engine->modelloaders.back();

	// Kinds without an entry: the plug-in is not called.
	EXPECT_FALSE(reader->Load(MemoryStream("WRAP"), std::make_shared<Texture>(), 0));
	EXPECT_FALSE(reader->Load(MemoryStream("WRAP"), std::make_shared<Sound>(), 0));
	EXPECT_FALSE(std::make_shared<Sound>()->Load(MemoryStream("WRAP"), 0));
	EXPECT_EQ(LoadersTest::LoadCalls(*plugin), 0);

	// Once the plug-in is gone, its reader declines without calling anything.
	plugin.reset();
	EXPECT_TRUE(reader->plugin.expired());
	EXPECT_FALSE(reader->Load(MemoryStream("WRAP"), std::make_shared<ModelBase>(), 0));
}

TEST(LoaderWarningsTest, EachWarningIsPrintedOnceThenForgotten)
{
	Core::Loader loader;
	// The set drops the second b and sorts the rest, so b, a, b is printed as a, b.
	loader.warnings.insert(u"Warning: b");
	loader.warnings.insert(u"Warning: a");
	loader.warnings.insert(u"Warning: b");
	EXPECT_EQ(PrintedLines([&] { loader.FlushWarnings(0); }), (std::vector<std::string>{"Warning: a", "Warning: b"}));
	EXPECT_TRUE(loader.warnings.empty());
	// A quiet flush prints nothing yet still empties the set, so these warnings cannot turn up in
	// a later one.
	loader.warnings.insert(u"Warning: c");
	EXPECT_TRUE(PrintedLines([&] { loader.FlushWarnings(LOAD_QUIET); }).empty());
	EXPECT_TRUE(loader.warnings.empty());
}
