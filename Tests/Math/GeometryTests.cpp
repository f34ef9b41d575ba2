/*
 * Checks planes, boxes, triangles and point transforms, largely in float and double, against
 * tables of worked values and independent calculations. Random cases are compared with a
 * barycentric test in doubles, with dense samples along a segment, or with the flat distance to a
 * triangle. Results too near an edge or a surface to call are passed over, and minimum counts stop
 * the segment tests from passing on misses alone. Splitting is checked by area, facing and side,
 * so the order of the vertices in a piece stays free.
 */
#include <cmath>

#include "Classes/Core/WString.h"
#include "Classes/Math/TransformPoint.h"
#include "Classes/Math/dTriangle.h"
#include "Classes/Math/Triangle.h"
#include "MathTestSupport.h"

using namespace Orvex;
using Orvex::Testing::Uniform;

namespace
{
	Vec3 GeometryRandomPoint(double range)
	{
		return {float(Uniform(-range, range)), float(Uniform(-range, range)), float(Uniform(-range, range))};
	}

	std::string GeometryNarrow(const WString& text)
	{
		// Keeps one byte of each character, enough for the digits, commas and signs that ToString
		// gives here.
		return std::string(text.begin(), text.end());
	}

	// A small vector in doubles with its own arithmetic, so that the oracle does not rest on the
	// engine's cross and dot products.
	struct GeometryD3
	{
		double x, y, z;
		// Left implicit so that Vec3 arguments can be passed straight to SegmentOracle.
		GeometryD3(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}
		GeometryD3(double x, double y, double z) : x(x), y(y), z(z) {}
		GeometryD3 operator-(const GeometryD3& o) const { return {x - o.x, y - o.y, z - o.z}; }
		GeometryD3 operator+(const GeometryD3& o) const { return {x + o.x, y + o.y, z + o.z}; }
		GeometryD3 operator*(double s) const { return {x * s, y * s, z * s}; }
		double Dot(const GeometryD3& o) const { return x * o.x + y * o.y + z * o.z; }
		GeometryD3 Cross(const GeometryD3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
	};

	// The front face is hit when the segment runs from its front to its back and the crossing's
	// barycentric weights are all positive. Cases within margin of an edge or of parallel say "unsure".
	enum class Oracle
	{
		Hit,
		Miss,
		Unsure
	};

	Oracle SegmentOracle(const GeometryD3& a, const GeometryD3& b, const GeometryD3& c, const GeometryD3& p0, const GeometryD3& p1, GeometryD3& point)
	{
		const GeometryD3 n = (b - a).Cross(c - a);
		// The length of this cross product is twice the triangle's area. It is a divisor below, so
		// callers must leave out triangles with almost no area.
		const double length = std::sqrt(n.Dot(n));
		const GeometryD3 unit = n * (1.0 / length);
		const double d0 = unit.Dot(p0 - a), d1 = unit.Dot(p1 - a);
		// An end almost on the plane could round to either side. This also covers near-parallel
		// segments that run close to the plane.
		if (std::fabs(d0) < 1e-3 || std::fabs(d1) < 1e-3) return Oracle::Unsure;
		if (!(d0 > 0 && d1 < 0)) return Oracle::Miss;
		// The fraction of the segment in front of the plane: 3 above and 1 below gives 3 / 4.
		const double t = d0 / (d0 - d1);
		point = p0 + (p1 - p0) * t;
		// Twice the area of the part opposite a, over twice the whole area, is a's weight. It
		// turns negative when the point lies beyond the edge from b to c.
		const double wa = (c - b).Cross(point - b).Dot(unit) / length;
		const double wb = (a - c).Cross(point - c).Dot(unit) / length;
		// The weights add up to 1, so the third needs no cross product.
		const double wc = 1 - wa - wb;
		const double smallest = std::min({wa, wb, wc});
		if (std::fabs(smallest) < 1e-3) return Oracle::Unsure;
		return smallest > 0 ? Oracle::Hit : Oracle::Miss;
	}

	float Area(const Triangle& t)
	{
		return t.GetArea();
	}
}

TEST(PlaneTest, PartTables)
{
	EXPECT_EQ(Plane(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)), Plane(0, 0, 1, 0));
	// Swapping the last two points turns the winding and with it the normal.
	EXPECT_EQ(Plane(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0)), Plane(0, 0, -1, 0));
	// Points on one line span no plane; the result is all zeros, not NaN from a division by zero
	// length.
	EXPECT_EQ(Plane(Vec3(0, 0, 0), Vec3(1, 1, 1), Vec3(2, 2, 2)), Plane(0, 0, 0, 0));
	Plane p(Vec3(0, 0, 5), Vec3(0, 0, 2));
	// The normal is kept at the length given, so d is -(2 x 5) = -10.
	EXPECT_EQ(p, Plane(0, 0, 2, -10));
	// 2 x 6 - 10 = 2 for a point one unit away: with a normal of length 2 the distance comes out
	// doubled.
	EXPECT_EQ(p.DistanceToPoint(Vec3(0, 0, 6)), 2.0f);
	p.Normalize();
	EXPECT_EQ(p, Plane(0, 0, 1, -10));
	const Plane q(0, 0, 1, -2);
	// Inverse returns a new plane and leaves q alone, while Flip changes the plane it is called
	// on.
	EXPECT_EQ(q.Inverse(), Plane(0, 0, -1, 2));
	EXPECT_EQ(q, Plane(0, 0, 1, -2));
	Plane flipped = q;
	flipped.Flip();
	EXPECT_EQ(flipped, Plane(0, 0, -1, 2));
	EXPECT_EQ(GeometryNarrow(q.ToString()), "0, 0, 1, -2");

	const Plane ground(0, 0, 1, 0);
	const struct
	{
		Vec3 p0, p1;
		// twosided accepts a segment that comes from behind the plane; unbounded lets the line run
		// on past p1. A segment from 1 to 0.5 stops short of the ground and hits only when
		// unbounded, one that ends exactly on it hits anyway, and a parallel one misses under
		// every setting tried.
		bool twosided, unbounded, hit;
		Vec3 point;
	} lines[] = {
		{{0, 0, 1}, {0, 0, -1}, false, false, true, {0, 0, 0}},
		{{0, 0, -1}, {0, 0, 1}, false, false, false, {}},
		{{0, 0, -1}, {0, 0, 1}, true, false, true, {0, 0, 0}},
		{{0, 0, 1}, {0, 0, 0.5f}, false, false, false, {}},
		{{0, 0, 1}, {0, 0, 0.5f}, false, true, true, {0, 0, 0}},
		{{0, 0, 1}, {1, 0, 1}, false, false, false, {}},
		{{0, 0, 1}, {1, 0, 1}, true, true, false, {}},
		{{0, 0, 1}, {1, 0, 1}, false, true, false, {}},
		{{1, 2, 1}, {1, 2, 0}, false, false, true, {1, 2, 0}},
	};
	for (const auto& c : lines)
	{
		Vec3 out(9);
		EXPECT_EQ(ground.IntersectsLine(c.p0, c.p1, out, c.twosided, c.unbounded), c.hit) << c.p0.z << " " << c.p1.z;
		// The point is compared only on a hit; a miss makes no promise about it.
		if (c.hit) EXPECT_EQ(out, c.point);
	}
	Vec3 corner;
	// The planes x = 1, y = 2 and z = 3 meet in that one corner.
	ASSERT_TRUE(Plane(1, 0, 0, -1).IntersectsPlanes(Plane(0, 1, 0, -2), Plane(0, 0, 1, -3), corner));
	EXPECT_EQ(corner, Vec3(1, 2, 3));
	// Two of these planes are parallel, so there is no common point.
	EXPECT_FALSE(Plane(1, 0, 0, -1).IntersectsPlanes(Plane(1, 0, 0, -4), Plane(0, 0, 1, -3), corner));
	dVec3 dcorner;
	ASSERT_TRUE(dPlane(1, 0, 0, -1).IntersectsPlanes(dPlane(0, 1, 0, -2), dPlane(0, 0, 1, -3), dcorner));
	EXPECT_EQ(dcorner, dVec3(1, 2, 3));
	dVec3 dout;
	EXPECT_TRUE(dPlane(0, 0, 1, 0).IntersectsLine(dVec3(0, 0, 1), dVec3(0, 0, -1), dout));
	EXPECT_FALSE(dPlane(0, 0, 1, 0).IntersectsLine(dVec3(0, 0, -1), dVec3(0, 0, 1), dout));
	EXPECT_TRUE(dPlane(0, 0, 1, 0).IntersectsLine(dVec3(0, 0, -1), dVec3(0, 0, 1), dout, true));
}

TEST(AabbTest, ConstructionMergeAndContainment)
{
	const Aabb empty;
	EXPECT_EQ(empty.radius, 0.0f);
	EXPECT_EQ(empty.center, Vec3());
	const Aabb away(Vec3(2, 3, 4), Vec3(5, 6, 7));
	const Aabb merged = empty + away;
	// A default box is a point at the origin, not a neutral element, so merging with it pulls the
	// origin in. Code that gathers bounds should begin with the first real box.
	EXPECT_EQ(merged.min, Vec3(0, 0, 0));
	EXPECT_EQ(merged.max, Vec3(5, 6, 7));
	EXPECT_TRUE(merged.Contains(away) && merged.Contains(empty) && merged.Contains(merged));
	EXPECT_FALSE(away.Contains(merged));
	Aabb grown = away;
	grown += Aabb(Vec3(-1), Vec3(0));
	EXPECT_EQ(grown.min, Vec3(-1));

	// Six numbers are sorted on each axis: x is given as 1 and -1 and comes out as -1 to 1.
	const Aabb sorted(1, 5, 2, -1, 0, 9);
	EXPECT_EQ(sorted.min, Vec3(-1, 0, 2));
	EXPECT_EQ(sorted.max, Vec3(1, 5, 9));
	const Aabb unsorted(Vec3(1), Vec3(0));
	EXPECT_EQ(unsorted.min, Vec3(1));
	// Two vectors are taken as minimum and maximum without sorting, and a box turned inside out
	// holds no point.
	EXPECT_FALSE(unsorted.IntersectsPoint(Vec3(0.5f)));
	const Aabb box(Vec3(0), Vec3(2, 4, 4));
	EXPECT_EQ(box.center, Vec3(1, 2, 2));
	EXPECT_EQ(box.size, Vec3(2, 4, 4));
	// Half the diagonal: the half sizes 1, 2 and 2 give the root of 9.
	EXPECT_EQ(box.radius, 3.0f);
	EXPECT_EQ(GeometryNarrow(box.ToString()), "0, 0, 0; 2, 4, 4");

	const Aabb a(Vec3(0), Vec3(1)), b(Vec3(1, 0, 0), Vec3(2, 1, 1));
	EXPECT_TRUE(a.IntersectsAabb(b));
	// The margin may be negative, which makes boxes that only touch count as apart.
	EXPECT_FALSE(a.IntersectsAabb(b, -0.1f));
	EXPECT_TRUE(a.IntersectsPoint(Vec3(1)));
	EXPECT_FALSE(a.IntersectsPoint(Vec3(1.01f, 0, 0)));
	EXPECT_TRUE(a.IntersectsPoint(Vec3(1.01f, 0, 0), 0.1f));
	const Aabb big(Vec3(0), Vec3(2)), point(Vec3(1), Vec3(1));
	EXPECT_TRUE(big < point);
	EXPECT_TRUE(point < big);

	// A point already within the radius of the box is returned unchanged; with radius 0 it is
	// clamped to the surface.
	EXPECT_EQ(a.GetClosestPoint(Vec3(1.5f, 0.5f, 0.5f), 1), Vec3(1.5f, 0.5f, 0.5f));
	EXPECT_EQ(a.GetClosestPoint(Vec3(1.5f, 0.5f, 0.5f), 0), Vec3(1, 0.5f, 0.5f));
	// The point is 3 from the box and the radius is taken off, giving 2. With radius 5 the result
	// stops at 0 and does not go negative.
	EXPECT_EQ(a.DistanceToPoint(Vec3(4, 0.5f, 0.5f), 1), 2.0f);
	EXPECT_EQ(a.DistanceToPoint(Vec3(4, 0.5f, 0.5f), 5), 0.0f);
	EXPECT_EQ(a.DistanceToPlane(Plane(0, 1, 0, 2)), 3.0f);
	EXPECT_EQ(a.DistanceToPlane(Plane(0, -1, 0, -2)), -3.0f);
	EXPECT_EQ(a.DistanceToPlane(Plane(0, 1, 0, -0.5f)), 0.0f);
	EXPECT_TRUE(a.IntersectsPlane(Plane(0, 1, 0, -0.5f)));
	EXPECT_FALSE(a.IntersectsPlane(Plane(0, 1, 0, 2)));
	// A plane that only touches a side does not cross the box.
	EXPECT_FALSE(a.IntersectsPlane(Plane(0, 1, 0, 0)));

	const dAabb d(dVec3(0), dVec3(1));
	// The double version tells the side, not just yes or no: 1 in front, -1 behind, 0 crossing. At
	// 200 away it is still 1, so this is not a distance.
	EXPECT_EQ(d.IntersectsPlane(dPlane(0, 1, 0, 2)), 1);
	EXPECT_EQ(d.IntersectsPlane(dPlane(0, 1, 0, 200)), 1);
	EXPECT_EQ(d.IntersectsPlane(dPlane(0, 1, 0, -2)), -1);
	EXPECT_EQ(d.IntersectsPlane(dPlane(0, 1, 0, -0.5)), 0);
	EXPECT_TRUE(d.IntersectsAabb(a));
	// Near a corner of the grown box: a box test gives 0, the true distance does not.
	EXPECT_EQ(d.DistanceToSphere(dVec3(1.5, 1.5, 1.5), 0.6), 0.0);
	// Grown by 0.6 the box reaches 1.6 on each axis and takes the point in. The true distance to
	// the corner is about 0.87, which leaves about 0.27.
	EXPECT_GT(d.DistanceToPoint(dVec3(1.5, 1.5, 1.5), 0.6), 0.0);
	// Six decimals and no exponent, even for 1e20.
	EXPECT_EQ(dAabb(-1, 2.5, 0, 1e20, 3, 4).Format(), "-1.000000, 2.500000, 0.000000, 100000000000000000000.000000, 3.000000, 4.000000");
}

TEST(AabbTest, LineTestsAgreeWithSampling)
{
	const Aabb box(Vec3(-1, -2, -0.5f), Vec3(2, 1, 1.5f));
	int hits = 0;
	for (int n = 0; n < 5000; ++n)
	{
		const Vec3 p0 = GeometryRandomPoint(4), p1 = GeometryRandomPoint(4);
		// Dense samples along the segment; a hit found by sampling must be found by the test, and a
		// hit the test reports must lie within a sample step of the box.
		bool sampled = false;
		float nearest = 1e9f;
		for (int s = 0; s <= 2000; ++s)
		{
			const Vec3 p = p0 + (p1 - p0) * (float(s) / 2000.0f);
			sampled = sampled || box.IntersectsPoint(p);
			nearest = std::min(nearest, box.DistanceToPoint(p));
		}
		const bool hit = box.IntersectsLine(p0, p1);
		// Checked in this direction only: a segment that clips a corner may pass between two
		// samples.
		if (sampled) EXPECT_TRUE(hit) << n;
		// A point on the segment is at most length / 4000 from a sample, so the limit is four
		// times what a true hit needs, plus a little for rounding.
		if (hit) EXPECT_LT(nearest, (p1 - p0).Length() / 1000.0f + 1e-4f) << n;
		hits += hit;
		Vec3 entry;
		// Starts inside the box are left out because they follow another rule, shown at the end of
		// the test.
		if (!box.IntersectsPoint(p0) && box.IntersectionPoint(p0, p1, entry))
		{
			EXPECT_TRUE(hit);
			EXPECT_TRUE(box.IntersectsPoint(entry, 1e-4f));
			// A segment with both ends at entry is a point, so this is the plain distance from p0.
			EXPECT_LT(p0.DistanceToSegment(entry, entry), (p0 - p1).Length() + 1e-4f);
		}
		if (sampled && !box.IntersectsPoint(p0))
		{
			EXPECT_TRUE(box.IntersectionPoint(p0, p1, entry)) << n;
		}
	}
	// Guards the test itself: with hardly any hits the comparisons above would prove little.
	EXPECT_GT(hits, 500);
	// The segment ends at x = -2, short of the side at -1, although its line would go through.
	EXPECT_FALSE(box.IntersectsLine(Vec3(-5, 0, 0), Vec3(-2, 0, 0)));
	EXPECT_TRUE(box.IntersectsLine(Vec3(-5, 0, 0), box.center));
	EXPECT_FALSE(box.IntersectsLine(Vec3(-5, 3, 0), Vec3(5, 3, 0)));
	// The line runs at y = 3, two above the top at y = 1, so a margin of 2 just reaches it.
	EXPECT_TRUE(box.IntersectsLine(Vec3(-5, 3, 0), Vec3(5, 3, 0), 2.0f));
	Vec3 entry;
	ASSERT_TRUE(box.IntersectionPoint(Vec3(-5, 0, 0), Vec3(5, 0, 0), entry));
	EXPECT_EQ(entry, Vec3(-1, 0, 0));
	// From inside, the first face in the order -x, +x, -y ... that the line crosses wins.
	ASSERT_TRUE(box.IntersectionPoint(Vec3(0, 0, 0), Vec3(0.1f, 0, 0), entry));
	// This point is behind the start and off the short segment: from inside, the segment only
	// gives the direction of an endless line. Callers who need a point on the segment must rule
	// out a start inside first.
	EXPECT_EQ(entry, Vec3(-1, 0, 0));
	ASSERT_TRUE(box.IntersectionPoint(Vec3(0, 0, 0), Vec3(0, 0.1f, 0), entry));
	// A line along y never crosses the x sides, so the -y side is the first to answer.
	EXPECT_EQ(entry, Vec3(0, -2, 0));
}

TEST(TriangleTest, SegmentsAgreeWithBarycentricOracle)
{
	int hits = 0, compared = 0;
	for (int n = 0; n < 20000; ++n)
	{
		const Triangle t(GeometryRandomPoint(2), GeometryRandomPoint(2), GeometryRandomPoint(2));
		// Slivers have an unsteady normal, and their area is what the oracle divides by.
		if (t.GetArea() < 0.05f) continue;
		const Vec3 p0 = GeometryRandomPoint(3), p1 = GeometryRandomPoint(3);
		GeometryD3 point(0, 0, 0);
		const Oracle want = SegmentOracle(t.vertices[0], t.vertices[1], t.vertices[2], p0, p1, point);
		if (want == Oracle::Unsure) continue;
		Vec3 out;
		const bool got = t.IntersectsLine(p0, p1, out);
		++compared;
		EXPECT_EQ(got, want == Oracle::Hit) << n;
		if (got && want == Oracle::Hit)
		{
			++hits;
			EXPECT_NEAR(out.x, point.x, 1e-3);
			EXPECT_NEAR(out.y, point.y, 1e-3);
			EXPECT_NEAR(out.z, point.z, 1e-3);
			// The back face is never hit.
			EXPECT_FALSE(t.IntersectsLine(p1, p0, out));
		}
		const dTriangle d(dVec3(t.vertices[0]), dVec3(t.vertices[1]), dVec3(t.vertices[2]));
		dVec3 dout;
		// The double triangle must agree with the same oracle, so the two versions are tied
		// together as well.
		EXPECT_EQ(d.IntersectsLine(dVec3(p0), dVec3(p1), dout), want == Oracle::Hit) << n;
	}
	// Makes sure that the skips for slivers and unsure cases have not eaten most of the 20000
	// rounds.
	EXPECT_GT(compared, 10000);
	EXPECT_GT(hits, 300);
}

TEST(TriangleTest, PartTables)
{
	Triangle t(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0));
	EXPECT_EQ(t.plane, Plane(0, 0, 1, 0));
	EXPECT_EQ(t.bounds.min, Vec3(0));
	EXPECT_EQ(t.bounds.max, Vec3(1, 1, 0));
	EXPECT_FLOAT_EQ(t.GetArea(), 0.5f);
	EXPECT_EQ(t.GetNormal(), Vec3(0, 0, 1));
	// An index out of range gives vertex 0, where ConvexHull::GetFace raises an error.
	EXPECT_EQ(&t.GetVertex(7), &t.vertices[0]);
	EXPECT_EQ(&t.GetVertex(-1), &t.vertices[0]);
	EXPECT_EQ(&t.GetVertex(2), &t.vertices[2]);
	Vec3 out;
	EXPECT_TRUE(t.IntersectsLine(Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, -1), out));
	EXPECT_EQ(out, Vec3(0.25f, 0.25f, 0));
	EXPECT_FALSE(t.IntersectsLine(Vec3(0.25f, 0.25f, -1), Vec3(0.25f, 0.25f, 1), out));
	EXPECT_FALSE(t.IntersectsLine(Vec3(2, 2, 1), Vec3(2, 2, -1), out));
	// The point lies exactly on the long edge, which counts as part of the triangle.
	EXPECT_TRUE(t.IntersectsLine(Vec3(0.5f, 0.5f, 1), Vec3(0.5f, 0.5f, -1), out));
	for (float radius : {0.0f, 0.5f})
	{
		// The segment runs parallel to the face, 0.1 above it. It misses even with radius 0.5,
		// when the sphere reaches through the face all along.
		EXPECT_FALSE(t.IntersectsLine(Vec3(0.2f, 0.2f, 0.1f), Vec3(0.4f, 0.2f, 0.1f), out, radius));
	}
	Triangle flipped = t;
	flipped.Flip();
	EXPECT_EQ(flipped.GetNormal(), Vec3(0, 0, -1));
	// Flip turns the vertex order, from which GetNormal works, but leaves the stored plane as it
	// was. Update must follow before the plane is used.
	EXPECT_EQ(flipped.plane, Plane(0, 0, 1, 0));
	flipped.Update();
	EXPECT_EQ(flipped.plane, Plane(0, 0, -1, 0));

	// A sphere of radius 1 touches the face when its centre is 1 above it.
	EXPECT_TRUE(t.IntersectsLine(Vec3(0.25f, 0.25f, 3), Vec3(0.25f, 0.25f, -3), out, 1));
	// With a radius, the point returned is the sphere's centre at the touch, not the spot on the
	// triangle.
	EXPECT_LT((out - Vec3(0.25f, 0.25f, 1)).Length(), 1e-5f);
	// Passing 0.5 beside corner A, outside the triangle: touches A at the pushed corner's level.
	EXPECT_TRUE(t.IntersectsLine(Vec3(-0.4f, -0.3f, 3), Vec3(-0.4f, -0.3f, -3), out, 1));
	EXPECT_LT((out - Vec3(-0.4f, -0.3f, 1)).Length(), 1e-4f);
	// Beside an edge, within the radius: on the segment's line.
	EXPECT_TRUE(t.IntersectsLine(Vec3(0.5f, -0.5f, 3), Vec3(0.5f, -0.5f, -3), out, 1));
	EXPECT_NEAR(out.x, 0.5f, 1e-5);
	EXPECT_NEAR(out.y, -0.5f, 1e-5);
	// Only a range is checked, as the height at which the sphere meets an edge lies between the
	// face and one radius above it.
	EXPECT_GE(out.z, 0.0f);
	EXPECT_LE(out.z, 1.0f + 1e-5f);
	// Farther than the radius from every part of the triangle.
	EXPECT_FALSE(t.IntersectsLine(Vec3(3, 3, 3), Vec3(3, 3, -3), out, 1));
	// The line passes 1.5 from the edge at x = 0, more than the radius of 1.
	EXPECT_FALSE(t.IntersectsLine(Vec3(-1.5f, 0.5f, 3), Vec3(-1.5f, 0.5f, -3), out, 1));
}

TEST(TriangleTest, SweptSpheresAgreeWithDistanceSampling)
{
	// A sphere swept straight at the triangle's face touches it when the centre's line passes within
	// the radius of the triangle (the sphere reaching the shifted plane before the segment ends).
	for (int n = 0; n < 3000; ++n)
	{
		const Triangle t(Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 2, 0));
		const float radius = float(Uniform(0.2, 1.0));
		const Vec3 across(float(Uniform(-2, 4)), float(Uniform(-2, 4)), 0);
		const Vec3 p0 = across + Vec3(0, 0, 5), p1 = across + Vec3(0, 0, -5);
		// Distance in the plane from the line to the triangle.
		const Vec3 inside(std::clamp(across.x, 0.0f, 2.0f), std::clamp(across.y, 0.0f, 2.0f), 0);
		float gap;
		// Inside the right triangle with legs of 2 the distance is 0; outside, the nearest of the
		// three edges gives it.
		if (across.x >= 0 && across.y >= 0 && across.x + across.y <= 2)
			gap = 0;
		else
			gap = std::min({across.DistanceToSegment(Vec3(0, 0, 0), Vec3(2, 0, 0)), across.DistanceToSegment(Vec3(2, 0, 0), Vec3(0, 2, 0)),
				across.DistanceToSegment(Vec3(0, 2, 0), Vec3(0, 0, 0))});
		(void)inside;
		// Grazing passes are left out, since the last digits would settle them.
		if (std::fabs(gap - radius) < 1e-3f) continue;
		Vec3 out;
		const bool hit = t.IntersectsLine(p0, p1, out, radius);
		// At across (-0.5, 1) the gap is 0.5, so a radius of 0.6 hits and 0.4 misses.
		EXPECT_EQ(hit, gap < radius) << n << " gap " << gap << " radius " << radius;
		if (hit)
		{
			// On the segment's line, no deeper than the face and no higher than the radius.
			EXPECT_NEAR(out.x, across.x, 1e-4);
			EXPECT_NEAR(out.y, across.y, 1e-4);
			EXPECT_GE(out.z, -1e-4f);
			EXPECT_LE(out.z, radius + 1e-4f);
		}
	}
}

TEST(TriangleTest, SplitKeepsAreaAndFacing)
{
	const Triangle tall(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1));
	Triangle t1, t2, t3;
	// The cut at z = 0.5 leaves one corner in front and two behind. For -1 the two pieces behind
	// go to t1 and t2 and the front piece to t3.
	EXPECT_EQ(tall.Split(Plane(0, 0, 1, -0.5f), t1, t2, t3), -1);
	// The single front piece holds C; its order was turned to face as the split triangle does.
	EXPECT_TRUE(t3.vertices[0] == Vec3(0, 0, 1) || t3.vertices[1] == Vec3(0, 0, 1) || t3.vertices[2] == Vec3(0, 0, 1));
	EXPECT_GT(t3.GetNormal().Dot(tall.GetNormal()), 0.99f);
	// The codes 2 and -2 mean no cut: the whole triangle is in front or behind.
	EXPECT_EQ(tall.Split(Plane(0, 0, 1, -2), t1, t2, t3), -2);
	EXPECT_EQ(tall.Split(Plane(0, 0, -1, 2), t1, t2, t3), 2);
	// The corners are at most 0.5 from the plane, so with threshold 0.6 they are all on it, and a
	// triangle lying on the plane counts as in front.
	EXPECT_EQ(tall.Split(Plane(0, 0, 1, -0.5f), t1, t2, t3, 0.6f), 2);

	// One vertex on the plane (with threshold 0 a vertex on it counts as in front).
	const Triangle across(Vec3(0, 0, 0), Vec3(1, 0, -1), Vec3(1, 0, 1));
	// With the on-plane vertex counted as in front, two vertices are in front and one behind: t1
	// is the piece behind, t2 and t3 are the front.
	EXPECT_EQ(across.Split(Plane(0, 0, 1, 0), t1, t2, t3), 1);
	// With a threshold the vertex is on the plane, and the cut through it leaves two pieces, t1
	// and t2.
	EXPECT_EQ(across.Split(Plane(0, 0, 1, 0), t1, t2, t3, 0.001f), 0);
	// Both halves share the on-plane vertex and the crossing (1, 0, 0), in whatever order faces right.
	for (const Triangle* half : {&t1, &t2})
	{
		const auto has = [&](const Vec3& v) { return half->vertices[0] == v || half->vertices[1] == v || half->vertices[2] == v; };
		EXPECT_TRUE(has(Vec3(0, 0, 0)) && has(Vec3(1, 0, 0)));
	}
	EXPECT_NEAR(Area(t1) + Area(t2), Area(across), 1e-5);
	EXPECT_GT(t1.GetNormal().Dot(across.GetNormal()), 0.9f);
	EXPECT_GT(t2.GetNormal().Dot(across.GetNormal()), 0.9f);

	int results[5] = {};
	for (int n = 0; n < 5000; ++n)
	{
		const Triangle t(GeometryRandomPoint(2), GeometryRandomPoint(2), GeometryRandomPoint(2));
		if (t.GetArea() < 0.05f) continue;
		const Plane plane(GeometryRandomPoint(1), GeometryRandomPoint(1).Normalize());
		const int result = t.Split(plane, t1, t2, t3);
		// Results run from -2 to 2, so adding 2 makes them an index from 0 to 4.
		++results[result + 2];
		if (result == 2 || result == -2) continue;
		const Vec3 normal = t.GetNormal();
		float area = 0.0f;
		for (const Triangle* piece : {&t1, &t2, &t3})
		{
			// A result of 0 makes only two pieces, so t3 is not part of the sum.
			if (result == 0 && piece == &t3) continue;
			area += piece->GetArea();
			// A piece with almost no area has no dependable normal.
			if (piece->GetArea() > 1e-4f) EXPECT_GT(piece->GetNormal().Dot(normal), 0.99f) << n;
		}
		// The pieces must cover the triangle without gaps or overlaps; the tolerance grows with
		// its area.
		EXPECT_NEAR(area, t.GetArea(), t.GetArea() * 1e-3 + 1e-5) << n;
		// The pieces the result names lie on their sides.
		Triangle* behind[] = {&t1, result == -1 ? &t2 : nullptr};
		for (Triangle* piece : behind)
		{
			if (piece == nullptr) continue;
			for (const Vec3& v : piece->vertices) EXPECT_LE(plane.DistanceToPoint(v), 1e-4f) << n;
		}
		for (const Vec3& v : t3.vertices) EXPECT_GE(plane.DistanceToPoint(v), -1e-4f) << n;
	}
	// The two kinds of cut, one vertex in front or two, must both have come up often.
	EXPECT_GT(results[1], 100);
	EXPECT_GT(results[3], 100);
}

TEST(TriangleTest, TransformPointCarriesThroughWorldSpace)
{
	Mat4 from, to;
	from.MakeTranslation(1, 2, 3);
	to.SetRotation(Vec3(0, 90, 0));
	const Vec3 world = from * Vec3(1, 0, 0);
	const Vec3 local = TransformPoint(Vec3(1, 0, 0), from, to);
	// The result is carried back through the target matrix and compared in world space, where the
	// point is (2, 2, 3), so the test does not depend on which way a positive angle turns.
	EXPECT_LT((to * local - world).Length(), 1e-5f);
	EXPECT_EQ(TransformPoint(Vec3(1, 2, 3), Mat4(), Mat4()), Vec3(1, 2, 3));
	const dVec3 far = TransformPoint(dVec3(1e10 + 1, 0, 0), dMat4(), dMat4());
	// Floats near 1e10 are 1024 apart, so the added 1 survives only if the double version never
	// passes through float.
	EXPECT_EQ(far.x, 1e10 + 1);
}
