#include "EventPump.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace Orvex::Platform
{
	EventPump::~EventPump() = default;

	namespace
	{
		using Clock = std::chrono::steady_clock;

		class LinuxEventPump : public EventPump
		{
			struct Timer
			{
				Clock::duration interval;
				Clock::time_point deadline;
				// Shared so a tick that removes its own timer does not destroy the running callback.
				std::shared_ptr<Callback> tick;
			};

			int wakefd = -1;
			std::mutex postlock;
			std::deque<Callback> posted;

			uint64_t nexttimer = 1;
			std::map<uint64_t, Timer> timers;
			struct Watched
			{
				std::shared_ptr<Callback> ready;
				std::function<bool()> pending;
			};
			std::map<int, Watched> watched;

		public:
			LinuxEventPump()
			{
				wakefd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
			}

			~LinuxEventPump() override
			{
				if (wakefd >= 0) close(wakefd);
			}

			void Post(Callback work) override
			{
				{
					std::lock_guard<std::mutex> guard(postlock);
					posted.push_back(std::move(work));
				}
				const uint64_t one = 1;
				// A full counter already means "wake up", so a failed write loses nothing.
				[[maybe_unused]] const ssize_t written = write(wakefd, &one, sizeof(one));
			}

			uint64_t AddTimer(uint32_t intervalms, Callback tick) override
			{
				// A zero interval would make every pump return at once.
				const auto interval = std::chrono::milliseconds(std::max<uint32_t>(intervalms, 1));
				const uint64_t id = nexttimer++;
				timers[id] = Timer{interval, Clock::now() + interval, std::make_shared<Callback>(std::move(tick))};
				return id;
			}

			void RemoveTimer(uint64_t id) override
			{
				timers.erase(id);
			}

			std::size_t GetTimerCount() const override
			{
				return timers.size();
			}

			void Watch(int fd, Callback ready, std::function<bool()> pending) override
			{
				watched[fd] = Watched{std::make_shared<Callback>(std::move(ready)), std::move(pending)};
			}

			void Unwatch(int fd) override
			{
				watched.erase(fd);
			}

			bool Pump(int32_t timeoutms) override
			{
				std::vector<pollfd> fds;
				fds.push_back({wakefd, POLLIN, 0});
				for (const auto& [fd, callback] : watched) fds.push_back({fd, POLLIN, 0});

				int wait = TimeUntilNextTimer(timeoutms);
				std::vector<int> buffered;
				for (const auto& [fd, entry] : watched)
				{
					if (entry.pending && entry.pending()) buffered.push_back(fd);
				}
				if (!buffered.empty()) wait = 0;
				{
					// Work left over (an item before it failed) must not wait for another wake-up.
					std::lock_guard<std::mutex> guard(postlock);
					if (!posted.empty()) wait = 0;
				}
				int ready = poll(fds.data(), fds.size(), wait);
				if (ready < 0 && errno != EINTR) ready = 0;

				bool serviced = false;
				if (ready > 0 && (fds[0].revents & POLLIN))
				{
					uint64_t count;
					[[maybe_unused]] const ssize_t got = read(wakefd, &count, sizeof(count));
				}
				// Posted work is taken every time: the wake-up may have been consumed by an earlier pump.
				serviced |= RunPosted();
				serviced |= RunTimers();
				for (std::size_t n = 1; n < fds.size(); ++n)
				{
					const bool readable = ready > 0 && (fds[n].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
					if (!readable && std::find(buffered.begin(), buffered.end(), fds[n].fd) == buffered.end()) continue;
					auto it = watched.find(fds[n].fd);
					// A callback before this one may have unwatched it.
					if (it == watched.end()) continue;
					auto callback = it->second.ready;
					(*callback)();
					serviced = true;
				}
				return serviced;
			}

		private:
			int TimeUntilNextTimer(int32_t timeoutms) const
			{
				if (timers.empty()) return timeoutms < 0 ? -1 : timeoutms;
				Clock::time_point nearest = Clock::time_point::max();
				for (const auto& [id, timer] : timers) nearest = std::min(nearest, timer.deadline);
				const auto now = Clock::now();
				if (nearest <= now) return 0;
				// Rounded up: waking a little early would only make the pump go round once more.
				auto ms = std::chrono::ceil<std::chrono::milliseconds>(nearest - now).count();
				if (timeoutms >= 0) ms = std::min<int64_t>(ms, timeoutms);
				return static_cast<int>(std::min<int64_t>(ms, 0x7fffffff));
			}

			bool RunPosted()
			{
				std::deque<Callback> work;
				{
					std::lock_guard<std::mutex> guard(postlock);
					work.swap(posted);
				}
				for (std::size_t n = 0; n < work.size(); ++n)
				{
					try
					{
						work[n]();
					}
					catch (...)
					{
						// What a failing item left undone still runs at the next pump, in order.
						std::lock_guard<std::mutex> guard(postlock);
						posted.insert(posted.begin(), std::make_move_iterator(work.begin() + n + 1), std::make_move_iterator(work.end()));
						throw;
					}
				}
				return !work.empty();
			}

			bool RunTimers()
			{
				const auto now = Clock::now();
				std::vector<uint64_t> due;
				for (const auto& [id, timer] : timers)
				{
					if (timer.deadline <= now) due.push_back(id);
				}
				for (uint64_t id : due)
				{
					// An earlier tick may have removed this timer.
					auto it = timers.find(id);
					if (it == timers.end()) continue;
					Timer& timer = it->second;
					timer.deadline += timer.interval;
					if (timer.deadline <= now) timer.deadline = now + timer.interval;
					auto tick = timer.tick;
					(*tick)();
				}
				return !due.empty();
			}
		};
	}

	std::unique_ptr<EventPump> CreateEventPump()
	{
		return std::make_unique<LinuxEventPump>();
	}
}
