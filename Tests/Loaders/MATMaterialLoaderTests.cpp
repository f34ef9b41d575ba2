#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/ShaderFamily.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Files/File.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Path.h"
#include "Classes/Loaders/MATMaterialLoader.h"
#include "LoadersTestSupport.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using Core::MATMaterialLoader;
using LoadersTest::PrintedLines;

namespace
{
	// Shows the specular colour, which the material keeps to itself.
	class MATMaterialLoaderTestMaterial : public Material
	{
	public:
		using Material::specularcolor;
	};

	class MATMaterialLoaderTest : public TextureTest::TempDirTest
	{
	protected:
		std::shared_ptr<MATMaterialLoaderTestMaterial> material;
		std::vector<std::string> printed;
		WString previousdir;

		void SetUp() override
		{
			TextureTest::TempDirTest::SetUp();
			previousdir = CurrentDir();
			// Relative texture paths are the current folder's.
			ASSERT_TRUE(ChangeDir(TextureTest::Wide(dir)));
		}

		void TearDown() override
		{
			material.reset();
			ChangeDir(previousdir);
			TextureTest::TempDirTest::TearDown();
		}

		std::filesystem::path Write(const std::string& name, const std::string& text)
		{
			const auto path = dir / name;
			std::filesystem::create_directories(path.parent_path());
			std::ofstream(path, std::ios::binary) << text;
			return path;
		}

		// A 4 x 4 RGBA texture file, whatever its name says.
		void WriteTexture(const std::string& name)
		{
			const auto bytes = TextureTest::DdsHeader().Build(std::vector<uint8_t>(64, 200));
			Write(name, std::string(bytes.begin(), bytes.end()));
		}

		bool Load(const std::string& name, const std::string& text)
		{
			const auto path = Write(name, text);
			return LoadStream(ReadFile(TextureTest::Wide(path)));
		}

		bool LoadStream(const std::shared_ptr<Stream>& stream)
		{
			bool result = false;
			material = std::make_shared<MATMaterialLoaderTestMaterial>();
			auto loader = std::make_shared<MATMaterialLoader>();
			printed = PrintedLines([&] { result = loader->Load(stream, material, 0); });
			return result;
		}

		bool Classic() const
		{
			const auto family = material->GetShaderFamily();
			return family != nullptr && family->GetPath().Find(u"Classic.json") >= 0;
		}
	};
}

// A file is taken when it opens with the header line, or when its name ends in ".mat" (its first
// line then being a setting); anything else is left to other readers, untouched.
TEST_F(MATMaterialLoaderTest, HeaderOrExtensionIsRequired)
{
	ASSERT_TRUE(Load("plain.MAT", "diffuse=1,0,0,1\n"));
	EXPECT_EQ(material->GetColor(), Vec4(1, 0, 0, 1));
	EXPECT_TRUE(Classic());
	ASSERT_TRUE(Load("header.txt", "//Fenwold Material File\r\ndiffuse=0,1,0,1\r\n"));
	EXPECT_EQ(material->GetColor(), Vec4(0, 1, 0, 1));
	EXPECT_FALSE(Load("other.txt", "diffuse=1,0,0,1\n"));
	EXPECT_EQ(material->GetColor(), Vec4(1, 1, 1, 1));
	EXPECT_EQ(material->GetShaderFamily(), nullptr);
	// A plug-in's answer has no path: the header alone identifies it.
	const std::string text = "//Fenwold Material File\ndiffuse=0,0,1,1\n";
	ASSERT_TRUE(LoadStream(TextureTest::StreamOf(std::vector<uint8_t>(text.begin(), text.end()))));
	EXPECT_EQ(material->GetColor(), Vec4(0, 0, 1, 1));

	// Through the engine's material parse.
	const auto loaded = LoadMaterial(TextureTest::Wide(Write("engine.mat", "Diffuse = 0.5, 0.5, 0.5, 1\n")));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetColor(), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
}

// Numbers, lists of the wrong length, switches and keys in any letter case.
TEST_F(MATMaterialLoaderTest, SettingsMapOntoTheMaterial)
{
	ASSERT_TRUE(Load("a.mat", "diffuse=1,0.5,0\nspecular=0.25\nROUGHNESS = 0.75\ncastshadows=0\ncullbackfaces=0\nmappingscale=2,4\nalphamask=1\nno setting here\n"));
	EXPECT_EQ(material->GetColor(), Vec4(1, 1, 1, 1));
	EXPECT_FLOAT_EQ(material->GetMetalness(), 0.25f);
	EXPECT_EQ(material->specularcolor, Vec4(1, 1, 1, 1));
	EXPECT_FLOAT_EQ(material->GetRoughness(), 0.75f);
	EXPECT_FALSE(material->GetCastShadows());
	EXPECT_FALSE(material->GetFaceCulling());
	EXPECT_FLOAT_EQ(material->GetMappingScale().x, 2.0f);
	EXPECT_FLOAT_EQ(material->GetMappingScale().y, 4.0f);
	EXPECT_TRUE(material->GetAlphaMask());
	EXPECT_TRUE(Classic());

	ASSERT_TRUE(Load("b.mat", "specular=0.5,0.2,0.3,0.4\ndiffuse=1,0,0,1\nroughness=x\n"));
	EXPECT_FLOAT_EQ(material->GetMetalness(), 0.5f);
	EXPECT_FLOAT_EQ(material->specularcolor.y, 0.2f);
	EXPECT_FLOAT_EQ(material->specularcolor.z, 0.3f);
	EXPECT_EQ(material->GetColor(), Vec4(1, 0, 0, 1));
	EXPECT_EQ(material->GetRoughness(), 0.0f);
}

// Blend modes and shader names decide transparency, glow, the alpha mask and whether the surface
// is drawn at all.
TEST_F(MATMaterialLoaderTest, BlendModesAndShaderNames)
{
	ASSERT_TRUE(Load("half.mat", "blendmode=4\ndiffuse=1,1,1,1\n"));
	EXPECT_TRUE(material->GetTransparent());
	EXPECT_EQ(material->GetColor(), Vec4(1, 1, 1, 0.5f));

	ASSERT_TRUE(Load("glass.mat", "blendmode=1\n"));
	EXPECT_TRUE(material->GetTransparent());
	EXPECT_EQ(material->GetColor().w, 1.0f);

	ASSERT_TRUE(Load("glow.mat", "diffuse=1,0.5,0,1\nblendmode=3\n"));
	EXPECT_EQ(material->GetEmission(), Vec3(1, 0.5f, 0));
	EXPECT_FALSE(material->GetTransparent());

	for (const std::string text : {"BlendMode=5\n", "blendmode=6\n"})
	{
		ASSERT_TRUE(Load("hidden.mat", text));
		EXPECT_EQ(material->GetShaderFamily(), nullptr) << text;
		EXPECT_FALSE(material->GetCastShadows()) << text;
	}
	for (const std::string text : {"caulk=\n", "shader=Shaders\\Model\\Discard.json\n"})
	{
		ASSERT_TRUE(Load("caulk.mat", text));
		EXPECT_EQ(material->GetShaderFamily(), nullptr) << text;
		EXPECT_TRUE(material->GetCastShadows()) << text;
	}
	ASSERT_TRUE(Load("masked.mat", "shader=Shaders/Model/Diffuse_AlphaMask.json\n"));
	EXPECT_TRUE(material->GetAlphaMask());
	EXPECT_TRUE(Classic());
}

// Texture values: quoted, with backslashes, "abstract::" for the material's own folder, relative
// to the current folder otherwise, absolute paths as they are. Slot 3 is not read; slot 4 waits
// for an emission shader.
TEST_F(MATMaterialLoaderTest, TexturePathsAndSlots)
{
	WriteTexture("sub/wall.tex");
	WriteTexture("textures/rock.tex");
	WriteTexture("elsewhere/abs.tex");
	WriteTexture("sub/glow.tex");
	const std::string absolute = (dir / "elsewhere/abs.tex").string();
	ASSERT_TRUE(Load("sub/m.mat", "texture0=abstract::wall.tex\ntexture1=textures\\rock.tex\ntexture2=\"" + absolute +
		"\"\ntexture3=abstract::wall.tex\ntexture4=abstract::glow.tex\ndiffuse=1,0.5,0,1\nshader=Shaders/Model/Diffuse_Emission.json\n"));
	const auto slot = [&](int n) { return material->GetTexture(n); };
	ASSERT_NE(slot(0), nullptr);
	EXPECT_EQ(slot(0)->GetPath(), TextureTest::Wide(dir / "sub/wall.tex"));
	ASSERT_NE(slot(1), nullptr);
	EXPECT_EQ(slot(1)->GetPath(), TextureTest::Wide(dir / "textures/rock.tex"));
	ASSERT_NE(slot(2), nullptr);
	EXPECT_EQ(slot(2)->GetPath(), TextureTest::Wide(absolute));
	EXPECT_EQ(slot(3), nullptr);
	ASSERT_NE(slot(4), nullptr);
	EXPECT_EQ(slot(4)->GetPath(), TextureTest::Wide(dir / "sub/glow.tex"));
	EXPECT_EQ(material->GetEmission(), Vec3(1, 0.5f, 0));

	// Without an emission shader the emission texture stays out; a missing file is skipped (the
	// texture load says why); an empty value says so itself.
	ASSERT_TRUE(Load("sub/n.mat", "texture4=abstract::glow.tex\ntexture0=abstract::missing.tex\ntexture1=\"\"\n"));
	EXPECT_EQ(slot(4), nullptr);
	EXPECT_EQ(slot(0), nullptr);
	EXPECT_EQ(std::count(printed.begin(), printed.end(), "Error: Texture \"\"\"\" not found."), 1);
	EXPECT_EQ(material->GetTexture(1), nullptr);
}

// Every key=value line is kept in the property object as text under its lower-cased key, the keys
// the reader maps and those it does not alike; a material read again starts without the old ones.
TEST_F(MATMaterialLoaderTest, EveryLineIsKeptAsAProperty)
{
	ASSERT_TRUE(Load("props.mat", "//Fenwold Material File\nDiffuse = 1,0,0,1\nFootstep=Sounds/metal.wav=loud\nzoom=2\nzoom=3\nno setting\nodd=\xff\xfe\n"));
	const nlohmann::json expected = {{"diffuse", "1,0,0,1"}, {"footstep", "Sounds/metal.wav"}, {"zoom", "3"}, {"odd", "\xef\xbf\xbd\xef\xbf\xbd"}};
	EXPECT_EQ(*material->properties, expected);
	// Text that was not UTF-8 is stored as UTF-8, so the object can be written out.
	EXPECT_NO_THROW((void)material->properties->dump());

	const auto path = Write("again.mat", "alpha=1\n");
	const auto loaded = LoadMaterial(TextureTest::Wide(path), LOAD_UNMANAGED);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(*loaded->properties, (nlohmann::json{{"alpha", "1"}}));
	const auto copy = std::dynamic_pointer_cast<Material>(loaded->Copy());
	EXPECT_EQ(*copy->properties, *loaded->properties);
	Write("again.mat", "beta=2\n");
	ASSERT_TRUE(loaded->Reload(0));
	EXPECT_EQ(*loaded->properties, (nlohmann::json{{"beta", "2"}}));
}
