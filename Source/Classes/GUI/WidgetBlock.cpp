/*
 * Changes a block in place: SetIcon goes through SetPixmap, so an icon ends up as an ordinary
 * pixmap with the block sized to its raster. Both store the tint before comparing images, so a
 * recolour takes effect even when the image is unchanged.
 */
#include "WidgetBlock.h"

#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "Interface.h"

namespace Orvex
{
	void WidgetBlock::SetPixmap(std::shared_ptr<Pixmap> image, const Vec4& tint)
	{
		color = tint;
		if (image == pixmap) return;
		pixmap = std::move(image);
		if (!pixmap) texture.reset();
	}

	void WidgetBlock::SetText(const WString& newtext)
	{
		istext = true;
		if (newtext != text) text = newtext;
	}

	void WidgetBlock::SetLayout(int32_t left, int32_t right, int32_t top, int32_t bottom)
	{
		layout = {left, right, top, bottom};
		edgedistance = {position.x, -position.x, position.y, -position.y};
	}

	void WidgetBlock::SetShape(const iVec2& at, const iVec2& extent)
	{
		position = at;
		size = extent;
		edgedistance = {position.x, -position.x, position.y, -position.y};
	}

	void WidgetBlock::SetIcon(const std::shared_ptr<Interface>& ui, std::shared_ptr<Icon> newicon, float scale, const Vec4& tint)
	{
		color = tint;
		if (scale == iconscale && newicon == icon) return;
		rasterscale = 0;
		iconscale = scale;
		if (newicon)
		{
			// Without an interface the factor is 1. An icon scale of 2 on an interface scaled 1.5
			// rasterises at 3.
			rasterscale = scale * (ui ? ui->scale : 1.0f);
			std::shared_ptr<Pixmap> raster = newicon->Rasterize(rasterscale, true);
			SetPixmap(raster, tint);
			size = raster ? raster->size : iVec2(0, 0);
			filter = 0;
		}
		else
		{
			SetPixmap(nullptr, tint);
		}
		icon = std::move(newicon);
	}
}
