#pragma once

#include <cmath>

#include "MathFunctions.h"
#include "TransformPoint.h"

// Triangle and dTriangle share these, written once over the triangle type. Included by their sources only.
namespace Orvex::Core::Triangles
{
	template <typename T>
	void Update(T& t)
	{
		t.bounds.min = t.bounds.max = t.vertices[0];
		for (int n = 1; n < 3; ++n)
		{
			t.bounds.min = Min(t.bounds.min, t.vertices[n]);
			t.bounds.max = Max(t.bounds.max, t.vertices[n]);
		}
		t.bounds.Update();
		t.plane = decltype(t.plane)(t.vertices[0], t.vertices[1], t.vertices[2]);
	}

	template <typename T, typename V>
	V Normal(const T& t)
	{
		return (t.vertices[2] - t.vertices[1]).Cross(t.vertices[0] - t.vertices[1]).Normalize();
	}

	// The crossing of the plane with the edge a-b; (0, 0, 0) when it cannot be computed.
	template <typename P, typename V>
	V Crossing(const P& plane, const V& a, const V& b)
	{
		V out;
		if constexpr (requires { plane.IntersectsLine(a, b, out, true, false); })
			plane.IntersectsLine(a, b, out, true, false);
		else
			plane.IntersectsLine(a, b, out, true);
		return out;
	}

	template <typename T, typename V>
	void Set(T& t, const V& a, const V& b, const V& c)
	{
		t.vertices[0] = a;
		t.vertices[1] = b;
		t.vertices[2] = c;
	}

	template <typename T, typename P, typename S>
	int Split(const T& self, const P& plane, T& t1, T& t2, T& t3, S threshold)
	{
		using V = std::remove_cvref_t<decltype(self.vertices[0])>;
		const V& A = self.vertices[0];
		const V& B = self.vertices[1];
		const V& C = self.vertices[2];
		int side[3];
		bool front = false, back = false;
		for (int n = 0; n < 3; ++n)
		{
			const S d = plane.DistanceToPoint(self.vertices[n]);
			side[n] = std::fabs(d) < threshold ? 0 : (d >= S(0) ? 1 : -1);
			front = front || side[n] == 1;
			back = back || side[n] == -1;
		}
		if (!(front && back)) return back ? -2 : 2;

		int result;
		int pieces = 3;
		const int on = side[0] == 0 ? 0 : side[1] == 0 ? 1 : side[2] == 0 ? 2 : -1;
		if (on >= 0)
		{
			// One vertex on the plane, the other two on opposite sides.
			const int first = on == 0 ? 1 : 0;
			const int second = on == 2 ? 1 : 2;
			const V p = Crossing(plane, self.vertices[first], self.vertices[second]);
			Set(t1, self.vertices[first], self.vertices[on], p);
			Set(t2, self.vertices[second], self.vertices[on], p);
			result = 0;
			pieces = 2;
		}
		else
		{
			const int single = side[0] == side[1] ? 2 : side[0] == side[2] ? 1 : 0;
			V p, q;
			if (single == 0)
			{
				p = Crossing(plane, A, C);
				q = Crossing(plane, A, B);
			}
			else if (single == 1)
			{
				p = Crossing(plane, B, A);
				q = Crossing(plane, B, C);
			}
			else
			{
				p = Crossing(plane, C, A);
				q = Crossing(plane, C, B);
			}
			if (side[single] < 0)
			{
				result = 1;
				if (single == 2)
					Set(t1, p, C, q), Set(t2, A, B, p), Set(t3, B, p, q);
				else if (single == 1)
					Set(t1, q, B, p), Set(t2, C, A, q), Set(t3, A, p, q);
				else
					Set(t1, A, p, q), Set(t2, B, C, q), Set(t3, p, C, q);
			}
			else
			{
				result = -1;
				if (single == 2)
					Set(t1, A, B, p), Set(t2, B, p, q), Set(t3, p, C, q);
				else if (single == 1)
					Set(t1, A, C, p), Set(t2, C, p, q), Set(t3, p, B, q);
				else
					Set(t1, p, C, q), Set(t2, B, C, q), Set(t3, A, p, q);
			}
		}
		const V normal = self.GetNormal();
		T* outputs[] = {&t1, &t2, &t3};
		for (int n = 0; n < pieces; ++n)
		{
			if (outputs[n]->GetNormal().Dot(normal) < S(0)) outputs[n]->Flip();
		}
		return result;
	}

	// Heron's formula; the single-precision triangle sums its sides in float.
	template <typename T, typename S>
	double Area(const T& t)
	{
		const S a = (t.vertices[0] - t.vertices[1]).Length();
		const S b = (t.vertices[1] - t.vertices[2]).Length();
		const S c = (t.vertices[2] - t.vertices[0]).Length();
		const S s = (a + b + c) * S(0.5);
		return std::sqrt(double(s) * (double(s) - a) * (double(s) - b) * (double(s) - c));
	}

	// A segment against the front face: the plane's crossing, then the barycentric test.
	template <typename T, typename V, typename S>
	bool Segment(const T& t, const V& p0, const V& p1, V& out)
	{
		if (t.plane.DistanceToPoint(p0) < S(0)) return false;
		V crossing;
		if constexpr (std::is_same_v<S, float>)
		{
			if (!t.plane.IntersectsLine(p0, p1, crossing, false, false)) return false;
		}
		else
		{
			if (!t.plane.IntersectsLine(p0, p1, crossing, false)) return false;
		}
		const V dir = p1 - p0;
		const V e1 = t.vertices[1] - t.vertices[0];
		const V e2 = t.vertices[2] - t.vertices[0];
		const V h = dir.Cross(e2);
		const S det = e1.Dot(h);
		if (double(det) > -0.00001 && double(det) < 0.00001) return false;
		const S f = S(1) / det;
		const V s = p0 - t.vertices[0];
		const S u = f * s.Dot(h);
		if (u < S(0) || u > S(1)) return false;
		const V q = s.Cross(e1);
		const S v = f * dir.Dot(q);
		if (v < S(0) || u + v > S(1)) return false;
		out = crossing;
		return true;
	}

	// A sphere swept from p0 to p1. The corners, pushed out along the normal by radius, are carried
	// into a frame whose z axis is the segment, so the centre's path is that axis and the rest is 2-D.
	template <typename T, typename V, typename M, typename S>
	bool Sphere(const T& t, const V& p0, const V& p1, V& out, S radius)
	{
		if (t.plane.DistanceToPoint(p0) < -radius) return false;
		auto shifted = t.plane;
		shifted.d -= radius;
		V contact;
		if constexpr (std::is_same_v<S, float>)
		{
			if (!shifted.IntersectsLine(p0, p1, contact, false, false)) return false;
		}
		else
		{
			if (!shifted.IntersectsLine(p0, p1, contact, false)) return false;
		}
		M frame;
		frame.AlignToVector((p1 - p0).Normalize(), 2);
		frame.t = decltype(frame.t)(p0.x, p0.y, p0.z, S(1));
		const M identity;
		const V normal = t.plane.GetNormal();
		V corner[3], original[3];
		for (int n = 0; n < 3; ++n)
		{
			corner[n] = TransformPoint(t.vertices[n] + normal * radius, identity, frame);
			original[n] = TransformPoint(t.vertices[n], identity, frame);
		}

		// Signed distance of the origin from each edge's vertical line, positive inside.
		S inside[3];
		const S area = (corner[1].x - corner[0].x) * (corner[2].y - corner[0].y) - (corner[1].y - corner[0].y) * (corner[2].x - corner[0].x);
		const S orientation = area >= S(0) ? S(1) : S(-1);
		for (int e = 0; e < 3; ++e)
		{
			const V& a = corner[e];
			const V& b = corner[(e + 1) % 3];
			const S ex = b.x - a.x, ey = b.y - a.y;
			const S length = std::sqrt(ex * ex + ey * ey);
			// (0 - a) across the edge, scaled to a distance.
			const S cross = ex * (-a.y) - ey * (-a.x);
			inside[e] = length > S(0) ? orientation * cross / length : S(0);
		}
		for (int e = 0; e < 3; ++e)
		{
			if (inside[e] < -radius) return false;
		}
		if (inside[0] >= S(0) && inside[1] >= S(0) && inside[2] >= S(0))
		{
			out = contact;
			return true;
		}
		// Outside an edge, level with it: the sphere meets the edge.
		for (int e = 0; e < 3; ++e)
		{
			if (inside[e] >= S(0)) continue;
			const V& a = corner[e];
			const V& b = corner[(e + 1) % 3];
			const S ex = b.x - a.x, ey = b.y - a.y;
			const S squared = ex * ex + ey * ey;
			if (squared <= S(0)) continue;
			const S along = (-a.x * ex - a.y * ey) / squared;
			if (along < S(0) || along > S(1)) continue;
			// First depth along the axis at which the centre is radius from the edge itself.
			const V& ea = original[e];
			const V& eb = original[(e + 1) % 3];
			const V u = (eb - ea).Normalize();
			const V w0 = -ea;
			const S wu = w0.Dot(u);
			const S qa = S(1) - u.z * u.z;
			const S qb = S(2) * (w0.z - wu * u.z);
			const S qc = w0.Dot(w0) - wu * wu - radius * radius;
			S depth;
			const S discriminant = qb * qb - S(4) * qa * qc;
			if (qa > S(1e-12) && discriminant >= S(0))
				depth = (-qb - std::sqrt(discriminant)) / (S(2) * qa);
			else
				depth = ea.z + (eb.z - ea.z) * along;
			out = TransformPoint(V(S(0), S(0), depth), frame, identity);
			return true;
		}
		for (int n = 0; n < 3; ++n)
		{
			if (std::sqrt(corner[n].x * corner[n].x + corner[n].y * corner[n].y) < radius)
			{
				out = TransformPoint(V(S(0), S(0), corner[n].z), frame, identity);
				return true;
			}
		}
		return false;
	}
}
