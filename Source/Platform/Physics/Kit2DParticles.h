#pragma once

#include <cstdint>
#include <vector>

#include "../../Classes/Math/Vec2.h"
#include "Kit2D.h"

namespace Orvex::Platform
{
	// Fluid-like particles of the planar kit: round, all of one radius, pushing each other apart
	// where they crowd, dragged along by their neighbours, drawn together at the surface, mixing
	// their colours, and colliding with the kit world's solid shapes, which they push in turn.
	// Stepped after the bodies; neighbours are found in a hashed grid of one particle diameter, so
	// a step costs about as much per particle however many there are. Units are the kit's.
	class Kit2DParticles
	{
	public:
		enum Flag : uint32_t
		{
			// Dragged along by touching particles and shapes.
			VISCOUS = 1u << 0,
			// Held to its neighbours at the surface.
			TENSILE = 1u << 1,
			// Trades colour with touching particles.
			COLOURMIXING = 1u << 2
		};

		struct Definition
		{
			float radius = 1.0f;
			// 0 for no limit.
			int32_t maxCount = 0;
			float density = 1.0f;
			float gravityScale = 1.0f;
			// Stiffness against crowding.
			float pressure = 0.05f;
			// Share of the speed of approach taken away at each contact.
			float damping = 1.0f;
			// Share of the difference in velocity taken from touching viscous particles.
			float viscous = 0.25f;
			// Surface tension: the pull between neighbours and the smoothing of the surface.
			float tensionPressure = 0.2f;
			float tensionNormal = 0.2f;
			// Share of the difference in colour traded by touching particles each step.
			float colourMixing = 0.5f;
			// When full, a new particle takes the place of the one closest to its end (the oldest
			// among those that never end) instead of being refused.
			bool destroyByAge = true;
			// Lifetimes are counted in ticks of this many seconds.
			float lifetimeGranularity = 1.0f / 60.0f;
			// Kept for the definition's users; the particles here never use them (elastic, spring,
			// powder and static-pressure particles, groups that repel).
			float elastic = 0.25f;
			float spring = 0.25f;
			float repulsive = 1.0f;
			float powder = 0.5f;
			float ejection = 0.5f;
			float staticPressure = 0.2f;
			float staticPressureRelaxation = 0.2f;
			int32_t staticPressureIterations = 8;
			bool strictContactCheck = false;
		};

		// Names one particle for as long as it lives; a handle of a gone particle is never taken
		// for another.
		struct Handle
		{
			int32_t id = -1;
			uint32_t generation = 0;
			bool operator==(const Handle&) const = default;
		};

		explicit Kit2DParticles(const Definition& definition);

		// A particle of the flags; colour is packed red in the lowest byte, then green, blue,
		// alpha. A lifetime of 0 or less never ends. An empty handle when the system is full and
		// may not make room.
		Handle Create(uint32_t flags, const Vec2& position, const Vec2& velocity, uint32_t colour, float lifetime, int32_t userdata);
		bool IsAlive(const Handle& handle) const;
		// Gone at the start of the next step.
		void MarkForRemoval(const Handle& handle);
		// Gone at once.
		void Destroy(const Handle& handle);
		void SetVelocity(const Handle& handle, const Vec2& velocity);
		// Index of a live particle into the arrays below, -1 otherwise. Indices change when
		// particles go.
		int32_t IndexOf(const Handle& handle) const;

		// Removes the marked particles, then advances the rest by timestep in iterations equal
		// parts, then removes those whose lifetime is over.
		void Step(Kit2D& kit, float timestep, int32_t iterations);

		int32_t GetCount() const { return int32_t(positions.size()); }
		const Definition& GetDefinition() const { return definition; }
		const std::vector<Vec2>& GetPositions() const { return positions; }
		const std::vector<Vec2>& GetVelocities() const { return velocities; }
		const std::vector<uint32_t>& GetColours() const { return colours; }
		const std::vector<int32_t>& GetUserData() const { return userdata; }
		// The handle of the particle at an index.
		Handle GetHandle(int32_t index) const;

	private:
		struct Slot
		{
			int32_t index = -1;
			uint32_t generation = 0;
		};
		struct Pair
		{
			int32_t a;
			int32_t b;
			float weight;
			// From a towards b.
			Vec2 normal;
		};
		struct Touch
		{
			int32_t particle;
			int32_t shape;
			float weight;
			// Out of the shape.
			Vec2 normal;
			float distance;
		};

		void RemoveAt(int32_t index);
		void RemoveMarked();
		void RemoveExpired();
		bool MakeRoom();
		// Colours mix in the last part of a step only.
		void SubStep(Kit2D& kit, float h, bool mix);
		void BuildGrid();
		void FindPairs();
		void FindTouches(Kit2D& kit, float reach);
		void Collide(float h);

		Definition definition;
		float diameter;
		float mass;
		// Ticks of the lifetime granularity passed, and the time left over.
		int64_t ticks = 0;
		double clock = 0.0;
		uint64_t births = 0;

		// One entry per particle.
		std::vector<Vec2> positions;
		std::vector<Vec2> velocities;
		std::vector<uint32_t> colours;
		std::vector<uint32_t> flags;
		std::vector<int32_t> userdata;
		// Tick at which the particle goes, -1 for never.
		std::vector<int64_t> expiries;
		std::vector<uint64_t> birth;
		std::vector<int32_t> slotof;
		std::vector<uint8_t> marked;
		bool anymarked = false;

		std::vector<Slot> slots;
		std::vector<int32_t> freeslots;

		// Scratch of a step, kept to spare allocations.
		std::vector<int32_t> cellx;
		std::vector<int32_t> celly;
		std::vector<uint32_t> hashes;
		std::vector<uint32_t> bucketstart;
		std::vector<uint32_t> cursor;
		// Particle indices by grid bucket.
		std::vector<int32_t> order;
		uint32_t bucketmask = 0;
		std::vector<Pair> pairs;
		// Pairs of each particle so far.
		std::vector<int32_t> contacts;
		std::vector<Touch> touches;
		std::vector<Kit2D::Shape> shapes;
		std::vector<uint8_t> shapedynamic;
		std::vector<float> weights;
		std::vector<Vec2> surface;
		std::vector<Vec2> next;
	};
}
