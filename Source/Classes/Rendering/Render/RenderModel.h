#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RenderNode.h"

namespace Orvex
{
	namespace Culling
	{
		class CullingModel;
	}

	namespace Render
	{
		class RenderMesh;

		// The render thread's twin of a model: its meshes by level of detail. Its culling twin is a
		// culling model, which picks the level a camera draws and batches that level's surfaces.
		// Render thread only after construction; the model posts its commands.
		class RenderModel : public RenderNode
		{
		public:
			// Flag bit of record word 15 set by kinds whose further blocks hold one matrix per instance.
			static constexpr int32_t FLAG_PARTICLES = 16;
			// Record word that carries the base vertex of a particle kind's geometry.
			static constexpr int32_t BASEVERTEXWORD = 9;

			// The meshes of each level of detail, level 0 first.
			std::vector<std::vector<std::shared_ptr<RenderMesh>>> lods;

			RenderModel();

			// Command: reserves the model's instance blocks, makes room for it in the camera table
			// and joins the world.
			void SetWorld(std::shared_ptr<RenderWorld> world) override;
			// Command: where the level ends (only level 0's distance is read; each further level
			// doubles it).
			virtual void SetLodDistance(int32_t level, float distance);
			// Command: appends the mesh to its level, adding the levels up to it. A null mesh or a
			// negative level adds nothing.
			virtual void AddMesh(std::shared_ptr<RenderMesh> mesh, int32_t level);
			// Command: leaves one empty level.
			virtual void ClearMeshes();

			std::shared_ptr<Culling::CullingModel> GetCullingModel() const;
			// The first vertex of level 0's first mesh in the shared vertex buffer, -1 when there is
			// no such mesh or it has no geometry yet.
			int32_t GetBaseVertex() const;

		protected:
			// The particle kinds' last words, after the node's record: their flag and the base vertex
			// their instances are drawn from.
			void FinishParticleRecord();
		};
	}
}
