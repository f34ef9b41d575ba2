#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Stream.h"

namespace Orvex
{
	// A write-only file stream whose bytes are copied into blocks and written by a thread of its
	// own, which also starts the system's write-back of each block, so that the writer goes on
	// making the next bytes while the system copies and stores the last ones. A scene save spends
	// as long handing its companion's bytes to the system as making its document; this lets the two
	// overlap. Positions and sizes are the writer's, as if every byte had gone out. A write the
	// system refused raises "Stream write error." at the next write, flush, seek or close; the
	// bytes after it are dropped. Anything but writing waits for the thread to catch up first.
	class WriteBehindStream : public Stream
	{
		struct Block
		{
			std::vector<char> bytes;
		};

		std::mutex lock;
		std::condition_variable wake;
		std::condition_variable drained;
		std::deque<Block> queue;
		// Written blocks kept for reuse, so a long write does not take fresh memory for each.
		std::vector<Block> spare;
		// The bytes in queued blocks and the one being written: the writer waits above a limit.
		std::size_t pending = 0;
		bool busy = false;
		bool stopping = false;
		bool failed = false;
		// Where in the file the thread writes next; only the thread moves it while it runs.
		uint64_t written = 0;
		Block filling;
		std::thread worker;

		void Run();
		void Hand();
		// Hands the block being filled and waits until the thread has written everything.
		void Drain();
		void Stop();
		void RaiseIfFailed();

	public:
		// Takes ownership of a file open for writing at its start.
		WriteBehindStream(std::FILE* file, const WString& path);
		~WriteBehindStream() override;

		void Seek(uint64_t position) override;
		void Close() override;
		uint64_t Write(const void* source, uint64_t count) override;
		void Flush() override;
	};
}
