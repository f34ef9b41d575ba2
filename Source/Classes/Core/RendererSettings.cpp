/*
 * Holds the process-wide renderer settings and copies recognised JSON keys into a settings record.
 * Small readers check type and range before they write, so an unusable scalar leaves the old value
 * in place, while the validation lists are emptied and refilled. The Apply functions write to the
 * record they are given, whereas SetMultithreaded changes the shared one. Nothing is locked, so
 * writing must end before other threads read.
 */
#include "RendererSettings.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace Orvex
{
	namespace Core
	{
		namespace
		{
			bool ReadInteger(const nlohmann::json& value, int32_t& target)
			{
				// A number written as 512.0 is a float to the library and is refused.
				if (!value.is_number_integer()) return false;
				if (value.is_number_unsigned())
				{
					// Compared as unsigned, since 18446744073709551615 read as int64_t would
					// become -1 and pass the range check below.
					const uint64_t number = value.get<uint64_t>();
					if (number > uint64_t(std::numeric_limits<int32_t>::max())) return false;
					target = int32_t(number);
					return true;
				}
				const int64_t number = value.get<int64_t>();
				// -2147483648 still passes; -2147483649 is refused.
				if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return false;
				target = int32_t(number);
				return true;
			}

			void ApplyBool(const nlohmann::json& settings, const char* key, bool& target)
			{
				const auto found = settings.find(key);
				if (found != settings.end() && found->is_boolean()) target = found->get<bool>();
			}

			void ApplyLimit(const nlohmann::json& settings, const char* key, int32_t& target)
			{
				const auto found = settings.find(key);
				if (found == settings.end()) return;
				int32_t value = 0;
				// The target is written only after both checks: -1 keeps the old limit, 0 is
				// accepted.
				if (ReadInteger(*found, value) && value >= 0) target = value;
			}

			// The "release" member of an object-valued key, or null.
			const nlohmann::json* ReleaseList(const nlohmann::json& settings, const char* key)
			{
				const auto found = settings.find(key);
				if (found == settings.end() || !found->is_object()) return nullptr;
				const auto release = found->find("release");
				if (release == found->end() || !release->is_array()) return nullptr;
				// Points into the caller's document, so it is valid only while that document lives
				// unchanged.
				return &*release;
			}
		}

		RendererSettings& GetRendererSettings()
		{
			// Never destroyed: first made after the engine registered its teardown, a plain static
			// would be destroyed before that teardown has stopped the render thread reading it.
			static RendererSettings& settings = *new RendererSettings();
			return settings;
		}

		void ApplyEngineSettings(const nlohmann::json& settings, RendererSettings& values, bool& preferdiscretegpu)
		{
			if (!settings.is_object()) return;
			ApplyBool(settings, "preferDiscreteGPU", preferdiscretegpu);
			ApplyBool(settings, "multipassCubemap", values.multipasscubemap);
			ApplyLimit(settings, "maxTextures", values.maxtextures);
			ApplyLimit(settings, "maxCubemaps", values.maxcubemaps);
			ApplyLimit(settings, "maxShadowmaps", values.maxshadowmaps);
			ApplyLimit(settings, "maxIntegerTextures", values.maxintegertextures);
			ApplyLimit(settings, "maxUIntegerTextures", values.maxuintegertextures);
			ApplyLimit(settings, "maxCubeShadowmaps", values.maxcubeshadowmaps);
			ApplyLimit(settings, "maxVolumeTextures", values.maxvolumetextures);
			const auto format = settings.find("framebufferColorFormat");
			if (format != settings.end()) ReadInteger(*format, values.framebuffercolorformat);
		}

		void ApplyValidationSettings(const nlohmann::json& settings, RendererSettings& values)
		{
			if (!settings.is_object()) return;
			if (const nlohmann::json* features = ReleaseList(settings, "vkValidationFeatures"))
			{
				// Reached only with a "release" array; without one the earlier features stay.
				values.validationfeatures.clear();
				for (const nlohmann::json& element : *features)
				{
					int32_t feature = 0;
					if (ReadInteger(element, feature)) values.validationfeatures.push_back(feature);
				}
			}
			if (settings.contains("vkValidationLayers"))
			{
				// The key's presence alone empties the layers: an empty object as its value leaves
				// none, unlike the features above.
				values.validationlayers.clear();
				if (const nlohmann::json* layers = ReleaseList(settings, "vkValidationLayers"))
				{
					for (const nlohmann::json& element : *layers)
					{
						if (element.is_string()) values.validationlayers.push_back(element.get<std::string>());
					}
				}
			}
		}
	}

	void SetMultithreaded(bool multithreaded)
	{
		// Creates the record if this is its first use, so no earlier set-up is needed.
		Core::GetRendererSettings().multithreaded = multithreaded;
	}
}
