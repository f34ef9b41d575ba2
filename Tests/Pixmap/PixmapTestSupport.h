#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/Files/Buffer.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Platform/Dialogs.h"

namespace PixmapTest
{
	// Runtime errors are expected here: never show them in a box.
	inline const bool noninteractive = (Orvex::Platform::SetInteractive(false), true);

	// The message of the runtime error the call raises, or "" when it returns.
	inline std::string ErrorOf(const std::function<void()>& call)
	{
		try
		{
			call();
		}
		catch (const std::runtime_error& error)
		{
			return error.what();
		}
		return "";
	}

	inline std::vector<uint8_t> Bytes(const std::shared_ptr<Orvex::Pixmap>& pixmap)
	{
		const auto* data = static_cast<const uint8_t*>(pixmap->pixels->GetData());
		return std::vector<uint8_t>(data, data + pixmap->pixels->GetSize());
	}

	inline void SetBytes(const std::shared_ptr<Orvex::Pixmap>& pixmap, const std::vector<uint8_t>& bytes)
	{
		ASSERT_EQ(bytes.size(), pixmap->pixels->GetSize());
		std::memcpy(pixmap->pixels->GetData(), bytes.data(), bytes.size());
	}

	inline std::shared_ptr<Orvex::Pixmap> PixmapOf(int32_t width, int32_t height, Orvex::TextureFormat format, const std::vector<uint8_t>& bytes)
	{
		auto pixmap = Orvex::CreatePixmap(width, height, format);
		if (pixmap) SetBytes(pixmap, bytes);
		return pixmap;
	}
}
