#pragma once

#include <cstdint>
#include <memory>

#include "Asset.h"

namespace Orvex
{
	class Stream;

	namespace Render
	{
		class RenderShaderModule;
	}

	// One compiled shader stage: the bytes of a SPIR-V file, handed unchanged to the render twin,
	// which makes the device's module from them. The stage comes from the file name's ending
	// ("vert.spv", "tesc.spv", "tese.spv", "geom.spv", "frag.spv", "comp.spv", any letter case),
	// not from the file. Shared through the asset cache by every shader that uses it.
	class ShaderModule : public Asset
	{
		std::shared_ptr<Render::RenderShaderModule> twin;
		// Code went to the twin: it may hold a device module, which must go on the render thread.
		bool handedover = false;

	public:
		ShaderModule();
		// Hands the twin to the render thread, which destroys its device module.
		~ShaderModule() override;

		// Empties the twin; the twin object stays.
		void Reset() override;
		// Prints the loading line unless LOAD_QUIET and reads the path again (the flags are not
		// passed on to the file reading).
		bool Reload(int32_t flags) override;
		// Reads the rest of the stream and posts it with the stage of the module's own path; false
		// when the path names no stage. The bytes are not checked here.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Refused with "Assert failed.".
		std::shared_ptr<Asset> Copy() override;

		const std::shared_ptr<Render::RenderShaderModule>& GetRenderShaderModule() const;

		// 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry, 4 fragment,
		// 5 compute by the path's last eight characters; -1 for any other ending.
		static int32_t StageOf(const WString& path);
	};

	// Shared by path unless LOAD_UNMANAGED; null with the failure line (unless LOAD_QUIET).
	std::shared_ptr<ShaderModule> LoadShaderModule(const WString& path, int32_t flags = 0);
	// Modules cannot be read from streams: always null.
	std::shared_ptr<ShaderModule> LoadShaderModule(std::shared_ptr<Stream> stream, int32_t flags = 0);
}
