#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <filesystem>
#include <fstream>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"
#include "LoadersTestSupport.h"
#include "TestPaths.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;

namespace
{
	std::string ModelOBJWriterTestText(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// The lines of a file written with CR LF line ends, the header's two lines left out.
	std::vector<std::string> ModelOBJWriterTestBody(const std::filesystem::path& path)
	{
		const std::string text = ModelOBJWriterTestText(path);
		std::vector<std::string> lines;
		size_t start = text.find("\n\r\n");
		if (start == std::string::npos) return lines;
		for (start += 3; start < text.size();)
		{
			const size_t end = text.find("\r\n", start);
			if (end == std::string::npos) break;
			lines.push_back(text.substr(start, end - start));
			start = end + 2;
		}
		return lines;
	}

	std::shared_ptr<Texture> ModelOBJWriterTestTexture(const std::filesystem::path& path)
	{
		auto pixmap = CreatePixmap(4, 4, TEXTURE_RGBA);
		EXPECT_TRUE(SaveTexture(Wide(path), TEXTURE_2D, {pixmap}, 1, SAVE_QUIET));
		return LoadTexture(Wide(path));
	}

	class ModelOBJWriterTest : public TempDirTest
	{
	};
}

// One triangle without a material writes the file of the format's own example byte for byte,
// and no MTL file.
TEST_F(ModelOBJWriterTest, TriangleMatchesTheGoldenFile)
{
	auto model = CreateModel(nullptr);
	auto mesh = model->AddMesh(3, 0);
	mesh->AddVertex(0, 0, 0, 0, 0, -1);
	mesh->AddVertex(1, 0, 0, 0, 0, -1);
	mesh->AddVertex(0, 1, 0, 0, 0, -1);
	mesh->AddPrimitive(0, 1, 2, 0);
	ASSERT_TRUE(model->Save(Wide(dir / "triangle.obj"), SAVE_QUIET));
	EXPECT_EQ(ModelOBJWriterTestText(dir / "triangle.obj"), ModelOBJWriterTestText(std::filesystem::path(OrvexTest::SourceDir()) / "Tests/Data/Loaders/Triangle.obj"));
	EXPECT_FALSE(std::filesystem::exists(dir / "triangle.mtl"));
	// A model without levels writes nothing.
	auto empty = CreateModel(nullptr);
	empty->lods.clear();
	EXPECT_FALSE(empty->Save(Wide(dir / "empty.obj"), SAVE_QUIET));
	EXPECT_FALSE(std::filesystem::exists(dir / "empty.obj"));
}

// A model and its kid merged into one file: indices count across meshes, quads keep four corners,
// every material gets its entry with only the statements that differ from the defaults, and the
// textures are copied beside the file (a texture that is gone loses its line only).
TEST_F(ModelOBJWriterTest, MeshesMaterialsAndTextures)
{
	const auto textures = dir / "textures";
	std::filesystem::create_directory(textures);
	auto glow = ModelOBJWriterTestTexture(textures / "glow.dds");
	auto gone = ModelOBJWriterTestTexture(textures / "gone.dds");
	ASSERT_NE(glow, nullptr);
	ASSERT_NE(gone, nullptr);
	std::filesystem::remove(textures / "gone.dds");

	auto model = CreateModel(nullptr);
	auto triangle = model->AddMesh(3, 0);
	triangle->AddVertex(0, 0, 0, 0, 0, 0, 0.5f, 0.25f);
	triangle->AddVertex(1, 0, 0);
	triangle->AddVertex(0, 1, 0);
	triangle->AddPrimitive(0, 1, 2, 0);
	auto plain = CreateMaterial();
	triangle->SetMaterial(plain);

	auto kid = CreateModel(nullptr);
	kid->SetParent(model, false);
	kid->SetPosition(0.0f, 0.0f, 2.0f);
	auto quad = kid->AddMesh(4, 0);
	quad->AddVertex(0, 0, 0);
	quad->AddVertex(0, 1, 0);
	quad->AddVertex(1, 1, 0);
	quad->AddVertex(1, 0, 0);
	quad->AddPrimitive(0, 1, 2, 3, 0);
	auto lit = CreateMaterial();
	lit->SetColor(0.5f, 1.0f, 1.0f, 0.25f);
	lit->SetTexture(gone, MATERIAL_BASE);
	lit->SetTexture(glow, MATERIAL_EMISSION);
	lit->SetEmission(0.5f, 0.5f, 0.5f);
	quad->SetMaterial(lit);

	const auto out = dir / "out";
	std::filesystem::create_directory(out);
	ASSERT_TRUE(model->Save(Wide(out / "scene.obj"), SAVE_QUIET));
	EXPECT_EQ(ModelOBJWriterTestBody(out / "scene.obj"),
		std::vector<std::string>({"mtllib scene.mtl", "mtllib scene.mtl", "o Mesh1", "usemtl material1", "v 0 -0 0", "v 1 -0 0", "v 0 -0 1", "vt 0.5 0.75", "vt 0 1",
			"vt 0 1", "vn 0 -0 0", "vn 0 -0 0", "vn 0 -0 0", "f 1/1/1 2/2/2 3/3/3", "o Mesh2", "usemtl material2", "v 0 -2 0", "v 0 -2 1", "v 1 -2 1", "v 1 -2 0",
			"vt 0 1", "vt 0 1", "vt 0 1", "vt 0 1", "vn 0 -0 0", "vn 0 -0 0", "vn 0 -0 0", "vn 0 -0 0", "f 4/4/4 5/5/5 6/6/6 7/7/7"}));
	EXPECT_EQ(ModelOBJWriterTestBody(out / "scene.mtl"),
		std::vector<std::string>({"newmtl default", "newmtl material1", "newmtl material2", "Kd 0.5 1 1", "d 0.25", "map_Ke glow.dds", "Ke 0.5 0.5 0.5"}));
	EXPECT_EQ(ModelOBJWriterTestText(out / "glow.dds"), ModelOBJWriterTestText(textures / "glow.dds"));

	// Emission (1, 1, 1) beside its texture says nothing more; a texture already in the output's
	// folder keeps its line.
	lit->SetEmission(1.0f, 1.0f, 1.0f);
	lit->SetTexture(glow, MATERIAL_BASE);
	ASSERT_TRUE(model->Save(Wide(textures / "again.obj"), SAVE_QUIET));
	const auto mtl = ModelOBJWriterTestBody(textures / "again.mtl");
	EXPECT_EQ(std::vector<std::string>(mtl.begin() + 3, mtl.end()), std::vector<std::string>({"Kd 0.5 1 1", "d 0.25", "map_Kd glow.dds", "map_Ke glow.dds"}));

	// assimp reads the same faces at the same places.
	Assimp::Importer importer;
	const aiScene* scene = importer.ReadFile((out / "scene.obj").string(), 0);
	ASSERT_NE(scene, nullptr) << importer.GetErrorString();
	unsigned faces = 0, corners = 0;
	std::vector<aiVector3D> positions;
	for (unsigned m = 0; m < scene->mNumMeshes; ++m)
	{
		const aiMesh* mesh = scene->mMeshes[m];
		faces += mesh->mNumFaces;
		for (unsigned f = 0; f < mesh->mNumFaces; ++f)
		{
			corners += mesh->mFaces[f].mNumIndices;
			for (unsigned c = 0; c < mesh->mFaces[f].mNumIndices; ++c) positions.push_back(mesh->mVertices[mesh->mFaces[f].mIndices[c]]);
		}
	}
	EXPECT_EQ(faces, 2u);
	EXPECT_EQ(corners, 7u);
	ASSERT_EQ(positions.size(), 7u);
	EXPECT_EQ(positions[4], aiVector3D(0, -2, 1));
	EXPECT_EQ(positions[6], aiVector3D(1, -2, 0));
}
