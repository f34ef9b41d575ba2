#include "ModelBase.h"

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/GameEngine.h"
#include "../Entities/Entity.h"
#include "../Files/File.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"

namespace Orvex
{
	ModelBase::ModelBase()
	{
		classname = "ModelBase";
	}

	void ModelBase::Reset()
	{
		model.reset();
		materials.clear();
		textures.clear();
	}

	bool ModelBase::Reload(int32_t flags)
	{
		std::shared_ptr<Stream> stream = ReadFile(path, static_cast<LoadFlags>(flags));
		return stream && Load(stream, flags);
	}

	bool ModelBase::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		model.reset();
		if (Core::ChooseLoader(GetGameEngine()->modelloaders, stream, SharedFromThis(), flags) == nullptr) return false;
		if (model) model->isAssetRoot = true;
		return true;
	}

	std::shared_ptr<Asset> ModelBase::Copy()
	{
		return nullptr;
	}
}
