/*
 * Checks the event system: the bounded queue, the listeners that run before an event is queued,
 * and the pump that wakes a waiting thread for timers, descriptors and events from other threads.
 * EmitEvent offers an event to the matching listeners, and unless one of them consumes it the
 * event is queued for WaitEvent. Events from another thread are handed over and delivered when the
 * main thread peeks or waits. The engine is shared by the tests, so they draw fresh ids from
 * AllocEventId and the fixture empties the queue before each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include <Orvex.h>
#include <Platform/EventPump.h>

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	class EventTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// Peeking first brings in what is still pending, such as events handed over by a
			// thread, so that the flush after it drops those too.
			PeekEvent();
			FlushEvents();
		}

		static Platform::EventPump& Pump()
		{
			return GetGameEngine()->GetPump();
		}

		// WaitEvent, but a broken hand-off fails the test instead of hanging it.
		static Event WaitEventWithin(uint32_t ms)
		{
			// A fresh id cannot be mistaken for an event the test is waiting for.
			const int32_t timeout = AllocEventId();
			uint64_t timer = 0;
			timer = Pump().AddTimer(ms, [timeout] { EmitEvent(timeout); });
			Event event = WaitEvent();
			// Timers repeat, so this one has to go whether it fired or not; otherwise it would
			// keep emitting into later waits.
			Pump().RemoveTimer(timer);
			// ASSERT_NE would not compile here because it returns without a value. The caller
			// therefore still receives the timeout event after the failure is recorded.
			EXPECT_NE(event.id, timeout) << "nothing arrived within " << ms << " ms";
			return event;
		}

		static std::size_t QueuedCount()
		{
			return GetGameEngine()->events.size();
		}
	};

	// Plain callbacks take their state through the extra object.
	class Recorder : public Object
	{
	public:
		std::vector<std::string> calls;
		bool consume = false;
	};

	bool RecordAndPass(const Event& event, std::shared_ptr<Object> extra)
	{
		// The extra object arrives as a plain Object and the cast result is used directly, so this
		// function has to be registered together with a Recorder.
		auto recorder = extra->CastTo<Recorder>();
		recorder->calls.push_back("plain " + std::to_string(event.id));
		// Returning false consumes the event: later listeners are skipped and it is not queued.
		return !recorder->consume;
	}
}

TEST_F(EventTest, QueueKeepsTheNewestThousand)
{
	const int32_t id = AllocEventId();
	// Data runs from 0 to 1000, one event more than the queue holds. The oldest, 0, is pushed out,
	// so the first one read is 1.
	for (int n = 0; n < 1001; ++n) EmitEvent(id, nullptr, n);
	EXPECT_EQ(QueuedCount(), 1000u);
	const Event first = WaitEvent();
	EXPECT_EQ(first.data, 1);
	int last = first.data;
	while (PeekEvent())
	{
		const Event event = WaitEvent();
		EXPECT_EQ(event.data, last + 1);
		last = event.data;
	}
	EXPECT_EQ(last, 1000);
	EXPECT_FALSE(PeekEvent());
}

TEST_F(EventTest, RecordsCarryEveryField)
{
	auto source = std::make_shared<Object>();
	auto extra = std::make_shared<Object>();
	// The four numbers after the data are x, y, width and height, which come back as position (1,
	// 2) and size (3, 4).
	EmitEvent(EVENT_WINDOWDPICHANGED, source, 150, 1, 2, 3, 4, extra, u"text");
	const Event event = WaitEvent();
	EXPECT_EQ(event.id, EVENT_WINDOWDPICHANGED);
	EXPECT_EQ(event.source, source);
	EXPECT_EQ(event.data, 150);
	EXPECT_EQ(event.position, iVec2(1, 2));
	EXPECT_EQ(event.size, iVec2(3, 4));
	EXPECT_EQ(event.extra, extra);
	EXPECT_EQ(event.text, u"text");

	const Event empty;
	EXPECT_EQ(empty.id, EVENT_NONE);
	EXPECT_EQ(empty.source, nullptr);
	EXPECT_EQ(empty.position, iVec2());
	EXPECT_TRUE(empty.text.empty());
}

TEST_F(EventTest, WhichKeysAreConsulted)
{
	auto widget = std::make_shared<Object>();
	auto other = std::make_shared<Object>();
	auto recorder = std::make_shared<Recorder>();
	const int32_t id = AllocEventId();
	// Builds a listener that takes no arguments. It captures the name by value because the
	// parameter is gone by the time an event arrives.
	auto record = [recorder](std::string name) { return [recorder, name] { recorder->calls.push_back(name); }; };
	ListenEvent(0, nullptr, record("any id, any source"));
	ListenEvent(0, widget, record("any id, widget"));
	ListenEvent(id, nullptr, record("id, any source"));
	ListenEvent(id, widget, record("id, widget"));
	ListenEvent(id, other, record("id, other"));

	EmitEvent(id, widget);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"any id, any source", "any id, widget", "id, any source", "id, widget"}));
	recorder->calls.clear();
	// Listeners for every id hear only events with a source.
	EmitEvent(id);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"id, any source"}));
	recorder->calls.clear();
	// Here the event's own id equals the key for any id, so the specific and the general lookup
	// coincide. Each listener must still run once, not twice.
	EmitEvent(0, widget);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"any id, any source", "any id, widget"}));
	recorder->calls.clear();
	// Without a source the listener for any id still runs, because 0 is now the event's own id.
	EmitEvent(0);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"any id, any source"}));
	recorder->calls.clear();
	// Both calls in the list come from the widget action. The quit event has no source, so it adds
	// nothing.
	EmitEvent(EVENT_WIDGETACTION, widget);
	EmitEvent(EVENT_QUIT);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"any id, any source", "any id, widget"}));
	FlushEvents();
}

TEST_F(EventTest, ListenersRunInRegistrationOrderAndMayConsume)
{
	auto widget = std::make_shared<Object>();
	auto recorder = std::make_shared<Recorder>();
	const int32_t id = AllocEventId();
	// A specific listener registered first runs before a later one for every source.
	ListenEvent(id, widget, RecordAndPass, recorder);
	// This form gets no event and returns nothing, so it always lets the event pass on. The next
	// form takes the event and decides with its return value.
	ListenEvent(id, nullptr, [recorder] { recorder->calls.push_back("callable"); });
	ListenEvent(id, nullptr, [recorder](const Event&) {
		recorder->calls.push_back("function");
		return true;
	});
	ListenEvent(id, widget, [recorder] { recorder->calls.push_back("second on widget"); });

	EmitEvent(id, widget);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"plain " + std::to_string(id), "callable", "function", "second on widget"}));
	EXPECT_EQ(QueuedCount(), 1u);
	FlushEvents();

	// Consumed: later listeners do not run and nothing is queued.
	recorder->calls.clear();
	recorder->consume = true;
	EmitEvent(id, widget);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"plain " + std::to_string(id)}));
	EXPECT_EQ(QueuedCount(), 0u);

	// Without a source only the every-source listeners run; the function consumes.
	const int32_t other = AllocEventId();
	recorder->calls.clear();
	ListenEvent(other, nullptr, [recorder] { recorder->calls.push_back("callable cannot consume"); });
	ListenEvent(other, nullptr, [recorder](const Event&) {
		recorder->calls.push_back("function consumes");
		return false;
	});
	EmitEvent(other);
	EXPECT_EQ(recorder->calls, (std::vector<std::string>{"callable cannot consume", "function consumes"}));
	EXPECT_EQ(QueuedCount(), 0u);

	// Delivery without queueing: listeners only.
	const int32_t quiet = AllocEventId();
	EmitEvent(Event(quiet, nullptr, 0, iVec2(), iVec2(), nullptr, WString()), false);
	EXPECT_FALSE(PeekEvent());
}

TEST_F(EventTest, ListenerAddedDuringDeliveryWaitsForTheNextEvent)
{
	const int32_t id = AllocEventId();
	auto count = std::make_shared<int>(0);
	// The first event finds only the outer listener, which adds a counting one. The second event
	// runs that one and adds another, which waits in turn, so the count is 1 and not 2.
	ListenEvent(id, nullptr, [id, count] { ListenEvent(id, nullptr, [count] { ++*count; }); });
	EmitEvent(id);
	EXPECT_EQ(*count, 0);
	EmitEvent(id);
	EXPECT_EQ(*count, 1);
}

TEST_F(EventTest, ListenersOfExpiredSourcesArePruned)
{
	auto* engine = GetGameEngine();
	const int32_t id = AllocEventId();
	auto keeper = std::make_shared<Object>();
	auto calls = std::make_shared<int>(0);
	ListenEvent(id, keeper, [calls] { ++*calls; });
	// Each source dies at the end of its pass and leaves an expired entry behind. No event is
	// emitted before the size is checked, so the pruning has to happen while listeners are being
	// added.
	for (int n = 0; n < 5000; ++n)
	{
		auto shortlived = std::make_shared<Object>();
		ListenEvent(id, shortlived, [calls] { ++*calls; });
	}
	EXPECT_LT(engine->listeners[id].size(), 200u);
	// The keeper is still alive, so its listener must have survived the pruning, while none of the
	// expired ones may run.
	EmitEvent(id, keeper);
	EXPECT_EQ(*calls, 1);
}

TEST_F(EventTest, PeekNeverRemovesWaitReturnsOldestFirst)
{
	EXPECT_FALSE(PeekEvent());
	EXPECT_EQ(QueuedCount(), 0u);
	const int32_t id = AllocEventId();
	EmitEvent(id, nullptr, 1);
	EmitEvent(id, nullptr, 2);
	EXPECT_TRUE(PeekEvent());
	EXPECT_TRUE(PeekEvent());
	EXPECT_EQ(WaitEvent().data, 1);
	EXPECT_EQ(WaitEvent().data, 2);
	EXPECT_FALSE(PeekEvent());
}

TEST_F(EventTest, AllocEventIdCountsUpFrom100)
{
	const int32_t a = AllocEventId();
	const int32_t b = AllocEventId();
	// Only a lower bound can be checked, since the counter is shared and other tests may have
	// drawn ids before.
	EXPECT_GE(a, 100);
	EXPECT_EQ(b, a + 1);
}

TEST_F(EventTest, WaitEventWakesForATimer)
{
	const int32_t id = AllocEventId();
	int ticks = 0;
	uint64_t timer = 0;
	// The callback captures the timer variable by reference because its value is known only once
	// AddTimer has returned.
	timer = Pump().AddTimer(20, [&] {
		EmitEvent(id, nullptr, ++ticks);
		// The timer removes itself from inside its own callback on the third tick. The final count
		// of 0 also relies on WaitEventWithin having removed its own timers.
		if (ticks == 3) Pump().RemoveTimer(timer);
	});
	const auto start = std::chrono::steady_clock::now();
	for (int n = 1; n <= 3; ++n)
	{
		const Event event = WaitEventWithin(5000);
		EXPECT_EQ(event.id, id);
		EXPECT_EQ(event.data, n);
	}
	// Three periods have passed (the pump never wakes a timer early).
	EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
	EXPECT_EQ(Pump().GetTimerCount(), 0u);
}

TEST_F(EventTest, WaitEventWakesForAnEventFromAnotherThread)
{
	const int32_t id = AllocEventId();
	const int32_t listened = AllocEventId();
	auto heardon = std::make_shared<std::thread::id>();
	// Notes the thread the listener runs on. The event is emitted by the worker, but the listener
	// must run on the main thread, which is the one that waits.
	ListenEvent(id, nullptr, [heardon] { *heardon = std::this_thread::get_id(); });
	auto heard = std::make_shared<int>(0);
	auto worker = CreateThread([id, listened, heard] {
		std::this_thread::sleep_for(30ms);
		// Sent before the listener below is registered, so it is queued but not heard. That is why
		// the count ends at 1 although two such events arrive.
		EmitEvent(listened, nullptr, 1);
		// Registered from here, it joins the main thread's table before the next event arrives.
		ListenEvent(listened, nullptr, [heard] { ++*heard; });
		EmitEvent(listened, nullptr, 2);
		EmitEvent(id, nullptr, 7);
	});
	std::vector<int> data;
	for (int n = 0; n < 3; ++n) data.push_back(WaitEventWithin(5000).data);
	EXPECT_EQ(data, (std::vector<int>{1, 2, 7}));
	EXPECT_EQ(*heard, 1);
	EXPECT_EQ(*heardon, std::this_thread::get_id());
	worker->Wait();
}

TEST_F(EventTest, PumpServicesRegisteredDescriptors)
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	const int32_t id = AllocEventId();
	// The pump runs this callback on the waiting main thread once the pipe has data. The byte
	// written by the other thread becomes the event's data, so the wait returns 42.
	Pump().Watch(fds[0], [fd = fds[0], id] {
		char byte;
		if (read(fd, &byte, 1) == 1) EmitEvent(id, nullptr, byte);
	});
	auto writer = CreateThread([fd = fds[1]] {
		std::this_thread::sleep_for(20ms);
		const char byte = 42;
		EXPECT_EQ(write(fd, &byte, 1), 1);
	});
	const Event event = WaitEventWithin(5000);
	EXPECT_EQ(event.id, id);
	EXPECT_EQ(event.data, 42);
	// Stop watching before closing, because the system may give a closed descriptor's number to
	// something else.
	Pump().Unwatch(fds[0]);
	close(fds[0]);
	close(fds[1]);
}

TEST_F(EventTest, HandOverIsBoundedWhileTheMainThreadDoesNotPump)
{
	const int32_t id = AllocEventId();
	auto heard = std::make_shared<int>(0);
	auto first = std::make_shared<int>(-1);
	ListenEvent(id, nullptr, [heard, first](const Event& event) {
		if (++*heard == 1) *first = event.data;
		return true;
	});
	// Waiting for the worker blocks the main thread, so nothing is delivered while the 70000
	// events pile up in the hand-over.
	CreateThread([id] {
		for (int n = 0; n < 70000; ++n) EmitEvent(id, nullptr, n);
	})->Wait();
	// A single peek delivers the whole backlog, running the listener for every event that was
	// kept.
	PeekEvent();
	// The oldest were dropped; the newest reached the listeners and the queue.
	EXPECT_EQ(*heard, 65536);
	// The hand-over keeps the newest 65536, so data 0 to 4463 is lost and the first one heard is
	// 4464.
	EXPECT_EQ(*first, 70000 - 65536);
	// The second limit applies after delivery: of the 65536 events heard, the queue keeps the
	// newest 1000, with data 69000 to 69999.
	EXPECT_EQ(QueuedCount(), 1000u);
	int last = -1;
	while (PeekEvent()) last = WaitEvent().data;
	EXPECT_EQ(last, 69999);
}
