#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include <Orvex.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Core/RendererSettings.h>
#include <Classes/Rendering/Culling/CullingThreadManager.h>
#include <Classes/Rendering/Render/RenderNode.h>
#include <Classes/Rendering/Render/RenderWorld.h>
#include <Classes/Rendering/Vulkan/RenderBuffer.h>
#include <Classes/Rendering/Vulkan/RenderThreadResult.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

// The engine's render and culling managers, single-threaded (every Submit runs a cycle on the
// calling thread) and on clocks the test moves: render nodes and worlds reach these managers
// through the engine as they do in a game.
class RenderFixture : public testing::Test
{
protected:
	static inline uint64_t microseconds = 0;
	static uint64_t FakeMicroseconds()
	{
		return microseconds;
	}
	static uint64_t FakeMilliseconds()
	{
		return microseconds / 1000;
	}
	static void NoSleep(uint32_t)
	{
	}

	Orvex::Core::RendererSettings saved;
	std::shared_ptr<Orvex::Render::RenderingThreadManager> manager;
	std::shared_ptr<Orvex::Culling::CullingThreadManager> culling;
	std::shared_ptr<Orvex::Render::RenderWorld> world;

	void SetUp() override
	{
		microseconds = 5'000'000;
		saved = Orvex::Core::GetRendererSettings();
		Orvex::Core::GetRendererSettings().validationlayers = {"VK_LAYER_KHRONOS_validation"};
		Orvex::Core::GameEngine* engine = Orvex::GetGameEngine();
		ASSERT_NE(engine, nullptr);
		manager = engine->renderingmanager;
		culling = engine->cullingmanager;
		manager->singlethreaded = true;
		culling->singlethreaded = true;
		manager->SetTimeSource(&FakeMilliseconds);
		culling->SetTimeSource(&FakeMilliseconds, &NoSleep);
		world = MakeWorld();
	}

	void TearDown() override
	{
		Orvex::Core::GetRendererSettings() = saved;
	}

	std::shared_ptr<Orvex::Render::RenderWorld> MakeWorld()
	{
		auto made = std::make_shared<Orvex::Render::RenderWorld>();
		made->SetTimeSource(&FakeMicroseconds);
		// Made on the fake clock's time.
		made->createdTime = made->now = double(microseconds) * 0.001;
		made->createdMilliseconds = made->nowMilliseconds = microseconds / 1000;
		return made;
	}

	// Runs what render objects posted to the culling thread.
	void RunCulling()
	{
		culling->Submit();
	}

	static Orvex::Mat4 At(const Orvex::Vec3& position)
	{
		return Orvex::Mat4(position, Orvex::Quat(), Orvex::Vec3(1.0f, 1.0f, 1.0f));
	}

	// A node in the world placed at position, drawn once, so later changes interpolate.
	std::shared_ptr<Orvex::Render::RenderNode> DrawnNode(const Orvex::Vec3& position)
	{
		auto node = std::make_shared<Orvex::Render::RenderNode>();
		node->SetWorld(world);
		Move(*node, position);
		node->Interpolate(1.0f);
		world->FlushDirtyNodes();
		// The world drew a frame since: the next change is a new state.
		++world->frameCount;
		return node;
	}

	// What a render call of the main thread posts, without taking the results.
	void Render(const std::shared_ptr<Orvex::Render::RenderWorld>& drawn, const std::shared_ptr<Orvex::Render::RenderBuffer>& into, uint64_t frame)
	{
		Orvex::Render::RenderingThreadManager* self = manager.get();
		manager->AddCommand([self, drawn, frame] {
			self->currentWorld = drawn;
			self->frameNumber = frame;
		});
		manager->AddCommand([self, into] { self->SetTarget(into); });
		manager->Submit();
	}

	std::vector<std::shared_ptr<Orvex::Render::RenderThreadResult>> Results()
	{
		std::vector<std::shared_ptr<Orvex::Object>> taken;
		manager->GetResults(taken);
		std::vector<std::shared_ptr<Orvex::Render::RenderThreadResult>> results;
		for (const auto& result : taken) results.push_back(std::dynamic_pointer_cast<Orvex::Render::RenderThreadResult>(result));
		return results;
	}

	static void Move(Orvex::Render::RenderNode& node, const Orvex::Vec3& position, const Orvex::Vec4& colour = Orvex::Vec4(1.0f, 1.0f, 1.0f, 1.0f))
	{
		node.SetMatrix(At(position), position, Orvex::Quat(), Orvex::Vec3(1.0f, 1.0f, 1.0f), colour, Orvex::Vec3(), Orvex::Vec3());
	}
};
