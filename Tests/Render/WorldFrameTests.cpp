#include "RenderFrameFixture.h"

#include <Classes/Assets/Framebuffer.h>
#include <Classes/Assets/PostEffect.h>
#include <Classes/Assets/Shader.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Entities/Pivot.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Rendering/Render/RenderCamera.h>
#include <Classes/Rendering/Render/RenderMesh.h>
#include <Classes/Rendering/Render/RenderPostEffect.h>
#include <Platform/HeadlessDisplay.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// A render node that counts the transforms it is given.
	class WorldFrameCountingNode : public RenderNode
	{
	public:
		int transforms = 0;

		void SetMatrix(const Mat4& m, const Vec3& p, const Quat& q, const Vec3& s, const Vec4& c, const Vec3& extra, const Vec3& unused) override
		{
			++transforms;
			RenderNode::SetMatrix(m, p, q, s, c, extra, unused);
		}
	};

	class WorldFrameTest : public RenderFrameFixture
	{
	};

	// A world's pivots moved several times a frame hand one transform per frame to the render
	// thread, which draws them on lavapipe without a validation error.
	TEST_F(WorldFrameTest, MovedPivotsReachTheirRenderNodesOncePerFrame)
	{
		constexpr int PIVOTS = 1000;
		const auto scene = CreateWorld();
		scene->renderWorld->SetTimeSource(&FakeMicroseconds);
		scene->renderWorld->createdTime = scene->renderWorld->now = double(microseconds) * 0.001;
		scene->renderWorld->createdMilliseconds = scene->renderWorld->nowMilliseconds = microseconds / 1000;
		std::vector<std::shared_ptr<Pivot>> pivots;
		std::vector<std::shared_ptr<WorldFrameCountingNode>> nodes;
		for (int i = 0; i < PIVOTS; ++i)
		{
			auto pivot = CreatePivot(scene);
			// A counting node in place of the plain one, given to the world the same way.
			auto node = std::make_shared<WorldFrameCountingNode>();
			pivot->renderNode = node;
			manager->AddCommand([node, twin = scene->renderWorld] { node->SetWorld(twin); });
			pivots.push_back(pivot);
			nodes.push_back(node);
		}
		for (int frame = 1; frame <= 3; ++frame)
		{
			for (int i = 0; i < PIVOTS; ++i)
			{
				pivots[i]->SetPosition(float(i), float(frame), 0.0f);
				pivots[i]->Move(0.0f, 0.5f, 0.0f);
			}
			EXPECT_EQ(scene->transformDirty.size(), std::size_t(PIVOTS));
			scene->ClearFrameReferences();
			scene->FlushOctree();
			scene->UpdateMovedEntities();
			scene->FlushTransforms();
			EXPECT_TRUE(scene->transformDirty.empty());
			microseconds += 16'667;
			Render(scene->renderWorld, context, uint64_t(frame));
			scene->ProcessRenderResults();
			for (int i = 0; i < PIVOTS; ++i)
			{
				// SetWorld gave each node its first transform.
				ASSERT_EQ(nodes[i]->transforms, frame + 1) << i;
				ASSERT_EQ(nodes[i]->matrix.GetPosition(), Vec3(float(i), float(frame) + 0.5f, 0.0f)) << i;
			}
		}
		// The roots were filed where they ended up.
		const auto found = scene->GetEntitiesInArea(Aabb(-0.5f, 3.0f, -0.5f, 0.5f, 4.0f, 0.5f));
		EXPECT_EQ(found, (std::vector<std::shared_ptr<Entity>>{pivots[0]}));
		pivots.clear();
		// The world's twins and octree go before the device does.
		scene->FlushOctree();
		manager->Submit();
		culling->Submit();
	}
}

namespace
{
	// A world rendered through its own render call into a window's framebuffer, the render thread's
	// cycle running inside each submission.
	class WorldRenderTest : public RenderFixture
	{
	protected:
		std::shared_ptr<Window> window;
		std::shared_ptr<Framebuffer> framebuffer;

		void SetUp() override
		{
			RenderFixture::SetUp();
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"World", 0, 0, 160, 120, std::shared_ptr<Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			framebuffer = CreateFramebuffer(window);
			ASSERT_NE(framebuffer, nullptr);
		}

		void TearDown() override
		{
			Core::GameEngine* engine = GetGameEngine();
			framebuffer.reset();
			manager->QueueRender(nullptr, nullptr, 0, 0, false);
			// The engine's own render resources and default material hold render twins that use
			// the device: they go while it exists.
			engine->defaultmaterial.reset();
			engine->screenquad.reset();
			engine->refractioneffect.reset();
			engine->filtershader.reset();
			ClearKeepAlive();
			manager->Submit();
			Results();
			if (manager->device)
			{
				manager->device->WaitIdle();
				EXPECT_EQ(manager->device->validationerrors.load(), 0);
			}
			manager->Finish();
			manager->DeliverResults();
			manager->ReleasePassSources();
			manager->defaultMaterial.reset();
			manager->pendingmaterials.clear();
			manager->dataTextures = {};
			manager->currentTarget.reset();
			manager->currentContext.reset();
			manager->currentVisibilityList.reset();
			if (auto device = std::move(manager->device)) device->Shutdown();
			RenderFixture::TearDown();
		}
	};
}

// The first render hands the render side the world's cube, sphere and sky, the engine's screen
// quad, refraction effect and filter shader, and the frame state with frame number 1; the
// sphere's geometry survives its main-thread mesh.
TEST_F(WorldRenderTest, FirstRenderHandsOverTheResourcesAndTheFrame)
{
	Core::GameEngine* engine = GetGameEngine();
	auto scene = CreateWorld();
	scene->Render(framebuffer, false, 0);
	EXPECT_EQ(manager->frameNumber, 1u);
	EXPECT_EQ(manager->currentWorld, scene->renderWorld);
	EXPECT_EQ(manager->currentTarget, framebuffer->GetRenderBuffer());
	EXPECT_EQ(manager->currentWindow.lock(), window);
	EXPECT_EQ(manager->clientSize, iVec2(160, 120));
	EXPECT_EQ(manager->renderCallWeak.lock(), scene);
	ASSERT_NE(engine->screenquad, nullptr);
	EXPECT_EQ(manager->screenQuadMesh, engine->screenquad->rendermesh);
	ASSERT_NE(scene->cubeMesh, nullptr);
	EXPECT_EQ(scene->renderWorld->cubemesh, scene->cubeMesh->rendermesh);
	ASSERT_NE(scene->renderWorld->spheremesh, nullptr);
	ASSERT_NE(engine->refractioneffect, nullptr);
	EXPECT_EQ(manager->resourceSlots[RenderCamera::RESOURCESLOT_REFRACTION], engine->refractioneffect->renderEffect);
	EXPECT_EQ(manager->builtinPostEffects[RenderingThreadManager::BUILTINLIST_BLURCHAIN], (std::vector<std::shared_ptr<RenderPostEffect>>{engine->refractioneffect->renderEffect}));
	ASSERT_NE(engine->filtershader, nullptr);
	EXPECT_EQ(manager->filterShader, engine->filtershader->GetRenderShader());
	ASSERT_NE(scene->GetEnvironmentMap(3), nullptr);
	EXPECT_EQ(scene->renderWorld->environmentMaps[3], scene->GetEnvironmentMap(3)->GetRenderTexture());

	// The next cycle uploads what the frame submitted.
	scene->Render(framebuffer, false, 0);
	EXPECT_EQ(manager->frameNumber, 2u);
	EXPECT_EQ(scene->renderWorld->spheremesh->vertexcount, 8064);
	EXPECT_EQ(scene->renderWorld->cubemesh->vertexcount, 24);
	EXPECT_EQ(manager->screenQuadMesh->vertexcount, 4);
	RunCulling();
	EXPECT_EQ(scene->renderWorld->skymesh, scene->skyQuad->rendermesh) << "set on the culling thread";

	// A framebuffer without a target stops drawing.
	scene->Render(std::make_shared<Framebuffer>(), false, 0);
	EXPECT_EQ(manager->currentWorld, nullptr);
	EXPECT_EQ(manager->currentTarget, nullptr);
	EXPECT_EQ(scene->frameNumber, 3u);
	scene->Render(framebuffer, false, 0);
	EXPECT_EQ(manager->frameNumber, 4u);

	// A released framebuffer is never the target drawn again.
	framebuffer.reset();
	manager->Submit();
	EXPECT_EQ(manager->currentTarget, nullptr);
	scene.reset();
	RunCulling();
}
