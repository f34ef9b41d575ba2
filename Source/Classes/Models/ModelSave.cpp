#include <string>

#include <nlohmann/json.hpp>

#include "../Core/GameEngine.h"
#include "../Entities/Scene.h"
#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/FilesMessages.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "../Loaders/LoadersMessages.h"
#include "../Loaders/Plugin.h"
#include "Model.h"
#include "ModelSaving.h"
#include "ModelsMessages.h"
#include "PluginSDK/PluginInterface.h"

// Model::Save: the glTF export, the OBJ writer, or the first loaded plug-in that saves models to
// the file's extension.
namespace Orvex
{
	namespace
	{
		using Json = nlohmann::json;

		// Thrown inside the file replacement to give it up when the block is not written whole.
		struct ModelSaveShortWrite
		{
		};

		bool ModelSaveListsExtension(const Json& info, const std::string& extension)
		{
			const auto found = info.find("saveModelExtensions");
			if (found == info.end()) return false;
			if (found->is_string()) return found->get_ref<const std::string&>() == extension;
			if (!found->is_array()) return false;
			for (const Json& entry : *found)
			{
				if (entry.is_string() && entry.get_ref<const std::string&>() == extension) return true;
			}
			return false;
		}

		std::shared_ptr<Plugin> ModelSaveChoosePlugin(const std::string& extension)
		{
			for (const std::shared_ptr<Plugin>& plugin : GetGameEngine()->GetPlugins())
			{
				if (!plugin || plugin->GetEntry("SaveModel") == nullptr) continue;
				if (ModelSaveListsExtension(plugin->GetInfo(), extension)) return plugin;
			}
			return nullptr;
		}

		bool ModelSaveWriteBlock(const WString& path, const void* block, uint64_t size)
		{
			try
			{
				return ReplaceFile(path, [&](Stream& stream) {
					if (size != 0 && stream.Write(block, size) != size) throw ModelSaveShortWrite();
				});
			}
			catch (...)
			{
				return false;
			}
		}

		bool ModelSaveThroughPlugin(Model& model, const WString& path, const std::string& extension, int32_t flags)
		{
			const bool quiet = (flags & SAVE_QUIET) != 0;
			const std::shared_ptr<Plugin> plugin = ModelSaveChoosePlugin(extension);
			if (!plugin)
			{
				if (!quiet) Print(WString(LoadersMessages::NoPluginForExtension) + WString(extension) + u".");
				return false;
			}

			// Only a JSON true collapses; "true" as text or the number 1 leave the tree as it is.
			std::shared_ptr<Model> described = std::static_pointer_cast<Model>(model.shared_from_this());
			const Json& info = plugin->GetInfo();
			if (const auto collapse = info.find("collapseSavedModels"); collapse != info.end() && collapse->is_boolean() && collapse->get<bool>())
			{
				described = std::dynamic_pointer_cast<Model>(model.Instantiate(nullptr, true, true));
				if (!described) return false;
				described->Collapse();
			}

			// The model as a scene of one entity, so the meshes and materials its record names
			// travel in the scene's tables and its arrays in the companion, which is the data block.
			auto companion = CreateBufferStream(CreateBuffer(0));
			auto text = CreateBufferStream(CreateBuffer(0));
			auto scene = std::make_shared<Scene>();
			scene->entities.push_back(described);
			if (!scene->WriteJson(*scene->document, companion, flags)) return false;
			const std::string json = scene->document->dump(-1, ' ', false, Json::error_handler_t::replace);
			text->Write(json.data(), json.size());
			text->WriteByte(0);

			bool saved = true;
			{
				Core::PluginCall call(*plugin);
				const auto save = reinterpret_cast<PluginSDK::SaveModelFunction>(plugin->GetEntry("SaveModel"));
				const std::shared_ptr<Buffer> textBytes = text->GetBuffer();
				const std::shared_ptr<Buffer> dataBytes = companion->GetBuffer();
				uint64_t outsize = 0;
				const void* block = save(call.Context(), static_cast<const char*>(textBytes->GetData()), textBytes->GetSize(), dataBytes->GetData(),
					dataBytes->GetSize(), path.c_str(), &outsize, flags);
				if (block != nullptr && !ModelSaveWriteBlock(path, block, outsize))
				{
					if (!quiet) Print(WString(FilesMessages::FailedToWriteFile) + u"\"" + path + u"\".");
					saved = false;
				}
			}
			return saved;
		}
	}

	bool Model::Save(const WString& path, int32_t flags)
	{
		if ((flags & SAVE_QUIET) == 0) Print(WString(ModelsMessages::SavingModel) + u"\"" + path + u"\"");
		const std::string extension = ExtractExt(path).Lower().ToString();
		if (extension == "glb" || extension == "gltf") return SaveGLTF(path, flags);
		if (extension == "obj") return Core::SaveOBJModel(*this, path, flags);
		return ModelSaveThroughPlugin(*this, path, extension, flags);
	}
}
