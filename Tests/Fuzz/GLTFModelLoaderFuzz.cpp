// libFuzzer target: the glTF reader over arbitrary bytes, as a JSON file or a GLB container, must
// accept or decline without crashing, reading out of bounds or allocating more than the bytes
// justify.
#include <cstddef>
#include <cstdint>

#include "Classes/Loaders/GLTFModelLoader.h"
#include "Classes/Models/ModelBase.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::DropRenderCommands();
	FuzzSupport::Quiet();
	{
		auto loader = std::make_shared<Core::GLTFModelLoader>();
		auto asset = std::make_shared<ModelBase>();
		Core::GLTFContent content;
		if (loader->Read(FuzzSupport::StreamOf(data, size), *asset, 0, content)) loader->Build(*asset, 0, content);
	}
	FuzzSupport::EndRun();
	return 0;
}
