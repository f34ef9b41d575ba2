#include "PipelineFixture.h"

#include <Classes/Rendering/Vulkan/RenderBuffer.h>
#include <Classes/Rendering/Vulkan/RenderPipeline.h>
#include <Classes/Rendering/Vulkan/RenderQuery.h>
#include <Classes/Rendering/Vulkan/RenderQueryPool.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using RenderQueryPoolTest = PipelineFixture;

	constexpr int32_t RenderQuerySize = 64;

	// A camera at the origin looking down +z with y up, a 90 degree field of view and a range
	// of 1 to 100, in Vulkan's clip space (y down, depth 0 to 1): a point's pixel column is
	// (x / z + 1) x 32 on the 64 x 64 target.
	Mat4 RenderQueryCamera()
	{
		constexpr float n = 1.0f, f = 100.0f;
		Mat4 m(0.0f);
		m.i.x = 1.0f;
		m.j.y = -1.0f;
		m.k.z = f / (f - n);
		m.k.w = 1.0f;
		m.t.z = -f * n / (f - n);
		return m;
	}

	Aabb RenderQueryBox(const Vec3& centre, float size)
	{
		const Vec3 half(size * 0.5f);
		return Aabb(centre - half, centre + half);
	}

	// A depth target, the pool and the one rendering both passes share: the depth is cleared and
	// a wall written into it first, and the queries are then tested against that depth.
	class RenderQueryScene
	{
	public:
		std::shared_ptr<RenderBuffer> target;
		std::shared_ptr<RenderQueryPool> pool;

		bool Make(const std::shared_ptr<RenderingThreadManager>& manager, uint32_t slots)
		{
			target = std::make_shared<RenderBuffer>(manager);
			if (!target->Initialize(0, RenderQuerySize, RenderQuerySize, 1, 0, true, 0, false, 1, 0, false)) return false;
			pool = std::make_shared<RenderQueryPool>();
			return pool->Initialize(manager, slots);
		}

		VkFormat DepthFormat() const { return VkFormat(target->depthtexture->format); }

		void BeginRendering(GPUDevice& device, const std::shared_ptr<GPUCommandBuffer>& commands, bool clear)
		{
			target->PrepareAttachments(commands, 0, 1);
			VkRenderingAttachmentInfo depth = target->depthattachment;
			depth.imageView = target->depthtexture->core->view;
			depth.imageLayout = target->depthtexture->GetLayout(0, 0);
			depth.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
			depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			depth.clearValue.depthStencil = {1.0f, 0};
			VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
			rendering.renderArea = {{0, 0}, {uint32_t(RenderQuerySize), uint32_t(RenderQuerySize)}};
			rendering.layerCount = 1;
			rendering.pDepthAttachment = &depth;
			const VkCommandBuffer handle = commands->GetHandle();
			device.vkCmdBeginRenderingKHR(handle, &rendering);
			const VkViewport viewport{0.0f, 0.0f, float(RenderQuerySize), float(RenderQuerySize), 0.0f, 1.0f};
			const VkRect2D scissor{{0, 0}, {uint32_t(RenderQuerySize), uint32_t(RenderQuerySize)}};
			vkCmdSetViewport(handle, 0, 1, &viewport);
			vkCmdSetScissor(handle, 0, 1, &scissor);
		}

		// The box written into depth with the pool's own shader.
		void DrawOccluder(const std::shared_ptr<GPUCommandBuffer>& commands, const Aabb& box)
		{
			RenderPipelineSettings settings;
			settings.shader = pool->shader;
			settings.colorAttachmentCount = 0;
			settings.depthFormat = uint32_t(DepthFormat());
			auto pipeline = pool->shader->GetPipeline(settings);
			ASSERT_TRUE(pipeline);
			const auto corners = RenderQueryPool::ClipCorners(box, Mat4(), RenderQueryCamera());
			const VkCommandBuffer handle = commands->GetHandle();
			vkCmdBindPipeline(handle, pipeline->bindpoint, pipeline->pipeline);
			const VkDeviceSize offset = 0;
			vkCmdBindVertexBuffers(handle, 0, 1, &pool->vertices->buffer, &offset);
			vkCmdSetDepthBias(handle, 0.0f, 0.0f, 0.0f);
			vkCmdPushConstants(handle, pipeline->layout, VK_SHADER_STAGE_ALL, 0, sizeof(corners), corners.data());
			vkCmdDraw(handle, 36, 1, 0, 0);
			commands->KeepAlive(pipeline);
		}
	};
}

TEST(RenderQueryTest, StatesFollowBeginEndAndReset)
{
	auto owner = std::make_shared<Object>();
	RenderQuery query(owner);
	EXPECT_EQ(query.owner.lock(), owner);
	EXPECT_EQ(query.GetState(), 0);
	EXPECT_FALSE(query.GetResult());
	EXPECT_EQ(query.bounds.min, Vec3());
	EXPECT_EQ(query.bounds.max, Vec3());
	EXPECT_EQ(query.GetSamples(), 0u);
	EXPECT_EQ(query.GetSlot(), 0);

	query.Begin();
	EXPECT_EQ(query.GetState(), 1);
	query.End();
	EXPECT_EQ(query.GetState(), 2);
	EXPECT_TRUE(query.visible);
	EXPECT_FALSE(query.GetResult()) << "ending a plain query sets no result";
	query.Reset();
	EXPECT_EQ(query.GetState(), 0);
	EXPECT_FALSE(query.done || query.visible || query.pending);

	// Done and not visible only when a tester says so.
	query.done = true;
	EXPECT_EQ(query.GetState(), 3);
	query.pending = true;
	EXPECT_EQ(query.GetState(), 1) << "pending wins over done";
}

TEST(RenderQueryTest, ARequestCopiesWhatItIsGivenAndHoldsItsOwnerWeakly)
{
	auto owner = std::make_shared<Object>();
	const Aabb box(Vec3(-1.0f, 2.0f, -3.0f), Vec3(4.0f, 5.0f, 6.0f));
	const Mat4 placed(Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 90.0f, 0.0f), Vec3(2.0f));
	RenderQueryRequest request(owner, box, 77, placed);
	EXPECT_EQ(request.bounds.min, box.min);
	EXPECT_EQ(request.bounds.max, box.max);
	EXPECT_EQ(request.bounds.center, box.center);
	EXPECT_EQ(request.bounds.size, box.size);
	EXPECT_FLOAT_EQ(request.bounds.radius, box.radius);
	EXPECT_EQ(request.transform, placed);
	EXPECT_EQ(request.value, 77);
	EXPECT_EQ(request.owner.lock(), owner);
	owner.reset();
	EXPECT_TRUE(request.owner.expired());
	EXPECT_EQ(RenderQueryRequest().transform, Mat4()) << "identity until set";
}

// A wall covering the left half of the view at a distance of 10, and boxes tested against it:
// behind it, in front of it, beside it, half behind its edge, outside the view, around the
// camera and reaching through it.
TEST_F(RenderQueryPoolTest, CountsTheSamplesOfEachBoxThatTheSceneDoesNotHide)
{
	RenderQueryScene scene;
	ASSERT_TRUE(scene.Make(manager, 16));
	device->FlushUploads();

	struct Case
	{
		const char* name;
		Aabb box;
		int32_t state;
		// -1: any number above 0.
		int64_t samples;
		// A box reaching behind the camera's plane is visible at once, without a slot.
		bool tested = true;
	};
	const std::vector<Case> cases = {
		{"behind the wall", RenderQueryBox(Vec3(-6.0f, 0.0f, 20.0f), 8.0f), 3, 0},
		{"in front of the wall", RenderQueryBox(Vec3(-2.0f, 0.0f, 6.0f), 2.0f), 2, -1},
		{"beside the wall", RenderQueryBox(Vec3(6.0f, 0.0f, 20.0f), 8.0f), 2, -1},
		// Centred on the view, its front face at 16 covers pixels 24 to 40 both ways, and the
		// wall's edge falls on column 32: 8 x 16 samples, the faces turned away not counted.
		{"across the wall's edge", RenderQueryBox(Vec3(0.0f, 0.0f, 20.0f), 8.0f), 2, 128},
		{"through the wall", RenderQueryBox(Vec3(-6.0f, 0.0f, 10.0f), 2.0f), 2, -1},
		{"outside the view", RenderQueryBox(Vec3(60.0f, 0.0f, 20.0f), 8.0f), 3, 0},
		{"around the camera", RenderQueryBox(Vec3(0.0f, 0.0f, 0.0f), 2.0f), 2, 0, false},
	};
	// The wall: x from -10 to 0 at depth 10 to 10.5, taller than the view.
	const Aabb wall(Vec3(-10.0f, -50.0f, 10.0f), Vec3(0.0f, 50.0f, 10.5f));
	// The box across the edge, moved clear of the wall by its transform.
	const Aabb straddling = cases[3].box;

	std::vector<std::shared_ptr<OcclusionQuery>> queries;
	for (const Case& c : cases)
	{
		queries.push_back(std::make_shared<OcclusionQuery>());
		queries.back()->bounds = c.box;
	}
	auto commands = Commands();
	scene.pool->Reset(commands);
	scene.BeginRendering(*device, commands, true);
	// Tested before the wall is drawn: nothing hides it yet.
	auto unhidden = std::make_shared<OcclusionQuery>();
	unhidden->bounds = cases[0].box;
	ASSERT_TRUE(scene.pool->Issue(commands, unhidden, Mat4(), RenderQueryCamera(), scene.DepthFormat()));
	scene.DrawOccluder(commands, wall);
	for (const auto& query : queries) ASSERT_TRUE(scene.pool->Issue(commands, query, Mat4(), RenderQueryCamera(), scene.DepthFormat()));
	// The box across the edge again, carried 4 to the right by its transform: clear of the wall.
	auto moved = std::make_shared<OcclusionQuery>();
	moved->bounds = straddling;
	ASSERT_TRUE(scene.pool->Issue(commands, moved, Mat4(Vec3(4.0f, 0.0f, 0.0f), Vec3(), Vec3(1.0f)), RenderQueryCamera(), scene.DepthFormat()));
	device->vkCmdEndRenderingKHR(commands->GetHandle());

	for (std::size_t i = 0; i < cases.size(); ++i)
	{
		EXPECT_EQ(queries[i]->GetState(), cases[i].tested ? 1 : 2) << cases[i].name;
		EXPECT_EQ(queries[i]->GetSlot(), cases[i].tested ? int32_t(i) + 1 : -1) << cases[i].name;
	}
	Run(*commands);
	EXPECT_EQ(scene.pool->Resolve(true), int32_t(cases.size()) + 1) << "the untested box was ended at once, the moved one now";

	ASSERT_TRUE(scene.pool->precise) << "lavapipe counts exact samples";
	EXPECT_EQ(unhidden->GetState(), 2);
	EXPECT_GT(unhidden->GetSamples(), 0u);
	for (std::size_t i = 0; i < cases.size(); ++i)
	{
		const Case& c = cases[i];
		const auto& query = queries[i];
		EXPECT_EQ(query->GetState(), c.state) << c.name;
		EXPECT_EQ(query->GetResult(), c.state == 2) << c.name;
		if (c.samples >= 0) EXPECT_EQ(int64_t(query->GetSamples()), c.samples) << c.name;
		else EXPECT_GT(query->GetSamples(), 0u) << c.name;
	}
	// Columns 32 to 48, all in front of the cleared depth.
	EXPECT_EQ(moved->GetState(), 2);
	EXPECT_EQ(moved->GetSamples(), 256u);
	EXPECT_EQ(scene.pool->Resolve(true), 0) << "ended queries are not ended again";
}

TEST_F(RenderQueryPoolTest, IssueRefusesWithoutAResetWhenFullAndWhilePending)
{
	RenderQueryScene scene;
	ASSERT_TRUE(scene.Make(manager, 2));
	device->FlushUploads();
	EXPECT_FALSE(std::make_shared<RenderQueryPool>()->Initialize(manager, 0));
	const Aabb box = RenderQueryBox(Vec3(0.0f, 0.0f, 20.0f), 8.0f);
	auto first = std::make_shared<OcclusionQuery>();
	auto second = std::make_shared<OcclusionQuery>();
	auto third = std::make_shared<OcclusionQuery>();
	for (const auto& query : {first, second, third}) query->bounds = box;

	auto commands = Commands();
	scene.BeginRendering(*device, commands, true);
	EXPECT_FALSE(scene.pool->Issue(commands, first, Mat4(), RenderQueryCamera(), scene.DepthFormat())) << "no reset recorded yet";
	EXPECT_EQ(first->GetState(), 0);
	device->vkCmdEndRenderingKHR(commands->GetHandle());

	scene.pool->Reset(commands);
	scene.BeginRendering(*device, commands, false);
	EXPECT_TRUE(scene.pool->Issue(commands, first, Mat4(), RenderQueryCamera(), scene.DepthFormat()));
	EXPECT_FALSE(scene.pool->Issue(commands, first, Mat4(), RenderQueryCamera(), scene.DepthFormat())) << "already pending";
	EXPECT_TRUE(scene.pool->Issue(commands, second, Mat4(), RenderQueryCamera(), scene.DepthFormat()));
	EXPECT_FALSE(scene.pool->Issue(commands, third, Mat4(), RenderQueryCamera(), scene.DepthFormat())) << "two slots";
	EXPECT_EQ(third->GetState(), 0);
	EXPECT_FALSE(scene.pool->Issue(commands, nullptr, Mat4(), RenderQueryCamera(), scene.DepthFormat()));
	device->vkCmdEndRenderingKHR(commands->GetHandle());
	Run(*commands);

	// A reset for the next pass drops the unanswered queries back to idle and frees the slots.
	commands = Commands();
	scene.pool->Reset(commands);
	EXPECT_EQ(first->GetState(), 0);
	EXPECT_EQ(second->GetSlot(), -1);
	scene.BeginRendering(*device, commands, false);
	EXPECT_TRUE(scene.pool->Issue(commands, third, Mat4(), RenderQueryCamera(), scene.DepthFormat()));
	EXPECT_EQ(third->GetSlot(), 0);
	device->vkCmdEndRenderingKHR(commands->GetHandle());
	Run(*commands);
	EXPECT_EQ(scene.pool->Resolve(true), 1);
	EXPECT_EQ(third->GetSamples(), 256u);
	EXPECT_EQ(first->GetState(), 0) << "dropped queries stay idle";
}
