/*
 * Keeps a family's shaders in fixed tables, checking every index on the way in and out, so a bad
 * one is ignored or answered with null.
 */
#include "RenderShaderFamily.h"

#include "../Vulkan/RenderShader.h"

namespace Orvex::Render
{
	RenderShaderFamily::RenderShaderFamily()
	{
		classname = "RenderShaderFamily";
	}

	void RenderShaderFamily::SetShader(std::shared_ptr<RenderShader> shader, bool masked, int32_t kind, int32_t pass, int32_t feature, int32_t mode, int32_t fallback)
	{
		if (kind < 1 || kind > KINDS || pass < 0 || pass >= PASSES) return;
		if (feature < 0 || feature > 3 || mode < 0 || mode > 1 || fallback < 0 || fallback > 1) return;
		// Kinds count from 1, the array from 0: kind 3, pass 2, feature 2, mode 1, fallback 0
		// lands at [2][2][10].
		tables[masked ? 1 : 0].shaders[size_t(kind - 1)][size_t(pass)][size_t(Combination(feature, mode, fallback))] = std::move(shader);
	}

	std::shared_ptr<RenderShader> RenderShaderFamily::GetShader(bool masked, int32_t kind, int32_t pass, int32_t combination) const
	{
		if (kind < 1 || kind > KINDS || pass < 0 || pass >= PASSES || combination < 0 || combination >= COMBINATIONS) return nullptr;
		return tables[masked ? 1 : 0].shaders[size_t(kind - 1)][size_t(pass)][size_t(combination)];
	}
}
