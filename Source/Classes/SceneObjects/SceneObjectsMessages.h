#pragma once

// Texts the cameras, lights, terrains and brushes print or raise, each kept once here.

namespace Orvex::SceneObjectsMessages
{
	inline constexpr char CameraProjectionAtCreation[] = "Error: Camera projection mode must be orthographic or perpective at creation.";
	inline constexpr char16_t PostEffectNull[] = u"PostEffect is null.";
	inline constexpr char16_t InvalidProjectionMode[] = u"Invalid projection mode.";
	inline constexpr char16_t InvalidLightType[] = u"Invalid light type";
	inline constexpr char16_t ShadowMapSizePrefix[] = u"Shadow map size ";
	inline constexpr char16_t ShadowMapSizeSuffix[] = u" not allowed.";
	inline constexpr char16_t CameraNull[] = u"camera must not be NULL";
	inline constexpr char16_t AssertFailed[] = u"Assert failed.";
	inline constexpr char16_t IndexOutOfRange[] = u"Index out of range.";
	// The face's mapping setter says it without the full stop.
	inline constexpr char16_t MappingIndexOutOfRange[] = u"Index out of range";
	inline constexpr char16_t BrushSliceError[] = u"Brush slice error.";
	inline constexpr char TerrainBC7Failed[] =
		"Warning: Failed to convert to BC7 format. Load the ISPC texture compression plugin for more compressed terrain data";
}
