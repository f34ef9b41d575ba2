/*
 * Exercises loading, caching, copying and uploading sounds, switching HRTF, and the script
 * bindings. The sounds come from WAV files made by sox or from RIFF bytes built in memory, and
 * several tests judge an upload by the byte count the audio layer reports for the buffer. What
 * OpenAL reads once per process is tested in pairs: a SoundTest case starts a SoundChildTest case
 * through RunChild and judges its printed output. The device is state shared by the tests in a
 * process, and a load after ShutdownSound is expected to open it again.
 */
#include <gtest/gtest.h>
#include <lua.hpp>

#include "Classes/Assets/AudioFilter.h"
#include "Classes/Assets/Sound.h"
#include "Classes/Assets/Speaker.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Scripting/ScriptState.h"
#include "Platform/Audio.h"
#include "SoundTestSupport.h"

using namespace Orvex;
using namespace SoundTest;

namespace
{
	// The initializer registers the environment before main runs, and googletest owns the object
	// from then on.
	[[maybe_unused]] testing::Environment* const SoundTestsEnvironment = testing::AddGlobalTestEnvironment(new SoundEnvironment);
}

TEST(SoundTest, LoadSharesThroughTheCache)
{
	ScratchDir scratch;
	const auto file = scratch.path / "Tone.wav";
	ASSERT_TRUE(Sox("-r 8000 -c 1 -b 16", file));
	std::shared_ptr<Sound> first, second, quiet, uncached;
	const std::string loud = Captured([&] { first = LoadSound(Wide(file)); });
	EXPECT_EQ(loud, "Loading sound \"" + file.string() + "\"...\n");
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->path, Wide(file));
	const std::string again = Captured([&] { second = LoadSound(Wide(file), LOAD_QUIET); });
	EXPECT_EQ(second, first);
	EXPECT_EQ(again, "");
	// Skipping the cache has to give a separate sound with its own audio buffer, even while the
	// cached one is alive.
	uncached = LoadSound(Wide(file), LOAD_NO_CACHE | LOAD_QUIET);
	ASSERT_NE(uncached, nullptr);
	EXPECT_NE(uncached, first);
	EXPECT_NE(uncached->GetBuffer(), first->GetBuffer());

	// Quiet hides the loading line but not the failure.
	const auto missing = scratch.path / "missing.wav";
	std::shared_ptr<Sound> none;
	const std::string failed = Captured([&] { none = LoadSound(Wide(missing), LOAD_QUIET); });
	EXPECT_EQ(none, nullptr);
	EXPECT_NE(failed.find("Error: Failed to load sound \"" + missing.string() + "\""), std::string::npos) << failed;
	EXPECT_EQ(failed.find("Loading sound"), std::string::npos);
	EXPECT_EQ(LoadSound(std::u16string()), nullptr);
}

TEST(SoundTest, UploadRefusesOtherLayoutsWithAFreshBuffer)
{
	RiffWriter wav;
	// Eight mono frames of one byte make the 8 bytes expected below; 0x80 is the midpoint of
	// unsigned 8-bit samples, so silence.
	wav.Header().Format(1, 8000, 8).Tag("data").U32(8).Fill(8, 0x80);
	std::shared_ptr<Sound> sound = LoadSound(StreamOf(wav.data));
	ASSERT_NE(sound, nullptr);
	const uint32_t old = sound->GetBuffer();
	EXPECT_EQ(Platform::Audio::BufferBytes(old), 8);

	// Nine bytes are three whole frames of three 8-bit channels, so it is the layout that gets
	// refused and not the size. The failed upload still leaves a valid but empty buffer and lets
	// go of the samples.
	sound->bits = 8;
	sound->channels = 3;
	sound->samples = CreateBuffer(9);
	EXPECT_FALSE(sound->Upload());
	EXPECT_NE(sound->GetBuffer(), 0u);
	EXPECT_EQ(Platform::Audio::BufferBytes(sound->GetBuffer()), 0);
	EXPECT_EQ(sound->samples, nullptr);
}

TEST(SoundTest, CopySharesTheAudioBuffer)
{
	RiffWriter wav;
	// 1600 bytes at 2 channels x 2 bytes are 400 frames, which at 4000 Hz last 0.1 s.
	wav.Header().Format(2, 4000, 16).Tag("data").U32(1600).Fill(1600, 3);
	std::shared_ptr<Sound> sound = LoadSound(StreamOf(wav.data));
	ASSERT_NE(sound, nullptr);
	auto copy = std::dynamic_pointer_cast<Sound>(sound->Copy());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetBuffer(), sound->GetBuffer());
	EXPECT_EQ(copy->format, SOUND_STEREO16);
	EXPECT_FLOAT_EQ(copy->Length(), 0.1f);
	// The buffer outlives the original while the copy holds it.
	const uint32_t buffer = sound->GetBuffer();
	sound.reset();
	EXPECT_EQ(Platform::Audio::BufferBytes(buffer), 1600);
}

TEST(SoundTest, ASoundOutlivingItsDeviceLeavesTheNextOnesBuffers)
{
	RiffWriter wav;
	wav.Header().Format(1, 8000, 8).Tag("data").U32(100).Fill(100, 0x80);
	std::shared_ptr<Sound> old = LoadSound(StreamOf(wav.data));
	ASSERT_NE(old, nullptr);
	ShutdownSound();
	std::shared_ptr<Sound> fresh = LoadSound(StreamOf(wav.data));
	ASSERT_NE(fresh, nullptr);
	// The new device may hand out the same buffer number that the old sound still holds, so
	// destroying that sound must not delete by number.
	old.reset();
	EXPECT_EQ(Platform::Audio::BufferBytes(fresh->GetBuffer()), 100);
}

TEST(SoundTest, HRTFSwitchesOnlyOnChange)
{
	// Off at start: nothing to do.
	EXPECT_TRUE(EnableHRTF(false));
	ASSERT_TRUE(InitializeSound());
	ASSERT_TRUE(Platform::Audio::HasHRTF());
	// The HRTF sets of libopenal-data are installed with the tests' dependencies.
	ASSERT_GT(Platform::Audio::HRTFCount(), 0);
	// A filter come and gone leaves the device resettable.
	{
		ScratchDir scratch;
		std::ofstream(scratch.path / "f.json") << R"({"audioFilter": {"type": 1}})";
		// The test keeps no reference to the filter, so it is let go before HRTF is switched
		// below.
		Captured([&] { ASSERT_NE(LoadAudioFilter(Wide(scratch.path / "f.json")), nullptr); });
	}
	EXPECT_TRUE(EnableHRTF(true));
	// Asking for the state already set counts as success.
	EXPECT_TRUE(EnableHRTF(true));
	EXPECT_TRUE(EnableHRTF(false));
}

// Run only inside RunChild, with the backend or configuration the parent chose.
TEST(SoundChildTest, LoadsTwice)
{
	// RunChild sets this variable. In an ordinary run the null backend would open and the
	// expectations below would fail.
	if (std::getenv("ORVEX_SOUND_CHILD") == nullptr) GTEST_SKIP();
	ScratchDir scratch;
	const auto file = scratch.path / "tone.wav";
	ASSERT_TRUE(Sox("-r 8000 -c 1 -b 8", file));
	// Several calls in a row need the device, so that the parent can tell one warning from one per
	// call.
	EXPECT_EQ(LoadSound(Wide(file), LOAD_QUIET), nullptr);
	EXPECT_EQ(LoadSound(Wide(file), LOAD_QUIET), nullptr);
	EXPECT_EQ(CreateSpeaker(), nullptr);
	EXPECT_FALSE(EnableHRTF(true));
}

TEST(SoundChildTest, EnablesHRTF)
{
	if (std::getenv("ORVEX_SOUND_CHILD") == nullptr) GTEST_SKIP();
	// Without an HRTF set enabling fails, while disabling succeeds because it is off already.
	EXPECT_FALSE(EnableHRTF(true));
	EXPECT_TRUE(EnableHRTF(false));
}

TEST(SoundTest, NoDeviceWarnsOnce)
{
	const std::string out = RunChild("ALSOFT_DRIVERS=none-such", "SoundChildTest.LoadsTwice");
	const std::string warning = "Error: Failed to initialize sound device.\n";
	const size_t first = out.find(warning);
	ASSERT_NE(first, std::string::npos) << out;
	// Searching from just past the first match finds a second warning, if there is one.
	EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
	// RunChild gives no exit code, so googletest's summary stands in for it. A skipped child would
	// report 0 tests passed.
	EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(SoundTest, NoHRTFFolderFindsNone)
{
	ScratchDir scratch;
	const auto conf = scratch.path / "alsoft.conf";
	// Only the search folder is changed; the child still runs on the null backend.
	std::ofstream(conf) << "[general]\nhrtf-paths = " << (scratch.path / "none").string() << "\n";
	const std::string out = RunChild("ALSOFT_CONF=" + conf.string(), "SoundChildTest.EnablesHRTF");
	EXPECT_NE(out.find("Error: No HRTFs found\n"), std::string::npos) << out;
	EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(SoundTest, ScriptsLoadAndPlay)
{
	ScratchDir scratch;
	const auto file = scratch.path / "tone.wav";
	ASSERT_TRUE(Sox("-r 8000 -c 1 -b 16", file));
	InitLuaState();
	lua_State* L = GetScriptState();
	const std::string code = "local s = LoadSound('" + file.string() + "', 4)\n"
		"assert(s:Length() == 1)\n"
		"assert(s:Copy():Length() == 1)\n"
		"local p = s:Play()\n"
		"assert(p:GetState() == SPEAKER_PLAYING)\n"
		"p:Pause() assert(p:GetState() == SPEAKER_PAUSED)\n"
		"p:SetPosition(Vec3(1, 2, 3)) p:SetRange(5) p:SetVolume(0.5) p:SetPitch(2) p:SetLooping(true)\n"
		"local q = p:Copy() assert(q:GetState() == SPEAKER_STOPPED)\n"
		"local e = CreateSpeaker() e:Play() assert(e:GetState() == SPEAKER_STOPPED)\n"
		"e:SetSound(s) e:Play() e:Stop() assert(e:GetState() == SPEAKER_STOPPED)\n"
		"assert(SOUND_STEREO32 == 6 and LoadSound('" + (scratch.path / "none.wav").string() + "', 4) == nil)\n";
	std::string error;
	Captured([&] {
		// A compile error or a failed assert leaves its message on top of the Lua stack, so an
		// empty error means the whole script ran.
		if (luaL_loadbuffer(L, code.data(), code.size(), "sound") != 0 || lua_pcall(L, 0, 0, 0) != 0) error = lua_tostring(L, -1);
	});
	EXPECT_EQ(error, "");
	// The state goes first, so that sounds and speakers the script left in it are released while
	// the device is open.
	CloseLuaState();
	ShutdownSound();
}
