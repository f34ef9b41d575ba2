/*
 * Turns a path or a stream into a model instance by filling a ModelBase asset and instantiating
 * it, and separately fills a model's levels from a scene record. The path form first looks for a
 * loaded asset and registers a new one only once an instance exists; the stream form does neither.
 */
#include "LoadModel.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "Mesh.h"
#include "Model.h"
#include "ModelBase.h"
#include "ModelsMessages.h"

namespace Orvex
{
	namespace
	{
		void LoadModelFailed(const WString& path)
		{
			// Cuts the working folder out of the path, so files beneath it print as relative
			// paths.
			Print(WString(ModelsMessages::FailedToLoadModel) + u" \"" + path.Replace(CurrentDir() + u"/", WString()) + u"\"");
		}

		// Readers resolve against the model's folder without changing the working one; a reader
		// that does change it is undone here.
		class LoadModelKeepDir
		{
		public:
			LoadModelKeepDir() : saved(CurrentDir()) {}
			~LoadModelKeepDir()
			{
				if (!saved.empty() && CurrentDir() != saved) ChangeDir(saved);
			}

		private:
			WString saved;
		};
	}

	std::shared_ptr<Model> LoadModel(const std::shared_ptr<World>& world, const WString& path, int32_t flags)
	{
		if (path.empty()) return nullptr;
		// A URL is kept as given; only file paths are resolved, so that different spellings of one
		// path meet at the same key.
		const WString absolute = IsUrl(path) ? path : RealPath(path);
		bool managed = (flags & (LOAD_UNMANAGED | LOAD_NO_CACHE)) == 0;
		if (const auto found = FindLoadedAsset<ModelBase>(absolute, managed))
		{
			std::shared_ptr<Model> instance = found->Instantiate(world);
			if (instance == nullptr && (flags & LOAD_QUIET) == 0) LoadModelFailed(absolute);
			return instance;
		}
		auto base = std::make_shared<ModelBase>();
		// Reload receives only flags, so the asset must know its path beforehand.
		base->SetPath(absolute);
		bool loaded;
		{
			// The inner scope ends before Instantiate, so the working folder is already restored
			// by then, whether or not the read succeeded.
			LoadModelKeepDir keep;
			loaded = base->Reload(flags);
		}
		std::shared_ptr<Model> instance = loaded ? base->Instantiate(world) : nullptr;
		if (instance == nullptr)
		{
			if ((flags & LOAD_QUIET) == 0) LoadModelFailed(absolute);
			// Released without a path, the asset says nothing and takes no cache entry with it.
			base->SetPath(WString());
			return nullptr;
		}
		// Reached only after success, so a failed read is never registered for later calls to
		// find.
		if (managed) base->RegisterLoadedAsset();
		return instance;
	}

	std::shared_ptr<Model> LoadModel(const std::shared_ptr<World>& world, const std::shared_ptr<Stream>& stream, int32_t flags)
	{
		if (stream == nullptr) return nullptr;
		auto base = std::make_shared<ModelBase>();
		bool loaded;
		{
			LoadModelKeepDir keep;
			loaded = base->Load(stream, flags);
		}
		std::shared_ptr<Model> instance = loaded ? base->Instantiate(world) : nullptr;
		if (instance == nullptr)
		{
			// A stream without a path fails silently, as there would be nothing to name.
			if ((flags & LOAD_QUIET) == 0 && !stream->path().empty()) LoadModelFailed(stream->path());
			return nullptr;
		}
		base->SetPath(stream->path());
		return instance;
	}

	bool LoadModelRecord(Model& model, const nlohmann::json& record, const std::vector<std::shared_ptr<Mesh>>& meshes, int32_t flags)
	{
		if (!record.is_object()) return false;
		const auto found = record.find("model");
		if (found == record.end() || !found->is_object()) return false;
		// Tested after the "model" check, so a reload still answers false for a record without
		// that object.
		if ((flags & LOAD_RELOAD) != 0) return true;
		const auto lods = found->find("lods");
		if (lods == found->end() || !lods->is_array()) return true;
		const size_t count = lods->size();
		// However many levels the model has already: a new model has one and so ends with count.
		for (size_t n = 1; n < count; ++n) model.AddLod();
		for (size_t level = 0; level < count; ++level)
		{
			const nlohmann::json& entry = (*lods)[level];
			// A malformed level is skipped but keeps its number, so the meshes of later levels do
			// not shift.
			if (!entry.is_object()) continue;
			const auto list = entry.find("meshes");
			if (list == entry.end() || !list->is_array()) continue;
			for (const nlohmann::json& element : *list)
			{
				if (!element.is_number()) continue;
				// Fractions are dropped before the range test: with three meshes, 3.9 becomes 3
				// and picks meshes[2], while 0.5 becomes 0 and is skipped. Testing as a double
				// keeps negative or huge values from reaching the cast, and the negated form
				// rejects NaN too.
				const double position = std::trunc(element.get<double>());
				if (!(position >= 1.0 && position <= double(meshes.size()))) continue;
				const std::shared_ptr<Mesh>& mesh = meshes[size_t(position) - 1];
				if (mesh) model.AddMesh(mesh, int32_t(level));
			}
		}
		return true;
	}
}
