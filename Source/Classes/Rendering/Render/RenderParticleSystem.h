#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../Math/Mat4.h"
#include "RenderModel.h"

namespace Orvex::Render
{
	// A model drawn once per particle from one node, whose particles arrive as a block that is
	// shown for one update: the record carries the block's matrices after the node's own block
	// until the next update, which shows none unless a new block came.
	class RenderParticleSystem : public RenderModel
	{
	public:
		// The most particles a block may bring; fixed for the system's life.
		int32_t maxParticles = 0;
		// Matrices not yet copied into the record.
		std::shared_ptr<std::vector<Mat4>> pendingBlock;

		// Reserves one instance block per particle after the node's own.
		explicit RenderParticleSystem(int32_t maxParticles);

		// Command: the block is shown at the next upload.
		virtual void SetParticleBlock(std::shared_ptr<std::vector<Mat4>> block);
		// Takes the pending block into the record (at most maxParticles of it), or shrinks the
		// record to the node's own block when there is none.
		void UpdateRecord() override;
	};
}
