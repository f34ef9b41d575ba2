#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Classes/Assets/Speaker.h"
#include "Classes/Entities/Entity.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/OctreeNode.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Classes/Physics/NavMesh.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Platform/Dialogs.h"

using namespace Orvex;

namespace
{
	// Counts the full updates, so a case can tell that a call ran none.
	class EntityUpdateCounter : public Pivot
	{
	public:
		int updates = 0;

		void UpdateMatrix() override
		{
			++updates;
			Pivot::UpdateMatrix();
		}
	};

	std::string EntityRaisedBy(const std::function<void()>& call)
	{
		try
		{
			call();
		}
		catch (const RuntimeErrorException& error)
		{
			return error.what();
		}
		return {};
	}

	void EntityExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f)
	{
		EXPECT_LT(actual.DistanceToPoint(expected), tolerance) << actual.x << ", " << actual.y << ", " << actual.z;
	}

	class EntityTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
		}

		// Made in the world the way the kinds' creation functions do.
		static std::shared_ptr<Entity> InWorld(const std::shared_ptr<World>& world)
		{
			auto entity = std::make_shared<Pivot>();
			entity->world = world;
			world->entities.push_back(entity);
			return entity;
		}

		template <typename Set>
		static bool Holds(const Set& set, const std::shared_ptr<Entity>& entity)
		{
			return set.count(entity) == 1;
		}

		std::shared_ptr<Entity> Kid(const std::shared_ptr<Entity>& parent, const Vec3& at)
		{
			auto kid = parent->GetWorld() ? InWorld(parent->GetWorld()) : std::make_shared<Pivot>();
			kid->SetPosition(at);
			kid->SetParent(parent, false);
			return kid;
		}
	};
}

TEST_F(EntityTest, NewEntityDefaults)
{
	const auto e = std::make_shared<Pivot>();
	EXPECT_EQ(e->GetWorld(), nullptr);
	// A pivot brings its plain render node and takes no collisions by default.
	ASSERT_NE(e->renderNode, nullptr);
	EXPECT_EQ(e->renderNode->twinValue, 0);
	EXPECT_EQ(e->octreeCategory, 3);
	EXPECT_EQ(e->GetParent(), nullptr);
	EXPECT_EQ(e->physicsNode, nullptr);
	EXPECT_EQ(e->matrix, Mat4());
	EXPECT_EQ(e->scale, Vec3(1, 1, 1));
	EXPECT_EQ(e->color, Vec4(1, 1, 1, 1));
	EXPECT_EQ(e->collisiontype, 0);
	EXPECT_EQ(e->extraInteger, 1);
	EXPECT_TRUE(e->extraSwitch);
	EXPECT_EQ(e->GetUuid(), e->GetUuid());
	EXPECT_EQ(e->GetUuid().size(), 36u);
}

TEST_F(EntityTest, WrappedAndClampedPairs)
{
	const auto e = std::make_shared<Pivot>();
	e->SetWrappedPair(1.25f, -0.25f);
	EXPECT_EQ(e->wrappedPair, Vec2(0.25f, 0.75f));
	e->SetWrappedPair(Vec2(2.25f, 0.75f));
	EXPECT_EQ(e->wrappedPair, Vec2(0.25f, 0.75f));
	e->SetClampedPair(20, -30);
	EXPECT_EQ(e->clampedPair, Vec2(16, -16));
	e->SetClampedPair(Vec2(3, 4));
	EXPECT_EQ(e->clampedPair, Vec2(3, 4));
}

TEST_F(EntityTest, CollisionCallbackForcesReports)
{
	const auto e = std::make_shared<Pivot>();
	e->SetCollisionCallback(true);
	EXPECT_TRUE(e->collisionReporting);
	// Switching the callback off keeps the reports it switched on.
	e->SetCollisionCallback(false);
	EXPECT_TRUE(e->collisionReporting);
	e->SetCollisionReporting(false);
	EXPECT_FALSE(e->collisionReporting);
}

TEST_F(EntityTest, DestroyedParentLeavesHeldKidARootInPlace)
{
	auto parent = std::make_shared<Pivot>();
	parent->SetPosition(10, 0, 0);
	parent->SetRotation(0, 90, 0);
	parent->SetScale(2);
	const auto held = Kid(parent, Vec3(1, 2, 3));
	std::weak_ptr<Entity> dropped = Kid(parent, Vec3(0, 0, 0));
	const Mat4 before = held->GetMatrix(true);
	parent.reset();
	EXPECT_TRUE(dropped.expired());
	EXPECT_EQ(held->GetParent(), nullptr);
	EntityExpectNear(held->GetPosition(false), before.GetPosition());
	EntityExpectNear(held->GetScale(false), Vec3(2, 2, 2));
	held->UpdateMatrix();
	for (int row = 0; row < 4; ++row) EntityExpectNear(held->GetMatrix(true)[row].xyz(), before[row].xyz());
}

TEST_F(EntityTest, ParentingErrorsChangeNothing)
{
	const auto a = std::make_shared<Pivot>();
	a->SetPosition(10, 0, 0);
	const auto b = Kid(a, Vec3(1, 0, 0));
	const auto c = Kid(b, Vec3(1, 0, 0));
	EXPECT_EQ(EntityRaisedBy([&] { a->SetParent(a); }), "Cannot parent an entity to itself.");
	EXPECT_EQ(EntityRaisedBy([&] { a->SetParent(c); }), "Cannot parent an entity to its own subhierarchy.");
	EXPECT_EQ(a->GetParent(), nullptr);
	EXPECT_EQ(a->kids.size(), 1u);
	// Parenting again to the same parent, or a root to nothing, does nothing.
	auto counting = std::make_shared<EntityUpdateCounter>();
	counting->SetParent(nullptr);
	EXPECT_EQ(counting->updates, 0);
	// Global keeps the place in the world, local keeps the local transform.
	c->SetParent(a, true);
	EntityExpectNear(c->GetPosition(true), Vec3(12, 0, 0));
	EntityExpectNear(c->GetPosition(false), Vec3(2, 0, 0));
	c->SetParent(nullptr, false);
	EntityExpectNear(c->GetPosition(true), Vec3(2, 0, 0));
	EXPECT_EQ(b->kids.size(), 0u);
}

TEST_F(EntityTest, HierarchyDepthIsBoundedWhicheverWayAChainGrows)
{
	auto chain = [](int32_t length) {
		std::vector<std::shared_ptr<Entity>> links{std::make_shared<Pivot>()};
		for (int32_t n = 1; n < length; ++n)
		{
			links.push_back(std::make_shared<Pivot>());
			links.back()->SetParent(links[size_t(n) - 1]);
		}
		return links;
	};
	// Grown at the bottom: the last link has as many ancestors as allowed, and no more.
	const auto deep = chain(Entity::MAXDEPTH + 1);
	const auto extra = std::make_shared<Pivot>();
	EXPECT_EQ(EntityRaisedBy([&] { extra->SetParent(deep.back()); }), "Entity hierarchy is too deep.");
	EXPECT_EQ(extra->GetParent(), nullptr);
	EXPECT_TRUE(deep.back()->kids.empty());
	// Grown at the top: a tall tree goes only where its lowest entity stays within the bound.
	const auto tall = chain(200);
	const auto base = chain(100);
	EXPECT_EQ(EntityRaisedBy([&] { tall[0]->SetParent(base.back()); }), "Entity hierarchy is too deep.");
	EXPECT_EQ(tall[0]->GetParent(), nullptr);
	EXPECT_EQ(EntityRaisedBy([&] { tall[0]->SetParent(base[56]); }), "");
	EXPECT_EQ(tall[0]->GetParent(), base[56]);
	EXPECT_EQ(EntityRaisedBy([&] { tall[0]->SetParent(base[57]); }), "Entity hierarchy is too deep.");
	EXPECT_EQ(tall[0]->GetParent(), base[56]);
}

TEST_F(EntityTest, GlobalAndLocalSetters)
{
	const auto parent = std::make_shared<Pivot>();
	parent->SetPosition(10, 0, 0);
	const auto kid = Kid(parent, Vec3());
	kid->SetPosition(1, 2, 3, true);
	EXPECT_EQ(kid->position, Vec3(-9, 2, 3));
	EXPECT_EQ(kid->GetPosition(true), Vec3(1, 2, 3));
	// Local angles stay as set; global ones come back from the quaternion.
	kid->SetRotation(0, 450, 0);
	EXPECT_EQ(kid->GetRotation(), Vec3(0, 450, 0));
	parent->SetRotation(0, 90, 0);
	kid->SetRotation(0, 450, 0, true);
	EntityExpectNear(kid->GetRotation(), Vec3(0, 0, 0), 1e-3f);
	EntityExpectNear(kid->GetRotation(true), Vec3(0, 90, 0), 1e-3f);
	// Quaternion forms, and the global matrix follows the parent.
	kid->SetRotation(Quat(Vec3(0, 180, 0)), true);
	EntityExpectNear(kid->GetMatrix(true).k.xyz(), Vec3(0, 0, -1));
	parent->SetScale(2, 3, 4);
	// Turned 90 degrees against its parent, the kid's x axis lies along the parent's z.
	EntityExpectNear(kid->GetScale(true), Vec3(4, 3, 2));
	EXPECT_EQ(kid->GetScale(false), Vec3(1, 1, 1));
	const Vec3 before = kid->GetPosition(true);
	kid->Translate(0, 1, 0, true);
	EntityExpectNear(kid->GetPosition(true), before + Vec3(0, 1, 0));
}

TEST_F(EntityTest, SetMatrixGlobalKeepsShearAndLocalDecomposes)
{
	const auto parent = std::make_shared<Pivot>();
	parent->SetPosition(5, 0, 0);
	const auto kid = Kid(parent, Vec3());
	const Mat4 sheared(1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1);
	kid->SetMatrix(sheared, true);
	EXPECT_EQ(kid->GetMatrix(true), sheared);
	EXPECT_EQ(kid->position, Vec3(2, 8, 9));
	const Mat4 local(Vec3(1, 2, 3), Vec3(0, 30, 0), Vec3(2, 2, 2));
	kid->SetMatrix(local, false);
	EntityExpectNear(kid->rotation, Vec3(0, 30, 0), 1e-3f);
	EntityExpectNear(kid->scale, Vec3(2, 2, 2));
	EntityExpectNear(kid->GetPosition(true), Vec3(6, 2, 3));
}

TEST_F(EntityTest, StaticEntitiesAndTheirKidsAreFrozen)
{
	const auto parent = std::make_shared<Pivot>();
	const auto kid = Kid(parent, Vec3(1, 0, 0));
	parent->MakeStatic();
	EXPECT_TRUE(kid->isStatic);
	parent->SetScale(5);
	parent->SetPosition(3, 3, 3);
	parent->Move(1, 0, 0);
	parent->SetMatrix(Mat4(Vec3(9, 9, 9), Vec3(), Vec3(1)), true);
	kid->Turn(0, 90, 0);
	EXPECT_EQ(parent->matrix, Mat4());
	EXPECT_EQ(parent->scale, Vec3(1, 1, 1));
	EXPECT_EQ(kid->GetPosition(true), Vec3(1, 0, 0));
}

TEST_F(EntityTest, MoveFollowsTheOwnAxesWhateverTheScale)
{
	const auto e = std::make_shared<Pivot>();
	e->SetScale(2);
	e->SetRotation(0, 90, 0);
	e->Move(0, 0, 1);
	// Yaw 90 turns the z axis onto x.
	EntityExpectNear(e->GetPosition(true), Vec3(1, 0, 0));
	// Under a parent the new place is stored in the parent's space.
	const auto parent = std::make_shared<Pivot>();
	parent->SetPosition(0, 10, 0);
	parent->SetScale(4);
	const auto kid = Kid(parent, Vec3());
	kid->Move(3, 0, 0);
	EntityExpectNear(kid->GetPosition(true), Vec3(3, 10, 0));
	EntityExpectNear(kid->position, Vec3(0.75f, 0, 0));
	// Move runs the update even while deferred.
	auto counting = std::make_shared<EntityUpdateCounter>();
	counting->BeginUpdate();
	counting->Move(1, 0, 0);
	EXPECT_EQ(counting->updates, 1);
}

TEST_F(EntityTest, TurnLocalAndGlobal)
{
	auto e = std::make_shared<EntityUpdateCounter>();
	e->Turn(0, 0, 0);
	e->Turn(Vec3(), true);
	EXPECT_EQ(e->updates, 0);
	e->SetRotation(0, 90, 0);
	// Pitch about the entity's own x axis, which yaw 90 turned onto -z.
	e->Turn(90, 0, 0);
	EntityExpectNear(e->matrix.k.xyz(), Vec3(0, -1, 0));
	EntityExpectNear(e->matrix.i.xyz(), Vec3(0, 0, -1));
	auto g = std::make_shared<Pivot>();
	g->SetRotation(0, 90, 0);
	// About the world's x axis instead: the z axis, on x, stays.
	g->Turn(90, 0, 0, true);
	EntityExpectNear(g->matrix.k.xyz(), Vec3(1, 0, 0));
	// Turn(z) rolls about the local z axis.
	g->Turn(45.0f);
	EntityExpectNear(g->matrix.k.xyz(), Vec3(1, 0, 0));
}

TEST_F(EntityTest, AlignToVector)
{
	const auto e = std::make_shared<Pivot>();
	e->SetScale(1, 2, 3);
	e->SetPosition(4, 5, 6);
	// Straight up: the up reference is x, so the x row comes out as +z.
	e->AlignToVector(0, 1, 0, 2, 1, 0);
	EntityExpectNear(e->matrix.k.xyz(), Vec3(0, 3, 0));
	EntityExpectNear(e->matrix.i.xyz(), Vec3(0, 0, 1));
	EntityExpectNear(e->GetScale(true), Vec3(1, 2, 3));
	EntityExpectNear(e->GetPosition(true), Vec3(4, 5, 6));
	// A slanted direction keeps the scale (the derived axes are unit length).
	e->AlignToVector(1, 1, 0, 2, 1, 0);
	EntityExpectNear(e->GetScale(true), Vec3(1, 2, 3));
	EntityExpectNear(e->matrix.k.xyz() / 3.0f, Vec3(1, 1, 0).Normalize());
	// The other axes, and the roll about the aligned one.
	const auto y = std::make_shared<Pivot>();
	y->AlignToVector(Vec3(1, 0, 0), 1);
	EntityExpectNear(y->matrix.j.xyz(), Vec3(1, 0, 0));
	const auto x = std::make_shared<Pivot>();
	x->AlignToVector(Vec3(0, 0, -1), 0);
	EntityExpectNear(x->matrix.i.xyz(), Vec3(0, 0, -1));
	const auto rolled = std::make_shared<Pivot>();
	rolled->AlignToVector(0, 0, 1, 2, 1, 90);
	EntityExpectNear(rolled->matrix.k.xyz(), Vec3(0, 0, 1));
	EXPECT_GT(std::fabs(rolled->matrix.i.y), 0.99f);
	// Rate 0.5 turns half way.
	const auto half = std::make_shared<Pivot>();
	half->AlignToVector(1, 0, 0, 2, 0.5f, 0);
	EntityExpectNear(half->matrix.k.xyz(), Vec3(1, 0, 1).Normalize());
	// A zero direction does nothing.
	half->AlignToVector(0, 0, 0);
	EntityExpectNear(half->matrix.k.xyz(), Vec3(1, 0, 1).Normalize());
}

TEST_F(EntityTest, PointTurnsAnAxisTowardATarget)
{
	const struct
	{
		int32_t axis;
		float rate;
	} cases[] = {{2, 1.0f}, {2, 0.999999f}, {1, 1.0f}, {0, 1.0f}};
	const auto target = std::make_shared<Pivot>();
	target->SetPosition(3, 4, 5);
	for (const auto& c : cases)
	{
		const auto e = std::make_shared<Pivot>();
		e->SetPosition(3, 4, -5);
		e->SetScale(2);
		e->Point(target, c.axis, c.rate, 0);
		EntityExpectNear(e->matrix[c.axis].xyz(), Vec3(0, 0, 2), 1e-3f);
		EntityExpectNear(e->GetScale(true), Vec3(2, 2, 2));
	}
	const auto up = std::make_shared<Pivot>();
	up->Point(Vec3(0, 10, 0));
	EntityExpectNear(up->matrix.k.xyz(), Vec3(0, 1, 0));
}

TEST_F(EntityTest, DeferredUpdates)
{
	const auto parent = std::make_shared<EntityUpdateCounter>();
	const auto kid = Kid(parent, Vec3(1, 0, 0));
	parent->BeginUpdate();
	parent->BeginUpdate();
	parent->SetPosition(5, 0, 0);
	parent->EndUpdate(1);
	EXPECT_EQ(parent->GetPosition(true), Vec3());
	parent->EndUpdate(1);
	EXPECT_EQ(parent->GetPosition(true), Vec3(5, 0, 0));
	EXPECT_EQ(kid->GetPosition(true), Vec3(6, 0, 0));
	// Mode 2 brings the matrices of the subtree up to date without the rest of the update.
	const int updates = parent->updates;
	parent->BeginUpdate();
	parent->SetPosition(7, 0, 0);
	parent->EndUpdate(2);
	EXPECT_EQ(parent->updates, updates);
	EXPECT_EQ(kid->GetPosition(true), Vec3(8, 0, 0));
	// An extra EndUpdate does not leave the entity deferred for good.
	parent->EndUpdate(1);
	EXPECT_EQ(parent->updateLock, 0);
	parent->SetPosition(1, 0, 0);
	EXPECT_EQ(parent->GetPosition(true), Vec3(1, 0, 0));
}

TEST_F(EntityTest, ApplyScaleKeepsTheKidsInPlace)
{
	const auto root = std::make_shared<Pivot>();
	root->SetScale(2);
	const auto kid = Kid(root, Vec3(1, 0, 0));
	const auto grandkid = Kid(kid, Vec3(0, 1, 0));
	kid->SetScale(3);
	const Vec3 before = grandkid->GetPosition(true);
	root->ApplyScale();
	EXPECT_EQ(root->scale, Vec3(1, 1, 1));
	EXPECT_EQ(kid->position, Vec3(2, 0, 0));
	EXPECT_EQ(kid->GetPosition(true), Vec3(2, 0, 0));
	// Depth first: the kid baked its own scale of 3 (under the root's 2) into the grandkid.
	EXPECT_EQ(grandkid->position, Vec3(0, 3, 0));
	EXPECT_EQ(grandkid->GetPosition(true), Vec3(2, 3, 0));
	EXPECT_NE(before, grandkid->GetPosition(true));
	// Under a scaled parent the entity's own scale is baked in: the kid stays where it was.
	const auto parent = std::make_shared<Pivot>();
	parent->SetScale(5);
	const auto middle = Kid(parent, Vec3());
	middle->SetScale(2);
	const auto leaf = Kid(middle, Vec3(1, 0, 0));
	const Vec3 place = leaf->GetPosition(true);
	middle->ApplyScale();
	EntityExpectNear(leaf->GetPosition(true), place);
}

TEST_F(EntityTest, MassiveKidsDoNotFollowWithoutAWorld)
{
	const auto parent = std::make_shared<Pivot>();
	const auto light = Kid(parent, Vec3(1, 0, 0));
	const auto heavy = Kid(parent, Vec3(2, 0, 0));
	heavy->SetMass(1);
	parent->SetPosition(0, 10, 0);
	EXPECT_EQ(light->GetPosition(true), Vec3(1, 10, 0));
	EXPECT_EQ(heavy->GetPosition(true), Vec3(2, 0, 0));
}

TEST_F(EntityTest, StoppedSpeakersAreMovedOnceThenDropped)
{
	const auto e = std::make_shared<Pivot>();
	auto playing = std::make_shared<Speaker>();
	playing->state = SPEAKER_PLAYING;
	auto stopped = std::make_shared<Speaker>();
	e->speakers = {playing, stopped};
	e->SetPosition(1, 2, 3);
	EXPECT_EQ(stopped->position, Vec3(1, 2, 3));
	ASSERT_EQ(e->speakers.size(), 1u);
	EXPECT_EQ(e->speakers[0], playing);
	e->SetPosition(4, 5, 6);
	EXPECT_EQ(playing->position, Vec3(4, 5, 6));
}

TEST_F(EntityTest, MovesReachTheWorldsSets)
{
	const auto world = CreateWorld();
	const auto e = InWorld(world);
	e->renderNode = std::make_shared<Render::RenderNode>();
	e->SetPosition(1, 2, 3);
	EXPECT_TRUE(Holds(world->transformDirty, e));
	EXPECT_TRUE(Holds(world->pendingPlacement, e));
	// The world's placement files the root by its bounds, a point at its place.
	e->UpdateOctree(true);
	ASSERT_NE(e->octreeNode, nullptr);
	EXPECT_TRUE(e->octreeNode->bounds.IntersectsPoint(Vec3(1, 2, 3)));
	EXPECT_EQ(e->bounds.center, Vec3(1, 2, 3));
	EXPECT_EQ(e->bounds.radius, 0.0f);
	// Bounds of its own are carried into world space.
	e->localBounds = Aabb(-1, -1, -1, 1, 1, 1);
	e->SetScale(2);
	EXPECT_EQ(e->bounds.min, Vec3(-1, 0, 1));
	EXPECT_EQ(e->bounds.max, Vec3(3, 4, 5));
	// A kid leaves the octree to its root.
	const auto root = InWorld(world);
	e->SetParent(root);
	EXPECT_EQ(e->octreeNode, nullptr);
	EXPECT_EQ(EntityRaisedBy([&] { e->SetParent(std::make_shared<Pivot>()); }), "Entities must be in same world.");
	EXPECT_EQ(e->GetParent(), root);

	e->RegisterForUpdate();
	EXPECT_TRUE(Holds(world->scriptUpdate, e));
	e->AssignWorldReference();
	EXPECT_EQ(world->listener.lock(), e);
	// Without a world both do nothing.
	const auto lonely = std::make_shared<Pivot>();
	lonely->RegisterForUpdate();
	lonely->AssignWorldReference();
	EXPECT_EQ(world->listener.lock(), e);
}

TEST_F(EntityTest, NavigationRefreshNeedsEveryAncestorInNavigationAndAMeshToFeed)
{
	const auto world = CreateWorld();
	const auto parent = InWorld(world);
	const auto kid = Kid(parent, Vec3());
	kid->SetNavigationMode(true);
	parent->SetNavigationMode(true);
	kid->SetPosition(1, 0, 0);
	EXPECT_FALSE(Holds(world->navObstaclesMoved, kid)) << "no navigation mesh to tell";
	const auto mesh = CreateNavMesh(world, 64, 8, 64, 1, 1, 0.5f, 0.5f, 2.0f, 0.5f);
	ASSERT_NE(mesh, nullptr);
	parent->SetNavigationMode(false);
	kid->SetPosition(2, 0, 0);
	EXPECT_FALSE(Holds(world->navObstaclesMoved, kid));
	parent->SetNavigationMode(true);
	kid->SetPosition(3, 0, 0);
	EXPECT_TRUE(Holds(world->navObstaclesMoved, kid));
	EXPECT_TRUE(kid->GetNavigationMode());
}

TEST_F(EntityTest, MassiveKidsFollowWhereTheWorldSaysSo)
{
	const auto world = CreateWorld();
	const auto parent = InWorld(world);
	const auto heavy = Kid(parent, Vec3(2, 0, 0));
	heavy->SetMass(1);
	parent->SetPosition(0, 10, 0);
	EXPECT_EQ(heavy->GetPosition(true), Vec3(2, 0, 0));
	world->massiveKidsFollow = true;
	parent->SetPosition(0, 20, 0);
	EXPECT_EQ(heavy->GetPosition(true), Vec3(2, 20, 0));
}

TEST_F(EntityTest, DestroyedParentQueuesItsHeldKidAsARoot)
{
	const auto world = CreateWorld();
	auto parent = InWorld(world);
	parent->SetPosition(5, 0, 0);
	parent->UpdateOctree(true);
	const auto kid = Kid(parent, Vec3(1, 0, 0));
	world->pendingPlacement.clear();
	parent.reset();
	EXPECT_TRUE(Holds(world->pendingPlacement, kid));
	kid->UpdateOctree(true);
	EXPECT_NE(kid->octreeNode, nullptr);
	EXPECT_EQ(kid->GetPosition(), Vec3(6, 0, 0));
}
