#include "Kit2DParticles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Orvex::Platform
{
	namespace
	{
		// A particle presses on its neighbours once their summed weight passes one full overlap,
		// and no harder than five would.
		constexpr float Kit2DParticlesMinWeight = 1.0f;
		constexpr float Kit2DParticlesMaxWeight = 5.0f;
		// Tension is a gentle pull beside the pressure, which it must never overcome.
		constexpr float Kit2DParticlesTensionScale = 0.25f;
		// The step length the strengths are meant for.
		constexpr float Kit2DParticlesReferenceStep = 1.0f / 60.0f;
		// Grid cells beyond this many diameters from the origin share the outermost cells.
		constexpr float Kit2DParticlesCellLimit = 1.0e9f;

		// A fluid particle touches a dozen others at most; a crowd emitted on one spot would touch
		// every other, so beyond this many the rest are left out until they have spread.
		constexpr int32_t Kit2DParticlesMaxContacts = 32;

		// Two particles on one spot part in a direction of their own, so a crowd made on one spot
		// spreads every way rather than along a line.
		Vec2 Kit2DParticlesApart(int32_t a, int32_t b)
		{
			const double turn = std::fmod(double(a) * 0.6180339887 + double(b) * 0.7548776662, 1.0) * 2.0 * std::numbers::pi;
			return {float(std::cos(turn)), float(std::sin(turn))};
		}

		// The own cell and the four cells after it, so each neighbouring pair is found once.
		constexpr int Kit2DParticlesStencil[5][2] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

		uint32_t Kit2DParticlesHash(int32_t x, int32_t y, uint32_t mask)
		{
			return ((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) & mask;
		}

		int32_t Kit2DParticlesCell(float coordinate, float inverse)
		{
			return int32_t(std::floor(std::clamp(coordinate * inverse, -Kit2DParticlesCellLimit, Kit2DParticlesCellLimit)));
		}

		bool Kit2DParticlesFinite(const Vec2& v)
		{
			return std::isfinite(v.x) && std::isfinite(v.y);
		}
	}

	Kit2DParticles::Kit2DParticles(const Definition& def) : definition(def)
	{
		if (!(definition.radius > 0.0f)) definition.radius = 1.0f;
		if (!(definition.lifetimeGranularity > 0.0f)) definition.lifetimeGranularity = 1.0f / 60.0f;
		diameter = definition.radius * 2.0f;
		mass = std::max(definition.density, 1.0e-6f) * std::numbers::pi_v<float> * definition.radius * definition.radius;
	}

	Kit2DParticles::Handle Kit2DParticles::Create(uint32_t flagbits, const Vec2& position, const Vec2& velocity, uint32_t colour, float lifetime,
		int32_t data)
	{
		if (!Kit2DParticlesFinite(position) || !Kit2DParticlesFinite(velocity)) return {};
		if (definition.maxCount > 0 && GetCount() >= definition.maxCount && !(definition.destroyByAge && MakeRoom())) return {};
		int32_t id;
		if (freeslots.empty())
		{
			id = int32_t(slots.size());
			slots.emplace_back();
		}
		else
		{
			id = freeslots.back();
			freeslots.pop_back();
		}
		slots[size_t(id)].index = GetCount();
		positions.push_back(position);
		velocities.push_back(velocity);
		colours.push_back(colour);
		flags.push_back(flagbits);
		userdata.push_back(data);
		int64_t expiry = -1;
		if (lifetime > 0.0f)
		{
			const double span = std::ceil(double(lifetime) / double(definition.lifetimeGranularity) - 1.0e-4);
			expiry = ticks + std::max<int64_t>(1, int64_t(std::min(span, 1.0e15)));
		}
		expiries.push_back(expiry);
		birth.push_back(births++);
		slotof.push_back(id);
		marked.push_back(0);
		return {id, slots[size_t(id)].generation};
	}

	int32_t Kit2DParticles::IndexOf(const Handle& handle) const
	{
		if (handle.id < 0 || size_t(handle.id) >= slots.size()) return -1;
		const Slot& slot = slots[size_t(handle.id)];
		return slot.generation == handle.generation ? slot.index : -1;
	}

	bool Kit2DParticles::IsAlive(const Handle& handle) const
	{
		return IndexOf(handle) >= 0;
	}

	Kit2DParticles::Handle Kit2DParticles::GetHandle(int32_t index) const
	{
		if (index < 0 || index >= GetCount()) return {};
		const int32_t id = slotof[size_t(index)];
		return {id, slots[size_t(id)].generation};
	}

	void Kit2DParticles::MarkForRemoval(const Handle& handle)
	{
		const int32_t index = IndexOf(handle);
		if (index < 0) return;
		marked[size_t(index)] = 1;
		anymarked = true;
	}

	void Kit2DParticles::Destroy(const Handle& handle)
	{
		const int32_t index = IndexOf(handle);
		if (index >= 0) RemoveAt(index);
	}

	void Kit2DParticles::SetVelocity(const Handle& handle, const Vec2& velocity)
	{
		const int32_t index = IndexOf(handle);
		if (index >= 0 && Kit2DParticlesFinite(velocity)) velocities[size_t(index)] = velocity;
	}

	void Kit2DParticles::RemoveAt(int32_t index)
	{
		const size_t at = size_t(index), last = positions.size() - 1;
		Slot& gone = slots[size_t(slotof[at])];
		gone.index = -1;
		// A handle kept by the owner of the gone particle never names the next one in its slot.
		++gone.generation;
		freeslots.push_back(slotof[at]);
		if (at != last)
		{
			positions[at] = positions[last];
			velocities[at] = velocities[last];
			colours[at] = colours[last];
			flags[at] = flags[last];
			userdata[at] = userdata[last];
			expiries[at] = expiries[last];
			birth[at] = birth[last];
			slotof[at] = slotof[last];
			marked[at] = marked[last];
			slots[size_t(slotof[at])].index = index;
		}
		positions.pop_back();
		velocities.pop_back();
		colours.pop_back();
		flags.pop_back();
		userdata.pop_back();
		expiries.pop_back();
		birth.pop_back();
		slotof.pop_back();
		marked.pop_back();
	}

	void Kit2DParticles::RemoveMarked()
	{
		if (!anymarked) return;
		anymarked = false;
		// Backwards, so the particle moved into a freed place has been looked at already.
		for (int32_t n = GetCount() - 1; n >= 0; --n)
		{
			if (marked[size_t(n)]) RemoveAt(n);
		}
	}

	void Kit2DParticles::RemoveExpired()
	{
		for (int32_t n = GetCount() - 1; n >= 0; --n)
		{
			const int64_t expiry = expiries[size_t(n)];
			if (expiry >= 0 && expiry <= ticks) RemoveAt(n);
		}
	}

	bool Kit2DParticles::MakeRoom()
	{
		if (positions.empty()) return false;
		// The one closest to its end; among those that never end, the oldest.
		size_t chosen = 0;
		for (size_t n = 1; n < positions.size(); ++n)
		{
			const int64_t a = expiries[n], b = expiries[chosen];
			const bool sooner = a >= 0 && (b < 0 || a < b);
			const bool same = (a < 0) == (b < 0) && (a < 0 || a == b);
			if (sooner || (same && birth[n] < birth[chosen])) chosen = n;
		}
		RemoveAt(int32_t(chosen));
		return true;
	}

	void Kit2DParticles::Step(Kit2D& kit, float timestep, int32_t iterations)
	{
		RemoveMarked();
		if (!(timestep > 0.0f)) return;
		const int32_t count = std::max(iterations, 1);
		const float h = timestep / float(count);
		for (int32_t n = 0; n < count && !positions.empty(); ++n) SubStep(kit, h, n == count - 1);
		clock += double(timestep);
		ticks = int64_t(std::floor(clock / double(definition.lifetimeGranularity) + 1.0e-4));
		RemoveExpired();
	}

	void Kit2DParticles::BuildGrid()
	{
		const size_t n = positions.size();
		uint32_t buckets = 16;
		while (buckets < n * 2) buckets <<= 1;
		bucketmask = buckets - 1;
		const float inverse = 1.0f / diameter;
		cellx.resize(n);
		celly.resize(n);
		hashes.resize(n);
		bucketstart.assign(size_t(buckets) + 1, 0);
		for (size_t i = 0; i < n; ++i)
		{
			cellx[i] = Kit2DParticlesCell(positions[i].x, inverse);
			celly[i] = Kit2DParticlesCell(positions[i].y, inverse);
			hashes[i] = Kit2DParticlesHash(cellx[i], celly[i], bucketmask);
			++bucketstart[hashes[i] + 1];
		}
		for (size_t b = 0; b < buckets; ++b) bucketstart[b + 1] += bucketstart[b];
		cursor.assign(bucketstart.begin(), bucketstart.end() - 1);
		order.resize(n);
		for (size_t i = 0; i < n; ++i) order[cursor[hashes[i]]++] = int32_t(i);
	}

	void Kit2DParticles::FindPairs()
	{
		pairs.clear();
		contacts.assign(positions.size(), 0);
		const float reach2 = diameter * diameter;
		for (const int32_t i : order)
		{
			const int32_t cx = cellx[size_t(i)], cy = celly[size_t(i)];
			const Vec2 p = positions[size_t(i)];
			for (const auto& offset : Kit2DParticlesStencil)
			{
				const int32_t x = cx + offset[0], y = cy + offset[1];
				const bool own = offset[0] == 0 && offset[1] == 0;
				const uint32_t bucket = Kit2DParticlesHash(x, y, bucketmask);
				for (uint32_t m = bucketstart[bucket]; m < bucketstart[bucket + 1]; ++m)
				{
					if (contacts[size_t(i)] >= Kit2DParticlesMaxContacts) break;
					const int32_t j = order[m];
					if (cellx[size_t(j)] != x || celly[size_t(j)] != y || (own && j <= i) || contacts[size_t(j)] >= Kit2DParticlesMaxContacts) continue;
					const Vec2 d = positions[size_t(j)] - p;
					const float d2 = d.Dot(d);
					if (d2 >= reach2) continue;
					const float distance = std::sqrt(d2);
					++contacts[size_t(i)];
					++contacts[size_t(j)];
					pairs.push_back(Pair{i, j, 1.0f - distance / diameter, distance > 1.0e-6f ? d / distance : Kit2DParticlesApart(i, j)});
				}
			}
		}
	}

	void Kit2DParticles::FindTouches(Kit2D& kit, float reach)
	{
		touches.clear();
		shapes.clear();
		Vec2 lower = positions[0], upper = positions[0];
		for (const Vec2& p : positions)
		{
			lower = Vec2(std::min(lower.x, p.x), std::min(lower.y, p.y));
			upper = Vec2(std::max(upper.x, p.x), std::max(upper.y, p.y));
		}
		kit.QueryShapes(lower - reach, upper + reach, shapes);
		shapedynamic.resize(shapes.size());
		const float inverse = 1.0f / diameter;
		const size_t n = positions.size();
		for (size_t s = 0; s < shapes.size(); ++s)
		{
			const Kit2D::Shape& shape = shapes[s];
			shapedynamic[s] = Kit2D::GetType(shape.body) == Kit2D::BodyType::DYNAMIC;
			const Vec2 low = shape.lower - reach, high = shape.upper + reach;
			auto consider = [&](int32_t i) {
				const Vec2 p = positions[size_t(i)];
				if (p.x < low.x || p.y < low.y || p.x > high.x || p.y > high.y) return;
				Vec2 normal;
				const float distance = Kit2D::ShapeDistance(shape, p, normal);
				if (distance >= reach) return;
				touches.push_back(Touch{i, int32_t(s), std::clamp(1.0f - distance / diameter, 0.0f, 1.0f), normal, distance});
			};
			const int32_t x0 = Kit2DParticlesCell(low.x, inverse), x1 = Kit2DParticlesCell(high.x, inverse);
			const int32_t y0 = Kit2DParticlesCell(low.y, inverse), y1 = Kit2DParticlesCell(high.y, inverse);
			// A shape larger than the crowd is cheaper to test particle by particle.
			if (double(x1 - x0 + 1) * double(y1 - y0 + 1) > double(n))
			{
				for (size_t i = 0; i < n; ++i) consider(int32_t(i));
				continue;
			}
			for (int32_t y = y0; y <= y1; ++y)
			{
				for (int32_t x = x0; x <= x1; ++x)
				{
					const uint32_t bucket = Kit2DParticlesHash(x, y, bucketmask);
					for (uint32_t m = bucketstart[bucket]; m < bucketstart[bucket + 1]; ++m)
					{
						const int32_t i = order[m];
						if (cellx[size_t(i)] == x && celly[size_t(i)] == y) consider(i);
					}
				}
			}
		}
	}

	void Kit2DParticles::SubStep(Kit2D& kit, float h, bool mix)
	{
		const size_t n = positions.size();
		const Vec2 gravity = kit.GetGravity() * definition.gravityScale * h;
		for (Vec2& v : velocities) v += gravity;
		// Pushes are scaled to the speed that crosses a diameter in a step of the reference
		// length, or of this one when it is longer: shorter steps (more iterations) then add up to
		// the same forces, and a longer one never pushes a particle past its neighbour.
		const float reference = std::max(h, Kit2DParticlesReferenceStep);
		const float share = h / reference;
		const float critical = diameter / reference * share;

		BuildGrid();
		FindPairs();
		// A particle can move a diameter at most, so only those within that of a shape's reach
		// may hit it.
		FindTouches(kit, diameter * 1.5f);

		weights.assign(n, 0.0f);
		for (const Pair& c : pairs)
		{
			weights[size_t(c.a)] += c.weight;
			weights[size_t(c.b)] += c.weight;
		}
		for (const Touch& t : touches) weights[size_t(t.particle)] += t.weight;

		// Impulses on dynamic bodies answer every change of a particle's velocity they cause.
		auto push = [&](const Touch& t, const Vec2& change) {
			if (shapedynamic[size_t(t.shape)]) Kit2D::ApplyImpulse(shapes[size_t(t.shape)].body, change * -mass, positions[size_t(t.particle)], true);
		};
		auto bodyVelocity = [&](const Touch& t) { return Kit2D::GetPointVelocity(shapes[size_t(t.shape)].body, positions[size_t(t.particle)]); };
		auto pressure = [&](size_t i) {
			return definition.pressure * std::max(0.0f, std::min(weights[i], Kit2DParticlesMaxWeight) - Kit2DParticlesMinWeight);
		};

		for (const Pair& c : pairs)
		{
			const Vec2 f = c.normal * (critical * (pressure(size_t(c.a)) + pressure(size_t(c.b))) * c.weight);
			velocities[size_t(c.a)] -= f;
			velocities[size_t(c.b)] += f;
		}
		for (const Touch& t : touches)
		{
			if (t.weight <= 0.0f) continue;
			// A shape presses as a crowd of particles of its own would.
			const Vec2 f = t.normal * (critical * (pressure(size_t(t.particle)) + definition.pressure * t.weight) * t.weight);
			velocities[size_t(t.particle)] += f;
			push(t, f);
		}

		// Damping takes part of the speed at which touching things approach; viscosity lets
		// touching particles drag each other along, and shapes drag viscous ones. One pass over
		// the pairs does both and gathers, for tension, where each particle's neighbours lie.
		const float viscous = definition.viscous * share;
		surface.assign(n, Vec2());
		bool tensile = false;
		for (const Pair& c : pairs)
		{
			Vec2& va = velocities[size_t(c.a)];
			Vec2& vb = velocities[size_t(c.b)];
			const float approach = (vb - va).Dot(c.normal);
			if (approach < 0.0f)
			{
				const Vec2 f = c.normal * (0.5f * definition.damping * std::min(c.weight, 1.0f) * approach);
				va += f;
				vb -= f;
			}
			const uint32_t either = flags[size_t(c.a)] | flags[size_t(c.b)];
			if (either & VISCOUS)
			{
				const Vec2 f = (vb - va) * (0.5f * viscous * c.weight);
				va += f;
				vb -= f;
			}
			if (either & TENSILE)
			{
				tensile = true;
				surface[size_t(c.a)] += c.normal * c.weight;
				surface[size_t(c.b)] -= c.normal * c.weight;
			}
		}
		for (const Touch& t : touches)
		{
			if (t.weight <= 0.0f) continue;
			Vec2& v = velocities[size_t(t.particle)];
			const Vec2 body = bodyVelocity(t);
			const Vec2 before = v;
			const float approach = (v - body).Dot(t.normal);
			if (approach < 0.0f) v -= t.normal * (definition.damping * std::min(t.weight, 1.0f) * approach);
			if (flags[size_t(t.particle)] & VISCOUS) v += (body - v) * (viscous * t.weight);
			if (v != before) push(t, v - before);
		}

		// Tension: neighbours pull each other in, hardest half a diameter apart. Where one of two
		// has its neighbours more to one side than the other (at the surface), the two are eased
		// apart by the difference, so the pull gathers the surface without crushing it into a
		// dense rind.
		if (tensile)
		{
			for (const Pair& c : pairs)
			{
				if (!((flags[size_t(c.a)] | flags[size_t(c.b)]) & TENSILE)) continue;
				const float pull = definition.tensionPressure * c.weight * (1.0f - c.weight);
				const float smooth = definition.tensionNormal * c.weight * (surface[size_t(c.b)] - surface[size_t(c.a)]).Dot(c.normal);
				const Vec2 f = c.normal * (critical * Kit2DParticlesTensionScale * (pull + smooth));
				velocities[size_t(c.a)] += f;
				velocities[size_t(c.b)] -= f;
			}
		}

		// Colours: each of two touching mixing particles moves a share of the way to the other,
		// channel by channel, so their sum stays.
		// Once per step, however many iterations it takes.
		const int32_t part = int32_t(std::lround(std::clamp(definition.colourMixing, 0.0f, 1.0f) * 128.0f));
		if (mix && part > 0)
		{
			for (const Pair& c : pairs)
			{
				if (!(flags[size_t(c.a)] & flags[size_t(c.b)] & COLOURMIXING)) continue;
				uint32_t& a = colours[size_t(c.a)];
				uint32_t& b = colours[size_t(c.b)];
				if (a == b) continue;
				uint32_t mixedA = 0, mixedB = 0;
				for (int shift = 0; shift < 32; shift += 8)
				{
					const int32_t ca = int32_t((a >> shift) & 0xFFu), cb = int32_t((b >> shift) & 0xFFu);
					const int32_t delta = (cb - ca) * part / 256;
					mixedA |= uint32_t(ca + delta) << shift;
					mixedB |= uint32_t(cb - delta) << shift;
				}
				a = mixedA;
				b = mixedB;
			}
		}

		// No particle crosses more than a diameter in a step.
		const float fastest = diameter / h;
		for (Vec2& v : velocities)
		{
			const float speed = v.Length();
			if (speed > fastest) v = v * (fastest / speed);
		}
		Collide(h);
	}

	void Kit2DParticles::Collide(float h)
	{
		const size_t n = positions.size();
		next.resize(n);
		for (size_t i = 0; i < n; ++i) next[i] = positions[i] + velocities[i] * h;
		const float radius = definition.radius;
		for (const Touch& t : touches)
		{
			const size_t i = size_t(t.particle);
			const Kit2D::Shape& shape = shapes[size_t(t.shape)];
			const Vec2 from = positions[i];
			Vec2 to = next[i];
			Vec2 normal;
			float fraction = 0.0f;
			// A centre moving further than the surface is away might pass through a thin shape.
			const Vec2 move = to - from;
			if (t.distance > 0.0f && move.Dot(move) >= t.distance * t.distance && Kit2D::ShapeRayCast(shape, from, to, fraction, normal))
				to = from + move * fraction;
			const float distance = Kit2D::ShapeDistance(shape, to, normal);
			if (distance >= radius) continue;
			to += normal * (radius - distance);
			next[i] = to;
			const Vec2 body = Kit2D::GetPointVelocity(shape.body, to);
			const float approach = (velocities[i] - body).Dot(normal);
			if (approach >= 0.0f) continue;
			const Vec2 change = normal * -approach;
			velocities[i] += change;
			if (shapedynamic[size_t(t.shape)]) Kit2D::ApplyImpulse(shape.body, change * -mass, to, true);
		}
		positions.swap(next);
	}
}
