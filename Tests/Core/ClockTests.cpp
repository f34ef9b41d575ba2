#include <gtest/gtest.h>

#include <cmath>

#include <Orvex.h>
#include <Classes/Core/Clock.h>

using namespace Orvex;

namespace
{
	// A clock that moves only when read (by step) or slept on.
	struct FakeTime
	{
		uint64_t now = 0;
		uint64_t step = 0;
		uint64_t slept = 0;
		uint64_t reads = 0;
	};

	FakeTime fake;

	uint64_t FakeMicroseconds()
	{
		++fake.reads;
		const uint64_t value = fake.now;
		fake.now += fake.step;
		return value;
	}

	void FakeSleep(uint32_t milliseconds)
	{
		fake.slept += milliseconds;
		fake.now += uint64_t(milliseconds) * 1000;
	}

	class ClockTest : public testing::Test
	{
	protected:
		std::shared_ptr<Core::Clock> Make(int32_t rate, uint64_t startmicroseconds, uint64_t step = 0)
		{
			fake = FakeTime();
			fake.now = startmicroseconds;
			fake.step = step;
			auto clock = Core::CreateClock(rate);
			clock->SetTimeSource(&FakeMicroseconds, &FakeSleep);
			return clock;
		}
	};
}

TEST_F(ClockTest, FirstUpdateTakesTheTime)
{
	auto clock = Make(60, 1000000);
	EXPECT_EQ(clock->GetTime(), 0u);
	EXPECT_FLOAT_EQ(clock->GetSpeed(), 1.0f);
	clock->Update(30);
	EXPECT_EQ(clock->GetTime(), 1000u);
	EXPECT_FLOAT_EQ(clock->GetSpeed(), 2.0f);
	// Without a target rate there is no nominal frame: speed 1, not a division by zero.
	for (int32_t rate : {0, -5})
	{
		auto unlimited = Make(rate, 1000000);
		unlimited->Update();
		EXPECT_FLOAT_EQ(unlimited->GetSpeed(), 1.0f);
		EXPECT_FALSE(std::isinf(unlimited->GetSpeed()));
	}
	// A source that starts at 0: the second update is a frame, not another first update.
	auto fromzero = Make(0, 0);
	fromzero->Update();
	fake.now += 5000;
	fromzero->Update();
	EXPECT_NEAR(fromzero->GetSpeed(), 0.3f, 1e-6);
	EXPECT_EQ(fromzero->GetTime(), 5u);
}

TEST_F(ClockTest, AShortFrameWaitsForTheFrameEndMostlyAsleep)
{
	auto clock = Make(60, 1000000, 10);
	clock->Update();
	for (int frame = 1; frame <= 5; ++frame)
	{
		fake.now += 5000;
		const uint64_t before = fake.slept;
		clock->Update();
		const double end = 1000.0 + frame * 1000.0 / 60.0;
		// The time is the scheduled end of the frame, so frames do not drift.
		EXPECT_EQ(clock->GetTime(), uint64_t(end));
		EXPECT_FLOAT_EQ(clock->GetSpeed(), 1.0f);
		EXPECT_GE(double(fake.now) / 1000.0, end);
		// About 11.67 ms were left: most of it slept, at most about a millisecond spun.
		EXPECT_GE(fake.slept - before, 10u);
		EXPECT_LT(double(fake.now) / 1000.0, end + 0.1);
	}
}

TEST_F(ClockTest, ALongFrameDoesNotWait)
{
	auto clock = Make(60, 1000000);
	clock->Update();
	fake.now += 40000;
	clock->Update();
	EXPECT_EQ(clock->GetTime(), 1040u);
	EXPECT_NEAR(clock->GetSpeed(), 2.4f, 1e-5);
	EXPECT_EQ(fake.slept, 0u);
}

TEST_F(ClockTest, WithoutARateTimeMovesInWholeMilliseconds)
{
	auto clock = Make(0, 1000300);
	clock->Update();
	EXPECT_EQ(clock->GetTime(), 1000u);
	fake.now += 7600;
	clock->Update();
	EXPECT_NEAR(clock->GetSpeed(), 7.6 * 0.06, 1e-5);
	// 1000.3 + 7 whole milliseconds; the 0.6 is carried into the next frame.
	EXPECT_EQ(clock->GetTime(), 1007u);
	fake.now += 400;
	clock->Update();
	EXPECT_NEAR(clock->GetSpeed(), 1.0 * 0.06, 1e-5);
	EXPECT_EQ(clock->GetTime(), 1008u);
	EXPECT_EQ(fake.slept, 0u);
}

TEST_F(ClockTest, PausedTimeIsNotElapsedTime)
{
	auto clock = Make(0, 1000000);
	clock->Update();
	fake.now += 10000;
	clock->Pause();
	EXPECT_TRUE(clock->GetPaused());
	fake.now += 500000;
	clock->Pause();
	fake.now += 1000;
	clock->Resume();
	EXPECT_FALSE(clock->GetPaused());
	clock->Resume();
	fake.now += 10000;
	clock->Update();
	EXPECT_NEAR(clock->GetSpeed(), 20.0 * 0.06, 1e-4);
}

TEST_F(ClockTest, UpdateWithARateWhilePausedChangesNothing)
{
	auto clock = Make(0, 1000000);
	clock->Update();
	clock->Pause();
	fake.now += 5000;
	clock->Update(30);
	EXPECT_EQ(clock->GetRate(), 0);
	EXPECT_EQ(clock->GetTime(), 1000u);
	// The plain form updates even while paused.
	clock->Update();
	EXPECT_EQ(clock->GetTime(), 1005u);
}

TEST(Clock, TheSystemClockPacesALoop)
{
	auto clock = Core::CreateClock(100);
	clock->Update();
	const uint64_t first = clock->GetTime();
	for (int i = 0; i < 5; ++i) clock->Update();
	// Five frames of 10 ms each end no sooner than 50 ms later.
	EXPECT_GE(clock->GetTime() - first, 49u);
}
