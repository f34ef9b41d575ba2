#pragma once

// Texts the cameras, lights, terrains and brushes print or raise, each kept once here.

namespace Orvex::SceneObjectsMessages
{
	inline constexpr char CameraProjectionAtCreation[] = "Error: Camera projection mode must be orthographic or perpective at creation.";
	inline constexpr char16_t PostEffectNull[] = u"PostEffect is null.";
	inline constexpr char16_t InvalidProjectionMode[] = u"Invalid projection mode.";
}
