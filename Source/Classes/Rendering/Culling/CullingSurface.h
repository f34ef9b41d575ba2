#pragma once

#include <memory>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class RenderMesh;
}

namespace Orvex::Culling
{
	class CullingMaterial;

	// The culling thread's twin of a render mesh: whether it can be drawn and which material
	// sorts it. Changed only by commands the render mesh posts.
	class CullingSurface : public Object
	{
	public:
		// The mesh's data is on the device; a camera list draws nothing for a surface that is not.
		bool ready = false;
		// Entered into the batch key of the surface's draws, so such surfaces batch apart.
		bool keyFlag = false;
		// The render mesh this surface belongs to; mesh is its address, kept with it (SetOwner) so
		// the walk can find the mesh's batch without locking owner.
		std::weak_ptr<Object> owner;
		Render::RenderMesh* mesh = nullptr;
		std::shared_ptr<Object> references[3];
		std::shared_ptr<CullingMaterial> material;

		CullingSurface();

		virtual void SetReferences(std::shared_ptr<Object> a, std::shared_ptr<Object> b, std::shared_ptr<Object> c);
		virtual void SetMaterial(std::shared_ptr<CullingMaterial> material);
		virtual void Refresh();
		void SetOwner(std::weak_ptr<Object> owner, Render::RenderMesh* mesh);

		void SetReady(bool mode);
		void SetKeyFlag(bool mode);
	};
}
