#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

#include "../../Math/Vec4.h"
#include "RenderQuery.h"

namespace Orvex::Render
{
	class GPUBuffer;
	class GPUCommandBuffer;
	class GPUDevice;
	class RenderShader;
	class RenderingThreadManager;

	// A query whose answer comes from the GPU: the samples of its box that passed the depth test,
	// counted in a slot of the pool that issued it.
	class OcclusionQuery : public RenderQuery
	{
	public:
		uint64_t samples = 0;
		// -1 when the query holds no slot: never issued, or settled without a test.
		int32_t slot = -1;

		explicit OcclusionQuery(const std::shared_ptr<Object>& owner = nullptr);

		uint64_t GetSamples() override;
		int32_t GetSlot() override;
		void Reset() override;
	};

	// Occlusion tests of boxes against a depth buffer through one Vulkan query pool. Per pass:
	// Reset outside any rendering, then Issue each query inside a rendering whose only attachment
	// is the depth to test against (the box is drawn with the depth test on and writes nothing),
	// then, once the commands have run, Resolve ends every answered query: visible (state 2, result
	// true) when any sample passed, hidden (state 3) when none did. Render thread only.
	class RenderQueryPool : public Object
	{
	public:
		std::shared_ptr<GPUDevice> device;
		VkQueryPool pool = VK_NULL_HANDLE;
		uint32_t capacity = 0;
		// Counts are exact sample numbers (the device's precise occlusion queries), not just
		// zero or not.
		bool precise = false;
		// The queries issued since the last Reset, by slot.
		std::vector<std::shared_ptr<OcclusionQuery>> issued;
		// The built-in box shader: vertex stage only, corners from the push block.
		std::shared_ptr<RenderShader> shader;
		// Zeros where the device's vertex layout asks for a bound buffer; the box shader reads none.
		std::shared_ptr<GPUBuffer> vertices;

		RenderQueryPool();
		~RenderQueryPool() override;

		// A pool of that many slots on the manager's device; false without a device or slots.
		virtual bool Initialize(const std::shared_ptr<RenderingThreadManager>& manager, uint32_t capacity);
		// Outside a rendering: every slot cleared for the next pass. Queries still pending from
		// an earlier pass are dropped back to idle.
		virtual void Reset(const std::shared_ptr<GPUCommandBuffer>& commands);
		// Inside a rendering with a depth attachment of that format and sample count: the query
		// begins and its bounds, carried by transform and then viewprojection, are drawn into the
		// next slot. A box that reaches the camera's plane is visible without a test (a clipped
		// drawing could miss it). False, the query untouched, when it is pending already, the pool
		// is full or was never reset.
		virtual bool Issue(const std::shared_ptr<GPUCommandBuffer>& commands, const std::shared_ptr<OcclusionQuery>& query, const Mat4& transform,
			const Mat4& viewprojection, VkFormat depthformat, int32_t samples = 1);
		// Ends the issued queries whose counts are ready, waiting for all of them when wait is set;
		// the number ended. Only once the commands holding the pass's Reset and Issues have been
		// submitted: before that the slots are not yet reset, and a wait would never end.
		virtual int32_t Resolve(bool wait);

		// The eight corners of the box carried by transform and then viewprojection, in clip
		// space; corner c takes x from bit 0, y from bit 1 and z from bit 2 of c.
		static std::array<Vec4, 8> ClipCorners(const Aabb& box, const Mat4& transform, const Mat4& viewprojection);

	private:
		bool resetRecorded = false;
	};
}
