#include <gtest/gtest.h>

#include "Classes/Assets/Sound.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Loaders/WAVSoundLoader.h"
#include "Platform/Audio.h"
#include "SoundTestSupport.h"

using namespace Orvex;
using namespace SoundTest;

namespace
{
	[[maybe_unused]] testing::Environment* const WAVSoundLoaderEnvironment = testing::AddGlobalTestEnvironment(new SoundEnvironment);

	// Reads the bytes the way the reader is handed them, with the device open so the upload runs.
	std::shared_ptr<Sound> ReadWav(const std::vector<uint8_t>& bytes, std::string* printed = nullptr)
	{
		std::shared_ptr<Sound> sound;
		const std::string out = Captured([&] { sound = LoadSound(StreamOf(bytes), 0); });
		if (printed) *printed = out;
		return sound;
	}

	std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
	{
		std::ifstream file(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
	}
}

TEST(WAVSoundLoaderTest, FilesMadeBySox)
{
	struct Case
	{
		const char* arguments;
		int32_t format; // 0: refused
		int32_t bytes;
		const char* message;
	};
	const Case cases[] = {
		{"-r 44100 -c 2 -b 16", SOUND_STEREO16, 176400, ""},
		{"-r 22050 -c 1 -b 16", SOUND_MONO16, 44100, ""},
		{"-r 8000 -c 1 -b 8", SOUND_MONO8, 8000, ""},
		{"-r 11025 -c 2 -b 8", SOUND_STEREO8, 22050, ""},
		{"-r 44100 -c 6 -b 16", 0, 0, "Error: Unsupported number of channels 6.\n"},
		{"-r 44100 -c 2 -b 24", 0, 0, "Error: Unsupported bit rate 24.\n"},
		{"-r 44100 -c 1 -b 32 -e floating-point", 0, 0, "Error: Unsupported bit rate 32.\n"},
	};
	ScratchDir scratch;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.arguments);
		const auto file = scratch.path / "tone.wav";
		ASSERT_TRUE(Sox(c.arguments, file));
		std::string printed;
		std::shared_ptr<Sound> sound = ReadWav(FileBytes(file), &printed);
		if (c.format == 0)
		{
			EXPECT_EQ(sound, nullptr);
			EXPECT_EQ(printed, c.message);
			continue;
		}
		ASSERT_NE(sound, nullptr) << printed;
		EXPECT_EQ(sound->format, c.format);
		EXPECT_FLOAT_EQ(sound->Length(), 1.0f);
		// Uploaded: the library holds the bytes and the sound no longer does.
		EXPECT_EQ(sound->samples, nullptr);
		EXPECT_EQ(Platform::Audio::BufferBytes(sound->GetBuffer()), c.bytes);
	}
}

TEST(WAVSoundLoaderTest, ChunkWalk)
{
	// LIST and odd-sized chunks between "fmt " and "data", and a format that comes after the data.
	RiffWriter listed;
	listed.Header().Format(1, 8000, 16).Tag("LIST").U32(9).Fill(9, 'x').Fill(1, 0).Tag("junk").U32(3).Fill(3, 7).Fill(1, 0).Tag("data").U32(16000).Fill(16000, 1);
	std::shared_ptr<Sound> sound = ReadWav(listed.data);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(sound->format, SOUND_MONO16);
	EXPECT_FLOAT_EQ(sound->length, 1.0f);

	RiffWriter late;
	late.Header().Tag("data").U32(8000).Fill(8000, 1).Format(2, 2000, 8);
	sound = ReadWav(late.data);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(sound->format, SOUND_STEREO8);
	EXPECT_FLOAT_EQ(sound->length, 2.0f);

	// A data chunk that claims 4 GiB in a short file keeps the bytes there are.
	RiffWriter truncated;
	truncated.Header().Format(1, 1000, 8).Tag("data").U32(0xFFFFFFF0u).Fill(500, 9);
	sound = ReadWav(truncated.data);
	ASSERT_NE(sound, nullptr);
	EXPECT_FLOAT_EQ(sound->length, 0.5f);
	EXPECT_EQ(Platform::Audio::BufferBytes(sound->GetBuffer()), 500);
}

TEST(WAVSoundLoaderTest, RefusesWhatIsNotASound)
{
	std::string printed;
	RiffWriter bare;
	bare.Header();
	EXPECT_EQ(ReadWav(bare.data, &printed), nullptr);
	EXPECT_EQ(printed, "Error: No data chunk found.\n");

	// Other files are declined silently, so that a later reader may try them.
	RiffWriter avi;
	avi.Tag("RIFF").U32(0).Tag("AVI ").Format(1, 8000, 8).Tag("data").U32(4).Fill(4, 0);
	EXPECT_EQ(ReadWav(avi.data, &printed), nullptr);
	EXPECT_EQ(printed, "");
	EXPECT_EQ(ReadWav({'R', 'I'}, &printed), nullptr);
	EXPECT_EQ(printed, "");

	// The reader takes only sounds.
	auto loader = std::make_shared<Core::WAVSoundLoader>();
	RiffWriter good;
	good.Header().Format(1, 8000, 8).Tag("data").U32(4).Fill(4, 0);
	EXPECT_FALSE(loader->Load(StreamOf(good.data), std::make_shared<Buffer>(), 0));
}
