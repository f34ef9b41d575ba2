#include "WAVSoundLoader.h"

#include <algorithm>

#include "../Assets/Sound.h"
#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "LoadersMessages.h"

namespace Orvex::Core
{
	namespace
	{
		constexpr int32_t WAVSoundLoaderFourCC(const char (&text)[5])
		{
			return int32_t(uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24);
		}
	}

	WAVSoundLoader::WAVSoundLoader()
	{
		classname = "WAVSoundLoader";
		extensions = {u"wav"};
	}

	bool WAVSoundLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t)
	{
		auto* sound = dynamic_cast<Sound*>(asset.get());
		if (stream == nullptr || sound == nullptr) return false;
		const uint64_t end = stream->GetSize();
		auto remaining = [&] {
			const uint64_t at = stream->GetPosition();
			return at < end ? end - at : 0;
		};
		if (remaining() < 12) return false;
		if (stream->ReadInt() != WAVSoundLoaderFourCC("RIFF")) return false;
		stream->ReadInt();
		if (stream->ReadInt() != WAVSoundLoaderFourCC("WAVE")) return false;

		bool gotdata = false;
		while (remaining() >= 4)
		{
			const int32_t id = stream->ReadInt();
			// A chunk header cut off by the end of the file ends the list.
			if (remaining() < 4)
			{
				stream->Seek(end);
				break;
			}
			const uint32_t size = uint32_t(stream->ReadInt());
			const uint64_t body = stream->GetPosition();
			if (id == WAVSoundLoaderFourCC("fmt "))
			{
				stream->ReadShort(); // format tag
				sound->channels = stream->ReadShort();
				sound->frequency = stream->ReadInt();
				stream->ReadInt(); // byte rate
				stream->ReadShort(); // block alignment
				sound->bits = stream->ReadShort();
				if (sound->bits == 8 || sound->bits == 16)
				{
					if (sound->channels != 1 && sound->channels != 2)
					{
						Print(WString(LoadersMessages::WAVUnsupportedChannels) + WString(sound->channels) + u".");
						return false;
					}
					const bool stereo = sound->channels == 2;
					sound->format = sound->bits == 8 ? (stereo ? SOUND_STEREO8 : SOUND_MONO8) : (stereo ? SOUND_STEREO16 : SOUND_MONO16);
				}
				else
				{
					Print(WString(LoadersMessages::WAVUnsupportedBitRate) + WString(sound->bits) + u".");
					return false;
				}
			}
			else if (id == WAVSoundLoaderFourCC("data"))
			{
				// A size past the end keeps what is there: a short file cannot ask for gigabytes.
				const uint64_t count = std::min<uint64_t>(size, end - body);
				std::shared_ptr<Buffer> samples = CreateBuffer(count);
				if (count > 0) stream->Read(samples->GetData(), count);
				sound->samples = samples;
				gotdata = true;
			}
			stream->Seek(std::min<uint64_t>(body + uint64_t(size) + (size & 1), end));
		}
		if (!gotdata)
		{
			Print(LoadersMessages::WAVNoDataChunk);
			return false;
		}
		// From the final format, so that a "fmt " after "data" still gives the right length and a
		// "data" before any "fmt " no division by zero.
		const int64_t rate = int64_t(sound->bits / 8) * sound->frequency * sound->channels;
		sound->length = rate > 0 ? float(double(sound->samples->GetSize()) / double(rate)) : 0.0f;
		return sound->Upload();
	}
}
