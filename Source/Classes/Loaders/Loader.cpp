#include "Loader.h"

#include <algorithm>
#include <exception>
#include <string>

#include "../Assets/Texture.h"
#include "../Core/Unicode.h"
#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/LoadFlags.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Models/ModelBase.h"
#include "LoadersMessages.h"
#include "Plugin.h"
#include "PluginSDK/PluginInterface.h"

namespace Orvex::Core
{
	namespace
	{
		// Plug-in loaders of this thread whose answer is being parsed. A plug-in that hands back
		// data it would take again (its own input, say) meets its own loader in that parse; the
		// loader declines there instead of recursing without end.
		thread_local std::vector<const Loader*> answering;

		class AnsweringScope
		{
		public:
			explicit AnsweringScope(const Loader* loader) { answering.push_back(loader); }
			~AnsweringScope() { answering.pop_back(); }
			AnsweringScope(const AnsweringScope&) = delete;
			AnsweringScope& operator=(const AnsweringScope&) = delete;
		};

		void PrintError(const std::string& text)
		{
			Print(WString(LoadersMessages::ErrorPrefix) + Utf8ToUtf16(text));
		}
	}

	Loader::Loader()
	{
		classname = "Loader";
	}

	Loader::~Loader() = default;

	bool Loader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> object, int32_t flags)
	{
		std::shared_ptr<Plugin> owner = plugin.lock();
		if (!owner || !stream || !object) return false;
		if (std::find(answering.begin(), answering.end(), this) != answering.end()) return false;

		void* entry = nullptr;
		if (std::dynamic_pointer_cast<ModelBase>(object)) entry = owner->GetEntry("LoadModel");
		else if (std::dynamic_pointer_cast<Texture>(object)) entry = owner->GetEntry("LoadTexture");
		if (entry == nullptr) return false;
		auto asset = std::static_pointer_cast<Asset>(object);

		// A memory stream hands over its whole buffer as it is; any other stream the bytes left.
		std::shared_ptr<Buffer> data;
		if (auto memory = std::dynamic_pointer_cast<BufferStream>(stream))
		{
			data = memory->GetBuffer();
		}
		else
		{
			const uint64_t position = stream->GetPosition();
			const uint64_t size = stream->GetSize();
			const uint64_t count = size > position ? size - position : 0;
			data = CreateBuffer(count);
			if (data->GetSize() != count) return false;
			if (count != 0 && stream->Read(data->GetData(), count) != count) return false;
		}
		if (!data) return false;

		PluginCall call(*owner);
		const WString path = stream->path();
		uint64_t answersize = 0;
		const auto load = reinterpret_cast<PluginSDK::LoadModelFunction>(entry);
		void* block = load(call.Context(), data->GetData(), data->GetSize(), path.c_str(), &answersize);
		if (block == nullptr) return false;

		// The answer stays the plug-in's: it is read in place, and only until the call ends.
		std::shared_ptr<BufferStream> answer = CreateBufferStream(CreateStaticBuffer(block, answersize, nullptr), path);
		AnsweringScope scope(this);
		return asset->Load(answer, flags);
	}

	void Loader::Discard(std::shared_ptr<Object>)
	{
	}

	void Loader::FlushWarnings(int32_t flags)
	{
		if ((flags & LOAD_QUIET) == 0)
		{
			for (const WString& text : warnings) Print(text);
		}
		warnings.clear();
	}

	std::shared_ptr<Loader> ChooseLoader(const std::vector<std::shared_ptr<Loader>>& loaders, const std::shared_ptr<Stream>& stream, const std::shared_ptr<Object>& asset, int32_t flags)
	{
		if (!stream || !asset) return nullptr;
		// A copy: a reader may load a plug-in, which appends to the engine's list.
		const std::vector<std::shared_ptr<Loader>> order = loaders;
		const uint64_t start = stream->GetPosition();
		// Readers throw for damage they cannot step over (a stream read past its end, a broken
		// JSON value, a bad record in a plug-in's answer); that ends this parse, never the caller.
		try
		{
			for (const std::shared_ptr<Loader>& loader : order)
			{
				if (!loader) continue;
				if (loader->Load(stream, asset, flags)) return loader;
				stream->Seek(start);
			}
		}
		catch (const std::exception& error)
		{
			PrintError(error.what());
		}
		catch (const char* text)
		{
			PrintError(text != nullptr ? text : "");
		}
		catch (const std::string& text)
		{
			PrintError(text);
		}
		return nullptr;
	}
}
