/*
 * Keeps the main thread's description of a device image and posts its changes to the render thread
 * through a twin object. CreateTexture sets the type, calls Initialize to size the level chain,
 * then uploads each level through SetPixels; LoadTexture goes through Reload and Load, which offer
 * the stream to the built-in readers and then to the plug-ins. Reset replaces the twin, so after a
 * successful Reload RefreshMaterials hands the new one to the materials. Data is copied before it
 * is posted, so callers may go on using their own buffers and pixmaps.
 */
#include "Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "../Core/GameEngine.h"
#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Math/MathFunctions.h"
#include "../Pixmap/Pixmap.h"
#include "../Loaders/Loader.h"
#include "../Loaders/PluginTextureBridges.h"
#include "../Rendering/Vulkan/RenderTextureCommands.h"
#include "AssetsMessages.h"
#include "Material.h"

namespace Orvex
{
	namespace
	{
		// The path as messages show it: without the current folder.
		WString TextureShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		void TexturePrintLine(const char16_t* text, const WString& path)
		{
			Print(WString(text) + u" \"" + TextureShownPath(path) + u"\"");
		}

		// More levels than any side of a texture can halve through.
		constexpr int32_t TEXTURE_MAXMIPLEVELS = 32;
		// A cube array or a layered texture holds at most this many layers.
		constexpr int32_t TEXTURE_MAXLAYERS = 2048;

		// Side 100 gives 12 at level 3 and, at level 7, 0 raised to 1. From level 31 on the shift
		// is skipped, as shifting a 32-bit value by 32 or more is undefined.
		int32_t TextureHalved(int32_t side, int32_t level)
		{
			return std::max(1, level >= 31 ? 0 : side >> level);
		}
	}

	Texture::Texture()
	{
		classname = "Texture";
		twin = Render::CreateRenderTextureTwin();
	}

	Texture::~Texture()
	{
		if (!m_path.empty()) TexturePrintLine(AssetsMessages::DeletingTexture, m_path);
		// A discard can be posted only while the engine exists; otherwise the texture just lets go
		// of its reference.
		if (FindGameEngine() != nullptr && twin) Render::PostRenderTextureDiscard(std::move(twin));
	}

	// A count given to Initialize wins, even without TEXTURE_MIPMAPS. Otherwise sides are counted
	// in blocks: 256 by 64 gives log2(256) + 1 = 9 levels, while in a format with 4-texel blocks
	// it is 64 by 16 blocks and 7 levels. Fractions are cut off, so a side of 100 gives 7 levels:
	// 100, 50, 25, 12, 6, 3, 1.
	int32_t Texture::CountMipmaps() const
	{
		if (m_mipmapcount > 0) return m_mipmapcount;
		if ((flags & TEXTURE_MIPMAPS) == 0) return 1;
		const int32_t side = std::max(blocksize, 1);
		const float across = std::log2(float(std::max(m_size.x / side, 1))) + 1.0f;
		const float down = std::log2(float(std::max(m_size.y / side, 1))) + 1.0f;
		return std::clamp(int32_t(std::max(across, down)), 1, TEXTURE_MAXMIPLEVELS);
	}

	bool Texture::Initialize(int32_t width, int32_t height, TextureFormat format, int32_t textureflags, int32_t samples, int32_t layers, int32_t filter, int32_t mipmapcount)
	{
		// Refused before anything is stored or posted: the render thread would stop on these.
		if (width < 1 || height < 1 || width > MAX_PIXMAP_SIDE || height > MAX_PIXMAP_SIDE) return false;
		// A layout of 0 bytes marks a format that cannot be used.
		if (GetTextureFormatLayout(format).bytes == 0) return false;
		if (layers < 1 || layers > TEXTURE_MAXLAYERS) return false;
		m_filter = filter;
		m_mipmapcount = std::clamp(mipmapcount, 0, TEXTURE_MAXMIPLEVELS);
		m_size = iVec3(width, height, 1);
		m_format = format;
		m_samples = samples;
		// The type decides what layers means: 16 layers give a volume depth 16 and one face, but
		// any other type 16 faces and depth 1.
		if (type == TEXTURE_3D)
		{
			m_size.z = layers;
			m_faces = 1;
		}
		else
			m_faces = layers;
		flags = textureflags;
		blocksize = GetTextureFormatLayout(format).compressed ? 4 : 1;
		clamp = {(flags & TEXTURE_CLAMP_U) != 0, (flags & TEXTURE_CLAMP_V) != 0, (flags & TEXTURE_CLAMP_W) != 0};
		// The twin is not yet handed over, so its clamp is set directly.
		Render::SetRenderTextureClamp(twin, clamp[0], clamp[1], clamp[2]);
		// Counted only now, since CountMipmaps reads the size, flags, block size and fixed count
		// stored above.
		const int32_t levels = CountMipmaps();
		keptdata.clear();
		m_keptpixmaps.clear();
		if (keeppixels)
		{
			// Empty places for SetPixels to fill; without keeppixels both tables stay empty and
			// GetPixels and GetPixmap return null.
			keptdata.assign(size_t(m_faces), std::vector<std::shared_ptr<Buffer>>(size_t(levels)));
			m_keptpixmaps.assign(size_t(m_faces), std::vector<std::shared_ptr<Pixmap>>(size_t(levels)));
		}
		// The twin is told the level count the texture counts, so both size the same chain.
		Render::PostRenderTextureInitialize(twin, type, format, width, height, m_size.z, samples, (flags & TEXTURE_MIPMAPS) != 0, m_faces, flags, filter, levels);
		return true;
	}

	iVec3 Texture::GetMipmapSize(int32_t level) const
	{
		return iVec3(GetMipmapWidth(level), GetMipmapHeight(level), GetMipmapDepth(level));
	}

	int32_t Texture::GetMipmapWidth(int32_t level) const
	{
		return TextureHalved(m_size.x, level);
	}

	int32_t Texture::GetMipmapHeight(int32_t level) const
	{
		return TextureHalved(m_size.y, level);
	}

	int32_t Texture::GetMipmapDepth(int32_t level) const
	{
		return TextureHalved(m_size.z, level);
	}

	uint64_t Texture::GetMipmapDataSize(int32_t level) const
	{
		return GetTextureDataSize(GetMipmapWidth(level), GetMipmapHeight(level), GetMipmapDepth(level), m_format);
	}

	void Texture::SetFilter(int32_t newfilter)
	{
		m_filter = newfilter;
		// The sampler is replaced as a whole, so the current clamp goes along with the new filter.
		Render::PostRenderTextureSampler(twin, clamp[0], clamp[1], clamp[2], newfilter);
	}

	void Texture::RegisterUpdate()
	{
		auto* engine = FindGameEngine();
		std::weak_ptr<Texture> self = std::static_pointer_cast<Texture>(weak_from_this().lock());
		// A texture not owned by a shared pointer has no weak pointer to enter, and without an
		// engine there is no set.
		if (engine == nullptr || self.expired()) return;
		std::lock_guard<std::mutex> lock(engine->updatedtextureslock);
		auto& textures = engine->updatedtextures;
		textures.insert(std::move(self));
		if (textures.size() < engine->updatedtexturessweep) return;
		std::erase_if(textures, [](const std::weak_ptr<Texture>& texture) { return texture.expired(); });
		// The next sweep waits until the set has doubled: 100 live textures put it at 200, and 10
		// put it at the minimum of 64. This keeps the cost per call low while expired entries
		// still get removed.
		engine->updatedtexturessweep = std::max<std::size_t>(64, textures.size() * 2);
	}

	// The upload that the other overload and CreateTexture end in. One private copy of the data
	// serves the preview, the kept image and the render thread.
	bool Texture::SetPixels(std::shared_ptr<Buffer> data, int32_t level, int32_t face)
	{
		Assert(data != nullptr);
		Assert(level >= 0 && level < CountMipmaps());
		Assert(face >= 0 && face < m_faces);
		RegisterUpdate();
		// Checked before the preview is made over the data, so a wrong-sized buffer goes no further.
		Assert(data->GetSize() == GetMipmapDataSize(level));
		auto copy = CreateBuffer(data->GetSize());
		std::memcpy(copy->GetData(), data->GetData(), size_t(data->GetSize()));
		// Only the first level 4 upload after a Reset makes the preview; for a 256 by 256 texture
		// that is a 16 by 16 image. A texture with fewer than five levels gets none.
		if (preview == nullptr && type == TEXTURE_2D && level == 4)
		{
			std::shared_ptr<Pixmap> image = CreatePixmap(GetMipmapWidth(level), GetMipmapHeight(level), m_format, copy);
			if (image != nullptr && image->format != TEXTURE_RGB && image->format != TEXTURE_RGBA) image = image->Convert(TEXTURE_RGBA);
			preview = image;
		}
		// The table sizes are checked as well because keeppixels is public and may be switched on
		// after Initialize, when the tables are still empty.
		if (keeppixels && size_t(face) < keptdata.size() && size_t(level) < keptdata[size_t(face)].size())
		{
			keptdata[size_t(face)][size_t(level)] = copy;
			// A pixmap is two-dimensional, so a volume's level is kept only as raw data.
			if (type != TEXTURE_3D) m_keptpixmaps[size_t(face)][size_t(level)] = CreatePixmap(GetMipmapWidth(level), GetMipmapHeight(level), m_format, copy);
		}
		Render::PostRenderTexturePixels(twin, std::move(copy), level, face);
		return true;
	}

	bool Texture::SetPixels(std::shared_ptr<Pixmap> pixmap, int32_t level, int32_t face)
	{
		Assert(pixmap != nullptr && pixmap->pixels != nullptr);
		// Refused only when both sides are under 4: 4 by 2 passes this check, 2 by 2 does not.
		if (pixmap->blocksize != 1 && pixmap->size.x < 4 && pixmap->size.y < 4) RuntimeError(WString(AssetsMessages::CompressedTooSmall));
		if (pixmap->format != m_format) RuntimeError(WString(AssetsMessages::PixmapFormatMismatch));
		// The level and face themselves are checked by the buffer overload called below.
		if (pixmap->size.x != GetMipmapWidth(level) || pixmap->size.y != GetMipmapHeight(level)) RuntimeError(WString(AssetsMessages::PixmapSizeMismatch));
		return SetPixels(pixmap->pixels, level, face);
	}

	void Texture::SetSubPixels(std::shared_ptr<Pixmap> pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dstx, int32_t dsty, int32_t level, int32_t face)
	{
		Assert(pixmap != nullptr && pixmap->pixels != nullptr);
		// Unlike SetPixels, a wrong format here only prints a message and leaves the texture as it
		// was.
		if (pixmap->format != m_format)
		{
			Print(WString(AssetsMessages::SubPixelsFormat));
			return;
		}
		Assert(level >= 0 && level < CountMipmaps());
		Assert(face >= 0 && face < m_faces);
		const int32_t levelwidth = GetMipmapWidth(level);
		const int32_t levelheight = GetMipmapHeight(level);
		if (x == 0 && y == 0 && width == levelwidth && height == levelheight)
		{
			SetPixels(pixmap, level, face);
			return;
		}
		Assert(width >= 1 && height >= 1);
		// 64-bit edges: a rectangle near the integer limits must not wrap into view.
		auto outside = [](int64_t at, int64_t extent, int64_t limit) { return at >= limit || at + extent - 1 < 0; };
		if (outside(x, width, pixmap->size.x) || outside(y, height, pixmap->size.y)) return;
		if (outside(dstx, width, levelwidth) || outside(dsty, height, levelheight)) return;
		if (blocksize > 1)
		{
			// Blocks cannot be split, so values are cut toward zero to whole blocks: with 4-texel
			// blocks 7 becomes 4 and -5 becomes -4. A width of 3 becomes 0, and the size check
			// below then ends the call.
			for (int32_t* value : {&x, &y, &dstx, &dsty, &width, &height}) *value -= *value % blocksize;
		}
		// Cutting one start moves the other by the same amount, so texels keep their place: x 0,
		// dstx -3, width 10 becomes x 3, dstx 0, width 7. The source start is handled second and
		// can only raise dstx, so neither is negative afterwards.
		if (dstx < 0)
		{
			x -= dstx;
			width += dstx;
			dstx = 0;
		}
		if (x < 0)
		{
			dstx -= x;
			width += x;
			x = 0;
		}
		if (dsty < 0)
		{
			y -= dsty;
			height += dsty;
			dsty = 0;
		}
		if (y < 0)
		{
			dsty -= y;
			height += y;
			y = 0;
		}
		// The far edges are cut last, once both starts are final, to whatever ends first: the
		// rectangle, the level or the pixmap.
		width = std::min({width, levelwidth - dstx, pixmap->size.x - x});
		height = std::min({height, levelheight - dsty, pixmap->size.y - y});
		// Clipping on one side may push the other side out; then nothing is left to copy.
		if (width < 1 || height < 1) return;
		// The render thread gets a pixmap of its own, so the caller may change the source after
		// this call.
		std::shared_ptr<Pixmap> region = CreatePixmap(width, height, pixmap->format);
		if (region == nullptr) return;
		pixmap->CopyRect(x, y, width, height, region, 0, 0);
		if (keeppixels && size_t(face) < m_keptpixmaps.size() && size_t(level) < m_keptpixmaps[size_t(face)].size())
		{
			// The kept image follows the change; a level that was never uploaded has none and is
			// skipped.
			if (auto kept = m_keptpixmaps[size_t(face)][size_t(level)]) region->CopyRect(0, 0, width, height, kept, dstx, dsty);
		}
		Render::PostRenderTextureSubPixels(twin, std::move(region), width, height, dstx, dsty, level, face);
	}

	void Texture::BuildMipmaps(int32_t face)
	{
		// Other sizes, and textures with a single level, are passed over silently.
		if (Pow2(m_size.x) != m_size.x || Pow2(m_size.y) != m_size.y || CountMipmaps() == 1) return;
		Render::PostRenderTextureMipmaps(twin, face);
	}

	void Texture::BuildMipmaps()
	{
		for (int32_t face = 0; face < m_faces; ++face) BuildMipmaps(face);
	}

	std::shared_ptr<Buffer> Texture::GetPixels(int32_t level, int32_t face) const
	{
		if (face < 0 || size_t(face) >= keptdata.size() || level < 0 || size_t(level) >= keptdata[size_t(face)].size()) return nullptr;
		return keptdata[size_t(face)][size_t(level)];
	}

	std::shared_ptr<Pixmap> Texture::GetPixmap(int32_t level, int32_t face) const
	{
		if (face < 0 || size_t(face) >= m_keptpixmaps.size() || level < 0 || size_t(level) >= m_keptpixmaps[size_t(face)].size()) return nullptr;
		return m_keptpixmaps[size_t(face)][size_t(level)];
	}

	void Texture::Reset()
	{
		// Discarded by a posted command, so commands already queued for the old twin run before
		// it.
		Render::PostRenderTextureDiscard(twin);
		twin = Render::CreateRenderTextureTwin();
		// SetPixels makes a preview only when there is none, so the old one must go for new
		// contents to get theirs.
		preview.reset();
		blocksize = 1;
		m_faces = 1;
		// A reader of a cube or volume therefore has to set the type again before Initialize.
		type = TEXTURE_2D;
		m_size.z = 1;
		m_samples = 0;
		m_filter = 0;
		clamp = {};
		loader.reset();
	}

	bool Texture::Reload(int32_t loadflags)
	{
		// Reset would replace the twin while a texture buffer is still attached to the old one.
		if (bindCount != 0)
		{
			Print(WString(AssetsMessages::ReloadWhileBound));
			return false;
		}
		if (sourceStream == nullptr && m_path.empty()) return false;
		// From here on the old image is given up: if the read fails, the texture is left with a
		// fresh, empty twin.
		Reset();
		// Taken before the file is read, so a write during the load is not covered by the recorded
		// time.
		const int64_t time = m_path.empty() ? 0 : FileTime(m_path);
		if ((loadflags & LOAD_QUIET) == 0 && !m_path.empty()) TexturePrintLine(AssetsMessages::LoadingTexture, m_path);
		std::shared_ptr<Stream> stream = sourceStream ? sourceStream : ReadFile(m_path, LoadFlags(loadflags));
		if (stream == nullptr) return false;
		fileStamp = int32_t(time);
		const bool loaded = Load(stream, loadflags);
		// Only a stream opened here is closed; one supplied through sourceStream stays open for
		// its owner.
		if (stream != sourceStream) stream->Close();
		if (!loaded) return false;
		fileStamp = int32_t(time);
		// The field is unsigned, so a negative time is stored as 0 instead of wrapping to a huge
		// value.
		fileTime = uint64_t(std::max<int64_t>(time, 0));
		RefreshMaterials();
		return true;
	}

	void Texture::RefreshMaterials()
	{
		if (materialusers.empty()) return;
		auto self = std::static_pointer_cast<Texture>(SharedFromThis());
		// A copy: SetTexture enters the material again while the walk goes on.
		const auto users = materialusers;
		for (const std::weak_ptr<Material>& entry : users)
		{
			std::shared_ptr<Material> material = entry.lock();
			bool holds = false;
			for (int32_t slot = 0; material && slot < material->usableslots && slot < Material::TEXTURESLOTS; ++slot)
			{
				if (material->texture[size_t(slot)] != self) continue;
				holds = true;
				// Cleared and set again, so the material's twin takes the texture's new twin.
				material->SetTexture(nullptr, slot);
				material->SetTexture(self, slot);
			}
			// Reached with holds false both for a material that is gone and for one whose slots no
			// longer name this texture. The erase hits the live set, not the copy being walked.
			if (!holds) materialusers.erase(entry);
		}
	}

	bool Texture::Load(std::shared_ptr<Stream> stream, int32_t loadflags)
	{
		Reset();
		// Set before the readers run, because Initialize and SetPixels look at it while they fill
		// the texture.
		keeppixels = (loadflags & LOAD_KEEP_PIXELS) != 0;
		if (stream == nullptr) return false;
		auto* engine = GetGameEngine();
		if (engine == nullptr) return false;
		// The data need not begin at offset 0, so the plug-ins are sent back to this position
		// rather than to the start of the stream.
		const uint64_t start = stream->GetPosition();
		if (std::shared_ptr<Core::Loader> reader = Core::ChooseLoader(engine->textureloaders, stream, SharedFromThis(), loadflags))
		{
			loader = reader;
			return true;
		}
		// No built-in reader took the data: the texture plug-ins may. Whatever a refusing reader
		// posted goes with a fresh twin.
		Reset();
		stream->Seek(start);
		if (Core::LoadTextureFromPlugins(*this, stream, loadflags)) return true;
		// A plug-in that gave up may have posted something too, so a failed load also ends with a
		// fresh twin.
		Reset();
		return false;
	}

	std::shared_ptr<Asset> Texture::Copy()
	{
		// The layers argument means depth for a volume and faces for the other types, so the
		// matching field is passed.
		return CreateTexture(type, m_size.x, m_size.y, m_format, {}, type == TEXTURE_3D ? m_size.z : m_faces, flags, m_filter, m_samples);
	}

	int32_t LoadTextureClampFlags(const WString& path)
	{
		if (path.empty()) return 0;
		const WString meta = path + u".meta";
		if (FileType(meta) != 1) return 0;
		const nlohmann::json document = LoadJson(meta, LOAD_QUIET);
		if (!document.is_object()) return 0;
		const auto entry = document.find("clamp");
		if (entry == document.end() || !entry->is_array()) return 0;
		int32_t flags = 0;
		const int32_t bits[3] = {TEXTURE_CLAMP_U, TEXTURE_CLAMP_V, TEXTURE_CLAMP_W};
		// A clamp entry of [true, false, true] gives 4 + 16 = 20. Missing or non-boolean values
		// count as false, and entries after the third are ignored.
		for (size_t i = 0; i < 3 && i < entry->size(); ++i)
		{
			const nlohmann::json& value = (*entry)[i];
			if (value.is_boolean() && value.get<bool>()) flags |= bits[i];
		}
		return flags;
	}

	std::shared_ptr<Texture> CreateTexture(int32_t type, int32_t width, int32_t height, TextureFormat format, const std::vector<std::shared_ptr<Pixmap>>& mipchain, int32_t layers, int32_t flags, int32_t filter, int32_t samples)
	{
		// Three-byte texels have no device format.
		if (format == TEXTURE_RGB || format == TEXTURE_BGR) return nullptr;
		if (type == TEXTURE_CUBE && layers != 6)
		{
			Print(WString(AssetsMessages::CubeLayers));
			return nullptr;
		}
		Assert(samples == 0);
		auto texture = std::make_shared<Texture>();
		// Has to precede Initialize, which chooses between depth and faces by the type.
		texture->type = type;
		if (filter == -1) filter = (flags & TEXTURE_MIPMAPS) != 0 || type == TEXTURE_3D ? 1 : 0;
		if (!texture->Initialize(width, height, format, flags, samples, layers, filter, 0)) return nullptr;
		const int32_t levels = texture->CountMipmaps();
		const int32_t faces = type == TEXTURE_3D ? 1 : layers;
		if (mipchain.empty())
		{
			for (int32_t face = 0; face < faces; ++face)
			{
				for (int32_t level = 0; level < levels; ++level)
				{
					// SetPixels copies the data, so this buffer may go at the end of each pass.
					auto zeros = CreateBuffer(texture->GetMipmapDataSize(level));
					zeros->Clear();
					texture->SetPixels(zeros, level, face);
				}
			}
		}
		else
		{
			// Initialize has refused layers below 1, so the division is defined. A cube given 54
			// pixmaps has 9 per face.
			const int32_t perface = int32_t(mipchain.size()) / layers;
			// A full chain must match exactly; a shorter one is accepted when the levels are
			// generated or no mipmaps are asked for.
			if ((flags & TEXTURE_MIPMAPS) != 0 && (flags & TEXTURE_GENMIPMAPS) == 0 && perface != levels)
			{
				Print(WString(AssetsMessages::MipmapChainSize));
				return nullptr;
			}
			for (int32_t face = 0; face < faces; ++face)
			{
				// Levels beyond the texture's chain have nowhere to go.
				for (int32_t level = 0; level < std::min(perface, levels); ++level)
				{
					// Faces follow one another: with 9 levels per face, face 2 level 3 is entry 2
					// * 9 + 3 = 21. A null entry leaves its level without an upload.
					const std::shared_ptr<Pixmap>& image = mipchain[size_t(face) * size_t(perface) + size_t(level)];
					if (image == nullptr) continue;
					if (image->pixels == nullptr || image->pixels->GetSize() != texture->GetMipmapDataSize(level)) RuntimeError(WString(AssetsMessages::MipmapIncorrectSize));
					texture->SetPixels(image->pixels, level, face);
				}
			}
			texture->pixmaps = mipchain;
		}
		// Comes after the uploads, as the lower levels are built from level 0.
		if ((flags & TEXTURE_GENMIPMAPS) != 0) texture->BuildMipmaps();
		return texture;
	}

	std::shared_ptr<Texture> LoadTexture(const WString& path, int32_t flags)
	{
		if (path.empty()) return nullptr;
		bool managed = (flags & (LOAD_UNMANAGED | LOAD_NO_CACHE)) == 0;
		if (auto cached = FindLoadedAsset<Texture>(path, managed)) return cached;
		auto texture = std::make_shared<Texture>();
		// Reload reads from this path, so it is set first.
		texture->SetPath(path);
		if (!texture->Reload(flags))
		{
			if ((flags & LOAD_QUIET) == 0) TexturePrintLine(AssetsMessages::FailedToLoadTexture, path);
			// With the path cleared, the destructor does not report deleting a texture that never
			// loaded.
			texture->SetPath(WString());
			return nullptr;
		}
		// Registered only after a successful read, so a failed load is not shared with later
		// callers.
		if (managed) texture->RegisterLoadedAsset();
		return texture;
	}

	std::shared_ptr<Texture> LoadTexture(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return nullptr;
		auto texture = std::make_shared<Texture>();
		// Makes Reload read from the stream instead of a path. It is let go right after, so with
		// no path either, a later Reload returns false.
		texture->sourceStream = stream;
		const bool loaded = texture->Reload(flags);
		texture->sourceStream.reset();
		return loaded ? texture : nullptr;
	}
}
