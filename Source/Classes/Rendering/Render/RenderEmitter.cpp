#include "RenderEmitter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "../Culling/CullingModel.h"

namespace Orvex::Render
{
	static_assert(sizeof(Mat4) == RenderNode::BLOCKBYTES, "a particle matrix fills one instance block");

	RenderEmitter::RenderEmitter(int32_t maximum) : maxParticles(std::max(maximum, 0))
	{
		classname = "RenderEmitter";
		// Not shared with the culling thread yet.
		GetCullingModel()->mode = 1;
		recordBlocks = maxParticles + 1;
		record.assign(std::size_t(recordBlocks) * RECORDFLOATS, 0.0f);
	}

	void RenderEmitter::SetParticles(std::vector<Mat4> particles)
	{
		previousParticles = currentParticles.empty() ? particles : std::move(currentParticles);
		currentParticles = std::move(particles);
		// The new matrices reach the instance buffer with the next frame even if the emitter
		// itself stays where it is.
		MarkDirty();
	}

	void RenderEmitter::UpdateRecord()
	{
		// A list of another length than the emitter draws is cut or padded: writing it whole would
		// run into the next node's blocks.
		const std::size_t blocks = std::size_t(maxParticles);
		const std::size_t copied = std::min(currentParticles.size(), blocks);
		record.resize((blocks + 1) * RECORDFLOATS);
		if (copied != 0) std::memcpy(&record[RECORDFLOATS], currentParticles.data(), copied * sizeof(Mat4));
		std::fill(record.begin() + std::ptrdiff_t((copied + 1) * RECORDFLOATS), record.end(), 0.0f);
		RenderNode::UpdateRecord();
		FinishParticleRecord();
	}
}
