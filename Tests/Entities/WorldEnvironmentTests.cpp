#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Classes/Assets/Framebuffer.h"
#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Assets/Shader.h"
#include "Classes/Assets/TextureBuffer.h"
#include "Classes/Window/Window.h"
#include "Platform/HeadlessDisplay.h"
#include "Classes/Core/Clock.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Entities/WorldRenderResources.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Pixmap/TextureFormat.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	// Keeps what is posted instead of running it: a test counts the commands and runs them when
	// it wants to see their effect.
	class WorldEnvironmentRenderManager : public Render::RenderingThreadManager
	{
	public:
		std::vector<Core::Command> posted;

		void AddCommand(Core::Command command) override
		{
			posted.push_back(std::move(command));
		}

		// Runs what has been posted, in posting order, and returns how many commands there were.
		// The list is moved out first, so a command that posts another appends to the empty member
		// and not to the vector being iterated; the newcomer waits for the next Take and is not in
		// this count.
		std::size_t Take()
		{
			const std::size_t count = posted.size();
			std::vector<Core::Command> run = std::move(posted);
			posted.clear();
			for (auto& command : run) command();
			return count;
		}
	};

	class WorldEnvironmentPhysicsManager : public Physics::PhysicsThreadManager
	{
	public:
		int32_t posted = 0;

		// Drops the command, so physics-side effects never appear in these tests; the count is all
		// there is to check.
		void AddCommand(Core::Command) override
		{
			++posted;
		}
	};

	class WorldEnvironmentTest : public ::testing::Test
	{
	protected:
		Core::GameEngine* engine = nullptr;
		std::shared_ptr<WorldEnvironmentRenderManager> rendering;
		std::shared_ptr<WorldEnvironmentPhysicsManager> physics;
		std::shared_ptr<World> world;

		// The order matters: the recording manager must be installed before CreateWorld, so that
		// commands posted during creation land in it.
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
			engine = GetGameEngine();
			rendering = std::make_shared<WorldEnvironmentRenderManager>();
			engine->renderingmanager = rendering;
			world = CreateWorld();
			physics = std::make_shared<WorldEnvironmentPhysicsManager>();
			// The replacement takes over the physics world of the manager it displaces, so this
			// has to happen before the next line overwrites that pointer.
			physics->world = world->physicsManager->world;
			world->physicsManager = physics;
			// Runs the commands left from creation, so that renderWorld is up to date and a test's
			// first count starts from zero.
			rendering->Take();
		}

		// The world goes first, so anything its destruction posts is discarded unrun along with
		// the rest.
		void TearDown() override
		{
			world.reset();
			rendering->posted.clear();
		}

		// Sets nothing but the type, which is what the slot check looks at; the texture has no
		// pixels.
		static std::shared_ptr<Texture> MakeTexture(int32_t type)
		{
			auto texture = std::make_shared<Texture>();
			texture->type = type;
			return texture;
		}
	};

	// A light-like entity that counts the shadow refreshes it is asked for.
	class WorldEnvironmentCaster : public Pivot
	{
	public:
		int32_t refreshes = 0;

		void RefitShadow(const Aabb&) override
		{
			++refreshes;
		}
	};
}

TEST_F(WorldEnvironmentTest, SettersPostOnlyWhenTheValueChanges)
{
	// Each of these four values equals the current one, so the setters should return without
	// posting to either thread.
	world->SetAmbientLight(0.25f, 0.25f, 0.25f);
	world->SetRenderParameter(0.5f);
	world->RecordStats(false);
	world->SetShadowQuality(1);
	EXPECT_EQ(rendering->Take(), 0u) << "the values a new world has";
	EXPECT_EQ(physics->posted, 0);

	world->SetRenderParameter(0.7f);
	EXPECT_EQ(rendering->Take(), 1u);
	// Readable here because the Take above ran the command that writes it.
	EXPECT_FLOAT_EQ(world->renderWorld->renderParameter, 0.7f);
	world->SetRenderParameter(0.7f);
	EXPECT_EQ(rendering->Take(), 0u);

	// Statistics concern both threads: one change gives one render command and one physics
	// command, and repeating it gives none.
	world->RecordStats(true);
	EXPECT_EQ(rendering->Take(), 1u);
	EXPECT_EQ(physics->posted, 1);
	EXPECT_TRUE(world->renderWorld->recordStats);
	world->RecordStats(true);
	EXPECT_EQ(rendering->Take(), 0u);
	EXPECT_EQ(physics->posted, 1);

	world->SetAmbientLight(Vec3(0.5f, 0.25f, 0.0f));
	EXPECT_EQ(rendering->Take(), 1u);
	EXPECT_EQ(world->renderWorld->ambientLight, Vec3(0.5f, 0.25f, 0.0f));
}

TEST_F(WorldEnvironmentTest, EnvironmentSlotsCheckTheirRangeAndCubeMaps)
{
	const auto flat = MakeTexture(TEXTURE_2D);
	const auto cube = MakeTexture(TEXTURE_CUBE);

	// Slot 3 accepts a 2D texture, while slots 0 to 2 below insist on a cube map.
	world->SetEnvironmentMap(flat, 3);
	EXPECT_EQ(world->GetEnvironmentMap(3), flat);
	// The first environment texture builds the sky before it is sent.
	ASSERT_NE(world->skyQuad, nullptr);
	// The count is ignored because building the sky may post commands of its own.
	rendering->Take();
	EXPECT_EQ(world->renderWorld->environmentMaps[3], flat->GetRenderTexture());

	for (int32_t slot : {0, 1, 2})
	{
		EXPECT_EQ(RaisedBy([&] { world->SetEnvironmentMap(flat, slot); }), "Texture must be a cubemap") << slot;
		EXPECT_EQ(world->GetEnvironmentMap(slot), nullptr) << "a refused texture is not kept";
	}
	EXPECT_EQ(rendering->Take(), 0u) << "nor sent";

	world->SetEnvironmentMap(cube, 0);
	EXPECT_EQ(rendering->Take(), 1u);
	EXPECT_EQ(world->renderWorld->environmentMaps[0], cube->GetRenderTexture());
	world->SetEnvironmentMap(cube, 0);
	EXPECT_EQ(rendering->Take(), 0u) << "the texture the slot holds";
	// Null passes the cube map check and empties the slot, which counts as a change and is posted.
	world->SetEnvironmentMap(nullptr, 0);
	EXPECT_EQ(world->GetEnvironmentMap(0), nullptr);
	EXPECT_EQ(rendering->Take(), 1u);
	EXPECT_EQ(world->renderWorld->environmentMaps[0], nullptr);

	for (int32_t slot : {-1, 7})
	{
		EXPECT_EQ(RaisedBy([&] { world->GetEnvironmentMap(slot); }), "Index out of range") << slot;
		// A cube map would pass the type check in any slot, so the error can come from the range
		// check alone.
		EXPECT_EQ(RaisedBy([&] { world->SetEnvironmentMap(cube, slot); }), "Index out of range") << slot;
	}
}

TEST_F(WorldEnvironmentTest, TheSkyIsBuiltOnceAndDrawnWithoutDepthOrCulling)
{
	world->InitEnvironment();
	const auto quad = world->skyQuad;
	ASSERT_NE(quad, nullptr);
	EXPECT_EQ(quad->CountVertices(), 4u);
	// Two triangles share the diagonal between corners 0 and 2.
	EXPECT_EQ(quad->indices, (std::vector<uint32_t>{0, 1, 2, 3, 2, 0}));
	// Corner 2 is at the lower right, and its texture coordinate is (1, 1), so v grows downwards
	// while y grows upwards.
	EXPECT_EQ(quad->GetVertexPosition(2), Vec3(1.0f, -1.0f, 0.0f));
	EXPECT_EQ(quad->GetVertexTexCoords(2, 0), Vec2(1.0f, 1.0f));
	ASSERT_NE(world->skyMaterial, nullptr);
	EXPECT_EQ(quad->GetMaterial(), world->skyMaterial);
	EXPECT_FALSE(world->skyMaterial->GetDepthWrite());
	EXPECT_FALSE(world->skyMaterial->GetFaceCulling());
	EXPECT_FALSE(world->skyMaterial->GetCastShadows());
	world->InitEnvironment();
	EXPECT_EQ(world->skyQuad, quad);
}

TEST_F(WorldEnvironmentTest, ShadowQualityRefreshesListeningCastersAndDropsTheDead)
{
	auto caster = std::make_shared<WorldEnvironmentCaster>();
	caster->castShadows = true;
	auto idle = std::make_shared<WorldEnvironmentCaster>();
	// The middle caster is a temporary that the list does not keep alive: it is gone once this
	// statement ends, leaving a dead entry between two live ones.
	world->qualityListeners = {caster, std::make_shared<WorldEnvironmentCaster>(), idle};

	// 3 and -1 are out of range and 1 is the current quality; all three leave the setting alone
	// and refresh nobody.
	for (int32_t ignored : {3, -1, 1})
	{
		world->SetShadowQuality(ignored);
		EXPECT_EQ(world->GetShadowQuality(), 1) << ignored;
	}
	EXPECT_EQ(caster->refreshes, 0);

	// Of the three entries, the shadow caster is refreshed, the idle one stays listed but
	// untouched, and the dead one is removed, leaving two.
	world->SetShadowQuality(2);
	EXPECT_EQ(world->GetShadowQuality(), 2);
	EXPECT_EQ(caster->refreshes, 1);
	EXPECT_EQ(idle->refreshes, 0) << "casts no shadows";
	EXPECT_EQ(world->qualityListeners.size(), 2u) << "the dead entry is unlinked";
}

namespace
{
	// A world's render calls with the render thread's side left out: what they post is counted,
	// never run, so no device is needed.
	class WorldRenderCallTest : public WorldEnvironmentTest
	{
	protected:
		// The base set-up has to run first, since it assigns the engine and rendering pointers
		// used here. The headless backend must be in place before a test creates its window.
		void SetUp() override
		{
			WorldEnvironmentTest::SetUp();
			rendering->singlethreaded = true;
			engine->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
		}

		std::shared_ptr<Framebuffer> WindowFramebuffer()
		{
			auto window = CreateWindow(u"World", 0, 0, 64, 48, std::shared_ptr<Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			return CreateFramebuffer(window);
		}
	};
}

TEST_F(WorldRenderCallTest, FirstRenderBuildsTheWorldsResourcesOnceAndSharesTheQuad)
{
	const auto framebuffer = WindowFramebuffer();
	ASSERT_NE(framebuffer, nullptr);
	// The quad belongs to the engine, not the world, so an earlier test may have left one;
	// dropping it makes this render build it.
	engine->screenquad.reset();
	world->Render(framebuffer);
	EXPECT_EQ(world->frameNumber, 1u);
	ASSERT_NE(world->cubeMesh, nullptr);
	// Four corners for each of six faces, not shared between faces because their normals differ.
	EXPECT_EQ(world->cubeMesh->CountVertices(), 24u);
	ASSERT_NE(world->skyQuad, nullptr);
	ASSERT_NE(engine->screenquad, nullptr);
	EXPECT_TRUE(engine->screenquad->submitted);
	ASSERT_NE(world->GetEnvironmentMap(3), nullptr) << "the built-in lighting table";
	EXPECT_EQ(world->GetEnvironmentMap(3)->GetType(), TEXTURE_2D);
	EXPECT_TRUE(engine->renderresourcescreated);
	EXPECT_NE(engine->refractioneffect, nullptr);
	ASSERT_NE(engine->filtershader, nullptr);
	EXPECT_NE(engine->filtershader->modules[0], nullptr);
	EXPECT_NE(engine->filtershader->modules[4], nullptr);
	EXPECT_TRUE(engine->changedmeshes.empty()) << "the cube and sky went up with the frame";

	const auto cube = world->cubeMesh;
	const auto quad = engine->screenquad;
	world->Render(framebuffer);
	EXPECT_EQ(world->frameNumber, 2u);
	EXPECT_EQ(world->cubeMesh, cube) << "built once";

	// A second world shows what is shared: the engine's quad is reused, while the cube and the
	// lighting table are made per world.
	const auto second = CreateWorld();
	second->Render(framebuffer);
	EXPECT_EQ(engine->screenquad, quad) << "one quad for every world";
	EXPECT_NE(second->cubeMesh, cube);
	ASSERT_NE(second->GetEnvironmentMap(3), nullptr);
	EXPECT_NE(second->GetEnvironmentMap(3), world->GetEnvironmentMap(3));
}

TEST_F(WorldRenderCallTest, WithoutATargetTheFrameCountsButNothingIsHandedOver)
{
	// A framebuffer made without a window has no target to draw to.
	auto framebuffer = std::make_shared<Framebuffer>();
	bool ran = false;
	engine->renderqueue.push_back([&] { ran = true; });
	const auto mesh = CreateMesh(3, {}, {});
	mesh->AddVertex(0, 0, 0);
	mesh->Finalize();
	world->Render(framebuffer);
	EXPECT_EQ(world->frameNumber, 1u);
	EXPECT_NE(world->cubeMesh, nullptr) << "the first frame's set-up runs anyway";
	EXPECT_FALSE(ran) << "deferred calls wait for a frame with a target";
	EXPECT_FALSE(mesh->submitted);
	EXPECT_EQ(engine->renderqueue.size(), 1u);
	// The queued call refers to a local of this test, so it must not stay in the engine's queue
	// for a later test's frame to run.
	engine->renderqueue.clear();
}

TEST_F(WorldRenderCallTest, TextureBufferHasNoWindowToDrawInto)
{
	const auto buffer = CreateTextureBuffer(16, 16, 1, false);
	ASSERT_NE(buffer, nullptr);
	EXPECT_EQ(RaisedBy([&] { world->Render(buffer); }), "Assert failed.");
	// The frame number has already advanced when the assertion is raised.
	EXPECT_EQ(world->frameNumber, 1u);
}

TEST_F(WorldRenderCallTest, DeferredCallsRunOnceInOrderAndLaterOnesWait)
{
	const auto framebuffer = WindowFramebuffer();
	std::vector<int> order;
	engine->renderqueue.push_back([&] { order.push_back(1); });
	engine->renderqueue.push_back([&] {
		order.push_back(2);
		// Queued while the first batch is running, so it belongs to the next frame: the first
		// render gives 1, 2 and leaves one call, and the second runs 3 and empties the queue.
		engine->renderqueue.push_back([&] { order.push_back(3); });
	});
	world->Render(framebuffer);
	EXPECT_EQ(order, (std::vector<int>{1, 2}));
	world->Render(framebuffer);
	EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
	EXPECT_TRUE(engine->renderqueue.empty());
}

namespace
{
	class WorldRenderCountingTexture : public Texture
	{
	public:
		int32_t frames = 0;

		void FrameUpdate() override
		{
			++frames;
		}
	};
}

TEST_F(WorldRenderCallTest, TexturesWhosePixelsWereSetGetTheirCallEveryFrame)
{
	const auto framebuffer = WindowFramebuffer();
	auto texture = std::make_shared<WorldRenderCountingTexture>();
	auto gone = std::make_shared<WorldRenderCountingTexture>();
	texture->RegisterUpdate();
	// Registering twice must not lead to two calls per frame.
	texture->RegisterUpdate();
	gone->RegisterUpdate();
	// Drops the test's own reference, so the frame meets a registration whose texture nobody here
	// holds.
	gone.reset();
	world->Render(framebuffer);
	world->Render(std::make_shared<Framebuffer>());
	EXPECT_EQ(texture->frames, 2) << "once a frame, registered once, with or without a target";
}

TEST_F(WorldRenderCallTest, TheBoneBufferTravelsWithTheFrameWhileAFreshOneTakesItsPlace)
{
	const auto framebuffer = WindowFramebuffer();
	const uint8_t bones[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	engine->UpdateBoneBuffer(1, bones, 1);
	// Kept to show that the render hands this buffer away and puts a different one of equal size
	// in its place.
	const auto before = engine->bonebuffer;
	const int32_t frames = engine->boneuploadframes;
	ASSERT_GT(frames, 0);
	world->Render(framebuffer);
	EXPECT_EQ(engine->boneuploadframes, frames - 1);
	ASSERT_NE(engine->bonebuffer, before);
	ASSERT_EQ(engine->bonebuffer->GetSize(), before->GetSize());
	uint8_t copied[16] = {};
	// The bytes written to slot 1 are expected at offset 4096, one slot in. Finding them in the
	// new buffer shows that the contents were carried over, not just the size.
	engine->bonebuffer->PeekMem(4096, copied, 16);
	EXPECT_EQ(std::vector<uint8_t>(copied, copied + 16), std::vector<uint8_t>(bones, bones + 16));

	// 4196 bytes is one slot and 100 bytes over, which the render must refuse. One pending upload
	// frame is set so that it gets as far as handling the buffer.
	engine->bonebuffer->Resize(4096 + 100);
	engine->boneuploadframes = 1;
	EXPECT_EQ(RaisedBy([&] { world->Render(framebuffer); }), "Assert failed.") << "a buffer of part of a slot";
}

TEST(WorldRenderResourcesTest, BuiltInMeshesHaveTheirCountsAndShapes)
{
	SetPrintEnabled(false);
	const auto quad = CreateScreenQuadMesh();
	EXPECT_EQ(quad->CountVertices(), 4u);
	EXPECT_EQ(quad->CountPrimitives(), 2u);

	const auto cube = CreateUnitCubeMesh();
	EXPECT_EQ(cube->CountVertices(), 24u);
	EXPECT_EQ(cube->CountPrimitives(), 12u);
	// Every triangle winds so its face normal is the normal its corners carry.
	for (uint32_t p = 0; p < cube->CountPrimitives(); ++p)
	{
		// The first corner's normal stands for the whole triangle. A reversed winding would turn
		// the dot product from about 1 to about -1.
		const Vec3 stored = cube->GetVertexNormal(cube->GetPrimitiveVertex(p, 0));
		EXPECT_GT(cube->GetPrimitiveNormal(p).Dot(stored), 0.99f) << p;
	}
	EXPECT_EQ(cube->GetBounds().min, Vec3(-0.5f));
	EXPECT_EQ(cube->GetBounds().max, Vec3(0.5f));

	const auto sphere = CreateUnitSphereMesh();
	// Over 64 segments this comes to 126 vertices and 62 triangles each. These are assertions that
	// stop the test, since the loops below rely on the counts.
	ASSERT_EQ(sphere->CountVertices(), 8064u);
	ASSERT_EQ(sphere->CountPrimitives(), 3968u);
	for (uint32_t n = 0; n < sphere->CountVertices(); ++n)
	{
		const Vec3 position = sphere->GetVertexPosition(n);
		const Vec3 normal = sphere->GetVertexNormal(n);
		ASSERT_NEAR(position.Length(), 0.5f, 1e-5f) << n;
		ASSERT_NEAR(normal.Length(), 1.0f, 1e-5f) << n;
		// With radius 0.5 and a unit normal, a normal pointing straight out gives 0.5; 0.49 leaves
		// a little room for rounding.
		ASSERT_GT(normal.Dot(position), 0.49f) << "outward at " << n;
	}
	// Each segment opens with its two poles, u midway between the segment's edges.
	const uint32_t perSegment = 8064 / 64;
	// First, a middle and last segment. Segment 31 starts at vertex 31 * 126 = 3906.
	for (uint32_t k : {0u, 31u, 63u})
	{
		// u falls as k rises: segment 0 gives 1 - 0.5 / 64 = 0.9921875 and segment 63 gives
		// 0.0078125.
		const float middle = 1.0f - (float(k) + 0.5f) / 64.0f;
		EXPECT_FLOAT_EQ(sphere->GetVertexPosition(k * perSegment).y, 0.5f) << k;
		EXPECT_FLOAT_EQ(sphere->GetVertexPosition(k * perSegment + 1).y, -0.5f) << k;
		EXPECT_FLOAT_EQ(sphere->GetVertexTexCoords(k * perSegment, 0).x, middle) << k;
		EXPECT_FLOAT_EQ(sphere->GetVertexTexCoords(k * perSegment + 1, 0).x, middle) << k;
	}
	// Seen from outside every triangle winds the same way as the cube's.
	for (uint32_t p = 0; p < sphere->CountPrimitives(); ++p)
	{
		// The sphere is centred on the origin, so the vector to a triangle's centroid points
		// outwards and a positive dot product means the face does too.
		const Vec3 centre = (sphere->GetVertexPosition(sphere->GetPrimitiveVertex(p, 0)) + sphere->GetVertexPosition(sphere->GetPrimitiveVertex(p, 1)) +
			sphere->GetVertexPosition(sphere->GetPrimitiveVertex(p, 2))) * (1.0f / 3.0f);
		ASSERT_GT(sphere->GetPrimitiveNormal(p).Dot(centre), 0.0f) << p;
	}
}
