#include "PipeStream.h"

#include <algorithm>

#include "../../Platform/Process.h"
#include "Buffer.h"
#include "FilesMessages.h"
#include "Print.h"

namespace Orvex
{
	PipeStream::PipeStream(bool read, bool write)
	{
		classname = "PipeStream";
		SetBuffer(CreateBuffer(0));
		SetPermissions(read, write);
	}

	int PipeStream::GetPipe() const
	{
		return pipe;
	}

	void PipeStream::SetPipe(int newpipe)
	{
		pipe = newpipe;
	}

	void PipeStream::Pull()
	{
		Buffer* buffer = HeldBuffer();
		if (pipe < 0 || !readpermission || buffer == nullptr) return;
		// Whatever is waiting goes straight behind the bytes already held, one read for all of
		// it: a small block per read made collecting a large output twice as slow.
		while (const uint64_t waiting = Platform::PipeBytesWaiting(pipe))
		{
			const uint64_t end = buffer->GetSize();
			buffer->Resize(end + waiting, true);
			auto* memory = static_cast<uint8_t*>(buffer->GetData());
			// Out of memory: the bytes cannot be kept, and pulling more would lose them as well.
			if (buffer->GetSize() != end + waiting || memory == nullptr) return;
			const int64_t got = Platform::ReadPipe(pipe, memory + end, waiting);
			buffer->Resize(end + static_cast<uint64_t>(std::max<int64_t>(got, 0)), false);
			if (got <= 0) return;
		}
	}

	uint64_t PipeStream::GetSize()
	{
		Pull();
		return BufferStream::GetSize();
	}

	uint64_t PipeStream::Read(void* destination, uint64_t count)
	{
		Pull();
		return BufferStream::Read(destination, count);
	}

	uint64_t PipeStream::Write(const void* source, uint64_t count)
	{
		if (pipe < 0) return 0;
		if (!writepermission) RuntimeError(FilesMessages::PipeNoWritePermission);
		if (count == 0) return 0;
		return Platform::WritePipe(pipe, source, count);
	}

	void PipeStream::Close()
	{
		pipe = -1;
	}
}
