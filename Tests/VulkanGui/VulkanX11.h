#pragma once

#include <cstdlib>

#include <Orvex.h>
#include <Classes/Core/RendererSettings.h>

namespace VulkanX11
{
	// Puts the engine on the X server with the validation layer on; false when there is no
	// display to use, for the caller to skip.
	inline bool UseXServer()
	{
		const char* name = std::getenv("DISPLAY");
		if (name == nullptr || name[0] == 0) return false;
		auto backend = Orvex::Platform::CreateX11DisplayBackend();
		if (!backend) return false;
		Orvex::GetGameEngine()->SetDisplayBackend(std::move(backend));
		Orvex::Core::GetRendererSettings().validationlayers = {"VK_LAYER_KHRONOS_validation"};
		return true;
	}
}
