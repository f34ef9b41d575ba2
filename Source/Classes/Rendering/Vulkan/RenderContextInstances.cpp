#include "RenderContext.h"

#include <algorithm>
#include <cstring>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "../Culling/CameraVisibilityList.h"
#include "../Culling/VisibilityList.h"
#include "GPUBuffer.h"
#include "GPUDevice.h"
#include "GPUMemoryAllocator.h"
#include "RenderingThreadManager.h"

// The frame's instance stream: each drawn instance's 64-byte record where the vertex input's
// instance binding fetches it, at the draw's base instance (its record's offset in drawData) plus
// the instance's index. A draw's first sixteen slots thus fall within its own span of drawData,
// and slots past a draw's last instance are never read.
namespace Orvex::Render
{
	void RenderContext::FillInstanceStream(uint32_t frame)
	{
		const std::shared_ptr<Culling::VisibilityList> list = visibility;
		const auto& records = device->buffers[RenderingThreadManager::INSTANCEBUFFER];
		if (!list || !records || !records->cpucopy) return;
		// One stream serves the frame's recordings for every swap-chain image.
		const size_t count = images.size();
		const size_t recording = size_t(frame) * count + imageindex;
		if (!framedirty[recording] && instancestreamwrites[frame] == records->writes) return;

		uint64_t slots = 0;
		for (const auto& [camera, cameralist] : list->cameraLists)
		{
			if (!cameralist) continue;
			for (const auto& run : cameralist->instanceRuns) slots = std::max<uint64_t>(slots, uint64_t(run.first) + run.count);
		}
		constexpr uint64_t Stride = GPUDevice::INSTANCESTREAMSTRIDE;
		std::shared_ptr<GPUBuffer>& stream = instancestreams[frame];
		if (stream->GetSize() < slots * Stride)
		{
			// This frame's last submission has finished (its fence was waited for): its stream can go.
			auto grown = std::make_shared<GPUBuffer>(device, false);
			Assert(grown->Initialize(std::max(slots * Stride, stream->GetSize() * 3 / 2), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, GPUMemoryAllocator::CPU_ONLY));
			stream = grown;
			for (size_t image = 0; image < count; ++image) framedirty[size_t(frame) * count + image] = true;
		}
		instancestreamwrites[frame] = records->writes;
		if (slots == 0) return;

		void* mapped = nullptr;
		Assert(device->allocator->Map(stream->allocation, &mapped) == VK_SUCCESS);
		uint8_t* target = static_cast<uint8_t*>(mapped);
		const uint8_t* source = static_cast<const uint8_t*>(records->cpucopy->GetData());
		const uint64_t blocks = records->cpucopy->GetSize() / Stride;
		const std::vector<uint16_t>& data = list->drawData;
		for (const auto& [camera, cameralist] : list->cameraLists)
		{
			if (!cameralist) continue;
			for (const auto& run : cameralist->instanceRuns)
			{
				const uint64_t ids = uint64_t(run.first) + Culling::CameraVisibilityList::RECORDSIZE;
				const uint64_t count = std::min<uint64_t>(run.count, data.size() > ids ? data.size() - ids : 0);
				uint8_t* slot = target + uint64_t(run.first) * Stride;
				for (uint64_t i = 0; i < count; ++i, slot += Stride)
				{
					const uint64_t id = data[ids + i];
					if (id < blocks) std::memcpy(slot, source + id * Stride, Stride);
					else std::memset(slot, 0, Stride);
				}
			}
		}
		device->allocator->Flush(stream->allocation, 0, slots * Stride);
		device->allocator->Unmap(stream->allocation);
	}
}
