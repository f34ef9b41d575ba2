/*
 * Implements a trackbar, a scrollbar and a stepper in one widget, told apart by Kind(). MouseMove
 * sorts the pointer into region: -1 decrement, 1 increment, 2 knob, 0 none; MouseDown, the repeat
 * timer and Draw then rely on it. GetKnobSpan turns the value into a knob position and
 * GetValueAtPosition goes the other way. SetValue sends no event itself: the input handlers
 * compare the value before and after, and call EmitAction on a change. UpdateScale must have built
 * the blocks before Draw can show anything.
 */
#include "Slider.h"
#include "WidgetColorSlots.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../Core/Timer.h"
#include "../Math/MathFunctions.h"
#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "Interface.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;

		// Timer intervals before the first repeat and between later ones. They must differ, since
		// StartRepeat recognises the first stage by its interval.
		constexpr int32_t FIRSTDELAY = 500;
		constexpr int32_t REPEATDELAY = 100;

		// Values are doubles the program may make as large as it likes; event data is an int.
		int32_t Truncate(double value)
		{
			// Only NaN differs from itself; clamping would let it through, and converting it to an
			// integer is undefined.
			if (!(value == value)) return 0;
			value = std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
			return int32_t(value);
		}

		float SliderScale(const std::shared_ptr<Interface>& ui)
		{
			return ui ? ui->scale : 1.0f;
		}
	}

	Slider::Slider()
	{
		classname = "Slider";
	}

	Slider::~Slider() = default;

	void Slider::UpdateScale()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = SliderScale(owner);
		// Other methods find blocks by index, so the order made here is fixed. Trackbar: 0 track,
		// 1 outline, 2 knob. Otherwise: 0 background, 1 and 2 arrows, 3 knob, 4 border. Most
		// positions are filled in by Draw.
		blocks.clear();
		arrowlength = Round(s * 28.0f);
		const bool vertical = Vertical();
		if (Kind() == SLIDER_TRACKBAR)
		{
			const float radius = float(int32_t(s * 2.0f));
			AddBlock(iVec2(0, 0), size, colors[SUNKEN], false, radius, 1.0f);
			AddBlock(iVec2(0, 0), size, colors[BORDER], true, radius, 1.0f);
			std::shared_ptr<Icon> knob = owner ? (vertical ? owner->verticalknobicon : owner->horizontalknobicon) : nullptr;
			AddBlock(knob, iVec2(0, 0), 1.0f, colors[SELECTION]);
		}
		else
		{
			AddBlock(iVec2(0, 0), size, colors[RAISED], false, 0.0f, 1.0f);
			std::shared_ptr<Icon> first = owner ? (vertical ? owner->uparrowicon : owner->leftarrowicon) : nullptr;
			std::shared_ptr<Icon> second = owner ? (vertical ? owner->downarrowicon : owner->rightarrowicon) : nullptr;
			AddBlock(first, iVec2(0, 0), 1.0f, Vec4(1, 1, 1, 1));
			AddBlock(second, iVec2(0, 0), 1.0f, Vec4(1, 1, 1, 1));
			AddBlock(iVec2(0, 0), iVec2(8, 8), colors[SLIDERTRACK], false, 0.0f, 1.0f);
			blocks.emplace_back();
		}
		Widget::UpdateScale();
	}

	// Returns the knob's start in x and its length in y, both along the axis. For a scrollbar
	// range.x is the visible amount and range.y the total: with length 156, arrows of 28 and range
	// 10 of 40, the track is 100 and the knob 25. Value 15 is half of the hidden 30, so the knob
	// starts at 28 + 37.5, cut to 65.
	iVec2 Slider::GetKnobSpan() const
	{
		const int32_t length = Length();
		if (Kind() == SLIDER_SCROLLBAR)
		{
			const int32_t track = std::max(length - 2 * arrowlength, 0);
			const double visible = range.x;
			const double total = range.y;
			// Nothing hidden (or no sensible range): the knob fills the track.
			if (!(total > visible) || !(total > 0) || !(visible >= 0)) return iVec2(arrowlength, track);
			const int32_t knob = std::clamp(int32_t(Round(visible / total * double(track))), 0, track);
			const double offset = std::clamp(value / (total - visible), 0.0, 1.0);
			return iVec2(int32_t(double(arrowlength) + offset * double(length - 2 * arrowlength - knob)), knob);
		}
		const std::size_t knobblock = Kind() == SLIDER_TRACKBAR ? 2 : 3;
		const int32_t knob = knobblock < blocks.size() ? (Vertical() ? blocks[knobblock].size.y : blocks[knobblock].size.x) : 0;
		const double span = range.y - range.x;
		// An empty range keeps the knob at the start.
		if (!(span > 0)) return iVec2(0, knob);
		// The knob travels over length minus its own size: 200 long with a knob of 20, value 5 in
		// 0 to 10 starts at 90.
		const double at = std::clamp((value - range.x) / span, 0.0, 1.0);
		return iVec2(int32_t(Round(at * double(length - knob))), knob);
	}

	// Far side of the trackbar knob across the axis, a little beyond centred. With thickness 30, a
	// knob of 20 and both scales 1 it is 2 + 5 + 20 = 27. Draw places the knob from it and the
	// mouse handlers test against it, which keeps picture and hit area together.
	int32_t Slider::KnobFarEdge() const
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = SliderScale(owner);
		if (blocks.size() < 3) return 0;
		const iVec2 knob = blocks[2].size;
		const int32_t thickness = Vertical() ? size.x : size.y;
		const int32_t across = Vertical() ? knob.x : knob.y;
		return int32_t(2.0f * fontscale * s + float(Round(float(thickness - across) * 0.5f))) + across;
	}

	void Slider::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = SliderScale(owner);
		const bool vertical = Vertical();
		const int32_t length = Length();
		if (Kind() == SLIDER_TRACKBAR)
		{
			if (blocks.size() < 3) return;
			WidgetBlock& knob = blocks[2];
			knob.iconscale = fontscale;
			// Rasterizes again only when a scale has changed. This has to come before GetKnobSpan
			// and KnobFarEdge, which read the knob's size.
			if (knob.icon && knob.rasterscale != knob.iconscale * s)
			{
				knob.rasterscale = knob.iconscale * s;
				knob.pixmap = knob.icon->Rasterize(knob.rasterscale);
				knob.size = knob.pixmap ? knob.pixmap->size : iVec2(0, 0);
			}
			const int32_t thickness = vertical ? size.x : size.y;
			const int32_t track = Round(s * 4.0f);
			const int32_t offset = Round(float(thickness - track) * 0.5f);
			for (std::size_t i = 0; i < 2; ++i)
			{
				blocks[i].position = vertical ? iVec2(offset, 0) : iVec2(0, offset);
				blocks[i].size = vertical ? iVec2(track, length) : iVec2(length, track);
				blocks[i].hidden = false;
			}
			const iVec2 span = GetKnobSpan();
			const int32_t across = vertical ? knob.size.x : knob.size.y;
			const int32_t acrossat = KnobFarEdge() - across;
			knob.position = vertical ? iVec2(acrossat, span.x) : iVec2(span.x, acrossat);
			knob.hidden = false;
			const float lit = region == 2 || dragging ? 1.1f : 1.0f;
			blocks[0].color = colors[SUNKEN] * lit;
			blocks[1].color = colors[BORDER] * lit;
			knob.color = colors[SELECTION] * lit;
			return;
		}
		if (blocks.size() < 5) return;
		WidgetBlock& back = blocks[0];
		back.position = iVec2(0, 0);
		back.size = size;
		back.color = colors[RAISED];
		back.hidden = false;
		WidgetBlock& first = blocks[1];
		WidgetBlock& second = blocks[2];
		// Across the axis both arrows are centred.
		for (WidgetBlock* arrow : {&first, &second})
		{
			if (vertical)
				arrow->position.x = Round(float(size.x - arrow->size.x) * 0.5f);
			else
				arrow->position.y = Round(float(size.y - arrow->size.y) * 0.5f);
			arrow->color = colors[SLIDERARROW];
		}
		auto along = [vertical](WidgetBlock& block, int32_t at)
		{
			if (vertical)
				block.position.y = at;
			else
				block.position.x = at;
		};
		auto extent = [vertical](const WidgetBlock& block) { return vertical ? block.size.y : block.size.x; };
		WidgetBlock& knob = blocks[3];
		WidgetBlock& border = blocks[4];
		border.position = iVec2(0, 0);
		border.size = size;
		border.wireframe = true;
		border.color = colors[BORDER];
		if (Kind() == SLIDER_SCROLLBAR)
		{
			along(first, (arrowlength - extent(first)) / 2);
			along(second, length - (extent(second) + arrowlength) / 2);
			if (region == -1) first.color = colors[SELECTION];
			if (region == 1) second.color = colors[SELECTION];
			const iVec2 span = GetKnobSpan();
			// Keeps a very short knob visible; hit testing still uses the length from GetKnobSpan.
			const int32_t shown = span.y >= 5 ? span.y : 4;
			knob.position = vertical ? iVec2(0, span.x) : iVec2(span.x, 0);
			knob.size = vertical ? iVec2(size.x, shown) : iVec2(shown, size.y);
			knob.color = colors[region == 2 || dragging ? SLIDERTRACKHOVERED : SLIDERTRACK];
			knob.hidden = false;
			border.hidden = true;
		}
		else
		{
			along(first, length / 4 - extent(first) / 2);
			along(second, 3 * length / 4 - extent(second) / 2);
			// A vertical stepper decrements in its lower half, where the second arrow is.
			WidgetBlock* decrement = vertical ? &second : &first;
			WidgetBlock* increment = vertical ? &first : &second;
			if (region == -1) decrement->color = colors[SELECTION];
			if (region == 1) increment->color = colors[SELECTION];
			knob.hidden = true;
			border.hidden = false;
		}
	}

	// A scrollbar value is an offset from 0 to total minus visible, so range 10 of 40 allows 0 to
	// 30. The other kinds leave limits to the base class.
	void Slider::SetValue(double newvalue)
	{
		if (Kind() != SLIDER_SCROLLBAR)
		{
			Widget::SetValue(newvalue);
			return;
		}
		// With nothing hidden the offset stays 0.
		const double top = std::max(range.y - range.x, 0.0);
		// Written as a negation so that NaN also becomes 0.
		if (!(newvalue > 0)) newvalue = 0;
		if (newvalue > top) newvalue = top;
		if (newvalue == value) return;
		value = newvalue;
		Redraw();
	}

	// For a scrollbar, position is where the knob would start: with 75 pixels free and 30 hidden,
	// position 65 after an arrow of 28 gives 37 / 75 * 30 = 14.8, cut to 14.
	int32_t Slider::GetValueAtPosition(int32_t position)
	{
		const int32_t length = Length();
		if (Kind() == SLIDER_SCROLLBAR)
		{
			const iVec2 span = GetKnobSpan();
			const int32_t free = length - 2 * arrowlength - span.y;
			const double hidden = range.y - range.x;
			if (free <= 0 || !(hidden > 0)) return 0;
			return Truncate(std::clamp(double(position - arrowlength) / double(free), 0.0, 1.0) * hidden);
		}
		if (length <= 0) return Truncate(range.x);
		return Truncate(range.x + double(Round(double(position) / double(length) * (range.y - range.x))));
	}

	void Slider::EmitAction()
	{
		EmitWidgetEvent(EVENT_WIDGETACTION, Truncate(value), 0, 0);
	}

	void Slider::MouseMove(int32_t x, int32_t y)
	{
		const int32_t coordinate = Along(x, y);
		if (dragging)
		{
			const double old = value;
			if (Kind() == SLIDER_SCROLLBAR)
			{
				const int32_t free = Length() - 2 * arrowlength - GetKnobSpan().y;
				const double hidden = range.y - range.x;
				// A knob that fills its track has nowhere to go.
				if (free > 0 && hidden > 0) SetValue(double(grabvalue) + double(Round(double(coordinate - grabcoordinate) / (double(free) / hidden))));
			}
			else
			{
				SetValue(GetValueAtPosition(coordinate));
			}
			if (value != old) EmitAction();
			return;
		}
		int32_t now = 0;
		if (x >= 0 && y >= 0 && x < size.x && y < size.y)
		{
			const int32_t length = Length();
			if (Kind() == SLIDER_STEPPER)
			{
				if (Vertical())
					now = y > size.y / 2 ? -1 : 1;
				else
					now = x <= size.x / 2 ? -1 : 1;
			}
			else if (Kind() == SLIDER_SCROLLBAR)
			{
				const iVec2 span = GetKnobSpan();
				if (coordinate < arrowlength)
					now = -1;
				else if (coordinate > length - arrowlength)
					now = 1;
				else if (span.x <= coordinate && coordinate < span.x + span.y)
					now = 2;
			}
			else
			{
				const iVec2 span = GetKnobSpan();
				const int32_t other = Vertical() ? x : y;
				if (span.x <= coordinate && coordinate <= span.x + span.y && other < KnobFarEdge()) now = 2;
			}
		}
		if (now == region) return;
		region = now;
		Redraw();
	}

	void Slider::MouseLeave(int32_t x, int32_t y)
	{
		// dragging and the repeat timer are left alone: a drag goes on outside the widget, and
		// repeating pauses at region 0 until the pointer is back on an arrow.
		if (region == 0) return;
		region = 0;
		Redraw();
	}

	void Slider::StartRepeat(int32_t interval)
	{
		// The old timer goes with its listener: the table drops entries whose source is gone.
		repeattimer = CreateTimer(interval);
		if (!repeattimer) return;
		// A weak handle, so the listener does not keep the slider alive.
		std::weak_ptr<Slider> self = std::static_pointer_cast<Slider>(SharedFromThis());
		ListenEvent(EVENT_TIMERTICK, repeattimer, EventFunction([self](const Event& event)
		{
			std::shared_ptr<Slider> slider = self.lock();
			// A tick from a timer that has since been replaced or stopped is ignored.
			if (!slider || !slider->repeattimer || slider->repeattimer != event.source) return false;
			if (slider->repeattimer->interval == FIRSTDELAY) slider->StartRepeat(REPEATDELAY);
			slider->RepeatStep(0, 0, 0);
			return false;
		}));
	}

	void Slider::RepeatStep(int32_t button, int32_t x, int32_t y)
	{
		if (dragging || (region != -1 && region != 1)) return;
		// Compares whole numbers, as events carry only those: going from 8.5 to a limit of 8.9
		// sends nothing.
		const int32_t old = Truncate(value);
		SetValue(value + double(region));
		if (Truncate(value) != old) EmitAction();
	}

	void Slider::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		const double old = value;
		if (button == 1)
		{
			const int32_t coordinate = Along(x, y);
			// region comes from the last MouseMove, and its sign doubles as the step.
			if (region == -1 || region == 1)
			{
				SetValue(value + double(region));
				StartRepeat(FIRSTDELAY);
			}
			else if (region == 2)
			{
				if (!dragging)
				{
					// Only records the grab; the value changes with later moves, so no event is
					// due yet.
					dragging = true;
					grabcoordinate = coordinate;
					grabvalue = Truncate(value);
					return;
				}
			}
			else if (Kind() == SLIDER_STEPPER)
			{
				return;
			}
			else if (Kind() == SLIDER_SCROLLBAR)
			{
				const iVec2 span = GetKnobSpan();
				// Moves by one unit and drops the fraction: 7.5 becomes 6 or 8.
				SetValue(coordinate <= span.x + span.y ? double(Truncate(value - 1)) : double(Truncate(value + 1)));
			}
			else
			{
				// A page step that never carries the knob past the pressed point.
				const iVec2 span = GetKnobSpan();
				const int32_t step = std::max<int32_t>(1, int32_t(Round(0.333 * (range.y - range.x))));
				const int32_t other = Vertical() ? x : y;
				if (other < KnobFarEdge())
				{
					const int32_t middle = span.x + span.y / 2;
					const int32_t pointed = GetValueAtPosition(coordinate);
					const bool towardsstart = Vertical() ? !(coordinate > middle) : coordinate <= middle;
					// With range 0 to 100 the step is 33. From 80, a press at 60 stops at 60
					// because 47 would overshoot, while a press at 20 goes to 47.
					if (towardsstart)
						SetValue(std::max(Truncate(value - step), pointed));
					else
						SetValue(std::min(Truncate(value + step), pointed));
				}
			}
		}
		// The knob may have moved under or away from the pointer, so the region is worked out
		// again.
		MouseMove(x, y);
		if (value != old) EmitAction();
	}

	void Slider::MouseUp(int32_t button, int32_t x, int32_t y)
	{
		if (button == 1) repeattimer.reset();
		if (dragging)
		{
			// Cleared before MouseMove, which would otherwise move the value again instead of
			// finding the region.
			dragging = false;
			grabcoordinate = 0;
			MouseMove(x, y);
			// The knob was lit by dragging, which MouseMove does not notice when the region stays
			// the same.
			Redraw();
			return;
		}
		MouseMove(x, y);
	}

	void Slider::LoseFocus()
	{
		repeattimer.reset();
	}

	void Slider::KeyDown(int32_t key)
	{
		if (Kind() == SLIDER_SCROLLBAR)
		{
			// The list or text the bar belongs to scrolls by its own keys.
			if (std::shared_ptr<Widget> up = parent.lock()) up->KeyDown(key);
			return;
		}
		const double old = value;
		if (key == KEY_LEFT || key == KEY_UP) SetValue(value - 1);
		if (key == KEY_RIGHT || key == KEY_DOWN) SetValue(value + 1);
		// The knob may have moved under a resting pointer, so the region is refreshed from the
		// mouse position relative to the widget.
		if (std::shared_ptr<Interface> owner = ui.lock())
		{
			const iVec2 at = GetPosition(true);
			const iVec3 pointer = owner->GetMousePosition();
			MouseMove(pointer.x - at.x, pointer.y - at.y);
		}
		if (value != old) EmitAction();
		Widget::KeyDown(key);
	}

	void Slider::MouseWheel(int32_t delta, int32_t x, int32_t y)
	{
		const double old = value;
		SetValue(value + double(delta));
		MouseMove(x, y);
		if (value != old) EmitAction();
	}

	std::shared_ptr<Slider> CreateSlider(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto slider = std::make_shared<Slider>();
		if (!slider->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		slider->MarkDirty(false);
		// Starts as 1 visible of 10, which allows offsets 0 to 9.
		if ((style & 3) == SLIDER_SCROLLBAR) slider->SetRange(1, 10);
		if (std::shared_ptr<Interface> owner = slider->GetInterface())
		{
			const iVec2 at = slider->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return slider;
	}
}
