/*
 * Runs the particles of a planar world and mirrors them into one record per slot, so that readers
 * need not know the kit's own order. Initialize must come first: it sizes the records and handles
 * and registers with the world, and until it has made a kit system the other operations do
 * nothing. Emit passes the slot number to the kit along with the particle, and Step uses that
 * number to copy results back. Positions and velocities are scaled on the way in and divided by
 * the same scale on the way out.
 */
#include "PhysicsParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "PhysicsWorld.h"

namespace Orvex::Physics
{
	namespace
	{
		// Turns a 0 to 1 channel into a byte, rounding to nearest: 0.5 gives 127.5 and so 128, and
		// 2.0 is held at 255. Values that are not finite are settled first, as rounding them has
		// no defined result: positive infinity gives 255, negative infinity and NaN give 0.
		uint32_t PhysicsParticleSystemChannel(float value)
		{
			if (!std::isfinite(value)) return value > 0.0f ? 255u : 0u;
			return uint32_t(std::lround(std::clamp(value * 255.0f, 0.0f, 255.0f)));
		}

		// Serves positions and velocities alike. Z is always 0, so a depth given to Emit lasts in
		// the record only until the next step.
		Vec3 PhysicsParticleSystemWorld(const Vec2& kit)
		{
			return {kit.x / PhysicsWorld::PLANARSCALE, kit.y / PhysicsWorld::PLANARSCALE, 0.0f};
		}
	}

	PhysicsParticleSystem::PhysicsParticleSystem(int32_t count) : capacity(std::max(count, 0))
	{
		classname = "PhysicsParticleSystem";
	}

	PhysicsParticleSystem::~PhysicsParticleSystem() = default;

	void PhysicsParticleSystem::Initialize(const std::shared_ptr<PhysicsWorld>& owner)
	{
		// Dropped before the arrays are replaced, so no particle of an earlier run is left with a
		// slot number beyond the new records.
		kitsystem.reset();
		records.assign(size_t(capacity), ParticleRecord());
		handles.assign(size_t(capacity), Platform::Kit2DParticles::Handle());
		// This reference keeps the world alive as long as the system holds it; the inherited one
		// on the next line is weak.
		particleworld = owner;
		world = owner;
		if (!owner || owner->kind != PhysicsWorld::PLANAR || !owner->kit2d) return;
		Platform::Kit2DParticles::Definition definition;
		definition.radius = RADIUS;
		definition.maxCount = capacity;
		kitsystem = std::make_unique<Platform::Kit2DParticles>(definition);
		// The system must already be owned by a shared pointer here.
		auto self = std::static_pointer_cast<PhysicsParticleSystem>(SharedFromThis());
		// Clears out entries whose system has gone, and this system's own, so a second call does
		// not list it twice and have it stepped twice.
		std::erase_if(owner->particlesystems, [&](const std::weak_ptr<PhysicsParticleSystem>& entry) { return entry.expired() || entry.lock() == self; });
		owner->particlesystems.push_back(self);
	}

	void PhysicsParticleSystem::Emit(int32_t slot, float lifetime, const Vec3& position, const Vec3& velocity, const Vec4& colour)
	{
		if (!kitsystem || !InRange(slot)) return;
		// One particle per slot: the one there makes way at once.
		kitsystem->Destroy(handles[size_t(slot)]);
		constexpr float scaling = PhysicsWorld::PLANARSCALE;
		// Opaque red, (1, 0, 0, 1), packs to 0xFF0000FF.
		const uint32_t packed = PhysicsParticleSystemChannel(colour.x) | PhysicsParticleSystemChannel(colour.y) << 8 |
			PhysicsParticleSystemChannel(colour.z) << 16 | PhysicsParticleSystemChannel(colour.w) << 24;
		using Kit = Platform::Kit2DParticles;
		// The slot goes along as user data, which is how Step finds the record again.
		handles[size_t(slot)] = kitsystem->Create(Kit::VISCOUS | Kit::TENSILE | Kit::COLOURMIXING, position.xy() * scaling, velocity.xy() * scaling, packed,
			lifetime, slot);
		ParticleRecord& record = records[size_t(slot)];
		// The first values stay as they are until the slot is emitted into again; Step overwrites
		// only the others.
		record.position = record.firstposition = position;
		record.velocity = record.firstvelocity = velocity;
		record.colour = packed;
	}

	void PhysicsParticleSystem::Kill(int32_t slot)
	{
		if (kitsystem && InRange(slot)) kitsystem->MarkForRemoval(handles[size_t(slot)]);
	}

	void PhysicsParticleSystem::Stop(int32_t slot)
	{
		if (!kitsystem || !InRange(slot)) return;
		kitsystem->SetVelocity(handles[size_t(slot)], Vec2());
		// The record of a particle already gone keeps its last velocity.
		if (kitsystem->IsAlive(handles[size_t(slot)])) records[size_t(slot)].velocity = Vec3();
	}

	bool PhysicsParticleSystem::IsAlive(int32_t slot) const
	{
		return kitsystem && InRange(slot) && kitsystem->IsAlive(handles[size_t(slot)]);
	}

	void PhysicsParticleSystem::Step(float timestep, int32_t iterations)
	{
		if (!kitsystem || !particleworld || !particleworld->kit2d) return;
		kitsystem->Step(*particleworld->kit2d, timestep, iterations);
		// Read after the step, since stepping can remove particles and change the count.
		const auto& positions = kitsystem->GetPositions();
		const auto& velocities = kitsystem->GetVelocities();
		const auto& colours = kitsystem->GetColours();
		const auto& slots = kitsystem->GetUserData();
		for (int32_t n = 0; n < kitsystem->GetCount(); ++n)
		{
			// The kit's index is not the slot: the particle at index 0 may carry slot 5 and then
			// fills records[5]. Emit checked the range, so the number fits. Slots without a live
			// particle keep their last record.
			const int32_t slot = slots[size_t(n)];
			ParticleRecord& record = records[size_t(slot)];
			record.position = PhysicsParticleSystemWorld(positions[size_t(n)]);
			record.velocity = PhysicsParticleSystemWorld(velocities[size_t(n)]);
			record.colour = colours[size_t(n)];
		}
	}
}
