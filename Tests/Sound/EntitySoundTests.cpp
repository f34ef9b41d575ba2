#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Assets/Sound.h"
#include "Classes/Assets/Speaker.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Physics/Collider.h"
#include "Classes/SceneObjects/Camera.h"
#include "Classes/Files/LoadFlags.h"
#include "Platform/Audio.h"
#include "SoundTestSupport.h"

using namespace Orvex;
using namespace SoundTest;

namespace
{
	[[maybe_unused]] testing::Environment* const EntitySoundTestsEnvironment = testing::AddGlobalTestEnvironment(new SoundEnvironment);

	constexpr int32_t EntitySoundTestRate = 44100;

	// Entities in a world, heard through a fresh loopback device with the listener at the origin.
	class EntitySoundTest : public testing::Test
	{
	protected:
		ScratchDir scratch;
		std::shared_ptr<World> world;

		void SetUp() override
		{
			ShutdownSound();
			Platform::Audio::UseLoopback(EntitySoundTestRate, true);
			ASSERT_TRUE(InitializeSound());
			world = CreateWorld();
		}

		void TearDown() override
		{
			world.reset();
			ShutdownSound();
			Platform::Audio::UseLoopback(0, true);
		}

		// A 16-bit sound of that many channels from sox, seconds long.
		std::shared_ptr<Sound> Tone(int channels, const char* seconds)
		{
			const auto file = scratch.path / ("tone" + std::to_string(channels) + ".wav");
			const std::string command = "sox -q -n -r 44100 -c " + std::to_string(channels) + " -b 16 '" + file.string() + "' synth " + seconds +
				" sine 440 2>/dev/null";
			if (std::system(command.c_str()) != 0) return nullptr;
			return LoadSound(Wide(file), LOAD_NO_CACHE | LOAD_QUIET);
		}

		// The RMS of the left and right channels over a quarter second of the mix, after the
		// mixer has taken up the latest changes.
		static std::pair<double, double> Channels()
		{
			std::vector<float> mix(std::size_t(EntitySoundTestRate / 4) * 2);
			EXPECT_TRUE(Platform::Audio::RenderLoopback(mix.data(), 1024));
			EXPECT_TRUE(Platform::Audio::RenderLoopback(mix.data(), EntitySoundTestRate / 4));
			double left = 0.0, right = 0.0;
			for (std::size_t i = 0; i < mix.size(); i += 2)
			{
				left += double(mix[i]) * mix[i];
				right += double(mix[i + 1]) * mix[i + 1];
			}
			return {std::sqrt(left * 2 / double(mix.size())), std::sqrt(right * 2 / double(mix.size()))};
		}
	};
}

// The world's listener entity carries the listener with each update: a sound on the camera's left
// is louder in the left channel, and in the right once the camera has turned round. Out-of-range
// checks measure from there too, so a sound far from the origin beside the camera is heard.
TEST_F(EntitySoundTest, TheListenerFollowsTheListenerEntity)
{
	const auto hum = Tone(1, "2");
	ASSERT_NE(hum, nullptr);
	auto camera = CreateCamera(world);
	camera->SetPosition(60.0f, 0.0f, 0.0f);
	camera->AssignWorldReference();
	EXPECT_EQ(world->listener.lock(), camera);
	world->Update(60, 0, 1, 1);
	float heard[3];
	Platform::Audio::GetListenerPosition(heard);
	EXPECT_EQ(Vec3(heard[0], heard[1], heard[2]), Vec3(60.0f, 0.0f, 0.0f));

	// 60 units from the origin, one from the camera: a mono one-shot with the usual range of 50.
	auto beside = CreatePivot(world);
	beside->SetPosition(59.0f, 0.0f, 0.0f);
	const auto speaker = beside->EmitSound(hum, 50.0f, 1.0f, 1.0f, false, true);
	ASSERT_NE(speaker, nullptr);
	const auto [left, right] = Channels();
	EXPECT_GT(left, 0.05);
	EXPECT_GT(left, 2.0 * right) << left << " " << right;

	// Turned round, with its scale and a tilt of the head that must not matter to left and right.
	camera->SetRotation(0.0f, 180.0f, 0.0f);
	camera->SetScale(3.0f);
	world->Update(60, 0, 1, 1);
	const auto [turnedLeft, turnedRight] = Channels();
	EXPECT_GT(turnedRight, 2.0 * turnedLeft) << turnedLeft << " " << turnedRight;

	// A listener entity that is gone leaves the listener where it was.
	camera.reset();
	world->Update(60, 0, 1, 1);
	Platform::Audio::GetListenerPosition(heard);
	EXPECT_EQ(Vec3(heard[0], heard[1], heard[2]), Vec3(60.0f, 0.0f, 0.0f));
}

// A speaker on a body moved by physics is given the body's velocity with each step's result.
TEST_F(EntitySoundTest, SpeakersOnAFallingBodyTakeItsVelocity)
{
	const auto hum = Tone(1, "1");
	ASSERT_NE(hum, nullptr);
	world->SetGravity(0.0f, -10.0f, 0.0f);
	auto body = CreatePivot(world);
	body->SetPosition(0.0f, 50.0f, 0.0f);
	body->SetCollider(CreateBoxCollider(1, 1, 1));
	body->SetMass(1.0f);
	const auto speaker = body->EmitSound(hum, 0.0f, 1.0f, 1.0f, true);
	ASSERT_NE(speaker, nullptr);
	for (int n = 0; n < 10; ++n) world->Update(60, 0, 1, 1);
	EXPECT_LT(body->GetVelocity(true).y, -0.5f);
	EXPECT_EQ(speaker->velocity, body->GetVelocity(true));
}

TEST_F(EntitySoundTest, OnlyAMonoOneShotWithARangeIsSkippedOutOfReach)
{
	const auto mono = Tone(1, "1");
	const auto stereo = Tone(2, "1");
	ASSERT_NE(mono, nullptr);
	ASSERT_NE(stereo, nullptr);
	ASSERT_EQ(stereo->channels, 2);
	auto parent = CreatePivot(world);
	parent->SetPosition(100.0f, 0.0f, 0.0f);
	auto entity = CreatePivot(world);
	// Near the origin locally, 100 away in the world: the distance is the world's.
	entity->SetParent(parent, false);
	struct Case
	{
		const char* what;
		std::shared_ptr<Sound> sound;
		float range;
		bool loop, skip, made;
	};
	const Case cases[] = {
		{"mono one-shot out of range", mono, 50.0f, false, true, false},
		{"mono one-shot, no skipping asked", mono, 50.0f, false, false, true},
		{"stereo", stereo, 50.0f, false, true, true},
		{"looping", mono, 50.0f, true, true, true},
		{"range 0", mono, 0.0f, false, true, true},
		{"mono one-shot within range", mono, 150.0f, false, true, true},
	};
	std::size_t held = 0;
	for (const Case& c : cases)
	{
		const auto speaker = entity->EmitSound(c.sound, c.range, 0.5f, 1.5f, c.loop, c.skip);
		EXPECT_EQ(speaker != nullptr, c.made) << c.what;
		if (!speaker) continue;
		++held;
		EXPECT_EQ(entity->speakers.size(), held) << c.what;
		EXPECT_EQ(speaker->GetState(), SPEAKER_PLAYING) << c.what;
		EXPECT_EQ(speaker->position, Vec3(100.0f, 0.0f, 0.0f)) << c.what;
		EXPECT_EQ(speaker->volume, 0.5f);
		EXPECT_EQ(speaker->pitch, 1.5f);
		EXPECT_EQ(speaker->range, c.range);
		EXPECT_EQ(speaker->looping, c.loop);
		EXPECT_EQ(speaker->entity.lock(), entity);
	}
}

TEST_F(EntitySoundTest, SpeakersFollowTheEntityAndFinishedOnesLeaveAtTheNextMove)
{
	const auto blip = Tone(1, "0.05");
	const auto hum = Tone(1, "0.05");
	ASSERT_NE(blip, nullptr);
	auto entity = CreatePivot(world);
	const auto once = entity->EmitSound(blip, 0.0f);
	const auto looped = entity->EmitSound(hum, 0.0f, 1.0f, 1.0f, true);
	ASSERT_NE(once, nullptr);
	ASSERT_NE(looped, nullptr);
	entity->SetPosition(1.0f, 2.0f, 3.0f);
	EXPECT_EQ(entity->speakers.size(), 2u);
	EXPECT_EQ(once->position, Vec3(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(looped->position, Vec3(1.0f, 2.0f, 3.0f));

	// The one-shot runs out (a tenth of a second mixed); an entity that does not move keeps it.
	std::vector<float> mix(std::size_t(EntitySoundTestRate / 10) * 2);
	ASSERT_TRUE(Platform::Audio::RenderLoopback(mix.data(), EntitySoundTestRate / 10));
	EXPECT_FALSE(Platform::Audio::IsSourcePlaying(once->GetSource()));
	EXPECT_EQ(entity->speakers.size(), 2u);
	entity->SetPosition(2.0f, 2.0f, 3.0f);
	ASSERT_EQ(entity->speakers.size(), 1u);
	EXPECT_EQ(entity->speakers[0], looped);

	looped->Stop();
	entity->Move(0.0f, 1.0f, 0.0f);
	EXPECT_TRUE(entity->speakers.empty());
}
