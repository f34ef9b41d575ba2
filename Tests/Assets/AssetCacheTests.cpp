#include "AssetsTestSupport.h"

#include <fstream>
#include <functional>
#include <typeinfo>

using namespace Orvex;
using AssetsTest::AssetsFixture;
using AssetsTest::PrintedLines;

namespace
{
	class AssetCacheTest : public AssetsFixture
	{
	protected:
		WString Path(const std::string& name)
		{
			return WString(TextureTest::Wide(dir / name));
		}

		// Loads of a path print one loading line each time the file is read.
		int32_t Reads(const std::function<void()>& call)
		{
			int32_t count = 0;
			for (const std::string& line : PrintedLines(call))
			{
				if (line.rfind("Loading texture", 0) == 0) ++count;
			}
			return count;
		}
	};
}

TEST_F(AssetCacheTest, OnePathOneTextureWhileItLives)
{
	WriteDds("Stone.dds", 4, 7);
	std::shared_ptr<Texture> first, upper, fresh;
	EXPECT_EQ(Reads([&] {
		first = LoadTexture(Path("Stone.dds"));
		upper = LoadTexture(Path("STONE.DDS"));
	}), 1);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(upper, first);
	EXPECT_EQ(first->GetPath(), Path("Stone.dds"));

	// Unmanaged loads read again, give new objects and leave the entry alone.
	for (int32_t flags : {int32_t(LOAD_UNMANAGED), int32_t(LOAD_NO_CACHE)})
	{
		EXPECT_EQ(Reads([&] { fresh = LoadTexture(Path("stone.dds"), flags); }), 1);
		ASSERT_NE(fresh, nullptr);
		EXPECT_NE(fresh, first);
		EXPECT_EQ(LoadTexture(Path("stone.dds")), first);
	}

	// A relative name is the same file.
	EXPECT_EQ(LoadTexture(u"stone.dds"), first);

	// Once the last user lets go, the file is read again.
	first.reset();
	upper.reset();
	fresh.reset();
	EXPECT_EQ(Reads([&] { first = LoadTexture(Path("Stone.dds")); }), 1);
	EXPECT_NE(first, nullptr);
}

// A file another kind of asset is cached under (a material's texture of the same name, a tool's
// own record): each loader reads the file for itself, hands back its own kind, and leaves the
// entry to the asset that holds it, so that asset's next load still finds it.
TEST_F(AssetCacheTest, AnotherKindUnderTheKeyKeepsItsEntryWhileTheFileLoads)
{
	WriteDds("wall.dds", 4, 1);
	std::ofstream(dir / "wall.mat") << R"({"material": {"roughness": 0.25}})";
	std::ofstream(dir / "wall.json") << R"({"shaderFamily": {}})";
	const struct
	{
		const char* file;
		std::function<std::shared_ptr<Asset>(const WString&)> load;
	} loaders[] = {
		{"wall.dds", [](const WString& path) -> std::shared_ptr<Asset> { return LoadTexture(path, LOAD_QUIET); }},
		{"wall.mat", [](const WString& path) -> std::shared_ptr<Asset> { return LoadMaterial(path, LOAD_QUIET); }},
		{"wall.json", [](const WString& path) -> std::shared_ptr<Asset> { return LoadShaderFamily(path, LOAD_QUIET); }},
	};
	for (const auto& loader : loaders)
	{
		SCOPED_TRACE(loader.file);
		const WString path = Path(loader.file);
		auto holder = std::make_shared<Pixmap>();
		holder->SetPath(path);
		holder->RegisterLoadedAsset();
		const std::shared_ptr<Asset> first = loader.load(path);
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(std::dynamic_pointer_cast<Pixmap>(first), nullptr);
		EXPECT_EQ(FindLoadedAsset(path), holder);
		const std::shared_ptr<Asset> second = loader.load(path);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(typeid(*second), typeid(*first));
		EXPECT_EQ(FindLoadedAsset(path), holder);
		// Gone, the holder leaves the key to the loader's own kind.
		holder.reset();
		const std::shared_ptr<Asset> cached = loader.load(path);
		EXPECT_EQ(loader.load(path), cached);
		EXPECT_EQ(FindLoadedAsset(path), cached);
	}
}

TEST_F(AssetCacheTest, FailureLinesShowThePathBelowTheCurrentFolder)
{
	std::vector<std::string> lines = PrintedLines([&] { EXPECT_EQ(LoadTexture(Path("missing.dds")), nullptr); });
	EXPECT_EQ(lines, (std::vector<std::string>{"Loading texture \"missing.dds\"", "Error: Failed to load texture \"missing.dds\""}));
	lines = PrintedLines([&] { EXPECT_EQ(LoadTexture(Path("missing.dds"), LOAD_QUIET), nullptr); });
	EXPECT_TRUE(lines.empty());
	// Bytes no reader takes fail the same way, and no entry is made.
	std::ofstream(dir / "junk.dds") << "not a texture";
	lines = PrintedLines([&] { EXPECT_EQ(LoadTexture(Path("junk.dds")), nullptr); });
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[1], "Error: Failed to load texture \"junk.dds\"");
	EXPECT_EQ(FindLoadedAsset(Path("junk.dds")), nullptr);
	EXPECT_EQ(LoadTexture(WString()), nullptr);
}

TEST_F(AssetCacheTest, UnloadLeavesANewerEntry)
{
	WriteDds("a.dds", 4, 1);
	auto older = LoadTexture(Path("a.dds"), LOAD_QUIET);
	auto newer = LoadTexture(Path("a.dds"), LOAD_QUIET | LOAD_UNMANAGED);
	ASSERT_NE(newer, nullptr);
	newer->RegisterLoadedAsset();
	older->Unload();
	EXPECT_EQ(FindLoadedAsset(Path("a.dds")), newer);
	EXPECT_TRUE(older->GetPath().empty());
	newer->Unload();
	EXPECT_EQ(FindLoadedAsset(Path("a.dds")), nullptr);
}

TEST_F(AssetCacheTest, StreamTexturesHaveNoPathAndNoEntry)
{
	const std::filesystem::path file = WriteDds("s.dds", 4, 3);
	auto texture = LoadTexture(ReadFile(WString(TextureTest::Wide(file))), LOAD_QUIET);
	ASSERT_NE(texture, nullptr);
	EXPECT_TRUE(texture->GetPath().empty());
	EXPECT_EQ(FindLoadedAsset(Path("s.dds")), nullptr);
	EXPECT_EQ(texture->GetWidth(), 4);
}

TEST_F(AssetCacheTest, ReloadReadsTheChangedFileIntoANewTwin)
{
	WriteDds("r.dds", 4, 1);
	auto texture = LoadTexture(Path("r.dds"), LOAD_QUIET | LOAD_KEEP_PIXELS);
	ASSERT_NE(texture, nullptr);
	auto twin = texture->GetRenderTexture();
	EXPECT_EQ(static_cast<uint8_t*>(texture->GetPixels(0, 0)->GetData())[0], 1);
	WriteDds("r.dds", 8, 5);
	ASSERT_TRUE(texture->Reload(LOAD_QUIET | LOAD_KEEP_PIXELS));
	EXPECT_NE(texture->GetRenderTexture(), twin);
	EXPECT_EQ(texture->GetWidth(), 8);
	EXPECT_EQ(static_cast<uint8_t*>(texture->GetPixels(0, 0)->GetData())[0], 5);
	// Without the flag nothing is kept.
	ASSERT_TRUE(texture->Reload(LOAD_QUIET));
	EXPECT_EQ(texture->GetPixels(0, 0), nullptr);
	EXPECT_TRUE(texture->keptPixmaps.empty());

	std::vector<std::string> lines = PrintedLines([&] { texture.reset(); });
	EXPECT_EQ(lines, std::vector<std::string>{"Deleting texture \"r.dds\""});
}
