#pragma once

#include <cstdint>
#include <memory>

#include "Asset.h"

namespace Orvex
{
	class Buffer;
	class Sound;
	class Stream;

	// A new sound outside the cache, read from the stream's position.
	std::shared_ptr<Sound> LoadSound(std::shared_ptr<Stream> stream, int32_t flags = 0);

	enum SoundFormat : int32_t
	{
		SOUND_MONO8 = 1,
		SOUND_STEREO8 = 2,
		SOUND_MONO16 = 3,
		SOUND_STEREO16 = 4,
		SOUND_MONO32 = 5,
		SOUND_STEREO32 = 6
	};

	// An audio clip: the samples a sound reader decodes, handed to the audio library as one buffer.
	// After the upload the samples live only there.
	class Sound : public Asset
	{
		// Shared by copies, deleted with the last of them.
		std::shared_ptr<uint32_t> m_buffer;

		friend std::shared_ptr<Sound> LoadSound(std::shared_ptr<Stream> stream, int32_t flags);

	public:
		// The samples as the reader left them; null once uploaded.
		std::shared_ptr<Buffer> samples;
		// Seconds.
		float length = 0.0f;
		int32_t channels = 0;
		int32_t format = 0;
		int32_t frequency = 0;
		int32_t bits = 0;

		Sound();
		~Sound() override;

		// Drops the samples and starts a new, empty audio buffer.
		void Reset() override;
		bool Reload(int32_t flags) override;
		// Tries the engine's sound readers in order.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// A sound on the same audio buffer, with the same fields.
		std::shared_ptr<Asset> Copy() override;

		// Hands the samples to the audio library and releases them. False (after a Reset) for a
		// layout other than 8 or 16 bits in one or two channels.
		virtual bool Upload();
		// The audio library's buffer name; 0 when there is none.
		virtual uint32_t GetBuffer() const;
		virtual float Length() const;
	};

	// Opens the audio device and context on first use; false (warned once) when there is none.
	bool InitializeSound();
	// Closes the context and device; the engine calls it at exit.
	void ShutdownSound();
	// Switches HRTF rendering; true when the device now renders as asked.
	bool EnableHRTF(bool enable);
	// Shared through the asset cache unless flags hold LOAD_NO_CACHE; LOAD_QUIET hides the
	// "Loading sound" line (a failure is still warned).
	std::shared_ptr<Sound> LoadSound(const WString& path, int32_t flags = 0);
}
