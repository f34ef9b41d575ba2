#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class RenderShader;

	// The render thread's side of a shader family: every shader the family built, by alpha mode,
	// primitive kind, pass and combination. Filled by commands from the family asset, read by
	// render materials to pick a pass's shader; entries are only ever replaced, never removed.
	class RenderShaderFamily : public Object
	{
	public:
		// Primitive kinds 1 to 5 (1 plain, 3 triangle patches, 4 quad patches).
		static constexpr int32_t KINDS = 5;
		// 0 colour, 1 depth pre-pass, 2 shadow, 3 transparency pass.
		static constexpr int32_t PASSES = 4;
		// feature x 4 + mode x 2 + fallback; fallback 1 serves devices without bindless texture arrays.
		static constexpr int32_t COMBINATIONS = 16;

		struct ShaderTable
		{
			std::array<std::array<std::array<std::shared_ptr<RenderShader>, COMBINATIONS>, PASSES>, KINDS> shaders;
			// Held for whoever needs a family-wide shader; nothing here reads it.
			std::shared_ptr<Object> extra;
		};

		// 0 opaque materials, 1 alpha-masked ones.
		std::array<ShaderTable, 2> tables;

		RenderShaderFamily();

		// Stores the shader (null too) at kind, pass and feature x 4 + mode x 2 + fallback of the
		// opaque or masked table. A kind outside 1 to 5, or a pass, feature, mode or fallback
		// outside its range, stores nothing.
		virtual void SetShader(std::shared_ptr<RenderShader> shader, bool masked, int32_t kind, int32_t pass, int32_t feature, int32_t mode, int32_t fallback);
		// The entry at a combination of 0 to 15; null outside the table.
		std::shared_ptr<RenderShader> GetShader(bool masked, int32_t kind, int32_t pass, int32_t combination) const;

		static constexpr int32_t Combination(int32_t feature, int32_t mode, int32_t fallback)
		{
			return feature * 4 + mode * 2 + fallback;
		}
	};
}
