#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	class Timer;

	enum SliderStyle : int32_t
	{
		SLIDER_DEFAULT = 0,
		SLIDER_TRACKBAR = 0,
		SLIDER_SCROLLBAR = 1,
		SLIDER_STEPPER = 2,
		SLIDER_HORIZONTAL = 0,
		SLIDER_VERTICAL = 4
	};

	// Thickness of the scroll bars that list boxes, text areas and tree views make, in pixels
	// before the interface's scale.
	inline constexpr int32_t SCROLLBAR_THICKNESS = 16;

	// A trackbar (a knob on a thin track), a scroll bar (two arrows, a track and a knob as long as
	// the visible part) or a stepper (two arrows), horizontal or vertical. User changes of the
	// value emit EVENT_WIDGETACTION with the value, truncated, as data; the program's do not.
	// A scroll bar's range is (visible amount, total amount) and its value the offset of the
	// visible part, from 0 to total - visible. Held arrows repeat after 500 ms, then every 100 ms.
	class Slider : public Widget
	{
	public:
		Slider();
		~Slider() override;

		void UpdateScale() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseLeave(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;
		void LoseFocus() override;
		void KeyDown(int32_t key) override;
		void MouseWheel(int32_t delta, int32_t x, int32_t y) override;
		void SetValue(double value) override;

		// One step towards the arrow under the pointer, as a held arrow repeats.
		virtual void RepeatStep(int32_t button, int32_t x, int32_t y);
		// The value under a coordinate along the axis; for scroll bars the offset that puts the
		// knob's start there.
		virtual int32_t GetValueAtPosition(int32_t position);

		// What the pointer is over: 0 nothing, -1 the decrement arrow, 1 the increment arrow, 2 the knob.
		int32_t GetRegion() const { return region; }
		bool GetDragging() const { return dragging; }
		// Forgets the pointer, for a scroll bar shown again in a popup that was closed mid-drag.
		void ResetPointer()
		{
			region = 0;
			dragging = false;
		}
		// The arrow length of a scroll bar along its axis.
		int32_t GetArrowLength() const { return arrowlength; }
		// The knob's start and length along the axis.
		iVec2 GetKnobSpan() const;
		std::shared_ptr<Timer> GetRepeatTimer() const { return repeattimer; }

	private:
		int32_t region = 0;
		int32_t arrowlength = 28;
		bool dragging = false;
		int32_t grabcoordinate = 0;
		int32_t grabvalue = 0;
		std::shared_ptr<Timer> repeattimer;

		int32_t Kind() const { return style & 3; }
		bool Vertical() const { return (style & SLIDER_VERTICAL) != 0; }
		int32_t Length() const { return Vertical() ? size.y : size.x; }
		int32_t Along(int32_t x, int32_t y) const { return Vertical() ? y : x; }
		// The far edge of a trackbar's knob across the axis (its bottom, or its right when vertical).
		int32_t KnobFarEdge() const;
		void StartRepeat(int32_t interval);
		void EmitAction();
	};

	// Null without a parent. A scroll bar starts with the range (1, 10).
	std::shared_ptr<Slider> CreateSlider(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = SLIDER_DEFAULT);
}
