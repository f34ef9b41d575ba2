/*
 * Checks the tie between a window and its framebuffer: when one may be made, which sizes follow
 * the window, who gets its events, and what scripts see of it. The windows live on a headless
 * desktop; engine objects post work for the renderer, manager->Submit() runs it and Results()
 * brings back the answers. The engine's multithreaded flag decides whether a window with a
 * framebuffer may be resized, so tests that depend on it set it first. The window holds its
 * framebuffer weakly, so a test ends the tie by dropping its own pointer.
 */
#include "RenderFixture.h"

#include <lua.hpp>

#include <string>

#include <Classes/Assets/Framebuffer.h>
#include <Classes/Assets/Material.h>
#include <Classes/Core/VirtualMachine.h>
#include <Classes/GUI/Interface.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Window/WindowMessages.h>
#include <Platform/HeadlessDisplay.h>

using namespace Orvex;

namespace
{
	// Records the events the window passes on to it.
	class RecordingInterface : public Interface
	{
	public:
		// In order of arrival, so the size shows how many came and the back which was last.
		std::vector<int32_t> ids;

		void ProcessEvent(int32_t id, std::shared_ptr<Object>, int32_t, int32_t, int32_t, int32_t, int32_t) override
		{
			ids.push_back(id);
		}
	};

	// Framebuffers of windows on a simulated desktop; their render contexts come up on lavapipe
	// when the engine's single-threaded render manager runs the batch.
	class FramebufferTest : public RenderFixture
	{
	protected:
		bool multithreaded = true;
		std::shared_ptr<Material> savedmaterial;

		void SetUp() override
		{
			RenderFixture::SetUp();
			Core::GameEngine* engine = GetGameEngine();
			engine->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			// The flag is engine-wide and tests change it; TearDown puts this value back.
			multithreaded = engine->multithreaded;
			PeekEvent();
			FlushEvents();
		}

		void TearDown() override
		{
			Core::GameEngine* engine = GetGameEngine();
			engine->multithreaded = multithreaded;
			// What the framebuffers posted (their releases too) runs before the device goes.
			manager->Submit();
			Results();
			engine->defaultmaterial.reset();
			// The default material's shader family, built from the engine's own shaders, is kept
			// alive by the asset cache; it and its pipelines go while the device exists.
			ClearKeepAlive();
			// Dropping the material and the cache posts releases of its own, so the queue has to
			// run a second time while there is still a device.
			manager->Submit();
			Results();
			if (manager->device)
			{
				manager->device->WaitIdle();
				EXPECT_EQ(manager->device->validationerrors.load(), 0);
			}
			manager->Finish();
			manager->defaultMaterial.reset();
			manager->currentTarget.reset();
			manager->currentContext.reset();
			// Moving the pointer out leaves the manager without a device before Shutdown runs.
			if (auto device = std::move(manager->device)) device->Shutdown();
			PeekEvent();
			FlushEvents();
			RenderFixture::TearDown();
		}

		// The default style isn't resizable, so a framebuffer can be made whatever the engine's
		// multithreaded flag says.
		static std::shared_ptr<Window> MakeWindow(int32_t style = WINDOW_TITLEBAR)
		{
			return CreateWindow(u"Framebuffer", 0, 0, 400, 300, std::shared_ptr<Display>(), style);
		}

		// The call must not throw, or the capture stays open and the next one aborts the run.
		static std::string Printed(const std::function<void()>& call)
		{
			testing::internal::CaptureStdout();
			call();
			return testing::internal::GetCapturedStdout();
		}
	};

	TEST_F(FramebufferTest, AResizableWindowTakesNoFramebufferWhileTheRendererHasThreadsOfItsOwn)
	{
		EXPECT_EQ(CreateFramebuffer(nullptr), nullptr);
		GetGameEngine()->multithreaded = true;
		auto resizable = MakeWindow(WINDOW_TITLEBAR | WINDOW_RESIZABLE);
		std::shared_ptr<Framebuffer> refused;
		const std::string printed = Printed([&] { refused = CreateFramebuffer(resizable); });
		EXPECT_EQ(refused, nullptr);
		EXPECT_NE(printed.find("Error: Cannot create a framebuffer on a resizable window when multithreading is enabled."), std::string::npos) << printed;
		EXPECT_EQ(resizable->GetFramebuffer(), nullptr);
		EXPECT_EQ(GetGameEngine()->defaultmaterial, nullptr) << "nothing made for a refusal";

		EXPECT_NE(CreateFramebuffer(MakeWindow()), nullptr) << "a fixed-size window";
		GetGameEngine()->multithreaded = false;
		EXPECT_NE(CreateFramebuffer(resizable), nullptr) << "single-threaded, the main thread draws too";
	}

	TEST_F(FramebufferTest, TheFirstFramebufferMakesTheDefaultMaterialAndTheContextComesUp)
	{
		auto window = MakeWindow();
		auto framebuffer = CreateFramebuffer(window);
		ASSERT_TRUE(framebuffer);
		const auto material = GetGameEngine()->defaultmaterial;
		ASSERT_TRUE(material);
		EXPECT_EQ(material->GetColor(), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
		auto second = CreateFramebuffer(MakeWindow());
		EXPECT_EQ(GetGameEngine()->defaultmaterial, material) << "made once";

		manager->Submit();
		// Submit runs the batch on this thread, so the render side can be checked as soon as it
		// returns.
		EXPECT_EQ(manager->defaultMaterial, material->GetRenderMaterial());
		auto context = std::dynamic_pointer_cast<Render::RenderContext>(framebuffer->GetRenderBuffer());
		ASSERT_TRUE(context);
		EXPECT_TRUE(context->ready);
		EXPECT_EQ(context->window, window);
		EXPECT_EQ(framebuffer->size, window->ClientSize());
		EXPECT_EQ(context->size, framebuffer->size);
	}

	TEST_F(FramebufferTest, DroppingTheFramebufferLeavesTheWindowWithAnEmptyLink)
	{
		auto window = MakeWindow();
		std::weak_ptr<Framebuffer> gone;
		{
			auto framebuffer = CreateFramebuffer(window);
			gone = framebuffer;
			EXPECT_EQ(window->GetFramebuffer(), framebuffer);
			EXPECT_EQ(framebuffer->GetWindow(), window);
			// Brings the context up, so that dropping the framebuffer below has a swap chain to
			// take down.
			manager->Submit();
		}
		EXPECT_TRUE(gone.expired()) << "the window holds its framebuffer weakly";
		EXPECT_EQ(window->GetFramebuffer(), nullptr);
		// The swap chain goes on the render thread, and the context hands the window back with the
		// next result.
		manager->Submit();
		Results();
		EXPECT_FALSE(window->Closed());
		EXPECT_GT(window->ClientSize().x, 0);
	}

	TEST_F(FramebufferTest, SizeIsTheCreationSizeWhileGetSizeFollowsTheWindow)
	{
		// With the flag on, SetShape would refuse the new size, as the next test shows.
		GetGameEngine()->multithreaded = false;
		auto window = MakeWindow();
		auto framebuffer = CreateFramebuffer(window);
		const iVec2 created = framebuffer->size;
		window->SetShape(0, 0, 500, 350);
		EXPECT_EQ(framebuffer->size, created);
		EXPECT_EQ(framebuffer->GetSize(), window->ClientSize());
		EXPECT_NE(framebuffer->GetSize(), created);
	}

	TEST_F(FramebufferTest, WhileMultithreadedAFramebufferWindowMovesButKeepsItsSize)
	{
		GetGameEngine()->multithreaded = true;
		auto window = MakeWindow();
		auto framebuffer = CreateFramebuffer(window);
		const iVec2 size = window->GetSize();
		// Only a change of size is refused: a SetShape with the old width and height just moves
		// the window.
		window->SetShape(30, 40, size.x, size.y);
		EXPECT_EQ(window->GetPosition(), iVec2(30, 40));
		for (const auto& resize : std::vector<std::function<void()>>{[&] { window->SetShape(30, 40, size.x + 10, size.y); }, [&] { window->SetSize(size.x, size.y + 1); }})
		{
			std::string raised;
			testing::internal::CaptureStdout();
			try
			{
				resize();
			}
			catch (const RuntimeErrorException& error)
			{
				raised = error.what();
			}
			testing::internal::GetCapturedStdout();
			EXPECT_EQ(raised, "Cannot change the size of a window that has a framebuffer in a multithreaded application.");
			// The check comes before any change, so a refused call leaves the window as it was.
			EXPECT_EQ(window->GetSize(), size);
		}
		// The window's weak link is empty as soon as the last owner lets go, which lifts the rule
		// without a Submit.
		framebuffer.reset();
		window->SetShape(30, 40, size.x + 10, size.y);
		EXPECT_EQ(window->GetSize().x, size.x + 10) << "without a framebuffer the window resizes";
	}

	TEST_F(FramebufferTest, WindowEventsReachTheFramebuffersInterfacesAndPaintsDrawNothing)
	{
		auto window = MakeWindow();
		auto own = std::make_shared<RecordingInterface>();
		window->interfaces.push_back(own);
		auto framebuffer = CreateFramebuffer(window);
		auto drawn = std::make_shared<RecordingInterface>();
		auto hidden = std::make_shared<RecordingInterface>();
		hidden->hidden = true;
		framebuffer->interfaces = {drawn, hidden, std::make_shared<RecordingInterface>()};
		// The window passes the event to its own interfaces and to those of the framebuffer,
		// leaving out the hidden one; each sees it once.
		window->EmitWindowEvent(EVENT_MOUSEDOWN, 1, 5, 6, 0, 0);
		EXPECT_EQ(own->ids, std::vector<int32_t>{EVENT_MOUSEDOWN});
		EXPECT_EQ(drawn->ids, std::vector<int32_t>{EVENT_MOUSEDOWN});
		EXPECT_TRUE(hidden->ids.empty());
		// Takes the mouse event out of the queue, so that only events from the paints below can
		// turn up.
		FlushEvents();

		// The render thread presents into the window: a paint only validates it.
		window->ProcessMessage({Platform::MessageKind::Paint, window->GetHandle(), 0, 0, 0, 50, 50});
		window->Paint(0, 0, 50, 50);
		EXPECT_EQ(own->ids.size(), 1u);
		bool painted = false;
		while (PeekEvent()) painted = painted || WaitEvent().id == EVENT_WINDOWPAINT;
		EXPECT_FALSE(painted);

		framebuffer.reset();
		window->Paint(0, 0, 50, 50);
		EXPECT_EQ(own->ids.back(), EVENT_WINDOWPAINT) << "without one the window paints again";
	}

	TEST_F(FramebufferTest, ScriptsReachTheFramebufferThroughTheWindow)
	{
		GetGameEngine()->multithreaded = true;
		InitLuaState();
		lua_State* L = GetScriptState();
		// Wrapping the code in tostring gives each value a text, nil included. The code must yield
		// a value: tostring without an argument is an error, so "nil" means that nil was really
		// returned. Lua's string is copied before the pop, since its pointer is only good while
		// the value is on the stack.
		const auto eval = [L](const std::string& code) -> std::string {
			if (luaL_dostring(L, ("return tostring(" + code + ")").c_str()) != 0)
			{
				std::string error = lua_tostring(L, -1);
				lua_pop(L, 1);
				return "error: " + error;
			}
			std::string value = lua_tostring(L, -1);
			lua_pop(L, 1);
			return value;
		};
		// Globals, as locals would end with this chunk and the later ones couldn't name them.
		ASSERT_EQ(luaL_dostring(L, "win = CreateWindow('Script', 0, 0, 320, 200, GetDisplays()[1], WINDOW_TITLEBAR) fb = CreateFramebuffer(win)"), 0)
			<< lua_tostring(L, -1);
		EXPECT_EQ(eval("win:GetFramebuffer() == fb and win.framebuffer == fb"), "true");
		EXPECT_EQ(eval("fb.window == win"), "true");
		EXPECT_EQ(eval("fb:GetSize().x == win:ClientSize().x and fb.size.y == win:ClientSize().y"), "true");
		EXPECT_EQ(eval("fb:debug().window == win"), "true");
		// The refusal that C++ sees as a null pointer reaches a script as nil, not as an error.
		EXPECT_EQ(eval("CreateFramebuffer(CreateWindow('R', 0, 0, 64, 64, GetDisplays()[1], WINDOW_TITLEBAR + WINDOW_RESIZABLE))"), "nil");
		ASSERT_EQ(luaL_dostring(L, "tb = CreateTextureBuffer(64, 32, 2, true)"), 0) << lua_tostring(L, -1);
		EXPECT_EQ(eval("tb.size.x .. 'x' .. tb:GetSize().y"), "64x32");
		// Scripts count attachments from 1; the form without an index gives the first.
		EXPECT_EQ(eval("tb:GetColorAttachment(2) ~= nil and tb:GetColorAttachment(1) ~= tb:GetColorAttachment(2)"), "true");
		EXPECT_EQ(eval("tb:GetColorAttachment() == tb:GetColorAttachment(1) and tb:GetColorAttachment(1) ~= nil"), "true");
		EXPECT_EQ(eval("tb:GetColorAttachment(3)"), "nil");
		// Past the attachments, or below the first: nil, not an error.
		EXPECT_EQ(eval("tostring(tb:GetColorAttachment(5)) .. tostring(tb:GetColorAttachment(0))"), "nilnil");
		EXPECT_EQ(eval("CreateTextureBuffer(64, 32, 0, false)"), "nil");
		// The short forms make one colour texture and a depth texture.
		EXPECT_EQ(eval("CreateTextureBuffer(16, 8):GetColorAttachment(1) ~= nil and CreateTextureBuffer(16, 8):GetColorAttachment(2) == nil"), "true");
		EXPECT_EQ(eval("CreateTextureBuffer(16, 8, 2):GetColorAttachment(2) ~= nil"), "true");
		// Clearing the globals only makes the objects unreachable; the collector has to run for
		// the framebuffer to go. The second pass frees what the first only finalised.
		ASSERT_EQ(luaL_dostring(L, "fb = nil tb = nil collectgarbage() collectgarbage()"), 0);
		EXPECT_EQ(eval("win:GetFramebuffer()"), "nil");
		EXPECT_EQ(eval("win.framebuffer"), "nil");
		// The script state still holds win, so it closes before TearDown takes the device down.
		CloseLuaState();
	}
}
