#pragma once

#include <algorithm>
#include <cmath>

// What Aabb and dAabb share, written once over the box type. Included by their sources, and by
// the octree's, which tests one segment against many boxes.
namespace Orvex::Core::Box
{
	template <typename B, typename S>
	void Update(B& b)
	{
		b.size = b.max - b.min;
		b.center = b.size * S(0.5) + b.min;
		b.radius = b.size.Length() * S(0.5);
	}

	template <typename B, typename S>
	void Merge(B& b, const B& o)
	{
		b.min = decltype(b.min){std::min(b.min.x, o.min.x), std::min(b.min.y, o.min.y), std::min(b.min.z, o.min.z)};
		b.max = decltype(b.max){std::max(b.max.x, o.max.x), std::max(b.max.y, o.max.y), std::max(b.max.z, o.max.z)};
		Update<B, S>(b);
	}

	template <typename B>
	bool Less(const B& a, const B& b)
	{
		return a.min.x < b.min.x || a.min.y < b.min.y || a.min.z < b.min.z || a.max.x < b.max.x || a.max.y < b.max.y || a.max.z < b.max.z;
	}

	// Per axis without std::clamp's requirement that low <= high: a reversed axis clamps to max.
	template <typename B, typename V>
	V Clamp(const B& b, const V& p)
	{
		auto one = [](auto value, auto low, auto high) { return std::min(std::max(value, low), high); };
		return {one(p.x, b.min.x, b.max.x), one(p.y, b.min.y, b.max.y), one(p.z, b.min.z, b.max.z)};
	}

	template <typename B, typename V, typename S>
	V ClosestPoint(const B& b, const V& p, S radius)
	{
		const V c = Clamp(b, p);
		if (radius != S(0) && (c - p).Length() < radius) return p;
		return c;
	}

	template <typename B>
	bool Contains(const B& b, const B& o)
	{
		return b.min.x <= o.min.x && b.min.y <= o.min.y && b.min.z <= o.min.z && o.max.x <= b.max.x && o.max.y <= b.max.y && o.max.z <= b.max.z;
	}

	template <typename B, typename V, typename S>
	S DistanceToPoint(const B& b, const V& p, S radius)
	{
		return std::max(S(0), (Clamp(b, p) - p).Length() - radius);
	}

	template <typename B, typename O, typename S>
	bool IntersectsAabb(const B& b, const O& o, S m)
	{
		return o.min.x <= b.max.x + m && o.min.y <= b.max.y + m && o.min.z <= b.max.z + m && b.min.x - m <= o.max.x && b.min.y - m <= o.max.y &&
			b.min.z - m <= o.max.z;
	}

	template <typename B, typename V, typename S>
	bool IntersectsPoint(const B& b, const V& p, S m)
	{
		return b.min.x - m <= p.x && p.x <= b.max.x + m && b.min.y - m <= p.y && p.y <= b.max.y + m && b.min.z - m <= p.z && p.z <= b.max.z + m;
	}

	// Rejects segments wholly beyond one face, then a slab test on their line. Touching counts.
	// The reciprocals of p0 - p1 per axis are given, so a segment tested against many boxes
	// divides once.
	template <typename B, typename V, typename S>
	bool IntersectsLine(const B& b, const V& p0, const V& p1, const S (&reciprocal)[3], S m)
	{
		const V lo = b.min - m, hi = b.max + m;
		for (int axis = 0; axis < 3; ++axis)
		{
			if (p0[axis] > hi[axis] && p1[axis] > hi[axis]) return false;
		}
		for (int axis = 0; axis < 3; ++axis)
		{
			if (p0[axis] < lo[axis] && p1[axis] < lo[axis]) return false;
		}
		S entry[3], exit[3];
		for (int axis = 0; axis < 3; ++axis)
		{
			const S r = reciprocal[axis];
			S a = (lo[axis] - p0[axis]) * r, c = (hi[axis] - p0[axis]) * r;
			if (r < S(0)) std::swap(a, c);
			entry[axis] = a;
			exit[axis] = c;
		}
		if (entry[0] > exit[1] || entry[1] > exit[0]) return false;
		const S in = std::max(entry[0], entry[1]), out = std::min(exit[0], exit[1]);
		if (in > exit[2] || entry[2] > out) return false;
		return true;
	}

	template <typename B, typename V, typename S>
	bool IntersectsLine(const B& b, const V& p0, const V& p1, S m)
	{
		S reciprocal[3];
		for (int axis = 0; axis < 3; ++axis) reciprocal[axis] = S(1) / (p0[axis] - p1[axis]);
		return IntersectsLine(b, p0, p1, reciprocal, m);
	}

	// Distances of the eight corners: x from min then max, inside that y, inside that z.
	template <typename B, typename V, typename P, typename F>
	void Corners(const B& b, const P& plane, F&& visit)
	{
		for (int i = 0; i < 8; ++i)
		{
			const V corner((i & 4) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 1) ? b.max.z : b.min.z);
			if (!visit(plane.DistanceToPoint(corner))) return;
		}
	}
}
