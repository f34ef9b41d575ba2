#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../Platform/Physics/Kit2DParticles.h"
#include "../Math/Vec3.h"
#include "../Math/Vec4.h"
#include "PhysicsNode.h"

namespace Orvex::Physics
{
	class PhysicsWorld;

	// Fluid-like particles of a planar world, each in a slot of its owner's choosing. The planar
	// kit steps them after its bodies and they collide with the bodies' shapes. Slots outside
	// 0 ... capacity - 1 are ignored.
	class PhysicsParticleSystem : public PhysicsNode
	{
	public:
		// One slot's particle in world units: where it was after the last step and where it began.
		struct ParticleRecord
		{
			Vec3 position;
			// Red in the lowest byte, then green, blue, alpha.
			uint32_t colour = 0;
			Vec3 velocity;
			Vec3 firstposition;
			Vec3 firstvelocity;
		};

		// The kit's particle radius, in its units.
		static constexpr float RADIUS = 0.1f;

		std::shared_ptr<PhysicsWorld> particleworld;
		std::unique_ptr<Platform::Kit2DParticles> kitsystem;
		std::vector<ParticleRecord> records;
		int32_t capacity = 0;
		std::vector<Platform::Kit2DParticles::Handle> handles;

		explicit PhysicsParticleSystem(int32_t capacity = 0);
		~PhysicsParticleSystem() override;

		// Makes the kit particles in a planar world that has its kit; any other world keeps none,
		// and every later operation does nothing. A second call starts afresh.
		virtual void Initialize(const std::shared_ptr<PhysicsWorld>& world);
		// A particle in the slot, replacing the one there. A lifetime of 0 or less never ends.
		virtual void Emit(int32_t slot, float lifetime, const Vec3& position, const Vec3& velocity, const Vec4& colour);
		// The slot's particle goes at the next step.
		virtual void Kill(int32_t slot);
		// The slot's particle stands still until something moves it.
		virtual void Stop(int32_t slot);
		// Whether the slot holds a particle that has not gone.
		bool IsAlive(int32_t slot) const;
		// One step of the particles after the world's bodies; the live slots' records follow.
		void Step(float timestep, int32_t iterations);

	private:
		bool InRange(int32_t slot) const { return slot >= 0 && slot < capacity && size_t(slot) < handles.size(); }
	};
}
