#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Orvex
{
	namespace Core
	{
		// Values the device layer and the render thread read, set from the engine settings file at
		// start-up. Process-wide and outside the engine: the multithreaded switch must be settable
		// before the engine exists. Written only while the engine starts (one thread), read after.
		struct RendererSettings
		{
			bool multithreaded = true;
			int32_t maxtextures = 512;
			int32_t maxcubemaps = 128;
			int32_t maxshadowmaps = 64;
			int32_t maxintegertextures = 32;
			int32_t maxuintegertextures = 32;
			int32_t maxcubeshadowmaps = 128;
			int32_t maxvolumetextures = 256;
			// A Vulkan format number: 16-bit unsigned normalised RGBA.
			int32_t framebuffercolorformat = 91;
			// Cube-map targets are drawn one face per pass.
			bool multipasscubemap = true;
			std::vector<int32_t> validationfeatures;
			std::vector<std::string> validationlayers;
		};

		// Limits of the render code that no settings key changes. The second texture limit is the
		// texture-limit default, taken before the file is read.
		inline constexpr int32_t FixedTextureLimit = 512;
		inline constexpr int32_t FixedLimit256 = 256;
		inline constexpr int32_t FixedLimit128 = 128;
		inline constexpr int32_t FixedLimit32 = 32;

		RendererSettings& GetRendererSettings();

		// The engine keys of a settings document (a JSON object; anything else changes nothing).
		// A key of the wrong JSON type, an integer outside 32 bits or a negative limit is skipped
		// without a message, so the value keeps what it had.
		void ApplyEngineSettings(const nlohmann::json& settings, RendererSettings& values, bool& preferdiscretegpu);
		// "vkValidationFeatures" and "vkValidationLayers": their "release" arrays.
		void ApplyValidationSettings(const nlohmann::json& settings, RendererSettings& values);
	}

	// Only a call made before the engine starts reaches the managers.
	void SetMultithreaded(bool multithreaded);
}
