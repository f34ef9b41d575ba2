// libFuzzer target: the legacy material reader over arbitrary text must read or decline without
// crashing or reading out of bounds. Materials and textures post to a manager that drops what it
// is given, so nothing piles up between runs. The stream has no path, so only files opening with
// the header line are read (the seeds do).
#include <cstddef>
#include <cstdint>

#include "Classes/Assets/Material.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Loaders/MATMaterialLoader.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "FuzzSupport.h"

namespace
{
	class MATMaterialLoaderFuzzManager : public Orvex::Render::RenderingThreadManager
	{
	public:
		void AddCommand(Orvex::Core::Command) override {}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	static const bool installed = [] {
		GetGameEngine()->renderingmanager = std::make_shared<MATMaterialLoaderFuzzManager>();
		return true;
	}();
	(void)installed;
	FuzzSupport::Quiet();
	auto loader = std::make_shared<Core::MATMaterialLoader>();
	auto material = std::make_shared<Material>();
	loader->Load(FuzzSupport::StreamOf(data, size), material, 0);
	return 0;
}
