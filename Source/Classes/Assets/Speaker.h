#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Vec2.h"
#include "../Math/Vec3.h"

namespace Orvex
{
	class AudioFilter;
	class Entity;
	class Sound;

	enum SpeakerState : int32_t
	{
		SPEAKER_STOPPED = 0,
		SPEAKER_PLAYING = 1,
		SPEAKER_PAUSED = 2
	};

	// One sound source: plays a sound at a position with its own volume, pitch, looping, audible
	// range and effect sends. Setters store the value and pass it to the source at once.
	class Speaker : public Object
	{
	public:
		// Registers the script type.
		static void BindClass(lua_State* L);

		// The filter on each auxiliary send.
		std::vector<std::shared_ptr<AudioFilter>> sends;
		uint32_t source = 0;
		float volume = 1.0f;
		float pitch = 1.0f;
		// World units; 0 or less plays at the listener at full gain.
		float range = 0.0f;
		Vec3 velocity;
		bool looping = false;
		Vec3 position;
		Vec3 direction;
		std::shared_ptr<Sound> sound;
		// The last state commanded: a sound that ends by itself stays "playing".
		int32_t state = SPEAKER_STOPPED;
		// Seconds: where Resume goes on.
		float time = 0.0f;
		// Inner and outer cone angles, degrees.
		Vec2 coneAngles = Vec2(45.0f, 90.0f);
		float coneOuterGain = 0.0f;
		// The entity the speaker follows, set by the entity side.
		std::weak_ptr<Entity> entity;

		Speaker();
		~Speaker() override;

		// Puts the filter's effect slot on the send; nothing for a send the device lacks, or
		// without effect support.
		virtual void SetFilter(std::shared_ptr<AudioFilter> filter, int32_t index);
		virtual uint32_t GetSource() const;
		// A stopped speaker with this one's position, volume, sound, looping, pitch, range,
		// velocity and time.
		virtual std::shared_ptr<Speaker> Copy();
		virtual void SetTime(float seconds);
		virtual float GetTime();
		virtual void Play();
		// Playing as far as the state goes, without touching the source.
		virtual void MarkPlaying();
		// Remembers the offset, so that Resume goes on from here.
		virtual void Pause();
		virtual void Resume();
		virtual void Stop();
		virtual void SetDirection(const Vec3& direction);
		virtual void SetCone(float inner, float outer);
		virtual void SetSound(std::shared_ptr<Sound> sound);
		virtual int32_t GetState() const;
		virtual void SetVolume(float volume);
		virtual void SetPitch(float pitch);
		virtual void SetVelocity(const Vec3& velocity);
		virtual void SetRange(float range);
		virtual void SetLooping(bool looping);
		virtual void SetPosition(const Vec3& position);
		virtual float GetPitch();
		virtual float GetVolume();

		// Stops every live speaker and lets go of its sound and sends: a played sound and its
		// speaker hold each other, and closing the device frees both.
		static void ReleaseAll();

	private:
		// Out of range of the listener: the source stays silent.
		bool OutOfRange() const;
	};

	// A speaker with its own source, playing nothing yet; null without an audio device.
	std::shared_ptr<Speaker> CreateSpeaker(std::shared_ptr<Sound> sound = nullptr);
}
