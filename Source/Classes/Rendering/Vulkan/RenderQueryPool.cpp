/*
 * Tests boxes for occlusion by drawing them against a depth buffer and counting the samples that
 * pass, one Vulkan query slot for each box drawn. A pass records Reset, then an Issue for each
 * box, which projects its corners and either draws them inside a query or settles the box at once
 * as visible. Resolve later reads the counts back into the query objects. The issued list ties the
 * steps together: a query's position in it is its slot, so its order must hold from Issue to
 * Resolve.
 */
#include "RenderQueryPool.h"

#include "../../Files/Print.h"
#include <cstring>

#include "../Render/GPUGeometry.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUDevice.h"
#include "GPUMemoryAllocator.h"
#include "RenderPassSources.h"
#include "RenderPipeline.h"
#include "RenderPipelineSettings.h"
#include "RenderShader.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		// The row vector (p, 1) times the matrix, w kept.
		Vec4 RenderQueryPoolApply(const Mat4& m, const Vec4& p)
		{
			return Vec4(p.x * m.i.x + p.y * m.j.x + p.z * m.k.x + p.w * m.t.x, p.x * m.i.y + p.y * m.j.y + p.z * m.k.y + p.w * m.t.y,
				p.x * m.i.z + p.y * m.j.z + p.z * m.k.z + p.w * m.t.z, p.x * m.i.w + p.y * m.j.w + p.z * m.k.w + p.w * m.t.w);
		}
	}

	OcclusionQuery::OcclusionQuery(const std::shared_ptr<Object>& owner) : RenderQuery(owner)
	{
		classname = "OcclusionQuery";
	}

	uint64_t OcclusionQuery::GetSamples()
	{
		return samples;
	}

	int32_t OcclusionQuery::GetSlot()
	{
		return slot;
	}

	void OcclusionQuery::Reset()
	{
		RenderQuery::Reset();
		samples = 0;
		slot = -1;
	}

	RenderQueryPool::RenderQueryPool()
	{
		classname = "RenderQueryPool";
	}

	RenderQueryPool::~RenderQueryPool()
	{
		if (pool != VK_NULL_HANDLE && device) vkDestroyQueryPool(device->device, pool, nullptr);
	}

	bool RenderQueryPool::Initialize(const std::shared_ptr<RenderingThreadManager>& manager, uint32_t count)
	{
		if (!manager || !manager->device || count == 0 || pool != VK_NULL_HANDLE) return false;
		shader = LoadBuiltinShader(manager, u"Shaders/QueryBox.vert.spv", WString());
		if (!shader) return false;
		device = manager->device;
		// The 36 vertices a box is drawn with, in the device's vertex layout.
		constexpr uint64_t VertexBytes = 36 * sizeof(GPUVertex);
		vertices = std::make_shared<GPUBuffer>(device, false);
		if (!vertices->Initialize(VertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, GPUMemoryAllocator::CPU_ONLY)) return false;
		void* mapped = nullptr;
		GPUDevice::CheckVkResult(device->allocator->Map(vertices->allocation, &mapped));
		std::memset(mapped, 0, VertexBytes);
		device->allocator->Unmap(vertices->allocation);
		// The query pool is created last, so a first call that returns false leaves pool null and
		// Initialize can be called again.
		VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
		info.queryType = VK_QUERY_TYPE_OCCLUSION;
		info.queryCount = count;
		GPUDevice::CheckVkResult(vkCreateQueryPool(device->device, &info, nullptr, &pool));
		capacity = count;
		precise = device->enabledfeatures.occlusionQueryPrecise == VK_TRUE;
		return true;
	}

	void RenderQueryPool::Reset(const std::shared_ptr<GPUCommandBuffer>& commands)
	{
		Assert(pool != VK_NULL_HANDLE && commands != nullptr);
		for (const auto& query : issued)
		{
			// Only unanswered queries are reset; finished ones keep their result after leaving the
			// list.
			if (query && query->pending) query->Reset();
		}
		issued.clear();
		vkCmdResetQueryPool(commands->GetHandle(), pool, 0, capacity);
		commands->KeepAlive(CastTo<RenderQueryPool>());
		resetRecorded = true;
	}

	bool RenderQueryPool::Issue(const std::shared_ptr<GPUCommandBuffer>& commands, const std::shared_ptr<OcclusionQuery>& query, const Mat4& transform,
		const Mat4& viewprojection, VkFormat depthformat, int32_t samples)
	{
		Assert(pool != VK_NULL_HANDLE && commands != nullptr);
		if (!query || query->pending || !resetRecorded || issued.size() >= capacity) return false;
		const std::array<Vec4, 8> corners = ClipCorners(query->bounds, transform, viewprojection);
		for (const Vec4& corner : corners)
		{
			// Written as a test for w above zero, so a NaN corner also counts as visible. One such
			// corner settles the box with state 2, no samples and slot -1, and takes no place in
			// the pool.
			if (corner.w > 0.0f) continue;
			query->Reset();
			query->Begin();
			query->End();
			query->result = true;
			return true;
		}

		RenderPipelineSettings settings;
		settings.shader = shader;
		settings.colorAttachmentCount = 0;
		settings.depthFormat = uint32_t(depthformat);
		// The faces turned away are culled, so each covered pixel counts once.
		settings.depthWrite = false;
		settings.samples = samples;
		const auto pipeline = shader->GetPipeline(settings);
		if (!pipeline) return false;

		// Reset writes -1 to slot, so it comes before the slot is assigned. The first query drawn
		// after a pool Reset gets slot 0, the next slot 1.
		query->Reset();
		query->slot = int32_t(issued.size());
		issued.push_back(query);
		const VkCommandBuffer handle = commands->GetHandle();
		vkCmdBindPipeline(handle, pipeline->bindpoint, pipeline->pipeline);
		const VkDeviceSize offset = 0;
		vkCmdBindVertexBuffers(handle, 0, 1, &vertices->buffer, &offset);
		vkCmdSetDepthBias(handle, 0.0f, 0.0f, 0.0f);
		vkCmdPushConstants(handle, pipeline->layout, VK_SHADER_STAGE_ALL, 0, sizeof(corners), corners.data());
		// Asking for precise counts is valid only with the device feature on; without it any
		// non-zero count may stand for visible, which is all Resolve tests.
		vkCmdBeginQuery(handle, pool, uint32_t(query->slot), precise ? VK_QUERY_CONTROL_PRECISE_BIT : 0);
		vkCmdDraw(handle, 36, 1, 0, 0);
		vkCmdEndQuery(handle, pool, uint32_t(query->slot));
		commands->KeepAlive(pipeline);
		commands->KeepAlive(CastTo<RenderQueryPool>());
		query->Begin();
		return true;
	}

	int32_t RenderQueryPool::Resolve(bool wait)
	{
		if (issued.empty()) return 0;
		// A count and its availability word per slot.
		std::vector<uint64_t> words(issued.size() * 2);
		VkQueryResultFlags flags = VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT;
		if (wait) flags |= VK_QUERY_RESULT_WAIT_BIT;
		const VkResult status = vkGetQueryPoolResults(device->device, pool, 0, uint32_t(issued.size()), words.size() * sizeof(uint64_t), words.data(),
			2 * sizeof(uint64_t), flags);
		// Not ready is a normal answer when wait is off: some slots have no count yet. Their
		// availability words are zero and the loop passes over them.
		if (status != VK_NOT_READY) GPUDevice::CheckVkResult(status);
		int32_t ended = 0;
		for (std::size_t slot = 0; slot < issued.size(); ++slot)
		{
			const auto& query = issued[slot];
			// Slot 2 has its count in word 4 and its availability in word 5. A query ended by an
			// earlier Resolve, or since given another slot, is left alone, so repeated calls count
			// an answer once.
			if (words[slot * 2 + 1] == 0 || !query->pending || query->slot != int32_t(slot)) continue;
			query->End();
			// End marks the query visible, so the count has to overwrite that afterwards.
			query->samples = words[slot * 2];
			query->visible = query->samples > 0;
			query->result = query->visible;
			++ended;
		}
		return ended;
	}

	std::array<Vec4, 8> RenderQueryPool::ClipCorners(const Aabb& box, const Mat4& transform, const Mat4& viewprojection)
	{
		std::array<Vec4, 8> corners;
		for (int c = 0; c < 8; ++c)
		{
			// Corner 5, binary 101, takes max.x, min.y and max.z.
			const Vec4 local((c & 1) != 0 ? box.max.x : box.min.x, (c & 2) != 0 ? box.max.y : box.min.y, (c & 4) != 0 ? box.max.z : box.min.z, 1.0f);
			corners[std::size_t(c)] = RenderQueryPoolApply(viewprojection, RenderQueryPoolApply(transform, local));
		}
		return corners;
	}
}
