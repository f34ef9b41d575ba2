#pragma once

#include <cstdint>
#include <memory>

#include "Asset.h"

namespace Orvex
{
	// An audio effect described by a small JSON file ({"audioFilter": {"type": <EFX type>, ...}}):
	// one effect and the effect slot that carries it, which speakers route sends through.
	class AudioFilter : public Asset
	{
		uint32_t m_effect = 0;
		uint32_t m_effectSlot = 0;
		// The device the names belong to.
		uint32_t m_deviceGeneration = 0;

	public:
		AudioFilter();
		~AudioFilter() override;

		// Deletes the slot and the effect.
		void Reset() override;
		// False: a filter is not read again from its path.
		bool Reload(int32_t flags) override;
		// Reads the JSON and makes the effect and its slot. Fails for a type the library refuses.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Null: filters are not copied.
		std::shared_ptr<Asset> Copy() override;

		virtual uint32_t GetEffect() const;
		// The effect slot speakers send to; 0 when none.
		uint32_t GetSlot() const;
	};

	// Shared through the asset cache, under the path as the disk spells it, unless flags hold
	// LOAD_NO_CACHE. Every failure gives null without a message.
	std::shared_ptr<AudioFilter> LoadAudioFilter(const WString& path, int32_t flags = 0);
}
