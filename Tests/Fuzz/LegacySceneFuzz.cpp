// libFuzzer target: a legacy binary scene ("SCEN") from arbitrary bytes, read into a world. The
// reader must accept or decline without crashing, reading out of bounds or allocating more than
// the bytes it was given call for, and a declined file leaves nothing in the world once its scene
// is gone.
#include <cstddef>
#include <cstdint>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/LegacyScene.h"
#include "Classes/Entities/World.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::Quiet();
	static const bool started = [] {
		auto* engine = GetGameEngine();
		engine->renderingmanager->singlethreaded = true;
		engine->cullingmanager->singlethreaded = true;
		return true;
	}();
	(void)started;
	auto world = CreateWorld();
	auto scene = std::make_shared<Core::LegacyScene>();
	const bool loaded = Core::LoadLegacyScene(scene, FuzzSupport::StreamOf(data, size), world, 0, "fuzz.map");
	scene.reset();
	if (!loaded && !world->GetEntities().empty()) __builtin_trap();
	GetGameEngine()->renderingmanager->Submit();
	GetGameEngine()->cullingmanager->Submit();
	return 0;
}
