/*
 * Wraps one OpenAL Soft device and context, held in a single AudioState that the free functions
 * share. Open fills that state and fetches the extension entry points, and Close empties it; in
 * between, the calls on buffers, sources, effects and slots check for a context first and
 * otherwise do nothing or return a neutral value. Calls that report success clear the library's
 * error flag, act, then read the flag again; the effect and slot ones also keep the failure for
 * LastError. Vectors have their z negated on the way in and out.
 */
#include "Audio.h"

#include <type_traits>
#include <vector>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

namespace Orvex::Platform::Audio
{
	namespace
	{
		// The loopback settings, the generation and lastError outlive a Close; the device, the
		// context, both mode flags and the spare slots do not.
		struct AudioState
		{
			ALCdevice* device = nullptr;
			ALCcontext* context = nullptr;
			// Describes the device now open, whereas loopbackFrequency describes what the next
			// Open should make, so the two can disagree after a UseLoopback on an open device.
			bool loopback = false;
			uint32_t generation = 0;
			// Above 0, the next Open makes a loopback device at this rate.
			int32_t loopbackFrequency = 0;
			bool loopbackStereo = true;
			LPALCRESETDEVICESOFT resetDevice = nullptr;
			LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
			// The EFX entry points, fetched when the device offers the extension.
			LPALGENEFFECTS genEffects = nullptr;
			LPALDELETEEFFECTS deleteEffects = nullptr;
			LPALISEFFECT isEffect = nullptr;
			LPALEFFECTI effecti = nullptr;
			LPALEFFECTF effectf = nullptr;
			LPALEFFECTFV effectfv = nullptr;
			LPALGETEFFECTI getEffecti = nullptr;
			LPALGETEFFECTF getEffectf = nullptr;
			LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
			LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
			LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
			// True only when the extension is present and all the entry points above were found,
			// so code behind HasEffects calls them without null checks.
			bool efx = false;
			// Slots given back, kept for reuse: OpenAL Soft 1.19 crashes resetting a device (HRTF
			// switches) once any slot has been deleted, so slots go only with the context.
			std::vector<ALuint> spareSlots;
			// Latest failure of an effect or slot call. It is stored because alGetError forgets an
			// error once it has been read.
			ALenum lastError = AL_NO_ERROR;
		};

		AudioState& State()
		{
			static AudioState state;
			return state;
		}

		// Returns null when the library lacks the loopback call, which Open then reports as
		// NoDevice. The lookups pass a null device because none exists yet.
		ALCdevice* OpenLoopback(AudioState& state)
		{
			auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
			if (openLoopback == nullptr) return nullptr;
			state.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
			return openLoopback(nullptr);
		}
	}

	OpenResult Open()
	{
		AudioState& state = State();
		// The early return also means that a UseLoopback made while a device is open takes effect
		// only after a Close.
		if (state.device != nullptr) return OpenResult::Opened;
		const bool loopback = state.loopbackFrequency > 0;
		ALCdevice* device = loopback ? OpenLoopback(state) : alcOpenDevice(nullptr);
		if (device == nullptr) return OpenResult::NoDevice;
		ALCcontext* context = nullptr;
		if (loopback)
		{
			// A loopback context needs its channels, sample type and rate spelled out, as key and
			// value pairs ended by a 0.
			const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, state.loopbackStereo ? ALC_STEREO_SOFT : ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, state.loopbackFrequency, 0};
			context = alcCreateContext(device, attributes);
		}
		else
		{
			context = alcCreateContext(device, nullptr);
		}
		// Device and context enter the state only below this point, so a failed Open leaves both
		// null and can be tried again.
		if (context == nullptr)
		{
			alcCloseDevice(device);
			return OpenResult::NoContext;
		}
		state.device = device;
		state.context = context;
		++state.generation;
		state.loopback = loopback;
		// Must come before the al calls below, since alDistanceModel acts on the current context.
		alcMakeContextCurrent(context);
		alDistanceModel(AL_LINEAR_DISTANCE);
		state.resetDevice = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
		state.efx = alcIsExtensionPresent(device, "ALC_EXT_EFX") == ALC_TRUE;
		if (state.efx)
		{
			// For an auto& parameter decltype gives a reference type, so the reference is stripped
			// to get the pointer type to cast to.
			auto fetch = [](auto& entry, const char* name) { entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(alGetProcAddress(name)); };
			fetch(state.genEffects, "alGenEffects");
			fetch(state.deleteEffects, "alDeleteEffects");
			fetch(state.isEffect, "alIsEffect");
			fetch(state.effecti, "alEffecti");
			fetch(state.effectf, "alEffectf");
			fetch(state.effectfv, "alEffectfv");
			fetch(state.getEffecti, "alGetEffecti");
			fetch(state.getEffectf, "alGetEffectf");
			fetch(state.genSlots, "alGenAuxiliaryEffectSlots");
			fetch(state.deleteSlots, "alDeleteAuxiliaryEffectSlots");
			fetch(state.sloti, "alAuxiliaryEffectSloti");
			// A single missing entry point turns effects off as a whole.
			state.efx = state.genEffects && state.deleteEffects && state.isEffect && state.effecti && state.effectf && state.effectfv && state.getEffecti && state.getEffectf && state.genSlots && state.deleteSlots && state.sloti;
		}
		return OpenResult::Opened;
	}

	// The order matters: the context is made non-current, then destroyed, and only then is the
	// device closed, because alcCloseDevice refuses a device that still has a context. Spare slots
	// are just forgotten, as they die with the context. A second call finds both pointers null and
	// makes no library call.
	void Close()
	{
		AudioState& state = State();
		if (state.context != nullptr)
		{
			alcMakeContextCurrent(nullptr);
			alcDestroyContext(state.context);
		}
		if (state.device != nullptr) alcCloseDevice(state.device);
		state.context = nullptr;
		state.device = nullptr;
		state.loopback = false;
		state.efx = false;
		state.spareSlots.clear();
	}

	bool IsOpen()
	{
		return State().device != nullptr;
	}

	uint32_t DeviceGeneration()
	{
		return State().generation;
	}

	void UseLoopback(int32_t frequency, bool stereo)
	{
		State().loopbackFrequency = frequency;
		State().loopbackStereo = stereo;
	}

	// The buffer must hold one float per frame in mono and two in stereo, so 512 stereo frames
	// fill 1024 floats.
	bool RenderLoopback(float* samples, int32_t frames)
	{
		AudioState& state = State();
		if (!state.loopback || state.renderSamples == nullptr || frames < 0) return false;
		state.renderSamples(state.device, samples, frames);
		return true;
	}

	bool HasHRTF()
	{
		AudioState& state = State();
		// The extension alone is not enough: switching goes through resetDevice, which is looked
		// up separately and may be null.
		return state.device != nullptr && state.resetDevice != nullptr && alcIsExtensionPresent(state.device, "ALC_SOFT_HRTF") == ALC_TRUE;
	}

	int32_t HRTFCount()
	{
		AudioState& state = State();
		if (state.device == nullptr) return 0;
		ALCint count = 0;
		alcGetIntegerv(state.device, ALC_NUM_HRTF_SPECIFIERS_SOFT, 1, &count);
		return count;
	}

	bool ResetDevice(bool hrtf)
	{
		AudioState& state = State();
		if (state.device == nullptr || state.resetDevice == nullptr) return false;
		// Key and value pairs closed by a 0. Turning HRTF on for a loopback device gives 2 + 2 + 6
		// + 1 = 11 entries; turning it off on an ordinary device gives 3.
		std::vector<ALCint> attributes = {ALC_HRTF_SOFT, hrtf ? ALC_TRUE : ALC_FALSE};
		if (hrtf) attributes.insert(attributes.end(), {ALC_HRTF_ID_SOFT, 0});
		// A loopback device is reset only with its sample format named again.
		if (state.loopback) attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, state.loopbackStereo ? ALC_STEREO_SOFT : ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, state.loopbackFrequency});
		attributes.push_back(0);
		return state.resetDevice(state.device, attributes.data()) == ALC_TRUE;
	}

	std::string DeviceError()
	{
		AudioState& state = State();
		const ALCchar* text = alcGetString(state.device, alcGetError(state.device));
		return text != nullptr ? std::string(text) : std::string();
	}

	uint32_t CreateBuffer()
	{
		if (State().context == nullptr) return 0;
		ALuint buffer = 0;
		// An error left by an earlier call would be mistaken for a failure of this one, so it is
		// discarded first.
		alGetError();
		alGenBuffers(1, &buffer);
		return alGetError() == AL_NO_ERROR ? buffer : 0;
	}

	void DeleteBuffer(uint32_t buffer)
	{
		if (buffer == 0 || State().context == nullptr) return;
		// The library refuses to delete a buffer still attached to a source and only sets its
		// error flag, so detach it first with SetSourceBuffer(source, 0).
		alDeleteBuffers(1, &buffer);
	}

	bool FillBuffer(uint32_t buffer, int32_t bits, int32_t channels, const void* samples, uint64_t bytes, int32_t frequency)
	{
		if (buffer == 0 || State().context == nullptr) return false;
		ALenum format = 0;
		if (bits == 8 && channels == 1) format = AL_FORMAT_MONO8;
		else if (bits == 8 && channels == 2) format = AL_FORMAT_STEREO8;
		else if (bits == 16 && channels == 1) format = AL_FORMAT_MONO16;
		else if (bits == 16 && channels == 2) format = AL_FORMAT_STEREO16;
		else return false;
		// The size is cast to a signed 32-bit ALsizei below, so more than 2147483647 bytes is
		// refused here instead of turning negative.
		if (bytes > uint64_t(INT32_MAX) || frequency <= 0) return false;
		alGetError();
		alBufferData(buffer, format, samples, ALsizei(bytes), frequency);
		return alGetError() == AL_NO_ERROR;
	}

	int32_t BufferBytes(uint32_t buffer)
	{
		if (buffer == 0 || State().context == nullptr) return 0;
		ALint size = 0;
		alGetBufferi(buffer, AL_SIZE, &size);
		return size;
	}

	namespace
	{
		// Shared by the setter and the getter so that both address the same property. The switch
		// has no default, which lets a compiler warn about an enumerator without a case; the
		// return after it covers values outside the enum.
		ALenum AudioSourceValueName(SourceValue which)
		{
			switch (which)
			{
			case SourceValue::Gain: return AL_GAIN;
			case SourceValue::Pitch: return AL_PITCH;
			case SourceValue::SecondOffset: return AL_SEC_OFFSET;
			case SourceValue::ReferenceDistance: return AL_REFERENCE_DISTANCE;
			case SourceValue::RolloffFactor: return AL_ROLLOFF_FACTOR;
			case SourceValue::MaxDistance: return AL_MAX_DISTANCE;
			case SourceValue::ConeInnerAngle: return AL_CONE_INNER_ANGLE;
			case SourceValue::ConeOuterAngle: return AL_CONE_OUTER_ANGLE;
			case SourceValue::ConeOuterGain: return AL_CONE_OUTER_GAIN;
			}
			return AL_GAIN;
		}

		bool AudioHasContext()
		{
			return State().context != nullptr;
		}
	}

	uint32_t CreateSource()
	{
		if (!AudioHasContext()) return 0;
		ALuint source = 0;
		alGetError();
		alGenSources(1, &source);
		return alGetError() == AL_NO_ERROR ? source : 0;
	}

	void DeleteSource(uint32_t source)
	{
		if (source == 0 || !AudioHasContext()) return;
		alDeleteSources(1, &source);
	}

	void SetSourceBuffer(uint32_t source, uint32_t buffer)
	{
		if (source == 0 || !AudioHasContext()) return;
		// Buffer 0 detaches the current one. The library rejects the change while the source is
		// playing or paused, so stop it first.
		alSourcei(source, AL_BUFFER, ALint(buffer));
	}

	void PlaySource(uint32_t source)
	{
		if (source != 0 && AudioHasContext()) alSourcePlay(source);
	}

	void StopSource(uint32_t source)
	{
		if (source != 0 && AudioHasContext()) alSourceStop(source);
	}

	// A paused source counts as not playing, as does one that was never started.
	bool IsSourcePlaying(uint32_t source)
	{
		if (source == 0 || !AudioHasContext()) return false;
		ALint state = AL_STOPPED;
		alGetSourcei(source, AL_SOURCE_STATE, &state);
		return state == AL_PLAYING;
	}

	void SetSourceValue(uint32_t source, SourceValue which, float value)
	{
		if (source != 0 && AudioHasContext()) alSourcef(source, AudioSourceValueName(which), value);
	}

	float GetSourceValue(uint32_t source, SourceValue which)
	{
		// Also the answer for source 0 or without a context, so a result of 0 does not prove that
		// the property is 0.
		ALfloat value = 0.0f;
		if (source != 0 && AudioHasContext()) alGetSourcef(source, AudioSourceValueName(which), &value);
		return value;
	}

	void SetSourceVector(uint32_t source, SourceVector which, float x, float y, float z)
	{
		if (source == 0 || !AudioHasContext()) return;
		const ALenum name = which == SourceVector::Position ? AL_POSITION : which == SourceVector::Velocity ? AL_VELOCITY : AL_DIRECTION;
		// All three kinds of vector need the flip: (1, 2, 3) is passed on as (1, 2, -3).
		alSource3f(source, name, x, y, -z);
	}

	void SetSourceLooping(uint32_t source, bool looping)
	{
		if (source != 0 && AudioHasContext()) alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
	}

	void SetSourceRelative(uint32_t source, bool relative)
	{
		if (source != 0 && AudioHasContext()) alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
	}

	void SetListener(const float position[3], const float forward[3], const float up[3])
	{
		if (!AudioHasContext()) return;
		alListener3f(AL_POSITION, position[0], position[1], -position[2]);
		// AL_ORIENTATION takes forward and up together as six floats. Both are flipped like the
		// position; otherwise left and right or front and back would not match the sources.
		const ALfloat orientation[6] = {forward[0], forward[1], -forward[2], up[0], up[1], -up[2]};
		alListenerfv(AL_ORIENTATION, orientation);
	}

	void GetListenerPosition(float position[3])
	{
		ALfloat value[3] = {0.0f, 0.0f, 0.0f};
		if (AudioHasContext()) alGetListenerfv(AL_POSITION, value);
		position[0] = value[0];
		position[1] = value[1];
		// Undoes the flip of SetListener. Without a context this yields -0.0, which still compares
		// equal to 0.
		position[2] = -value[2];
	}

	// The result bounds the send index of SetSourceSend: with 2 sends, indexes 0 and 1 exist.
	int32_t AuxiliarySends()
	{
		AudioState& state = State();
		if (state.device == nullptr || !HasEffects()) return 0;
		ALCint sends = 0;
		alcGetIntegerv(state.device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
		return sends;
	}

	bool HasEffects()
	{
		AudioState& state = State();
		return state.context != nullptr && state.efx;
	}

	void SetSourceSend(uint32_t source, int32_t send, uint32_t slot)
	{
		if (source == 0 || !AudioHasContext() || !HasEffects()) return;
		// The three values are the slot, the send index and a filter; the null filter passes the
		// signal to the slot unchanged.
		alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(slot), send, AL_FILTER_NULL);
	}

	namespace
	{
		// Clears the library's error flag before a call, and reads it after, keeping the text.
		bool AudioCallSucceeded()
		{
			// Only reads the flag, which also clears it, so the caller must empty it before its
			// own call. A success leaves lastError alone, and an older failure therefore survives
			// until LastError collects it.
			const ALenum error = alGetError();
			if (error != AL_NO_ERROR) State().lastError = error;
			return error == AL_NO_ERROR;
		}
	}

	uint32_t CreateEffect()
	{
		if (!HasEffects()) return 0;
		AudioState& state = State();
		ALuint effect = 0;
		alGetError();
		state.genEffects(1, &effect);
		return AudioCallSucceeded() ? effect : 0;
	}

	void DeleteEffect(uint32_t effect)
	{
		AudioState& state = State();
		// Names the library does not know are skipped, so that the delete leaves no error in the
		// flag.
		if (effect == 0 || !HasEffects() || !state.isEffect(effect)) return;
		state.deleteEffects(1, &effect);
	}

	// Set the type before any parameter: which parameters are accepted depends on it, and changing
	// it puts them back to that type's defaults.
	bool SetEffectType(uint32_t effect, int32_t type)
	{
		if (effect == 0 || !HasEffects()) return false;
		alGetError();
		State().effecti(effect, AL_EFFECT_TYPE, type);
		return AudioCallSucceeded();
	}

	int32_t GetEffectType(uint32_t effect)
	{
		ALint type = AL_EFFECT_NULL;
		if (effect != 0 && HasEffects()) State().getEffecti(effect, AL_EFFECT_TYPE, &type);
		return type;
	}

	bool SetEffectFloat(uint32_t effect, int32_t parameter, float value)
	{
		if (effect == 0 || !HasEffects()) return false;
		alGetError();
		State().effectf(effect, parameter, value);
		return AudioCallSucceeded();
	}

	bool SetEffectVector(uint32_t effect, int32_t parameter, const float value[3])
	{
		if (effect == 0 || !HasEffects()) return false;
		alGetError();
		State().effectfv(effect, parameter, value);
		return AudioCallSucceeded();
	}

	bool SetEffectInt(uint32_t effect, int32_t parameter, int32_t value)
	{
		if (effect == 0 || !HasEffects()) return false;
		alGetError();
		State().effecti(effect, parameter, value);
		return AudioCallSucceeded();
	}

	float GetEffectFloat(uint32_t effect, int32_t parameter)
	{
		ALfloat value = 0.0f;
		if (effect != 0 && HasEffects()) State().getEffectf(effect, parameter, &value);
		return value;
	}

	bool HasEAXReverb()
	{
		// alGetEnumValue returns 0 for a name it does not know.
		return HasEffects() && alGetEnumValue("AL_EFFECT_EAXREVERB") != 0;
	}

	// Reuses a parked slot before asking the library for a new one, then loads the effect into it.
	// The library copies the effect's parameters at that moment, so later edits to the effect do
	// not reach the slot.
	uint32_t CreateEffectSlot(uint32_t effect)
	{
		if (!HasEffects()) return 0;
		AudioState& state = State();
		ALuint slot = 0;
		alGetError();
		if (!state.spareSlots.empty())
		{
			slot = state.spareSlots.back();
			state.spareSlots.pop_back();
		}
		else
		{
			state.genSlots(1, &slot);
			if (!AudioCallSucceeded()) return 0;
		}
		state.sloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
		if (!AudioCallSucceeded())
		{
			// Parks the slot for reuse, so it is not lost. The cause of the failure is already in
			// lastError, which this call does not touch.
			DeleteEffectSlot(slot);
			return 0;
		}
		return slot;
	}

	// Unloads the slot and parks it instead of deleting it. Sends still routed to it stay routed,
	// and would feed whatever effect the slot carries next, so detach them first. Give a slot back
	// only once: listed twice, it would be handed out to two callers.
	void DeleteEffectSlot(uint32_t slot)
	{
		if (slot == 0 || !HasEffects()) return;
		AudioState& state = State();
		state.sloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
		// Drops any error from the unloading so that it does not surface later as another call's.
		alGetError();
		state.spareSlots.push_back(slot);
	}

	std::string LastError()
	{
		AudioState& state = State();
		// A stored effect failure goes first. Otherwise the flag itself is read, which catches
		// errors of unchecked calls such as alSourcei, unless a checked call has cleared them
		// since.
		const ALenum error = state.lastError != AL_NO_ERROR ? state.lastError : alGetError();
		state.lastError = AL_NO_ERROR;
		if (error == AL_NO_ERROR) return std::string();
		const ALchar* text = alGetString(error);
		return text != nullptr ? std::string(text) : std::string();
	}
}
