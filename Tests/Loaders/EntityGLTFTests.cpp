/*
 * Exports small entity scenes as glTF, in text and binary form, and checks the files from three
 * sides: tinygltf as an independent reader, the engine's own LoadModel, and the raw JSON or bytes.
 * The helpers build the scene, flatten an entity tree depth first, and turn meshes into
 * world-space triangles, so a saved tree and a loaded one can be compared index by index. Each
 * test writes into the fixture's dir. Expected node, texture and image numbers follow from the
 * order in which the scene is built, so a change to the shared scene moves numbers in several
 * tests.
 */
#include <gtest/gtest.h>

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Pixmap/Pixmap.h"
#include "LoadersTestSupport.h"
#include "TestPaths.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;
using LoadersTest::PrintedLines;
using nlohmann::json;

namespace
{
	// Reads in binary mode, so the string's length equals the file's size and GLB offsets can be
	// used on it directly. A file that cannot be opened gives an empty string, not an error.
	std::string EntityGLTFTestText(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	std::shared_ptr<Material> EntityGLTFTestMaterial(float r, float g, float b, float a)
	{
		auto material = CreateMaterial();
		material->SetColor(r, g, b, a);
		return material;
	}

	// The scene the round trips write: a turned, moved and stretched root model with one triangle
	// (an odd count of 16-bit indices) and two quads; a pivot below it; under the pivot a model
	// whose triangle mesh has 65,536 vertices and so takes 32-bit indices.
	std::shared_ptr<Model> EntityGLTFTestScene()
	{
		// Flattened, this tree is root 0, pivot 1, big 2, and the tests index nodes by those
		// numbers. The turn and the uneven scale on the root reach the whole tree, so a mistake in
		// one local transform shows in the world positions of everything below.
		auto root = CreateModel(nullptr);
		root->name = u"root";
		root->SetPosition(1.0f, 2.0f, -0.5f);
		root->SetRotation(10.0f, 20.0f, 30.0f);
		root->SetScale(1.0f, 2.0f, 1.5f);
		auto triangle = root->AddMesh(3, 0);
		triangle->AddVertex(0, 0, 0, 0, 0, -1, 0.25f, 0.5f);
		triangle->AddVertex(1, 0, 0, 0, 0, -1, 1, 0.5f);
		triangle->AddVertex(0, 1, 0, 0, 0, -1, 0, 1);
		triangle->AddPrimitive(0, 1, 2, 0);
		triangle->SetMaterial(EntityGLTFTestMaterial(0.8f, 0.2f, 0.1f, 1.0f));
		auto quads = root->AddMesh(4, 0);
		// Each quad is one unit wide and starts two units after the last: q = 1 spans x from 2 to
		// 3 and uses vertices 4 to 7. No vertices are shared between the quads.
		for (int q = 0; q < 2; ++q)
		{
			const float x = float(q) * 2.0f;
			quads->AddVertex(x, 0, 1, 0, 1, 0);
			quads->AddVertex(x, 0, 2, 0, 1, 0);
			quads->AddVertex(x + 1, 0, 2, 0, 1, 0);
			quads->AddVertex(x + 1, 0, 1, 0, 1, 0);
			quads->AddPrimitive(uint32_t(q * 4), uint32_t(q * 4 + 1), uint32_t(q * 4 + 2), uint32_t(q * 4 + 3), 0);
		}
		quads->SetMaterial(EntityGLTFTestMaterial(0.1f, 0.9f, 0.3f, 0.5f));

		auto pivot = CreatePivot(nullptr);
		pivot->SetParent(root, false);
		// The accented letter makes the name differ between UTF-16 here and UTF-8 in the file,
		// where it takes the two bytes c3 a9.
		pivot->name = u"pivot \u00e9";
		pivot->SetPosition(0.0f, 3.0f, 0.0f);
		pivot->SetRotation(0.0f, 90.0f, 0.0f);

		auto big = CreateModel(nullptr);
		big->SetParent(pivot, false);
		big->SetPosition(-2.0f, 0.0f, 1.0f);
		auto many = big->AddMesh(3, 0);
		// Heights cycle through 0, 0.5 and 1 within each triangle while x and z follow a curve,
		// which keeps the three corners off a straight line. The triangles are thin but still have
		// a facing to compare.
		for (uint32_t i = 0; i < 65536; ++i)
		{
			const float a = float(i) * 0.01f;
			many->AddVertex(std::cos(a), float(i % 3) * 0.5f, std::sin(a) + float(i) * 1e-5f);
		}
		// The last triangle starts at 65532 and uses vertices up to 65534, which makes 21,845
		// triangles and leaves vertex 65535 unused. The index width the test expects therefore
		// goes with the vertex count, not with the highest index in use. No material is set on
		// this mesh, which the colour comparison has to allow for.
		for (uint32_t i = 0; i + 2 < 65536; i += 3) many->AddPrimitive(i, i + 1, i + 2, 0);
		return root;
	}

	// Depth first, parents before kids, as the export numbers nodes.
	void EntityGLTFTestWalk(const std::shared_ptr<Entity>& entity, std::vector<std::shared_ptr<Entity>>& out)
	{
		out.push_back(entity);
		for (const auto& kid : entity->kids) EntityGLTFTestWalk(kid, out);
	}

	// The cross product of the edges a-b and a-c, not normalised: its length is twice the
	// triangle's area, and swapping two corners flips its sign. Callers use only the sign of a dot
	// product, so the length does not matter unless it is zero.
	Vec3 EntityGLTFTestFacing(const Vec3& a, const Vec3& b, const Vec3& c)
	{
		const Vec3 u = b - a, v = c - a;
		return Vec3(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
	}

	// The tolerance is absolute and applies per axis, to absorb float rounding in the transforms.
	// It suits coordinates a few units from the origin; a much larger scene would need a wider
	// one.
	bool EntityGLTFTestNear(const Vec3& a, const Vec3& b)
	{
		return std::fabs(a.x - b.x) <= 1e-5f && std::fabs(a.y - b.y) <= 1e-5f && std::fabs(a.z - b.z) <= 1e-5f;
	}

	// The triangles of a model's level-0 mesh in world space, the way the engine faces them: a
	// quad (0, 1, 2, 3) as (0, 3, 1) and (1, 3, 2).
	std::vector<std::array<Vec3, 3>> EntityGLTFTestTriangles(const Model& model, const Mesh& mesh)
	{
		const Mat4 world = model.GetMatrix(true);
		std::vector<std::array<Vec3, 3>> out;
		// Goes from corner c of primitive p through the index list to the vertex, then into world
		// space, so two meshes compare equal even if their vertices are numbered differently.
		auto at = [&](uint32_t p, int c) { return world * mesh.vertices[mesh.GetPrimitiveVertex(p, c)].position; };
		for (uint32_t p = 0; p < mesh.CountPrimitives(); ++p)
		{
			// Whatever is not a triangle mesh is read as quads, corners 0 to 3, so callers must
			// pass only meshes with three or four corners per polygon.
			if (mesh.polygonvertices == 3) out.push_back({at(p, 0), at(p, 1), at(p, 2)});
			else
			{
				out.push_back({at(p, 0), at(p, 3), at(p, 1)});
				out.push_back({at(p, 1), at(p, 3), at(p, 2)});
			}
		}
		return out;
	}

	// The loaded triangles cover the same world-space corners as the saved ones, one triangle for
	// one, and face the same way.
	void EntityGLTFTestCompare(const Model& saved, const Mesh& original, const Model& loaded, const Mesh& copy)
	{
		const auto expected = EntityGLTFTestTriangles(saved, original);
		const auto actual = EntityGLTFTestTriangles(loaded, copy);
		// Equal counts are what make the indexing of actual[t] below valid. The assertion leaves
		// only this function; the calling test carries on with its next mesh.
		ASSERT_EQ(actual.size(), expected.size());
		for (size_t t = 0; t < expected.size(); ++t)
		{
			// The quads' export splits along the other diagonal: match each loaded triangle
			// against the corners of its polygon.
			const size_t first = original.polygonvertices == 4 ? t / 2 * 2 : t;
			// Quad triangles come in pairs: t = 2 and t = 3 both give first = 2, the second quad.
			// Its first triangle holds corners 0, 3 and 1, and the last corner of the following
			// triangle is corner 2, which completes the set of four.
			std::vector<Vec3> corners(expected[first].begin(), expected[first].end());
			if (original.polygonvertices == 4) corners.push_back(expected[first + 1][2]);
			for (const Vec3& corner : actual[t])
			{
				// Corners may match in any order here, so this check alone would accept reversed
				// or repeated corners. The facing check below covers both: a reversed triangle
				// gives a negative product, and one with two equal corners gives zero, which is
				// not greater than zero.
				EXPECT_TRUE(std::any_of(corners.begin(), corners.end(), [&](const Vec3& c) { return EntityGLTFTestNear(c, corner); }))
					<< "triangle " << t << " corner " << corner.x << ", " << corner.y << ", " << corner.z;
			}
			const Vec3 facing = EntityGLTFTestFacing(actual[t][0], actual[t][1], actual[t][2]);
			// Both halves of a quad are held against the facing of its first half, which works
			// because the scene's quads are flat.
			const Vec3 wanted = EntityGLTFTestFacing(expected[first][0], expected[first][1], expected[first][2]);
			EXPECT_GT(facing.x * wanted.x + facing.y * wanted.y + facing.z * wanted.z, 0.0f) << "triangle " << t;
		}
		// A mesh without a material counts as white, so it matches a loaded copy that has either
		// no material or a plain white one.
		EXPECT_EQ(copy.GetMaterial() ? copy.GetMaterial()->GetColor() : Vec4(1.0f), original.GetMaterial() ? original.GetMaterial()->GetColor() : Vec4(1.0f));
	}

	// tinygltf's reading of an export, with no image decoding (the exports' images are checked
	// as files); fails the test on any error or warning.
	tinygltf::Model EntityGLTFTestTinygltf(const std::filesystem::path& path)
	{
		tinygltf::TinyGLTF reader;
		// The callback reports success and leaves the image undecoded, so DDS or any other image
		// data cannot make the load fail.
		reader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) { return true; }, nullptr);
		tinygltf::Model model;
		std::string error, warning;
		const bool binary = path.extension() == ".GLB" || path.extension() == ".glb";
		const bool loaded = binary ? reader.LoadBinaryFromFile(&model, &error, &warning, path.string()) : reader.LoadASCIIFromFile(&model, &error, &warning, path.string());
		// Expectations rather than assertions, since gtest's ASSERT macros need a function
		// returning void. After a failed load the caller still gets a model, possibly empty, and
		// must check sizes before indexing.
		EXPECT_TRUE(loaded) << error;
		EXPECT_EQ(error, "");
		EXPECT_EQ(warning, "");
		return model;
	}

	class EntityGLTFTest : public TempDirTest
	{
	};
}

// Saved as text and as binary, the scene loads in tinygltf without a word, and the engine's own
// reader gives back every triangle in place, facing as it did, with its colour.
TEST_F(EntityGLTFTest, RoundTripsThroughTinygltfAndTheReader)
{
	const auto root = EntityGLTFTestScene();
	std::vector<std::shared_ptr<Entity>> saved;
	EntityGLTFTestWalk(root, saved);

	// The capital extension also checks that the choice of the binary format does not hang on
	// lower case.
	for (const char* name : {"scene.gltf", "scene.GLB"})
	{
		SCOPED_TRACE(name);
		const auto path = dir / name;
		ASSERT_TRUE(root->SaveGLTF(Wide(path)));
		const tinygltf::Model reference = EntityGLTFTestTinygltf(path);
		ASSERT_EQ(reference.nodes.size(), 3u);
		EXPECT_EQ(reference.nodes[0].children, std::vector<int>({1}));
		EXPECT_EQ(reference.nodes[1].children, std::vector<int>({2}));
		EXPECT_EQ(reference.nodes[1].name, "pivot \xc3\xa9");
		// The quad extension is listed as used but not as required, so a reader that does not know
		// it can still load the file as plain triangles.
		EXPECT_EQ(reference.extensionsUsed, std::vector<std::string>({"ORVEX_triangle_quads"}));
		EXPECT_TRUE(reference.extensionsRequired.empty());
		// The triangle's three 16-bit indices take 6 bytes, so whatever follows them needs 2 bytes
		// of padding to start on a multiple of four.
		for (const auto& view : reference.bufferViews) EXPECT_EQ(view.byteOffset % 4, 0u);
		ASSERT_EQ(reference.meshes.size(), 2u);
		EXPECT_EQ(reference.accessors[size_t(reference.meshes[0].primitives[0].indices)].componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
		EXPECT_EQ(reference.accessors[size_t(reference.meshes[0].primitives[0].indices)].count, 3u);
		// Two quads, each split into two triangles of three indices, make 12.
		EXPECT_EQ(reference.accessors[size_t(reference.meshes[0].primitives[1].indices)].count, 12u);
		EXPECT_EQ(reference.accessors[size_t(reference.meshes[1].primitives[0].indices)].componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
		ASSERT_EQ(reference.buffers.size(), 1u);

		if (path.extension() == ".GLB")
		{
			const std::string bytes = EntityGLTFTestText(path);
			// A GLB starts with magic, version and total length, followed by the first chunk's
			// length and type: five 32-bit values, 20 bytes. The JSON text therefore starts at
			// byte 20, and header[3] is its length. Its last byte has to be the closing brace, so
			// trailing spaces used as padding would fail here.
			uint32_t header[5] = {};
			std::memcpy(header, bytes.data(), sizeof(header));
			EXPECT_EQ(header[2], bytes.size());
			EXPECT_EQ(header[3] % 4, 0u);
			EXPECT_EQ(bytes[20 + header[3] - 1], '}');
		}
		else
		{
			EXPECT_EQ(reference.buffers[0].uri, "scene.bin");
			EXPECT_EQ(std::filesystem::file_size(dir / "scene.bin"), reference.buffers[0].data.size());
		}

		const auto model = LoadModel(nullptr, Wide(path), LOAD_QUIET);
		ASSERT_NE(model, nullptr);
		std::vector<std::shared_ptr<Entity>> loaded;
		// The same depth-first walk as for the saved tree, so equal positions in the two lists
		// stand for the same node.
		EntityGLTFTestWalk(model, loaded);
		ASSERT_EQ(loaded.size(), saved.size());
		for (size_t e = 0; e < saved.size(); ++e)
		{
			const auto original = std::dynamic_pointer_cast<Model>(saved[e]);
			const auto copy = std::dynamic_pointer_cast<Model>(loaded[e]);
			// Every node has to come back as a Model, even the one saved from a pivot. For the
			// pivot, original is null and only name and position are compared.
			ASSERT_NE(copy, nullptr);
			EXPECT_EQ(copy->name, saved[e]->name);
			EXPECT_TRUE(EntityGLTFTestNear(copy->GetPosition(true), saved[e]->GetPosition(true)));
			if (!original) continue;
			for (size_t m = 0; m < original->lods[0]->meshes.size(); ++m)
			{
				SCOPED_TRACE(m);
				// The loaded side is reached with at(), so a missing level or mesh throws and
				// fails the test instead of reading out of bounds.
				EntityGLTFTestCompare(*original, *original->lods[0]->meshes[m], *copy, *copy->lods.at(0)->meshes.at(m));
			}
		}
	}
}

// What a node holds: nothing for an entity at rest, and a mesh only where something can be drawn.
TEST_F(EntityGLTFTest, NodesHoldOnlyWhatDiffersFromRest)
{
	auto root = CreatePivot(nullptr);
	auto points = CreateModel(nullptr);
	points->SetParent(root, false);
	points->name = u"points";
	// One vertex, one-cornered polygons and no primitive added: the mesh exists but yields no
	// triangle to export.
	points->AddMesh(1, 0)->AddVertex(1, 2, 3);
	auto empty = CreateModel(nullptr);
	empty->SetParent(points, false);
	auto turned = CreatePivot(nullptr);
	turned->SetParent(root, false);
	turned->SetRotation(0.0f, 0.0f, 90.0f);

	const auto path = dir / "nodes.gltf";
	ASSERT_TRUE(root->SaveGLTF(Wide(path)));
	const json document = json::parse(EntityGLTFTestText(path));
	// Depth-first numbering gives the empty model 2 before its parent's sibling gets 3, hence
	// children 1 and 3 on the root. The 90 degree turn about z becomes sin 45 and cos 45, with z
	// negated in the file. The long decimals are the float value widened to double, because the
	// JSON numbers are compared exactly.
	EXPECT_EQ(document["nodes"], json::parse(R"([{"children": [1, 3]}, {"name": "points", "children": [2]}, {}, {"rotation": [0, 0, -0.7071067690849304, 0.7071067690849304]}])"))
		<< document["nodes"].dump();
	EXPECT_FALSE(document.contains("meshes"));
	EXPECT_FALSE(document.contains("buffers"));
	EXPECT_FALSE(std::filesystem::exists(dir / "nodes.bin"));
	EXPECT_EQ(document["asset"], json::parse(R"({"generator": "Orvex glTF Exporter", "version": "2.0"})"));
}

// Mesh compression is refused before anything is written: an old file stays as it was.
TEST_F(EntityGLTFTest, CompressionFlagFailsAndLeavesTheOldFile)
{
	auto model = EntityGLTFTestScene();
	// The temporary stream closes at the end of this statement, so the bytes are on disk before
	// the export runs.
	std::ofstream(dir / "old.glb") << "old";
	// Starts as true, so the check below passes only if the call really returned false.
	bool saved = true;
	const auto printed = PrintedLines([&] { saved = model->SaveGLTF(Wide(dir / "old.glb"), SAVE_GLTF_COMPRESSED_MESHES); });
	EXPECT_FALSE(saved);
	EXPECT_EQ(printed, std::vector<std::string>({"Error: glTF export cannot compress meshes."}));
	EXPECT_EQ(EntityGLTFTestText(dir / "old.glb"), "old");
	// The folder was never created: the export has to report failure for a path it cannot open.
	EXPECT_FALSE(model->SaveGLTF(Wide(dir / "missing" / "x.gltf")));
}

// Each material makes its own texture and image of a shared texture; with the DDS flag every
// texture also names a DDS copy through the extension, which is then declared.
TEST_F(EntityGLTFTest, MaterialsTexturesAndImages)
{
	auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
	ASSERT_NE(plugin, nullptr);
	const auto source = dir / "source";
	std::filesystem::create_directory(source);
	// The space in the file name tests the escaping in the image's URI, while the copied file
	// keeps the plain name. Source and output folders are separate, so a copy found in the output
	// must come from the export.
	ASSERT_EQ(RunProgram({"/usr/bin/convert", "-size", "8x4", "xc:#ff8000", (source / "orange tile.png").string()}), 0);
	auto texture = LoadTexture(Wide(source / "orange tile.png"));
	ASSERT_NE(texture, nullptr);

	auto model = EntityGLTFTestScene();
	auto first = model->lods[0]->meshes[0]->GetMaterial();
	auto second = model->lods[0]->meshes[1]->GetMaterial();
	// One texture is used three times across two materials. Both uses in the first material share
	// texture 0, and the second material gets texture 1, so two textures and two images are
	// expected instead of one or three.
	first->SetTexture(texture, MATERIAL_BASE);
	first->SetTexture(texture, MATERIAL_NORMAL);
	second->SetTexture(texture, MATERIAL_BASE);
	first->SetMetalness(0.25f);

	const auto out = dir / "out";
	std::filesystem::create_directory(out);
	ASSERT_TRUE(model->SaveGLTF(Wide(out / "textured.gltf")));
	json document = json::parse(EntityGLTFTestText(out / "textured.gltf"));
	ASSERT_EQ(document["materials"].size(), 2u);
	EXPECT_EQ(document["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"], json({0.800000011920929, 0.20000000298023224, 0.10000000149011612, 1.0}));
	EXPECT_EQ(document["materials"][0]["pbrMetallicRoughness"]["metallicFactor"], 0.25);
	EXPECT_EQ(document["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0);
	EXPECT_EQ(document["materials"][0]["normalTexture"]["index"], 0);
	EXPECT_EQ(document["materials"][1]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 1);
	ASSERT_EQ(document["textures"].size(), 2u);
	ASSERT_EQ(document["images"].size(), 2u);
	EXPECT_EQ(document["images"][0]["uri"], "orange%20tile.png");
	// Equal bytes mean that the source file was copied as it is, not decoded and encoded again.
	EXPECT_EQ(EntityGLTFTestText(out / "orange tile.png"), EntityGLTFTestText(source / "orange tile.png"));
	// The quads still declare their own extension, so the list may exist; only a DDS entry must be
	// absent. Testing contains first also keeps the [] operator from adding the key to the
	// document.
	EXPECT_FALSE(document.contains("extensionsUsed") && document["extensionsUsed"].dump().find("dds") != std::string::npos);
	EntityGLTFTestTinygltf(out / "textured.gltf");

	ASSERT_TRUE(model->SaveGLTF(Wide(out / "dds.glb"), SAVE_GLTF_DDS));
	const tinygltf::Model binary = EntityGLTFTestTinygltf(out / "dds.glb");
	// Two textures with a PNG and a DDS image each make four.
	ASSERT_EQ(binary.images.size(), 4u);
	ASSERT_EQ(binary.textures.size(), 2u);
	for (const auto& entry : binary.textures)
	{
		const auto& image = binary.images[size_t(entry.source)];
		EXPECT_EQ(image.mimeType, "image/png");
		ASSERT_TRUE(entry.extensions.count("MSFT_texture_dds"));
		// The ordinary source stays a PNG, and the extension's own source points to the DDS image.
		// A reader without the extension can thus fall back on the PNG, which is why it is not
		// listed as required.
		const int dds = entry.extensions.at("MSFT_texture_dds").Get("source").GetNumberAsInt();
		EXPECT_EQ(binary.images[size_t(dds)].mimeType, "image/vnd-ms.dds");
		const auto& view = binary.bufferViews[size_t(binary.images[size_t(dds)].bufferView)];
		// A DDS file opens with these four characters, so this checks that the view's offset leads
		// to real DDS data and not just that the type is declared.
		EXPECT_EQ(std::memcmp(binary.buffers[0].data.data() + view.byteOffset, "DDS ", 4), 0);
	}
	EXPECT_NE(std::find(binary.extensionsUsed.begin(), binary.extensionsUsed.end(), "MSFT_texture_dds"), binary.extensionsUsed.end());
	EXPECT_TRUE(binary.extensionsRequired.empty());

	// Previews: every image a JPEG of at most 64 x 64 pixels, written from the texture's pixels.
	ASSERT_EQ(RunProgram({"/usr/bin/convert", "-size", "100x40", "xc:#0080ff", (source / "wide.png").string()}), 0);
	auto wide = LoadTexture(Wide(source / "wide.png"));
	ASSERT_NE(wide, nullptr);
	second->SetTexture(wide, MATERIAL_BASE);
	ASSERT_TRUE(model->SaveGLTF(Wide(out / "previews.gltf"), SAVE_GLTF_PREVIEWS));
	document = json::parse(EntityGLTFTestText(out / "previews.gltf"));
	ASSERT_EQ(document["images"].size(), 2u);
	EXPECT_EQ(document["images"][1]["uri"], "wide.jpg");
	// JPEG data starts with the bytes ff d8 ff, which shows that the pixels were encoded again and
	// the PNG was not merely renamed.
	const std::string identified = EntityGLTFTestText(out / "wide.jpg").substr(0, 3);
	EXPECT_EQ(identified, "\xff\xd8\xff");
	auto preview = LoadPixmap(Wide(out / "wide.jpg"), 0, 0, LOAD_NO_CACHE);
	ASSERT_NE(preview, nullptr);
	// Each side is limited on its own: 100 drops to 64 and 40 stays. Keeping the proportions would
	// have given a height of about 26.
	EXPECT_EQ(preview->size, iVec2(64, 40));

	// A texture made in memory has no file to copy: its pixels are written as a PNG of its name.
	auto made = CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA);
	ASSERT_NE(made, nullptr);
	made->keeppixels = true;
	ASSERT_TRUE(made->Initialize(4, 4, TEXTURE_RGBA, 0, 0, 1, 0, 1));
	made->SetPixels(CreatePixmap(4, 4, TEXTURE_RGBA), 0, 0);
	second->SetTexture(made, MATERIAL_BASE);
	ASSERT_TRUE(model->SaveGLTF(Wide(out / "made.gltf")));
	document = json::parse(EntityGLTFTestText(out / "made.gltf"));
	ASSERT_EQ(document["images"].size(), 2u);
	// The texture is given no name here, so the export has to supply one. Image 0 is still the
	// first material's orange tile.
	EXPECT_EQ(document["images"][1]["uri"], "texture1.png");
}
