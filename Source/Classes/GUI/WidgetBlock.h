#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "../Core/WString.h"
#include "../Math/Vec4.h"
#include "../Math/iVec2.h"

namespace Orvex
{
	class Icon;
	class Interface;
	class Pixmap;
	class Texture;

	// One drawing primitive of a widget: a rectangle, a text, a pixmap or an icon (whose raster
	// is the pixmap), in the widget's coordinates. The kind follows from the fields: istext, then
	// pixmap, else a rectangle. Kinds rebuild their blocks in Draw; a window paints them in list
	// order, a 3-D interface turns them into sprites.
	struct WidgetBlock
	{
		// The scale the icon was last rasterised at (icon scale x interface scale); 0 without one.
		float rasterscale = 0;
		float iconscale = 1;
		std::shared_ptr<Icon> icon;
		// 1 smooth, 0 nearest.
		int32_t filter = 1;
		// Multiplies the colour's alpha when drawn.
		float opacity = 1;
		// Blocks start hidden; the AddBlock forms and the kinds' Draw show them.
		bool hidden = true;
		iVec2 position;
		iVec2 size;
		WString text;
		// Multiplies pixmaps and icons.
		Vec4 color = Vec4(1, 1, 1, 1);
		float radius = 0;
		bool wireframe = false;
		// TEXT_ alignment flags.
		int32_t alignment = 0;
		bool istext = false;
		// A 3-D interface's texture of the block (given, or made from the pixmap).
		std::shared_ptr<Texture> texture;
		std::shared_ptr<Pixmap> pixmap;
		// Stored for the kinds; no renderer reads them.
		std::array<int32_t, 4> layout{1, 0, 1, 0};
		std::array<int32_t, 4> edgedistance{0, 0, 0, 0};

		// A null pixmap also drops the texture made from it.
		void SetPixmap(std::shared_ptr<Pixmap> pixmap, const Vec4& color);
		// Makes the block a text block.
		void SetText(const WString& text);
		void SetLayout(int32_t left, int32_t right, int32_t top, int32_t bottom);
		void SetShape(const iVec2& position, const iVec2& size);
		// The icon rasterised at scale x the interface's scale becomes the pixmap, sampled nearest.
		void SetIcon(const std::shared_ptr<Interface>& ui, std::shared_ptr<Icon> icon, float scale, const Vec4& color);
		// Called after the widget's shape changed; blocks keep their place.
		void UpdateLayout() {}
	};
}
