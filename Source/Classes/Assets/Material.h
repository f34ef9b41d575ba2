#pragma once

#include "Asset.h"

namespace Orvex
{
	// A surface description. So far only the two flags hull and model picking read; a stream is
	// read by the engine's material readers, and Reload answers false.
	class Material : public Asset
	{
		bool pickable = true;
		bool castshadows = true;

	public:
		// Picks pass through surfaces with the flag off.
		bool GetPickMode() const;
		void SetPickMode(bool pickable);
		// From a material file's "castShadows" key.
		bool GetShadow() const;
		void SetShadow(bool castshadows);

		void Reset() override;
		bool Reload(int32_t flags) override;
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		std::shared_ptr<Asset> Copy() override;
	};

	std::shared_ptr<Material> CreateMaterial();
}
