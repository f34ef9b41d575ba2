#pragma once

#include <cstdint>
#include <vector>

#include "../../Math/Mat4.h"
#include "RenderModel.h"

namespace Orvex::Render
{
	// A model drawn once per particle from one node: each update brings the full list of particle
	// matrices, which the record carries in the blocks after the node's own, one per particle.
	class RenderEmitter : public RenderModel
	{
	public:
		std::vector<Mat4> currentParticles;
		// The list before the current one; the first list is both.
		std::vector<Mat4> previousParticles;
		// The number of particles drawn, fixed for the emitter's life.
		int32_t maxParticles = 0;

		// Reserves one instance block per particle after the node's own.
		explicit RenderEmitter(int32_t maxParticles);

		// Command: the newest particle matrices.
		virtual void SetParticles(std::vector<Mat4> particles);
		// Copies the particles into the blocks after the node's record: the first maxParticles of
		// the list, zero matrices for any it lacks.
		void UpdateRecord() override;
	};
}
