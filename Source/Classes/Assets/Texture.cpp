#include "Texture.h"

#include <algorithm>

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
#include "../Pixmap/Pixmap.h"
#include "../Loaders/Loader.h"
#include "../Loaders/PluginTextureBridges.h"
#include "AssetsMessages.h"

namespace Orvex
{
	namespace
	{
		// The path as messages show it: without the current folder.
		WString ShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		// More levels than any side of a texture can halve through.
		constexpr int32_t MAXMIPLEVELS = 32;
		// A cube array or a layered texture holds at most this many layers.
		constexpr int32_t MAXLAYERS = 2048;

		int32_t FullChainLength(int32_t width, int32_t height, int32_t depth)
		{
			int32_t levels = 1;
			int32_t side = std::max({width, height, depth});
			while (side > 1)
			{
				side /= 2;
				++levels;
			}
			return levels;
		}
	}

	Texture::Texture()
	{
		classname = "Texture";
	}

	Texture::~Texture() = default;

	bool Texture::Initialize(int32_t width, int32_t height, TextureFormat format, int32_t textureflags, int32_t samples, int32_t layers, int32_t filter, int32_t mipcount)
	{
		images.clear();
		m_width = m_height = 0;
		m_mipcount = 0;
		if (width < 1 || height < 1 || width > MAX_PIXMAP_SIDE || height > MAX_PIXMAP_SIDE) return false;
		if (GetTextureFormatLayout(format).bytes == 0) return false;
		if (layers < 1 || layers > MAXLAYERS) return false;
		int32_t depth = 1;
		if (type == TEXTURE_3D)
		{
			depth = layers;
			layers = 1;
		}
		const int32_t full = FullChainLength(width, height, depth);
		// Files may list 1 x 1 levels beyond the full chain; they are kept, up to a bound.
		mipcount = mipcount < 1 ? full : std::min(mipcount, MAXMIPLEVELS);
		m_width = width;
		m_height = height;
		m_depth = depth;
		m_layers = layers;
		m_format = format;
		flags = textureflags;
		m_filter = filter;
		m_mipcount = mipcount;
		blocksize = GetTextureFormatLayout(format).compressed ? 4 : 1;
		images.assign(size_t(mipcount) * size_t(layers), nullptr);
		return true;
	}

	int32_t Texture::GetMipWidth(int32_t level) const
	{
		return std::max(1, level >= 31 ? 0 : m_width >> level);
	}

	int32_t Texture::GetMipHeight(int32_t level) const
	{
		return std::max(1, level >= 31 ? 0 : m_height >> level);
	}

	int32_t Texture::GetMipDepth(int32_t level) const
	{
		return std::max(1, level >= 31 ? 0 : m_depth >> level);
	}

	uint64_t Texture::GetMipDataSize(int32_t level) const
	{
		return GetTextureDataSize(GetMipWidth(level), GetMipHeight(level), GetMipDepth(level), m_format);
	}

	bool Texture::SetPixels(std::shared_ptr<Buffer> pixels, int32_t level, int32_t layer)
	{
		if (pixels == nullptr || level < 0 || level >= m_mipcount || layer < 0 || layer >= m_layers) return false;
		if (pixels->GetSize() != GetMipDataSize(level)) return false;
		images[size_t(level) * size_t(m_layers) + size_t(layer)] = std::move(pixels);
		return true;
	}

	bool Texture::SetPixels(std::shared_ptr<Pixmap> pixmap, int32_t level, int32_t layer)
	{
		if (pixmap == nullptr || pixmap->pixels == nullptr) return false;
		if (pixmap->format != m_format)
		{
			pixmap = pixmap->Convert(m_format);
			if (pixmap == nullptr) return false;
		}
		if (pixmap->size.x != GetMipWidth(level) || pixmap->size.y != GetMipHeight(level)) return false;
		return SetPixels(pixmap->pixels, level, layer);
	}

	std::shared_ptr<Buffer> Texture::GetPixels(int32_t level, int32_t layer) const
	{
		if (level < 0 || level >= m_mipcount || layer < 0 || layer >= m_layers) return nullptr;
		return images[size_t(level) * size_t(m_layers) + size_t(layer)];
	}

	std::shared_ptr<Pixmap> Texture::GetPixmap(int32_t level, int32_t layer) const
	{
		std::shared_ptr<Buffer> pixels = GetPixels(level, layer);
		if (pixels == nullptr || type == TEXTURE_3D) return nullptr;
		return CreatePixmap(GetMipWidth(level), GetMipHeight(level), m_format, pixels);
	}

	bool Texture::BuildMipmaps()
	{
		if (type == TEXTURE_3D) return false;
		const bool compressed = GetTextureFormatLayout(m_format).compressed;
		for (int32_t layer = 0; layer < m_layers; ++layer)
		{
			std::shared_ptr<Pixmap> working = GetPixmap(0, layer);
			if (working == nullptr) return false;
			if (compressed)
			{
				working = working->Convert(TEXTURE_RGBA);
				if (working == nullptr) return false;
			}
			for (int32_t level = 1; level < m_mipcount; ++level)
			{
				working = working->Resize(GetMipWidth(level), GetMipHeight(level));
				if (working == nullptr) return false;
				if (!SetPixels(working, level, layer)) return false;
			}
		}
		return true;
	}

	void Texture::Reset()
	{
		images.clear();
		type = TEXTURE_2D;
		m_width = m_height = 0;
		m_depth = m_layers = 1;
		m_format = TEXTURE_RGBA;
		flags = 0;
		m_filter = 1;
		m_mipcount = 0;
		blocksize = 1;
		preview.reset();
		pixmaps.clear();
		loader.reset();
	}

	bool Texture::Reload(int32_t loadflags)
	{
		if (path.empty()) return false;
		std::shared_ptr<Stream> stream = ReadFile(path, LoadFlags(loadflags));
		if (stream == nullptr) return false;
		const bool loaded = Load(stream, loadflags);
		stream->Close();
		return loaded;
	}

	bool Texture::Load(std::shared_ptr<Stream> stream, int32_t loadflags)
	{
		if (stream == nullptr) return false;
		auto* engine = GetGameEngine();
		if (engine == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		if (std::shared_ptr<Core::Loader> reader = Core::ChooseLoader(engine->textureloaders, stream, SharedFromThis(), loadflags))
		{
			loader = reader;
			return true;
		}
		// No built-in reader took the data: the texture plug-ins may.
		stream->Seek(start);
		return Core::LoadTextureFromPlugins(*this, stream, loadflags);
	}

	std::shared_ptr<Asset> Texture::Copy()
	{
		auto copy = std::make_shared<Texture>();
		copy->type = type;
		copy->m_width = m_width;
		copy->m_height = m_height;
		copy->m_depth = m_depth;
		copy->m_layers = m_layers;
		copy->m_format = m_format;
		copy->flags = flags;
		copy->m_filter = m_filter;
		copy->m_mipcount = m_mipcount;
		copy->blocksize = blocksize;
		copy->name = name;
		copy->preview = preview;
		copy->pixmaps = pixmaps;
		copy->loader = loader;
		for (const auto& image : images)
		{
			std::shared_ptr<Buffer> duplicate;
			if (image)
			{
				duplicate = CreateBuffer(image->GetSize());
				image->CopyTo(0, duplicate, 0, image->GetSize());
			}
			copy->images.push_back(std::move(duplicate));
		}
		return copy;
	}

	int32_t LoadTextureClampFlags(const WString& path)
	{
		if (path.empty()) return 0;
		const WString meta = path + u".meta";
		if (FileType(meta) != 1) return 0;
		const nlohmann::json document = LoadJson(meta, LOAD_QUIET);
		if (!document.is_object()) return 0;
		const auto clamp = document.find("clamp");
		if (clamp == document.end() || !clamp->is_array()) return 0;
		int32_t flags = 0;
		const int32_t bits[3] = {TEXTURE_CLAMP_U, TEXTURE_CLAMP_V, TEXTURE_CLAMP_W};
		for (size_t i = 0; i < 3 && i < clamp->size(); ++i)
		{
			const nlohmann::json& value = (*clamp)[i];
			if (value.is_boolean() && value.get<bool>()) flags |= bits[i];
		}
		return flags;
	}

	std::shared_ptr<Texture> CreateTexture(int32_t type, int32_t width, int32_t height, TextureFormat format, const std::vector<std::shared_ptr<Pixmap>>& pixmaps, int32_t layers, int32_t flags, int32_t filter)
	{
		auto texture = std::make_shared<Texture>();
		texture->type = type;
		const int32_t levels = layers > 0 && !pixmaps.empty() ? std::max<int32_t>(1, int32_t(pixmaps.size()) / layers) : 1;
		if (!texture->Initialize(width, height, format, flags, 0, layers, filter, levels)) return nullptr;
		// Pixmaps come layer after layer, each layer's levels from the largest down.
		for (size_t i = 0; i < pixmaps.size(); ++i)
		{
			const int32_t layer = int32_t(i) / levels;
			const int32_t level = int32_t(i) % levels;
			if (!texture->SetPixels(pixmaps[i], level, type == TEXTURE_3D ? 0 : layer)) return nullptr;
		}
		texture->pixmaps = pixmaps;
		return texture;
	}

	std::shared_ptr<Texture> LoadTexture(const WString& path, int32_t flags)
	{
		const bool usecache = (flags & LOAD_NO_CACHE) == 0;
		if (usecache)
		{
			if (std::shared_ptr<Asset> cached = FindLoadedAsset(path)) return std::dynamic_pointer_cast<Texture>(cached);
		}
		const bool quiet = (flags & LOAD_QUIET) != 0;
		if (!quiet) Print(WString(AssetsMessages::LoadingTexture) + u" \"" + ShownPath(path) + u"\"");
		std::shared_ptr<Stream> stream = ReadFile(path, LoadFlags(flags));
		if (stream == nullptr)
		{
			if (!quiet) Print(WString(AssetsMessages::FailedToLoadTexture) + u" \"" + ShownPath(path) + u"\"");
			return nullptr;
		}
		auto texture = std::make_shared<Texture>();
		texture->SetPath(path);
		const bool loaded = texture->Load(stream, flags);
		stream->Close();
		if (!loaded)
		{
			if (!quiet) Print(WString(AssetsMessages::FailedToLoadTexture) + u" \"" + ShownPath(path) + u"\"");
			return nullptr;
		}
		if (usecache) texture->RegisterLoadedAsset();
		return texture;
	}

	std::shared_ptr<Texture> LoadTexture(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return nullptr;
		auto texture = std::make_shared<Texture>();
		if (!texture->Load(std::move(stream), flags)) return nullptr;
		return texture;
	}
}
