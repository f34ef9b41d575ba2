/*
 * Checks the functions that carry points, vectors, normals, planes, rotations and boxes from one
 * space to another. Template helpers draw random spaces and compare both precisions with the same
 * work done in Imath's double matrices; a stricter helper compares boxes with the engine's own
 * carried points, bit for bit. Further tests fix the edge cases: identity spaces, zero normals,
 * and entities, whose global matrix is used and whose null stands for world space. The last part
 * calls the same functions from Lua, through a fixture that publishes a scaled entity and a plain
 * object as globals.
 */
#include <ImathMatrix.h>
#include <ImathVec.h>

#include <lua.hpp>

#include <cmath>
#include <memory>

#include "Classes/Entities/Entity.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/EntityTransformFunctions.h"
#include "Classes/Math/TransformFunctions.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "MathTestSupport.h"
#include "../Scripting/ScriptTestSupport.h"

using namespace Orvex;
using Orvex::Testing::Uniform;

namespace
{
	// Copies element by element without transposing: both libraries keep the translation in row 3,
	// so the copy can be used directly with Imath's row vectors.
	template <typename M>
	Imath::M44d TransformReference(const M& m)
	{
		Imath::M44d r;
		for (int row = 0; row < 4; ++row)
		{
			for (int column = 0; column < 4; ++column) r[row][column] = m[row][column];
		}
		return r;
	}

	template <typename V>
	Imath::V3d TransformToImath(const V& v)
	{
		return {double(v.x), double(v.y), double(v.z)};
	}

	// The largest difference along one axis. Since the Imath side is double, single-precision
	// values are widened before the subtraction and the comparison adds no rounding of its own.
	template <typename V>
	double TransformDistance(const V& v, const Imath::V3d& r)
	{
		return std::max({std::fabs(v.x - r.x), std::fabs(v.y - r.y), std::fabs(v.z - r.z)});
	}

	// Rotation, translation and a positive scale per axis, or one scale for all three.
	template <typename M, typename V>
	M TransformRandomSpace(bool uniform)
	{
		const V position(Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10));
		// Scales stay between 0.5 and 2, well away from zero, so the matrix can be inverted and
		// the error of the inverse stays small.
		const double s = Uniform(0.5, 2);
		const V scale = uniform ? V(s, s, s) : V(Uniform(0.5, 2), Uniform(0.5, 2), Uniform(0.5, 2));
		const V angles(Uniform(-180, 180), Uniform(-180, 180), Uniform(-180, 180));
		return M(position, angles, scale);
	}

	template <typename V>
	V TransformRandomVector()
	{
		return V(Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5));
	}

	// Both precisions against Imath's double arithmetic, over random spaces.
	template <typename M, typename V, typename Q, typename P>
	void ExpectSpacesAgreeWithImath(double tolerance)
	{
		for (int n = 0; n < 1000; ++n)
		{
			// Both spaces get a different scale per axis, which makes the carrying matrix shear in
			// general. That is the hard case for normals, planes and boxes.
			const M from = TransformRandomSpace<M, V>(false), to = TransformRandomSpace<M, V>(false);
			// Imath's row vectors: out of from, then through the inverse of to.
			const Imath::M44d carry = TransformReference(from) * TransformReference(to).inverse();
			const V p = TransformRandomVector<V>();
			Imath::V3d expected;
			carry.multVecMatrix(TransformToImath(p), expected);
			// Points also carry translations of up to 10 per axis, and they get ten times the
			// tolerance used for vectors.
			ASSERT_LT(TransformDistance(TransformPoint(p, from, to), expected), tolerance * 10) << n;

			// multDirMatrix leaves the translation out. The result in expected serves both the
			// vector check and the normal check, so the normal check has to come before the plane
			// checks overwrite it.
			carry.multDirMatrix(TransformToImath(p), expected);
			ASSERT_LT(TransformDistance(TransformVector(p, from, to), expected), tolerance) << n;
			// TransformNormal is compared for the single-precision matrix only. Its expected value
			// is the carried direction scaled to unit length, not a direction corrected for uneven
			// scale as a plane's normal is.
			if constexpr (std::is_same_v<M, Mat4>)
			{
				ASSERT_LT(TransformDistance(TransformNormal(p, from, to), expected.normalized()), tolerance) << n;
			}

			// A plane keeps the carried points of the plane on it and the carried point in front in front.
			const V normal = TransformRandomVector<V>();
			// The normal is passed at its random length, while the carried plane must come back
			// with a normal of length 1.
			const P plane(p, normal);
			const P carried = TransformPlane(plane, from, to);
			ASSERT_NEAR(carried.GetNormal().Length(), 1.0, tolerance) << n;
			// A cross product with the normal is perpendicular to it, so p plus or minus a
			// multiple of the tangent stays on the plane. The three points together pin down the
			// carried plane, not just one point of it.
			const V tangent = normal.Cross(TransformRandomVector<V>());
			for (const V& on : {p, p + tangent, p - tangent * 0.5})
			{
				carry.multVecMatrix(TransformToImath(on), expected);
				ASSERT_NEAR(carried.DistanceToPoint(V(expected.x, expected.y, expected.z)), 0.0, tolerance * 20) << n;
			}
			// Points on the plane would also fit a plane facing the other way. The point p +
			// normal lies in front of the original, so a positive distance here settles the sign.
			carry.multVecMatrix(TransformToImath(p + normal), expected);
			ASSERT_GT(carried.DistanceToPoint(V(expected.x, expected.y, expected.z)), 0.0) << n;

			// Rotations: spaces with one scale each, so the carried matrix is a scaled rotation.
			const M a = TransformRandomSpace<M, V>(true), b = TransformRandomSpace<M, V>(true);
			const Q q(V(Uniform(-180, 180), Uniform(-180, 180), Uniform(-180, 180)));
			M rotation;
			rotation.MakeRotation(q);
			// With row vectors the leftmost matrix applies first: the rotation itself, then out of
			// a, then into b.
			Imath::M44d reference = TransformReference(rotation) * TransformReference(a) * TransformReference(b).inverse();
			for (int row = 0; row < 3; ++row)
			{
				// The rows have the length of a's scale divided by b's, for example 2 / 0.5 = 4.
				// Normalizing them leaves the pure rotation to compare with.
				Imath::V3d axis(reference[row][0], reference[row][1], reference[row][2]);
				axis.normalize();
				for (int column = 0; column < 3; ++column) reference[row][column] = axis[column];
			}
			M result;
			// Rotations are compared as matrices because a quaternion and its negation describe
			// the same rotation but differ in every nonzero component.
			result.MakeRotation(TransformRotation(q, a, b));
			for (int row = 0; row < 3; ++row)
			{
				ASSERT_LT(TransformDistance(result[row].xyz(), Imath::V3d(reference[row][0], reference[row][1], reference[row][2])), tolerance) << n;
			}
			// The Euler form is the same rotation, as far as Euler angles near a right pitch keep it.
			M euler;
			// The angles go to Euler form and back, so the allowance is the square root of the
			// tolerance: about 0.045 for 2e-3 and about 3.2e-5 for 1e-9.
			euler.MakeRotation(Q(TransformRotation(q.ToEuler(), a, b)));
			for (int row = 0; row < 3; ++row) ASSERT_LT(TransformDistance(euler[row].xyz(), TransformToImath(result[row].xyz())), std::sqrt(tolerance)) << n;
		}
	}

	// Carries the eight corners with Imath and takes their lowest and highest coordinates as the
	// reference box. The precise form must match that box; the fast form only has to be a cube
	// that encloses it.
	template <typename M, typename V, typename B>
	void ExpectBoxesHoldTheCarriedCorners(double tolerance)
	{
		for (int n = 0; n < 1000; ++n)
		{
			const M from = TransformRandomSpace<M, V>(false), to = TransformRandomSpace<M, V>(false);
			const Imath::M44d carry = TransformReference(from) * TransformReference(to).inverse();
			const V a = TransformRandomVector<V>(), b = TransformRandomVector<V>();
			// The six-number constructor sorts the coordinates per axis, so the random corners a
			// and b may come in any order.
			const B box(a.x, a.y, a.z, b.x, b.y, b.z);
			// Both limits start far outside the reachable range, so the first corner replaces
			// them.
			Imath::V3d low(1e30), high(-1e30);
			for (int corner = 0; corner < 8; ++corner)
			{
				// The three low bits of the counter choose max or min for x, y and z. Corner 5,
				// binary 101, is max x, min y, max z.
				const V c(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y, corner & 4 ? box.max.z : box.min.z);
				Imath::V3d out;
				carry.multVecMatrix(TransformToImath(c), out);
				for (int axis = 0; axis < 3; ++axis)
				{
					low[axis] = std::min(low[axis], out[axis]);
					high[axis] = std::max(high[axis], out[axis]);
				}
			}
			const B precise = TransformAABB(box, from, to, true);
			ASSERT_LT(TransformDistance(precise.min, low), tolerance * 20) << n;
			ASSERT_LT(TransformDistance(precise.max, high), tolerance * 20) << n;
			ASSERT_NEAR(precise.center.x, (low.x + high.x) / 2, tolerance * 20) << n;

			const B fast = TransformAABB(box, from, to, false);
			ASSERT_NEAR(fast.size.x, fast.size.y, tolerance * 20) << n;
			ASSERT_NEAR(fast.size.y, fast.size.z, tolerance * 20) << n;
			// The fast box may be larger than needed, so it is tested from one side only: its min
			// must not lie above the reference, nor its max below it, beyond the tolerance.
			for (int axis = 0; axis < 3; ++axis)
			{
				ASSERT_LE(fast.min[axis], low[axis] + tolerance) << n;
				ASSERT_GE(fast.max[axis], high[axis] - tolerance) << n;
			}
		}
	}

	// Into or out of one space the precise box is worked out per axis, not from the carried
	// corners: it must still be exactly the box of the eight corners carried as points.
	template <typename M, typename V, typename B>
	void ExpectOneSpaceBoxesAreTheCarriedCornersExactly()
	{
		for (int n = 0; n < 1000; ++n)
		{
			const M space = TransformRandomSpace<M, V>(false);
			const V a = TransformRandomVector<V>(), b = TransformRandomVector<V>();
			const B box(a.x, a.y, a.z, b.x, b.y, b.z);
			for (const bool outward : {true, false})
			{
				// The other space is the identity, which is the condition for the per-axis path.
				// Both directions are tried, since going into a space needs its inverse.
				const M from = outward ? space : M(), to = outward ? M() : space;
				V low, high;
				for (int corner = 0; corner < 8; ++corner)
				{
					const V c(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y, corner & 4 ? box.max.z : box.min.z);
					const V p = TransformPoint(c, from, to);
					// Corner 0 sets both limits, so no starting value can mix with the results.
					low = corner == 0 ? p : V(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
					high = corner == 0 ? p : V(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
				}
				const B carried = TransformAABB(box, from, to, true);
				// The comparison is exact on purpose: a change to the order of the sums in either
				// TransformPoint or TransformAABB can alter the last bit and fail here, even if
				// the result is just as accurate.
				ASSERT_EQ(carried.min, low) << n << (outward ? " out of the space" : " into the space");
				ASSERT_EQ(carried.max, high) << n << (outward ? " out of the space" : " into the space");
			}
		}
	}
}

TEST(TransformFunctionsTest, SinglePrecisionAgreesWithImath)
{
	// The tolerance is the base value that the helpers multiply for points, planes and boxes. The
	// one-space check takes none.
	ExpectSpacesAgreeWithImath<Mat4, Vec3, Quat, Plane>(2e-3);
	ExpectBoxesHoldTheCarriedCorners<Mat4, Vec3, Aabb>(2e-3);
	ExpectOneSpaceBoxesAreTheCarriedCornersExactly<Mat4, Vec3, Aabb>();
}

TEST(TransformFunctionsTest, DoublePrecisionAgreesWithImath)
{
	ExpectSpacesAgreeWithImath<dMat4, dVec3, dQuat, dPlane>(1e-9);
	ExpectBoxesHoldTheCarriedCorners<dMat4, dVec3, dAabb>(1e-9);
	ExpectOneSpaceBoxesAreTheCarriedCornersExactly<dMat4, dVec3, dAabb>();
}

TEST(TransformFunctionsTest, IdentitySpacesAndDegenerateValues)
{
	const Vec3 v(1, -2, 3);
	EXPECT_EQ(TransformPoint(v, Mat4(), Mat4()), v);
	EXPECT_EQ(TransformVector(v, Mat4(), Mat4()), v);
	const Quat q(Vec3(10, 20, 30));
	EXPECT_EQ(TransformRotation(q, Mat4(), Mat4()), q);
	// A vector ignores translation; a zero normal divided by its length is not a number.
	const Mat4 moved(Vec3(5, 6, 7), Vec3(0, 0, 0), Vec3(2, 2, 2));
	// Going out of the space doubles the vector and going into it halves it. The position (5, 6,
	// 7) must not show up in either result.
	EXPECT_LT(TransformVector(v, moved, Mat4()).DistanceToPoint(v * 2.0f), 1e-6f);
	EXPECT_LT(TransformVector(v, Mat4(), moved).DistanceToPoint(v * 0.5f), 1e-6f);
	const Vec3 zero = TransformNormal(Vec3(0, 0, 0), moved, Mat4());
	EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
	// The double plane form guards the zero normal instead.
	EXPECT_EQ(TransformPlane(dPlane(0, 0, 0, 1), dMat4(moved), dMat4()).GetNormal(), dVec3());
	// A plane whose normal is not unit length still carries its own points.
	const Plane longer = TransformPlane(Plane(0, 2, 0, -4), moved, Mat4());
	// The plane is y = 2 written with a normal of length 2. The point (3, 2, -1) on it moves to
	// (11, 10, 5), so the carried plane is y = 10, with its normal back at length 1.
	EXPECT_NEAR(longer.DistanceToPoint(moved * Vec3(3, 2, -1)), 0.0f, 1e-5f);
	EXPECT_NEAR(longer.y, 1.0f, 1e-6f);
	// Even between identities the fast box is a cube.
	const Aabb box(0, 0, 0, 2, 4, 6);
	const Aabb cube = TransformAABB(box, Mat4(), Mat4(), false);
	EXPECT_NEAR(cube.size.x, cube.size.z, 1e-6f);
	// The cube encloses the sphere around the box: half the size is (1, 2, 3), its length is about
	// 3.742, and the side is twice that, about 7.48.
	EXPECT_NEAR(cube.size.x, 2 * Vec3(1, 2, 3).Length(), 1e-5f);
	EXPECT_LT(cube.center.DistanceToPoint(box.center), 1e-6f);
	const Aabb same = TransformAABB(box, Mat4(), Mat4(), true);
	EXPECT_EQ(same.min, box.min);
	EXPECT_EQ(same.max, box.max);
	// The fast box divides by the destination's smallest scale: it holds the box there too.
	const Mat4 shrunk(Vec3(), Vec3(), Vec3(0.5f, 1, 1));
	// A scale of 0.5 along x doubles x on the way in, so the exact box spans 0 to 4 there.
	// Dividing the radius by a larger scale than 0.5 could leave the cube too small for other
	// boxes.
	const Aabb inside = TransformAABB(box, Mat4(), shrunk, false);
	const Aabb exact = TransformAABB(box, Mat4(), shrunk, true);
	EXPECT_TRUE(inside.Contains(exact));
}

TEST(TransformFunctionsTest, EntitySpacesUseTheGlobalMatrixAndNullIsWorld)
{
	auto parent = std::make_shared<Pivot>();
	parent->SetMatrix(Mat4(Vec3(10, 0, 0), Vec3(0, 90, 0), Vec3(2, 2, 2)), true);
	const std::shared_ptr<Entity> none;
	const Vec3 p(1, 2, 3);
	EXPECT_EQ(TransformPoint(p, none, none), p);
	const Vec3 world = TransformPoint(p, parent, none);
	EXPECT_LT(world.DistanceToPoint(parent->GetMatrix(true) * p), 1e-5f);
	// Carrying the world point back into the parent must undo the first step, which checks the
	// null source and the null destination against each other.
	EXPECT_LT(TransformPoint(world, none, parent).DistanceToPoint(p), 1e-5f);
	// The parent turns the vector as well, so only its length, the scale of 2, is compared.
	EXPECT_NEAR(TransformVector(Vec3(0, 0, 1), parent, none).Length(), 2.0f, 1e-5f);
	// The engine's entity form guards a zero normal.
	EXPECT_EQ(TransformNormal(Vec3(), parent, none), Vec3());
	const Aabb box(-1, -2, -3, 1, 2, 3);
	// With two null entities even the fast form returns the box as it is, unlike two identity
	// matrices, which turn it into a cube.
	const Aabb unchanged = TransformAABB(box, none, none, false);
	EXPECT_EQ(unchanged.min, box.min);
	EXPECT_EQ(unchanged.max, box.max);
	EXPECT_EQ(TransformAABB(box, parent, none, false).size.x, TransformAABB(box, parent->GetMatrix(true), Mat4(), false).size.x);
	// Turning about y and an even scale leave the y direction alone, so the carried normal is
	// still (0, 1, 0).
	const dPlane plane = TransformPlane(dPlane(0, 1, 0, 0), parent, none);
	EXPECT_NEAR(plane.y, 1.0, 1e-6);
}

namespace
{
	class TransformScriptTest : public Testing::ScriptTest
	{
	protected:
		std::shared_ptr<Entity> scaled = std::make_shared<Pivot>();

		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
			ScriptTest::SetUp();
			// The space e lies at x = 100 with scale 2, so (1, 2, 3) comes out as (102, 4, 6). The
			// expected texts below rely on these numbers.
			scaled->SetMatrix(Mat4(Vec3(100, 0, 0), Vec3(0, 0, 0), Vec3(2, 2, 2)), true);
			Script::PushShared(L, scaled);
			lua_setglobal(L, "e");
			Script::PushShared(L, std::make_shared<Object>());
			lua_setglobal(L, "other");
			// Fields are read under pcall because a type may raise for one it lacks. A value
			// unequal to itself is reported as nan, anything closer to zero than 1e-5 as 0, and
			// the rest with four significant digits, which hides rounding noise and negative zero.
			Run(R"(
				function C(v)
					local t = {}
					for _, k in ipairs({"x", "y", "z", "w", "d"}) do
						local ok, value = pcall(function() return v[k] end)
						if ok and value ~= nil then
							if value ~= value then t[#t + 1] = "nan"
							elseif math.abs(value) < 1e-5 then t[#t + 1] = "0"
							else t[#t + 1] = string.format("%.4g", value) end
						end
					end
					return table.concat(t, ",")
				end)");
		}

		template <typename T>
		bool ResultIs(const std::string& expression)
		{
			// The value goes through a global because the converter has to look at the Lua value
			// itself, not at its text. A chunk that raises an error counts as false, and the pop
			// below keeps the stack level.
			if (!Run("__value = " + expression).empty()) return false;
			lua_getglobal(L, "__value");
			const bool is = Script::ConverterOf<T>::Is(L, -1);
			lua_pop(L, 1);
			return is;
		}
	};
}

TEST_F(TransformScriptTest, FormsSpacesAndResults)
{
	// For the plane case, y = 1 doubles to y = 2, hence the last component -2. Boxes with null
	// spaces keep their size of 1, 2, 3, even in the fast form.
	const struct
	{
		const char* expression;
		const char* expected;
	} cases[] = {
		{"C(TransformPoint(Vec3(1, 2, 3), nil, nil))", "1,2,3"},
		{"C(TransformPoint(1, 2, 3, e, nil))", "102,4,6"},
		{"C(TransformPoint(Vec3(102, 4, 6), nil, e))", "1,2,3"},
		{"C(TransformPoint(1, 2, 3, Mat4(), Mat4()))", "1,2,3"},
		// Vectors ignore positions and follow scales both ways; an object of another class is world space.
		{"C(TransformVector(Vec3(1, 0, 0), e, nil))", "2,0,0"},
		{"C(TransformVector(1, 0, 0, nil, e))", "0.5,0,0"},
		{"C(TransformVector(1, 0, 0, other, other))", "1,0,0"},
		{"C(TransformNormal(0, 3, 0, e, nil))", "0,1,0"},
		{"C(TransformNormal(Vec3(0, 0, 0), nil, nil))", "nan,nan,nan"},
		{"C(TransformNormal(0, 0, 0, Mat4(), Mat4()))", "nan,nan,nan"},
		{"C(TransformRotation(0, 90, 0, nil, nil))", "0,90,0"},
		{"C(TransformPlane(0, 1, 0, -1, e, nil))", "0,1,0,-2"},
		{"C(TransformAABB(Aabb(0, 0, 0, 1, 2, 3), nil, nil, false).size)", "1,2,3"},
		{"C(TransformAABB(Aabb(0, 0, 0, 1, 1, 1), e, nil, true).max)", "102,2,2"},
		{"C(TransformCoord(iVec2(5, 7), nil, nil))", "5,7"},
		{"C(TransformCoord(5, 7, other, nil))", "5,7"},
	};
	for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
	// The result follows the form of the argument: angles in a Vec3 give a Vec3, a quaternion
	// gives a quaternion, whether the spaces are entities or matrices.
	EXPECT_TRUE(ResultIs<Vec3>("TransformRotation(Vec3(0, 45, 0), e, nil)"));
	EXPECT_TRUE(ResultIs<Quat>("TransformRotation(Quat(), e, nil)"));
	EXPECT_TRUE(ResultIs<Quat>("TransformRotation(Quat(), Mat4(), Mat4())"));
	// A fast box between two matrices is a cube.
	EXPECT_EQ(Eval("C(TransformAABB(Aabb(0, 0, 0, 1, 2, 3), Mat4(), Mat4(), false).size)"), Eval("C(Vec3(3.742))"));
}
