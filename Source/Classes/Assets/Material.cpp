#include "Material.h"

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

	bool Material::Load(std::shared_ptr<Stream>, int32_t)
	{
		return false;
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
