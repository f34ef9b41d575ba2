#include "SceneFixture.h"

#include <cstdlib>
#include <string>

#include "GoldenFrame.h"

#include <Classes/Models/AnimBone.h>
#include <Classes/Models/AnimSkeleton.h>
#include <Classes/Models/Bone.h>
#include <Classes/Models/Sequence.h>
#include <Classes/Models/Skeleton.h>
#include <Classes/Rendering/Render/RenderSkeleton.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	const Vec4 SkinnedFrameBackground(0.2f, 0.3f, 0.4f, 1.0f);

	// The mean column of the strip's pixels in the highest row that shows any, less the centre.
	float SkinnedFrameTopOffset(const std::vector<uint8_t>& rgba, int width, int height)
	{
		for (int y = 0; y < height; ++y)
		{
			int count = 0;
			int sum = 0;
			for (int x = 0; x < width; ++x)
			{
				if (rgba[(size_t(y) * size_t(width) + size_t(x)) * 4] < 200) continue;
				++count;
				sum += x;
			}
			if (count > 0) return float(sum) / float(count) - float(width) * 0.5f;
		}
		return 0.0f;
	}

	// A strip two units high and half a unit wide standing on the origin, facing the camera (wound
	// clockwise as seen from it), skinned to a two-bone
	// skeleton: the lower bone at the foot, the upper one a unit up. Rows at or below y = 0.75 follow
	// the lower bone, rows at or above 1.25 the upper one, the row between both by halves.
	class SkinnedFrameTest : public SceneFixture
	{
	protected:
		std::shared_ptr<Skeleton> skeleton;
		std::shared_ptr<RenderMesh> strip;

		void TearDown() override
		{
			strip.reset();
			skeleton.reset();
			SceneFixture::TearDown();
		}

		// The upper bone turns about z from 0 to 90 degrees over one second.
		void MakeSkeleton()
		{
			skeleton = CreateSkeleton();
			auto root = CreateBone(skeleton, nullptr, 0, u"Root");
			auto upper = CreateBone(skeleton, root, 1, u"Upper");
			upper->position = Vec3(0.0f, 1.0f, 0.0f);
			skeleton->FinishBindPose();
			for (const auto& bone : skeleton->bones)
			{
				auto sequence = std::make_shared<Sequence>();
				sequence->length = 1.0f;
				for (float angle : {0.0f, 90.0f})
				{
					KeyFrame key;
					key.position = bone->position;
					if (bone == upper) key.rotation = Quat(Vec3(0.0f, 0.0f, angle));
					sequence->keyframes.push_back(key);
				}
				bone->animations.push_back(sequence);
				bone->animBone->sequences.push_back(sequence);
			}
		}

		void MakeStrip()
		{
			material = CreateMaterial();
			material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
			material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
			manager->Submit();
			ASSERT_NE(material->GetRenderMaterial()->shaderfamily, nullptr);
			strip = std::make_shared<RenderMesh>(manager);
			strip->Initialize();
			strip->SetMaterial(material->GetRenderMaterial());
			strip->SetSkinned(true);
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			const int rows = 9;
			for (int row = 0; row < rows; ++row)
			{
				const float y = 2.0f * float(row) / float(rows - 1);
				for (float x : {-0.25f, 0.25f})
				{
					GPUVertex vertex;
					vertex.position[0] = x;
					vertex.position[1] = y;
					vertex.tangentframe[3] = 127;
					const float upper = y <= 0.75f ? 0.0f : y >= 1.25f ? 1.0f : 0.5f;
					// Heaviest first; what the three leave of 1 is the fourth bone's.
					vertex.boneindices[0] = upper >= 0.5f ? 1 : 0;
					vertex.boneindices[1] = upper >= 0.5f ? 0 : 1;
					vertex.boneweights[0] = uint8_t(std::lround(std::max(upper, 1.0f - upper) * 255.0f));
					vertex.boneweights[1] = uint8_t(std::lround(std::min(upper, 1.0f - upper) * 255.0f));
					vertices.push_back(vertex);
				}
				if (row == 0) continue;
				const uint32_t base = uint32_t((row - 1) * 2);
				for (uint32_t index : {0u, 3u, 1u, 0u, 2u, 3u}) indices.push_back(base + index);
			}
			strip->SubmitGeometry(vertices, indices, Vec3(-0.25f, 0.0f, 0.0f), Vec3(0.25f, 2.0f, 0.0f), {});
			manager->FlushMeshUploads();
			RunCulling();
		}

		// The strip's node one unit below the camera's line and four ahead, with the skeleton.
		void AddStrip(const std::shared_ptr<RenderCamera>& camera)
		{
			auto node = std::make_shared<RenderNode>();
			node->SetWorld(world);
			node->AllocateInstance();
			node->SetSkeleton(skeleton->renderSkeleton);
			Move(*node, Vec3(0.0f, -1.0f, 4.0f));
			node->Interpolate(1.0f);
			held.push_back(node);
			auto& batch = CameraList(camera)->surfaceMaps[0][strip];
			batch = std::make_shared<Culling::SurfaceBatch>();
			batch->mesh = strip;
			batch->surface = strip->cullingsurface;
			batch->instanceIds.push_back(uint16_t(node->instanceIndex));
			batch->instanceCount = 1;
			RunCulling();
		}

		// The mirrors sampled at the time as an animation thread does, and their records in the
		// skeleton's row of a bone buffer handed to the renderer.
		void PoseAt(double milliseconds)
		{
			auto& mirror = *skeleton->animSkeleton;
			mirror.root->Animate(milliseconds, 1.0f, 0, true, 0);
			mirror.BuildBoneData(0);
			auto buffer = CreateBuffer(uint64_t(skeleton->id + 1) * 4096);
			buffer->PokeMem(uint64_t(skeleton->id) * 4096, mirror.boneData.data(), mirror.boneData.size() * 2);
			manager->UploadBufferTexture(buffer);
		}
	};
}

// The strip stands straight at the start of the sequence and bends its upper half a quarter turn
// to the left at half a second, on the full path's animated vertex stage.
TEST_F(SkinnedFrameTest, ATwoBoneStripBendsUnderItsSequence)
{
	MakeSkeleton();
	// The render twin learns its index as the render thread runs the skeleton's first command.
	manager->Submit();
	ASSERT_EQ(skeleton->renderSkeleton->index, skeleton->id);
	MakeStrip();
	auto camera = Camera(SkinnedFrameBackground);
	AddStrip(camera);
	for (const auto& [time, name] : {std::pair{0.0, "skinned-strip-0"}, std::pair{500.0, "skinned-strip-500"}})
	{
		PoseAt(time);
		// The first frame after an upload fills the texture; the next one draws with it.
		DrawFrame();
		const auto frame = FrameImage(DrawFrame());
		GoldenFrame::ExpectMatches(GoldenFrame::Image(frame, WIDTH, HEIGHT), name);
		// The engine's own matrices of the upper bone carry the strip's top where the frame shows it.
		const auto& upper = *skeleton->animSkeleton->bones[1];
		const Vec3 top = (upper.matrix * upper.inverseBind) * Vec3(0.0f, 2.0f, 0.0f);
		const float offset = SkinnedFrameTopOffset(frame, WIDTH, HEIGHT);
		if (time == 0.0)
		{
			EXPECT_NEAR(top.x, 0.0f, 1e-4f);
			EXPECT_NEAR(offset, 0.0f, 1.0f);
		}
		else
		{
			EXPECT_LT(top.x, -0.5f);
			EXPECT_LT(offset, -10.0f);
		}
	}
}
