#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "../Math/iVec3.h"
#include "../Pixmap/TextureFormat.h"
#include "Asset.h"

namespace Orvex
{
	class Buffer;
	class Material;
	class Pixmap;
	class Stream;

	namespace Render
	{
		class RenderTexture;
	}

	enum TextureFlags : int32_t
	{
		TEXTURE_DEFAULT = 0,
		// May be attached to a texture buffer.
		TEXTURE_RENDERTARGET = 1,
		// A full chain of levels; makes the chosen filter linear.
		TEXTURE_MIPMAPS = 2,
		TEXTURE_CLAMP_U = 4,
		TEXTURE_CLAMP_V = 8,
		TEXTURE_CLAMP_W = 16,
		// After the first upload, levels 1 and up are built from level 0 on the render thread.
		TEXTURE_GENMIPMAPS = 128
	};

	// The main thread's description of an image on the graphics device. The pixels live in the
	// render twin, which the texture never touches: every change is posted as a command to the
	// rendering thread manager and runs on the render thread in order. A load with
	// LOAD_KEEP_PIXELS keeps the CPU images too.
	class Texture : public Asset
	{
	protected:
		// Levels when above 0; otherwise derived from the flags and size.
		int32_t m_mipmapcount = 0;
		iVec3 m_size = iVec3(0, 0, 1);
		TextureFormat m_format = TEXTURE_RGBA;
		int32_t m_filter = 0;
		// Faces or layers (6 for a cube); a volume keeps 1 and its layers in the depth.
		int32_t m_faces = 1;
		int32_t m_samples = 0;
		std::shared_ptr<Render::RenderTexture> twin;
		// Per face, per level: the data handed on, kept under LOAD_KEEP_PIXELS (a volume's whole
		// level at face 0).
		std::vector<std::vector<std::shared_ptr<Buffer>>> keptdata;
		std::vector<std::vector<std::shared_ptr<Pixmap>>> m_keptpixmaps;

		friend std::shared_ptr<Texture> LoadTexture(std::shared_ptr<Stream> stream, int32_t flags);

	public:
		// TEXTURE_2D, TEXTURE_3D or TEXTURE_CUBE; set before Initialize, which reads it.
		int32_t type = TEXTURE_2D;
		WString name;
		int32_t flags = 0;
		// Clamp of the first, second and third texture coordinate.
		std::array<bool, 3> clamp{};
		// Materials holding the texture in a slot: a reload hands them the new render twin.
		std::set<std::weak_ptr<Material>, std::owner_less<std::weak_ptr<Material>>> materialusers;
		// Texture buffers the texture is attached to; a bound texture refuses Reload.
		int32_t bindCount = 0;
		// Texels per block edge: 4 for the block-compressed formats, otherwise 1.
		int32_t blocksize = 1;
		// An RGB or RGBA copy of level 4 of a 2-D texture, made by its upload.
		std::shared_ptr<Pixmap> preview;
		// The pixmaps a texture was made from, when it was made from pixmaps.
		std::vector<std::shared_ptr<Pixmap>> pixmaps;
		// Per face, per level (2-D images only), filled by loads with LOAD_KEEP_PIXELS.
		const std::vector<std::vector<std::shared_ptr<Pixmap>>>& keptPixmaps = m_keptpixmaps;
		const iVec3& size = m_size;
		// Whether uploads are kept as well as handed on; Load sets it from LOAD_KEEP_PIXELS for
		// the readers it calls.
		bool keeppixels = false;

		Texture();
		~Texture() override;

		// The asset's script values plus "size", "format", "flags", "type", "faces" and "samples".
		void debug(lua_State* L) const override;

		int32_t GetWidth() const { return m_size.x; }
		int32_t GetHeight() const { return m_size.y; }
		int32_t GetDepth() const { return m_size.z; }
		int32_t CountFaces() const { return m_faces; }
		int32_t GetType() const { return type; }
		TextureFormat GetFormat() const { return m_format; }
		int32_t GetFilter() const { return m_filter; }
		int32_t GetSamples() const { return m_samples; }
		// The render twin, for the render side's own users (materials, buffers, tests).
		std::shared_ptr<Render::RenderTexture> GetRenderTexture() const { return twin; }
		// mipmapCount when above 0; 1 without TEXTURE_MIPMAPS; otherwise the levels down to one
		// block on the longer side.
		int32_t CountMipmaps() const;

		// Describes the texture and posts the twin's initialisation. layers is the depth of a
		// volume texture; a mipmap count of 0 lets CountMipmaps decide. False, with nothing
		// posted, for a size below 1, an unknown format or too many layers.
		virtual bool Initialize(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t samples, int32_t layers, int32_t filter, int32_t mipmapcount);
		// Size of a level: each side halved per level (rounded down), at least 1, as the device
		// and the texture files size them.
		iVec3 GetMipmapSize(int32_t level) const;
		int32_t GetMipmapWidth(int32_t level) const;
		int32_t GetMipmapHeight(int32_t level) const;
		int32_t GetMipmapDepth(int32_t level) const;
		// Bytes of one face of a level.
		uint64_t GetMipmapDataSize(int32_t level) const;
		virtual void SetFilter(int32_t filter);
		// Enters the texture in the engine's set of updated textures (once).
		void RegisterUpdate();
		// Called once per rendered world frame on every texture of that set; a plain texture
		// has nothing to do.
		virtual void FrameUpdate() {}
		// Posts a private copy of the data as one level of one face. A level outside the chain or
		// data of another size than the level's is an assertion failure. Always true.
		virtual bool SetPixels(std::shared_ptr<Buffer> data, int32_t level, int32_t face);
		// A pixmap of the texture's format and the level's size; anything else raises.
		virtual bool SetPixels(std::shared_ptr<Pixmap> pixmap, int32_t level, int32_t face);
		// Copies a rectangle of the pixmap to (dstx, dsty) of the level, clipped to both.
		virtual void SetSubPixels(std::shared_ptr<Pixmap> pixmap, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dstx, int32_t dsty, int32_t level, int32_t face);
		// Builds levels 1 and up of a face on the device; only for power-of-two sizes with more
		// than one level.
		virtual void BuildMipmaps(int32_t face);
		virtual void BuildMipmaps();
		// What a load with LOAD_KEEP_PIXELS kept; null otherwise.
		std::shared_ptr<Buffer> GetPixels(int32_t level, int32_t face) const;
		std::shared_ptr<Pixmap> GetPixmap(int32_t level, int32_t face) const;

		// A fresh twin replaces the current one; the description other than the size, format,
		// flags and level count goes back to a new texture's.
		void Reset() override;
		// After a successful read the materials holding the texture take its new twin.
		bool Reload(int32_t flags) override;
		// Sets the texture again in every slot of every material that holds it; forgets the
		// materials that are gone or hold it no more.
		void RefreshMaterials();
		// The engine's texture readers in order, then the texture plug-ins.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// The same description with zero-filled levels; no pixels are copied.
		std::shared_ptr<Asset> Copy() override;
	};

	// The clamp flags of the texture side file, path + ".meta" (0 without one).
	int32_t LoadTextureClampFlags(const WString& path);

	// Null for the three-byte formats and for a cube without 6 layers; a filter of -1 lets the
	// texture choose (linear with mipmaps or for a volume). Without pixmaps every level is zeroed;
	// pixmaps come face after face, each face's levels from the largest down.
	std::shared_ptr<Texture> CreateTexture(int32_t type, int32_t width, int32_t height, TextureFormat format, const std::vector<std::shared_ptr<Pixmap>>& mipchain = {}, int32_t layers = 1, int32_t flags = 0, int32_t filter = -1, int32_t samples = 0);
	// Shares a live texture of the path unless LOAD_UNMANAGED or LOAD_NO_CACHE is given; null on
	// failure or when the path is cached as another kind of asset.
	std::shared_ptr<Texture> LoadTexture(const WString& path, int32_t flags = 0);
	// Never cached; the texture has no path.
	std::shared_ptr<Texture> LoadTexture(std::shared_ptr<Stream> stream, int32_t flags = 0);
}
