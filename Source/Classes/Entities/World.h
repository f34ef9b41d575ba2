#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "../Core/AnimationStats.h"
#include "../Core/PhysicsStats.h"
#include "../Core/RenderStats.h"
#include "../Core/WString.h"
#include "../Math/Aabb.h"
#include "../Math/Vec2.h"
#include "../Math/Vec4.h"
#include "EntityQueue.h"

struct lua_State;

namespace Orvex
{
	class ActorBase;
	class Camera;
	class Collision;
	class Entity;
	class Framebuffer;
	class Interface;
	class Material;
	class Mesh;
	class NavMesh;
	class Texture;
	struct PickInfo;

	namespace Script
	{
		class ScriptFunction;
	}

	namespace Core
	{
		class Clock;
		class OctreeNode;
		class OctreeSendBatch;
	}

	namespace Physics
	{
		class PhysicsThreadManager;
		class PhysicsThreadResult;
	}

	namespace Render
	{
		class RenderWorld;
	}

	// The container entities live in. It holds them only through weak references in sets and
	// lists per purpose, which the entities fill and the world drains at fixed points; a dead
	// entry is skipped or pruned wherever it is met, so destroying an entity never visits its
	// world. What it owns are its thread-side twins, its clock, its octree and attached worlds.
	class World : public Object
	{
	public:
		using EntitySet = std::set<std::weak_ptr<Entity>, std::owner_less<std::weak_ptr<Entity>>>;

		// A shadow caster recorded before it moved.
		struct MovedEntity
		{
			Aabb bounds; // its recursive bounds when queued
			std::weak_ptr<Core::OctreeNode> node;
			std::weak_ptr<Entity> entity;
			// The same entity, read only while entity has not expired.
			Entity* caster = nullptr;
			bool hidden = false;
		};

		// Forgotten at every render.
		std::set<std::weak_ptr<Object>, std::owner_less<std::weak_ptr<Object>>> frameReferences;
		// Terrains whose heights or holes changed, handed to physics at the next update.
		EntitySet deferredRefresh;
		// Terrains whose textures wait for the next render.
		EntitySet terrainUpdates;
		// The entity that carries the audio listener.
		std::weak_ptr<Entity> listener;
		// Actors holding components not started yet.
		std::set<std::weak_ptr<ActorBase>, std::owner_less<std::weak_ptr<ActorBase>>> pendingStarts;
		bool physicsStarted = false;
		// Kids with mass follow their parent's moves too, instead of only their bodies.
		bool massiveKidsFollow = false;
		bool physicsInFlight = false;
		bool recordStats = false;
		// Navigation obstacles whose bounds changed since the last update.
		EntityQueue navObstaclesMoved{EntityQueue::NAVIGATION};
		// The navigation meshes made for the world, in the order they came; each update drives
		// the live ones and drops the rest.
		std::vector<std::weak_ptr<NavMesh>> navMeshes;
		// Roots waiting for their octree placement.
		EntityQueue pendingPlacement{EntityQueue::PLACEMENT};
		// In the order they were recorded.
		std::vector<MovedEntity> movedEntities;
		// The directional lights programs made here (their per-camera lights are not listed).
		std::list<std::weak_ptr<Entity>> directionalLights;
		// Keyed by (smaller type, larger type).
		std::map<std::pair<int32_t, int32_t>, int32_t> collisionResponses;
		std::shared_ptr<Render::RenderWorld> renderWorld;
		Vec3 ambientLight;
		// The box of the octree's root.
		Aabb bounds;
		uint64_t frameNumber = 0;
		// Entities with per-frame script work.
		EntitySet scriptUpdate;
		// Entities whose per-update hook runs each update; never emptied here.
		EntitySet entityHooks;
		std::vector<std::weak_ptr<Entity>> qualityListeners;
		// Octree cells queued by their Invalidate, waiting to send their contents.
		std::vector<std::shared_ptr<Core::OctreeNode>> changedNodes;
		// The storage the flushes swap in, kept between frames so that queueing allocates nothing.
		std::vector<std::shared_ptr<Core::OctreeNode>> sendingNodes;
		// While FlushOctree runs: what it hands the render side (the re-filed roots' boxes, the
		// changed cells' sends) gathers here and goes at its end as one command.
		Core::OctreeSendBatch* octreeBatch = nullptr;
		std::vector<MovedEntity> refittingEntities;
		// The view distances of view ranges 0, 1 and 2.
		float viewDistances[3] = {15.0f, 30.0f, 100.0f};
		Vec3 gravity{0.0f, -9.81f, 0.0f};
		int32_t shadowQuality = 1;
		float size = 1024.0f;
		std::vector<std::shared_ptr<World>> attachedWorlds;
		// Entities per lower-cased tag.
		std::map<WString, EntitySet> tags;
		std::shared_ptr<Physics::PhysicsThreadManager> physicsManager;
		Vec3 renderParameters[2] = {Vec3(0.75f), Vec3(0.25f)};
		// Fog kept for the renderer; legacy scene files write it directly.
		bool fogMode = false;
		Vec4 fogColor{1.0f, 1.0f, 1.0f, 1.0f};
		Vec2 fogAngle{0.0f, 35.0f};
		Vec2 fogRange{0.0f, 100.0f};
		// 2 for full 3D physics, 1 for planar.
		int32_t physicsMode = 0;
		// Entities whose transform changed while they have a render node.
		EntityQueue transformDirty{EntityQueue::TRANSFORM};
		// Every entity of the world, in the order they came.
		std::list<std::weak_ptr<Entity>> entities;
		// The world's cameras in the order they were made; dead ones are skipped where met.
		std::vector<std::weak_ptr<Camera>> cameras;
		// Interfaces drawn into the world, in the order they were made; each living one brings
		// its sprites up to date at every render.
		std::vector<std::weak_ptr<Interface>> interfaces;
		float renderScalar = 0.5f;
		RenderStats renderstats;
		PhysicsStats physicsstats;
		AnimationStats animationstats;
		std::shared_ptr<Core::Clock> clock;
		std::shared_ptr<Core::OctreeNode> octree;
		// The light direction the render side starts from.
		Vec3 lightDirection;
		// Ids of the skeletons the render side reported drawn last, in ascending order.
		std::vector<uint16_t> visibleSkeletons;
		// Animation threads given work at the last render, each owing one result.
		int32_t animationThreadsUsed = 0;
		// The contacts reported by the step applied at the last update.
		std::vector<std::shared_ptr<Collision>> collisions;
		// Slots 0 to 2 take cube maps only; slot 3 gets the built-in lighting table at the first
		// render.
		static constexpr int32_t ENVIRONMENTMAPS = 7;
		std::array<std::shared_ptr<Texture>, ENVIRONMENTMAPS> environmentMaps;
		// Built once by InitEnvironment and kept for the world's life.
		std::shared_ptr<Mesh> skyQuad;
		std::shared_ptr<Material> skyMaterial;
		// The unit cube the first render makes for the render world.
		std::shared_ptr<Mesh> cubeMesh;
		// Physics steps submitted. A step carries this count as its frame, and an entity moved by
		// the program is stamped with the step that will first see the move.
		uint64_t physicsSteps = 0;

		// Use CreateWorld.
		World();
		// Finishes the physics manager first, so no physics command outlives the world's twins.
		~World() override;

		// Links the render world back, builds the octree root and the default physics settings.
		virtual bool Initialize();
		// Refused for this world itself and for a world attached already.
		virtual void AttachWorld(const std::shared_ptr<World>& other);
		// Live entities in list order; dead entries leave the list.
		virtual std::vector<std::shared_ptr<Entity>> GetEntities();
		// The entities without a parent as a scene file, with "worldSettings" ("gravity") beside
		// its "scene"; true when both files were written.
		virtual bool Save(const WString& path, int32_t flags = 0);
		// Live entities carrying the tag in any letter case.
		virtual std::vector<std::shared_ptr<Entity>> GetTaggedEntities(const WString& tag);
		// Starts the components of the actors queued so far; actors queued meanwhile wait.
		virtual void StartPendingComponents();

		// The response of two collision types, in either order. A pair never set answers 0.
		virtual void SetCollisionResponse(int32_t type1, int32_t type2, int32_t response);
		virtual int32_t GetCollisionResponse(int32_t type1, int32_t type2);
		virtual void ClearCollisionResponses();
		virtual void SetGravity(float x, float y, float z);
		virtual Vec3 GetGravity() const;
		// Posts the physics world's kit creation, once: ahead of the first step or gravity change.
		virtual void StartPhysics();
		// Whether physics steps and rendered frames are timed and counted. The same value posts
		// nothing.
		virtual void RecordStats(bool on);
		virtual void SetAmbientLight(const Vec3& color);
		virtual void SetAmbientLight(float r, float g, float b);
		virtual Vec3 GetAmbientLight() const;
		// A slot outside 0 to 6 raises "Index out of range"; a texture that is not a cube map in
		// slots 0 to 2 raises "Texture must be a cubemap" and is neither stored nor sent. Null
		// empties the slot.
		virtual void SetEnvironmentMap(std::shared_ptr<Texture> texture, int32_t slot);
		virtual std::shared_ptr<Texture> GetEnvironmentMap(int32_t slot) const;
		// Builds the sky quad and its material the first time; nothing afterwards.
		virtual void InitEnvironment();
		// The render scalar the render world is given; the same value posts nothing.
		virtual void SetRenderParameter(float value);
		virtual float GetRenderParameter() const;
		// 0 to 2; other levels and the current one are ignored. Shadow casters listening for it
		// refresh their shadows.
		virtual void SetShadowQuality(int32_t level);
		virtual int32_t GetShadowQuality() const;
		// The object's script values plus "skybox" (environment slots 0 and 1), "gravity" and the
		// three statistics records.
		void debug(lua_State* L) const override;

		// Hands the frame to the render thread: brings what the render side mirrors up to date,
		// posts one batch that draws this world into the framebuffer's window, takes back the
		// results of an earlier frame, runs the engine's deferred calls and starts the next
		// animation step. A framebuffer without a render target stops drawing instead; one
		// without a window (a texture buffer) raises "Assert failed.".
		virtual void Render(const std::shared_ptr<Framebuffer>& framebuffer, bool vsync = true, int32_t frameRateLimit = 0);
		// What a render does for the world's interfaces: each living one updates its sprites.
		void UpdateInterfaces();
		// The world clock's milliseconds; pausing stops updates, not rendering.
		virtual uint64_t GetTime() const;
		// The game-logic half of a frame: starts pending components, collects the previous physics
		// step and submits the next, runs the per-frame script work and paces the clock. Raises
		// for threads or iterations below 0, substeps or frequency below 1.
		virtual void Update(int32_t frequency, int32_t threads, int32_t iterations, int32_t substeps);
		virtual void UpdateNavigation(int32_t frequency);
		virtual void CallEntityHooks();
		// Waits for the animation threads given work at the last render and copies their
		// skeletons' bones back.
		virtual void CollectAnimation();
		// Render's first step: the bone records of every changed skeleton into the engine's bone
		// buffer, and, while its upload countdown runs, the buffer to the render thread.
		virtual void WriteBoneData();
		// Render's last step: the drawn skeletons, in slices, to the first animation threads.
		virtual void HandOffAnimation();
		// Hands a step's statistics, contacts and body motion to the entities.
		void ApplyPhysicsResult(const Physics::PhysicsThreadResult& result);
		virtual void Pause();
		virtual void Resume();

		// A cube of that edge, its floor lowered by 10, and a new octree for it; every live root is
		// filed again there. Sizes of 0 or less are ignored.
		virtual void SetSize(float size);
		// Every entity of view ranges 0 to 3 whose bounds touch the area, hidden or not, where it
		// is now: pending placements are made first.
		virtual std::vector<std::shared_ptr<Entity>> GetEntitiesInArea(const Aabb& area);
		// The shown entities of view ranges 0 to 3 whose bounds touch the area, all found before
		// the first call: a callback may change the world, even resize it.
		using AreaCallback = void (*)(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra);
		virtual void ForEachEntityInArea(const Aabb& area, AreaCallback callback, std::shared_ptr<Object> extra);
		// The script form: the function is called with each entity and the extra value. The
		// function travels with the walk, so a callback may start another.
		virtual void ForEachEntityInArea(const Aabb& area, const Script::ScriptFunction& function, const Script::ScriptFunction& extra);
		// The segment thickened by radius against the octree; without closest the first hit ends it.
		using PickFilter = bool (*)(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra);
		virtual PickInfo Pick(const Vec3& start, const Vec3& end, float radius = 0.0f, bool closest = false, PickFilter filter = nullptr,
			std::shared_ptr<Object> extra = nullptr);
		virtual PickInfo Pick(float x0, float y0, float z0, float x1, float y1, float z1, float radius = 0.0f, bool closest = false,
			PickFilter filter = nullptr, std::shared_ptr<Object> extra = nullptr);

		// The upkeep a render runs, in this order.
		virtual void ClearFrameReferences();
		// Places the roots waiting for it, then sends the contents of every changed cell.
		virtual void FlushOctree();
		// Refreshes the shadows of the lights around the old and new boxes of the moved casters.
		virtual void UpdateMovedEntities();
		// Sends every changed transform to its render node, with the velocity since the last.
		virtual void FlushTransforms();
		// Takes what the render thread handed back: releases, events, statistics, positions and
		// the drawn skeletons.
		virtual void ProcessRenderResults();
		// Tells the lights that hold the box, in node and around it, to refresh their shadows.
		virtual void RefitLights(const std::shared_ptr<Core::OctreeNode>& node, const Aabb& box);

		// "World" and "CreateWorld".
		static void BindClass(lua_State* L);
	};

	// The only way to make a world: full 3D physics, grey ambient light, a 1024 unit box.
	std::shared_ptr<World> CreateWorld();
}
