#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class RenderPipeline;

	// Threads of the device that make prepared pipelines ahead of their first draw, so that the
	// render thread finds them made (or being made) instead of compiling one after another in
	// the middle of a frame. The queue holds pipelines weakly: one its shader let go is skipped.
	// Queue, Settle and Stop are for the render thread; threads start with the first queued
	// pipeline.
	class RenderPipelineBuilder : public Object
	{
	public:
		explicit RenderPipelineBuilder(int32_t threads);
		~RenderPipelineBuilder() override;

		void Queue(const std::shared_ptr<RenderPipeline>& pipeline);
		// Takes every queued pipeline off the queue (the render thread makes them when it asks
		// for them) and waits for those being made: the shader modules they read may go next.
		void Settle();
		// Settle, then ends the threads; the device calls it before it goes.
		void Stop();
		// Pipelines queued and not yet taken by a thread.
		size_t GetQueued();

	private:
		std::mutex mutex;
		std::condition_variable wake;
		std::condition_variable idle;
		std::deque<std::weak_ptr<RenderPipeline>> queue;
		std::vector<std::thread> threads;
		int32_t threadcount = 0;
		int32_t busy = 0;
		bool stopping = false;

		void Work();
	};
}
