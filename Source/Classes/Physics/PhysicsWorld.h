#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "../../Platform/Physics/Kit2D.h"
#include "../../Platform/Physics/Kit3D.h"
#include "../Core/Object.h"
#include "../Core/PhysicsStats.h"
#include "CollisionRecord.h"

namespace Orvex::Physics
{
	class PhysicsJoint;
	class PhysicsNode;
	class PhysicsParticleSystem;
	class PhysicsPlayer;

	// The physics-thread side of a world: its kit world, gravity and the table of responses
	// between collision types. Kit threads write only to the slots of their own index during a
	// step; the physics thread reads and empties them once the step has returned.
	class PhysicsWorld : public Object
	{
	public:
		static constexpr int32_t NOKIT = 0;
		static constexpr int32_t PLANAR = 1;
		static constexpr int32_t SPATIAL = 2;
		// Responses: 0 ignores a pair; in 3-D worlds 4 only reports it, anything else collides.
		static constexpr int32_t RESPONSE_REPORT = 4;
		// In planar worlds 2 makes both bodies' shapes sensors: they report without pushing.
		static constexpr int32_t RESPONSE_SENSOR = 2;
		static constexpr int MAXTHREADS = 64;
		// Planar kit units are a tenth of a world unit.
		static constexpr float PLANARSCALE = 0.1f;
		static constexpr float DEGREES = 57.29578f;

		int32_t kind = NOKIT;
		std::unique_ptr<Platform::Kit2D> kit2d;
		// Planar worlds: a kinematic body for joints to hold on to.
		std::shared_ptr<PhysicsNode> ground;
		std::unique_ptr<Platform::Kit3D> kit3d;
		Vec3 gravity{0.0f, -9.81f, 0.0f};
		// Character controllers, moved by themselves every step; gone ones are dropped.
		std::vector<std::weak_ptr<PhysicsPlayer>> characters;
		// Planar worlds: particle systems, stepped after the bodies; gone ones are dropped.
		std::vector<std::weak_ptr<PhysicsParticleSystem>> particlesystems;
		std::array<std::vector<PhysicsNode*>, MAXTHREADS> movedbodies;
		// Joints on a body the step moved.
		std::array<std::set<PhysicsJoint*>, MAXTHREADS> movedjoints;
		std::array<std::vector<CollisionRecord>, MAXTHREADS> collisionlists;
		// Keyed by (smaller type, larger type).
		std::map<std::pair<int32_t, int32_t>, int32_t> responses;
		int32_t threadcount = 1;
		// 3-D kit steps taken, so a body's force callback can tell a new step from another
		// substep of the same one.
		uint64_t steps = 0;
		PhysicsStats stats;
		bool recordstats = false;

		PhysicsWorld();
		~PhysicsWorld() override;

		virtual void SetGravity(float x, float y, float z);
		virtual void Clear();
		// Makes the kit world of the kind once; later calls do nothing.
		virtual void Initialize();
		// One step of 1/frequency seconds.
		virtual void Update(int32_t iterations, int32_t substeps, int32_t threads, int32_t frequency);
		virtual void AddCollision(const PhysicsNode* first, const PhysicsNode* second, const Vec3& position, const Vec3& normal, float speed, int32_t face,
			int32_t slot);
		virtual void SetCollisionResponse(int32_t a, int32_t b, int32_t response);
		// 0 for a pair never set; the lookup adds nothing.
		virtual int32_t GetCollisionResponse(int32_t a, int32_t b) const;
		virtual void ClearCollisionResponses();
		virtual void RecordStats(bool on);

		// The world matrix of a planar kit body: turned about Z by its angle, placed in world units.
		static Mat4 PlanarMatrix(const Vec2& position, float angle);

	private:
		bool Overlap(Platform::Kit3D::Body* first, Platform::Kit3D::Body* second, int thread);
		bool Filter(Platform::Kit2D::Body* first, Platform::Kit2D::Body* second);
		void BeginContact(Platform::Kit2D::Body* first, Platform::Kit2D::Body* second, const Platform::Kit2D::Contact& contact);
		void ProcessContact(Platform::Kit3D::Body* first, Platform::Kit3D::Body* second, Platform::Kit3D::Contact& contact, int thread);
	};
}
