#include "CullingThreadManager.h"

#include "../../Core/Clock.h"
#include "../../Core/GameEngine.h"
#include "../../Files/Print.h"
#include "../../Math/ConvexHull.h"
#include "../../Files/System.h"
#include "CullingBuffer.h"
#include "CullingWorld.h"
#include "VisibilityList.h"

namespace Orvex::Culling
{
	namespace
	{
		// Culling is never switched off; the flag travels with each list to the render side.
		constexpr bool CULLENABLED = true;
	}

	CullingThreadManager& GetCullingState()
	{
		Core::GameEngine* engine = GetGameEngine();
		Assert(engine != nullptr && engine->cullingmanager != nullptr);
		return *engine->cullingmanager;
	}

	CullingThreadManager::CullingThreadManager()
	{
		classname = "CullingThreadManager";
		resultmode = POLLEDRESULTS;
		clock = Core::CreateClock(30);
	}

	CullingThreadManager::~CullingThreadManager() = default;

	void CullingThreadManager::SetCullingData(int64_t frame, std::shared_ptr<CullingWorld> value, std::shared_ptr<CullingBuffer> target)
	{
		frameValue = frame;
		world = std::move(value);
		buffer = std::move(target);
	}

	void CullingThreadManager::SetTimeSource(MillisecondSource source, SleepFunction function)
	{
		milliseconds = source;
		sleep = function;
	}

	uint64_t CullingThreadManager::Now() const
	{
		return milliseconds != nullptr ? milliseconds() : uint64_t(Millisecs());
	}

	bool CullingThreadManager::Update(bool wait)
	{
		// Culling only has work once the scene has changed, so it always waits for commands.
		if (!ThreadManager::Update(true)) return false;
		++cycleCount;
		const uint64_t start = Now();
		if (world && buffer)
		{
			world->visibilityList.reset();
			for (const auto& child : world->children)
			{
				if (child) child->Update(buffer, world);
			}
			world->Update(buffer, nullptr);
			const std::shared_ptr<VisibilityList> list = world->visibilityList;
			list->cullEnabled = CULLENABLED;
			// Taken before the batches are built, so it counts the culling alone.
			list->stats.cullingtime = int32_t(uint32_t(Now() - start));
			list->Finalize();
			AddResult(list);
		}
		const uint64_t elapsed = Now() - start;
		if (elapsed < CYCLEMILLISECONDS)
		{
			const uint32_t rest = uint32_t(CYCLEMILLISECONDS - elapsed);
			if (sleep != nullptr) sleep(rest);
			else Sleep(int32_t(rest));
		}
		return true;
	}
}
