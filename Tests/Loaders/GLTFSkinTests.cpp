#include <gtest/gtest.h>

#include <tiny_gltf.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Classes/Loaders/GLTFModelLoader.h"
#include "Classes/Math/TransformFunctions.h"
#include "Classes/Math/Vec4.h"
#include "Classes/Models/AnimBone.h"
#include "Classes/Models/Bone.h"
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
using Core::GLTFContent;
using Core::GLTFModelLoader;
using LoadersTest::PrintedLines;
using nlohmann::json;

namespace
{
	std::filesystem::path GLTFSkinTestFile(const std::string& name)
	{
		if (name.find('/') == std::string::npos) return std::filesystem::path(OrvexTest::SourceDir()) / "Tests/Data/Loaders" / (name + ".gltf");
		return std::filesystem::path(OrvexTest::TestDataDir()) / "gltf" / name;
	}

	std::string GLTFSkinTestText(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	// glTF's column-major matrices, as an independent check of the engine's row matrices.
	using GLTFSkinTestMatrix = std::array<double, 16>;

	GLTFSkinTestMatrix GLTFSkinTestMultiply(const GLTFSkinTestMatrix& a, const GLTFSkinTestMatrix& b)
	{
		GLTFSkinTestMatrix m{};
		for (int c = 0; c < 4; ++c)
			for (int r = 0; r < 4; ++r)
				for (int k = 0; k < 4; ++k) m[size_t(c * 4 + r)] += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
		return m;
	}

	GLTFSkinTestMatrix GLTFSkinTestLocal(const tinygltf::Node& node)
	{
		GLTFSkinTestMatrix m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		if (node.matrix.size() == 16)
		{
			std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
			return m;
		}
		const std::vector<double> q = node.rotation.size() == 4 ? node.rotation : std::vector<double>{0, 0, 0, 1};
		const double x = q[0], y = q[1], z = q[2], w = q[3];
		const double s[3] = {node.scale.size() == 3 ? node.scale[0] : 1.0, node.scale.size() == 3 ? node.scale[1] : 1.0, node.scale.size() == 3 ? node.scale[2] : 1.0};
		const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
			2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
		for (int c = 0; c < 3; ++c)
			for (int row = 0; row < 3; ++row) m[size_t(c * 4 + row)] = r[c * 3 + row] * s[c];
		if (node.translation.size() == 3)
			for (int row = 0; row < 3; ++row) m[size_t(12 + row)] = node.translation[size_t(row)];
		return m;
	}

	// Every node's global matrix, parents before kids.
	std::vector<GLTFSkinTestMatrix> GLTFSkinTestGlobals(const tinygltf::Model& model)
	{
		std::vector<GLTFSkinTestMatrix> globals(model.nodes.size());
		std::function<void(int, const GLTFSkinTestMatrix&)> walk = [&](int node, const GLTFSkinTestMatrix& parent) {
			globals[size_t(node)] = GLTFSkinTestMultiply(parent, GLTFSkinTestLocal(model.nodes[size_t(node)]));
			for (int kid : model.nodes[size_t(node)].children) walk(kid, globals[size_t(node)]);
		};
		for (int root : model.scenes[size_t(model.defaultScene < 0 ? 0 : model.defaultScene)].nodes) walk(root, GLTFSkinTestMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
		return globals;
	}

	// Element i of an accessor as doubles (floats, and unsigned shorts and bytes as integers).
	std::vector<double> GLTFSkinTestElement(const tinygltf::Model& model, int accessor, size_t i)
	{
		const auto& a = model.accessors[size_t(accessor)];
		const auto& view = model.bufferViews[size_t(a.bufferView)];
		const uint8_t* at = model.buffers[size_t(view.buffer)].data.data() + view.byteOffset + a.byteOffset + i * size_t(a.ByteStride(view));
		const int components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
		std::vector<double> values;
		for (int c = 0; c < components; ++c)
		{
			if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
			{
				float f;
				std::memcpy(&f, at + 4 * c, 4);
				values.push_back(f);
			}
			else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
			{
				uint16_t v;
				std::memcpy(&v, at + 2 * c, 2);
				values.push_back(v);
			}
			else values.push_back(at[c]);
		}
		return values;
	}

	tinygltf::Model GLTFSkinTestReference(const std::string& name)
	{
		tinygltf::TinyGLTF reader;
		tinygltf::Model model;
		std::string error, warning;
		EXPECT_TRUE(reader.LoadASCIIFromFile(&model, &error, &warning, GLTFSkinTestFile(name).string())) << name << ": " << error;
		return model;
	}

	class GLTFSkinTest : public testing::Test
	{
	protected:
		std::shared_ptr<GLTFModelLoader> loader = std::make_shared<GLTFModelLoader>();
		std::shared_ptr<ModelBase> asset;
		GLTFContent content;
		std::vector<std::string> printed;

		bool Load(const std::string& text, const std::u16string& path = u"")
		{
			bool result = false;
			content = GLTFContent();
			asset = std::make_shared<ModelBase>();
			const std::vector<uint8_t> bytes(text.begin(), text.end());
			printed = PrintedLines([&] { result = loader->Read(TextureTest::StreamOf(bytes, path), *asset, 0, content) && loader->Build(*asset, 0, content); });
			return result;
		}

		bool LoadFile(const std::string& name)
		{
			const auto path = GLTFSkinTestFile(name);
			return Load(GLTFSkinTestText(path), TextureTest::Wide(path));
		}

		std::shared_ptr<Model> Top() const
		{
			return std::dynamic_pointer_cast<Model>(asset->model);
		}

		std::shared_ptr<Mesh> SkinnedMesh() const
		{
			for (const auto& mesh : Top()->lods.at(0)->meshes)
			{
				if (mesh->skinned) return mesh;
			}
			return nullptr;
		}

		bool Printed(const std::string& line) const
		{
			return std::count(printed.begin(), printed.end(), line) == 1;
		}
	};
}

// The skins' joints and inverse bind matrices, and the animation keys, agree with what tinygltf
// reads from the same files, X mirrored: m1, m2, m4, m8 and m12 of each matrix and x of each
// translation negated.
TEST_F(GLTFSkinTest, SkinsAndKeysAgreeWithAnIndependentReader)
{
	for (const std::string name : {"SimpleSkin/SimpleSkin.gltf", "RiggedSimple/RiggedSimple.gltf", "AnimationKeys"})
	{
		SCOPED_TRACE(name);
		const tinygltf::Model reference = GLTFSkinTestReference(name);
		ASSERT_TRUE(LoadFile(name));
		ASSERT_EQ(content.skins.size(), reference.skins.size());
		for (size_t s = 0; s < reference.skins.size(); ++s)
		{
			const auto& skin = reference.skins[s];
			EXPECT_EQ(content.skins[s], skin.joints);
			ASSERT_EQ(content.skinmatrices[s].size(), skin.joints.size());
			for (size_t k = 0; k < skin.joints.size(); ++k)
			{
				const std::vector<double> m = GLTFSkinTestElement(reference, skin.inverseBindMatrices, k);
				const float* ours = &content.skinmatrices[s][k].i.x;
				for (int e = 0; e < 16; ++e)
				{
					const bool mirrored = e == 1 || e == 2 || e == 4 || e == 8 || e == 12;
					EXPECT_FLOAT_EQ(ours[e], float(mirrored ? -m[size_t(e)] : m[size_t(e)])) << k << " element " << e;
				}
			}
		}
		ASSERT_EQ(content.animationlist.size(), reference.animations.size());
		for (size_t a = 0; a < reference.animations.size(); ++a)
		{
			for (const auto& channel : content.animationlist[a].channels)
			{
				// The kept channel of that node and path in the reference.
				const char* path = channel.path == Core::GLTF_PATH_ROTATION ? "rotation" : channel.path == Core::GLTF_PATH_SCALE ? "scale" : "translation";
				const tinygltf::AnimationChannel* match = nullptr;
				for (const auto& candidate : reference.animations[a].channels)
				{
					if (candidate.target_node == channel.node && candidate.target_path == path) match = &candidate;
				}
				ASSERT_NE(match, nullptr) << a << " " << path;
				const auto& sampler = reference.animations[a].samplers[size_t(match->sampler)];
				ASSERT_EQ(channel.times.size(), reference.accessors[size_t(sampler.input)].count);
				for (size_t i = 0; i < channel.times.size(); ++i)
				{
					EXPECT_FLOAT_EQ(channel.times[i], float(GLTFSkinTestElement(reference, sampler.input, i)[0]));
					if (reference.accessors[size_t(sampler.output)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT) continue;
					const std::vector<double> value = GLTFSkinTestElement(reference, sampler.output, i);
					for (size_t c = 0; c < value.size(); ++c) EXPECT_FLOAT_EQ((&channel.values[i].x)[c], float(value[c]));
				}
			}
		}
	}
}

// In the rest pose the skinned mesh lies where glTF's own skinning puts it (each vertex through
// its joints' global and inverse bind matrices, by its weights), in the space of the top model,
// while every bone's record is the identity. RiggedSimple's single root turns its scene a
// quarter about X, so a mesh posed in world space instead of the top's would show it.
TEST_F(GLTFSkinTest, SkinnedMeshesRestWhereGltfSkinningPutsThem)
{
	for (const std::string name : {"SimpleSkin/SimpleSkin.gltf", "RiggedSimple/RiggedSimple.gltf"})
	{
		SCOPED_TRACE(name);
		const tinygltf::Model reference = GLTFSkinTestReference(name);
		ASSERT_TRUE(LoadFile(name));
		const auto globals = GLTFSkinTestGlobals(reference);
		const auto& roots = reference.scenes[0].nodes;
		// The top's space: the single root's global matrix, or the world for several roots.
		const Mat4 top = roots.size() == 1 ? Top()->GetMatrix(true) : Mat4();
		const auto& skin = reference.skins[0];
		const auto& primitive = reference.meshes[0].primitives[0];
		const auto mesh = SkinnedMesh();
		ASSERT_NE(mesh, nullptr);
		const size_t count = reference.accessors[size_t(primitive.attributes.at("POSITION"))].count;
		ASSERT_EQ(mesh->vertices.size(), count);
		for (size_t v = 0; v < count; ++v)
		{
			const auto p = GLTFSkinTestElement(reference, primitive.attributes.at("POSITION"), v);
			const auto joints = GLTFSkinTestElement(reference, primitive.attributes.at("JOINTS_0"), v);
			const auto weights = GLTFSkinTestElement(reference, primitive.attributes.at("WEIGHTS_0"), v);
			double world[3] = {0, 0, 0};
			for (int k = 0; k < 4; ++k)
			{
				if (weights[size_t(k)] == 0.0) continue;
				const int joint = int(joints[size_t(k)]);
				const auto ibm = GLTFSkinTestElement(reference, skin.inverseBindMatrices, size_t(joint));
				GLTFSkinTestMatrix inverse;
				std::copy(ibm.begin(), ibm.end(), inverse.begin());
				const auto m = GLTFSkinTestMultiply(globals[size_t(skin.joints[size_t(joint)])], inverse);
				for (int r = 0; r < 3; ++r) world[r] += weights[size_t(k)] * (m[size_t(r)] * p[0] + m[size_t(4 + r)] * p[1] + m[size_t(8 + r)] * p[2] + m[size_t(12 + r)]);
			}
			// glTF's world in the engine's space, then into the top's.
			const Vec3 expected = TransformPoint(Vec3(float(-world[0]), float(world[1]), float(world[2])), Mat4(), top);
			EXPECT_NEAR(mesh->vertices[v].position.x, expected.x, 2e-3f) << v;
			EXPECT_NEAR(mesh->vertices[v].position.y, expected.y, 2e-3f) << v;
			EXPECT_NEAR(mesh->vertices[v].position.z, expected.z, 2e-3f) << v;
		}
		const auto& skeleton = *Top()->skeleton;
		for (const int joint : skin.joints)
		{
			const auto& bone = skeleton.bones.at(size_t(joint));
			ASSERT_NE(bone, nullptr);
			EXPECT_EQ(bone->id, joint);
			const Mat4 record = bone->matrix * bone->inverseBind;
			const Mat4 identity;
			for (int e = 0; e < 16; ++e) EXPECT_NEAR((&record.i.x)[e], (&identity.i.x)[e], 1e-5f);
		}
	}
}

// SimpleSkin: a bone per node under a root for its two top nodes, one sequence per bone for its
// one animation, timed by the last key, and the merged model has no kids left.
TEST_F(GLTFSkinTest, SimpleSkinGetsABoneTreeAndItsAnimation)
{
	ASSERT_TRUE(LoadFile("SimpleSkin/SimpleSkin.gltf"));
	const auto top = Top();
	ASSERT_NE(top->skeleton, nullptr);
	EXPECT_TRUE(top->kids.empty());
	const auto& skeleton = *top->skeleton;
	ASSERT_EQ(skeleton.bones.size(), 3u);
	// Several roots: the root bone stands for the top, which is no node.
	EXPECT_EQ(skeleton.root->id, -1);
	ASSERT_EQ(skeleton.root->kids.size(), 2u);
	EXPECT_EQ(skeleton.root->kids[0], skeleton.bones[0]);
	EXPECT_EQ(skeleton.root->kids[1], skeleton.bones[1]);
	ASSERT_EQ(skeleton.bones[1]->kids.size(), 1u);
	EXPECT_EQ(skeleton.bones[1]->kids[0], skeleton.bones[2]);
	EXPECT_EQ(skeleton.bones[1]->position, Vec3(0, 1, 0));
	EXPECT_EQ(top->CountAnimations(), 1);
	for (const auto& bone : {skeleton.root, skeleton.bones[0], skeleton.bones[1], skeleton.bones[2]})
	{
		ASSERT_EQ(bone->animations.size(), 1u);
		EXPECT_EQ(bone->animBone->sequences, bone->animations);
		EXPECT_FLOAT_EQ(bone->animations[0]->length, 5.5f);
		EXPECT_EQ(bone->animations[0]->speed, 1.0f);
	}
	// Twelve times: thirteen keys at 5.5 / 12 s steps. Key 3 (1.375 s) lies between the file's
	// keys at 1 and 1.5 s, both a quarter turn about Z, which turns (0, 1, 0) to (-1, 0, 0) in
	// glTF's space: (1, 0, 0) in the engine's mirrored one.
	const auto& keys = skeleton.bones[2]->animations[0]->keyframes;
	ASSERT_EQ(keys.size(), 13u);
	EXPECT_NEAR(keys[0].rotation.w, 1.0f, 1e-6f);
	Mat4 turn;
	turn.MakeTransform(Vec3(), keys[3].rotation, Vec3(1.0f));
	const Vec3 tip = turn * Vec3(0, 1, 0);
	EXPECT_NEAR(tip.x, 1.0f, 1e-3f);
	EXPECT_NEAR(tip.y, 0.0f, 1e-3f);
}

// Each animation becomes a sequence on every bone, resampled at frames + 1 equal steps over its
// last time; translations and rotations mirrored, scales left out, and what cannot be read
// printed and skipped.
TEST_F(GLTFSkinTest, AnimationsResampleIntoOneSequencePerBone)
{
	ASSERT_TRUE(LoadFile("AnimationKeys"));
	const auto& skeleton = *Top()->skeleton;
	ASSERT_EQ(skeleton.bones.size(), 2u);
	const auto& root = skeleton.bones[0];
	const auto& mover = skeleton.bones[1];
	EXPECT_EQ(skeleton.root, root);
	EXPECT_EQ(mover->position, Vec3(0, 0.5f, 0));
	EXPECT_EQ(Top()->FindAnimation(u"shorts"), 1);
	for (const auto& bone : {root, mover})
	{
		ASSERT_EQ(bone->animations.size(), 4u);
		EXPECT_EQ(bone->animBone->sequences, bone->animations);
	}

	// "Slide": times 0, 1, 2 with x = 1, 2, 3; one rotation key; a scale channel.
	const auto& slide = *mover->animations[0];
	EXPECT_EQ(slide.name, u"Slide");
	EXPECT_FLOAT_EQ(slide.length, 2.0f);
	ASSERT_EQ(slide.keyframes.size(), 4u);
	const float xs[] = {-1.0f, -5.0f / 3.0f, -7.0f / 3.0f, -3.0f};
	for (size_t i = 0; i < 4; ++i)
	{
		const KeyFrame& key = slide.keyframes[i];
		EXPECT_NEAR(key.position.x, xs[i], 1e-5f) << i;
		EXPECT_EQ(key.position.y, 0.0f);
		EXPECT_NEAR(key.rotation.x, -0.7071f, 1e-6f);
		EXPECT_NEAR(key.rotation.w, 0.7071f, 1e-6f);
		EXPECT_EQ(key.scale, 1.0f);
	}
	// The root bone's keys hold its rest pose.
	ASSERT_EQ(root->animations[0]->keyframes.size(), 4u);
	EXPECT_EQ(root->animations[0]->keyframes[3].position, Vec3());

	// "Shorts": normalised shorts -32767 and 32767 read as -1 and 1 (x then mirrored).
	const auto& shorts = mover->animations[1]->keyframes;
	ASSERT_EQ(shorts.size(), 3u);
	EXPECT_FLOAT_EQ(shorts[0].rotation.x, 1.0f);
	EXPECT_FLOAT_EQ(shorts[2].rotation.w, 1.0f);
	EXPECT_TRUE(Printed("Unsupported animation type \"weights\""));

	// "Cubic": three values a time do not match; the times still set the length, the keys stay
	// at rest.
	// Printed for "NoTime" too, whose two values meet no time.
	EXPECT_EQ(std::count(printed.begin(), printed.end(), "Error: Keyframe time and frame count do not match."), 2);
	const auto& cubic = *mover->animations[2];
	ASSERT_EQ(cubic.keyframes.size(), 4u);
	EXPECT_EQ(cubic.keyframes[2].position, Vec3(0, 0.5f, 0));

	// "NoTime": no time is readable; one key at rest.
	EXPECT_TRUE(Printed("Error: Invalid keyframe time component type (5123)"));
	const auto& none = *mover->animations[3];
	ASSERT_EQ(none.keyframes.size(), 1u);
	EXPECT_EQ(none.keyframes[0].position, Vec3(0, 0.5f, 0));
	EXPECT_EQ(none.speed, 1.0f);

	// The weights warning is the program run's first only.
	ASSERT_TRUE(LoadFile("AnimationKeys"));
	EXPECT_EQ(std::count(printed.begin(), printed.end(), "Unsupported animation type \"weights\""), 0);
}

// Every bone holds a sequence per animation: a thousand empty animations over a thousand nodes
// would ask for a million, and end the load once they pass the key-frame budget instead.
TEST_F(GLTFSkinTest, EmptyAnimationsOverManyNodesEndTheLoadPastTheBudget)
{
	auto document = [](int nodes, int animations) {
		json d = {{"asset", {{"version", "2.0"}}}, {"scene", 0}, {"scenes", {{{"nodes", {0}}}}}};
		json children = json::array();
		for (int n = 1; n < nodes; ++n) children.push_back(n);
		d["nodes"] = json::array({{{"children", children}}});
		for (int n = 1; n < nodes; ++n) d["nodes"].push_back(json::object());
		d["animations"] = json::array();
		for (int a = 0; a < animations; ++a) d["animations"].push_back({{"channels", json::array()}, {"samplers", json::array()}});
		return d.dump();
	};
	ASSERT_TRUE(Load(document(1000, 10)));
	EXPECT_EQ(Top()->skeleton->root->animations.size(), 10u);
	// Each animation costs 1,001 sequences of nine key frames' charge (one key and the record's
	// eight); the 466th passes the 4,194,304.
	EXPECT_FALSE(Load(document(1000, 1000)));
	EXPECT_EQ(printed, std::vector<std::string>{"Error: glTF animation 465 needs more key frames than the loader makes."});
	EXPECT_EQ(asset->model, nullptr);
}

// Channels and skins naming what is not there are skipped with one line each; the load goes on.
TEST_F(GLTFSkinTest, ReferencesOutsideTheirListsAreSkipped)
{
	json document = json::parse(GLTFSkinTestText(GLTFSkinTestFile("AnimationKeys")));
	auto& channels = document["animations"][0]["channels"];
	channels.push_back({{"sampler", 7}, {"target", {{"node", 1}, {"path", "translation"}}}});
	channels.push_back({{"sampler", 0}, {"target", {{"node", 9}, {"path", "translation"}}}});
	document["animations"][0]["samplers"].push_back({{"input", 40}, {"output", 1}});
	channels.push_back({{"sampler", 3}, {"target", {{"node", 1}, {"path", "translation"}}}});
	ASSERT_TRUE(Load(document.dump()));
	EXPECT_TRUE(Printed("Error: glTF animation 0 channel 3 names no sampler 7."));
	EXPECT_TRUE(Printed("Error: glTF animation 0 channel 4 names no node 9."));
	EXPECT_TRUE(Printed("Error: glTF animation 0 channel 5 names no accessor 40."));
	EXPECT_EQ(Top()->skeleton->bones[1]->animations[0]->keyframes.size(), 4u);

	// Inverse bind matrices of the wrong kind: the joints take the identity.
	document = json::parse(GLTFSkinTestText(GLTFSkinTestFile("FarJoint")));
	for (const auto& [accessor, line] : std::vector<std::pair<int, std::string>>{
			 {0, "Error: Skin inverse bind matrices must be stored as a Mat4 value."}, {9, "Error: glTF skin 0 names no accessor 9."}})
	{
		document["skins"][0]["inverseBindMatrices"] = accessor;
		ASSERT_TRUE(Load(document.dump()));
		EXPECT_TRUE(Printed(line)) << line;
		ASSERT_NE(SkinnedMesh(), nullptr);
	}
}

// A joint on node 300 cannot be named by a vertex's one-byte bone index: its weight goes to the
// other joint, with the missing bone's warning, instead of binding the vertex to node 44.
TEST_F(GLTFSkinTest, JointsPastTheBoneSlotsGiveTheirWeightToTheOthers)
{
	ASSERT_TRUE(LoadFile("FarJoint"));
	EXPECT_TRUE(Printed("Bone 300 is missing."));
	const auto mesh = SkinnedMesh();
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->vertices.size(), 3u);
	for (const Vertex& vertex : mesh->vertices)
	{
		EXPECT_EQ(vertex.boneindices[0], 1);
		EXPECT_EQ(vertex.boneweights, Vec4(255, 0, 0, 0));
	}
	// Without inverse bind matrices the vertices are given in the joint's space: node 1 stands
	// a unit up.
	EXPECT_EQ(mesh->vertices[1].position, Vec3(-1, 1, 0));
	EXPECT_EQ(Top()->skeleton->bones.size(), 2u);
}

// A file with an animation and no skin: its node meshes move to the top, bound whole to their
// node's bone, and the emptied nodes leave; an animated node's bone carries its keys.
TEST_F(GLTFSkinTest, AnimatedNodesMoveTheirMeshesToTheTop)
{
	const tinygltf::Model reference = GLTFSkinTestReference("BoxAnimated/BoxAnimated.gltf");
	ASSERT_TRUE(LoadFile("BoxAnimated/BoxAnimated.gltf"));
	const auto top = Top();
	ASSERT_NE(top->skeleton, nullptr);
	EXPECT_TRUE(top->kids.empty());
	const auto& meshes = top->lods.at(0)->meshes;
	ASSERT_EQ(meshes.size(), 2u);
	std::set<int> bones;
	for (const auto& mesh : meshes)
	{
		EXPECT_TRUE(mesh->skinned);
		ASSERT_FALSE(mesh->vertices.empty());
		bones.insert(mesh->vertices[0].boneindices[0]);
		EXPECT_EQ(mesh->vertices.back().boneweights, Vec4(255, 0, 0, 0));
	}
	// Node 2 holds the inner box, node 3 the outer one.
	EXPECT_EQ(bones, (std::set<int>{2, 3}));
	// Node 0 slides: its translation keys, mirrored, at the animation's first and last key.
	const auto& slide = top->skeleton->bones.at(0)->animations.at(0)->keyframes;
	const auto& sampler = reference.animations[0].samplers[1];
	const auto first = GLTFSkinTestElement(reference, sampler.output, 0);
	const auto last = GLTFSkinTestElement(reference, sampler.output, reference.accessors[size_t(sampler.output)].count - 1);
	EXPECT_NEAR(slide.front().position.x, -first[0], 1e-5);
	EXPECT_NEAR(slide.back().position.y, last[1], 1e-5);
	EXPECT_EQ(top->skeleton->root->animations.size(), 1u);
}

// A single root node that rests turned and shifted and is animated itself: its own triangle
// follows its bone, which moves it from where the root model already stands, so the node's
// transform counts once.
TEST_F(GLTFSkinTest, AnimatedSingleRootMovesItsMeshesFromWhereItRests)
{
	const tinygltf::Model reference = GLTFSkinTestReference("AnimatedTriangle/AnimatedTriangle.gltf");
	json document = json::parse(GLTFSkinTestText(GLTFSkinTestFile("AnimatedTriangle/AnimatedTriangle.gltf")));
	document["nodes"][0]["rotation"] = {0.0, 0.70710678, 0.0, 0.70710678};
	document["nodes"][0]["translation"] = {1.0, 2.0, 0.0};
	ASSERT_TRUE(Load(document.dump()));
	const auto top = Top();
	ASSERT_NE(top->skeleton, nullptr);
	const auto mesh = SkinnedMesh();
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->vertices.size(), 3u);
	EXPECT_EQ(mesh->vertices[0].boneindices[0], 0);

	const auto& keys = top->skeleton->root->animations.at(0)->keyframes;
	const auto& sampler = reference.animations[0].samplers[0];
	const size_t last = reference.accessors[size_t(sampler.output)].count - 1;
	for (const auto& [frame, element] : {std::pair{size_t(0), size_t(0)}, std::pair{keys.size() - 1, last}})
	{
		SCOPED_TRACE(frame);
		// Where the file puts the vertex at that key: the node's translation and the keyed turn.
		const auto q = GLTFSkinTestElement(reference, sampler.output, element);
		const Mat4 expected(Vec3(-1, 2, 0), Quat(-float(q[0]), float(q[1]), float(q[2]), float(q[3])), Vec3(1));
		const KeyFrame& key = keys[frame];
		const Mat4 drawn = top->GetMatrix(true) * Mat4(key.position, key.rotation, Vec3(key.scale));
		for (const Vertex& vertex : mesh->vertices)
		{
			const Vec3 a = TransformPoint(vertex.position, drawn, Mat4());
			const Vec3 b = TransformPoint(vertex.position, expected, Mat4());
			EXPECT_NEAR(a.x, b.x, 1e-4f);
			EXPECT_NEAR(a.y, b.y, 1e-4f);
			EXPECT_NEAR(a.z, b.z, 1e-4f);
		}
	}
}
