// libFuzzer target: the glTF reader over arbitrary bytes, as a JSON file or a GLB container, must
// accept or decline without crashing, reading out of bounds or allocating more than the bytes
// justify. Materials and textures post to a manager that drops what it is given, so nothing
// piles up between runs.
#include <cstddef>
#include <cstdint>

#include "Classes/Core/GameEngine.h"
#include "Classes/Loaders/GLTFModelLoader.h"
#include "Classes/Models/ModelBase.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "FuzzSupport.h"

namespace
{
	class GLTFModelLoaderFuzzManager : public Orvex::Render::RenderingThreadManager
	{
	public:
		void AddCommand(Orvex::Core::Command) override {}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	static const bool installed = [] {
		GetGameEngine()->renderingmanager = std::make_shared<GLTFModelLoaderFuzzManager>();
		return true;
	}();
	(void)installed;
	FuzzSupport::Quiet();
	auto loader = std::make_shared<Core::GLTFModelLoader>();
	auto asset = std::make_shared<ModelBase>();
	Core::GLTFContent content;
	if (loader->Read(FuzzSupport::StreamOf(data, size), *asset, 0, content)) loader->Build(*asset, 0, content);
	return 0;
}
