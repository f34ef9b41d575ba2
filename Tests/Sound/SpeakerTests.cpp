#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Assets/AudioFilter.h"
#include "Classes/Assets/Sound.h"
#include "Classes/Assets/Speaker.h"
#include "Classes/Files/LoadFlags.h"
#include "Platform/Audio.h"
#include "SoundTestSupport.h"

using namespace Orvex;
using namespace SoundTest;

namespace
{
	[[maybe_unused]] testing::Environment* const SpeakerTestsEnvironment = testing::AddGlobalTestEnvironment(new SoundEnvironment);

	constexpr int32_t SpeakerTestRate = 44100;

	// The mix heard through a loopback device of the given layout, opened afresh for the test.
	class LoopbackTest : public testing::Test
	{
	protected:
		ScratchDir scratch;

		void Open(bool stereo)
		{
			ShutdownSound();
			Platform::Audio::UseLoopback(SpeakerTestRate, stereo);
			ASSERT_TRUE(InitializeSound());
		}

		void TearDown() override
		{
			ShutdownSound();
			Platform::Audio::UseLoopback(0, true);
		}

		// A 16-bit mono sound from sox: the arguments follow "synth".
		std::shared_ptr<Sound> Synth(const std::string& synth)
		{
			const auto file = scratch.path / "synth.wav";
			const std::string command = "sox -q -n -r 44100 -c 1 -b 16 '" + file.string() + "' synth " + synth + " 2>/dev/null";
			if (std::system(command.c_str()) != 0) return nullptr;
			return LoadSound(Wide(file), LOAD_NO_CACHE | LOAD_QUIET);
		}

		// Renders frames and gives the RMS of each output channel.
		static std::vector<double> Rms(int32_t frames, int32_t channels)
		{
			std::vector<float> mix(size_t(frames) * size_t(channels));
			EXPECT_TRUE(Platform::Audio::RenderLoopback(mix.data(), frames));
			std::vector<double> sums(size_t(channels), 0.0);
			for (size_t i = 0; i < mix.size(); ++i) sums[i % size_t(channels)] += double(mix[i]) * mix[i];
			for (double& sum : sums) sum = std::sqrt(sum / frames);
			return sums;
		}
	};
}

TEST_F(LoopbackTest, ToneVolumeAndRange)
{
	Open(false);
	std::shared_ptr<Sound> tone = Synth("1 sine 1000 vol 0.5");
	ASSERT_NE(tone, nullptr);
	const double expected = 0.5 / std::sqrt(2.0);

	std::shared_ptr<Speaker> speaker = CreateSpeaker(tone);
	ASSERT_NE(speaker, nullptr);
	speaker->SetRange(0.0f);
	speaker->Play();
	EXPECT_EQ(speaker->GetState(), SPEAKER_PLAYING);
	EXPECT_NEAR(Rms(SpeakerTestRate / 4, 1)[0], expected, expected * 0.01);
	speaker->SetVolume(0.5f);
	Rms(1024, 1); // the gain change ramps in over the next update
	EXPECT_NEAR(Rms(SpeakerTestRate / 4, 1)[0], expected / 2, expected * 0.01);
	speaker->Stop();

	// Beyond its range a speaker reports playing but stays silent.
	std::shared_ptr<Speaker> far = CreateSpeaker(tone);
	far->SetPosition(Vec3(0.0f, 0.0f, 20.0f));
	far->SetRange(10.0f);
	far->Play();
	EXPECT_EQ(far->GetState(), SPEAKER_PLAYING);
	EXPECT_FALSE(Platform::Audio::IsSourcePlaying(far->GetSource()));
	EXPECT_LT(Rms(4096, 1)[0], 1e-6);

	// Within range the gain falls in a straight line: half way gives half.
	far->SetPosition(Vec3(0.0f, 0.0f, 5.0f));
	far->Play();
	Rms(1024, 1);
	EXPECT_NEAR(Rms(SpeakerTestRate / 4, 1)[0], expected / 2, expected * 0.01);
}

TEST_F(LoopbackTest, ARightHandSourceIsLouderOnTheRight)
{
	Open(true);
	std::shared_ptr<Sound> tone = Synth("1 sine 1000 vol 0.5");
	ASSERT_NE(tone, nullptr);
	const float origin[3] = {0, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
	Platform::Audio::SetListener(origin, forward, up);
	std::shared_ptr<Speaker> speaker = CreateSpeaker(tone);
	speaker->SetPosition(Vec3(5.0f, 0.0f, 0.0f));
	speaker->SetRange(50.0f);
	speaker->Play();
	const std::vector<double> rms = Rms(8192, 2);
	EXPECT_GT(rms[1], 2.0 * rms[0]) << rms[0] << " " << rms[1];

	// Up stays up: a source above is not heard as the one to the right.
	speaker->SetPosition(Vec3(-5.0f, 0.0f, 0.0f));
	Rms(1024, 2);
	const std::vector<double> left = Rms(8192, 2);
	EXPECT_GT(left[0], 2.0 * left[1]);
}

TEST_F(LoopbackTest, PlayPauseResumeStopAndCopy)
{
	Open(false);
	std::shared_ptr<Sound> tone = Synth("2 sine 1000");
	ASSERT_NE(tone, nullptr);

	std::shared_ptr<Speaker> empty = CreateSpeaker();
	empty->Play();
	EXPECT_EQ(empty->GetState(), SPEAKER_STOPPED);
	empty->Resume();
	EXPECT_EQ(empty->GetState(), SPEAKER_STOPPED);
	empty->Pause();
	EXPECT_EQ(empty->GetState(), SPEAKER_PAUSED);

	std::shared_ptr<Speaker> speaker = CreateSpeaker(tone);
	speaker->Play();
	Rms(SpeakerTestRate / 2, 1);
	speaker->Pause();
	EXPECT_EQ(speaker->GetState(), SPEAKER_PAUSED);
	EXPECT_NEAR(speaker->time, 0.5f, 0.05f);
	speaker->Resume();
	EXPECT_EQ(speaker->GetState(), SPEAKER_PLAYING);
	EXPECT_NEAR(speaker->GetTime(), 0.5f, 0.05f);
	speaker->Stop();
	EXPECT_EQ(speaker->GetState(), SPEAKER_STOPPED);
	EXPECT_EQ(speaker->time, 0.0f);

	speaker->SetLooping(true);
	speaker->SetPitch(2.0f);
	speaker->Play();
	std::shared_ptr<Speaker> copy = speaker->Copy();
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy->GetSource(), speaker->GetSource());
	EXPECT_EQ(copy->GetState(), SPEAKER_STOPPED);
	EXPECT_EQ(copy->sound, tone);
	EXPECT_TRUE(copy->looping);
	EXPECT_EQ(copy->GetPitch(), 2.0f);

	// A sound plays on one speaker of its own, kept between calls.
	std::shared_ptr<Speaker> own = tone->Play();
	ASSERT_NE(own, nullptr);
	EXPECT_EQ(tone->Play(), own);
	EXPECT_EQ(own->GetState(), SPEAKER_PLAYING);
}

TEST_F(LoopbackTest, ReverbSendsLeaveATail)
{
	Open(false);
	ASSERT_TRUE(Platform::Audio::HasEffects());
	std::shared_ptr<Sound> click = Synth("0.01 square 100");
	ASSERT_NE(click, nullptr);
	const auto file = scratch.path / "hall.json";
	std::ofstream(file) << R"({"audioFilter": {"type": 32768, "DecayTime": 2.5, "Gain": 0.9}})";

	// The tail after the click's 10 ms: silent dry, audible through a reverb, be it a filter on
	// send 0 or a slot carrying a reverb preset.
	auto tail = [&](const std::function<void(Speaker&)>& route) {
		std::shared_ptr<Speaker> speaker = CreateSpeaker(click);
		route(*speaker);
		speaker->Play();
		Rms(SpeakerTestRate / 10, 1);
		const double rms = Rms(SpeakerTestRate / 10, 1)[0];
		speaker->Stop();
		return rms;
	};
	EXPECT_LT(tail([](Speaker&) {}), 1e-6);

	std::shared_ptr<AudioFilter> hall = LoadAudioFilter(Wide(file), LOAD_QUIET);
	ASSERT_NE(hall, nullptr);
	EXPECT_GT(tail([&](Speaker& s) { s.SetFilter(hall, 0); }), 1e-3);

	const uint32_t preset = CreateReverbEffect(ReverbProperties());
	ASSERT_NE(preset, 0u);
	const uint32_t slot = Platform::Audio::CreateEffectSlot(preset);
	ASSERT_NE(slot, 0u);
	EXPECT_GT(tail([&](Speaker& s) {
		s.SetFilter(hall, 0);
		Platform::Audio::SetSourceSend(s.GetSource(), 0, slot);
	}), 1e-3);
	Platform::Audio::DeleteEffectSlot(slot);
	Platform::Audio::DeleteEffect(preset);

	// A send the device does not have changes nothing.
	std::shared_ptr<Speaker> speaker = CreateSpeaker(click);
	const int32_t sends = Platform::Audio::AuxiliarySends();
	ASSERT_GT(sends, 0);
	speaker->SetFilter(hall, sends);
	speaker->SetFilter(hall, -1);
	EXPECT_TRUE(speaker->sends.empty());
	speaker->SetFilter(hall, sends - 1);
	ASSERT_EQ(speaker->sends.size(), size_t(sends));
	EXPECT_EQ(speaker->sends.back(), hall);
}
