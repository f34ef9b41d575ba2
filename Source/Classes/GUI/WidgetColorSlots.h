#pragma once

#include <cstdint>

namespace Orvex::WidgetColorSlots
{
	// Which of a widget's colours each part of its drawing takes, shared by every widget kind.
	inline constexpr int32_t BACKGROUND = 0;
	inline constexpr int32_t SUNKEN = 1;
	inline constexpr int32_t RAISED = 2;
	inline constexpr int32_t BORDER = 3;
	inline constexpr int32_t FOREGROUND = 4;
	inline constexpr int32_t SELECTION = 5;
	inline constexpr int32_t HIGHLIGHT = 6;
	inline constexpr int32_t SELECTEDTEXT = 7;
	inline constexpr int32_t SLIDERARROW = 8;
	inline constexpr int32_t SLIDERTRACK = 9;
	inline constexpr int32_t SLIDERTRACKHOVERED = 10;
	inline constexpr int32_t MENUBORDER = 11;
	inline constexpr int32_t POPUP = 12;
}
