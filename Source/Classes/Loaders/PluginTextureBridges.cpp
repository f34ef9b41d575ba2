/*
 * Carries textures, materials and pixmaps between the engine and its plug-ins. The Plugin methods
 * serve one plug-in each; the functions in Core go through the running engine's plug-ins in list
 * order until one gives an answer or a failure ends the search. Input goes to a plug-in as plain
 * memory, supplied by PixelMemory or ReadRest. What comes back belongs to the plug-in and is valid
 * while the PluginCall lasts, so it is copied, parsed or written to a stream before that scope
 * closes.
 */
#include "PluginTextureBridges.h"

#include <algorithm>
#include <cstring>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/GameEngine.h"
#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Pixmap/Pixmap.h"
#include "LoadersMessages.h"
#include "Plugin.h"
#include "PluginSDK/PluginInterface.h"

namespace Orvex
{
	namespace
	{
		// Memory a plug-in can read the pixels from: the buffer's own, or a copy when its bytes
		// are reached only through reads (a window onto a stream). Null when there are none.
		const void* PixelMemory(Buffer& pixels, std::shared_ptr<Buffer>& copy)
		{
			// The caller must keep both the buffer and the copy alive for as long as it uses the
			// returned pointer, because the pointer owns nothing.
			uint64_t length = 0;
			if (const uint8_t* held = pixels.HeldMemory(length)) return held;
			const uint64_t size = pixels.GetSize();
			if (size == 0) return nullptr;
			try
			{
				copy = CreateBuffer(size);
			}
			catch (const RuntimeErrorException&)
			{
				return nullptr;
			}
			if (copy == nullptr || copy->GetSize() != size || copy->GetData() == nullptr) return nullptr;
			pixels.PeekMem(0, copy->GetData(), size);
			return copy->GetData();
		}

		// The stream's bytes from its position to its end, the position left where it was.
		std::shared_ptr<Buffer> ReadRest(Stream& stream)
		{
			const uint64_t start = stream.GetPosition();
			const uint64_t size = stream.GetSize();
			if (size <= start) return nullptr;
			std::shared_ptr<Buffer> buffer;
			try
			{
				buffer = CreateBuffer(size - start);
			}
			catch (const RuntimeErrorException&)
			{
				return nullptr;
			}
			// A short read counts as failure, yet the position is restored either way. At position
			// 100 of a 500-byte stream this reads 400 bytes and goes back to 100, so another
			// reader can start from the same place.
			const bool complete = buffer != nullptr && buffer->GetSize() == size - start && stream.Read(buffer->GetData(), size - start) == size - start;
			stream.Seek(start);
			return complete ? buffer : nullptr;
		}

		std::vector<std::shared_ptr<Plugin>> LivePlugins()
		{
			// Plug-ins live in a running engine; nothing here starts one.
			auto* engine = FindGameEngine();
			// Without a running engine the list is empty, which callers treat like having no
			// plug-ins.
			return engine != nullptr ? engine->GetPlugins() : std::vector<std::shared_ptr<Plugin>>();
		}
	}

	bool Plugin::SavePixmap(std::shared_ptr<Pixmap> pixmap, const WString& path)
	{
		return false;
	}

	bool Plugin::SaveTexture(std::shared_ptr<Stream> stream, int32_t type, const std::vector<std::shared_ptr<Pixmap>>& images, int32_t layers, int32_t flags)
	{
		auto entry = reinterpret_cast<PluginSDK::SaveTextureFunction>(GetEntry("SaveTexture"));
		if (entry == nullptr || stream == nullptr || images.empty()) return false;
		// Every image gives a pointer, so pointers and sizes stay paired.
		std::vector<const void*> pointers;
		// Holds width and height in turn, so image i has its width at 2 * i and its height at 2 *
		// i + 1; three images give three pointers and six sizes.
		std::vector<int> sizes;
		// Lives until the function returns, so copies made for some images are still there when
		// the plug-in reads the pointers.
		std::vector<std::shared_ptr<Buffer>> copies(images.size());
		for (size_t i = 0; i < images.size(); ++i)
		{
			if (images[i] == nullptr || images[i]->pixels == nullptr) return false;
			const void* memory = PixelMemory(*images[i]->pixels, copies[i]);
			if (memory == nullptr) return false;
			pointers.push_back(memory);
			sizes.push_back(images[i]->size.x);
			sizes.push_back(images[i]->size.y);
		}
		const WString extension = ExtractExt(stream->path());
		const auto& first = images[0];
		// Opened after the input checks, so bad input neither locks the plug-in nor makes a
		// context. It stays open through the write below, as the file's bytes are the plug-in's.
		Core::PluginCall call(*this);
		uint64_t size = 0;
		const void* file = entry(call.Context(), extension.c_str(), type, first->size.x, first->size.y, first->format, pointers.data(), sizes.data(), int(pointers.size()), layers, &size, flags);
		if (file == nullptr) return false;
		return stream->Write(file, size) == size;
	}

	std::shared_ptr<Pixmap> Plugin::ConvertPixmap(std::shared_ptr<Pixmap> pixmap, int32_t format, std::shared_ptr<Pixmap> destination)
	{
		auto entry = reinterpret_cast<PluginSDK::ConvertPixmapFunction>(GetEntry("ConvertPixmap"));
		if (entry == nullptr || pixmap == nullptr || pixmap->pixels == nullptr) return nullptr;
		std::shared_ptr<Buffer> copy;
		const void* source = PixelMemory(*pixmap->pixels, copy);
		if (source == nullptr) return nullptr;
		const uint64_t sourcebytes = pixmap->pixels->GetSize();
		Core::PluginCall call(*this, false);
		// A first call with no target and size 0 asks whether the plug-in converts between these
		// formats; 1 means yes. A refusal therefore costs no new pixmap and leaves a given
		// destination untouched.
		if (entry(pixmap->size.x, pixmap->size.y, pixmap->format, source, sourcebytes, format, nullptr, 0) != 1) return nullptr;
		if (destination == nullptr) destination = CreatePixmap(pixmap->size, format);
		// The plug-in writes straight into the destination, so its size and format must match
		// before it gets the pointer.
		if (destination == nullptr || destination->pixels == nullptr || destination->size != pixmap->size || destination->format != format) return nullptr;
		void* target = destination->pixels->GetData();
		if (target == nullptr) return nullptr;
		if (entry(pixmap->size.x, pixmap->size.y, pixmap->format, source, sourcebytes, format, target, destination->pixels->GetSize()) != 1) return nullptr;
		// The pixels have just changed, so a bitmap made from the earlier ones must not be kept.
		destination->bitmap.reset();
		return destination;
	}

	bool Plugin::ConvertPixmapInto(std::shared_ptr<Pixmap> pixmap, std::shared_ptr<Pixmap> destination)
	{
		if (destination == nullptr) return false;
		// The destination is passed by copy, not moved, because its format is read in the same
		// argument list and the order of evaluation is not fixed.
		return ConvertPixmap(std::move(pixmap), destination->format, destination) != nullptr;
	}

	std::shared_ptr<Pixmap> Plugin::LoadPixmap(std::shared_ptr<Buffer> data, const WString& path, int32_t mip, int32_t face, int32_t flags, int32_t minimumsize)
	{
		auto entry = reinterpret_cast<PluginSDK::LoadTextureFunction>(GetEntry("LoadTexture"));
		if (entry == nullptr || data == nullptr) return nullptr;
		std::shared_ptr<Buffer> copy;
		const void* bytes = PixelMemory(*data, copy);
		if (bytes == nullptr) return nullptr;
		Core::PluginCall call(*this);
		uint64_t size = 0;
		const void* block = entry(call.Context(), bytes, data->GetSize(), path.c_str(), &size);
		if (block == nullptr || size == 0) return nullptr;
		Core::PluginTextureBlock read;
		// A size mismatch and a declined block both end as null here; LoadTextureFromPlugins
		// treats them differently.
		if (Core::ReadPluginTextureBlock(block, size, read) != Core::TextureBlockResult::Ok) return nullptr;
		return Core::PixmapFromPluginBlock(read, mip, face, minimumsize);
	}

	namespace Core
	{
		bool LoadTextureFromPlugins(Texture& texture, std::shared_ptr<Stream> stream, int32_t flags)
		{
			if (stream == nullptr) return false;
			std::vector<std::shared_ptr<Plugin>> plugins = LivePlugins();
			if (plugins.empty()) return false;
			// Read once and shared by the plug-ins tried below. The stream is back at its start
			// position afterwards, so a reader tried after a false result sees the same bytes.
			std::shared_ptr<Buffer> data = ReadRest(*stream);
			if (data == nullptr) return false;
			const WString& path = texture.path.empty() ? stream->path() : texture.path;
			for (const std::shared_ptr<Plugin>& plugin : plugins)
			{
				auto entry = reinterpret_cast<PluginSDK::LoadTextureFunction>(plugin->GetEntry("LoadTexture"));
				if (entry == nullptr) continue;
				// Belongs to one turn of the loop, so each continue below frees the context and
				// unlocks before the next plug-in is asked.
				PluginCall call(*plugin);
				uint64_t size = 0;
				const void* block = entry(call.Context(), data->GetData(), data->GetSize(), path.c_str(), &size);
				if (block == nullptr || size == 0) continue;
				PluginTextureBlock read;
				const TextureBlockResult result = ReadPluginTextureBlock(block, size, read);
				// A block whose sizes disagree ends the parse, even when another plug-in might read it.
				if (result == TextureBlockResult::SizeMismatch) return false;
				if (result == TextureBlockResult::Declined) continue;
				// The first block read without error decides the outcome: if the texture cannot be
				// built from it, no further plug-in is tried.
				return TextureFromPluginBlock(texture, read, LoadTextureClampFlags(path));
			}
			return false;
		}

		bool LoadMaterialFromPlugins(Material& material, std::shared_ptr<Stream> stream, int32_t flags)
		{
			// Plug-ins whose answer this thread is parsing: an answer that is again not a material
			// the readers take must not go round the same plug-in for ever.
			thread_local std::vector<const Plugin*> answering;
			if (stream == nullptr) return false;
			std::vector<std::shared_ptr<Plugin>> plugins = LivePlugins();
			if (plugins.empty()) return false;
			std::shared_ptr<Buffer> data = ReadRest(*stream);
			if (data == nullptr) return false;
			for (const std::shared_ptr<Plugin>& plugin : plugins)
			{
				// The list is kept per thread, so a plug-in busy with an answer on one thread can
				// still be asked on another. Here it is passed over and the next plug-in gets its
				// turn.
				if (std::find(answering.begin(), answering.end(), plugin.get()) != answering.end()) continue;
				auto entry = reinterpret_cast<PluginSDK::LoadMaterialFunction>(plugin->GetEntry("LoadMaterial"));
				if (entry == nullptr) continue;
				PluginCall call(*plugin);
				uint64_t size = 0;
				const void* block = entry(call.Context(), data->GetData(), data->GetSize(), stream->path().c_str(), &size);
				// Only a null block passes the turn on. An empty block that is not null counts as
				// an answer and goes to the parser as an empty buffer.
				if (block == nullptr) continue;
				std::shared_ptr<Buffer> answer;
				try
				{
					answer = CreateBuffer(size);
				}
				catch (const RuntimeErrorException&)
				{
					return false;
				}
				if (answer == nullptr || answer->GetSize() != size) return false;
				if (size > 0) std::memcpy(answer->GetData(), block, size);
				answering.push_back(plugin.get());
				bool parsed = false;
				try
				{
					// Loading may lead back into this function with the answer as its stream,
					// which is why the plug-in is marked first. The plug-in's call is still open
					// meanwhile, so a nested call from this thread relies on the mutex being
					// re-entrant.
					parsed = material.Load(CreateBufferStream(answer), flags);
				}
				catch (...)
				{
					// The mark has to go on this path too, or this thread would skip the plug-in
					// for every later material.
					answering.pop_back();
					throw;
				}
				answering.pop_back();
				return parsed;
			}
			return false;
		}

		std::shared_ptr<Pixmap> LoadPixmapFromPlugins(std::shared_ptr<Buffer> data, const WString& path, int32_t mip, int32_t face, int32_t flags)
		{
			for (const std::shared_ptr<Plugin>& plugin : LivePlugins())
			{
				// The minimum size of 0 makes the bridge choose by mip and face instead of
				// searching for a level by size.
				if (auto pixmap = plugin->LoadPixmap(data, path, mip, face, flags, 0)) return pixmap;
			}
			return nullptr;
		}

		bool SaveTextureThroughPlugins(std::shared_ptr<Stream> stream, int32_t type, const std::vector<std::shared_ptr<Pixmap>>& mipchain, int32_t layers, int32_t flags)
		{
			if (stream == nullptr) return false;
			// Remembered to tell a plug-in that declined from one that failed part-way. If the
			// position was 0 and is 4096 after a failed save, the search stops, since a second
			// file would land behind the broken one.
			const uint64_t start = stream->GetPosition();
			for (const std::shared_ptr<Plugin>& plugin : LivePlugins())
			{
				if (plugin->SaveTexture(stream, type, mipchain, layers, flags)) return true;
				// A plug-in that wrote part of a file leaves nothing for the next one.
				if (stream->GetPosition() != start) return false;
			}
			// Reached when every plug-in declined without moving the stream, and also when there
			// are none.
			Print(WString(LoadersMessages::NoPluginForExtension) + ExtractExt(stream->path()));
			return false;
		}

		std::shared_ptr<Pixmap> ConvertPixmapThroughPlugins(Pixmap& pixmap, int32_t format, std::shared_ptr<Pixmap> destination)
		{
			std::vector<std::shared_ptr<Plugin>> plugins = LivePlugins();
			if (plugins.empty()) return nullptr;
			// The bridge shares the pixmap; one not held by a shared reference is not offered.
			std::shared_ptr<Pixmap> self = std::static_pointer_cast<Pixmap>(pixmap.weak_from_this().lock());
			if (self == nullptr) return nullptr;
			for (const std::shared_ptr<Plugin>& plugin : plugins)
			{
				// The same destination is offered to each plug-in in turn. One that refuses the
				// format pair at the first question has not written to it.
				if (auto converted = plugin->ConvertPixmap(self, format, destination)) return converted;
			}
			return nullptr;
		}
	}
}
