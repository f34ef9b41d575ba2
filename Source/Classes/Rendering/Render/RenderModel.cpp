#include "RenderModel.h"

#include <cstring>
#include <utility>

#include "../../Pixmap/Color.h"
#include "../Culling/CullingModel.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderMesh.h"

namespace Orvex::Render
{
	namespace
	{
		void RenderModelStoreWord(std::vector<float>& record, int32_t word, uint32_t value)
		{
			std::memcpy(&record[std::size_t(word)], &value, sizeof(value));
		}
	}

	RenderModel::RenderModel()
	{
		classname = "RenderModel";
		cullingTwin = std::make_shared<Culling::CullingModel>();
		// A model that never moves is uploaded once, when it is first placed.
		markDirtyOnMatrix = true;
	}

	std::shared_ptr<Culling::CullingModel> RenderModel::GetCullingModel() const
	{
		return std::static_pointer_cast<Culling::CullingModel>(cullingTwin);
	}

	void RenderModel::SetWorld(std::shared_ptr<RenderWorld> world)
	{
		// The twin learns its instance index and its render twin through the commands these post,
		// in order before it joins the culling world.
		AllocateInstance();
		const auto manager = GetRenderingThreadManager();
		if (manager && instanceIndex >= 0)
		{
			// One 16-float entry per instance index, up to this model's first.
			const std::size_t needed = (std::size_t(instanceIndex) + 1) * std::size_t(RECORDFLOATS);
			if (manager->cameraTable.size() <= needed) manager->cameraTable.resize(needed);
		}
		RenderNode::SetWorld(std::move(world));
	}

	void RenderModel::SetLodDistance(int32_t level, float distance)
	{
		auto twin = GetCullingModel();
		PostTwin([twin, level, distance] { twin->SetLodDistance(level, distance); });
	}

	void RenderModel::AddMesh(std::shared_ptr<RenderMesh> mesh, int32_t level)
	{
		if (!mesh || level < 0) return;
		if (lods.size() < std::size_t(level) + 1) lods.resize(std::size_t(level) + 1);
		auto surface = mesh->cullingsurface;
		lods[std::size_t(level)].push_back(std::move(mesh));
		auto twin = GetCullingModel();
		PostTwin([twin, surface, level] { twin->AddLodSurface(surface, level); });
	}

	void RenderModel::ClearMeshes()
	{
		lods.assign(1, {});
		auto twin = GetCullingModel();
		PostTwin([twin] { twin->ClearSurfaces(); });
	}

	int32_t RenderModel::GetBaseVertex() const
	{
		if (lods.empty() || lods.front().empty() || !lods.front().front()) return -1;
		return lods.front().front()->GetBaseVertex();
	}

	void RenderModel::FinishParticleRecord()
	{
		flags |= FLAG_PARTICLES;
		RenderModelStoreWord(record, 15, Rgba(0, 0, 0, flags & 255));
		RenderModelStoreWord(record, BASEVERTEXWORD, uint32_t(GetBaseVertex()));
	}
}
