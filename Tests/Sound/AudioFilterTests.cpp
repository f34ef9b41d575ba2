/*
 * Loads audio filters from small JSON files and checks which are accepted, what reaches the audio
 * library's effect and how the cache treats file names. Each test writes into its own scratch
 * directory, and loads run inside Captured, which collects what the loader prints. The sound
 * environment registered below serves the whole test program.
 */
#include <gtest/gtest.h>

#include "Classes/Assets/AudioFilter.h"
#include "Classes/Assets/Sound.h"
#include "Classes/Files/LoadFlags.h"
#include "Platform/Audio.h"
#include "SoundTestSupport.h"

using namespace Orvex;
using namespace SoundTest;

namespace
{
	// Registration happens during static initialization, before the tests run, and gtest takes
	// ownership of the object.
	[[maybe_unused]] testing::Environment* const AudioFilterTestsEnvironment = testing::AddGlobalTestEnvironment(new SoundEnvironment);

	// Every call overwrites the same file, so the default flag keeps a filter loaded earlier from
	// being returned for new contents.
	std::shared_ptr<AudioFilter> FilterOf(const ScratchDir& scratch, const std::string& json, int32_t flags = LOAD_NO_CACHE)
	{
		const auto file = scratch.path / "filter.json";
		std::ofstream(file) << json;
		std::shared_ptr<AudioFilter> filter;
		Captured([&] { filter = LoadAudioFilter(Wide(file), flags); });
		return filter;
	}
}

TEST(AudioFilterTest, TypesAndReverbKeys)
{
	ScratchDir scratch;
	struct Case
	{
		const char* json;
		bool loads;
	};
	// The type must be a JSON integer: 1 loads but 1.0 does not.
	const Case cases[] = {
		{R"({"audioFilter": {"type": 1}})", true},
		{R"({"audioFilter": {"type": 12}})", true},
		{R"({"audioFilter": {"type": 0}})", false},
		{R"({"audioFilter": {"type": 13}})", false},
		{R"({"audioFilter": {"type": 1.0}})", false},
		{R"({"audioFilter": {"type": -1}})", false},
		// The library does not offer a vocal morpher: refused rather than silent.
		{R"({"audioFilter": {"type": 7}})", false},
		{R"({"audioFilter": 1})", false},
		{R"({"type": 1})", false},
		{R"([1])", false},
		{R"({"audioFilter": {"type": 1)", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.json);
		std::shared_ptr<AudioFilter> filter = FilterOf(scratch, c.json);
		EXPECT_EQ(filter != nullptr, c.loads);
		if (filter)
		{
			EXPECT_NE(filter->GetEffect(), 0u);
			EXPECT_NE(filter->GetSlot(), 0u);
		}
	}

	// Unusable values do not spoil the rest: Density is text here, yet the filter loads and
	// DecayTime and Gain are applied.
	std::shared_ptr<AudioFilter> reverb = FilterOf(scratch, R"({"audioFilter": {"type": 32768, "DecayTime": 2.5, "Gain": 0.3, "Density": "thick", "DecayHFLimit": true, "ReflectionsPan": [0.5, 0, 0], "LateReverbPan": 0.25}})");
	ASSERT_NE(reverb, nullptr);
	const uint32_t effect = reverb->GetEffect();
	EXPECT_EQ(Platform::Audio::GetEffectType(effect), 0x8000);
	EXPECT_FLOAT_EQ(Platform::Audio::GetEffectFloat(effect, 6), 2.5f);
	EXPECT_FLOAT_EQ(Platform::Audio::GetEffectFloat(effect, 3), 0.3f);
	// Skipped: the library's defaults stay.
	EXPECT_FLOAT_EQ(Platform::Audio::GetEffectFloat(effect, 1), 1.0f);
	// Filters support neither copying nor reloading.
	EXPECT_EQ(reverb->Copy(), nullptr);
	EXPECT_FALSE(reverb->Reload(0));
}

TEST(AudioFilterTest, CacheUnderTheDisksSpelling)
{
	ScratchDir scratch;
	const auto file = scratch.path / "Hall.json";
	std::ofstream(file) << R"({"audioFilter": {"type": 1}})";
	std::shared_ptr<AudioFilter> first, other;
	// The name differs from the disk's only in case. The message repeats the name as asked, while
	// the filter's path takes the disk's spelling, so the next load finds the same object.
	const std::string printed = Captured([&] { first = LoadAudioFilter(Wide(scratch.path / "hall.JSON")); });
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->path, Wide(file));
	EXPECT_EQ(printed, "Loading audio filter \"" + (scratch.path / "hall.JSON").string() + "\"\n");
	EXPECT_EQ(LoadAudioFilter(Wide(file)), first);
	// Bypassing the cache gives a separate filter even while the cached one is alive.
	Captured([&] { other = LoadAudioFilter(Wide(file), LOAD_NO_CACHE); });
	ASSERT_NE(other, nullptr);
	EXPECT_NE(other, first);
	EXPECT_EQ(LoadAudioFilter(Wide(scratch.path / "missing.json")), nullptr);
}
