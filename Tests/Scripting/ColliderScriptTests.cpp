/*
 * Creates colliders through the script factories and compares the resulting C++ fields, then
 * checks when loading a collider file twice gives one shared object. Made evaluates a script
 * expression, hands the collider to C++ and leaves it in the global __made, which later
 * expressions in the same case compare against.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Classes/Core/Unicode.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Scripting/ScriptBinding.h"
#include "ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	class ColliderScriptTest : public Testing::ScriptTest
	{
	protected:
		// Answers null if the script fails or the value is no collider, so callers have to check.
		// The type is checked before the fetch. The global __made is not cleared and keeps the
		// collider alive until the next call.
		std::shared_ptr<Collider> Made(const std::string& expression)
		{
			if (!Run("__made = " + expression).empty()) return nullptr;
			lua_getglobal(L, "__made");
			std::shared_ptr<Collider> made;
			if (Script::Detail::Check<std::shared_ptr<Collider>>(L, -1)) made = Script::Detail::Fetch<std::shared_ptr<Collider>>(L, -1);
			lua_pop(L, 1);
			return made;
		}
	};
}

TEST_F(ColliderScriptTest, EveryFormFillsWhatItLeavesOutWithZero)
{
	// Plain numbers and Vec3 arguments must give the same fields. Size is the full extent:
	// CreateSphereCollider(2) has radius 2 and therefore size 4 on each axis.
	const struct
	{
		const char* code;
		int32_t kind;
		Vec3 size, offset, rotation;
	} cases[] = {
		{"CreateBoxCollider(1, 2, 3)", COLLIDER_BOX, Vec3(1, 2, 3), Vec3(), Vec3()},
		{"CreateBoxCollider(1, 2, 3, 4, 5, 6)", COLLIDER_BOX, Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3()},
		{"CreateBoxCollider(1, 2, 3, 4, 5, 6, 7, 8, 9)", COLLIDER_BOX, Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9)},
		{"CreateBoxCollider(Vec3(1, 2, 3))", COLLIDER_BOX, Vec3(1, 2, 3), Vec3(), Vec3()},
		{"CreateBoxCollider(Vec3(1, 2, 3), Vec3(4, 5, 6))", COLLIDER_BOX, Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3()},
		{"CreateBoxCollider(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9))", COLLIDER_BOX, Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9)},
		{"CreateCylinderCollider(1, 2)", COLLIDER_CYLINDER, Vec3(2, 2, 2), Vec3(), Vec3()},
		{"CreateCylinderCollider(1, 2, 3, 4, 5)", COLLIDER_CYLINDER, Vec3(2, 2, 2), Vec3(3, 4, 5), Vec3()},
		{"CreateCylinderCollider(1, 2, 3, 4, 5, 6, 7, 8)", COLLIDER_CYLINDER, Vec3(2, 2, 2), Vec3(3, 4, 5), Vec3(6, 7, 8)},
		{"CreateConeCollider(1, 2, Vec3(3, 4, 5))", COLLIDER_CONE, Vec3(2, 2, 2), Vec3(3, 4, 5), Vec3()},
		{"CreateConeCollider(1, 2, Vec3(3, 4, 5), Vec3(6, 7, 8))", COLLIDER_CONE, Vec3(2, 2, 2), Vec3(3, 4, 5), Vec3(6, 7, 8)},
		{"CreateSphereCollider(2)", COLLIDER_SPHERE, Vec3(4, 4, 4), Vec3(), Vec3()},
		{"CreateSphereCollider(2, 3, 4, 5)", COLLIDER_SPHERE, Vec3(4, 4, 4), Vec3(3, 4, 5), Vec3()},
		{"CreateSphereCollider(2, Vec3(3, 4, 5))", COLLIDER_SPHERE, Vec3(4, 4, 4), Vec3(3, 4, 5), Vec3()},
	};
	for (const auto& c : cases)
	{
		const auto collider = Made(c.code);
		ASSERT_NE(collider, nullptr) << c.code;
		EXPECT_EQ(collider->kind, c.kind) << c.code;
		EXPECT_EQ(collider->size, c.size) << c.code;
		EXPECT_EQ(collider->offset, c.offset) << c.code;
		EXPECT_EQ(collider->rotation, c.rotation) << c.code;
	}
	const auto empty = Made("Collider()");
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->kind, COLLIDER_NONE);
	// A mesh without vertices gives no hull, so the answer is nil.
	EXPECT_EQ(Eval("CreateConvexHullCollider(MeshClass())"), "nil");
}

TEST_F(ColliderScriptTest, LoadColliderSharesFilesUnlessUnmanaged)
{
	// mkdtemp writes the generated name over the X characters, so this has to be a writable array.
	char folder[] = "/tmp/ColliderScriptTest-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	const std::string path = std::string(folder) + "/ball.phy";
	ASSERT_TRUE(CreateSphereCollider(1.0f)->Save(Utf8ToUtf16(path), 0));
	const auto loaded = Made("LoadCollider('" + path + "')");
	ASSERT_TRUE(loaded);
	EXPECT_EQ(loaded->subShapes.size(), 1u);
	// The collider is still held by __made, so a second load of the path finds the same object.
	// With flag 1 in the next check the load makes a separate one.
	EXPECT_EQ(Eval("LoadCollider('" + path + "') == __made"), "true");
	EXPECT_EQ(Eval("LoadCollider('" + path + "', 1) == __made"), "false");
	EXPECT_EQ(Eval("LoadCollider('" + std::string(folder) + "/none.phy', 4)"), "nil");
	// rmdir removes empty folders only, so the file has to go first.
	std::remove(path.c_str());
	rmdir(folder);
}
