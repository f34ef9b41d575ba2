#pragma once

#include <memory>

#include "../../Core/WString.h"

namespace Orvex::Render
{
	class RenderShader;
	class RenderingThreadManager;

	// A shader of two built-in SPIR-V stages (names as the built-in files have them, e.g.
	// "Shaders/PostEffect.vert.spv"); null when either is missing or the manager has no device. An
	// empty fragment name makes a vertex-only shader, for passes that write depth alone.
	std::shared_ptr<RenderShader> LoadBuiltinShader(const std::shared_ptr<RenderingThreadManager>& manager, const WString& vertex, const WString& fragment);

	// Makes what the manager's full-screen passes lack: the full-screen triangle, and on the path
	// with bindless texture arrays (which those passes read) the cube-map filter and the two blur
	// sources. Render thread, once the device exists.
	void PreparePassSources(const std::shared_ptr<RenderingThreadManager>& manager);
}
