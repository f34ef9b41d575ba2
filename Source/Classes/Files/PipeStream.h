#pragma once

#include <cstdint>

#include "BufferStream.h"

namespace Orvex
{
	// A stream over one end of a child process's pipe. Reading ends pull every byte waiting in
	// the pipe into the buffer whenever the size is asked, which every read does first, so reads
	// see the output produced so far and never wait for the child. The writing end sends its
	// bytes straight into the pipe. The pipe belongs to the Process, which closes it; a detached
	// stream keeps the bytes it has pulled.
	class PipeStream : public BufferStream
	{
		int pipe = -1;

		void Pull();

	public:
		PipeStream(bool read, bool write);

		// The parent's end of the pipe; -1 when detached.
		int GetPipe() const;
		void SetPipe(int pipe);

		uint64_t GetSize() override;
		uint64_t Read(void* destination, uint64_t count) override;
		// 0 without a pipe; raises "Stream does not have write permission." on a reading end.
		// Otherwise blocks until the child's pipe has taken the bytes and answers how many it
		// took (0 when the child no longer reads).
		uint64_t Write(const void* source, uint64_t count) override;
		// Detaches the pipe; what was pulled stays readable.
		void Close() override;
	};
}
