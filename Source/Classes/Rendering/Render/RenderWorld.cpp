#include "RenderWorld.h"

#include <algorithm>
#include <cstring>

#include "../../Files/Print.h"
#include "../../Files/System.h"
#include "../Culling/CullingThreadManager.h"
#include "../Culling/CullingWorld.h"
#include "../Culling/VisibilityList.h"
#include "../Vulkan/GPUDevice.h"
#include "../Vulkan/RenderTexture.h"
#include "../Vulkan/RenderTextureCore.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderMaterial.h"
#include "RenderMesh.h"
#include "RenderNode.h"
#include "RenderOctreeNode.h"

namespace Orvex::Render
{
	namespace
	{
		// The tick reference moves half-way to each new state and a half 60 Hz tick on, so the
		// factor follows the main thread's update rate without jumping.
		constexpr double RENDERWORLDHALFTICK = 8.333333333333334;
		constexpr double RENDERWORLDTICKSPERMS = 0.06;

		template <typename T>
		void RenderWorldPut(uint8_t* record, std::size_t offset, T value)
		{
			std::memcpy(record + offset, &value, sizeof(value));
		}
	}

	RenderWorld::RenderWorld()
	{
		classname = "RenderWorld";
		cullingworld = std::make_shared<Culling::CullingWorld>();
		const uint64_t start = Microseconds();
		createdTime = double(start) * 0.001;
		createdMilliseconds = start / 1000;
		now = createdTime;
		nowMilliseconds = createdMilliseconds;
	}

	RenderWorld::~RenderWorld() = default;

	void RenderWorld::SetTimeSource(MicrosecondSource source)
	{
		microseconds = source;
	}

	uint64_t RenderWorld::Microseconds() const
	{
		return microseconds != nullptr ? microseconds() : Microsecs();
	}

	void RenderWorld::BindEnvironmentMaps(const std::function<void(const std::shared_ptr<RenderTexture>&)>& registration)
	{
		if (!registration) return;
		for (const auto& texture : environmentMaps)
		{
			if (texture) registration(texture);
		}
	}

	void RenderWorld::GetWorldRecord(uint8_t (&record)[RECORDBYTES])
	{
		Assert(recordSetting == 1.0f);
		std::memset(record, 0, sizeof(record));
		RenderWorldPut(record, 0, int32_t(now - createdTime));
		RenderWorldPut(record, 4, interpolation);
		// Skinned vertices read their bones from the texture the last bone upload filled, or on
		// the fallback path from the bone buffer, once filled (0 then).
		int32_t bones = -1;
		if (const auto manager = GetRenderingThreadManager())
		{
			const auto& texture = manager->dataTextures[std::size_t(manager->dataTextureIndex & 1)];
			if (manager->device && !manager->device->fullpath)
				bones = manager->boneBufferFilled ? 0 : -1;
			else if (texture && texture->core && texture->ready)
				bones = texture->core->slot;
		}
		RenderWorldPut(record, 8, bones);
		RenderWorldPut(record, 16, ambientLight.x);
		RenderWorldPut(record, 20, ambientLight.y);
		RenderWorldPut(record, 24, ambientLight.z);
		RenderWorldPut(record, 28, recordCounter);
		for (int32_t slot = 0; slot < ENVIRONMENTMAPS; ++slot)
		{
			const auto& texture = environmentMaps[std::size_t(slot)];
			const int32_t index = texture && texture->core ? texture->core->slot : -1;
			RenderWorldPut(record, 32 + std::size_t(slot) * 4, index);
		}
		RenderWorldPut(record, 60, recordSetting);
		++recordCounter;
	}

	void RenderWorld::SetEnvironmentMap(std::shared_ptr<RenderTexture> texture, int32_t index)
	{
		if (index < 0 || index >= ENVIRONMENTMAPS) return;
		auto& slot = environmentMaps[std::size_t(index)];
		if (slot == texture) return;
		slot = std::move(texture);
		if (index != 0) return;
		const auto mesh = std::dynamic_pointer_cast<RenderMesh>(sky);
		const std::shared_ptr<RenderMaterial> material = mesh ? mesh->material : nullptr;
		// A sky mesh still on the default material would take the default's settings with it.
		const auto manager = GetRenderingThreadManager();
		if (!material || (manager && material == manager->defaultMaterial)) return;
		// The sky is drawn behind everything: it neither tests nor writes depth.
		material->SetTexture(slot, 0);
		material->SetDepthWrite(false);
		material->SetDepthTest(false);
		// Without a texture the culling twin makes no sky batch, and cameras clear to their colour.
		auto twin = cullingworld;
		auto skytwin = slot ? material->cullingmaterial : nullptr;
		if (manager && manager->cullingmanager)
			manager->cullingmanager->AddCommand([twin, skytwin] { twin->SetEnvironmentMaterial(skytwin); });
		else
			twin->SetEnvironmentMaterial(skytwin);
	}

	void RenderWorld::SetRecordSetting(float value)
	{
		// The record has no other form: a value the shaders cannot read is not taken.
		if (value != 1.0f) return;
		recordSetting = value;
	}

	void RenderWorld::SetAmbientLight(const Vec3& color)
	{
		ambientLight = color;
	}

	void RenderWorld::SetRenderParameter(float value)
	{
		renderParameter = value;
	}

	void RenderWorld::SetSkyMesh(std::shared_ptr<RenderMesh> mesh)
	{
		// The render side's sky: its mesh's material takes environment map 0.
		sky = mesh;
		const auto self = std::static_pointer_cast<RenderWorld>(shared_from_this());
		const auto manager = GetRenderingThreadManager();
		if (manager && manager->cullingmanager)
			manager->cullingmanager->AddCommand([self, mesh = std::move(mesh)] { self->skymesh = mesh; });
		else
			skymesh = std::move(mesh);
	}

	void RenderWorld::SetCubeMesh(std::shared_ptr<RenderMesh> mesh)
	{
		cubemesh = std::move(mesh);
	}

	void RenderWorld::SetSphereMesh(std::shared_ptr<RenderMesh> mesh)
	{
		spheremesh = std::move(mesh);
	}

	void RenderWorld::AddSubWorld(std::shared_ptr<RenderWorld> sub)
	{
		if (!sub) return;
		subWorlds.push_back(sub);
		auto twin = cullingworld;
		auto subtwin = sub->cullingworld;
		const auto manager = GetRenderingThreadManager();
		if (manager && manager->cullingmanager)
			manager->cullingmanager->AddCommand([twin, subtwin] { twin->AddChildWorld(subtwin); });
		else
			twin->AddChildWorld(subtwin);
	}

	void RenderWorld::SetOctree(std::shared_ptr<RenderOctreeNode> root)
	{
		auto twin = cullingworld;
		auto rootTwin = root ? root->GetCullingTwin() : nullptr;
		const auto manager = GetRenderingThreadManager();
		if (manager && manager->cullingmanager)
			manager->cullingmanager->AddCommand([twin, rootTwin] { twin->SetOctree(rootTwin); });
		else
			twin->SetOctree(rootTwin);
	}

	void RenderWorld::RecordStats(bool mode)
	{
		if (recordStats == mode) return;
		recordStats = mode;
		statsSampleStart = 0;
		statsFrames = 0;
		stats.Clear();
	}

	void RenderWorld::UpdateInterpolation()
	{
		const uint64_t micro = Microseconds();
		now = double(micro) * 0.001;
		nowMilliseconds = micro / 1000;
		double elapsed = now - tickReference;
		if (newState)
		{
			if (tickReference == 0.0)
			{
				elapsed = 0.0;
				tickReference = now;
			}
			else
			{
				tickReference = (now + tickReference) * 0.5 + RENDERWORLDHALFTICK;
			}
			newState = false;
		}
		interpolation = std::clamp(float(elapsed * RENDERWORLDTICKSPERMS), 0.0f, 1.0f);
		for (const auto& node : movingNodes) node->Interpolate(interpolation);
	}

	void RenderWorld::FlushDirtyNodes()
	{
		// Taken out first: an upload may mark nodes again for the next frame. A vector with a flag
		// per node, sorted once here, costs far less than a tree insertion per mark.
		std::vector<std::shared_ptr<RenderNode>> dirty;
		dirty.swap(dirtyNodes);
		std::sort(dirty.begin(), dirty.end(), [](const auto& a, const auto& b) { return std::less<RenderNode*>()(a.get(), b.get()); });
		for (const auto& node : dirty) node->inDirtySet = false;
		for (const auto& node : dirty) node->UploadInstance();
	}

	void RenderWorld::BeginRender()
	{
		renderStarted = true;
		stats.Clear();
		visibleSkeletons.reset();
	}

	void RenderWorld::AddDirtyNode(RenderNode& node)
	{
		if (node.inDirtySet) return;
		node.inDirtySet = true;
		dirtyNodes.push_back(std::static_pointer_cast<RenderNode>(node.shared_from_this()));
	}

	void RenderWorld::ClearMovingNodes()
	{
		for (const auto& node : movingNodes) node->inMovingList = false;
		movingNodes.clear();
	}
}
