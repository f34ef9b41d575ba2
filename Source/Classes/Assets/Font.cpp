/*
 * Opens fonts through FreeType and answers text queries from them. The path version of LoadFont
 * tries an already loaded asset first, then Reload opens the file and Load reads it whole into
 * fontData and opens a face on that memory. Atlas, height and width queries go through
 * PrepareSize, which fills the per-size maps on first use, while GetFontHandle opens a separate
 * platform face from the same bytes. Fonts alive together share one FreeType library, found
 * through a weak pointer.
 */
#include "Font.h"

#include <cstring>
#include <vector>

#include "../../Platform/FontFace.h"
#include "../Core/Language.h"
#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "AssetsMessages.h"
#include "FontFreeType.h"
#include "Texture.h"

namespace Orvex
{
	namespace
	{
		// Larger than any font file; a stream claiming more is not read into memory.
		constexpr uint64_t MAXFONTBYTES = 64ull * 1024 * 1024;

		// The path as font messages show it: without the application's folder.
		WString FontShownPath(const WString& path)
		{
			return path.Replace(AppDir() + u"/", WString());
		}

		// The library every font that read a file shares; it ends with the last of them.
		std::weak_ptr<Font::FontLib>& FontSharedLibrary()
		{
			static std::weak_ptr<Font::FontLib> library;
			return library;
		}
	}

	Font::Font()
	{
		classname = "Font";
	}

	Font::~Font()
	{
		if (!path.empty()) Print(WString(AssetsMessages::DeletingFont) + u" \"" + FontShownPath(path) + u"\"");
	}

	void Font::Reset()
	{
		// The face goes before the bytes it reads: FreeType may still use that memory until
		// FT_Done_Face has run.
		face.reset();
		fontData.reset();
		drawface.reset();
		lineHeights.clear();
		atlases.clear();
		glyphs.clear();
	}

	bool Font::Reload(int32_t flags)
	{
		// Checked before Reset, so a font with no source to read again keeps its current face and
		// sizes.
		if (path.empty() && sourceStream == nullptr) return false;
		Reset();
		if (sourceStream != nullptr) return Load(sourceStream, flags);
		if ((flags & LOAD_QUIET) == 0) Print(WString(AssetsMessages::LoadingFont) + u" \"" + FontShownPath(path) + u"\"");
		std::shared_ptr<Stream> stream = ReadFile(path, static_cast<LoadFlags>(flags));
		return stream != nullptr && Load(stream, flags);
	}

	bool Font::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		std::shared_ptr<FontLib> shared = FontSharedLibrary().lock();
		if (shared == nullptr)
		{
			shared = std::make_shared<FontLib>();
			if (const FT_Error error = FT_Init_FreeType(&shared->handle); error != 0)
			{
				// A null handle makes FontLib's destructor skip FT_Done_FreeType. The weak pointer
				// is not set on this path, so the next load tries to start the library again.
				shared->handle = nullptr;
				Print(WString(AssetsMessages::FreeTypeInitFailed) + WString(int32_t(error)) + u").");
				return false;
			}
			FontSharedLibrary() = shared;
		}
		library = shared;

		const uint64_t size = stream->GetSize();
		if (size == 0 || size > MAXFONTBYTES) return false;
		auto data = CreateBuffer(size);
		if (stream->Read(data->GetData(), size) != size) return false;
		// FT_New_Memory_Face does not copy the bytes, so fontData has to live as long as the face.
		// A short read returns before this point.
		fontData = data;

		face = std::make_shared<FontFace>();
		face->library = library;
		if (FT_New_Memory_Face(library->handle, static_cast<const FT_Byte*>(fontData->GetData()), FT_Long(size), 0, &face->handle) != 0)
		{
			Print(AssetsMessages::FailedToLoadFont);
			Reset();
			return false;
		}
		face->loaded = true;
		return true;
	}

	std::shared_ptr<Asset> Font::Copy()
	{
		auto copy = std::make_shared<Font>();
		copy->library = library;
		copy->fontData = fontData;
		// Copies share one FreeType face and with it the current pixel size, which is why
		// PrepareSize sets the size each time before it renders. The path is not copied, so a copy
		// prints nothing when it is destroyed.
		copy->face = face;
		copy->drawface = drawface;
		copy->lineHeights = lineHeights;
		copy->atlases = atlases;
		copy->glyphs = glyphs;
		return copy;
	}

	std::shared_ptr<Texture> Font::GetAtlas(int32_t size)
	{
		if (!PrepareSize(size)) return nullptr;
		return atlases[size];
	}

	float Font::GetHeight(int32_t size)
	{
		if (!PrepareSize(size)) return 0;
		return lineHeights[size];
	}

	int32_t Font::GetTextWidth(const WString& text, int32_t size)
	{
		if (!PrepareSize(size)) return 0;
		const std::shared_ptr<Language> language = GetLanguage();
		const WString shown = language ? language->Translate(text) : text;
		const auto& sized = glyphs[size];
		int32_t width = 0;
		for (char16_t unit : shown)
		{
			// A unit without a glyph adds nothing: advances 9 and 7 around a missing character
			// give 16.
			auto found = sized.find(int32_t(unit));
			if (found != sized.end()) width += found->second.advance;
		}
		return width;
	}

	FontHandle Font::GetFontHandle(int32_t height)
	{
		auto found = gdiFonts.find(height);
		if (found != gdiFonts.end()) return found->second;
		if (drawface == nullptr && fontData != nullptr)
		{
			const auto* bytes = static_cast<const uint8_t*>(fontData->GetData());
			// The vector is the platform face's own copy of the bytes, separate from fontData. A
			// height of zero or less gets a default handle, which is cached like the others.
			drawface = Platform::FontFace::LoadMemory(std::vector<uint8_t>(bytes, bytes + fontData->GetSize()));
		}
		FontHandle handle;
		if (height > 0 && drawface != nullptr)
		{
			handle.face = drawface;
			handle.pixelsize = height;
		}
		gdiFonts.emplace(height, handle);
		return handle;
	}

	std::shared_ptr<Font> LoadFont(const WString& path, LoadFlags flags)
	{
		if (path.empty()) return nullptr;
		const WString full = RealPath(path);
		bool managed = (flags & LOAD_UNMANAGED) == 0;
		if (auto cached = FindLoadedAsset<Font>(full, managed)) return cached;
		auto font = std::make_shared<Font>();
		// Reload finds its file through the path, so the path is set first.
		font->SetPath(full);
		if (!font->Reload(flags))
		{
			Warn(WString(AssetsMessages::FailedToLoadFontFile) + u" \"" + FontShownPath(full) + u"\"");
			// A font that never loaded says nothing when it goes.
			font->SetPath(WString());
			font->Reset();
			return nullptr;
		}
		if (managed) font->RegisterLoadedAsset();
		return font;
	}

	std::shared_ptr<Font> LoadFont(std::shared_ptr<Stream> stream, LoadFlags flags)
	{
		if (stream == nullptr) return nullptr;
		auto font = std::make_shared<Font>();
		if (!font->Load(stream, flags)) return nullptr;
		return font;
	}
}
