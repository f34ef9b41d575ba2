/*
 * Tests archives that the engine can open only through a plug-in. The fixture writes a small text
 * archive into a folder of its own; one test then questions the opened package directly, the other
 * looks for the same files through the engine-wide file functions. Between them they follow
 * ownership to the end: the package closes its archive when reset, and it keeps the plug-in's
 * library mapped until it is gone itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Files/BufferStream.h"
#include "Classes/Files/File.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Package.h"
#include "LoadersTestSupport.h"

using namespace Orvex;

namespace
{
	class PluginPackageTest : public ::testing::Test
	{
	protected:
		std::filesystem::path folder = std::filesystem::current_path() / ("PluginPackageTest-" + std::to_string(getpid()));
		WString archive;

		void SetUp() override
		{
			std::filesystem::remove_all(folder);
			std::filesystem::create_directories(folder);
			// After the header line, each line is a name, a tab and the file's content. The mixed
			// letter case, the subfolder and the empty readme.txt are what the lookups below rely
			// on.
			std::ofstream(folder / "x.pak", std::ios::binary) << "TESTPACK\nmaps/e1m3.bsp\tthird map\nmaps/E1M1.bsp\tfirst\nmaps/sub/deep.bsp\tdeep\nreadme.txt\t\n";
			archive = WString((folder / "x.pak").string());
		}

		void TearDown() override
		{
			std::filesystem::remove_all(folder);
		}

		static std::string Text(const std::shared_ptr<BufferStream>& stream)
		{
			std::string bytes(stream->GetSize(), '\0');
			stream->Read(bytes.data(), bytes.size());
			return bytes;
		}
	};
}

TEST_F(PluginPackageTest, AnArchiveOnlyAPluginReadsNeedsThePlugin)
{
	// This has to come before the plug-in is loaded, as it shows that nothing else reads the
	// format.
	EXPECT_FALSE(LoadPackage(archive, LOAD_QUIET));
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/PackagePlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);
	auto packagesopen = LoadersTest::TestEntry<int (*)()>(*plugin, "TestPackagesOpen");

	std::shared_ptr<Package> package = LoadPackage(archive, LOAD_QUIET);
	ASSERT_TRUE(package);
	EXPECT_EQ(packagesopen(), 1);
	// The results are 1 for a file, 2 for a folder and 0 for neither; letter case and the kind of
	// slash make no difference.
	EXPECT_EQ(package->FileType(u"maps/e1m1.bsp"), 1);
	EXPECT_EQ(package->FileType(u"MAPS\\E1M3.BSP"), 1);
	EXPECT_EQ(package->FileType(u"maps"), 2);
	EXPECT_EQ(package->FileType(u"maps/e1m2.bsp"), 0);
	EXPECT_EQ(package->FileSize(u"maps/e1m3.bsp"), 9u);
	// The plug-in's "no such file" (-1) is no size.
	EXPECT_EQ(package->FileSize(u"maps/e1m2.bsp"), 0u);

	std::shared_ptr<BufferStream> stream = package->ReadFile(u"Maps/e1m1.bsp");
	ASSERT_TRUE(stream);
	EXPECT_EQ(Text(stream), "first");
	EXPECT_EQ(stream->path(), WString(u"Maps/e1m1.bsp"));
	EXPECT_EQ(stream->GetPackagePath(), package->path);
	ASSERT_TRUE(package->ReadFile(u"readme.txt"));
	EXPECT_EQ(package->ReadFile(u"readme.txt")->GetSize(), 0u);
	EXPECT_FALSE(package->ReadFile(u"maps/e1m2.bsp"));

	// Entries come in archive order without their folder, and sub appears as a folder even though
	// only a file inside it is listed in the archive.
	EXPECT_EQ(package->LoadDir(u"maps", 0), (std::vector<WString>{u"e1m3.bsp", u"E1M1.bsp", u"sub"}));
	EXPECT_EQ(package->LoadDir(u"maps\\sub", 0), std::vector<WString>{u"deep.bsp"});
	// Names without folder in any letter case, in the order of their lower-cased names.
	EXPECT_EQ(package->FindFiles(u"E1M*.bsp"), (std::vector<WString>{u"maps/E1M1.bsp", u"maps/e1m3.bsp"}));
	EXPECT_TRUE(package->FindFiles(u"*.txt") == std::vector<WString>{u"readme.txt"});

	// A reset closes the plug-in's archive, once.
	package->Reset();
	EXPECT_EQ(packagesopen(), 0);
	EXPECT_FALSE(package->ReadFile(u"maps/e1m1.bsp"));
	EXPECT_EQ(package->FileType(u"maps/e1m1.bsp"), 0);
	package.reset();
	EXPECT_EQ(packagesopen(), 0);
}

TEST_F(PluginPackageTest, ThePluginsFilesJoinTheFileSystem)
{
	std::shared_ptr<Plugin> plugin = LoadPlugin(u"Plugins/PackagePlugin", LOAD_QUIET);
	ASSERT_TRUE(plugin);
	std::shared_ptr<Package> package = LoadPackage(archive, LOAD_QUIET);
	ASSERT_TRUE(package);
	EXPECT_EQ(FileType(u"maps/e1m3.bsp"), 1);
	std::shared_ptr<Stream> stream = ReadFile(u"maps/e1m3.bsp");
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream->GetSize(), 9u);

	// The package keeps its plug-in loaded; the library leaves with the package.
	plugin.reset();
	// The library is still mapped though the test's own pointer is gone, so the call below still
	// reaches the plug-in's code.
	EXPECT_NE(LoadersTest::MappedFiles().find("/Plugins/PackagePlugin.so"), std::string::npos);
	EXPECT_EQ(package->FileSize(u"maps/e1m3.bsp"), 9u);
	package.reset();
	EXPECT_EQ(LoadersTest::MappedFiles().find("/Plugins/PackagePlugin.so"), std::string::npos);
	EXPECT_EQ(FileType(u"maps/e1m3.bsp"), 0);
}
