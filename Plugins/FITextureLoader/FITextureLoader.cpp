// The texture plug-in: every image file type FreeImage reads, handed to the engine as texture
// blocks, and textures written to the file types FreeImage writes.

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PluginSDK/PluginInterface.h"
#include "PluginSDK/TextureBlock.h"

using Orvex::PluginSDK::TextureBlockHeader;

namespace
{
	// Texture format numbers this plug-in hands out or takes.
	constexpr int FORMAT_RGB8 = 23;
	constexpr int FORMAT_BGR8 = 30;
	constexpr int FORMAT_RGBA8 = 37;
	constexpr int FORMAT_BGRA8 = 44;
	constexpr int FORMAT_R16 = 70;
	constexpr int FORMAT_RGBA16 = 91;
	constexpr int FORMAT_RGBA32F = 109;

	// Larger images are refused before FreeImage is asked to hold them.
	constexpr uint64_t MAXINPUTBYTES = uint64_t(1) << 31;
	constexpr unsigned MAXSIDE = 65536;

	constexpr char INFO[] = R"({"plugin":{"title":"FreeImage Texture Loader","author":"Orvex","description":"Reads and writes image files through FreeImage: PNG, JPEG, BMP, TGA, GIF, TIFF, PSD, HDR, EXR and more.","filter":"Image files (*.png;*.jpg;*.jpeg;*.bmp;*.tga;*.gif;*.tif;*.tiff;*.psd;*.hdr;*.exr;*.webp)|png;jpg;jpeg;bmp;tga;gif;tif;tiff;psd;hdr;exr;webp","threadSafe":false}})";

	// What one call keeps alive until FreeContext: the block and the pixels it points to.
	struct Context
	{
		std::vector<uint8_t> block;
		std::vector<uint8_t> pixels;
	};

	// The library counts initialisations and frees its format table only when the count returns
	// to zero, so the plug-in gives its own back at exit.
	struct FreeImageUse
	{
		FreeImageUse() { FreeImage_Initialise(FALSE); }
		~FreeImageUse() { FreeImage_DeInitialise(); }
		FreeImageUse(const FreeImageUse&) = delete;
		FreeImageUse& operator=(const FreeImageUse&) = delete;
	};

	void Initialise()
	{
		// The Debian build registers its formats itself; the call is kept for builds that do not.
		static FreeImageUse use;
	}

	struct BitmapDeleter
	{
		void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
	};
	using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

	struct MemoryDeleter
	{
		void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
	};
	using Memory = std::unique_ptr<FIMEMORY, MemoryDeleter>;

	// The image's pixels, top row first, in a format the engine knows; false when the type is not
	// one this plug-in hands out.
	bool ExtractPixels(FIBITMAP* source, int& format, std::vector<uint8_t>& out)
	{
		const unsigned width = FreeImage_GetWidth(source);
		const unsigned height = FreeImage_GetHeight(source);
		const FREE_IMAGE_TYPE type = FreeImage_GetImageType(source);
		Bitmap converted;
		FIBITMAP* image = source;
		switch (type)
		{
		case FIT_BITMAP:
			format = FORMAT_RGBA8;
			if (FreeImage_GetBPP(source) != 32 || FreeImage_GetColorType(source) != FIC_RGBALPHA)
			{
				converted.reset(FreeImage_ConvertTo32Bits(source));
				if (!converted) return false;
				image = converted.get();
			}
			break;
		case FIT_UINT16:
			format = FORMAT_R16;
			break;
		case FIT_RGB16:
		case FIT_RGBA16:
			format = FORMAT_RGBA16;
			break;
		case FIT_RGBF:
		case FIT_RGBAF:
		case FIT_FLOAT:
			format = FORMAT_RGBA32F;
			break;
		default:
			return false;
		}
		const size_t bytesperpixel = format == FORMAT_RGBA8 ? 4 : format == FORMAT_R16 ? 2 : format == FORMAT_RGBA16 ? 8 : 16;
		out.resize(size_t(width) * height * bytesperpixel);
		for (unsigned y = 0; y < height; ++y)
		{
			// FreeImage keeps the bottom row first.
			const BYTE* line = FreeImage_GetScanLine(image, int(height - 1 - y));
			uint8_t* row = out.data() + size_t(y) * width * bytesperpixel;
			for (unsigned x = 0; x < width; ++x)
			{
				switch (type)
				{
				case FIT_BITMAP:
				{
					const BYTE* p = line + size_t(x) * 4;
					row[x * 4 + 0] = p[FI_RGBA_RED];
					row[x * 4 + 1] = p[FI_RGBA_GREEN];
					row[x * 4 + 2] = p[FI_RGBA_BLUE];
					row[x * 4 + 3] = p[FI_RGBA_ALPHA];
					break;
				}
				case FIT_UINT16:
					std::memcpy(row + x * 2, line + size_t(x) * 2, 2);
					break;
				case FIT_RGB16:
				case FIT_RGBA16:
				{
					const auto* p = reinterpret_cast<const uint16_t*>(line) + size_t(x) * (type == FIT_RGB16 ? 3 : 4);
					const uint16_t rgba[4] = {p[0], p[1], p[2], type == FIT_RGB16 ? uint16_t(65535) : p[3]};
					std::memcpy(row + x * 8, rgba, 8);
					break;
				}
				default:
				{
					const auto* p = reinterpret_cast<const float*>(line);
					float rgba[4] = {0, 0, 0, 1};
					if (type == FIT_FLOAT) rgba[0] = rgba[1] = rgba[2] = p[x];
					else
					{
						const size_t channels = type == FIT_RGBF ? 3 : 4;
						for (size_t c = 0; c < channels; ++c) rgba[c] = p[x * channels + c];
					}
					std::memcpy(row + x * 16, rgba, 16);
					break;
				}
				}
			}
		}
		return true;
	}

	// An 8-bit image FreeImage can save, from the engine's pixels (top row first).
	Bitmap MakeBitmap(const uint8_t* pixels, int width, int height, int format, bool alpha)
	{
		int r = 0, g = 1, b = 2, a = 3, stride = 4;
		switch (format)
		{
		case FORMAT_RGBA8: break;
		case FORMAT_BGRA8: r = 2; b = 0; break;
		case FORMAT_RGB8: stride = 3; a = -1; break;
		case FORMAT_BGR8: stride = 3; r = 2; b = 0; a = -1; break;
		default: return nullptr;
		}
		const int bpp = alpha ? 32 : 24;
		Bitmap bitmap(FreeImage_Allocate(width, height, bpp));
		if (!bitmap) return nullptr;
		const int out = bpp / 8;
		for (int y = 0; y < height; ++y)
		{
			BYTE* line = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
			const uint8_t* row = pixels + size_t(y) * size_t(width) * size_t(stride);
			for (int x = 0; x < width; ++x)
			{
				const uint8_t* p = row + size_t(x) * size_t(stride);
				BYTE* q = line + size_t(x) * size_t(out);
				q[FI_RGBA_RED] = p[r];
				q[FI_RGBA_GREEN] = p[g];
				q[FI_RGBA_BLUE] = p[b];
				if (alpha) q[FI_RGBA_ALPHA] = a >= 0 ? p[a] : 255;
			}
		}
		return bitmap;
	}
}

extern "C"
{
	__attribute__((visibility("default"))) int GetPluginInfo(char* buffer, int capacity)
	{
		const int length = int(sizeof(INFO) - 1);
		if (buffer != nullptr && capacity > 0) std::memcpy(buffer, INFO, size_t(std::min(length, capacity)));
		return length;
	}

	__attribute__((visibility("default"))) void* CreateContext()
	{
		Initialise();
		return new (std::nothrow) Context();
	}

	__attribute__((visibility("default"))) void FreeContext(void* context)
	{
		delete static_cast<Context*>(context);
	}

	__attribute__((visibility("default"))) void* LoadTexture(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize)
	{
		if (outsize != nullptr) *outsize = 0;
		auto* call = static_cast<Context*>(context);
		if (call == nullptr || data == nullptr || size == 0 || size > MAXINPUTBYTES) return nullptr;
		try
		{
			// FreeImage reads bitmaps with the 40-byte info header only; the larger headers most
			// tools now write keep their colour masks where a 40-byte header with bit fields has
			// them, so a copy with the smaller size field reads the same pixels.
			std::vector<uint8_t> bitmapcopy;
			const auto* input = static_cast<const uint8_t*>(data);
			if (size >= 54 && input[0] == 'B' && input[1] == 'M' && (input[14] == 108 || input[14] == 124) && input[15] == 0 && input[16] == 0 && input[17] == 0)
			{
				bitmapcopy.assign(input, input + size);
				bitmapcopy[14] = 40;
				data = bitmapcopy.data();
			}
			Memory memory(FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), DWORD(size)));
			if (!memory) return nullptr;
			const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
			// DDS files are the engine's own to read.
			if (fif == FIF_UNKNOWN || fif == FIF_DDS || !FreeImage_FIFSupportsReading(fif)) return nullptr;
			const int loadflags = fif == FIF_JPEG ? JPEG_ACCURATE : 0;
			// The header first where the format allows it: absurd sizes are refused before any
			// pixel memory is taken. Formats without header-only reading decode once, here.
			Bitmap bitmap(FreeImage_LoadFromMemory(fif, memory.get(), loadflags | FIF_LOAD_NOPIXELS));
			if (!bitmap || FreeImage_GetWidth(bitmap.get()) > MAXSIDE || FreeImage_GetHeight(bitmap.get()) > MAXSIDE) return nullptr;
			if (!FreeImage_HasPixels(bitmap.get()))
			{
				FreeImage_SeekMemory(memory.get(), 0, SEEK_SET);
				bitmap.reset(FreeImage_LoadFromMemory(fif, memory.get(), loadflags));
				if (!bitmap) return nullptr;
			}
			const unsigned width = FreeImage_GetWidth(bitmap.get());
			const unsigned height = FreeImage_GetHeight(bitmap.get());
			if (width < 1 || height < 1 || width > MAXSIDE || height > MAXSIDE) return nullptr;
			int format = 0;
			if (!ExtractPixels(bitmap.get(), format, call->pixels)) return nullptr;

			TextureBlockHeader header;
			header.width = int32_t(width);
			header.height = int32_t(height);
			header.format = format;
			header.filter = 1;
			call->block.resize(sizeof(header) + 12);
			std::memcpy(call->block.data(), &header, sizeof(header));
			const int32_t bytes = int32_t(call->pixels.size());
			const uint64_t pointer = uint64_t(uintptr_t(call->pixels.data()));
			std::memcpy(call->block.data() + sizeof(header), &bytes, 4);
			std::memcpy(call->block.data() + sizeof(header) + 4, &pointer, 8);
			if (outsize != nullptr) *outsize = call->block.size();
			return call->block.data();
		}
		catch (...)
		{
			// Nothing may unwind into the engine.
			return nullptr;
		}
	}

	__attribute__((visibility("default"))) void* SaveTexture(void* context, const char16_t* extension, int type, int width, int height, int format, const void* const* images, const int* sizes, int count, int layers, uint64_t* outsize, int flags)
	{
		if (outsize != nullptr) *outsize = 0;
		auto* call = static_cast<Context*>(context);
		if (call == nullptr || extension == nullptr || images == nullptr || images[0] == nullptr || count < 1) return nullptr;
		if (width < 1 || height < 1 || unsigned(width) > MAXSIDE || unsigned(height) > MAXSIDE) return nullptr;
		try
		{
			// Extensions are ASCII; anything else names no format.
			std::string name = "x.";
			for (const char16_t* c = extension; *c != 0; ++c)
			{
				if (*c > 127) return nullptr;
				name.push_back(char(*c));
			}
			const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(name.c_str());
			// The engine writes DDS itself.
			if (fif == FIF_UNKNOWN || fif == FIF_DDS || !FreeImage_FIFSupportsWriting(fif)) return nullptr;
			// With alpha where the pixels have it and the file type keeps it, else without; some
			// writers claim 32 bits for colour models they cannot make of these pixels.
			const bool hasalpha = format == FORMAT_RGBA8 || format == FORMAT_BGRA8;
			Memory memory;
			for (const bool alpha : {hasalpha, !hasalpha})
			{
				if (!FreeImage_FIFSupportsExportBPP(fif, alpha ? 32 : 24)) continue;
				Bitmap bitmap = MakeBitmap(static_cast<const uint8_t*>(images[0]), width, height, format, alpha);
				if (!bitmap) return nullptr;
				memory.reset(FreeImage_OpenMemory());
				if (memory && FreeImage_SaveToMemory(fif, bitmap.get(), memory.get(), 0)) break;
				memory.reset();
			}
			if (!memory) return nullptr;
			BYTE* bytes = nullptr;
			DWORD length = 0;
			if (!FreeImage_AcquireMemory(memory.get(), &bytes, &length) || bytes == nullptr || length == 0) return nullptr;
			call->block.assign(bytes, bytes + length);
			if (outsize != nullptr) *outsize = call->block.size();
			return call->block.data();
		}
		catch (...)
		{
			return nullptr;
		}
	}
}
