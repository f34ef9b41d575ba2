#include "CullingSurface.h"

#include "CullingMaterial.h"

namespace Orvex::Culling
{
	CullingSurface::CullingSurface()
	{
		classname = "CullingSurface";
	}

	// Nothing on the culling side reads these references yet; the render mesh fills them.
	void CullingSurface::SetReferences(std::shared_ptr<Object>, std::shared_ptr<Object>, std::shared_ptr<Object>) {}

	void CullingSurface::SetMaterial(std::shared_ptr<CullingMaterial> value)
	{
		material = std::move(value);
	}

	void CullingSurface::Refresh() {}

	void CullingSurface::SetOwner(std::weak_ptr<Object> value, Render::RenderMesh* address)
	{
		owner = std::move(value);
		mesh = address;
	}

	void CullingSurface::SetReady(bool mode)
	{
		ready = mode;
	}

	void CullingSurface::SetKeyFlag(bool mode)
	{
		keyFlag = mode;
	}
}
