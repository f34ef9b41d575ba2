// libFuzzer target: the legacy chunked model reader over arbitrary bytes must accept or decline
// without crashing, reading out of bounds or allocating more than the chunks' bytes justify.
// Meshes and skeletons post to a manager that drops what it is given, and the engine's set of
// changed meshes is emptied after each run, so nothing piles up between runs.
#include <cstddef>
#include <cstdint>

#include "Classes/Core/GameEngine.h"
#include "Classes/Loaders/MDLModelLoader.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/ModelBase.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "FuzzSupport.h"

namespace
{
	class MDLModelLoaderFuzzManager : public Orvex::Render::RenderingThreadManager
	{
	public:
		void AddCommand(Orvex::Core::Command) override {}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	static const bool installed = [] {
		GetGameEngine()->renderingmanager = std::make_shared<MDLModelLoaderFuzzManager>();
		return true;
	}();
	(void)installed;
	FuzzSupport::Quiet();
	{
		auto loader = std::make_shared<Core::MDLModelLoader>();
		auto asset = std::make_shared<ModelBase>();
		loader->Load(FuzzSupport::StreamOf(data, size), asset, 0);
	}
	// The engine's set of changed meshes is emptied once a frame; without frames, once a run.
	SubmitChangedMeshes();
	return 0;
}
