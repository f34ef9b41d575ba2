/*
 * Turns audio streams into buffers of the audio library and manages the device, listener, HRTF and
 * reverb effects around them. Loading runs from LoadSound through Reload, which makes a fresh
 * buffer and gives the stream to a loader chosen from the engine's list. Upload moves decoded
 * samples into that buffer, and Play ties the sound to a speaker. Loading, HRTF switching and
 * reverb creation call InitializeSound first, so the device opens on demand; ShutdownSound stops
 * the speakers before closing it.
 */
#include "Sound.h"

#include <cstdio>
#include <string>

#include "../../Platform/Audio.h"
#include "../Core/GameEngine.h"
#include "../Entities/Entity.h"
#include "../Entities/World.h"
#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"
#include "../Math/Mat4.h"
#include "../Math/Vec3.h"
#include "AssetsMessages.h"
#include "Speaker.h"

namespace Orvex
{
	namespace
	{
		// The path as sound messages show it: without the application's folder.
		WString SoundShownPath(const WString& path)
		{
			return path.Replace(AppDir() + u"/", WString());
		}

		// The EFX effect types of the reverbs.
		constexpr int32_t SoundEffectReverb = 0x0001;
		constexpr int32_t SoundEffectEAXReverb = 0x8000;

		// Whether HRTF was last switched on (main thread only).
		bool& SoundHRTFFlag()
		{
			static bool enabled = false;
			return enabled;
		}

		// Wraps a library buffer name in a shared pointer, so the name is freed with its last
		// holder. A zero name means creation failed and gives null.
		std::shared_ptr<uint32_t> SoundNewBuffer()
		{
			const uint32_t name = Platform::Audio::CreateBuffer();
			if (name == 0) return nullptr;
			// Kept for the deleter: a buffer made under generation 1 and dropped under generation
			// 2 frees its heap integer but leaves the library's name alone.
			const uint32_t generation = Platform::Audio::DeviceGeneration();
			return std::shared_ptr<uint32_t>(new uint32_t(name), [generation](uint32_t* held) {
				// A buffer outliving its device went with it; the name may now be another's.
				if (Platform::Audio::IsOpen() && Platform::Audio::DeviceGeneration() == generation) Platform::Audio::DeleteBuffer(*held);
				delete held;
			});
		}
	}

	Sound::Sound()
	{
		classname = "Sound";
	}

	Sound::~Sound()
	{
		if (!path.empty()) Print(WString(AssetsMessages::DeletingSound) + u" \"" + SoundShownPath(path) + u"\"");
	}

	void Sound::Reset()
	{
		// The old buffer is let go, not emptied, so copies that share it keep their audio.
		m_buffer = SoundNewBuffer();
		samples.reset();
	}

	bool Sound::Reload(int32_t flags)
	{
		// The device must be open before Reset, which asks the library for a buffer.
		if (!InitializeSound()) return false;
		Reset();
		std::shared_ptr<Stream> stream = sourceStream ? sourceStream : ReadFile(path, static_cast<LoadFlags>(flags));
		return stream && Load(stream, flags);
	}

	bool Sound::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		return Core::ChooseLoader(GetGameEngine()->soundloaders, stream, SharedFromThis(), flags) != nullptr;
	}

	// The audio buffer is shared, while samples still waiting for upload are duplicated so that
	// each sound can drop its own. The speaker is not carried over; the copy makes one on its
	// first Play.
	std::shared_ptr<Asset> Sound::Copy()
	{
		auto copy = std::make_shared<Sound>();
		copy->m_buffer = m_buffer;
		if (samples)
		{
			copy->samples = CreateBuffer(samples->GetSize());
			samples->CopyTo(0, copy->samples, 0, samples->GetSize());
		}
		copy->length = length;
		copy->channels = channels;
		copy->format = format;
		copy->frequency = frequency;
		copy->bits = bits;
		return copy;
	}

	bool Sound::Upload()
	{
		// 16 bits in two channels pass; 32 bits or six channels do not, and the sound then loses
		// its samples.
		const bool layout = (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
		if (!layout || samples == nullptr || m_buffer == nullptr)
		{
			Reset();
			return false;
		}
		// When the library refuses the data, the samples stay, unlike after a rejected layout.
		if (!Platform::Audio::FillBuffer(*m_buffer, bits, channels, samples->GetData(), samples->GetSize(), frequency)) return false;
		samples.reset();
		return true;
	}

	uint32_t Sound::GetBuffer() const
	{
		return m_buffer ? *m_buffer : 0;
	}

	float Sound::Length() const
	{
		return length;
	}

	std::shared_ptr<Speaker> Sound::Play()
	{
		if (speaker == nullptr) speaker = CreateSpeaker();
		if (speaker == nullptr) return nullptr;
		speaker->SetSound(std::static_pointer_cast<Sound>(SharedFromThis()));
		speaker->Play();
		return speaker;
	}

	bool InitializeSound()
	{
		switch (Platform::Audio::Open())
		{
		case Platform::Audio::OpenResult::Opened:
			GetGameEngine()->releaseaudio = &ShutdownSound;
			return true;
		case Platform::Audio::OpenResult::NoDevice:
			Warn(WString(AssetsMessages::NoSoundDevice));
			return false;
		case Platform::Audio::OpenResult::NoContext:
			Warn(WString(AssetsMessages::NoSoundContext));
			return false;
		}
		return false;
	}

	void ShutdownSound()
	{
		// Stopping every speaker drops its sound, which breaks the hold a played sound and its
		// speaker have on each other.
		Speaker::ReleaseAll();
		Platform::Audio::Close();
	}

	void UpdateSoundListener(const World& world)
	{
		if (!Platform::Audio::IsOpen()) return;
		// The locked pointer keeps the entity alive until the function ends.
		const auto entity = world.listener.lock();
		if (!entity) return;
		const Mat4 matrix = entity->GetMatrix(true);
		const Vec3 place = matrix.GetPosition();
		// The axes without the entity's scale. Both keep the engine's handedness; the device
		// layer mirrors z for the library, so the up axis is passed as it is.
		const Vec3 forward = Vec3(matrix.k.x, matrix.k.y, matrix.k.z).Normalize();
		const Vec3 up = Vec3(matrix.j.x, matrix.j.y, matrix.j.z).Normalize();
		const float position[3] = {place.x, place.y, place.z};
		const float at[3] = {forward.x, forward.y, forward.z};
		const float above[3] = {up.x, up.y, up.z};
		Platform::Audio::SetListener(position, at, above);
	}

	bool EnableHRTF(bool enable)
	{
		bool& flag = SoundHRTFFlag();
		// Asking for the current state succeeds without opening a device: EnableHRTF(false) before
		// any switch returns true at once.
		if (enable == flag) return true;
		if (!InitializeSound() || !Platform::Audio::HasHRTF()) return false;
		if (enable)
		{
			if (Platform::Audio::HRTFCount() == 0)
			{
				Print(AssetsMessages::NoHRTFs);
				return false;
			}
			if (Platform::Audio::ResetDevice(true))
			{
				// Raised after the reset succeeded, so a failed attempt can be repeated instead of
				// being answered by the early return above.
				flag = true;
				return true;
			}
		}
		else
		{
			flag = false;
			if (Platform::Audio::ResetDevice(false)) return true;
		}
		Print(AssetsMessages::DeviceResetFailed);
		Print(Platform::Audio::DeviceError());
		return false;
	}

	uint32_t CreateReverbEffect(const ReverbProperties& p)
	{
		if (!InitializeSound() || !Platform::Audio::HasEffects()) return 0;
		const uint32_t effect = Platform::Audio::CreateEffect();
		if (effect == 0) return 0;
		bool ok = true;
		// The library call stands before "&& ok" so that it runs even after an earlier failure;
		// with the operands swapped, the first refusal would skip the remaining parameters.
		auto setf = [&](int32_t parameter, float value) { ok = Platform::Audio::SetEffectFloat(effect, parameter, value) && ok; };
		if (Platform::Audio::HasEAXReverb())
		{
			ok = Platform::Audio::SetEffectType(effect, SoundEffectEAXReverb);
			// The EFX numbers of the reverb parameters, in the record's order.
			setf(1, p.density);
			setf(2, p.diffusion);
			setf(3, p.gain);
			setf(4, p.gainHF);
			setf(5, p.gainLF);
			setf(6, p.decayTime);
			setf(7, p.decayHFRatio);
			setf(8, p.decayLFRatio);
			setf(9, p.reflectionsGain);
			setf(10, p.reflectionsDelay);
			ok = Platform::Audio::SetEffectVector(effect, 11, p.reflectionsPan) && ok;
			setf(12, p.lateReverbGain);
			setf(13, p.lateReverbDelay);
			ok = Platform::Audio::SetEffectVector(effect, 14, p.lateReverbPan) && ok;
			setf(15, p.echoTime);
			setf(16, p.echoDepth);
			setf(17, p.modulationTime);
			setf(18, p.modulationDepth);
			setf(19, p.airAbsorptionGainHF);
			setf(20, p.hfReference);
			setf(21, p.lfReference);
			setf(22, p.roomRolloffFactor);
			ok = Platform::Audio::SetEffectInt(effect, 23, p.decayHFLimit) && ok;
		}
		else
		{
			Print(AssetsMessages::UsingStandardReverb);
			ok = Platform::Audio::SetEffectType(effect, SoundEffectReverb);
			// The standard reverb has its own numbering, index plus one: decayTime is values[4]
			// and goes to 5, where the EAX form uses 6. Fields without a standard counterpart,
			// such as gainLF and the echo and modulation values, are left out.
			const float values[12] = {p.density, p.diffusion, p.gain, p.gainHF, p.decayTime, p.decayHFRatio, p.reflectionsGain, p.reflectionsDelay, p.lateReverbGain, p.lateReverbDelay, p.airAbsorptionGainHF, p.roomRolloffFactor};
			for (int32_t i = 0; i < 12; ++i) setf(i + 1, values[i]);
			ok = Platform::Audio::SetEffectInt(effect, 13, p.decayHFLimit) && ok;
		}
		// One refused parameter discards the whole effect, so a caller gets a fully set effect or
		// 0.
		if (!ok)
		{
			std::fputs((WString(AssetsMessages::OpenALErrorPrefix).ToString() + Platform::Audio::LastError() + "\n").c_str(), stderr);
			Platform::Audio::DeleteEffect(effect);
			return 0;
		}
		return effect;
	}

	std::shared_ptr<Sound> LoadSound(const WString& path, int32_t flags)
	{
		if (path.empty() || !InitializeSound()) return nullptr;
		const WString full = RealPath(path);
		bool usecache = (flags & LOAD_NO_CACHE) == 0;
		if (auto cached = FindLoadedAsset<Sound>(full, usecache)) return cached;
		if ((flags & LOAD_QUIET) == 0) Print(WString(AssetsMessages::LoadingSound) + u" \"" + SoundShownPath(full) + u"\"...");
		auto sound = std::make_shared<Sound>();
		sound->SetPath(full);
		if (sound->Reload(flags))
		{
			if (usecache) sound->RegisterLoadedAsset();
			return sound;
		}
		Warn(WString(AssetsMessages::FailedToLoadSound) + u" \"" + SoundShownPath(full) + u"\"");
		// Cleared so that the destructor does not report deleting a sound that never loaded.
		sound->SetPath(WString());
		return nullptr;
	}

	std::shared_ptr<Sound> LoadSound(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return nullptr;
		auto sound = std::make_shared<Sound>();
		// Reload reads from this stream instead of the path and opens the device on the way, so
		// this overload does not call InitializeSound itself.
		sound->sourceStream = std::move(stream);
		const bool loaded = sound->Reload(flags);
		// Dropped whether or not loading succeeded, so the finished sound does not keep the stream
		// alive.
		sound->sourceStream.reset();
		return loaded ? sound : nullptr;
	}
}
