/*
 * Draws a progress value as a trough, a border and a partial fill, with creation and first redraw
 * in CreateProgressBar. Draw sets up the three blocks from the current size, colours and progress.
 */
#include "ProgressBar.h"

#include <cmath>

#include "Interface.h"

namespace Orvex
{
	ProgressBar::ProgressBar()
	{
		classname = "ProgressBar";
	}

	ProgressBar::~ProgressBar() = default;

	void ProgressBar::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		const iVec2 s = size;
		// Not a number and below 0 draw no fill, above 1 a full one.
		double p = progress;
		if (!(p > 0)) p = 0;
		if (p > 1) p = 1;
		blocks.resize(3);

		WidgetBlock& trough = blocks[0];
		trough.size = s;
		trough.color = colors[1];
		trough.hidden = false;

		WidgetBlock& border = blocks[1];
		border.size = s;
		border.wireframe = true;
		border.color = colors[3];
		border.hidden = false;

		WidgetBlock& fill = blocks[2];
		fill.color = colors[5];
		fill.position = iVec2(1, 1);
		// The border takes one pixel on either side, so only the inside is shared out: a bar 102
		// wide at 0.25 has a fill of 25 starting at x 1.
		fill.size = iVec2(int32_t(std::lround(float(double(s.x - 2) * p))), s.y - 2);
		fill.opacity = 0.7f;
		fill.hidden = false;
	}

	std::shared_ptr<ProgressBar> CreateProgressBar(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto bar = std::make_shared<ProgressBar>();
		if (!bar->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		bar->MarkDirty(false);
		if (std::shared_ptr<Interface> owner = bar->GetInterface())
		{
			const iVec2 at = bar->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return bar;
	}
}
