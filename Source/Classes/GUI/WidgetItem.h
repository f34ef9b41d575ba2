#pragma once

#include <memory>

#include "../Core/Object.h"
#include "../Core/WString.h"

namespace Orvex
{
	class Icon;
	class Pixmap;

	// One entry of a list, combo box, tabber or menu. A copy shares the icon, pixmap and extra.
	class WidgetItem : public Object
	{
	public:
		float iconscale = 1.0f;
		WString text;
		std::shared_ptr<Icon> icon;
		std::shared_ptr<Pixmap> pixmap;
		std::shared_ptr<Object> extra;

		WidgetItem() { classname = "WidgetItem"; }
		explicit WidgetItem(const WString& text) : text(text) { classname = "WidgetItem"; }
	};
}
