#include "RenderPipelineBuilder.h"

#include <system_error>

#include "../../../Platform/Threads.h"
#include "RenderPipeline.h"

namespace Orvex::Render
{
	RenderPipelineBuilder::RenderPipelineBuilder(int32_t threads) : threadcount(threads)
	{
		classname = "RenderPipelineBuilder";
	}

	RenderPipelineBuilder::~RenderPipelineBuilder()
	{
		Stop();
	}

	void RenderPipelineBuilder::Queue(const std::shared_ptr<RenderPipeline>& pipeline)
	{
		if (!pipeline || pipeline->IsMade()) return;
		std::lock_guard<std::mutex> lock(mutex);
		if (stopping) return;
		queue.push_back(pipeline);
		if (threads.size() < size_t(threadcount) && threads.size() < queue.size() + size_t(busy))
		{
			// Without a thread the pipelines wait in the queue until drawn, and are made then.
			try
			{
				threads.emplace_back([this] { Work(); });
			}
			catch (const std::system_error&)
			{
			}
		}
		wake.notify_one();
	}

	size_t RenderPipelineBuilder::GetQueued()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return queue.size();
	}

	void RenderPipelineBuilder::Settle()
	{
		std::unique_lock<std::mutex> lock(mutex);
		queue.clear();
		idle.wait(lock, [this] { return busy == 0; });
	}

	void RenderPipelineBuilder::Stop()
	{
		{
			std::unique_lock<std::mutex> lock(mutex);
			stopping = true;
			queue.clear();
			wake.notify_all();
		}
		for (auto& thread : threads) thread.join();
		threads.clear();
	}

	void RenderPipelineBuilder::Work()
	{
		// The work is the render thread's, done early: at its priority, or on a busy machine the
		// frame that waits for it waits for the scheduler instead.
		Platform::SetThreadPriority(Platform::CurrentThreadId(), 1);
		std::unique_lock<std::mutex> lock(mutex);
		for (;;)
		{
			wake.wait(lock, [this] { return stopping || !queue.empty(); });
			if (stopping) return;
			std::shared_ptr<RenderPipeline> pipeline = queue.front().lock();
			queue.pop_front();
			if (!pipeline || !pipeline->Claim()) continue;
			++busy;
			lock.unlock();
			// A pipeline Vulkan refuses here is left unmade: the render thread makes it again
			// when it draws with it, and the error is raised there, where it is handled.
			try
			{
				pipeline->Make();
			}
			catch (...)
			{
			}
			pipeline.reset();
			lock.lock();
			--busy;
			if (busy == 0) idle.notify_all();
		}
	}
}
