#include "Material.h"

#include "../Core/GameEngine.h"
#include "../Files/Stream.h"
#include "../Loaders/Loader.h"
#include "../Loaders/PluginTextureBridges.h"

namespace Orvex
{
	bool Material::GetPickMode() const
	{
		return pickable;
	}

	void Material::SetPickMode(bool p)
	{
		pickable = p;
	}

	bool Material::GetShadow() const
	{
		return castshadows;
	}

	void Material::SetShadow(bool c)
	{
		castshadows = c;
	}

	void Material::Reset()
	{
		pickable = true;
		castshadows = true;
	}

	bool Material::Reload(int32_t)
	{
		return false;
	}

	bool Material::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		std::shared_ptr<Core::Loader> reader = Core::ChooseLoader(GetGameEngine()->materialloaders, stream, SharedFromThis(), flags);
		if (reader)
		{
			loader = reader;
			return true;
		}
		// No built-in reader took the data: the material plug-ins may.
		stream->Seek(start);
		return Core::LoadMaterialFromPlugins(*this, stream, flags);
	}

	std::shared_ptr<Asset> Material::Copy()
	{
		auto copy = CreateMaterial();
		copy->pickable = pickable;
		copy->castshadows = castshadows;
		return copy;
	}

	std::shared_ptr<Material> CreateMaterial()
	{
		return std::make_shared<Material>();
	}
}
