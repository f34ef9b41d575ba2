#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <vector>

#include "../Core/Command.h"
#include "../Core/String.h"
#include "../Core/WString.h"
#include "../Math/Aabb.h"
#include "../Math/Mat4.h"
#include "../Math/Vec2.h"
#include "EntityQueue.h"

namespace Orvex
{
	class ActorBase;
	class Bone;
	class Collider;
	class Connection;
	class Joint;
	class Material;
	class Mesh;
	class Model;
	class NavAgent;
	class Prefab;
	class Scene;
	class Sound;
	class Speaker;
	class Stream;
	class World;
	struct PickInfo;

	namespace Core
	{
		class OctreeNode;
	}

	namespace Physics
	{
		class PhysicsNode;
		class PhysicsThreadManager;
	}

	namespace Render
	{
		class RenderNode;
	}

	// The bits of UpdateBounds.
	enum EntityBounds : int32_t
	{
		BOUNDS_LOCAL = 1,
		BOUNDS_GLOBAL = 2,
		BOUNDS_RECURSIVE = 4
	};

	// The base of every object in a world. Its local transform (position, Euler rotation,
	// quaternion, scale) is relative to its parent; its global matrix is the local matrix times the
	// parent's global matrix, kept up to date by every setter unless BeginUpdate defers it.
	class Entity : public Object
	{
		Vec3 m_position;
		Vec3 m_rotation;
		Quat m_quaternion;
		Vec3 m_scale{1.0f, 1.0f, 1.0f};
		Mat4 m_matrix;
		std::weak_ptr<Entity> m_parent;
		std::vector<std::shared_ptr<Entity>> m_kids;

	public:
		// What a move, the world's re-filing and its hand-over to the render side read of every
		// entity each frame comes first, in a few cache lines, ahead of the entity's other ~1.5 KB.
		// The world the entity lives in, set by the code that creates it there.
		std::weak_ptr<World> world;
		// The node that holds the entity while it is a root.
		std::shared_ptr<Core::OctreeNode> octreeNode;
		std::shared_ptr<Render::RenderNode> renderNode;
		std::shared_ptr<Physics::PhysicsNode> physicsNode;
		// In world space: the entity's own box and the box of its subtree.
		Aabb bounds;
		Aabb recursivebounds;
		Aabb localBounds;
		// Its places in its world's upkeep queues (EntityQueue kinds), -1 where it is not queued.
		std::array<int32_t, EntityQueue::KINDS> queuePlaces{-1, -1, -1};
		// Its places in its octree node's view-range list and light list (-1 when in none), so
		// that leaving a node costs the same however full it is.
		int32_t octreeEntry = -1;
		int32_t lightEntry = -1;
		// The view-range list that holds octreeEntry, so a leaving entity finds its entry even
		// when its view range was changed in place.
		int32_t octreeList = 0;
		// The view range: 0 to 2 the world's view distances, 3 the camera's far range, 4 no limit.
		// Changed only while the entity is in no node.
		int32_t octreeCategory = 3;
		// Lights and renderable entities in the subtree, this one included.
		int32_t lightCount = 0;
		int32_t renderableCount = 0;
		// BeginUpdate's nesting count.
		int32_t updateLock = 0;
		int32_t pickMode = 0;
		float pickRadius = 0.5f;
		bool inLightList = false;
		bool hidden = false;
		bool recursiveBoundsDirty = true;
		// Frozen transform, for good.
		bool isStatic = false;
		bool castShadows = false;
		bool isRenderable = false;
		// Recorded in the world's list of moved shadow casters, waiting for its light refit.
		bool shadowQueued = false;
		// The two fresh-placement marks: the next transform the world sends resets the render
		// node's motion, and carries no velocity. Set at creation and by Sync.
		bool motionReset = true;
		bool freshPlacement = true;
		// The hidden state in effect that the world sent the render node last.
		bool hiddenSent = false;
		// Goes to the octree's root when first placed and stays in that cell (cameras).
		bool keepsFirstCell = false;
		bool navigationMode = false;
		// Told when a navigation entity moves; filled by the navigation code.
		std::set<std::weak_ptr<Object>, std::owner_less<std::weak_ptr<Object>>> navigationTiles;
		// The global position and matrix the world sent last, for the velocity of the next. The
		// previous rotation is derived from the matrix when asked (GetPreviousRotation), not at
		// every hand-over.
		Vec3 previousPosition;
		Mat4 sentMatrix;
		Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
		// Sounds the entity emits, which follow it until they stop.
		std::vector<std::shared_ptr<Speaker>> speakers;

		// Ask for the lines above, and for the render node's reference counts (which every command
		// carrying the node changes; read through renderNode, so asked for once its line is in),
		// ahead of their use: moves (the lines only) and the world's queues take one entity after
		// another in no memory order, so each would otherwise wait for them in turn.
		void PrefetchFrameFields() const;
		void PrefetchRenderCounts() const;

	private:
		// The world as last locked, which LiveWorld compares with world by owner.
		mutable std::weak_ptr<World> m_seenWorld;
		// The render node that posted bounds name by address: held here, and let go only by a
		// command queued after them, so a move takes no reference to the node (which would reach
		// into its counts, another line and a locked add per move).
		std::shared_ptr<Render::RenderNode> m_boundsNode;
		mutable World* m_seenRaw = nullptr;
		// LiveWorld when world was given another world since the last call (or the first time).
		World* LiveWorldLocked() const;
		// Posts one of the render node's boxes (UpdateBounds' kinds) by the node's address.
		void PostBounds(const Aabb& box, int32_t kind);
		Vec3 m_velocity;
		Vec3 m_omega;
		std::shared_ptr<Collider> m_collider;
		String uuid;
		// The world copies each physics step's motion in.
		friend class World;

	public:
		// A pick filter: false skips the entity and what lies below it.
		using PickFilter = bool (*)(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra);

		// How many ancestors an entity may have: SetParent refuses a parent that would put any
		// entity deeper, and the readers refuse files that nest deeper. Walks of the tree may
		// then recurse, and one attach walks its ancestors in bounded time.
		static constexpr int32_t MAXDEPTH = 256;

		// Read-only views of the storage, for callers and the script binding.
		const Vec3& position = m_position;
		const Vec3& rotation = m_rotation;
		const Quat& quaternion = m_quaternion;
		const Vec3& scale = m_scale;
		const Mat4& matrix = m_matrix;
		const std::vector<std::shared_ptr<Entity>>& kids = m_kids;
		const Vec3& velocity = m_velocity;
		const Vec3& omega = m_omega;
		const std::shared_ptr<Collider>& collider = m_collider;

		WString name;
		// As written; the world's index holds them lower-cased.
		std::set<WString> tags;
		Aabb pickBox;
		bool occlusionCulling = false;
		int32_t renderLayers = 1;
		int32_t renderFlag = 2;
		bool syncRequested = false;
		uint64_t syncFrame = 0;
		// The first physics step that sees the program's last move of the entity: the world skips
		// what older steps say about it, so they never move it back.
		uint64_t physicsStamp = 0;

		// Physics settings, kept for the body the entity gets.
		int32_t physicsMode = 0;
		float mass = 0.0f;
		Vec2 damping{0.1f, 0.1f};
		float staticFriction = 0.9f;
		float kineticFriction = 0.5f;
		float elasticity = 0.4f;
		bool gravityMode = true;
		bool sweptCollision = false;
		int32_t collisiontype = 1;
		// Character height, radius, step height and maximum slope ratio.
		float characterHeight = 1.8f;
		float characterRadius = 0.4f;
		float characterStepHeight = 0.51f;
		float characterMaxSlope = 1.2f;
		bool airborne = false;
		// A character's crouch as the last physics step saw it (still crouched under a low
		// ceiling after the input let go); false in any other mode.
		bool crouched = false;
		bool customMassProperties = false;
		Vec3 centerOfMass;
		Vec3 inertia;

		bool collisionReporting = false;
		bool collisionCallback = false;
		// What Attach recorded: the bone (with its model and index in the skeleton) or the agent
		// the entity follows, each with the entity's local transform at the time. Detach leaves
		// them as they are; the next Attach overwrites them.
		std::weak_ptr<Model> attachModel;
		std::weak_ptr<Bone> attachBone;
		int32_t attachBoneIndex = 0;
		Mat4 attachOffset;
		std::weak_ptr<NavAgent> attachAgent;
		Mat4 agentOffset;
		// Joints that use the entity.
		std::vector<std::weak_ptr<Joint>> joints;
		// Attached script paths and the names of script fields holding functions: only those
		// names are ever called by the engine.
		std::vector<WString> scripts;
		std::set<String> scriptHooks;
		// The flowgraph links of the entity's outputs, in the order made.
		std::vector<std::shared_ptr<Connection>> connections;
		// The native actor; the actor holds the entity, the scene holds the actor.
		std::weak_ptr<ActorBase> actor;
		std::unique_ptr<nlohmann::json> actorData;
		std::map<String, String> keyValues;
		int32_t extraInteger = 1;
		std::shared_ptr<Prefab> prefab;
		bool isPrefabPart = false;
		String prefabPath;
		// Order among its siblings in a legacy scene file.
		int32_t siblingIndex = 0;
		bool dissolveOnLoad = false;
		// Legacy properties; "script" holds the mapped script path.
		std::unique_ptr<nlohmann::json> properties;
		bool isAssetRoot = false;
		bool isAssetNode = false;
		Vec2 wrappedPair;
		Vec2 clampedPair;
		bool extraFlag = false;
		bool extraSwitch = true;
		float extraValue = 0.0f;
		bool loaderFlag = false;
		Vec3 storedVector;
		std::shared_ptr<Object> sharedObject;

		Entity();
		// Copies go through the kinds' Copy: the read-only views above would follow a plain copy
		// back to the original.
		Entity(const Entity&) = delete;
		Entity& operator=(const Entity&) = delete;
		~Entity() override;

		// "EntityClass" and the BOUNDS_ constants, once per script state.
		static void BindClass(lua_State* L);

		// Given a new UUID on first use, which it keeps.
		virtual String GetUuid();
		// Scene loading names the entity after its record.
		void SetUuid(const String& value);
		// Null when the entity has no world or the world is gone.
		std::shared_ptr<World> GetWorld() const;
		// The same without a reference, for the marks every move makes: no locked operation
		// unless world was given another world since the last call. Main thread only, for use
		// before anything could let the world go.
		World* LiveWorld() const
		{
			// Plain loads; the seen world's weak reference keeps its control block from being
			// reused, so an owner match is the same world.
			if (m_seenRaw != nullptr && !m_seenWorld.owner_before(world) && !world.owner_before(m_seenWorld)) return world.expired() ? nullptr : m_seenRaw;
			return LiveWorldLocked();
		}
		// The global rotation the world sent last, as a quaternion.
		Quat GetPreviousRotation() const;

		// Tags keep their letters on the entity; the world's index folds them to lower case.
		virtual void AddTag(const WString& tag);
		virtual void RemoveTag(const WString& tag);
		virtual void ClearTags();

		// Each value wrapped into 0 up to 1; stored only when one of them changes.
		virtual void SetWrappedPair(const Vec2& pair);
		virtual void SetWrappedPair(float a, float b);
		// Each value clamped to -16..16; stored only when one of them changes.
		virtual void SetClampedPair(const Vec2& pair);
		virtual void SetClampedPair(float a, float b);
		virtual void SetCollisionReporting(bool on);
		// Forces collision reports on while set.
		virtual void SetCollisionCallback(bool on);
		// A contact of a physics step with the other entity; material is the touched mesh's, if
		// any. The actor hears of it first, then the script function "Collision"; a contact no
		// script function handled turns the entity's collision reports off. True when one ran.
		virtual bool ReportCollision(const std::shared_ptr<Entity>& other, const Vec3& position, const Vec3& normal, float speed,
			const std::shared_ptr<Object>& material);
		// Calls the entity's script function of that name with the entity as self; false when the
		// name holds no function. A failing function raises its message as a runtime error.
		virtual bool CallFunction(const String& name);
		// Pushes the entity's script value of that name onto L's stack, or nil.
		virtual void GetScriptValue(lua_State* L, const String& name);
		// Stores the value at index of L's stack under the name, as a script assigning it does: a
		// function makes the name callable (and "Update" and "Collision" enter the world's update
		// set and turn collision reports on), anything else makes it no longer callable.
		virtual void SetScriptValue(lua_State* L, const String& name, int index);
		// Runs the script file with the global "entity" set to a new table, whose members
		// "__AttachScript__" then carries over onto the entity; with runStart its "Start" follows.
		virtual bool AttachScript(const WString& path, bool runStart);
		// Assigns a value to the entity's script field, as a script would.
		virtual void SetField(const String& name, float value);
		virtual void SetField(const String& name, bool value);
		virtual void SetField(const String& name, const String& value);
		virtual void SetField(const String& name, const std::shared_ptr<Object>& value);
		virtual void SetField(const String& name, const Vec4& value);
		virtual void SetField(const String& name, const Vec3& value);
		virtual void SetField(const String& name, const Vec2& value);
		// Text, not the bool form a pointer would otherwise pick.
		void SetField(const String& name, const char* value);
		// The script type name of the entity's field of that name ("nil" when absent).
		virtual String GetFieldType(const String& name);
		// Object's table with the entity's transform, name, bounds, colour, world, parent and kids.
		void debug(lua_State* L) const override;
		// Links the output to the target's script method (or to script code run with "self").
		virtual void Connect(const String& output, const String& method, const std::shared_ptr<Entity>& target);
		// Invokes the links of that output (exact name) made before the call, in order.
		virtual void FireOutputs(const String& output);
		// Run by the world every update while the entity is in its hook set.
		virtual void UpdateHook();
		// The view range (0 to 4) the entity's octree cell files it under; the cell, if any, takes it
		// out and back in. "Assert failed.", nothing changed, for another value.
		virtual void SetOctreeCategory(int32_t category, bool recursive = false);
		virtual int32_t GetOctreeCategory() const;
		// Stored for the program; nothing in the engine reads it.
		virtual void SetExtraInteger(int32_t value);
		virtual int32_t GetExtraInteger() const;
		virtual void SetNavigationMode(bool on);
		virtual bool GetNavigationMode() const;
		// Tells the navigation tiles that the entity moved, when it and every ancestor take part.
		virtual void RefreshNavigation();
		virtual void SetExtraFlag(bool flag);
		virtual bool GetExtraFlag() const;
		virtual void SetExtraSwitch(bool flag);
		virtual bool GetExtraSwitch() const;
		virtual void SetExtraValue(float value);
		virtual float GetExtraValue() const;
		virtual bool GetLoaderFlag() const;
		virtual Vec3 GetStoredVector() const;
		virtual std::shared_ptr<Object> GetSharedObject() const;
		virtual float GetMass() const;
		virtual std::shared_ptr<Collider> GetCollider() const;
		// A collider on an entity without physics makes it a rigid body (planar circles and
		// boxes a planar one). Removing it drops the body only while the mass is 0.
		virtual void SetCollider(const std::shared_ptr<Collider>& collider);
		// The integer is not used.
		virtual void ClearCollider(int32_t unused = 0);
		// Puts the entity into its world's set of entities updated every frame.
		virtual void RegisterForUpdate();
		// Makes the entity the one its world keeps a single reference to.
		virtual void AssignWorldReference();
		// The parent, or null for a root or when the parent is gone.
		virtual std::shared_ptr<Entity> GetParent() const;
		// With global the entity keeps its place in the world, otherwise its local transform.
		virtual void SetParent(const std::shared_ptr<Entity>& parent, bool global = true);
		// The kids in the opposite order, in one step: nothing else about them changes.
		virtual void ReverseKids();
		// The levels of descendants below the entity (0 without kids), counted without recursion;
		// the count stops once it passes limit.
		int32_t CountKidLevels(int32_t limit) const;
		// The entity and its descendants, counted without recursion.
		int64_t CountSubtree() const;

		// Getters: global is world space, otherwise the parent's.
		virtual Vec3 GetPosition(bool global = false) const;
		// Local angles stay as they were set (450 stays 450).
		virtual Vec3 GetRotation(bool global = false) const;
		virtual Quat GetQuaternion(bool global = false) const;
		virtual Vec3 GetScale(bool global = false) const;
		virtual Mat4 GetMatrix(bool global = false) const;
		virtual float GetDistance(const std::shared_ptr<Entity>& other) const;
		virtual float GetDistance(const Vec3& point) const;
		virtual float GetDistance(float x, float y, float z) const;

		// Setters do nothing on a static entity.
		virtual void SetPosition(float x, float y, float z, bool global = false);
		virtual void SetPosition(const Vec3& position, bool global = false);
		// Keeps the local z.
		virtual void SetPosition(float x, float y);
		virtual void SetRotation(float pitch, float yaw, float roll, bool global = false);
		virtual void SetRotation(const Vec3& rotation, bool global = false);
		virtual void SetRotation(const Quat& rotation, bool global = false);
		// Keeps the local pitch and yaw.
		virtual void SetRotation(float roll);
		// Local only.
		virtual void SetScale(const Vec3& scale);
		virtual void SetScale(float x, float y, float z);
		virtual void SetScale(float scale);
		// Global keeps the matrix exactly as given (shear included).
		virtual void SetMatrix(const Mat4& matrix, bool global = false);
		// Along the entity's own axes, whatever its scale. Runs the update even while deferred.
		virtual void Move(float x, float y, float z);
		virtual void Move(const Vec3& offset);
		virtual void Turn(float x, float y, float z, bool global = false);
		virtual void Turn(const Vec3& angles, bool global = false);
		// About the local z axis.
		virtual void Turn(float z);
		virtual void Translate(float x, float y, float z, bool global = false);
		virtual void Translate(const Vec3& offset, bool global = false);
		// Turns local axis 0, 1 or 2 toward a world direction; rate 1 snaps, 0 keeps the old turn.
		virtual void AlignToVector(float x, float y, float z, int32_t axis = 2, float rate = 1.0f, float roll = 0.0f);
		virtual void AlignToVector(const Vec3& direction, int32_t axis = 2, float rate = 1.0f, float roll = 0.0f);
		// Turns local axis 0, 1 or 2 toward a world point.
		virtual void Point(float x, float y, float z, int32_t axis = 2, float rate = 1.0f, float roll = 0.0f);
		virtual void Point(const Vec3& target, int32_t axis = 2, float rate = 1.0f, float roll = 0.0f);
		virtual void Point(const std::shared_ptr<Entity>& target, int32_t axis = 2, float rate = 1.0f, float roll = 0.0f);
		// Setters change only the local transform until the matching EndUpdate: mode 1 then runs
		// the whole update, mode 2 only the matrices of the subtree.
		virtual void BeginUpdate();
		virtual void EndUpdate(int32_t mode = 1);
		// Freezes the entity and its kids for good.
		virtual void MakeStatic();
		// Bakes the local scale into the kids' positions and resets it.
		virtual void ApplyScale();

		// The work after a change of the local transform: matrices, kids, bounds, octree,
		// navigation and speakers.
		virtual void UpdateMatrix();
		virtual void UpdateGlobalMatrix(bool recursive);
		// The local transform from the global matrix; the matrix itself stays.
		virtual void UpdateLocalFromGlobal();
		// Kids without mass follow; massive ones follow only where their world says so.
		virtual void UpdateKids();
		virtual void SyncBodyMatrix();
		// Moves the attached speakers to the entity and drops those that stopped.
		virtual void UpdateSpeakers();
		// Follows a bone of the model (false, detached, when the bone is not in its skeleton) or
		// a navigation agent. Every form detaches first, whatever it answers.
		virtual bool Attach(const std::shared_ptr<Model>& model, const std::shared_ptr<Bone>& bone);
		virtual bool Attach(const std::shared_ptr<Model>& model, const WString& boneName);
		virtual bool Attach(const std::shared_ptr<Model>& model, const String& boneName);
		virtual bool Attach(const std::shared_ptr<NavAgent>& agent);
		// Leaves the bone's and the agent's lists.
		virtual void Detach();
		// A speaker playing the sound at the entity and following it; null when a mono, one-shot
		// sound with a range would be out of the listener's reach (skipWhenOutOfRange), or when
		// no speaker can be made.
		virtual std::shared_ptr<Speaker> EmitSound(const std::shared_ptr<Sound>& sound, float range = 50.0f, float volume = 1.0f, float pitch = 1.0f,
			bool loop = false, bool skipWhenOutOfRange = true);

		// Hooks of the render and octree state.
		virtual void MarkRenderDirty();
		virtual void QueueShadowUpdate();
		// The recursive bounds, when asked and stale, are the entity's own bounds.
		virtual void UpdateBounds(int32_t flags);
		// The segment (world space, thickened by radius) against the pick box (mode 3) or the pick
		// sphere around the global position (mode 1), then the shown kids when recursive. Without
		// closest the first hit ends the search, leaving position and normal as they were; with
		// closest every later test only reaches the nearest hit so far. A filter answering false
		// hides the entity and its kids.
		virtual bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
			std::shared_ptr<Object> extra);
		virtual void InvalidateRecursiveBounds();
		virtual void RemoveFromOctree();
		virtual void UpdateOctree(bool place);

		// Physics settings. Each setter stores the value on the entity, which getters answer
		// from, then posts it to the body when there is one; global false reads and answers
		// vectors in the entity's own space.
		virtual void AddForce(const Vec3& force, bool global = true);
		virtual void AddForce(float x, float y, float z, bool global = true);
		virtual void AddTorque(const Vec3& torque, bool global = true);
		virtual void AddTorque(float x, float y, float z, bool global = true);
		virtual void AddPointForce(const Vec3& force, const Vec3& point, bool global = true);
		virtual void AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global = true);
		virtual void SetVelocity(const Vec3& velocity, bool global = true);
		virtual void SetVelocity(float x, float y, float z, bool global = true);
		virtual void SetOmega(const Vec3& omega, bool global = true);
		virtual void SetOmega(float x, float y, float z, bool global = true);
		virtual Vec3 GetVelocity(bool global = true) const;
		virtual Vec3 GetOmega(bool global = true) const;
		// The world-space velocity of a world point carried by the body.
		virtual Vec3 GetPointVelocity(const Vec3& point) const;
		virtual Vec3 GetPointVelocity(float x, float y, float z) const;
		// Below 0 is 0. A new mass gives the entity a body.
		virtual void SetMass(float mass);
		// Stored for reading back only; no body is made or told.
		virtual void SetMass(float mass, float cx, float cy, float cz, float ix, float iy, float iz);
		virtual void SetFriction(float kinetic, float staticFriction);
		// (static, kinetic).
		virtual Vec2 GetFriction() const;
		virtual void SetElasticity(float value);
		virtual float GetElasticity() const;
		virtual void SetDamping(float linear, float angular);
		virtual Vec2 GetDamping() const;
		virtual void SetGravityMode(bool on);
		virtual bool GetGravityMode() const;
		virtual void SetSweptCollision(bool on);
		virtual bool GetSweptCollision() const;
		// With recursive every kid takes the type, changed here or not.
		virtual void SetCollisionType(int32_t type, bool recursive = false);
		virtual int32_t GetCollisionType() const;
		// 1, 2 and 6 make the body anew, 0 destroys it; other values only store.
		virtual void SetPhysicsMode(int32_t mode);
		virtual int32_t GetPhysicsMode() const;
		// A character's input, posted to its controller; entities in any other mode ignore it.
		// Angles are degrees; the accelerations are per second.
		virtual void SetInput(float angle, float move, float strafe, float jump, bool crouch, float maxAcceleration, float maxDeceleration);
		// A character's airborne state as the last physics step saw it; false in any other mode.
		virtual bool GetAirborne() const;
		// A collider from the entity's geometry (and its kids' with recursive) in its own space:
		// one triangle mesh, or convex hulls of each mesh. False, the collider unchanged, when
		// there is no geometry.
		virtual bool BuildCollider(bool convex = false, bool recursive = false);
		// Appends this entity's geometry, in root's space, to the list: each mesh on its own with
		// separate, else into the list's first mesh.
		virtual void CollectCollisionMeshes(std::vector<std::shared_ptr<Mesh>>& meshes, const std::shared_ptr<Entity>& root, bool separate,
			bool recursive);

		// The first descendant of that name in depth-first pre-order, or null.
		virtual std::shared_ptr<Entity> FindChild(const WString& name, bool caseSensitive = false);
		// Appends the descendants whose names match the wildcard pattern, in depth-first
		// pre-order, after what the list held; returns how many it appended.
		virtual int32_t FindChildren(const WString& pattern, std::vector<std::shared_ptr<Entity>>& out, bool caseSensitive = false);
		// The root of the loaded model this entity is part of, or null.
		virtual std::shared_ptr<Entity> GetAssetRoot();
		// Add to the counts of this entity and every ancestor.
		virtual void AdjustLightCount(int32_t delta);
		// "Renderable entity count error." when the count falls below 0 (after the ancestors changed).
		virtual void AdjustRenderableCount(int32_t delta);
		virtual int32_t CountRenderableDescendants() const;
		// The kinds with a material override it; here it only reaches the kids when recursive.
		virtual void SetMaterial(const std::shared_ptr<Material>& material, bool recursive = false);
		virtual void NotifyKids(bool forward);
		// Every kid copied (mode 1) or instanced (any other mode) under target, in order.
		virtual void CopyKids(const std::shared_ptr<Entity>& target, int32_t mode, bool callStart);

		// The entity's scene record, its kids' records inside it. Bulk data goes into the companion
		// stream (inline into the record without one); shared assets without files of their own
		// go into the scene's tables. False when a table record or the actor cannot be written; a
		// kid that fails is left out.
		virtual bool Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags);
		// The entity and its kids as a scene file of its own (with its own tables), written in full
		// or not at all: both files are replaced only once both are complete.
		virtual bool SaveScene(const WString& path, int32_t flags = 0);
		// Applies a record the scene reader has checked; the kids it names are made (or, with
		// LOAD_RELOAD, found by uuid) and parented. False when the actor refuses its record.
		virtual bool Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags);
		// The entity and its kids as a glTF 2.0 asset: a ".gltf" document with a ".bin" companion
		// and image files beside it, or one binary file when the extension is "glb" in any letter
		// case. Nothing replaces an old file until every file is complete. False, the old files
		// whole, when a file cannot be written or a flag asks for what cannot be written.
		virtual bool SaveGLTF(const WString& path, int32_t flags = 0);
		// Appends the entity's node (name and the local transform in glTF's mirrored X) to the
		// document's "nodes", then its kids' nodes, depth first. binary receives bulk data; extra
		// receives the document-wide members a node needs ("extensionsUsed", "actor").
		virtual bool SaveGLTFNode(nlohmann::json& document, int32_t flags, const std::shared_ptr<Stream>& binary, nlohmann::json& extra);

		// Each kind makes a new entity of its own kind in world, carrying this one's state: a copy
		// keeps its own UUID, an instance takes this one's.
		virtual std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) = 0;
		virtual std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) = 0;
		// Into the entity's own world, kids included, starting the new entity.
		std::shared_ptr<Entity> Copy();
		std::shared_ptr<Entity> Instantiate();
		// The state every entity has, into target.
		virtual void CopyProperties(std::shared_ptr<Entity>& target, bool keepOwnUuid);
		// Out of the scene while still alive: no parent, hidden, no body, no connections.
		virtual void Remove();
		// The kinds with geometry add theirs to target; here it only reaches the kids.
		virtual void CollapseInto(const std::shared_ptr<Model>& target);

		// mode 1 local, 2 global, 4 recursive (fresh first); "Invalid parameter." otherwise.
		virtual Aabb GetBounds(int32_t mode = BOUNDS_GLOBAL);
		// The corners in any order.
		virtual void SetPickBox(float x0, float y0, float z0, float x1, float y1, float z1);
		virtual Aabb GetPickBox() const;
		// With recursive the kids take the mode whether or not this entity changed.
		virtual void SetPickMode(int32_t mode, bool recursive = false);
		virtual int32_t GetPickMode() const;
		virtual void SetPickRadius(float radius);
		virtual float GetPickRadius() const;
		// A hidden root leaves the octree; a shown one is queued for it. Kids keep their own flag.
		virtual void SetHidden(bool hide);
		// With recursive, hidden also under a hidden ancestor.
		virtual bool GetHidden(bool recursive = false) const;
		// The kids first when recursive, whether or not this entity changes.
		virtual void SetColor(float r, float g, float b, float a = 1.0f, bool recursive = false);
		virtual void SetColor(const Vec4& color, bool recursive = false);
		virtual void SetColor(float value, bool recursive = false);
		virtual Vec4 GetColor() const;
		virtual void SetShadows(bool cast);
		virtual bool GetShadows() const;
		virtual void SetOcclusionCulling(bool on, bool recursive = false);
		virtual bool GetOcclusionCulling() const;
		// "Assert failed." without a render node while the engine runs.
		virtual void SetRenderLayers(int32_t mask);
		virtual int32_t GetRenderLayers() const;
		virtual void SetRenderFlag(int32_t value);
		// Handed to the render node; the entity keeps nothing.
		virtual void SendRenderValues(float x, float y, float z, int32_t n);
		// Made once, carrying the renderable count.
		virtual void CreateRenderNode();
		// The next transform the world sends is a fresh start for the render node.
		virtual void Sync();
		// Called by the world's light refit with the box a moved caster left or entered; lights
		// refresh their shadows when their reach touches it.
		virtual void RefitShadow(const Aabb& box);

	protected:
		// Makes the physics peer the mode asks for, once, and hands it to the world's physics
		// thread with the stored settings.
		void CreateBody();
		// The character controller the create-body step makes for a character.
		void CreatePlayerBody();
		// Where a call on the peer is posted: the world's physics manager, or null without a
		// peer or a world. Each posted call holds its own share of the peer.
		std::shared_ptr<Physics::PhysicsThreadManager> GetPhysicsPoster() const;
		// Lets go of the peer: its kit body is destroyed on the physics thread, after what is
		// queued for it.
		void DropBody();
		// Appends the call to the rendering thread's batch when the engine runs and the entity
		// has a render node; the call holds its own share of the node.
		void PostRender(Core::Command command) const;
	};

	bool EntityQueue::insert(Entity& entity)
	{
		int32_t& place = entity.queuePlaces[std::size_t(kind)];
		if (place >= 0) return false;
		place = int32_t(entries.size());
		entries.push_back(&entity);
		++live;
		return true;
	}
}
