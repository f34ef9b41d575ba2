// libFuzzer target: a scene document and its companion from arbitrary bytes (the document up to
// the first zero byte, the companion after it). The reader must accept or decline without
// crashing or reading out of bounds, and a declined scene leaves nothing in the world.
#include <cstddef>
#include <cstdint>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Scene.h"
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
	size_t split = 0;
	while (split < size && data[split] != 0) ++split;
	auto document = FuzzSupport::StreamOf(data, split);
	auto companion = split < size ? FuzzSupport::StreamOf(data + split + 1, size - split - 1) : nullptr;
	auto world = CreateWorld();
	auto scene = LoadJsonScene(world, document, companion, 0);
	if (!scene && !world->GetEntities().empty()) __builtin_trap();
	scene.reset();
	GetGameEngine()->renderingmanager->Submit();
	GetGameEngine()->cullingmanager->Submit();
	return 0;
}
