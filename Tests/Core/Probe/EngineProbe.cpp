// A program for the engine tests that must look at a whole process: the settings file beside the
// executable, the teardown at exit, script errors that end the process.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include <Classes/Core/GameEngine.h>
#include <Classes/Core/RendererSettings.h>
#include <Classes/Core/Thread.h>
#include <Classes/Files/Print.h>
#include <Classes/Models/AnimationThreadManager.h>
#include <Classes/Physics/PhysicsThreadManager.h>
#include <Classes/Rendering/Culling/CullingThreadManager.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>
#include <Classes/Scripting/RunScript.h>
#include <Classes/Core/Unicode.h>

using namespace Orvex;

namespace
{
	void Line(const std::string& text)
	{
		std::fwrite(text.data(), 1, text.size(), stdout);
		std::fputc('\n', stdout);
		std::fflush(stdout);
	}

	int Settings()
	{
		Core::GameEngine* engine = GetGameEngine();
		const Core::RendererSettings& values = Core::GetRendererSettings();
		nlohmann::json out;
		out["multithreaded"] = engine->multithreaded;
		out["preferDiscreteGPU"] = engine->renderingmanager->preferdiscretegpu;
		out["multipassCubemap"] = values.multipasscubemap;
		out["maxTextures"] = values.maxtextures;
		out["maxCubemaps"] = values.maxcubemaps;
		out["maxShadowmaps"] = values.maxshadowmaps;
		out["maxIntegerTextures"] = values.maxintegertextures;
		out["maxUIntegerTextures"] = values.maxuintegertextures;
		out["maxCubeShadowmaps"] = values.maxcubeshadowmaps;
		out["maxVolumeTextures"] = values.maxvolumetextures;
		out["framebufferColorFormat"] = values.framebuffercolorformat;
		out["validationFeatures"] = values.validationfeatures;
		out["validationLayers"] = values.validationlayers;
		out["slots"] = engine->renderingmanager->resourceslotsizes;
		out["renderSingleThreaded"] = engine->renderingmanager->singlethreaded;
		out["cullingSingleThreaded"] = engine->cullingmanager->singlethreaded;
		out["settingsIsObject"] = engine->GetSettings().is_object();
		Line(out.dump());
		return 0;
	}

	// Says when the teardown finishes it, and whether its thread ever ran and has ended.
	template <class Base>
	class Recorded : public Base
	{
	public:
		std::string name;

		void Finish() override
		{
			Base::Finish();
			std::shared_ptr<Thread> thread = this->GetThread();
			const char* state = !thread ? "none" : thread->GetState() == Thread::FINISHED ? "ended" : "running";
			Line("finish " + name + " " + state);
		}
	};

	template <class Base>
	std::shared_ptr<Recorded<Base>> Make(const std::string& name)
	{
		auto manager = std::make_shared<Recorded<Base>>();
		manager->name = name;
		return manager;
	}

	void Run(Core::ThreadManager& manager)
	{
		manager.AddCommand([] {});
		manager.Submit();
	}

	// Managers that ran and managers that never did; main then returns with their threads alive.
	int Teardown(bool singlethreaded)
	{
		if (singlethreaded) SetMultithreaded(false);
		Core::GameEngine* engine = GetGameEngine();
		auto physics0 = Make<Physics::PhysicsThreadManager>("physics0");
		auto physics1 = Make<Physics::PhysicsThreadManager>("physics1");
		engine->managers = {physics0, physics1};
		auto culling = Make<Culling::CullingThreadManager>("culling");
		culling->singlethreaded = engine->cullingmanager->singlethreaded;
		engine->cullingmanager = culling;
		auto rendering = Make<Render::RenderingThreadManager>("rendering");
		rendering->singlethreaded = engine->renderingmanager->singlethreaded;
		rendering->cullingmanager = culling;
		engine->renderingmanager = rendering;
		for (int index = 0; index < Core::GameEngine::ANIMATIONMANAGERS; ++index)
		{
			auto animation = Make<Animation::AnimationThreadManager>("animation" + std::to_string(index));
			animation->index = index;
			engine->animationmanagers[index] = animation;
		}
		Run(*physics0);
		Run(*rendering);
		Run(*culling);
		Run(*engine->animationmanagers[0]);
		Run(*engine->animationmanagers[5]);
		Line("main done");
		return 0;
	}

	// Another thread asks for the engine while the main thread is still making it: it must get
	// the finished engine, not the half-built one registered early in the start.
	int ConcurrentStart()
	{
		std::atomic<bool> seen{false};
		std::string report;
		std::thread asker([&]
		{
			while (FindGameEngine() == nullptr) std::this_thread::yield();
			Core::GameEngine* engine = GetGameEngine();
			seen = true;
			const bool complete = engine != nullptr && engine->renderingmanager && engine->renderingmanager->resourceslotlock && engine->renderids;
			report = complete ? "complete" : "half-built";
		});
		GetGameEngine();
		asker.join();
		Line(seen ? report : "never seen");
		return 0;
	}

	// The render thread is still busy when main returns, and its queued command reads the renderer
	// settings: they must outlive the teardown that waits for that command.
	int SettingsAtExit()
	{
		Core::GameEngine* engine = GetGameEngine();
		Core::GetRendererSettings().validationlayers = {"a layer name far longer than any inline string buffer"};
		engine->renderingmanager->AddCommand([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
		engine->renderingmanager->AddCommand([] { Line("layer " + Core::GetRendererSettings().validationlayers.at(0)); });
		engine->renderingmanager->Submit();
		Line("main done");
		return 0;
	}

	int Scripts(const char* folder)
	{
		GetGameEngine();
		RunScriptsInFolder(Utf8ToUtf16(folder));
		Line("scripts done");
		return 0;
	}
}

int main(int argc, char** argv)
{
	if (argc < 2) return 2;
	const std::string mode = argv[1];
	if (mode == "settings") return Settings();
	if (mode == "teardown") return Teardown(false);
	if (mode == "teardown-single") return Teardown(true);
	if (mode == "concurrent-start") return ConcurrentStart();
	if (mode == "settings-at-exit") return SettingsAtExit();
	if (mode == "scripts" && argc > 2) return Scripts(argv[2]);
	return 2;
}
