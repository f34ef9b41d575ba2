#pragma once

#include <cstdint>
#include <string>

// The process's audio device, context and sample buffers, over OpenAL Soft. Only Audio.cpp
// includes the OpenAL headers. Main thread only; the library mixes on threads of its own.
namespace Orvex::Platform::Audio
{
	enum class OpenResult
	{
		Opened,
		NoDevice,
		NoContext
	};

	// Opens the default device (or the loopback device asked for by UseLoopback) and makes a
	// context current on it, with linear distance attenuation. A device already open is kept.
	OpenResult Open();
	// Destroys the context and closes the device; buffers still named are gone with them.
	void Close();
	bool IsOpen();
	// Counts the devices opened so far: a name made on one device means nothing on the next.
	uint32_t DeviceGeneration();

	// Test seam: the next Open makes a loopback device that renders float samples at this rate
	// (stereo or mono) only when RenderLoopback asks, so tests hear the mix without a sound card.
	// A frequency of 0 goes back to the default device.
	void UseLoopback(int32_t frequency, bool stereo);
	// Renders frames of the loopback mix, interleaved floats; false when no loopback device is open.
	bool RenderLoopback(float* samples, int32_t frames);

	// HRTF rendering: whether the device can switch it, how many sets it found, and a device
	// reset with it on (the first set) or off. The reset's refusal text is DeviceError.
	bool HasHRTF();
	int32_t HRTFCount();
	bool ResetDevice(bool hrtf);
	// The text of the device's last error, which it forgets.
	std::string DeviceError();

	// Sample buffers: 0 is no buffer.
	uint32_t CreateBuffer();
	void DeleteBuffer(uint32_t buffer);
	// False for layouts other than 8 or 16 bits in one or two channels, or when the library refuses.
	bool FillBuffer(uint32_t buffer, int32_t bits, int32_t channels, const void* samples, uint64_t bytes, int32_t frequency);
	// Bytes the library holds for the buffer.
	int32_t BufferBytes(uint32_t buffer);

	// Sources, 0 being none. Positions, velocities and directions are in the engine's
	// left-handed space; the z flip into the library's right-handed one happens here.
	uint32_t CreateSource();
	void DeleteSource(uint32_t source);
	void SetSourceBuffer(uint32_t source, uint32_t buffer);
	void PlaySource(uint32_t source);
	void StopSource(uint32_t source);
	bool IsSourcePlaying(uint32_t source);
	enum class SourceValue
	{
		Gain,
		Pitch,
		SecondOffset,
		ReferenceDistance,
		RolloffFactor,
		MaxDistance,
		ConeInnerAngle,
		ConeOuterAngle,
		ConeOuterGain
	};
	void SetSourceValue(uint32_t source, SourceValue which, float value);
	float GetSourceValue(uint32_t source, SourceValue which);
	enum class SourceVector
	{
		Position,
		Velocity,
		Direction
	};
	void SetSourceVector(uint32_t source, SourceVector which, float x, float y, float z);
	void SetSourceLooping(uint32_t source, bool looping);
	// Relative sources sit at the listener, their position measured from it.
	void SetSourceRelative(uint32_t source, bool relative);

	// The listener: its position, and its forward and up axes (normalised by the caller).
	void SetListener(const float position[3], const float forward[3], const float up[3]);
	void GetListenerPosition(float position[3]);

	// Effect sends each source has on this device; 0 without effects.
	int32_t AuxiliarySends();
	// Whether the device offers the effect extension (EFX).
	bool HasEffects();
	// Routes the source's send to an effect slot (0 detaches it).
	void SetSourceSend(uint32_t source, int32_t send, uint32_t slot);

	// Effects, by the EFX numbers of their types and parameters; 0 is none. Each setter reports
	// whether the library took the value.
	uint32_t CreateEffect();
	void DeleteEffect(uint32_t effect);
	bool SetEffectType(uint32_t effect, int32_t type);
	int32_t GetEffectType(uint32_t effect);
	bool SetEffectFloat(uint32_t effect, int32_t parameter, float value);
	bool SetEffectVector(uint32_t effect, int32_t parameter, const float value[3]);
	bool SetEffectInt(uint32_t effect, int32_t parameter, int32_t value);
	float GetEffectFloat(uint32_t effect, int32_t parameter);
	// Whether the library knows the EAX reverb effect type.
	bool HasEAXReverb();
	// A slot carrying the effect, which sends reach; 0 when the library refuses.
	uint32_t CreateEffectSlot(uint32_t effect);
	void DeleteEffectSlot(uint32_t slot);
	// The text of the library's last error since the previous call, empty when there was none.
	std::string LastError();
}
