#pragma once

#include <memory>

#include "../Core/WString.h"
#include "../Math/Vec4.h"
#include "../Math/iVec2.h"

namespace Orvex
{
	class Icon;
	class Pixmap;

	// One drawing primitive of a widget: a rectangle, a text or an image, in the widget's
	// coordinates. Kinds rebuild their blocks in Draw; the window paints them in list order.
	struct WidgetBlock
	{
		iVec2 position;
		iVec2 size;
		Vec4 color = Vec4(1, 1, 1, 1);
		float radius = 0;
		float opacity = 1;
		bool wireframe = false;
		// Blocks start hidden; the AddBlock forms and the kinds' Draw show them.
		bool hidden = true;
		bool istext = false;
		WString text;
		int32_t alignment = 0;
		int32_t filter = 1;
		std::shared_ptr<Pixmap> pixmap;
		std::shared_ptr<Icon> icon;
		float iconscale = 1;
		float rasterscale = 0;
	};
}
