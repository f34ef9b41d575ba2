#include "GameEngine.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "../../Platform/EventPump.h"
#include "../../Platform/Threads.h"
#include "IDSystem.h"
#include "Mutex.h"

namespace Orvex
{
	namespace Core
	{
		GameEngine::GameEngine() : printlock(CreateMutex()), eventids(CreateIDSystem()), pump(Platform::CreateEventPump())
		{
			classname = "GameEngine";
		}

		GameEngine::~GameEngine() = default;

		Platform::EventPump& GameEngine::GetPump()
		{
			return *pump;
		}

		bool GameEngine::IsMainThread() const
		{
			return Platform::IsMainThread();
		}
	}

	namespace
	{
		struct EngineSlot
		{
			std::atomic<Core::GameEngine*> engine{nullptr};
			std::mutex startlock;
			std::atomic<std::thread::id> starting{};
			// Never released: threads that outlive main may still print through the engine. The
			// orderly teardown at exit comes with the engine's start-up code.
			std::shared_ptr<Core::GameEngine>* owner = nullptr;
		};

		EngineSlot& Slot()
		{
			static EngineSlot slot;
			return slot;
		}
	}

	Core::GameEngine* GetGameEngine()
	{
		EngineSlot& slot = Slot();
		if (Core::GameEngine* engine = slot.engine.load(std::memory_order_acquire)) return engine;
		// Something the engine's own construction calls asks for it: not there yet.
		if (slot.starting.load() == std::this_thread::get_id()) return nullptr;
		std::lock_guard<std::mutex> guard(slot.startlock);
		if (Core::GameEngine* engine = slot.engine.load(std::memory_order_acquire)) return engine;
		slot.starting = std::this_thread::get_id();
		try
		{
			slot.owner = new std::shared_ptr<Core::GameEngine>(std::make_shared<Core::GameEngine>());
		}
		catch (...)
		{
			slot.starting = std::thread::id();
			throw;
		}
		slot.engine.store(slot.owner->get(), std::memory_order_release);
		slot.starting = std::thread::id();
		return slot.owner->get();
	}

	Core::GameEngine* FindGameEngine()
	{
		return Slot().engine.load(std::memory_order_acquire);
	}
}
