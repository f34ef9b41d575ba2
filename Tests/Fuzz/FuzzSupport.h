#pragma once

// Shared by the fuzz targets that run engine readers: nothing printed, no dialogs.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Print.h"
#include "Platform/Dialogs.h"

namespace FuzzSupport
{
	inline void Quiet()
	{
		static const bool once = [] {
			Orvex::SetPrintEnabled(false);
			Orvex::Platform::SetInteractive(false);
			return true;
		}();
		(void)once;
	}

	inline std::shared_ptr<Orvex::BufferStream> StreamOf(const uint8_t* data, size_t size)
	{
		auto buffer = Orvex::CreateBuffer(size);
		if (size > 0) std::memcpy(buffer->GetData(), data, size);
		return Orvex::CreateBufferStream(buffer);
	}
}
