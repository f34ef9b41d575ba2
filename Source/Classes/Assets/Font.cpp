#include "Font.h"

#include <cmath>
#include <vector>

#include "../../Platform/FontFace.h"
#include "../Core/Unicode.h"
#include "../Files/File.h"
#include "../Files/Stream.h"

namespace Orvex
{
	namespace
	{
		// Larger than any font file; a stream beyond it is not read into memory.
		constexpr uint64_t MAXFONTBYTES = 64ull * 1024 * 1024;
	}

	Font::Font(std::shared_ptr<Platform::FontFace> face) : face(std::move(face))
	{
		classname = "Font";
	}

	Font::~Font() = default;

	float Font::GetHeight(float size)
	{
		if (face == nullptr || !(size > 0)) return 0;
		return float(face->GetMetrics(size).height);
	}

	int32_t Font::GetTextWidth(const WString& text, float size)
	{
		if (face == nullptr || !(size > 0)) return 0;
		return int32_t(std::lround(face->MeasureText(Utf16ToUtf8(text), size)));
	}

	FontHandle Font::GetFontHandle(int32_t height)
	{
		auto found = handles.find(height);
		if (found != handles.end()) return found->second;
		FontHandle handle;
		if (height > 0)
		{
			handle.face = face;
			handle.pixelsize = height;
		}
		handles.emplace(height, handle);
		return handle;
	}

	std::shared_ptr<Font> LoadFont(const WString& path, LoadFlags flags)
	{
		std::shared_ptr<Stream> stream = ReadFile(path, flags);
		if (stream == nullptr) return nullptr;
		const uint64_t size = stream->GetSize();
		if (size == 0 || size > MAXFONTBYTES) return nullptr;
		std::vector<uint8_t> bytes(size);
		if (stream->Read(bytes.data(), size) != size) return nullptr;
		stream->Close();
		std::shared_ptr<Platform::FontFace> face = Platform::FontFace::LoadMemory(std::move(bytes));
		if (face == nullptr) return nullptr;
		return std::make_shared<Font>(std::move(face));
	}
}
