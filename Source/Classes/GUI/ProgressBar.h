#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	inline constexpr int32_t PROGRESSBAR_DEFAULT = 0;

	// A sunken trough with a border and a fill as wide as the progress (0 to 1) of the inside:
	// blocks 0 trough, 1 border, 2 fill. The corner radius is not used.
	class ProgressBar : public Widget
	{
	public:
		ProgressBar();
		~ProgressBar() override;

		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
	};

	// Null without a parent.
	std::shared_ptr<ProgressBar> CreateProgressBar(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = PROGRESSBAR_DEFAULT);
}
