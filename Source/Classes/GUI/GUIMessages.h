#pragma once

// Texts the GUI toolkit raises or prints, each kept once here.

namespace Orvex::GUIMessages
{
	inline constexpr char16_t IndexOutOfRange[] = u"Index out of range.";
	inline constexpr char16_t KidsMismatch[] = u"Error: kids list does not match";
	inline constexpr char16_t ReloadFailed[] = u"Error: Failed to reload user interface.";
	inline constexpr char16_t NodeNotInTree[] = u"Node does not belong to this treeview.";
	inline constexpr char16_t SetTextureWindow[] = u"Error: Widget::SetTexture can only be used with a 3D interface";
}
