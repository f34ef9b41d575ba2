/*
 * Checks timers through the events they post to the main thread's queue. CreateTimer registers a
 * timer with the engine under the lowest free id, WaitEvent delivers its ticks, and dropping the
 * last reference ends them. The fixture empties the queue before each test, since a leftover tick
 * would upset the counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <Orvex.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Core/Timer.h>
#include <Platform/EventPump.h>

using namespace Orvex;

namespace
{
	// Every timer tick arriving through WaitEvent for the given time, per source.
	std::vector<Event> CollectTicks(std::chrono::milliseconds span, const std::shared_ptr<Timer>& keepalive)
	{
		std::vector<Event> ticks;
		const auto end = std::chrono::steady_clock::now() + span;
		// A timer that lives across the span ends the final WaitEvent in time.
		std::shared_ptr<Timer> stopper = CreateTimer(20);
		// The clock is read only between events, so the loop can overrun the span by one wait,
		// normally no more than the stopper's 20 ms.
		while (std::chrono::steady_clock::now() < end)
		{
			Event event = WaitEvent();
			if (event.id == EVENT_TIMERTICK && event.source != stopper) ticks.push_back(event);
		}
		return ticks;
	}

	class TimerTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			GetGameEngine();
			// Pumping first brings pending system events into the queue, where the flush can then
			// discard them.
			PeekEvent();
			FlushEvents();
		}
	};
}

TEST_F(TimerTest, FiftyMillisecondsGiveAboutTwentyTicksASecondWithoutADisplay)
{
	std::shared_ptr<Timer> timer = CreateTimer(50);
	ASSERT_NE(timer, nullptr);
	EXPECT_EQ(timer->interval, 50);
	const std::vector<Event> ticks = CollectTicks(std::chrono::milliseconds(1000), timer);
	// 1000 ms at 50 ms is nominally 20 ticks; the range of 10 to 30 allows for a busy machine.
	ASSERT_GE(ticks.size(), 10u);
	EXPECT_LE(ticks.size(), 30u);
	for (std::size_t i = 0; i < ticks.size(); ++i)
	{
		EXPECT_EQ(ticks[i].source, timer);
		// A tick's data is its running number from 1, so a lost or repeated tick shows up here.
		EXPECT_EQ(ticks[i].data, int32_t(i + 1));
	}
	EXPECT_EQ(timer->ticks, int32_t(ticks.size()));
}

TEST_F(TimerTest, IdsAreReusedAndADroppedTimerStopsTicking)
{
	Core::GameEngine* engine = GetGameEngine();
	std::shared_ptr<Timer> first = CreateTimer(30);
	std::shared_ptr<Timer> second = CreateTimer(30);
	ASSERT_TRUE(first && second);
	EXPECT_EQ(first->id, 1);
	EXPECT_EQ(second->id, 2);
	// Kept only to compare addresses; it must not be dereferenced once first is reset.
	const Timer* gone = first.get();
	first.reset();
	std::shared_ptr<Timer> third = CreateTimer(30);
	EXPECT_EQ(third->id, 1);
	// The engine's table holds weak references, so an entry does not keep its timer alive.
	EXPECT_EQ(engine->timers.at(1).lock(), third);
	third.reset();
	const std::vector<Event> ticks = CollectTicks(std::chrono::milliseconds(200), second);
	ASSERT_FALSE(ticks.empty());
	for (const Event& tick : ticks)
	{
		EXPECT_EQ(tick.source, second);
		EXPECT_NE(tick.source.get(), gone);
	}
}

TEST_F(TimerTest, OnlyTheMainThreadMakesTimers)
{
	std::shared_ptr<Timer> made;
	std::thread([&] { made = CreateTimer(10); }).join();
	EXPECT_EQ(made, nullptr);
	// A timer dropped on another thread is stopped on the main thread's next pump.
	std::shared_ptr<Timer> timer = CreateTimer(10);
	ASSERT_NE(timer, nullptr);
	const std::size_t before = GetGameEngine()->GetPump().GetTimerCount();
	// Moving the pointer into the lambda makes the other thread drop the last reference; mutable
	// is needed for the reset.
	std::thread([moved = std::move(timer)]() mutable { moved.reset(); }).join();
	PeekEvent();
	EXPECT_EQ(GetGameEngine()->GetPump().GetTimerCount(), before - 1);
}
