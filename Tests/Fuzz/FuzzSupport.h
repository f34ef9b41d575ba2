#pragma once

// Shared by the fuzz targets that run engine readers: nothing printed, no dialogs, and nothing
// left to pile up between runs.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Classes/Core/GameEngine.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Print.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/Dialogs.h"

namespace FuzzSupport
{
	inline void Quiet()
	{
		static const bool once = [] {
			Orvex::SetPrintEnabled(false);
			Orvex::Platform::SetInteractive(false);
			return true;
		}();
		(void)once;
	}

	class DroppingManager : public Orvex::Render::RenderingThreadManager
	{
	public:
		void AddCommand(Orvex::Core::Command) override {}
	};

	// Meshes, skeletons, materials and textures post to a manager that drops what it is given:
	// with no render thread to run them, the commands would pile up between runs.
	inline void DropRenderCommands()
	{
		static const bool installed = [] {
			Orvex::GetGameEngine()->renderingmanager = std::make_shared<DroppingManager>();
			return true;
		}();
		(void)installed;
	}

	// The engine's set of changed meshes is emptied once a frame; without frames, once a run.
	inline void EndRun() { Orvex::SubmitChangedMeshes(); }

	inline std::shared_ptr<Orvex::BufferStream> StreamOf(const uint8_t* data, size_t size)
	{
		auto buffer = Orvex::CreateBuffer(size);
		if (size > 0) std::memcpy(buffer->GetData(), data, size);
		return Orvex::CreateBufferStream(buffer);
	}
}
