#include "Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

namespace Orvex::Platform::Audio
{
	namespace
	{
		struct AudioState
		{
			ALCdevice* device = nullptr;
			ALCcontext* context = nullptr;
			bool loopback = false;
			int32_t loopbackFrequency = 0;
			bool loopbackStereo = true;
			LPALCRESETDEVICESOFT resetDevice = nullptr;
			LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
		};

		AudioState& State()
		{
			static AudioState state;
			return state;
		}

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
		if (state.device != nullptr) return OpenResult::Opened;
		const bool loopback = state.loopbackFrequency > 0;
		ALCdevice* device = loopback ? OpenLoopback(state) : alcOpenDevice(nullptr);
		if (device == nullptr) return OpenResult::NoDevice;
		ALCcontext* context = nullptr;
		if (loopback)
		{
			const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, state.loopbackStereo ? ALC_STEREO_SOFT : ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, state.loopbackFrequency, 0};
			context = alcCreateContext(device, attributes);
		}
		else
		{
			context = alcCreateContext(device, nullptr);
		}
		if (context == nullptr)
		{
			alcCloseDevice(device);
			return OpenResult::NoContext;
		}
		state.device = device;
		state.context = context;
		state.loopback = loopback;
		alcMakeContextCurrent(context);
		alDistanceModel(AL_LINEAR_DISTANCE);
		state.resetDevice = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(device, "alcResetDeviceSOFT"));
		return OpenResult::Opened;
	}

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
	}

	bool IsOpen()
	{
		return State().device != nullptr;
	}

	void UseLoopback(int32_t frequency, bool stereo)
	{
		State().loopbackFrequency = frequency;
		State().loopbackStereo = stereo;
	}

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
		if (hrtf)
		{
			const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_TRUE, ALC_HRTF_ID_SOFT, 0, 0};
			return state.resetDevice(state.device, attributes) == ALC_TRUE;
		}
		const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
		return state.resetDevice(state.device, attributes) == ALC_TRUE;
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
		alGetError();
		alGenBuffers(1, &buffer);
		return alGetError() == AL_NO_ERROR ? buffer : 0;
	}

	void DeleteBuffer(uint32_t buffer)
	{
		if (buffer == 0 || State().context == nullptr) return;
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
		ALfloat value = 0.0f;
		if (source != 0 && AudioHasContext()) alGetSourcef(source, AudioSourceValueName(which), &value);
		return value;
	}

	void SetSourceVector(uint32_t source, SourceVector which, float x, float y, float z)
	{
		if (source == 0 || !AudioHasContext()) return;
		const ALenum name = which == SourceVector::Position ? AL_POSITION : which == SourceVector::Velocity ? AL_VELOCITY : AL_DIRECTION;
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
		const ALfloat orientation[6] = {forward[0], forward[1], -forward[2], up[0], up[1], -up[2]};
		alListenerfv(AL_ORIENTATION, orientation);
	}

	void GetListenerPosition(float position[3])
	{
		ALfloat value[3] = {0.0f, 0.0f, 0.0f};
		if (AudioHasContext()) alGetListenerfv(AL_POSITION, value);
		position[0] = value[0];
		position[1] = value[1];
		position[2] = -value[2];
	}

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
		return state.device != nullptr && alcIsExtensionPresent(state.device, "ALC_EXT_EFX") == ALC_TRUE;
	}

	void SetSourceSend(uint32_t source, int32_t send, uint32_t slot)
	{
		if (source == 0 || !AudioHasContext() || !HasEffects()) return;
		alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(slot), send, AL_FILTER_NULL);
	}
}
