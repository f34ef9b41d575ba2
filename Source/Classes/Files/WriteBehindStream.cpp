#include "WriteBehindStream.h"

#include <cstring>

#include "FilesMessages.h"
#include "Print.h"
#include "Platform/FileSystem.h"

namespace Orvex
{
	namespace
	{
		// Large enough that each block costs the thread one write and one write-back request, small
		// enough that the first block goes out early.
		constexpr std::size_t WRITE_BEHIND_BLOCK = std::size_t(4) << 20;
		// How far the writer may run ahead of the system before it waits.
		constexpr std::size_t WRITE_BEHIND_LIMIT = std::size_t(8) * WRITE_BEHIND_BLOCK;
	}

	WriteBehindStream::WriteBehindStream(std::FILE* file, const WString& path)
	{
		AttachFile(file, false, true, path);
		worker = std::thread([this] { Run(); });
	}

	WriteBehindStream::~WriteBehindStream()
	{
		// Nothing may be thrown here: a failure the owner did not flush for is lost with it.
		Stop();
	}

	void WriteBehindStream::Run()
	{
		std::unique_lock<std::mutex> guard(lock);
		for (;;)
		{
			wake.wait(guard, [this] { return stopping || !queue.empty(); });
			if (queue.empty()) return;
			Block block = std::move(queue.front());
			queue.pop_front();
			busy = true;
			const bool skip = failed;
			guard.unlock();
			bool ok = true;
			if (!skip)
			{
				ok = fwrite_unlocked(block.bytes.data(), 1, block.bytes.size(), file) == block.bytes.size() && std::fflush(file) == 0;
				// Started now, the write-back of these bytes runs beside the next ones, and the
				// closing sync has little left to wait for.
				if (ok) Platform::StartWriteBack(file, written, block.bytes.size());
				written += block.bytes.size();
			}
			const std::size_t size = block.bytes.size();
			block.bytes.clear();
			guard.lock();
			if (!ok) failed = true;
			pending -= size;
			busy = false;
			spare.push_back(std::move(block));
			drained.notify_all();
		}
	}

	void WriteBehindStream::Hand()
	{
		if (filling.bytes.empty()) return;
		std::unique_lock<std::mutex> guard(lock);
		drained.wait(guard, [this] { return pending < WRITE_BEHIND_LIMIT || failed; });
		pending += filling.bytes.size();
		queue.push_back(std::move(filling));
		filling = Block();
		if (!spare.empty())
		{
			filling = std::move(spare.back());
			spare.pop_back();
		}
		wake.notify_one();
	}

	void WriteBehindStream::Drain()
	{
		Hand();
		std::unique_lock<std::mutex> guard(lock);
		drained.wait(guard, [this] { return queue.empty() && !busy; });
	}

	void WriteBehindStream::Stop()
	{
		if (!worker.joinable()) return;
		Hand();
		{
			std::lock_guard<std::mutex> guard(lock);
			stopping = true;
		}
		wake.notify_one();
		worker.join();
	}

	void WriteBehindStream::RaiseIfFailed()
	{
		bool refused = false;
		{
			std::lock_guard<std::mutex> guard(lock);
			refused = failed;
		}
		if (refused) RuntimeError(FilesMessages::WriteError);
	}

	uint64_t WriteBehindStream::Write(const void* source, uint64_t count)
	{
		if (count == 0) return 0;
		if (!writepermission) RuntimeError(FilesMessages::NoWritePermission);
		if (file == nullptr) RuntimeError(FilesMessages::StreamClosed);
		RaiseIfFailed();
		const char* bytes = static_cast<const char*>(source);
		uint64_t left = count;
		while (left > 0)
		{
			if (filling.bytes.capacity() < WRITE_BEHIND_BLOCK) filling.bytes.reserve(WRITE_BEHIND_BLOCK);
			const std::size_t room = WRITE_BEHIND_BLOCK - filling.bytes.size();
			const std::size_t taken = std::size_t(std::min<uint64_t>(room, left));
			filling.bytes.insert(filling.bytes.end(), bytes, bytes + taken);
			bytes += taken;
			left -= taken;
			if (filling.bytes.size() == WRITE_BEHIND_BLOCK) Hand();
		}
		position += count;
		if (position > size) size = position;
		return count;
	}

	void WriteBehindStream::Flush()
	{
		Assert(file != nullptr);
		Drain();
		RaiseIfFailed();
		Stream::Flush();
	}

	void WriteBehindStream::Seek(uint64_t newposition)
	{
		Drain();
		RaiseIfFailed();
		Stream::Seek(newposition);
		std::lock_guard<std::mutex> guard(lock);
		written = position;
	}

	void WriteBehindStream::Close()
	{
		if (file == nullptr) return;
		Stop();
		bool refused = false;
		{
			std::lock_guard<std::mutex> guard(lock);
			refused = failed;
		}
		Stream::Close();
		if (refused) RuntimeError(FilesMessages::WriteError);
	}
}
