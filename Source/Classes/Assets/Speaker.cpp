/*
 * Plays sounds through device sources, one source per speaker. CreateSpeaker makes the source and
 * enters the speaker in a registry of weak pointers, which ReleaseAll walks and empties. Setters
 * such as SetVolume write the field and the source together, while state and time hold the last
 * command and the offset that Resume returns to. Play and Resume leave the source unstarted when
 * the listener is beyond the range, though the state still becomes playing.
 */
#include "Speaker.h"

#include <algorithm>

#include "../../Platform/Audio.h"
#include "AudioFilter.h"
#include "Sound.h"

namespace Orvex
{
	namespace
	{
		using Platform::Audio::SourceValue;
		using Platform::Audio::SourceVector;

		// Every speaker alive, so that the device's shutdown can break sound-speaker cycles
		// (main thread only).
		std::vector<std::weak_ptr<Speaker>>& SpeakerRegistry()
		{
			static std::vector<std::weak_ptr<Speaker>> speakers;
			return speakers;
		}
	}

	Speaker::Speaker()
	{
		classname = "Speaker";
	}

	Speaker::~Speaker()
	{
		state = SPEAKER_STOPPED;
		Platform::Audio::StopSource(source);
		time = 0.0f;
		Platform::Audio::DeleteSource(source);
	}

	std::shared_ptr<Speaker> CreateSpeaker(std::shared_ptr<Sound> sound)
	{
		if (!InitializeSound()) return nullptr;
		auto speaker = std::make_shared<Speaker>();
		speaker->source = Platform::Audio::CreateSource();
		// Without a source the speaker is dropped here, before it is entered in the registry.
		if (speaker->source == 0) return nullptr;
		auto& registry = SpeakerRegistry();
		// Swept at each creation, so the registry does not keep growing with speakers long gone.
		std::erase_if(registry, [](const std::weak_ptr<Speaker>& held) { return held.expired(); });
		registry.push_back(speaker);
		if (sound) speaker->SetSound(std::move(sound));
		return speaker;
	}

	void Speaker::ReleaseAll()
	{
		auto& registry = SpeakerRegistry();
		// The walk goes over its own list, so it does not depend on the registry while sounds and
		// speakers are let go.
		const std::vector<std::weak_ptr<Speaker>> speakers = std::move(registry);
		registry.clear();
		for (const auto& held : speakers)
		{
			// The lock keeps the speaker alive through these steps, even if its sound held the
			// last other reference to it.
			if (std::shared_ptr<Speaker> speaker = held.lock())
			{
				speaker->Stop();
				speaker->sound.reset();
				speaker->sends.clear();
				Platform::Audio::DeleteSource(speaker->source);
				// A speaker that outlives this call must not name the deleted source again, in
				// later calls or in its destructor.
				speaker->source = 0;
			}
		}
	}

	void Speaker::SetFilter(std::shared_ptr<AudioFilter> filter, int32_t index)
	{
		const int32_t count = Platform::Audio::AuxiliarySends();
		if (index < 0 || index >= count) return;
		sends.resize(size_t(count));
		if (filter == sends[size_t(index)] || !Platform::Audio::HasEffects()) return;
		// The source takes the new slot, or 0 for no filter, before the old filter is released by
		// the assignment below.
		Platform::Audio::SetSourceSend(source, index, filter ? filter->GetSlot() : 0);
		sends[size_t(index)] = std::move(filter);
	}

	uint32_t Speaker::GetSource() const
	{
		return source;
	}

	std::shared_ptr<Speaker> Speaker::Copy()
	{
		std::shared_ptr<Speaker> copy = CreateSpeaker();
		if (copy == nullptr) return nullptr;
		copy->SetPosition(position);
		copy->SetVolume(volume);
		copy->SetSound(sound);
		copy->SetLooping(looping);
		copy->SetPitch(pitch);
		// Comes after SetPosition: with a range of 0 or less it makes the source relative to the
		// listener and puts it back at the origin.
		copy->SetRange(range);
		copy->SetVelocity(velocity);
		copy->SetTime(time);
		// SetTime moves only the source, so the remembered offset is copied separately.
		copy->time = time;
		return copy;
	}

	void Speaker::SetTime(float seconds)
	{
		Platform::Audio::SetSourceValue(source, SourceValue::SecondOffset, seconds);
	}

	float Speaker::GetTime()
	{
		return Platform::Audio::GetSourceValue(source, SourceValue::SecondOffset);
	}

	bool Speaker::OutOfRange() const
	{
		if (range <= 0.0f) return false;
		float listener[3];
		Platform::Audio::GetListenerPosition(listener);
		// The edge still counts as in range: with range 10, a listener at distance 10 hears the
		// speaker and one at 10.5 does not.
		return position.DistanceToPoint(Vec3(listener[0], listener[1], listener[2])) > range;
	}

	void Speaker::Play()
	{
		if (sound == nullptr) return;
		// Set before the range check, so a speaker that is too far away still counts as playing.
		state = SPEAKER_PLAYING;
		time = GetTime();
		if (OutOfRange()) return;
		Platform::Audio::PlaySource(source);
	}

	void Speaker::MarkPlaying()
	{
		if (sound == nullptr) return;
		state = SPEAKER_PLAYING;
		time = GetTime();
	}

	void Speaker::Pause()
	{
		// Read before the source stops, and only while playing: a second Pause must not replace
		// the remembered offset with that of a stopped source.
		if (state == SPEAKER_PLAYING) time = GetTime();
		state = SPEAKER_PAUSED;
		Platform::Audio::StopSource(source);
	}

	void Speaker::Resume()
	{
		if (sound == nullptr || state != SPEAKER_PAUSED) return;
		state = SPEAKER_PLAYING;
		if (OutOfRange()) return;
		Platform::Audio::PlaySource(source);
		// Pause stopped the source, so the remembered offset is put back once it runs again.
		Platform::Audio::SetSourceValue(source, SourceValue::SecondOffset, time);
	}

	void Speaker::Stop()
	{
		state = SPEAKER_STOPPED;
		Platform::Audio::StopSource(source);
		time = 0.0f;
	}

	void Speaker::SetDirection(const Vec3& value)
	{
		direction = value;
		Platform::Audio::SetSourceVector(source, SourceVector::Direction, value.x, value.y, value.z);
		// The outer gain is a plain field without a setter; it reaches the source here and in
		// SetCone.
		Platform::Audio::SetSourceValue(source, SourceValue::ConeOuterGain, coneOuterGain);
	}

	void Speaker::SetCone(float inner, float outer)
	{
		coneAngles = Vec2(inner, outer);
		Platform::Audio::SetSourceValue(source, SourceValue::ConeInnerAngle, inner);
		Platform::Audio::SetSourceValue(source, SourceValue::ConeOuterAngle, outer);
		Platform::Audio::SetSourceValue(source, SourceValue::ConeOuterGain, coneOuterGain);
	}

	void Speaker::SetSound(std::shared_ptr<Sound> value)
	{
		sound = std::move(value);
		Platform::Audio::SetSourceBuffer(source, sound ? sound->GetBuffer() : 0);
	}

	int32_t Speaker::GetState() const
	{
		return state;
	}

	void Speaker::SetVolume(float value)
	{
		volume = value;
		Platform::Audio::SetSourceValue(source, SourceValue::Gain, value);
	}

	void Speaker::SetPitch(float value)
	{
		if (value == pitch) return;
		pitch = value;
		Platform::Audio::SetSourceValue(source, SourceValue::Pitch, value);
	}

	void Speaker::SetVelocity(const Vec3& value)
	{
		if (value == velocity) return;
		velocity = value;
		Platform::Audio::SetSourceVector(source, SourceVector::Velocity, value.x, value.y, value.z);
	}

	void Speaker::SetRange(float value)
	{
		range = value;
		if (value > 0.0f)
		{
			Platform::Audio::SetSourceValue(source, SourceValue::ReferenceDistance, 0.0f);
			Platform::Audio::SetSourceValue(source, SourceValue::RolloffFactor, 1.0f);
			Platform::Audio::SetSourceValue(source, SourceValue::MaxDistance, value);
			Platform::Audio::SetSourceRelative(source, false);
			// Sent again because an earlier range of 0 or less left the source at the origin.
			Platform::Audio::SetSourceVector(source, SourceVector::Position, position.x, position.y, position.z);
		}
		else
		{
			Platform::Audio::SetSourceRelative(source, true);
			Platform::Audio::SetSourceVector(source, SourceVector::Position, 0.0f, 0.0f, 0.0f);
		}
	}

	void Speaker::SetLooping(bool value)
	{
		looping = value;
		Platform::Audio::SetSourceLooping(source, value);
	}

	void Speaker::SetPosition(const Vec3& value)
	{
		position = value;
		Platform::Audio::SetSourceVector(source, SourceVector::Position, value.x, value.y, value.z);
	}

	float Speaker::GetPitch()
	{
		pitch = Platform::Audio::GetSourceValue(source, SourceValue::Pitch);
		return pitch;
	}

	float Speaker::GetVolume()
	{
		volume = Platform::Audio::GetSourceValue(source, SourceValue::Gain);
		return volume;
	}
}
