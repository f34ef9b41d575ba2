#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <filesystem>
#include <fstream>

#include "Classes/Loaders/OBJModelLoader.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "LoadersTestSupport.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;

namespace
{
	struct OBJModelLoaderTestResult
	{
		bool loaded = false;
		std::vector<std::shared_ptr<Mesh>> meshes;
	};

	OBJModelLoaderTestResult OBJModelLoaderTestRead(const std::string& text, const std::u16string& name = u"model.obj")
	{
		auto asset = std::make_shared<ModelBase>();
		Core::OBJModelLoader loader;
		OBJModelLoaderTestResult result;
		result.loaded = loader.Load(StreamOf(std::vector<uint8_t>(text.begin(), text.end()), name), asset, 0);
		if (auto root = std::dynamic_pointer_cast<Model>(asset->model); root && !root->lods.empty()) result.meshes = root->lods[0]->meshes;
		return result;
	}

	// The x of each vertex, in vertex order, and the x of the vertex each index names.
	std::vector<float> OBJModelLoaderTestXs(const Mesh& mesh, bool byindex)
	{
		std::vector<float> xs;
		if (byindex)
			for (const uint32_t i : mesh.indices) xs.push_back(mesh.vertices.at(i).position.x);
		else
			for (const Vertex& v : mesh.vertices) xs.push_back(v.position.x);
		return xs;
	}

	const char* const OBJModelLoaderTestFour = "v 1 0 1\nv 2 0 1\nv 3 0 1\nv 4 0 1\n";
}

// Faces become meshes of their own vertices: triangles with their corners taken last to first,
// quads in file order; negative indices count back from the latest element; larger polygons fan.
TEST(OBJModelLoaderTest, FacesMakeTriangleAndQuadMeshes)
{
	struct Case
	{
		const char* face;
		int polygon;
		std::vector<float> vertexxs;
		std::vector<float> indexxs;
	};
	const std::vector<Case> cases = {
		{"f 1 2 3", 3, {3, 2, 1}, {3, 2, 1}},
		{"f -4 -3 -2", 3, {3, 2, 1}, {3, 2, 1}},
		{"f 1 2 3 4", 4, {4, 3, 2, 1}, {1, 2, 3, 4}},
		{"f 1 2 3 4 1", 3, {1, 4, 3, 2, 1}, {1, 4, 3, 1, 3, 2, 1, 2, 1}},
		// A corner naming nothing is dropped; two corners left make no triangle.
		{"f 9 1 2", 3, {2, 1}, {}},
		{"f 0 1 2 3", 4, {3, 2, 1}, {}},
		{"f 1 2", 3, {2, 1}, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.face);
		const auto read = OBJModelLoaderTestRead(std::string(OBJModelLoaderTestFour) + c.face + "\n");
		ASSERT_TRUE(read.loaded);
		ASSERT_EQ(read.meshes.size(), 1u);
		const Mesh& mesh = *read.meshes[0];
		EXPECT_EQ(mesh.polygonvertices, c.polygon);
		EXPECT_EQ(OBJModelLoaderTestXs(mesh, false), c.vertexxs);
		EXPECT_EQ(OBJModelLoaderTestXs(mesh, true), c.indexxs);
		for (const Vertex& v : mesh.vertices)
		{
			EXPECT_EQ(v.position.z, -1.0f);
			EXPECT_EQ(v.displacement, 1.0f);
		}
	}
}

// Each corner takes the attributes its fields name and defaults for the others; lines that are
// short of arguments, comments and letter case are handled as the format has them.
TEST(OBJModelLoaderTest, CornersTakeWhatTheyName)
{
	const auto read = OBJModelLoaderTestRead(
		"# a comment\n\tV 1 2 3 # after the numbers\r\nv 4 5 6\r\nv 7 8 9\nv 1 2\nvt 0.5 2.5\nvt 0.75\nvt 0.25 0.125 9\nvn 0 0 1\nvn 0 1 0\nvn 1 0\n"
		"s 1\nusemtl red\ng group\nf 1/1/1 2//2 3/2\n");
	ASSERT_TRUE(read.loaded);
	ASSERT_EQ(read.meshes.size(), 1u);
	const Mesh& mesh = *read.meshes[0];
	ASSERT_EQ(mesh.vertices.size(), 3u);
	// Collected from the last corner: 3/2, 2//2, 1/1/1.
	EXPECT_EQ(mesh.vertices[0].position, Vec3(7, 8, -9));
	EXPECT_EQ(mesh.vertices[0].texcoords, Vec4(0.25f, 0.125f, 0, 0));
	EXPECT_EQ(mesh.vertices[0].normal, Vec3(0, 0, 0));
	EXPECT_EQ(mesh.vertices[1].position, Vec3(4, 5, -6));
	EXPECT_EQ(mesh.vertices[1].texcoords, Vec4(0, 0, 0, 0));
	EXPECT_EQ(mesh.vertices[1].normal, Vec3(0, 1, 0));
	EXPECT_EQ(mesh.vertices[2].position, Vec3(1, 2, -3));
	EXPECT_EQ(mesh.vertices[2].texcoords, Vec4(0.5f, 2.5f, 0, 0));
	EXPECT_EQ(mesh.vertices[2].normal, Vec3(0, 0, -1));
	EXPECT_EQ(mesh.indices, std::vector<uint32_t>({0, 1, 2}));
}

// Objects get meshes of their own on the one level; indices keep counting over the whole file.
// The extension decides whether the reader takes the text at all.
TEST(OBJModelLoaderTest, ObjectsAndExtensions)
{
	const auto read = OBJModelLoaderTestRead("o first\nv 1 0 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\no second\nv 4 0 0\nv 5 0 0\nv 6 0 0\nf 4 5 6\nf -1 -2 -3 -4\n");
	ASSERT_TRUE(read.loaded);
	ASSERT_EQ(read.meshes.size(), 3u);
	EXPECT_EQ(OBJModelLoaderTestXs(*read.meshes[0], true), std::vector<float>({3, 2, 1}));
	EXPECT_EQ(OBJModelLoaderTestXs(*read.meshes[1], true), std::vector<float>({6, 5, 4}));
	EXPECT_EQ(read.meshes[2]->polygonvertices, 4);
	EXPECT_EQ(OBJModelLoaderTestXs(*read.meshes[2], true), std::vector<float>({6, 5, 4, 3}));

	EXPECT_TRUE(OBJModelLoaderTestRead("v 1 0 0\n", u"CAPITALS.OBJ").loaded);
	EXPECT_FALSE(OBJModelLoaderTestRead("v 1 0 0\nf 1 1 1\n", u"model.txt").loaded);
	EXPECT_FALSE(OBJModelLoaderTestRead("v 1 0 0\n", u"").loaded);
	const auto empty = OBJModelLoaderTestRead("", u"empty.obj");
	EXPECT_TRUE(empty.loaded);
	EXPECT_TRUE(empty.meshes.empty());
}

// A file of two objects written by assimp's OBJ exporter reads back with every face.
TEST(OBJModelLoaderTest, ReadsEveryFaceOfAnAssimpExport)
{
	std::string pattern = (std::filesystem::temp_directory_path() / "orvex-obj-XXXXXX").string();
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	const std::filesystem::path dir = pattern;
	std::ofstream(dir / "two.obj") << "o first\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n"
									  "o second\nv 0 0 2\nv 1 0 2\nv 0 1 2\nv 1 1 2\nv 2 2 2\nf 5 6 7 8\nf 6 9 8\n";
	Assimp::Importer importer;
	const aiScene* scene = importer.ReadFile((dir / "two.obj").string(), 0);
	ASSERT_NE(scene, nullptr) << importer.GetErrorString();
	Assimp::Exporter exporter;
	ASSERT_EQ(exporter.Export(scene, "obj", (dir / "assimp.obj").string()), aiReturn_SUCCESS) << exporter.GetErrorString();

	std::ifstream in(dir / "assimp.obj", std::ios::binary);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const auto read = OBJModelLoaderTestRead(text);
	std::filesystem::remove_all(dir);
	ASSERT_TRUE(read.loaded);
	size_t triangles = 0, quads = 0;
	for (const auto& mesh : read.meshes)
	{
		if (mesh->polygonvertices == 3) triangles += mesh->CountPrimitives();
		else quads += mesh->CountPrimitives();
		EXPECT_TRUE(mesh->Validate());
	}
	EXPECT_EQ(triangles, 3u) << text;
	EXPECT_EQ(quads, 1u) << text;
}
