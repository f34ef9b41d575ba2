#pragma once

#include <cstdint>
#include <memory>

#include "Asset.h"

namespace Orvex
{
	class Buffer;
	class Sound;
	class Speaker;
	class Stream;
	class World;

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
		// The speaker Play made. It holds this sound in turn, so a played sound lives until
		// ShutdownSound.
		std::shared_ptr<Speaker> speaker;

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
		// Plays the sound on its own speaker, made on the first call; null without a device.
		virtual std::shared_ptr<Speaker> Play();
	};

	// The parameters of a reverb, in the order of the EFX presets' reverb records.
	struct ReverbProperties
	{
		float density = 1.0f;
		float diffusion = 1.0f;
		float gain = 0.32f;
		float gainHF = 0.89f;
		float gainLF = 0.0f;
		float decayTime = 1.49f;
		float decayHFRatio = 0.83f;
		float decayLFRatio = 1.0f;
		float reflectionsGain = 0.05f;
		float reflectionsDelay = 0.007f;
		float reflectionsPan[3] = {0.0f, 0.0f, 0.0f};
		float lateReverbGain = 1.26f;
		float lateReverbDelay = 0.011f;
		float lateReverbPan[3] = {0.0f, 0.0f, 0.0f};
		float echoTime = 0.25f;
		float echoDepth = 0.0f;
		float modulationTime = 0.25f;
		float modulationDepth = 0.0f;
		float airAbsorptionGainHF = 0.994f;
		float hfReference = 5000.0f;
		float lfReference = 250.0f;
		float roomRolloffFactor = 0.0f;
		int32_t decayHFLimit = 1;
	};

	// Opens the audio device and context on first use; false (warned once) when there is none.
	bool InitializeSound();
	// Closes the context and device; the engine calls it at exit.
	void ShutdownSound();
	// Places the listener where the world's listener entity is, facing along its Z axis with its Y
	// axis up. Nothing without an open device or while the world has no live listener entity: the
	// listener then stays where it was.
	void UpdateSoundListener(const World& world);
	// Switches HRTF rendering; true when the device now renders as asked.
	bool EnableHRTF(bool enable);
	// A reverb effect (the library's name for it) to load into an effect slot; 0 without effect
	// support or when the library refuses a parameter.
	uint32_t CreateReverbEffect(const ReverbProperties& properties);
	// Shared through the asset cache unless flags hold LOAD_NO_CACHE; LOAD_QUIET hides the
	// "Loading sound" line (a failure is still warned).
	std::shared_ptr<Sound> LoadSound(const WString& path, int32_t flags = 0);
}
