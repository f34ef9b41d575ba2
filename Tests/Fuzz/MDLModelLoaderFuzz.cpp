// libFuzzer target: the legacy chunked model reader over arbitrary bytes must accept or decline
// without crashing, reading out of bounds or allocating more than the chunks' bytes justify.
#include <cstddef>
#include <cstdint>

#include "Classes/Loaders/MDLModelLoader.h"
#include "Classes/Models/ModelBase.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::DropRenderCommands();
	FuzzSupport::Quiet();
	{
		auto loader = std::make_shared<Core::MDLModelLoader>();
		auto asset = std::make_shared<ModelBase>();
		loader->Load(FuzzSupport::StreamOf(data, size), asset, 0);
	}
	FuzzSupport::EndRun();
	return 0;
}
