/*
 * Runs one world's part of a culling cycle: its live cameras are culled into one visibility list,
 * held by the parent when one is given, so several worlds can fill the same list. Each camera is
 * culled against its own render target, or against the buffer passed in when it has none. The
 * setters only take over pointers for the culling step to use.
 */
#include "CullingWorld.h"

#include "CullingBuffer.h"
#include "CullingCamera.h"
#include "CullingLight.h"
#include "CullingMaterial.h"
#include "CullingOctreeNode.h"
#include "VisibilityList.h"

namespace Orvex::Culling
{
	CullingWorld::CullingWorld()
	{
		classname = "CullingWorld";
	}

	CullingWorld::~CullingWorld() = default;

	void CullingWorld::SetEnvironmentMaterial(std::shared_ptr<CullingMaterial> material)
	{
		environmentMaterial = std::move(material);
	}

	void CullingWorld::AddChildWorld(std::shared_ptr<CullingWorld> world)
	{
		children.push_back(std::move(world));
	}

	void CullingWorld::SetOctree(std::shared_ptr<CullingOctreeNode> root)
	{
		octree = std::move(root);
	}

	void CullingWorld::Update(const std::shared_ptr<CullingBuffer>& buffer, const std::shared_ptr<CullingWorld>& parent)
	{
		const std::shared_ptr<CullingWorld> target = parent ? parent : CastTo<CullingWorld>();
		if (!target->visibilityList) target->visibilityList = std::make_shared<VisibilityList>();
		const std::shared_ptr<VisibilityList> list = target->visibilityList;
		list->buffer = buffer;
		const auto self = CastTo<CullingWorld>();
		// Advances by hand: erase already returns the next entry, and the later continues need the
		// step taken first.
		for (auto entry = cameras.begin(); entry != cameras.end();)
		{
			const std::shared_ptr<CullingCamera> camera = entry->lock();
			if (!camera)
			{
				entry = cameras.erase(entry);
				continue;
			}
			++entry;
			if (std::dynamic_pointer_cast<CullingLight>(camera)) continue;
			const int32_t mode = camera->projectionMode;
			if (mode != CullingCamera::PROJECTION_ORTHOGRAPHIC && mode != CullingCamera::PROJECTION_PERSPECTIVE) continue;
			if (camera->GetHidden()) continue;
			// From here target means a buffer and hides the world of that name above.
			const std::shared_ptr<CullingBuffer> target = camera->renderTarget ? camera->renderTarget : buffer;
			if (!target) continue;
			const int32_t width = target->width, height = target->height;
			if (camera->hasViewport)
			{
				// Cull sees the viewport's size as the buffer's: a 640 by 360 viewport on a 1920
				// by 1080 buffer. The old size is put back afterwards, as other cameras may share
				// the buffer.
				target->width = int32_t(camera->viewport.z);
				target->height = int32_t(camera->viewport.w);
			}
			camera->Cull(self, target, list);
			target->width = width;
			target->height = height;
		}
	}
}
