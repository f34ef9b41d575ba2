/*
 * Turns a small JSON description into an OpenAL effect and the slot that carries it, and shares
 * the result through the asset cache. LoadAudioFilter looks in the cache first, then reads the
 * file, has Load build the two objects, and registers the filter only after it has loaded and
 * received its path. The effect and slot names count only for the device generation they were made
 * under, which Reset compares before deleting them.
 */
#include "AudioFilter.h"

#include <nlohmann/json.hpp>

#include "../../Platform/Audio.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "AssetsMessages.h"
#include "Sound.h"

namespace Orvex
{
	namespace
	{
		// The path as filter messages show it: without the current folder.
		WString AudioFilterShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		constexpr int64_t AudioFilterEAXReverb = 0x8000;

		struct AudioFilterReverbKey
		{
			const char* key;
			int32_t parameter;
			// True sends the value through AudioFilterPan and SetEffectVector, false through
			// SetEffectFloat.
			bool pan;
		};

		// In the order they are set, with their EFX parameter numbers.
		constexpr AudioFilterReverbKey AudioFilterReverbKeys[] = {
			{"AirAbsorptionGainHF", 19, false}, {"DecayHFRatio", 7, false}, {"DecayLFRatio", 8, false}, {"DecayTime", 6, false},
			{"Density", 1, false}, {"Diffusion", 2, false}, {"EchoDepth", 16, false}, {"EchoTime", 15, false},
			{"Gain", 3, false}, {"GainHF", 4, false}, {"GainLF", 5, false}, {"HFReference", 20, false},
			{"LateReverbGain", 12, false}, {"LateReverbPan", 14, true}, {"LFReference", 21, false}, {"LateReverbDelay", 13, false},
			{"ModulationDepth", 18, false}, {"ModulationTime", 17, false}, {"ReflectionsDelay", 10, false}, {"ReflectionsGain", 9, false},
			{"ReflectionsPan", 11, true}, {"RoomRolloffFactor", 22, false},
		};
		constexpr int32_t AudioFilterDecayHFLimit = 23;

		// A pan is a vector: one number is taken as its x, an array of three numbers as the whole.
		bool AudioFilterPan(const nlohmann::json& value, float pan[3])
		{
			if (value.is_number())
			{
				pan[0] = value.get<float>();
				pan[1] = pan[2] = 0.0f;
				return true;
			}
			if (!value.is_array() || value.size() != 3) return false;
			for (size_t i = 0; i < 3; ++i)
			{
				if (!value[i].is_number()) return false;
				pan[i] = value[i].get<float>();
			}
			return true;
		}
	}

	AudioFilter::AudioFilter()
	{
		classname = "AudioFilter";
	}

	AudioFilter::~AudioFilter()
	{
		// Unload clears the path, so a filter unloaded earlier goes without this message, as does
		// one whose load failed.
		if (!path.empty()) Print(WString(AssetsMessages::DeletingAudioFilter) + u" \"" + AudioFilterShownPath(path) + u"\"");
		Reset();
	}

	void AudioFilter::Reset()
	{
		// After a device change the same numbers could name objects of the new device, so they are
		// then only forgotten. The slot goes before the effect it was made from.
		if (Platform::Audio::IsOpen() && Platform::Audio::DeviceGeneration() == m_deviceGeneration)
		{
			Platform::Audio::DeleteEffectSlot(m_effectSlot);
			Platform::Audio::DeleteEffect(m_effect);
		}
		m_effectSlot = 0;
		m_effect = 0;
	}

	bool AudioFilter::Reload(int32_t)
	{
		return false;
	}

	bool AudioFilter::Load(std::shared_ptr<Stream> stream, int32_t)
	{
		// Loading again into the same filter first gives up its previous effect and slot.
		Reset();
		if (stream == nullptr) return false;
		if (!stream->path().empty()) Print(WString(AssetsMessages::LoadingAudioFilter) + u" \"" + AudioFilterShownPath(stream->path()) + u"\"");
		const nlohmann::json document = LoadJson(stream);
		if (!document.is_object()) return false;
		const auto filter = document.find("audioFilter");
		if (filter == document.end() || !filter->is_object()) return false;
		const auto type = filter->find("type");
		if (type == filter->end() || !type->is_number_integer()) return false;
		// Read as 64 bits so that the range check sees the whole number: 4294967297 is refused
		// here, where a 32-bit read could have turned it into 1.
		const int64_t number = type->get<int64_t>();
		if (number < 0) return false;
		const bool standard = number >= 1 && number <= 12;
		if (!standard && number != AudioFilterEAXReverb) return false;
		// The device is opened only once the JSON has proved usable, so a malformed file does not
		// start sound.
		if (!InitializeSound() || !Platform::Audio::HasEffects()) return false;

		// Recorded before anything is created, because the failure paths below rely on Reset,
		// which deletes only when the generations match.
		m_deviceGeneration = Platform::Audio::DeviceGeneration();
		m_effect = Platform::Audio::CreateEffect();
		if (m_effect == 0) return false;
		// A type the library does not offer is refused here rather than left as an effect that
		// does nothing.
		if (!Platform::Audio::SetEffectType(m_effect, int32_t(number)))
		{
			Platform::Audio::LastError();
			Reset();
			return false;
		}
		// The standard types 1 to 12 skip this block: none of their other JSON keys are read. Here
		// a missing key or one of the wrong JSON type is passed over without failing the load.
		if (number == AudioFilterEAXReverb)
		{
			for (const AudioFilterReverbKey& entry : AudioFilterReverbKeys)
			{
				const auto value = filter->find(entry.key);
				if (value == filter->end()) continue;
				if (entry.pan)
				{
					float pan[3];
					if (AudioFilterPan(*value, pan)) Platform::Audio::SetEffectVector(m_effect, entry.parameter, pan);
				}
				else if (value->is_number())
				{
					Platform::Audio::SetEffectFloat(m_effect, entry.parameter, value->get<float>());
				}
			}
			const auto limit = filter->find("DecayHFLimit");
			// The range is checked before narrowing to int32_t. A JSON true or false is not an
			// integer to the library and is skipped.
			if (limit != filter->end() && limit->is_number_integer() && limit->get<int64_t>() >= 0 && limit->get<int64_t>() <= INT32_MAX) Platform::Audio::SetEffectInt(m_effect, AudioFilterDecayHFLimit, int32_t(limit->get<int64_t>()));
			// Values outside a parameter's range are refused one by one and leave its default.
			Platform::Audio::LastError();
		}
		// Made last, since an EFX slot takes over the effect's parameters as they are when it is
		// attached.
		m_effectSlot = Platform::Audio::CreateEffectSlot(m_effect);
		if (m_effectSlot == 0)
		{
			Reset();
			return false;
		}
		return true;
	}

	std::shared_ptr<Asset> AudioFilter::Copy()
	{
		return nullptr;
	}

	uint32_t AudioFilter::GetEffect() const
	{
		return m_effect;
	}

	uint32_t AudioFilter::GetSlot() const
	{
		return m_effectSlot;
	}

	std::shared_ptr<AudioFilter> LoadAudioFilter(const WString& path, int32_t flags)
	{
		if (path.empty()) return nullptr;
		const WString resolved = ResolvePathCase(RealPath(path));
		// FindLoadedAsset may turn this false when an asset of another kind holds the key; the
		// filter is then loaded but not registered.
		bool usecache = (flags & LOAD_NO_CACHE) == 0;
		if (!resolved.empty())
		{
			if (auto cached = FindLoadedAsset<AudioFilter>(resolved, usecache)) return cached;
		}
		std::shared_ptr<Stream> stream = ReadFile(path, LoadFlags(flags));
		if (stream == nullptr) return nullptr;
		auto filter = std::make_shared<AudioFilter>();
		const bool loaded = filter->Load(stream, flags);
		// Closed before the result is looked at, so both outcomes release the stream.
		stream->Close();
		if (!loaded) return nullptr;
		// Has to precede RegisterLoadedAsset, which builds the key from this path; using resolved
		// again gives the key the lookup above used.
		filter->SetPath(resolved.empty() ? RealPath(path) : resolved);
		if (usecache) filter->RegisterLoadedAsset();
		return filter;
	}
}
