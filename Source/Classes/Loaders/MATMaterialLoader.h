#pragma once

#include <cstdint>
#include <memory>

#include "Loader.h"

namespace Orvex::Core
{
	// The engine's older material files ("mat"): lines of key=value, optionally opened by a header
	// line, mapped onto the current material with the classic shader family. Files without the
	// header are only taken when their name ends in ".mat".
	class MATMaterialLoader : public Loader
	{
	public:
		MATMaterialLoader();
		~MATMaterialLoader() override;

		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;
	};
}
