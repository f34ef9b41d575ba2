#include "TransformFunctions.h"

#include <algorithm>

namespace Orvex
{
	namespace
	{
		constexpr dMat4 TransformFunctionsIdentityD{};

		bool TransformIsIdentity(const Mat4& m)
		{
			// Callers carrying into world space pass the identity itself.
			return &m == &IdentityMat4 || m == IdentityMat4;
		}

		bool TransformIsIdentity(const dMat4& m)
		{
			return m == TransformFunctionsIdentityD;
		}

		// v times the matrix without its translation row.
		template <typename V, typename M>
		V TransformCarryDirection(const V& v, const M& m)
		{
			return m.i.xyz() * v.x + m.j.xyz() * v.y + m.k.xyz() * v.z;
		}

		// v times the transpose of the matrix's 3x3 part: how a plane's normal follows the inverse.
		template <typename V, typename M>
		V TransformCarryTransposed(const V& v, const M& m)
		{
			return V(m.i.xyz().Dot(v), m.j.xyz().Dot(v), m.k.xyz().Dot(v));
		}

		template <typename V, typename M>
		V TransformVectorOf(const V& v, const M& from, const M& to)
		{
			V result = v;
			if (!TransformIsIdentity(from)) result = TransformCarryDirection(result, from);
			if (!TransformIsIdentity(to)) result = TransformCarryDirection(result, to.Inverse());
			return result;
		}

		// The rotation q followed by the linear part of m.
		template <typename Q, typename M>
		Q TransformCarryRotation(const Q& q, const M& m)
		{
			M linear = m;
			linear.t = decltype(m.t)(0, 0, 0, 1);
			M rotation;
			rotation.MakeRotation(q);
			// Ours transforms by the right operand first.
			return (linear * rotation).GetQuaternion();
		}

		template <typename Q, typename M>
		Q TransformRotationOf(const Q& q, const M& from, const M& to)
		{
			Q result = q;
			if (!TransformIsIdentity(from)) result = TransformCarryRotation(result, from);
			if (!TransformIsIdentity(to)) result = TransformCarryRotation(result, to.Inverse());
			return result;
		}

		template <typename P, typename V, typename M, typename Unit>
		P TransformCarryPlane(const P& plane, const M& from, const M& to, Unit unit)
		{
			const V n = plane.GetNormal();
			const auto squared = n.Dot(n);
			// The plane's point nearest the origin, which lies on it whatever the normal's length.
			const V point = squared != 0 ? n * (-plane.d / squared) : V();
			V normal = n;
			if (!TransformIsIdentity(from)) normal = TransformCarryTransposed(normal, from.Inverse());
			if (!TransformIsIdentity(to)) normal = TransformCarryTransposed(normal, to);
			return P(TransformPoint(point, from, to), unit(normal));
		}

		// The box of the eight corners carried by one affine matrix, without carrying them: each
		// coordinate of a carried corner is a sum of one term per axis, each term taking one of
		// two values, and rounding never reverses an order, so the smallest and the largest
		// coordinate are the sums of the smallest and of the largest terms, added as M * V adds
		// them. The same box as the eight corners, at a fraction of the work.
		template <typename B, typename V, typename M>
		void TransformCarryCornersAffine(const B& box, const M& m, V& low, V& high)
		{
			const V& a = box.min;
			const V& b = box.max;
			const auto axis = [&](auto ix, auto jx, auto kx, auto tx, auto& lowest, auto& highest) {
				const auto x0 = a.x * ix, x1 = b.x * ix;
				const auto y0 = a.y * jx, y1 = b.y * jx;
				const auto z0 = a.z * kx, z1 = b.z * kx;
				lowest = std::min(x0, x1) + std::min(y0, y1) + std::min(z0, z1) + tx;
				highest = std::max(x0, x1) + std::max(y0, y1) + std::max(z0, z1) + tx;
			};
			axis(m.i.x, m.j.x, m.k.x, m.t.x, low.x, high.x);
			axis(m.i.y, m.j.y, m.k.y, m.t.y, low.y, high.y);
			axis(m.i.z, m.j.z, m.k.z, m.t.z, low.z, high.z);
		}

		// The precise box's corners, before the box works out its centre, size and radius.
		template <typename B, typename V, typename M>
		void TransformCarryCorners(const B& box, const M& from, const M& to, V& low, V& high)
		{
			const bool moved = !TransformIsIdentity(from), placed = !TransformIsIdentity(to);
			// Through one matrix only (two would mix each corner's coordinates between the steps).
			if (moved != placed)
			{
				TransformCarryCornersAffine<B, V>(box, moved ? from : to.Inverse(), low, high);
				return;
			}
			const M inverse = placed ? to.Inverse() : M();
			const auto carry = [&](const V& p)
			{
				const V world = moved ? from * p : p;
				return placed ? inverse * world : world;
			};
			const V& a = box.min;
			const V& b = box.max;
			const V corners[8] = {V(a.x, a.y, a.z), V(b.x, a.y, a.z), V(b.x, b.y, a.z), V(b.x, b.y, b.z), V(a.x, b.y, b.z), V(a.x, a.y, b.z), V(a.x, b.y, a.z),
				V(b.x, a.y, b.z)};
			low = carry(corners[0]);
			high = low;
			for (int n = 1; n < 8; ++n)
			{
				const V p = carry(corners[n]);
				low = V(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
				high = V(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
			}
		}

		template <typename B, typename V, typename M>
		B TransformCarryBox(const B& box, const M& from, const M& to, bool precise)
		{
			if (precise)
			{
				V low, high;
				TransformCarryCorners<B, V>(box, from, to, low, high);
				return B(low, high);
			}
			const bool moved = !TransformIsIdentity(from), placed = !TransformIsIdentity(to);
			// The same two steps as TransformPoint, with the inverse made once.
			const V center = placed ? to.Inverse() * (moved ? from * box.center : box.center) : (moved ? from * box.center : box.center);
			auto half = (from.GetScale() * (box.size * 0.5)).Length();
			if (placed)
			{
				const V scale = to.GetScale();
				half /= std::min({scale.x, scale.y, scale.z});
			}
			return B(center - V(half), center + V(half));
		}
	}

	Vec3 TransformPoint(float x, float y, float z, const Mat4& from, const Mat4& to)
	{
		return TransformPoint(Vec3(x, y, z), from, to);
	}

	dVec3 TransformPoint(double x, double y, double z, const dMat4& from, const dMat4& to)
	{
		return TransformPoint(dVec3(x, y, z), from, to);
	}

	Vec3 TransformVector(const Vec3& vector, const Mat4& from, const Mat4& to)
	{
		return TransformVectorOf(vector, from, to);
	}

	Vec3 TransformVector(float x, float y, float z, const Mat4& from, const Mat4& to)
	{
		return TransformVectorOf(Vec3(x, y, z), from, to);
	}

	dVec3 TransformVector(const dVec3& vector, const dMat4& from, const dMat4& to)
	{
		return TransformVectorOf(vector, from, to);
	}

	dVec3 TransformVector(double x, double y, double z, const dMat4& from, const dMat4& to)
	{
		return TransformVectorOf(dVec3(x, y, z), from, to);
	}

	Vec3 TransformNormal(const Vec3& normal, const Mat4& from, const Mat4& to)
	{
		const Vec3 v = TransformVectorOf(normal, from, to);
		return v / v.Length();
	}

	Vec3 TransformNormal(float x, float y, float z, const Mat4& from, const Mat4& to)
	{
		return TransformNormal(Vec3(x, y, z), from, to);
	}

	Quat TransformRotation(const Quat& rotation, const Mat4& from, const Mat4& to)
	{
		return TransformRotationOf(rotation, from, to);
	}

	Vec3 TransformRotation(const Vec3& rotation, const Mat4& from, const Mat4& to)
	{
		return TransformRotationOf(Quat(rotation), from, to).ToEuler();
	}

	Vec3 TransformRotation(float pitch, float yaw, float roll, const Mat4& from, const Mat4& to)
	{
		return TransformRotation(Vec3(pitch, yaw, roll), from, to);
	}

	dQuat TransformRotation(const dQuat& rotation, const dMat4& from, const dMat4& to)
	{
		return TransformRotationOf(rotation, from, to);
	}

	dVec3 TransformRotation(const dVec3& rotation, const dMat4& from, const dMat4& to)
	{
		return TransformRotationOf(dQuat(rotation), from, to).ToEuler();
	}

	dVec3 TransformRotation(double pitch, double yaw, double roll, const dMat4& from, const dMat4& to)
	{
		return TransformRotation(dVec3(pitch, yaw, roll), from, to);
	}

	Plane TransformPlane(const Plane& plane, const Mat4& from, const Mat4& to)
	{
		return TransformCarryPlane<Plane, Vec3>(plane, from, to, [](const Vec3& n) { return n / n.Length(); });
	}

	Plane TransformPlane(float a, float b, float c, float d, const Mat4& from, const Mat4& to)
	{
		return TransformPlane(Plane(a, b, c, d), from, to);
	}

	dPlane TransformPlane(const dPlane& plane, const dMat4& from, const dMat4& to)
	{
		return TransformCarryPlane<dPlane, dVec3>(plane, from, to, [](const dVec3& n) { return n.Normalize(); });
	}

	dPlane TransformPlane(double a, double b, double c, double d, const dMat4& from, const dMat4& to)
	{
		return TransformPlane(dPlane(a, b, c, d), from, to);
	}

	Aabb TransformAABB(const Aabb& box, const Mat4& from, const Mat4& to, bool precise)
	{
		return TransformCarryBox<Aabb, Vec3>(box, from, to, precise);
	}

	void TransformAABBCorners(const Aabb& box, const Mat4& from, const Mat4& to, Vec3& min, Vec3& max)
	{
		TransformCarryCorners<Aabb, Vec3>(box, from, to, min, max);
	}

	dAabb TransformAABB(const dAabb& box, const dMat4& from, const dMat4& to, bool precise)
	{
		return TransformCarryBox<dAabb, dVec3>(box, from, to, precise);
	}
}
