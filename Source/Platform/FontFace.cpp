/*
 * Loads a scalable font through FreeType and measures text with it through cairo. Load reads a
 * file into memory and passes the bytes to LoadMemory, which builds the cairo face and its drawing
 * options. GetMetrics and MeasureText both get their font from GetScaledFont, which keeps one
 * scaled font per pixel size. That size cache changes without a lock, so calls on one FontFace
 * must not overlap.
 */
#include "FontFace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "TextUtf8.h"

namespace Orvex::Platform
{
	namespace
	{
		// Font files are a few megabytes; anything near this is not one.
		constexpr long MAXFONTFILE = 64L * 1024 * 1024;
		// Sizes kept at once; a program cycling through more starts the list afresh.
		constexpr std::size_t MAXSIZES = 64;

		// The FreeType objects and the bytes they read from live as long as the drawing
		// library's face, which may outlast ours in the library's own caches.
		struct FreeTypeFace
		{
			FT_Library library = nullptr;
			FT_Face face = nullptr;
			std::vector<uint8_t> bytes;

			// The face must go before its library. The bytes are a member, so they are freed after
			// this body has run, when FreeType no longer reads them.
			~FreeTypeFace()
			{
				if (face != nullptr) FT_Done_Face(face);
				if (library != nullptr) FT_Done_FreeType(library);
			}
		};

		// cairo identifies user data by the key's address, not its content, so this must be one
		// object that lives as long as the program.
		const cairo_user_data_key_t FACEKEY{};

		void DestroyFreeTypeFace(void* data)
		{
			delete static_cast<FreeTypeFace*>(data);
		}
	}

	struct FontFace::Impl
	{
		cairo_font_face_t* face = nullptr;
		cairo_font_options_t* options = nullptr;
		std::map<double, cairo_scaled_font_t*> sizes;
		std::string family;
		// The OS/2 table's average character width in font units, and the units per em.
		double averageunits = 0;
		double unitsperem = 0;

		// Gives up the cache's own references; a scaled font that someone else has referenced
		// lives on.
		void DropSizes()
		{
			for (auto& [size, font] : sizes) cairo_scaled_font_destroy(font);
			sizes.clear();
		}

		~Impl()
		{
			// Destroying the face here only drops our reference. The FreeType objects go through
			// DestroyFreeTypeFace once cairo lets go of the last one.
			DropSizes();
			if (options != nullptr) cairo_font_options_destroy(options);
			if (face != nullptr) cairo_font_face_destroy(face);
		}
	};

	FontFace::FontFace() : impl(std::make_unique<Impl>()) {}
	// Defaulted here rather than in the header because destroying impl needs the complete Impl
	// type.
	FontFace::~FontFace() = default;

	std::shared_ptr<FontFace> FontFace::Load(const std::string& path)
	{
		std::FILE* file = std::fopen(path.c_str(), "rb");
		if (file == nullptr) return nullptr;
		std::vector<uint8_t> bytes;
		long size = -1;
		if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
		// The size is checked before the buffer is allocated. A failed seek, an empty file or an
		// oversized one leaves bytes empty, as does a short read, and all end in a null result.
		if (size > 0 && size <= MAXFONTFILE && std::fseek(file, 0, SEEK_SET) == 0)
		{
			bytes.resize(std::size_t(size));
			if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
		}
		std::fclose(file);
		if (bytes.empty()) return nullptr;
		return LoadMemory(std::move(bytes));
	}

	std::shared_ptr<FontFace> FontFace::LoadMemory(std::vector<uint8_t> bytes)
	{
		if (bytes.empty() || bytes.size() > std::size_t(MAXFONTFILE)) return nullptr;
		// FreeType reads from the caller's memory instead of copying it, so the bytes move into
		// the holder before the face is opened on them.
		auto* holder = new FreeTypeFace();
		holder->bytes = std::move(bytes);
		if (FT_Init_FreeType(&holder->library) != 0 ||
			FT_New_Memory_Face(holder->library, holder->bytes.data(), FT_Long(holder->bytes.size()), 0, &holder->face) != 0 ||
			!FT_IS_SCALABLE(holder->face))
		{
			delete holder;
			return nullptr;
		}
		std::shared_ptr<FontFace> font(new FontFace());
		Impl& impl = *font->impl;
		impl.family = holder->face->family_name != nullptr ? holder->face->family_name : "";
		impl.unitsperem = holder->face->units_per_EM;
		// FreeType marks a missing OS/2 table with version 0xffff. averageunits then stays 0 and
		// GetMetrics measures an "x" instead.
		if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(holder->face, FT_SFNT_OS2)); os2 != nullptr && os2->version != 0xffff)
		{
			impl.averageunits = os2->xAvgCharWidth;
		}
		impl.face = cairo_ft_font_face_create_for_ft_face(holder->face, 0);
		// On success cairo owns the holder and frees it with the face. On failure the callback was
		// never attached, so the holder is deleted by hand after the face, and impl.face is
		// cleared so that ~Impl does not destroy it again.
		if (cairo_font_face_set_user_data(impl.face, &FACEKEY, holder, DestroyFreeTypeFace) != CAIRO_STATUS_SUCCESS)
		{
			cairo_font_face_destroy(impl.face);
			impl.face = nullptr;
			delete holder;
			return nullptr;
		}
		// Grey smoothing and light hinting; whole-pixel advances keep measured widths
		// and drawn widths the same at every position.
		impl.options = cairo_font_options_create();
		cairo_font_options_set_antialias(impl.options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(impl.options, CAIRO_HINT_STYLE_SLIGHT);
		cairo_font_options_set_hint_metrics(impl.options, CAIRO_HINT_METRICS_ON);
		return font;
	}

	// The returned pointer is a cairo_scaled_font_t borrowed from the cache. A later call with a
	// new size may empty the cache, so a caller keeping the pointer longer must take its own
	// reference.
	void* FontFace::GetScaledFont(double pixelsize)
	{
		// Written as a negated comparison so that NaN is refused too; as a map key it would break
		// the ordering.
		if (!(pixelsize > 0) || !std::isfinite(pixelsize)) return nullptr;
		auto found = impl->sizes.find(pixelsize);
		if (found != impl->sizes.end()) return found->second;
		if (impl->sizes.size() >= MAXSIZES) impl->DropSizes();
		cairo_matrix_t matrix;
		cairo_matrix_t identity;
		cairo_matrix_init_scale(&matrix, pixelsize, pixelsize);
		cairo_matrix_init_identity(&identity);
		cairo_scaled_font_t* font = cairo_scaled_font_create(impl->face, &matrix, &identity, impl->options);
		// cairo reports failure through the status, not a null pointer. A failed font is not
		// cached, so the next call tries again.
		if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
		{
			cairo_scaled_font_destroy(font);
			return nullptr;
		}
		impl->sizes.emplace(pixelsize, font);
		return font;
	}

	FontMetrics FontFace::GetMetrics(double pixelsize)
	{
		FontMetrics metrics;
		auto* font = static_cast<cairo_scaled_font_t*>(GetScaledFont(pixelsize));
		if (font == nullptr) return metrics;
		cairo_font_extents_t extents;
		cairo_scaled_font_extents(font, &extents);
		// The small subtraction keeps rounding noise from adding a pixel: 13.0000004 gives 13,
		// while 13.2 gives 14.
		metrics.ascent = int32_t(std::ceil(extents.ascent - 1e-6));
		metrics.descent = int32_t(std::ceil(extents.descent - 1e-6));
		metrics.height = metrics.ascent + metrics.descent;
		// Leading is what the font's line spacing leaves beyond the rounded height. Ascent 15 and
		// descent 4 with spacing 21 give 2; spacing 18 gives 0, not -1.
		metrics.externalleading = std::max(0, int32_t(std::lround(extents.height)) - metrics.height);
		if (impl->averageunits > 0 && impl->unitsperem > 0)
		{
			// Scales font units to pixels: 1100 units at 16 pixels with 2048 per em is 8.59, so 9.
			metrics.averagewidth = int32_t(std::lround(impl->averageunits * pixelsize / impl->unitsperem));
		}
		else
		{
			metrics.averagewidth = int32_t(std::lround(MeasureText("x", pixelsize)));
		}
		return metrics;
	}

	double FontFace::MeasureText(std::string_view utf8, double pixelsize)
	{
		if (utf8.empty()) return 0;
		auto* font = static_cast<cairo_scaled_font_t*>(GetScaledFont(pixelsize));
		if (font == nullptr) return 0;
		// Invalid UTF-8 would put the scaled font into a lasting error state, and this one is
		// shared through the cache.
		std::string text = ValidUtf8(utf8);
		cairo_text_extents_t extents;
		cairo_scaled_font_text_extents(font, text.c_str(), &extents);
		// The advance counts trailing spaces, which the ink width would leave out.
		return extents.x_advance;
	}

	std::string FontFace::GetFamilyName() const
	{
		return impl->family;
	}
}
