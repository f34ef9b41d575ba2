/*
 * Checks the material object, its render twin and the texture and cache bookkeeping around them. A
 * setter stores its value and posts a command that brings the twin up to date; ExpectPosted counts
 * those commands, while tests that look at the twin set commands->run so that the commands take
 * effect. Textures keep a list of the materials using them, through which a reload hands out a new
 * render texture. The last test drives a twin directly, without a material, to check which shader
 * it picks.
 */
#include <cmath>
#include <fstream>
#include <limits>

#include "AssetsTestSupport.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>
#include <Classes/Rendering/Vulkan/RenderShader.h>
#include <Classes/Rendering/Culling/CullingMaterial.h>
#include <Classes/Rendering/Render/RenderMaterial.h>

using namespace Orvex;
using AssetsTest::AssetsFixture;
using AssetsTest::PrintedLines;

namespace
{
	class MaterialTest : public AssetsFixture
	{
	protected:
		void SetUp() override
		{
			AssetsFixture::SetUp();
			WriteDefaultFamily();
		}

		// Makes a square texture in memory, so no file or cache entry is involved.
		static std::shared_ptr<Texture> Small(int32_t side = 4, TextureFormat format = TEXTURE_RGBA)
		{
			auto texture = std::make_shared<Texture>();
			EXPECT_TRUE(texture->Initialize(side, side, format, 0, 0, 1, 0, 0));
			return texture;
		}
	};
}

TEST_F(MaterialTest, SettersPostOnlyWhatChanges)
{
	auto material = std::make_shared<Material>();
	// The twin starts with the material's defaults: setting them again costs no command.
	ExpectPosted([&] { material->SetColor(1, 1, 1, 1); }, 0);
	ExpectPosted([&] { material->SetColor(0, 0, 0, 0.5f); }, 1);
	// The form with three values keeps the stored alpha, here 0.5, so just the colour changes.
	ExpectPosted([&] { material->SetColor(1, 1, 1); }, 1);
	EXPECT_EQ(material->GetColor(), Vec4(1, 1, 1, 0.5f));
	ExpectPosted([&] { material->SetColor(Vec4(1, 1, 1, 0.5f)); }, 0);

	// Negative emission is stored as 0, so the same call differs from the stored value again.
	ExpectPosted([&] { material->SetEmission(-1, 2, 0); }, 1);
	EXPECT_EQ(material->GetEmission(), Vec3(0, 2, 0));
	ExpectPosted([&] { material->SetEmission(-1, 2, 0); }, 1);
	ExpectPosted([&] { material->SetEmission(0, 2, 0); }, 0);

	ExpectPosted([&] { material->SetMappingScale(2, 2, 2); }, 1);
	EXPECT_EQ(material->GetMappingScale(), Vec3(2, 2, 2));
	ExpectPosted([&] { material->SetMappingScale(2, 2, 2); }, 0);
	ExpectPosted([&] { material->SetMappingScale(0.5f, 0.5f, 0.5f); }, 1);
	// Two values leave z as it was, at 0.5.
	ExpectPosted([&] { material->SetMappingScale(3, 4); }, 1);
	EXPECT_EQ(material->GetMappingScale(), Vec3(3, 4, 0.5f));

	material->SetGlossiness(1.5f);
	// Roughness is 1 minus glossiness, held between 0 and 1: a glossiness of 1.5 gives -0.5 and
	// ends at 0, while -1 gives 2 and ends at 1.
	EXPECT_EQ(material->GetRoughness(), 0.0f);
	material->SetGlossiness(-1);
	EXPECT_EQ(material->GetRoughness(), 1.0f);

	// A NaN is never a change.
	ExpectPosted([&] { material->SetMetalness(std::numeric_limits<float>::quiet_NaN()); }, 0);
	// The strength is stored as 0, not -3, which is why setting 0 next posts nothing.
	ExpectPosted([&] { material->SetRefractionStrength(-3); }, 1);
	ExpectPosted([&] { material->SetRefractionStrength(0); }, 0);
	// Calls expected to post nothing here show the defaults: white specular, face culling and
	// depth writing on, a displacement scale of 0.1, and opaque. Depth testing starts on, so
	// turning it off does post.
	ExpectPosted([&] { material->SetSpecularColor(Vec3(1)); }, 0);
	ExpectPosted([&] { material->SetFaceCulling(true); }, 0);
	ExpectPosted([&] { material->SetDepthTest(false); }, 1);
	ExpectPosted([&] { material->SetDepthWrite(true); }, 0);
	ExpectPosted([&] { material->SetDisplacementScale(0.1f); }, 0);
	ExpectPosted([&] { material->SetTransparent(false); }, 0);
	ExpectPosted([&] { material->SetShaderFamily(nullptr); }, 0);
	// Shadows, the alpha mask and texture transforms post whether or not they changed.
	ExpectPosted([&] { material->SetCastShadows(true); }, 1);
	ExpectPosted([&] { material->SetAlphaMask(false); }, 1);
	ExpectPosted([&] { material->UpdateTextureTransform(3); }, 1);
	// Values the renderer never reads post nothing at all.
	ExpectPosted([&] {
		material->SetPickMode(false);
		material->SetSortOrder(5);
		material->SetUserValue(9);
	}, 0);
	// Posting nothing must not mean ignoring the call: the material itself still stores these
	// values.
	EXPECT_FALSE(material->GetPickMode());
	EXPECT_EQ(material->GetUserValue(), 9);
}

TEST_F(MaterialTest, TheTwinReceivesWhatTheMaterialStores)
{
	// The twin changes only when commands run, so without this the checks would see its initial
	// state.
	commands->run = true;
	auto material = std::make_shared<Material>();
	auto twin = material->GetRenderMaterial();
	ASSERT_NE(twin, nullptr);
	// The constructor's Initialize took an ID and queued the default record.
	EXPECT_GT(twin->materialid, 0);
	EXPECT_EQ(commands->pendingmaterials.count(twin), 1u);

	material->SetColor(0.25f, 0.5f, 0.75f, 1);
	material->SetEmission(-1, 2, 0);
	material->SetMetalness(0.5f);
	material->SetRoughness(0.25f);
	material->SetMappingScale(2, 4, 8);
	material->SetRefractionStrength(-1);
	material->SetSpecularColor(Vec3(0.5f, 0.25f, 0));
	// The record holds plain float arrays, which are copied into vectors so that all components
	// are compared at once.
	EXPECT_EQ(std::vector<float>(twin->record.color, twin->record.color + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
	EXPECT_EQ(std::vector<float>(twin->record.emission, twin->record.emission + 3), (std::vector<float>{0, 2, 0}));
	EXPECT_EQ(twin->metalness, 0.5f);
	EXPECT_EQ(twin->roughness, 0.25f);
	// The twin stores the reciprocal of the scale: 2, 4 and 8 become 0.5, 0.25 and 0.125. The
	// material's own getter returns the scale as it was set.
	EXPECT_EQ(std::vector<float>(twin->record.mappingscale, twin->record.mappingscale + 3), (std::vector<float>{0.5f, 0.25f, 0.125f}));
	EXPECT_EQ(twin->record.refractionstrength, 0.0f);
	EXPECT_EQ(std::vector<float>(twin->record.specular, twin->record.specular + 4), (std::vector<float>{0.5f, 0.25f, 0, 1}));

	material->SetAlphaMask(true);
	// The cutoff is kept in two places, the pipeline settings and the culling settings, and one
	// call has to change both.
	EXPECT_EQ(twin->pipelinesettings.cutoff, 0.5f);
	EXPECT_EQ(twin->cullingmaterial->settings.cutoff, 0.5f);
	material->SetFaceCulling(false);
	EXPECT_FALSE(twin->cullingmaterial->settings.cullBackFaces);

	auto texture = Small();
	material->SetTexture(texture, 2);
	EXPECT_EQ(twin->textures[2], texture->GetRenderTexture());
	material->SetTexture(nullptr, 2);
	EXPECT_EQ(twin->textures[2], nullptr);

	// The material going takes its queued upload with it.
	material.reset();
	// The test still holds the twin, so it can be looked up after its material is gone. What has
	// to disappear is the queue entry.
	EXPECT_EQ(commands->pendingmaterials.count(twin), 0u);
}

TEST_F(MaterialTest, TransparencyStopsTheTwinsShadowsButNotTheMaterials)
{
	commands->run = true;
	auto material = std::make_shared<Material>();
	// The culling record is fetched once, and the later commands change this same object.
	auto culling = material->GetRenderMaterial()->cullingmaterial;
	material->SetTransparent(true);
	EXPECT_FALSE(culling->castShadows);
	EXPECT_TRUE(culling->depthSorted);
	EXPECT_TRUE(culling->settings.transparent);
	// The material keeps its own flag, which is what lets the shadows come back when it turns
	// opaque again.
	EXPECT_TRUE(material->GetCastShadows());
	material->SetTransparent(false);
	EXPECT_TRUE(culling->castShadows);
	EXPECT_FALSE(culling->depthSorted);

	// Turned opaque, a material that casts none stays without shadows; one that is transparent
	// casts again when told to, since the cast-shadows command always posts.
	material->SetCastShadows(false);
	material->SetTransparent(true);
	material->SetTransparent(false);
	// Becoming opaque restores the material's stored setting instead of simply turning shadows on.
	EXPECT_FALSE(culling->castShadows);
	material->SetTransparent(true);
	material->SetCastShadows(true);
	EXPECT_TRUE(culling->castShadows);
}

TEST_F(MaterialTest, EmissionFollowsTheEmissionTextureUntilSet)
{
	auto material = std::make_shared<Material>();
	auto texture = Small();
	material->SetTexture(texture, MATERIAL_EMISSION);
	// Filling the emission slot turns the emission from black to white, and emptying it turns it
	// back, as long as no emission has been set explicitly.
	EXPECT_EQ(material->GetEmission(), Vec3(1));
	material->SetTexture(nullptr, MATERIAL_EMISSION);
	EXPECT_EQ(material->GetEmission(), Vec3(0));
	// Another slot leaves the emission alone.
	material->SetTexture(texture, MATERIAL_BASE);
	EXPECT_EQ(material->GetEmission(), Vec3(0));

	// From here on the value counts as chosen, so neither filling nor emptying the slot changes
	// it.
	material->SetEmission(0.5f, 0.5f, 0.5f);
	material->SetTexture(texture, MATERIAL_EMISSION);
	EXPECT_EQ(material->GetEmission(), Vec3(0.5f));
	material->SetTexture(nullptr, MATERIAL_EMISSION);
	EXPECT_EQ(material->GetEmission(), Vec3(0.5f));
}

TEST_F(MaterialTest, SlotsOutsideTheUsableRangeRaise)
{
	auto material = std::make_shared<Material>();
	auto texture = Small();
	// Usable slots are 0 to 15. The setter's message has no full stop and the getter's has one, so
	// the texts are not interchangeable.
	EXPECT_EQ(Raised([&] { material->SetTexture(texture, 16); }), "Texture index out of range");
	EXPECT_EQ(Raised([&] { material->SetTexture(texture, -1); }), "Texture index out of range");
	EXPECT_EQ(Raised([&] { material->GetTexture(-1); }), "Texture index out of range.");
	EXPECT_EQ(Raised([&] { material->GetTexture(16); }), "Texture index out of range.");
	// Unlike the two texture accessors, this accepts an index out of range without raising.
	EXPECT_EQ(Raised([&] { material->UpdateTextureTransform(40); }), "");
	for (const auto& slot : material->texture) EXPECT_EQ(slot, nullptr);
	// A refused slot must not register the material with the texture either, or a later reload
	// would count it as a user.
	EXPECT_TRUE(texture->materialusers.empty());

	ExpectPosted([&] { material->SetTexture(texture, 15); }, 1);
	ExpectPosted([&] { material->SetTexture(texture, 15); }, 0);
	EXPECT_EQ(material->GetTexture(15), texture);
	// The size comes from the texture in slot 15, although all lower slots are empty. With no
	// texture at all it is 1024 by 1024.
	EXPECT_EQ(material->GetTextureSize(), iVec3(4, 4, 1));
	material->SetTexture(nullptr, 15);
	EXPECT_EQ(material->GetTextureSize(), iVec3(1024, 1024, 1));
}

TEST_F(MaterialTest, ResetAndCopy)
{
	auto material = std::make_shared<Material>();
	auto texture = Small(8);
	material->SetTexture(texture, 0);
	material->SetTexture(texture, 4);
	material->SetColor(1, 0, 0, 0.5f);
	material->SetMetalness(0.75f);
	material->SetRoughness(0.5f);
	material->SetTransparent(true);
	// These last settings differ from the defaults, so the checks on the copy can tell a copied
	// value from a fresh one.
	material->SetCastShadows(false);
	material->SetPickMode(false);
	material->SetDepthTest(false);

	auto copy = std::static_pointer_cast<Material>(material->Copy());
	EXPECT_EQ(copy->GetTexture(0), texture);
	EXPECT_EQ(copy->GetTexture(4), texture);
	EXPECT_EQ(copy->GetColor(), Vec4(1, 0, 0, 0.5f));
	// No emission was set on the original; the white follows from the texture in slot 4.
	EXPECT_EQ(copy->GetEmission(), Vec3(1));
	EXPECT_EQ(copy->GetMetalness(), 0.75f);
	EXPECT_EQ(copy->GetRoughness(), 0.5f);
	// Only those are copied; the rest keeps a new material's values.
	EXPECT_FALSE(copy->GetTransparent());
	EXPECT_TRUE(copy->GetCastShadows());
	EXPECT_TRUE(copy->GetDepthTest());
	// Each material needs a twin of its own, or changing the copy would change how the original is
	// drawn.
	EXPECT_NE(copy->GetRenderMaterial(), material->GetRenderMaterial());

	material->Reset();
	for (int32_t slot = 0; slot < 16; ++slot) EXPECT_EQ(material->GetTexture(slot), nullptr);
	EXPECT_EQ(material->GetColor(), Vec4(1));
	EXPECT_EQ(material->GetEmission(), Vec3(0));
	EXPECT_EQ(material->GetMetalness(), 0.0f);
	EXPECT_EQ(material->GetRoughness(), 1.0f);
	EXPECT_FALSE(material->GetTransparent());
	EXPECT_TRUE(material->GetCastShadows());
	EXPECT_TRUE(material->GetPickMode());
	// Not among what reset restores.
	EXPECT_FALSE(material->GetDepthTest());
	// Reset sets the emission: the emission texture no longer changes it.
	material->SetTexture(texture, 4);
	EXPECT_EQ(material->GetEmission(), Vec3(0));
}

TEST_F(MaterialTest, ReloadingATextureHandsMaterialsItsNewTwin)
{
	// Commands do not run while the slots are set, so the render textures found in the twin later
	// come from the reload.
	commands->run = false;
	WriteDds("wall.dds", 4, 10);
	auto texture = LoadTexture(u"wall.dds", LOAD_QUIET);
	ASSERT_NE(texture, nullptr);
	auto material = std::make_shared<Material>();
	auto other = std::make_shared<Material>();
	material->SetTexture(texture, 0);
	material->SetTexture(texture, 3);
	other->SetTexture(texture, 1);
	other->SetTexture(nullptr, 1);
	// One material uses the texture in two slots and counts once. The other has already let it go
	// and is still listed, since emptying a slot does not take it off the list.
	EXPECT_EQ(texture->materialusers.size(), 2u);

	commands->run = true;
	// The old render texture stays referenced, so the new one cannot happen to get the same
	// address and pass for it.
	const auto before = texture->GetRenderTexture();
	ASSERT_TRUE(texture->Reload(LOAD_QUIET));
	const auto after = texture->GetRenderTexture();
	ASSERT_NE(after, before);
	auto twin = material->GetRenderMaterial();
	EXPECT_EQ(twin->textures[0], after);
	EXPECT_EQ(twin->textures[3], after);
	// The material that let the texture go leaves the texture's list on the refresh.
	EXPECT_EQ(texture->materialusers.size(), 1u);
	// Destroying the material does not shorten the list either; the next reload drops the entry
	// whose material is gone.
	material.reset();
	ASSERT_TRUE(texture->Reload(LOAD_QUIET));
	EXPECT_TRUE(texture->materialusers.empty());
}

TEST_F(MaterialTest, LoadMaterialFollowsTheCacheRules)
{
	WriteDds("stone.dds", 4, 1);
	{
		std::ofstream file(dir / "stone.mat");
		file << R"({"material": {"roughness": 0.25}})";
	}
	auto texture = LoadTexture(u"stone.dds", LOAD_QUIET);
	ASSERT_NE(texture, nullptr);
	// The path is already cached as a texture, so asking for a material there gives null and not
	// the wrong type.
	EXPECT_EQ(LoadMaterial(u"stone.dds", LOAD_QUIET), nullptr);

	// The default family is loaded, and prints its loading line, once.
	CreateMaterial();
	std::shared_ptr<Material> first;
	std::vector<std::string> lines = PrintedLines([&] { first = LoadMaterial(u"stone.mat"); });
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(lines, std::vector<std::string>{"Loading material \"stone.mat\""});
	EXPECT_EQ(first->GetRoughness(), 0.25f);
	EXPECT_EQ(LoadMaterial(u"stone.mat"), first);
	auto unmanaged = LoadMaterial(u"stone.mat", LOAD_UNMANAGED | LOAD_QUIET);
	ASSERT_NE(unmanaged, nullptr);
	EXPECT_NE(unmanaged, first);
	// The unmanaged load in between has not taken over the cache entry.
	EXPECT_EQ(LoadMaterial(u"stone.mat"), first);

	lines = PrintedLines([&] { EXPECT_EQ(LoadMaterial(u"missing.mat"), nullptr); });
	EXPECT_EQ(lines, (std::vector<std::string>{"Loading material \"missing.mat\"", "Error: Failed to load material \"missing.mat\"."}));
	// With LOAD_QUIET the failure is silent: the error line is left out along with the loading
	// line.
	lines = PrintedLines([&] { EXPECT_EQ(LoadMaterial(u"missing.mat", LOAD_QUIET), nullptr); });
	EXPECT_TRUE(lines.empty());
	EXPECT_EQ(LoadMaterial(u""), nullptr);

	lines = PrintedLines([&] { first.reset(); });
	// The unmanaged material is still held, so just the cached one is deleted and prints a line.
	ASSERT_EQ(lines.size(), 1u);
	// Finding the text at position 0 means that the line starts with it.
	EXPECT_EQ(lines[0].rfind("Deleting material \"", 0), 0u);
}

TEST_F(MaterialTest, TheTwinPicksShadersByCutoffAndKind)
{
	// This twin belongs to no material, so the setters below act on it directly instead of through
	// posted commands.
	auto material = std::make_shared<Render::RenderMaterial>(commands);
	material->Initialize();
	// Without a shader family there is nothing to pick from, and the result is null.
	EXPECT_EQ(material->GetShader(0, 1, 0, false), nullptr);
	auto family = std::make_shared<Render::RenderShaderFamily>();
	auto opaque = std::make_shared<Render::RenderShader>(commands);
	auto masked = std::make_shared<Render::RenderShader>(commands);
	auto quads = std::make_shared<Render::RenderShader>(commands);
	auto lines = std::make_shared<Render::RenderShader>(commands);
	auto feature = std::make_shared<Render::RenderShader>(commands);
	family->SetShader(opaque, false, 1, 0, 0, 0, 0);
	family->SetShader(masked, true, 1, 0, 0, 0, 0);
	family->SetShader(quads, false, 4, 2, 0, 0, 0);
	family->SetShader(lines, false, 2, 0, 0, 0, 0);
	family->SetShader(feature, false, 1, 0, 3, 0, 0);
	material->SetShaderFamily(family);
	// The culling settings refer to the family weakly and do not keep it alive; the local variable
	// does.
	EXPECT_EQ(material->cullingmaterial->settings.shaderFamily.lock(), family);

	// The opaque shader was registered with 1, yet asking with 3 finds it, so both values share
	// one entry.
	EXPECT_EQ(material->GetShader(0, 3, 0, false), opaque);
	EXPECT_EQ(material->GetShader(2, 4, 0, false), quads);
	EXPECT_EQ(material->GetShader(0, 2, 0, true), lines);
	EXPECT_EQ(material->GetShader(0, 1, 3, false), feature);
	// Values with no registered shader, 5 and 0 here, give null and do not fall back to another
	// entry.
	EXPECT_EQ(material->GetShader(0, 5, 0, true), nullptr);
	EXPECT_EQ(material->GetShader(0, 0, 0, true), nullptr);
	material->SetAlphaCutoff(0.5f);
	// A cutoff of 0.5 picks the shader registered with true, and 1 returns to the opaque one, so a
	// cutoff of 1 counts as no mask.
	EXPECT_EQ(material->GetShader(0, 1, 0, false), masked);
	material->SetAlphaCutoff(1.0f);
	EXPECT_EQ(material->GetShader(0, 1, 0, false), opaque);
}
