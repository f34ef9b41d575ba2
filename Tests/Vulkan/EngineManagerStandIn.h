#pragma once

#include <memory>

#include <Orvex.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

// A test's manager in the engine's place: assets the test makes post their commands to it, and it
// runs each batch on the test's thread when asked. Restore runs the last batch, which lets go of
// the twins while the device still exists, and puts the engine's own manager back.
class EngineManagerStandIn
{
public:
	void Begin(const std::shared_ptr<Orvex::Render::RenderingThreadManager>& testManager)
	{
		manager = testManager;
		manager->singlethreaded = true;
		saved = Orvex::GetGameEngine()->renderingmanager;
		Orvex::GetGameEngine()->renderingmanager = manager;
		begun = true;
	}

	// Holds neither manager afterwards, so the fixture's own release of its manager stays the last.
	void Restore()
	{
		if (manager) manager->Submit();
		if (begun) Orvex::GetGameEngine()->renderingmanager = saved;
		begun = false;
		manager.reset();
		saved.reset();
	}

private:
	std::shared_ptr<Orvex::Render::RenderingThreadManager> manager;
	std::shared_ptr<Orvex::Render::RenderingThreadManager> saved;
	bool begun = false;
};
