/*
 * Builds small GMF files in memory with the plug-in SDK's record classes, lets the engine parse
 * them and compares the model that comes out with what went in. The fixture carries a GMFFile
 * through save, stream and ModelBase::Load, and leaves the latest asset and its printed lines in
 * two members that the checks read. A second read replaces both, so a test can change its records
 * or bytes and read again. The last test starts from a PLY file instead and goes through a plug-in
 * and LoadModel.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Loaders/GMFModelLoader.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"
#include "LoadersTestSupport.h"
#include "PluginSDK/GMFFile.h"
#include "PluginSDK/MemWriter.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;
using LoadersTest::PrintedLines;
using PluginSDK::GMFFile;
using PluginSDK::GMFLod;
using PluginSDK::GMFMaterial;
using PluginSDK::GMFMesh;
using PluginSDK::GMFNode;
using PluginSDK::GMFTexture;

namespace
{
	// The writer ends with this function, so the bytes are returned as a copy. A failed save marks
	// the test as failed but does not stop it here.
	std::vector<uint8_t> GMFModelLoaderTestImage(GMFFile& file)
	{
		PluginSDK::MemWriter writer;
		EXPECT_TRUE(file.Save(writer));
		const auto* data = static_cast<const uint8_t*>(writer.Data());
		return std::vector<uint8_t>(data, data + writer.GetSize());
	}

	// The block has no terminating null: its length is text.size(), which callers put in the
	// record's size field beside the pointer, as 2 for "{}".
	void* GMFModelLoaderTestBlock(const std::string& text)
	{
		void* block = std::malloc(text.size());
		std::memcpy(block, text.data(), text.size());
		return block;
	}

	class GMFModelLoaderTest : public TempDirTest
	{
	protected:
		std::shared_ptr<ModelBase> asset;
		std::vector<std::string> printed;

		// The image read by the asset's own parse, as a plug-in's answer is.
		bool Read(GMFFile& file, const std::u16string& path = u"")
		{
			return ReadBytes(GMFModelLoaderTestImage(file), path);
		}

		// Each call starts with a fresh ModelBase, so nothing from an earlier read can satisfy a
		// check. Flags of 0 leave printing on, which lets error lines be compared, and the path
		// gives the folder that relative texture names are resolved against.
		bool ReadBytes(const std::vector<uint8_t>& bytes, const std::u16string& path = u"")
		{
			asset = std::make_shared<ModelBase>();
			bool result = false;
			printed = PrintedLines([&] { result = asset->Load(StreamOf(bytes, path), 0); });
			return result;
		}

		// Gives null when the load made no model or the template is no Model, so check it before
		// use.
		std::shared_ptr<Model> Root() const
		{
			return std::dynamic_pointer_cast<Model>(asset->model);
		}
	};
}

// Only a GMF2 image of version 200 with nodes makes a model.
TEST_F(GMFModelLoaderTest, RefusesWhatIsNoModelImage)
{
	GMFFile file;
	// Constructing a record with the file enters it there, so the pointer is needed only for later
	// changes. This file gets a texture and a material but no node.
	new GMFTexture(&file);
	new GMFMaterial(&file);
	EXPECT_FALSE(Read(file));
	auto image = GMFModelLoaderTestImage(file);
	const int32_t version = 201;
	// The version follows the four magic bytes, at offset 4; 201 is one past the version that is
	// accepted.
	std::memcpy(image.data() + 4, &version, 4);
	EXPECT_FALSE(ReadBytes(image));
	image[3] = '3';
	// The reader is called directly here, so the refusal is its own and not the outcome of an
	// asset trying several readers.
	auto loader = std::make_shared<Core::GMFModelLoader>();
	auto stream = StreamOf(image);
	EXPECT_FALSE(loader->Load(stream, std::make_shared<ModelBase>(), 0));
	EXPECT_TRUE(printed.empty());
}

// One root node is the template; several get a new unnamed model above them. Every node gets
// its colour, its transform parts where flagged, and (kind 1) its levels' meshes with polygon
// size, vertices and indices as the file has them.
TEST_F(GMFModelLoaderTest, NodesMeshesAndTheRoot)
{
	GMFFile file;
	// The second argument is the polygon size, 4 for a quad; it comes back as polygonvertices.
	auto* quad = new GMFMesh(&file, 4);
	quad->AddVertex(0, 0, 0, 0, 0, 1, 0.25f, 0.5f);
	// The ninth argument is the displacement: 63.5 is read back as 0.5, while a vertex added
	// without it reads back as 1.
	quad->AddVertex(1, 0, 0, 0, 0, 1, 1, 0, 63.5f);
	quad->AddVertex(1, 1, 0, 0, 0, 1, 1, 1);
	quad->AddVertex(0, 1, 0, 0, 0, 1, 0, 1);
	quad->AddPrimitive(0, 1, 2, 3);
	auto* parent = new GMFNode(&file, 1);
	parent->name = u"parent \u00e9";
	parent->SetPosition(1.0, 2.0, 3.0);
	parent->SetScale(2.0, 2.0, 2.0);
	parent->SetColor(0.5f, 0.25f, 1.0f, 0.75f);
	// Mesh numbers count from 1, so 1 is the quad. Both levels name it, and the loaded levels must
	// share one Mesh object instead of holding two copies.
	parent->AddLod()->AddMesh(1);
	parent->AddLod()->AddMesh(1);
	// A node of this other kind still becomes a Model, just one without meshes.
	auto* plain = new GMFNode(&file, 7);
	plain->name = u"plain";
	plain->SetParent(parent);

	ASSERT_TRUE(Read(file)) << ::testing::PrintToString(printed);
	auto root = Root();
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->name, WString(u"parent \u00e9"));
	EXPECT_EQ(root->GetPosition(), Vec3(1, 2, 3));
	EXPECT_EQ(root->GetScale(), Vec3(2, 2, 2));
	EXPECT_EQ(root->GetColor(), Vec4(0.5f, 0.25f, 1.0f, 0.75f));
	ASSERT_EQ(root->lods.size(), 2u);
	ASSERT_EQ(root->lods[0]->meshes.size(), 1u);
	EXPECT_EQ(root->lods[1]->meshes[0], root->lods[0]->meshes[0]);
	const Mesh& mesh = *root->lods[0]->meshes[0];
	EXPECT_EQ(mesh.polygonvertices, 4);
	// Vertex indices count from 0, unlike the record numbers for meshes and parents.
	EXPECT_EQ(mesh.indices, std::vector<uint32_t>({0, 1, 2, 3}));
	ASSERT_EQ(mesh.vertices.size(), 4u);
	EXPECT_EQ(mesh.vertices[0].texcoords, Vec4(0.25f, 0.5f, 0, 0));
	EXPECT_EQ(mesh.vertices[0].normal, Vec3(0, 0, 1));
	EXPECT_EQ(mesh.vertices[0].displacement, 1.0f);
	EXPECT_EQ(mesh.vertices[1].displacement, 0.5f);
	EXPECT_EQ(mesh.GetBounds().max, Vec3(1, 1, 0));
	ASSERT_EQ(root->kids.size(), 1u);
	auto kid = std::dynamic_pointer_cast<Model>(root->kids[0]);
	ASSERT_NE(kid, nullptr);
	EXPECT_EQ(kid->name, WString(u"plain"));
	// No position or colour was set on this node, so it gets the defaults: the origin, and white
	// with alpha 1.
	EXPECT_EQ(kid->GetPosition(), Vec3(0, 0, 0));
	EXPECT_EQ(kid->GetColor(), Vec4(1, 1, 1, 1));
	EXPECT_TRUE(kid->lods.empty() || kid->lods[0]->meshes.empty());

	// Without its parent the second node is a root too, so the same records now give two roots,
	// kept in file order under the added model.
	plain->SetParent(nullptr);
	ASSERT_TRUE(Read(file));
	root = Root();
	EXPECT_EQ(root->name, WString());
	ASSERT_EQ(root->kids.size(), 2u);
	EXPECT_EQ(root->kids[0]->name, WString(u"parent \u00e9"));
	EXPECT_EQ(root->kids[1]->name, WString(u"plain"));
}

// A reference to something the file does not have fails the whole load with one line, before
// any entity is made.
TEST_F(GMFModelLoaderTest, BadReferencesFailWithOneLine)
{
	struct Case
	{
		// The full text of the one line the load prints; an extra line fails the comparison as
		// well.
		const char* line;
		std::function<void(GMFFile&)> spoil;
	};
	// The valid file has one material, one mesh of three vertices and two nodes. Record numbers
	// count from 1, so material 2, mesh 2 and parent 3 are each one past the end; vertex indices
	// count from 0, so 3 is the first one too high. Parent 2 on nodes[0] closes a loop of two, on
	// nodes[1] a loop of one. Polygon size 5 does not divide the three indices either, so its line
	// shows that the size is tested before the count.
	const std::vector<Case> cases = {
		{"Error: GMF mesh names a material the file does not have.", [](GMFFile& f) { f.meshes[0]->material = 2; }},
		{"Error: GMF mesh has an index past its vertices.", [](GMFFile& f) { f.meshes[0]->indices[2] = 3; }},
		{"Error: GMF mesh has an index past its vertices.", [](GMFFile& f) { f.meshes[0]->indices[0] = -1; }},
		{"Error: GMF mesh has an index count that is no multiple of its polygon size.", [](GMFFile& f) { f.meshes[0]->indices.push_back(0); }},
		{"Error: GMF mesh has a polygon size other than 1 to 4.", [](GMFFile& f) { f.meshes[0]->polygonsize = 5; }},
		{"Error: GMF node names a mesh the file does not have.", [](GMFFile& f) { f.nodes[0]->lods[0]->meshes.push_back(2); }},
		{"Error: GMF node names a parent the file does not have.", [](GMFFile& f) { f.nodes[1]->parent = 3; }},
		{"Error: GMF node is its own ancestor.", [](GMFFile& f) { f.nodes[0]->parent = 2; }},
		{"Error: GMF node is its own ancestor.", [](GMFFile& f) { f.nodes[1]->parent = 2; }},
		{"Error: GMF node nests deeper than the loader follows.", [](GMFFile& f) {
			 // Starts at the child of the root, the second level, and hangs 255 more nodes below
			 // it: 2 + 255 = 257 nodes in one chain.
			 GMFNode* at = f.nodes[1];
			 for (int n = 0; n < 255; ++n)
			 {
				 auto* kid = new GMFNode(&f, 0);
				 kid->SetParent(at);
				 at = kid;
			 }
		 }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.line);
		// Each case starts from a new file whose references all hold, so the printed line can only
		// come from what the case spoils.
		GMFFile file;
		auto* material = new GMFMaterial(&file);
		material->data = GMFModelLoaderTestBlock("{}");
		material->size = 2;
		auto* mesh = new GMFMesh(&file, 3);
		for (int v = 0; v < 3; ++v) mesh->AddVertex(float(v), 0, 0, 0, 0, 1, 0, 0);
		mesh->AddPrimitive(0, 1, 2);
		mesh->SetMaterial(material);
		auto* root = new GMFNode(&file, 1);
		root->AddLod()->AddMesh(1);
		(new GMFNode(&file, 0))->SetParent(root);
		// Runs after the links are set, since SetMaterial or SetParent would otherwise overwrite
		// the bad number.
		c.spoil(file);
		EXPECT_FALSE(Read(file));
		EXPECT_EQ(printed, std::vector<std::string>({c.line}));
		// Materials are held back as well as entities: a refused file leaves the asset as empty as
		// it began.
		EXPECT_EQ(asset->model, nullptr);
		EXPECT_TRUE(asset->materials.empty());
	}
}

// A chain as deep as the reader takes loads, and copies; one node more is refused (above). The
// bound leaves room for the root a model of several roots gets.
TEST_F(GMFModelLoaderTest, AChainAtTheDepthBoundLoadsAndCopies)
{
	GMFFile file;
	GMFNode* at = new GMFNode(&file, 0);
	// With the first node this makes MAXDEPTH nodes in one chain.
	for (int n = 0; n < Entity::MAXDEPTH - 1; ++n)
	{
		auto* kid = new GMFNode(&file, 0);
		kid->SetParent(at);
		at = kid;
	}
	ASSERT_TRUE(Read(file));
	// Follows the first kid down, which is the whole chain as each node has one kid at most. It
	// counts links, not nodes, so MAXDEPTH nodes give MAXDEPTH - 1.
	auto deepest = [](std::shared_ptr<Entity> entity) {
		int32_t levels = 0;
		for (; !entity->kids.empty(); entity = entity->kids[0]) ++levels;
		return levels;
	};
	EXPECT_EQ(deepest(Root()), Entity::MAXDEPTH - 1);
	const auto copy = Root()->Instantiate(nullptr, true, true);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(deepest(copy), Entity::MAXDEPTH - 1);
}

// Texture files named "./name" are found beside the model; embedded material descriptions set
// the slots their "textures" array names, counting records from 0.
TEST_F(GMFModelLoaderTest, TexturesAndMaterials)
{
	const auto models = dir / "models";
	std::filesystem::create_directory(models);
	auto pixmap = CreatePixmap(4, 4, TEXTURE_RGBA);
	// These two must exist on disk, since their records below carry a path and no data.
	for (const char* name : {"a.dds", "b.dds"}) ASSERT_TRUE(SaveTexture(Wide(models / name), TEXTURE_2D, {pixmap}, 1, SAVE_QUIET));

	GMFFile file;
	auto* first = new GMFTexture(&file);
	first->path = u"./a.dds";
	auto* second = new GMFTexture(&file);
	// A backslash after the dot is accepted too; the path expected below has a forward slash.
	second->path = u".\\b.dds";
	auto* third = new GMFTexture(&file);
	third->path = u"embedded.dds";
	// The bytes of a valid DDS file serve as embedded data for this record and the next.
	const std::vector<uint8_t> dds = [&] {
		std::ifstream in(models / "a.dds", std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}();
	third->data = std::malloc(dds.size());
	std::memcpy(third->data, dds.data(), dds.size());
	third->size = dds.size();
	// Record 3 has data but no path. No slot names it, and it does not show up in the asset's
	// textures.
	auto* nameless = new GMFTexture(&file);
	nameless->data = std::malloc(dds.size());
	std::memcpy(nameless->data, dds.data(), dds.size());
	nameless->size = dds.size();
	auto* material = new GMFMaterial(&file);
	// Slot by slot: 2 is the embedded texture, -1 leaves the slot empty, 0 is a.dds, 1.9 is cut to
	// 1 and gives b.dds, the string "1" is not a number and leaves the slot empty, and 4 is past
	// the last of the four records, 0 to 3.
	const std::string description = R"({"material": {"textures": [2, -1, 0, 1.9, "1", 4]}})";
	material->data = GMFModelLoaderTestBlock(description);
	material->size = description.size();
	auto* mesh = new GMFMesh(&file, 3);
	mesh->AddVertex(0, 0, 0, 0, 0, 1, 0, 0);
	mesh->AddVertex(1, 0, 0, 0, 0, 1, 0, 0);
	mesh->AddVertex(0, 1, 0, 0, 0, 1, 0, 0);
	mesh->AddPrimitive(0, 1, 2);
	mesh->SetMaterial(material);
	(new GMFNode(&file, 1))->AddLod()->AddMesh(1);

	// model.gmf is not written to disk; its path just supplies the folder for the relative names.
	ASSERT_TRUE(Read(file, Wide(models / "model.gmf"))) << ::testing::PrintToString(printed);
	// Textures from files are reached through the material; the asset's own list has the named
	// embedded one.
	ASSERT_EQ(asset->textures.size(), 1u);
	EXPECT_EQ(asset->textures[0]->path, WString(u"embedded.dds"));
	ASSERT_EQ(asset->materials.size(), 1u);
	const auto& made = asset->materials[0];
	EXPECT_EQ(Root()->lods[0]->meshes[0]->GetMaterial(), made);
	EXPECT_EQ(made->GetTexture(0), asset->textures[0]);
	EXPECT_EQ(made->GetTexture(1), nullptr);
	ASSERT_NE(made->GetTexture(2), nullptr);
	EXPECT_EQ(made->GetTexture(2)->path, Wide(models) + u"/a.dds");
	ASSERT_NE(made->GetTexture(3), nullptr);
	EXPECT_EQ(made->GetTexture(3)->path, Wide(models) + u"/b.dds");
	EXPECT_EQ(made->GetTexture(4), nullptr);
	EXPECT_EQ(made->GetTexture(5), nullptr);
}

// A model plug-in's GMF2 answer goes through the engine's own parse: a PLY file read by the
// plug-in over assimp becomes a model whose triangles are the file's faces.
TEST_F(GMFModelLoaderTest, APluginsAnswerBecomesAModel)
{
	// The plug-in is held until the end of the test, because its reader works only while the
	// Plugin object lives.
	auto plugin = LoadPlugin(u"Plugins/AssimpModelPlugin", LOAD_QUIET);
	ASSERT_NE(plugin, nullptr);
	// The temporary stream closes at the end of this statement, so the file is complete before
	// LoadModel opens it.
	std::ofstream(dir / "shape.ply") << "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
										"element face 2\nproperty list uchar int vertex_indices\nend_header\n"
										"0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 2\n4 0 1 2 3\n3 1 4 2\n";
	const auto model = LoadModel(nullptr, Wide(dir / "shape.ply"), LOAD_QUIET);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(LoadersTest::ContextsOpen(*plugin), 0);
	std::vector<std::array<Vec3, 3>> triangles;
	// A std::function, since the lambda calls itself for the kids. A failed assert inside leaves
	// only the current call, not the test.
	std::function<void(const std::shared_ptr<Entity>&)> collect = [&](const std::shared_ptr<Entity>& entity) {
		auto part = std::dynamic_pointer_cast<Model>(entity);
		if (part && !part->lods.empty())
		{
			// Positions are local to their part; the world matrix brings them to the file's
			// coordinates, whatever nodes the plug-in put above them.
			const Mat4 world = part->GetMatrix(true);
			for (const auto& mesh : part->lods[0]->meshes)
			{
				ASSERT_EQ(mesh->polygonvertices, 3);
				for (uint32_t p = 0; p < mesh->CountPrimitives(); ++p)
					triangles.push_back({world * mesh->vertices[mesh->GetPrimitiveVertex(p, 0)].position, world * mesh->vertices[mesh->GetPrimitiveVertex(p, 1)].position,
						world * mesh->vertices[mesh->GetPrimitiveVertex(p, 2)].position});
			}
		}
		for (const auto& kid : entity->kids) collect(kid);
	};
	collect(model);
	// The quad (0, 1, 2, 3) is split into two triangles and the second face adds one: 2 + 1 = 3.
	ASSERT_EQ(triangles.size(), 3u);
	// The last face, (1, 4, 2), keeps its corners and their order.
	EXPECT_EQ(triangles[2][0], Vec3(1, 0, 0));
	EXPECT_EQ(triangles[2][1], Vec3(2, 2, 2));
	EXPECT_EQ(triangles[2][2], Vec3(1, 1, 0));
}
