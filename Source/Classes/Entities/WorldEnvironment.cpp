/*
 * Keeps the main thread's copy of a world's surroundings and passes real changes on. Most setters
 * compare with the stored value, store the new one, then queue a command that captures renderWorld
 * and the value instead of the World, so it reads none of the World's fields when it runs. Shadow
 * quality takes another path and refits the entities that listen for it. The sky is built on first
 * need, by an environment map or by a render.
 */
#include <cfloat>
#include <utility>

#include "../Assets/Material.h"
#include "../Assets/ShaderFamily.h"
#include "../Assets/Texture.h"
#include "../Core/GameEngine.h"
#include "../Files/LoadFlags.h"
#include "../Files/Print.h"
#include "../Models/Mesh.h"
#include "../Physics/PhysicsThreadManager.h"
#include "../Physics/PhysicsWorld.h"
#include "../Pixmap/TextureFormat.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "World.h"

// The settings a world hands to its render twin and its lights: ambient light, environment maps,
// the sky, the render scalar, shadow quality and statistics.

namespace Orvex
{
	namespace
	{
		// Without an engine or a rendering manager the call is dropped, while the value stays
		// stored on the World.
		template <typename Call>
		void WorldEnvironmentPost(Call&& call)
		{
			Core::GameEngine* engine = FindGameEngine();
			if (engine == nullptr || !engine->renderingmanager) return;
			engine->renderingmanager->AddCommand(Core::Command(std::forward<Call>(call)));
		}

		void WorldEnvironmentCheckSlot(int32_t slot)
		{
			// Tested while still signed: cast first, a slot of -1 would become a huge index.
			if (slot < 0 || slot >= World::ENVIRONMENTMAPS) RuntimeError(u"Index out of range");
		}
	}

	void World::SetEnvironmentMap(std::shared_ptr<Texture> texture, int32_t slot)
	{
		WorldEnvironmentCheckSlot(slot);
		auto& stored = environmentMaps[std::size_t(slot)];
		if (texture == stored) return;
		InitEnvironment();
		// Checked before storing: a refused texture must not sit in a slot the render world was
		// never told about.
		if (slot <= 2 && texture && texture->GetType() != TEXTURE_CUBE) RuntimeError(u"Texture must be a cubemap");
		stored = texture;
		// A null texture empties the slot, and the render world is sent a null twin to match.
		std::shared_ptr<Render::RenderTexture> twin = texture ? texture->GetRenderTexture() : nullptr;
		WorldEnvironmentPost([world = renderWorld, twin = std::move(twin), slot] { world->SetEnvironmentMap(twin, slot); });
	}

	std::shared_ptr<Texture> World::GetEnvironmentMap(int32_t slot) const
	{
		WorldEnvironmentCheckSlot(slot);
		return environmentMaps[std::size_t(slot)];
	}

	void World::InitEnvironment()
	{
		// The quad marks the work as done, so the call made at each render costs one test. If the
		// mesh cannot be made, nothing is set and the next call tries again.
		if (skyQuad) return;
		auto quad = CreateMesh(3, {}, {});
		if (!quad) return;
		const Vec3 none(0.0f);
		quad->AddVertex(Vec3(0.0f, 0.0f, 0.0f), none, Vec2(0.0f, 0.0f), 1.0f);
		quad->AddVertex(Vec3(0.0f, -1.0f, 0.0f), none, Vec2(0.0f, 1.0f), 1.0f);
		quad->AddVertex(Vec3(1.0f, -1.0f, 0.0f), none, Vec2(1.0f, 1.0f), 1.0f);
		quad->AddVertex(Vec3(1.0f, 0.0f, 0.0f), none, Vec2(1.0f, 0.0f), 1.0f);
		// The triangles share the diagonal 0-2 but wind opposite ways, so with face culling on one
		// of them would face away. The material below turns it off.
		quad->AddPrimitive(0, 1, 2, 0);
		quad->AddPrimitive(3, 2, 0, 0);
		quad->Finalize();
		skyQuad = quad;
		WorldEnvironmentPost([world = renderWorld, twin = quad->rendermesh] { world->SetSkyMesh(twin); });
		if (!skyMaterial) skyMaterial = CreateMaterial();
		// Drawn behind everything, from inside, casting nothing.
		skyMaterial->SetDepthWrite(false);
		skyMaterial->SetFaceCulling(false);
		skyMaterial->SetCastShadows(false);
		skyMaterial->SetShaderFamily(LoadShaderFamily(u"Shaders/Sky.json", LOAD_QUIET));
		skyQuad->SetMaterial(skyMaterial);
	}

	void World::SetRenderParameter(float value)
	{
		if (value == renderScalar) return;
		renderScalar = value;
		WorldEnvironmentPost([world = renderWorld, value] { world->SetRenderParameter(value); });
	}

	float World::GetRenderParameter() const
	{
		return renderScalar;
	}

	void World::SetShadowQuality(int32_t level)
	{
		// Levels run from 0 to 2; others are ignored without an error.
		if (level < 0 || level > 2 || level == shadowQuality) return;
		shadowQuality = level;
		// A box holding everything reaches every light, so each listening light refreshes.
		const Aabb everywhere(Vec3(-FLT_MAX), Vec3(FLT_MAX));
		for (auto entry = qualityListeners.begin(); entry != qualityListeners.end();)
		{
			const std::shared_ptr<Entity> entity = entry->lock();
			if (!entity)
			{
				entry = qualityListeners.erase(entry);
				continue;
			}
			if (entity->castShadows) entity->RefitShadow(everywhere);
			++entry;
		}
	}

	int32_t World::GetShadowQuality() const
	{
		return shadowQuality;
	}

	void World::RecordStats(bool on)
	{
		if (on == recordStats) return;
		recordStats = on;
		if (const auto physicsWorld = physicsManager->world) physicsManager->AddCommand([physicsWorld, on] { physicsWorld->RecordStats(on); });
		// With recording off, ProcessRenderResults gives the world empty statistics.
		WorldEnvironmentPost([world = renderWorld, on] { world->RecordStats(on); });
	}
}
