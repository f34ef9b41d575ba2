/*
 * Turns interface blocks, measured y down from the top, into position, radius, colour and depth
 * for sprites in a world measured y up, through stateless functions.
 */
#include "SpritePlacement.h"

#include <algorithm>
#include <cmath>

#include "../Window/TextAlignment.h"

namespace Orvex::SpritePlacement
{
	namespace
	{
		int32_t Round(double value)
		{
			return int32_t(std::lround(value));
		}
	}

	int32_t TextPixels(float fontscale, float interfacescale)
	{
		return Round(double(fontscale) * 14.0 * double(interfacescale));
	}

	// The result is the sprite's lower left corner, so a block's height is subtracted too:
	// interface height 600, widget y 100, block y 10 and 20 high give 470. Text subtracts its own
	// height instead, plus the aligned offset, which goes negative when a centred or right-aligned
	// text is wider than its block.
	Vec2 Position(const WidgetBlock& block, const iVec2& widgetat, int32_t interfaceheight, const iVec2& textsize)
	{
		if (!block.istext) return Vec2(float(block.position.x + widgetat.x), float(interfaceheight - block.size.y - block.position.y - widgetat.y));
		int32_t xoffset = 0;
		int32_t yoffset = 0;
		if ((block.alignment & TEXT_CENTER) != 0)
			xoffset = Round((block.size.x - textsize.x) * 0.5);
		else if ((block.alignment & TEXT_RIGHT) != 0)
			xoffset = block.size.x - textsize.x;
		if ((block.alignment & TEXT_MIDDLE) != 0)
			yoffset = Round((block.size.y - textsize.y) * 0.5);
		else if ((block.alignment & TEXT_BOTTOM) != 0)
			yoffset = block.size.y - textsize.y;
		return Vec2(float(block.position.x + widgetat.x + xoffset), float(interfaceheight - block.position.y - (widgetat.y + yoffset) - textsize.y));
	}

	float Radius(const WidgetBlock& block)
	{
		if (block.radius == 0) return 0;
		// Integer halves: a block 15 wide allows at most 7.
		return std::min({block.radius, float(block.size.x / 2), float(block.size.y / 2)});
	}

	Vec4 Color(const WidgetBlock& block)
	{
		auto unit = [](float value) { return std::clamp(value, 0.0f, 1.0f); };
		return Vec4(unit(block.color.x), unit(block.color.y), unit(block.color.z), unit(block.color.w));
	}

	bool Transparent(const WidgetBlock& block, bool textured)
	{
		return block.color.w < 1 || textured;
	}

	float Depth(int64_t n)
	{
		return float(0.999 - double(n) * 0.0001);
	}

	iVec4 ClipRegion(const iVec4& visiblerect, const iVec2& widgetat)
	{
		return iVec4(visiblerect.x + widgetat.x, visiblerect.y + widgetat.y, visiblerect.z, visiblerect.w);
	}
}
