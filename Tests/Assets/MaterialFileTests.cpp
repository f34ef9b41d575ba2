/*
 * Checks how materials are read from JSON and written back. Read wraps a material object in a file
 * and loads it past the cache, some tests call ReadJson directly to choose the starting state or
 * the material's path, and Saved parses what Save wrote. Texture and shader family paths are the
 * intricate part: a leading "./" means the material's own folder, so several tests put files in
 * subfolders or change the current folder between saving and loading. The fixture writes the
 * default shader family before each test.
 */
#include <fstream>

#include <nlohmann/json.hpp>

#include "AssetsTestSupport.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Rendering/Culling/CullingMaterial.h>
#include <Classes/Rendering/Render/RenderMaterial.h>

using namespace Orvex;
using AssetsTest::AssetsFixture;
using AssetsTest::PrintedLines;

namespace
{
	class MaterialFileTest : public AssetsFixture
	{
	protected:
		void SetUp() override
		{
			AssetsFixture::SetUp();
			WriteDefaultFamily();
		}

		// Makes the parent folders, so a name may include subfolders. The stream is a temporary
		// that closes at the end of its statement, which means the text is on disk before the path
		// is returned.
		std::filesystem::path Write(const std::string& name, const std::string& text)
		{
			const std::filesystem::path path = dir / name;
			std::filesystem::create_directories(path.parent_path());
			std::ofstream(path) << text;
			return path;
		}

		// A material read from the JSON material object given, through a file of its own.
		std::shared_ptr<Material> Read(const std::string& object, const std::string& name = "read.mat")
		{
			// Tests call this repeatedly under the same name. Loading unmanaged makes each call
			// read the file just written instead of returning a material cached from an earlier
			// one.
			Write(name, "{\"material\": " + object + "}");
			return LoadMaterial(WString(TextureTest::Wide(dir / name)), LOAD_UNMANAGED | LOAD_QUIET);
		}

		// A missing or malformed file makes the parser throw, which fails the test instead of
		// yielding an empty object.
		static nlohmann::json Saved(const std::filesystem::path& path)
		{
			std::ifstream file(path);
			return nlohmann::json::parse(file);
		}
	};
}

TEST_F(MaterialFileTest, AnEmptyMaterialObjectGivesTheResetValues)
{
	auto material = Read("{}");
	ASSERT_NE(material, nullptr);
	EXPECT_EQ(material->GetColor(), Vec4(1));
	EXPECT_EQ(material->GetEmission(), Vec3(0));
	EXPECT_EQ(material->GetRoughness(), 1.0f);
	EXPECT_EQ(material->GetMetalness(), 0.0f);
	EXPECT_FALSE(material->GetTransparent());
	EXPECT_TRUE(material->GetCastShadows());
	EXPECT_EQ(material->GetMappingScale(), Vec3(1));
	ASSERT_NE(material->GetShaderFamily(), nullptr);
	EXPECT_EQ(material->GetShaderFamily()->path, u"Shaders/PBR.json");

	// Not a material file: a JSON object without an object "material", or no JSON and no reader
	// (text named ".mat" is the legacy material reader's, so this one has another name).
	Write("other.mat", R"({"texture": {}})");
	EXPECT_EQ(LoadMaterial(u"other.mat", LOAD_QUIET), nullptr);
	Write("text.txt", "plain text");
	EXPECT_EQ(LoadMaterial(u"text.txt", LOAD_QUIET), nullptr);
}

TEST_F(MaterialFileTest, ScalarMembersAndTheirChecks)
{
	// The refraction value is not looked at afterwards; it just must not make the read fail.
	auto material = Read(R"({"metallic": 0.5, "roughness": 0.25, "tessellation": true, "color": [0.5, 0.5, 0.5, 1], "emission": [1, 0, 0], "refraction": 7})");
	ASSERT_NE(material, nullptr);
	EXPECT_EQ(material->GetMetalness(), 0.5f);
	EXPECT_EQ(material->GetRoughness(), 0.25f);
	EXPECT_TRUE(material->GetTessellation());
	EXPECT_EQ(material->GetColor(), Vec4(0.5f, 0.5f, 0.5f, 1));
	EXPECT_EQ(material->GetEmission(), Vec3(1, 0, 0));

	// Wrong lengths warn and leave the value; the rest of the object still applies.
	material.reset();
	// The old material was released before the capture, so nothing printed on its deletion can get
	// into these lines. The warnings appear although Read loads with LOAD_QUIET.
	std::vector<std::string> lines = PrintedLines([&] { material = Read(R"({"color": [1, 0, 0], "emission": [1], "roughness": 0.5})"); });
	ASSERT_NE(material, nullptr);
	EXPECT_EQ(lines, (std::vector<std::string>{"Warning: Color attribute must be size 4.", "Warning: Emission attribute must be size 3."}));
	EXPECT_EQ(material->GetColor(), Vec4(1));
	EXPECT_EQ(material->GetRoughness(), 0.5f);

	// An element that is not a number fails the read after what came before it.
	material = std::make_shared<Material>();
	// nlohmann::json sorts object keys, so "color" precedes "roughness" in the parsed object
	// whatever the text says. That the roughness is still applied shows the reader going by an
	// order of its own.
	EXPECT_FALSE(material->ReadJson(nlohmann::json::parse(R"({"roughness": 0.5, "color": [1, "x", 0, 1]})"), nullptr, 0, WString()));
	EXPECT_EQ(material->GetRoughness(), 0.5f);
	EXPECT_EQ(material->GetColor(), Vec4(1));
}

TEST_F(MaterialFileTest, MappingScaleForms)
{
	// A single number applies to all three axes, two elements leave z at 1, and elements past the
	// third are ignored. A one-element array or a string leaves the default of 1 without failing
	// the read.
	struct Case
	{
		const char* value;
		Vec3 scale;
	} cases[] = {
		{"2", Vec3(2)},
		{"[2, 2, 2]", Vec3(2)},
		{"[2, 3]", Vec3(2, 3, 1)},
		{"[2, 3, 4, 5]", Vec3(2, 3, 4)},
		{"[2]", Vec3(1)},
		{"\"2\"", Vec3(1)},
	};
	for (const Case& c : cases)
	{
		auto material = Read(std::string("{\"mappingScale\": ") + c.value + "}");
		ASSERT_NE(material, nullptr) << c.value;
		EXPECT_EQ(material->GetMappingScale(), c.scale) << c.value;
	}

	// The writer writes the scale as set, and only when it is not 1.
	auto material = Read(R"({"mappingScale": 2})");
	ASSERT_TRUE(material->Save(WString(TextureTest::Wide(dir / "scaled.mat")), 0));
	// The scale was read from a single number but is written as three.
	EXPECT_EQ(Saved(dir / "scaled.mat")["material"]["mappingScale"], nlohmann::json::parse("[2.0, 2.0, 2.0]"));
	ASSERT_TRUE(std::make_shared<Material>()->Save(WString(TextureTest::Wide(dir / "plain.mat")), 0));
	EXPECT_FALSE(Saved(dir / "plain.mat")["material"].contains("mappingScale"));
}

TEST_F(MaterialFileTest, CastShadowsIsAppliedAfterTransparent)
{
	// Posted commands have to run here, as the checks read the render twin and not the material.
	commands->run = true;
	// Turning transparent stops the twin's shadows. The twin casting them in the end proves that
	// castShadows was applied second; the other order would leave it false.
	auto material = Read(R"({"castShadows": true, "transparent": true})");
	ASSERT_NE(material, nullptr);
	EXPECT_TRUE(material->GetTransparent());
	EXPECT_TRUE(material->GetRenderMaterial()->cullingmaterial->castShadows);
	// Without a castShadows member nothing turns the shadows on again after the transparency.
	material = Read(R"({"transparent": true})");
	EXPECT_FALSE(material->GetRenderMaterial()->cullingmaterial->castShadows);
}

TEST_F(MaterialFileTest, TextureEntriesBySlotNameNumberAndKey)
{
	std::filesystem::create_directories(dir / "maps");
	WriteDds("maps/glow.dds", 4, 200);
	WriteDds("maps/base.dds", 8, 100);
	// The first entry goes to slot 4 by name, the second to slot 0, and the third to slot 2
	// because an empty "file" gives way to "path". The two slot numbers out of range and the entry
	// that is no object are skipped without failing the read.
	auto material = Read(R"({"textures": [
		{"file": "./glow.dds", "slot": "EMISSION"},
		{"path": "./base.dds", "slot": "emission"},
		{"file": "", "path": "./glow.dds", "slot": 2},
		{"file": "./glow.dds", "slot": 20},
		{"file": "./glow.dds", "slot": 1e40},
		"not an entry"]})",
	    "maps/slots.mat");
	ASSERT_NE(material, nullptr);
	ASSERT_NE(material->GetTexture(4), nullptr);
	// The side tells the files apart: glow.dds is 4 pixels wide and base.dds is 8.
	EXPECT_EQ(material->GetTexture(4)->size, iVec3(4, 4, 1));
	// The file sets no emission; the white comes from filling the emission slot.
	EXPECT_EQ(material->GetEmission(), Vec3(1));
	// A name not among the slot names, in whatever letter case, means slot 0.
	ASSERT_NE(material->GetTexture(0), nullptr);
	EXPECT_EQ(material->GetTexture(0)->size, iVec3(8, 8, 1));
	EXPECT_NE(material->GetTexture(2), nullptr);
	// Slot 15 is included because clamping 20 or 1e40 to the last usable slot would land there.
	for (int32_t slot : {1, 3, 5, 15}) EXPECT_EQ(material->GetTexture(slot), nullptr) << slot;

	// Slot keys: relative to the material's folder always; slot 20 is not a key.
	material = Read(R"({"texture3": "glow.dds", "texture20": "glow.dds", "texture1": "nowhere.dds", "color": [0, 0, 0, 1], "textures": [{"slot": 3, "scale": 0.5}]})", "maps/keys.mat");
	ASSERT_NE(material, nullptr);
	EXPECT_NE(material->GetTexture(3), nullptr);
	EXPECT_EQ(material->GetTexture(1), nullptr);
	// The "textures" entry for slot 3 names no file, so it sets the scale and leaves the texture
	// that the key put there.
	EXPECT_EQ(material->GetDisplacementScale(), 0.5f);
	EXPECT_EQ(material->GetColor(), Vec4(0, 0, 0, 1));
	material = Read(R"({"texture0": "base.dds", "texture2": "glow.dds"})", "maps/whiten.mat");
	// Metalness starts at 0, so the 1 here comes from filling the slots. Roughness is 1 by default
	// as well.
	EXPECT_EQ(material->GetMetalness(), 1.0f);
	EXPECT_EQ(material->GetRoughness(), 1.0f);
}

TEST_F(MaterialFileTest, NamedKeysClearSlotsTheyCannotFill)
{
	std::filesystem::create_directories(dir / "maps");
	WriteDds("maps/normal.dds", 4, 128);
	auto material = std::make_shared<Material>();
	// Slot 1 is filled and the colour is black beforehand; otherwise neither the clearing nor the
	// whitening below could be seen.
	material->SetTexture(LoadTexture(WString(TextureTest::Wide(dir / "maps/normal.dds")), LOAD_QUIET), 1);
	material->SetColor(0, 0, 0, 1);
	// The material path need not name a file, as it just supplies the folder for relative names.
	// Textures that are not found do not fail the read, and a baseTexture member turns the colour
	// white even when its file is missing.
	EXPECT_TRUE(material->ReadJson(nlohmann::json::parse(R"({"normalTexture": {"file": "./missing.dds"}, "baseTexture": {"file": "missing.dds"}})"), nullptr, 0, u"maps/x.mat"));
	EXPECT_EQ(material->GetTexture(1), nullptr);
	EXPECT_EQ(material->GetTexture(0), nullptr);
	EXPECT_EQ(material->GetColor(), Vec4(1));

	// Found below the current folder by name when the path names no file; backslashes separate.
	EXPECT_TRUE(material->ReadJson(nlohmann::json::parse(R"({"normalTexture": {"file": "elsewhere\\normal.dds"}, "displacementTexture": {"path": "./normal.dds", "scale": 2}})"), nullptr, 0, u"maps/x.mat"));
	EXPECT_NE(material->GetTexture(1), nullptr);
	EXPECT_NE(material->GetTexture(3), nullptr);
	EXPECT_EQ(material->GetDisplacementScale(), 2.0f);
}

TEST_F(MaterialFileTest, SavedTexturesReadBackFromAnyFolder)
{
	std::filesystem::create_directories(dir / "assets");
	WriteDds("assets/a.dds", 4, 1);
	WriteDds("assets/b.dds", 8, 2);
	auto material = std::make_shared<Material>();
	auto a = LoadTexture(u"assets/a.dds", LOAD_QUIET);
	auto b = LoadTexture(u"assets/b.dds", LOAD_QUIET);
	material->SetTexture(a, 0);
	// Slot 4 is set before slot 1, so the saved list shows that entries are ordered by slot and
	// not by when they were set.
	material->SetTexture(b, 4);
	material->SetTexture(b, 1);
	material->SetColor(0.5f, 0.25f, 1, 1);
	material->SetTransparent(true);
	ASSERT_TRUE(material->Save(u"assets/saved.mat", 0));
	const nlohmann::json saved = Saved(dir / "assets/saved.mat")["material"];
	// Empty slots are left out, and of these three just slot 1 carries a scale.
	EXPECT_EQ(saved["textures"], nlohmann::json::parse(R"([{"slot": 0, "path": "./a.dds"}, {"slot": 1, "path": "./b.dds", "scale": 1.0}, {"slot": 4, "path": "./b.dds"}])"));
	EXPECT_EQ(saved["refraction"], 0);
	EXPECT_EQ(saved["transparent"], true);
	// Transparency stops shadows on the render side, not in the material's own setting, so true is
	// what gets saved.
	EXPECT_EQ(saved["castShadows"], true);

	// Read from another current folder, the "./" paths still name the files beside the material;
	// the colour of the file wins over the white the base texture brings.
	std::filesystem::create_directories(dir / "elsewhere");
	std::filesystem::current_path(dir / "elsewhere");
	auto back = LoadMaterial(WString(TextureTest::Wide(dir / "assets/saved.mat")), LOAD_QUIET);
	ASSERT_NE(back, nullptr);
	ASSERT_NE(back->GetTexture(0), nullptr);
	ASSERT_NE(back->GetTexture(4), nullptr);
	EXPECT_EQ(back->GetTexture(0)->size, iVec3(4, 4, 1));
	EXPECT_EQ(back->GetTexture(4)->size, iVec3(8, 8, 1));
	EXPECT_NE(back->GetTexture(1), nullptr);
	EXPECT_EQ(back->GetColor(), Vec4(0.5f, 0.25f, 1, 1));
	EXPECT_TRUE(back->GetTransparent());

	// A file that cannot be written is reported as such.
	EXPECT_FALSE(material->Save(WString(TextureTest::Wide(dir / "no/such/folder/x.mat")), 0));
}

TEST_F(MaterialFileTest, AFamilyBesideTheMaterialIsWrittenRelativeToIt)
{
	// An empty family object is enough, as only the family's path and identity matter here.
	Write("look/own.json", R"({"shaderFamily": {}})");
	auto family = LoadShaderFamily(u"look/own.json", LOAD_QUIET);
	ASSERT_NE(family, nullptr);
	auto material = std::make_shared<Material>();
	material->SetShaderFamily(family);
	ASSERT_TRUE(material->Save(u"look/own.mat", 0));
	EXPECT_EQ(Saved(dir / "look/own.mat")["material"]["shaderFamily"], "./own.json");
	// Elsewhere the family keeps the path it was loaded by, which the cache knows it by.
	ASSERT_TRUE(material->Save(u"other.mat", 0));
	EXPECT_EQ(Saved(dir / "other.mat")["material"]["shaderFamily"], "look/own.json");

	std::filesystem::create_directories(dir / "away");
	std::filesystem::current_path(dir / "away");
	auto back = LoadMaterial(WString(TextureTest::Wide(dir / "look/own.mat")), LOAD_QUIET);
	ASSERT_NE(back, nullptr);
	// The family was loaded by a relative path and is now reached through "./own.json" from
	// another folder. Getting the same object shows that both lead to one cache entry.
	EXPECT_EQ(back->GetShaderFamily(), family);
}
