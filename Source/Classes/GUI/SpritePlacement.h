#pragma once

#include <cstdint>

#include "../Math/Vec2.h"
#include "../Math/Vec4.h"
#include "../Math/iVec2.h"
#include "../Math/iVec4.h"
#include "WidgetBlock.h"

namespace Orvex
{
	// How a block of a 3-D interface becomes a sprite of the interface's world. The world's y
	// axis points up: y = 0 is the bottom edge of the interface, a block at its top gets the
	// largest y; positions are in interface pixels.
	namespace SpritePlacement
	{
		// Pixel size of a widget's text: the font scale times 14 at the interface's scale.
		int32_t TextPixels(float fontscale, float interfacescale);
		// The sprite's x and y for a block of a widget at (global, y down) widgetat in an
		// interface of the given height; a text block is aligned by its flags using the size of
		// its text in the interface font.
		Vec2 Position(const WidgetBlock& block, const iVec2& widgetat, int32_t interfaceheight, const iVec2& textsize);
		// The corner radius of a rectangle's sprite: the block's, limited to half of each side.
		float Radius(const WidgetBlock& block);
		// Sprite colours hold each component to 0..1 (scheme colours may reach past 1).
		Vec4 Color(const WidgetBlock& block);
		// Blended when not opaque or textured.
		bool Transparent(const WidgetBlock& block, bool textured);
		// Depth of the n-th sprite (from 1) in tree order: later sprites get smaller values.
		float Depth(int64_t n);
		// The clip region of a widget's sprites: its visible rectangle moved to its place.
		iVec4 ClipRegion(const iVec4& visiblerect, const iVec2& widgetat);
	}
}
