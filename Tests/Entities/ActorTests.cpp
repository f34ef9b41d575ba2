/*
 * Follows actors, which attach components to an entity, from creation through starting, updating,
 * collisions, saving, loading and copying to their end. Adding a component queues the actor with
 * the entity's world if it has one; an update starts what has not been started and then reaches
 * only the stock components, such as Mover and CameraControls. JSON records name components by
 * class, and loading one makes an actor through a factory when the entity has none. Probes write
 * S, U or C and their name into a shared log, so one string shows which calls came and in what
 * order.
 */
#include <nlohmann/json.hpp>

#include "Classes/Entities/Actor.h"
#include "Classes/Entities/ActorRecord.h"
#include "Classes/Entities/CameraControls.h"
#include "Classes/Entities/FinalActorFactory.h"
#include "Classes/Entities/Mover.h"
#include "EntitiesTestSupport.h"
#include "EntityScriptSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	// Records its starts, updates and contacts in a shared log.
	class ActorTestProbe : public Component
	{
	public:
		std::string name;
		// Borrowed, and written through without a check, so it has to be set before the probe is
		// given to an actor.
		std::string* log = nullptr;
		// Added from inside Start, to cover an actor whose component list grows while it is being
		// started.
		std::shared_ptr<Component> addOnStart;
		std::shared_ptr<Actor> lastOther;

		void Start() override
		{
			Component::Start();
			*log += "S" + name;
			// The exchange empties the member before AddComponent runs, so another Start could not
			// add the same component twice.
			if (addOnStart) actor->AddComponent(std::exchange(addOnStart, nullptr));
		}

		void Update() override
		{
			*log += "U" + name;
		}

		void Collision(const std::shared_ptr<Actor>& other, const Vec3&, const Vec3&, float) override
		{
			*log += "C" + name;
			lastOther = other;
		}
	};

	// A kind of entity whose copies carry an actor of their own, as a game's kind may make them.
	class ActorTestCarrier : public Pivot
	{
	public:
		// An entity does not own its actor, so the actors made for copies are held here; otherwise
		// they would be gone when CopyProperties returns.
		std::vector<std::shared_ptr<Actor>> made;
		std::string* log = nullptr;

		void CopyProperties(std::shared_ptr<Entity>& target, bool keepOwnUuid) override
		{
			// The base copy comes first, so the actor is attached to a target that has already
			// received its properties.
			Pivot::CopyProperties(target, keepOwnUuid);
			auto actor = CreateActor(target);
			auto probe = std::make_shared<ActorTestProbe>();
			probe->name = "c";
			probe->log = log;
			actor->AddComponent(probe);
			made.push_back(actor);
		}
	};

	class ActorTest : public Testing::EntityScriptTest
	{
	protected:
		std::string log;

		std::shared_ptr<ActorTestProbe> Probe(const std::string& name)
		{
			auto probe = std::make_shared<ActorTestProbe>();
			probe->name = name;
			probe->log = &log;
			return probe;
		}
	};
}

TEST_F(ActorTest, ComponentsStartOnceInOrderBeforeTheirUpdates)
{
	auto entity = Make();
	auto actor = CreateActor(entity);
	auto first = Probe("1");
	first->addOnStart = Probe("3");
	actor->AddComponent(first);
	actor->AddComponent(Probe("2"));
	// Two components were added, yet the actor waits in the queue only once.
	EXPECT_EQ(world->pendingStarts.size(), 1u);
	EXPECT_EQ(world->scriptUpdate.count(entity), 1u);
	EXPECT_TRUE(entity->collisionReporting);
	EXPECT_EQ(first->entity, entity);
	EXPECT_EQ(first->actor, actor.get());

	// No stock component: started, never updated, and the entity leaves the update set.
	EXPECT_FALSE(actor->Update());
	// Probe 1 adds 3 during its own start, and 3 still starts in the same pass, behind 2. The walk
	// over the components must therefore cope with a list that grows under it.
	EXPECT_EQ(log, "S1S2S3");
	// Starting again passes over the components that have already started, so the log stays as it
	// is.
	actor->Start();
	EXPECT_EQ(log, "S1S2S3");
	world->Update(60, 0, 1, 1);
	EXPECT_EQ(world->scriptUpdate.count(entity), 0u);
	EXPECT_EQ(log, "S1S2S3");

	EXPECT_EQ(RaisedBy([&] { actor->AddComponent(std::shared_ptr<Component>()); }), "Component is NULL");
	// The null component was refused before it got into the list.
	EXPECT_EQ(actor->components.size(), 3u);
	EXPECT_EQ(RaisedBy([] { GetActor(nullptr); }), "Entity must not be NULL");
	EXPECT_EQ(GetActor(entity), actor);

	// Without a world: reports turn on, nothing is queued.
	auto loose = Make(false);
	auto lone = CreateActor(loose);
	lone->AddComponent(Probe("x"));
	EXPECT_TRUE(loose->collisionReporting);
	EXPECT_TRUE(world->pendingStarts.empty());
}

// The record of a scene file: a Mover moving 60 units and turning 90 degrees a second moves 1 and
// turns 1.5 per update.
TEST_F(ActorTest, MoverFromARecordMovesEveryUpdate)
{
	auto entity = Make();
	entity->SetRotation(0, 90, 0);
	const auto record = nlohmann::json::parse(R"({"actor": {"components": [{"class": "Mover", "movement": [0, 0, 60], "rotation": [0, 90, 0]}]}})");
	std::vector<std::shared_ptr<ActorBase>> actors;
	ASSERT_TRUE(LoadEntityActor(entity, record, actors));
	ASSERT_EQ(actors.size(), 1u);
	auto actor = GetActor(entity);
	ASSERT_TRUE(actor && actor->mover);
	EXPECT_EQ(actor->entity, entity);
	world->Update(60, 0, 1, 1);
	EXPECT_TRUE(actor->mover->started);
	// Along the entity's own z, which its 90-degree yaw turned onto world x.
	const Vec3 position = entity->GetPosition(true);
	// The move comes before the turn: with the heading already at 91.5 degrees, x would be about
	// 0.99966 and miss this tolerance.
	EXPECT_NEAR(position.x, 1.0f, 1e-5f);
	EXPECT_NEAR(position.z, 0.0f, 1e-5f);
	EXPECT_NEAR(entity->GetRotation().y, 91.5f, 1e-3f);
	// The next step goes one unit along the heading turned meanwhile.
	world->Update(60, 0, 1, 1);
	// At 91.5 degrees the step changes both x and z, so its length is checked instead of its
	// coordinates.
	EXPECT_NEAR(entity->GetDistance(position), 1.0f, 1e-5f);
	EXPECT_NEAR(entity->GetRotation().y, 93.0f, 1e-3f);
	// A stock component keeps the entity in the update set, which an actor with only probes
	// leaves.
	EXPECT_EQ(world->scriptUpdate.count(entity), 1u);

	nlohmann::json saved = nlohmann::json::object();
	ASSERT_TRUE(SaveEntityActor(*entity, saved));
	// The record left globalcoords out, but saving writes its value all the same.
	EXPECT_EQ(saved, nlohmann::json::parse(R"({"actor": {"components": [{"class": "Mover", "movement": [0.0, 0.0, 60.0], "rotation": [0.0, 90.0, 0.0], "globalcoords": false}]}})"));
}

TEST_F(ActorTest, RecordsWithWrongPartsLoadWhatFits)
{
	// Parts that do not fit are skipped and Load still succeeds. The first row has an object where
	// an array belongs and gives nothing; of the seven entries in the second, only the last names
	// a class that can be made.
	const struct
	{
		const char* record;
		size_t components;
	} cases[] = {
		{R"({"components": {"class": "Mover"}})", 0},
		{R"({"components": [1, "Mover", [], null, {"class": 3}, {"class": "Spinner"}, {"class": "Mover"}]})", 1},
		{R"({})", 0},
	};
	for (const auto& c : cases)
	{
		auto actor = CreateActor(Make());
		EXPECT_TRUE(actor->Load(nlohmann::json::parse(c.record))) << c.record;
		EXPECT_EQ(actor->components.size(), c.components) << c.record;
	}

	auto mover = std::make_shared<Mover>();
	// A vector is taken whole or not at all: two elements, or a string among three, leave the old
	// value. The number 1 does not pass for a boolean.
	LoadComponentProperties(mover, nlohmann::json::parse(R"({"movement": [1, 2], "rotation": [1, "x", 3], "globalcoords": 1})"));
	EXPECT_EQ(mover->movement, Vec3(0, 0, 0));
	EXPECT_EQ(mover->rotation, Vec3(0, 0, 0));
	EXPECT_FALSE(mover->globalcoords);
	LoadComponentProperties(mover, nlohmann::json::parse(R"({"movement": [1, 2, 3.5], "globalcoords": true})"));
	EXPECT_EQ(mover->movement, Vec3(1, 2, 3.5f));
	EXPECT_TRUE(mover->globalcoords);

	// Loading adds to what the actor has.
	auto actor = CreateActor(Make());
	actor->AddComponent(Probe("p"));
	actor->Load(nlohmann::json::parse(R"({"components": [{"class": "CameraControls"}]})"));
	EXPECT_EQ(actor->components.size(), 2u);
	EXPECT_TRUE(actor->cameracontrols);
}

TEST_F(ActorTest, CameraControlsSurviveSaveAndLoadExactly)
{
	auto actor = CreateActor(Make());
	auto controls = std::make_shared<CameraControls>();
	controls->freelookstarted = true;
	// These values show up any rounding on the way through text: 0.1 and one third have no exact
	// binary form, and lookchange holds the largest float and the smallest normal one. The checks
	// at the end therefore compare exactly, without a tolerance.
	controls->mousesmoothing = 0.1f;
	controls->mouselookspeed = 1.0f / 3.0f;
	controls->movespeed = 1e-7f;
	controls->freelookmousepos = Vec2(0.7f, -123456.789f);
	controls->freelookrotation = Vec3(12.3f, 359.99f, -0.0001f);
	controls->lookchange = Vec2(3.4028235e38f, 1.17549435e-38f);
	actor->AddComponent(controls);
	actor->AddComponent(std::make_shared<Mover>());
	nlohmann::json record = nlohmann::json::object();
	ASSERT_TRUE(actor->Save(record));
	// Through text, as a scene file keeps it.
	const auto reread = nlohmann::json::parse(record.dump());
	ASSERT_EQ(reread["components"].size(), 2u);
	EXPECT_EQ(reread["components"][0]["class"], "CameraControls");
	EXPECT_EQ(reread["components"][1]["class"], "Mover");

	auto again = CreateActor(Make());
	ASSERT_TRUE(again->Load(reread));
	const auto& loaded = *again->cameracontrols;
	EXPECT_EQ(loaded.freelookstarted, true);
	EXPECT_EQ(loaded.mousesmoothing, controls->mousesmoothing);
	EXPECT_EQ(loaded.mouselookspeed, controls->mouselookspeed);
	EXPECT_EQ(loaded.movespeed, controls->movespeed);
	EXPECT_EQ(loaded.freelookmousepos, controls->freelookmousepos);
	EXPECT_EQ(loaded.freelookrotation, controls->freelookrotation);
	EXPECT_EQ(loaded.lookchange, controls->lookchange);
}

// The second of a class replaces the typed one: both start, only it is updated, saved and copied.
TEST_F(ActorTest, SecondStockComponentOfAClassTakesOver)
{
	auto entity = Make();
	auto actor = CreateActor(entity);
	auto first = std::make_shared<Mover>();
	auto second = std::make_shared<Mover>();
	first->movement = Vec3(60, 0, 0);
	second->movement = Vec3(0, 60, 0);
	actor->AddComponent(first);
	actor->AddComponent(second);
	EXPECT_TRUE(actor->Update());
	EXPECT_TRUE(first->started);
	EXPECT_TRUE(second->started);
	// The two movers push along different axes at 60 a second. One unit in y and none in x shows
	// that the second ran and the first did not.
	EXPECT_EQ(entity->GetPosition(), Vec3(0, 1, 0));
	nlohmann::json record = nlohmann::json::object();
	actor->Save(record);
	ASSERT_EQ(record["components"].size(), 1u);
	EXPECT_EQ(record["components"][0]["movement"][1], 60.0);

	auto copy = actor->Instantiate();
	ASSERT_TRUE(copy->mover);
	EXPECT_NE(copy->mover, second);
	EXPECT_EQ(copy->mover->movement, Vec3(0, 60, 0));
	// The replaced mover is still in the source's list but is not carried over to the copy.
	EXPECT_EQ(copy->components.size(), 1u);
	EXPECT_NE(copy->entity, entity);
	EXPECT_EQ(copy->mover->entity, copy->entity);
	EXPECT_EQ(copy->mover->actor, copy.get());
	// The copy is a separate entity with the same UUID, so the UUID does not tell the two apart.
	EXPECT_EQ(copy->entity->GetUuid(), entity->GetUuid());
	EXPECT_EQ(world->scriptUpdate.count(copy->entity), 1u);
}

// The components hear of a contact with the other entity's actor; one without gets an actor for the call.
TEST_F(ActorTest, CollisionsReachComponentsWithTheOtherActor)
{
	auto entity = Make();
	auto actor = CreateActor(entity);
	auto controls = std::make_shared<CameraControls>();
	actor->AddComponent(controls);
	auto probe = Probe("p");
	actor->AddComponent(probe);
	auto other = Make();
	entity->ReportCollision(other, Vec3(), Vec3(), 1.0f, nullptr);
	// No world update has run, so it was the contact itself that started the components.
	EXPECT_TRUE(controls->started);
	EXPECT_EQ(log, "Sp");

	// Only the stock components are told (the probe was not); a Mover that listens shows what they get.
	class ActorTestMover : public Mover
	{
	public:
		std::shared_ptr<Actor> other;
		void Collision(const std::shared_ptr<Actor>& partner, const Vec3&, const Vec3&, float) override
		{
			other = partner;
		}
	};
	auto mover = std::make_shared<ActorTestMover>();
	// Deriving from Mover is enough to take the actor's typed mover place, and so to be told of
	// contacts.
	actor->AddComponent(mover);
	actor->Collision(other, Vec3(), Vec3(), 1.0f, nullptr);
	ASSERT_TRUE(mover->other);
	EXPECT_EQ(mover->other->entity, other);
	EXPECT_EQ(GetActor(other), mover->other);
	// The mover's reference is the last one to the actor made for the call, since the entity does
	// not own it. The weak pointer is taken before the reset so that its end can be seen.
	std::weak_ptr<Actor> lapsed = mover->other;
	mover->other.reset();
	EXPECT_TRUE(lapsed.expired());
	EXPECT_EQ(GetActor(other), nullptr);

	// An actor the other entity already has is the one passed.
	auto own = CreateActor(other);
	actor->Collision(other, Vec3(), Vec3(), 1.0f, nullptr);
	EXPECT_EQ(mover->other, own);
}

TEST_F(ActorTest, ActorGoingAwayUnlinksItsComponents)
{
	auto entity = Make();
	auto probe = Probe("p");
	auto moved = Probe("m");
	auto other = CreateActor(Make());
	{
		// This is the only owner, so the actor ends at the closing brace, before the checks below
		// it.
		auto actor = CreateActor(entity);
		actor->AddComponent(probe);
		actor->AddComponent(moved);
		// A component points at one actor, and the latest to add it wins; the first actor still
		// has it in its list.
		other->AddComponent(moved);
		actor->AddListener(7, nullptr);
		EXPECT_EQ(actor->listeners[0].size(), 1u);
		actor->Detach();
		EXPECT_FALSE(actor->entity);
		EXPECT_TRUE(actor->listeners.empty());
		// Detach cuts the actor's own link to the entity, while the component keeps the one it was
		// given.
		EXPECT_EQ(probe->entity, entity);
	}
	EXPECT_EQ(probe->actor, nullptr);
	// The ending actor clears the link only in components that still point at it, so one taken
	// over by another actor keeps its new link.
	EXPECT_EQ(moved->actor, other.get());
}

TEST_F(ActorTest, ActorForwardsTransformsToItsEntity)
{
	auto entity = Make();
	auto reference = Make();
	auto actor = CreateActor(entity);
	// Each call goes to the actor and then, with the same arguments, straight to a plain entity.
	// Equal world matrices show that the actor passes on values and flags unchanged.
	actor->SetScale(2, 2, 2);
	reference->SetScale(2, 2, 2);
	actor->SetPosition(1, 2, 3, true);
	reference->SetPosition(1, 2, 3, true);
	actor->SetRotation(0, 45, 0, false);
	reference->SetRotation(0, 45, 0, false);
	EXPECT_EQ(entity->GetMatrix(true), reference->GetMatrix(true));
}

// A copy starts the components of its actor at once; an instance leaves them to the world.
TEST_F(ActorTest, CopiesStartTheirActorsComponents)
{
	auto source = std::make_shared<ActorTestCarrier>();
	source->world = world;
	source->log = &log;
	source->Copy(world, false, true);
	EXPECT_EQ(log, "Sc");
	source->Instantiate(world, false, true);
	EXPECT_EQ(log, "Sc");
	// The instance's component was waiting for this update, which adds the second Sc to the log.
	world->Update(60, 0, 1, 1);
	EXPECT_EQ(log, "ScSc");
	// With the last argument false, a copy does not start its components at once either.
	source->Copy(world, false, false);
	EXPECT_EQ(log, "ScSc");
}

TEST_F(ActorTest, FactoryMakesActorsOnlyForEntitiesWithoutOne)
{
	ASSERT_NE(Core::GetActorFactory(), nullptr);
	EXPECT_TRUE(std::dynamic_pointer_cast<Actor>(Core::GetActorFactory()->CreateActor()));
	auto entity = Make();
	auto existing = CreateActor(entity);
	std::vector<std::shared_ptr<ActorBase>> actors;
	ASSERT_TRUE(LoadEntityActor(entity, nlohmann::json::parse(R"({"actor": {"components": [{"class": "Mover"}]}})"), actors));
	// The list takes only actors made by this load. The entity had one already, so the Mover went
	// into that and the list stays empty.
	EXPECT_TRUE(actors.empty());
	EXPECT_TRUE(existing->mover);
	auto bare = Make();
	// An actor entry that is not an object makes no actor, but the load still counts as
	// successful.
	ASSERT_TRUE(LoadEntityActor(bare, nlohmann::json::parse(R"({"actor": 5})"), actors));
	EXPECT_TRUE(actors.empty());
	nlohmann::json record = nlohmann::json::object();
	ASSERT_TRUE(SaveEntityActor(*bare, record));
	// Saving an entity without an actor succeeds and leaves the key out, rather than writing an
	// empty one.
	EXPECT_FALSE(record.contains("actor"));
}
