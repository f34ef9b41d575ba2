#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Classes/Assets/Material.h"
#include "Classes/Files/File.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Loaders/Chunk.h"
#include "Classes/Loaders/MDLModelLoader.h"
#include "Classes/Models/AnimBone.h"
#include "Classes/Models/AnimSkeleton.h"
#include "Classes/Models/Bone.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "Classes/Models/Sequence.h"
#include "Classes/Models/Skeleton.h"
#include "LoadersTestSupport.h"
#include "TestPaths.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using Core::MDLModelLoader;
using LoadersTest::PrintedLines;

namespace
{
	std::filesystem::path MDLModelLoaderTestFile(const std::string& name)
	{
		return std::filesystem::path(OrvexTest::SourceDir()) / "Tests/Data/Loaders" / name;
	}

	void MDLModelLoaderTestPut(std::vector<uint8_t>& bytes, int32_t value)
	{
		uint8_t raw[4];
		std::memcpy(raw, &value, 4);
		bytes.insert(bytes.end(), raw, raw + 4);
	}

	// A chunk as the files store it: id, child count, data size, data, then the children.
	std::vector<uint8_t> MDLModelLoaderTestChunk(int32_t id, const std::vector<uint8_t>& data, const std::vector<std::vector<uint8_t>>& children = {}, int32_t count = -1, int32_t size = -1)
	{
		std::vector<uint8_t> bytes;
		MDLModelLoaderTestPut(bytes, id);
		MDLModelLoaderTestPut(bytes, count == -1 ? int32_t(children.size()) : count);
		MDLModelLoaderTestPut(bytes, size == -1 ? int32_t(data.size()) : size);
		bytes.insert(bytes.end(), data.begin(), data.end());
		for (const auto& child : children) bytes.insert(bytes.end(), child.begin(), child.end());
		return bytes;
	}

	std::vector<uint8_t> MDLModelLoaderTestInts(std::initializer_list<int32_t> values)
	{
		std::vector<uint8_t> bytes;
		for (int32_t value : values) MDLModelLoaderTestPut(bytes, value);
		return bytes;
	}

	// A node chunk with an identity matrix.
	std::vector<uint8_t> MDLModelLoaderTestNode(const std::vector<std::vector<uint8_t>>& children = {})
	{
		std::vector<uint8_t> matrix(64, 0);
		for (int d = 0; d < 4; ++d)
		{
			const float one = 1.0f;
			std::memcpy(matrix.data() + (d * 5) * 4, &one, 4);
		}
		return MDLModelLoaderTestChunk(2, matrix, children);
	}

	class MDLModelLoaderTest : public testing::Test
	{
	protected:
		std::shared_ptr<ModelBase> asset;
		std::vector<std::string> printed;

		bool Load(const std::vector<uint8_t>& bytes, int32_t flags = 0, const std::u16string& path = u"")
		{
			bool result = false;
			asset = std::make_shared<ModelBase>();
			auto loader = std::make_shared<MDLModelLoader>();
			printed = PrintedLines([&] { result = loader->Load(TextureTest::StreamOf(bytes, path), asset, flags); });
			return result;
		}

		// Through the engine's own list of model readers, as the asset reads a file.
		bool LoadFile(const std::string& name, int32_t flags = 0)
		{
			bool result = false;
			asset = std::make_shared<ModelBase>();
			const auto path = MDLModelLoaderTestFile(name);
			printed = PrintedLines([&] { result = asset->Load(ReadFile(TextureTest::Wide(path)), flags); });
			return result;
		}

		std::shared_ptr<Model> Top() const
		{
			return std::dynamic_pointer_cast<Model>(asset->model);
		}

		int Count(const std::string& line) const
		{
			return int(std::count(printed.begin(), printed.end(), line));
		}
	};
}

// Headers are read depth first, each chunk before its children and the next sibling after the
// last descendant, each checked against the bytes the file has before anything is made.
TEST_F(MDLModelLoaderTest, ChunkHeadersAreReadDepthFirstWithinTheFile)
{
	const auto grandchild = MDLModelLoaderTestChunk(12, {7});
	const auto first = MDLModelLoaderTestChunk(11, {5, 6}, {grandchild});
	const auto second = MDLModelLoaderTestChunk(13, {});
	const auto file = MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {first, second});
	auto stream = TextureTest::StreamOf(file);
	const auto root = MDLModelLoader::ReadChunk(*stream, int64_t(file.size()), 0);
	ASSERT_TRUE(root);
	EXPECT_EQ(root->datastart, 12);
	ASSERT_EQ(root->children.size(), 2u);
	EXPECT_EQ(root->children[0]->id, 11);
	EXPECT_EQ(root->children[0]->datastart, 28);
	EXPECT_EQ(root->children[0]->datasize, 2);
	ASSERT_EQ(root->children[0]->children.size(), 1u);
	EXPECT_EQ(root->children[0]->children[0]->datastart, 42);
	EXPECT_EQ(root->children[1]->datastart, 55);
	EXPECT_EQ(stream->GetPosition(), file.size());

	// A negative child count reads no children.
	const auto childless = MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {}, -3);
	auto again = TextureTest::StreamOf(childless);
	const auto alone = MDLModelLoader::ReadChunk(*again, int64_t(childless.size()), 0);
	ASSERT_TRUE(alone);
	EXPECT_TRUE(alone->children.empty());
}

// What is not a model file is declined without a word; a file whose headers break its bounds
// fails with one line before anything is allocated for them.
TEST_F(MDLModelLoaderTest, FilesThatCannotBeReadFail)
{
	EXPECT_FALSE(Load({1, 0, 0, 0, 0}));
	EXPECT_TRUE(printed.empty());
	EXPECT_FALSE(Load(MDLModelLoaderTestChunk(2, MDLModelLoaderTestInts({1}))));
	EXPECT_TRUE(printed.empty());

	std::vector<uint8_t> deep = MDLModelLoaderTestChunk(9, {});
	for (int n = 0; n < 70; ++n) deep = MDLModelLoaderTestChunk(9, {}, {deep});
	const struct
	{
		std::vector<uint8_t> file;
		const char* line;
	} cases[] = {
		// A header asking for 2 GiB of data in a file of 16 bytes.
		{MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {}, 0, 0x7FFFFFFF), "Error: Model file chunk reaches past the end of the file."},
		{MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {}, 0, -4), "Error: Model file chunk has a negative size."},
		{MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {}, 1000000), "Error: Model file chunk has more children than the file has room for."},
		{MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {deep}), "Error: Model file chunks nest deeper than the loader follows."},
		// The root chunk carries no version.
		{MDLModelLoaderTestChunk(1, {}), "Error: Model file chunk is shorter than what it holds."},
		// A vertex array claiming a billion positions in a chunk of 28 bytes.
		{MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {MDLModelLoaderTestNode({MDLModelLoaderTestChunk(10, {}, {MDLModelLoaderTestChunk(5, MDLModelLoaderTestInts({1000000000, 1, 0, 0, 0, 0, 0}))})})}),
			"Error: Model file chunk is shorter than what it holds."},
		// An index past the surface's vertices.
		{MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {MDLModelLoaderTestNode({MDLModelLoaderTestChunk(10, {}, {MDLModelLoaderTestChunk(6, MDLModelLoaderTestInts({3, 0, 7, 0, 1, 2}))})})}),
			"Error: Model file surface has an index past its vertices."},
	};
	for (const auto& c : cases)
	{
		EXPECT_FALSE(Load(c.file)) << c.line;
		EXPECT_EQ(Count(c.line), 1) << c.line;
		EXPECT_EQ(asset->model, nullptr) << c.line;
	}

	// Version 3 fails quietly, through LoadModel too.
	EXPECT_FALSE(LoadFile("Version3.mdl"));
	EXPECT_EQ(asset->model, nullptr);
	EXPECT_EQ(asset->version, 3);
}

// The node tree: colour from the matrix's fourth column, kids in the opposite of file order, a
// surface keeping its first texture coordinates, bones in their slots with their bind pose, a
// sequence of 120 keys at sixty a second; chunks under the wrong parent are skipped.
TEST_F(MDLModelLoaderTest, NodesSurfacesBonesAndKeysBuildTheTemplate)
{
	ASSERT_TRUE(LoadFile("Nodes.mdl"));
	const auto top = Top();
	ASSERT_NE(top, nullptr);
	EXPECT_TRUE(top->isAssetRoot);
	EXPECT_EQ(top->name, u"Top");
	EXPECT_EQ(asset->version, 1);
	const Vec4 color = top->GetColor();
	EXPECT_NEAR(color.x, 0.8f, 1e-6f);
	EXPECT_NEAR(color.y, 0.5f, 1e-6f);
	EXPECT_NEAR(color.z, 0.0f, 1e-6f);
	EXPECT_NEAR(color.w, 0.75f, 1e-6f);
	EXPECT_EQ(top->GetPosition(), Vec3(1, 2, 3));
	EXPECT_EQ(top->GetScale(), Vec3(1, 1, 1));
	ASSERT_EQ(top->kids.size(), 2u);
	EXPECT_EQ(top->kids[0]->name, u"B");
	EXPECT_EQ(top->kids[1]->name, u"A");
	// Animation keys turn occlusion culling on.
	EXPECT_TRUE(asset->occlusionculling);

	ASSERT_EQ(top->lods.at(0)->meshes.size(), 1u);
	const auto& mesh = *top->lods[0]->meshes[0];
	ASSERT_EQ(mesh.vertices.size(), 3u);
	EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
	EXPECT_EQ(mesh.vertices[1].position, Vec3(1, 0, 0));
	EXPECT_EQ(mesh.vertices[1].texcoords.x, 1.0f);
	EXPECT_EQ(mesh.vertices[2].texcoords.y, 1.0f);
	EXPECT_TRUE(mesh.skinned);
	EXPECT_EQ(mesh.vertices[0].boneindices[0], 1);
	EXPECT_EQ(mesh.vertices[0].boneweights, Vec4(255, 0, 0, 0));
	EXPECT_NEAR(mesh.vertices[0].tangent.Length(), 1.0f, 1e-5f);
	// The unknown chunk and the bone under the surface.
	EXPECT_EQ(Count("Unknown chunk in model file."), 2);

	ASSERT_NE(top->skeleton, nullptr);
	const auto& skeleton = *top->skeleton;
	ASSERT_EQ(skeleton.bones.size(), 6u);
	for (int slot : {2, 3, 4}) EXPECT_EQ(skeleton.bones[size_t(slot)], nullptr) << slot;
	EXPECT_EQ(skeleton.root, skeleton.bones[0]);
	EXPECT_EQ(skeleton.bones[0]->name, u"Hip");
	const auto& knee = *skeleton.bones[1];
	EXPECT_EQ(knee.name, u"Knee");
	EXPECT_EQ(skeleton.bones[5]->name, u"Toe");
	EXPECT_EQ(skeleton.animSkeleton->bones.at(5), skeleton.bones[5]->animBone);
	// The bind pose: the knee's inverse bind undoes its place a unit up.
	EXPECT_EQ(knee.matrix.t.xyz(), Vec3(0, 1, 0));
	EXPECT_EQ(knee.inverseBind.t.xyz(), Vec3(0, -1, 0));
	EXPECT_EQ(knee.animBone->inverseBind.t.xyz(), Vec3(0, -1, 0));
	ASSERT_EQ(knee.animations.size(), 1u);
	EXPECT_EQ(knee.animBone->sequences, knee.animations);
	const auto& walk = *knee.animations[0];
	ASSERT_EQ(walk.keyframes.size(), 120u);
	EXPECT_FLOAT_EQ(walk.length, 2.0f);
	EXPECT_NEAR(walk.keyframes[119].position.x, 1.0f, 1e-6f);
	for (const KeyFrame& key : walk.keyframes) EXPECT_EQ(key.scale, knee.scale);
	EXPECT_TRUE(walk.name.empty());

	// Version 2 names its sequences.
	ASSERT_TRUE(LoadFile("Walk.mdl"));
	EXPECT_EQ(Top()->skeleton->bones.at(0)->animations.at(0)->name, u"Walk");
	EXPECT_EQ(Top()->FindAnimation(u"walk"), 0);
}

// Without geometry the hierarchy, bones and animations are read but no mesh.
// The reversal is one step over the list, however many kids there are.
TEST_F(MDLModelLoaderTest, ManyKidsEndInTheOppositeOfFileOrder)
{
	std::vector<std::vector<uint8_t>> kids;
	for (int k = 0; k < 5000; ++k)
	{
		auto kid = MDLModelLoaderTestNode();
		const float x = float(k);
		// The matrix's fourth row, after the chunk's 12 header bytes, is the translation.
		std::memcpy(kid.data() + 12 + 48, &x, 4);
		kids.push_back(std::move(kid));
	}
	ASSERT_TRUE(Load(MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {MDLModelLoaderTestNode(kids)})));
	ASSERT_EQ(Top()->kids.size(), 5000u);
	for (size_t k = 0; k < 5000; ++k)
	{
		ASSERT_EQ(Top()->kids[k]->GetPosition().x, float(4999 - k)) << k;
		ASSERT_EQ(Top()->kids[k]->GetParent(), Top());
	}
}

TEST_F(MDLModelLoaderTest, NoGeometryKeepsTheRest)
{
	ASSERT_TRUE(LoadFile("Nodes.mdl", LOAD_NO_GEOMETRY));
	EXPECT_TRUE(Top()->lods.at(0)->meshes.empty());
	EXPECT_EQ(Top()->kids.size(), 2u);
	ASSERT_NE(Top()->skeleton, nullptr);
	EXPECT_EQ(Top()->skeleton->bones.at(1)->animations.size(), 1u);
}

// More than 8,000 indices in a surface turn occlusion culling on for the model's instances.
TEST_F(MDLModelLoaderTest, LargeIndexArraysTurnOcclusionCullingOn)
{
	for (const auto& [name, culled] : {std::pair{"Indices8000.mdl", false}, std::pair{"Indices8001.mdl", true}})
	{
		ASSERT_TRUE(LoadFile(name)) << name;
		EXPECT_EQ(asset->occlusionculling, culled) << name;
	}
}

namespace
{
	class MDLModelLoaderMaterialTest : public TextureTest::TempDirTest
	{
	};
}

// A mesh's material names a texture: the first material file found beside the value or the
// model under the texture's name, else the one named without the texture's suffix.
TEST_F(MDLModelLoaderMaterialTest, MaterialsAreFoundByTheTexturesName)
{
	std::vector<uint8_t> properties = MDLModelLoaderTestInts({1});
	for (const std::string text : {"material", "textures\\rock_diffuse.tex"}) properties.insert(properties.end(), text.c_str(), text.c_str() + text.size() + 1);
	std::vector<uint8_t> positions = MDLModelLoaderTestInts({3, 1, 0, 0});
	positions.resize(positions.size() + 36, 0);
	const auto file = MDLModelLoaderTestChunk(1, MDLModelLoaderTestInts({1}), {MDLModelLoaderTestNode({MDLModelLoaderTestChunk(10, {}, {MDLModelLoaderTestChunk(7, properties), MDLModelLoaderTestChunk(5, positions)})})});
	std::filesystem::create_directories(dir / "Models");
	const auto model = dir / "Models/rock.mdl";
	std::ofstream(model, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
	auto material = [&](const std::string& name) {
		const auto path = dir / "Models" / name;
		std::ofstream(path) << "diffuse=1,0,0,1\n";
		return TextureTest::Wide(path);
	};
	const WString fallback = material("rock.mat");
	const auto mesh = [&] {
		auto asset = std::make_shared<ModelBase>();
		PrintedLines([&] { EXPECT_TRUE(asset->Load(ReadFile(TextureTest::Wide(model)), 0)); });
		return std::dynamic_pointer_cast<Model>(asset->model)->lods.at(0)->meshes.at(0);
	};
	ASSERT_NE(mesh()->material, nullptr);
	EXPECT_EQ(mesh()->material->GetPath(), fallback);
	// A material of the texture's own name beside the model comes first.
	const WString own = material("rock_diffuse.mat");
	EXPECT_EQ(mesh()->material->GetPath(), own);
}
