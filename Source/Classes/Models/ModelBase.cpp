/*
 * Reads a model asset into a template and hands out instances and colliders made from it. Reload
 * opens the file and passes the stream to Load, which clears the old contents, lets a reader build
 * the template and checks that one was made; Reload then adds the collider and level files found
 * beside it. Instantiate gives null while there is no template.
 */
#include "ModelBase.h"

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/GameEngine.h"
#include "../Entities/Entity.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"
#include "../Physics/Collider.h"
#include "LoadModel.h"
#include "Model.h"
#include "ModelsMessages.h"

namespace Orvex
{
	namespace
	{
		// The path as messages show it: without the current folder.
		void ModelBasePrintLine(const char16_t* text, const WString& path)
		{
			Print(WString(text) + u" \"" + path.Replace(CurrentDir() + u"/", WString()) + u"\"");
		}
	}

	ModelBase::ModelBase()
	{
		classname = "ModelBase";
	}

	ModelBase::~ModelBase()
	{
		model.reset();
		if (!m_path.empty()) ModelBasePrintLine(ModelsMessages::DeletingModel, m_path);
		materials.clear();
		textures.clear();
	}

	void ModelBase::Reset()
	{
		model.reset();
		materials.clear();
		textures.clear();
	}

	bool ModelBase::Reload(int32_t flags)
	{
		occlusionculling = false;
		// The old template goes before the path is checked, so a failed reload does not fall back
		// on it.
		model.reset();
		if (m_path.empty()) return false;
		if ((flags & LOAD_QUIET) == 0) ModelBasePrintLine(ModelsMessages::LoadingModel, m_path);
		std::shared_ptr<Stream> stream = ReadFile(m_path, static_cast<LoadFlags>(flags));
		if (stream == nullptr || !Load(stream, flags)) return false;

		// A collider file beside the model gives the template its collider; one that fails is ignored.
		const WString colliderPath = StripExt(m_path) + u".phy";
		// For car.glb this looks for car.phy.
		if (FileType(colliderPath) == FILETYPE_FILE)
		{
			if (const std::shared_ptr<Collider> shape = LoadCollider(colliderPath, LOAD_DEFAULT)) model->SetCollider(shape);
		}

		const auto root = std::dynamic_pointer_cast<Model>(model);
		// A template whose root is a plain entity has no levels to add to, yet the load still
		// succeeds.
		if ((flags & LOAD_NO_LODS) != 0 || root == nullptr) return true;
		const WString stem = StripExt(m_path), extension = ExtractExt(m_path);
		for (int32_t level = 1; level <= 3; ++level)
		{
			const WString lodpath = stem + u"_LOD" + WString(int64_t(level)) + u"." + extension;
			// The first gap ends the search: with car_LOD1.glb and car_LOD3.glb but no second
			// file, only the first is added.
			if (FileType(lodpath) != FILETYPE_FILE) break;
			// LOAD_NO_LODS keeps a level file from searching for levels of its own, and the null
			// world keeps it out of any scene.
			std::shared_ptr<Model> lod = LoadModel(nullptr, lodpath, flags | LOAD_NO_LODS);
			if (lod == nullptr || root->AddLod(lod) == -1) break;
		}
		return true;
	}

	bool ModelBase::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		// Cleared before the readers run, since the chunk reader only ever raises it.
		occlusionculling = false;
		// A reader fills the lists anew: a reload must not keep the last parse's entries too.
		Reset();
		if (stream == nullptr) return false;
		// SharedFromThis needs the asset to be held by a shared pointer already.
		if (Core::ChooseLoader(GetGameEngine()->modelloaders, stream, SharedFromThis(), flags) == nullptr) return false;
		// A reader that accepts the data must also have made the template.
		if (model == nullptr) return false;
		model->isAssetRoot = true;
		return true;
	}

	std::shared_ptr<Collider> ModelBase::GetCollider(bool convex)
	{
		// A reference into the cache, so assigning entry below stores the collider for later
		// calls.
		std::shared_ptr<Collider>& entry = colliders[convex ? 1 : 0];
		// Only a built collider is remembered; after a failed build the entry stays null and the
		// next call tries again.
		if (entry || !model) return entry;
		// Asking for a collider must not change what later instances are given.
		const std::shared_ptr<Collider> kept = model->GetCollider();
		const int32_t mode = model->GetPhysicsMode();
		if (model->BuildCollider(convex, true)) entry = model->GetCollider();
		// The mode is put back after the collider, so that whatever setting the collider does to
		// it is undone too.
		model->SetCollider(kept);
		if (model->GetPhysicsMode() != mode) model->SetPhysicsMode(mode);
		return entry;
	}

	std::shared_ptr<Asset> ModelBase::Copy()
	{
		return nullptr;
	}

	std::shared_ptr<Model> ModelBase::Instantiate(const std::shared_ptr<World>& world)
	{
		if (model == nullptr) return nullptr;
		auto instance = std::dynamic_pointer_cast<Model>(model->Instantiate(world, true, true));
		if (instance == nullptr) return nullptr;
		// Replaces the base that CopyInto took over from the template; Start has already been
		// called on the instance by this point.
		instance->base = std::static_pointer_cast<ModelBase>(SharedFromThis());
		instance->SetOcclusionCulling(occlusionculling, false);
		return instance;
	}
}
