#include "RenderParticleSystem.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Orvex::Render
{
	RenderParticleSystem::RenderParticleSystem(int32_t maximum) : maxParticles(std::max(maximum, 0))
	{
		classname = "RenderParticleSystem";
		recordBlocks = maxParticles + 1;
		record.assign(std::size_t(recordBlocks) * RECORDFLOATS, 0.0f);
	}

	void RenderParticleSystem::SetParticleBlock(std::shared_ptr<std::vector<Mat4>> block)
	{
		pendingBlock = std::move(block);
		MarkDirty();
	}

	void RenderParticleSystem::UpdateRecord()
	{
		if (pendingBlock)
		{
			// A block past the maximum is cut: its tail would land in the next node's blocks.
			const std::size_t count = std::min(pendingBlock->size(), std::size_t(maxParticles));
			// Every block past the node's own is overwritten below; the node's own is packed after.
			record.resize((count + 1) * RECORDFLOATS);
			if (count != 0) std::memcpy(&record[RECORDFLOATS], pendingBlock->data(), count * sizeof(Mat4));
			pendingBlock.reset();
		}
		else
		{
			record.resize(RECORDFLOATS);
		}
		RenderNode::UpdateRecord();
		FinishParticleRecord();
	}
}
