#include "PixelData.h"

#include "../Files/Buffer.h"

namespace Orvex
{
	PixelSource::PixelSource(const std::shared_ptr<Buffer>& buffer, uint64_t needed)
	{
		if (!buffer || buffer->GetSize() < needed) return;
		data = static_cast<const uint8_t*>(buffer->GetData());
		if (data == nullptr && needed != 0)
		{
			copy.resize(needed);
			buffer->PeekMem(0, copy.data(), needed);
			data = copy.data();
		}
	}

	PixelTarget::PixelTarget(const std::shared_ptr<Buffer>& buffer, uint64_t needed) : buffer(buffer), count(needed)
	{
		if (!buffer || buffer->GetSize() < needed) return;
		data = static_cast<uint8_t*>(buffer->GetData());
		if (data == nullptr && needed != 0)
		{
			scratch.resize(needed);
			buffer->PeekMem(0, scratch.data(), needed);
			data = scratch.data();
		}
	}

	void PixelTarget::Commit()
	{
		if (!scratch.empty()) buffer->PokeMem(0, scratch.data(), count);
	}
}
