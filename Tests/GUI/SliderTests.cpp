#include "GuiFixture.h"

#include <chrono>
#include <string>

using namespace Orvex;

namespace
{
	class SliderTest : public GuiFixture
	{
	protected:
		std::vector<int32_t> Actions(const std::shared_ptr<Widget>& source)
		{
			std::vector<int32_t> data;
			for (const Event& event : Drain())
			{
				if (event.id == EVENT_WIDGETACTION && event.source == source) data.push_back(event.data);
			}
			return data;
		}

		void Press(const std::shared_ptr<Slider>& slider, int32_t x, int32_t y)
		{
			slider->MouseMove(x, y);
			slider->MouseDown(1, x, y);
		}

		void Click(const std::shared_ptr<Slider>& slider, int32_t x, int32_t y)
		{
			Press(slider, x, y);
			slider->MouseUp(1, x, y);
		}

		// A tick of the slider's repeat timer, as the pump would deliver it.
		void Tick(const std::shared_ptr<Slider>& slider)
		{
			std::shared_ptr<Timer> timer = slider->GetRepeatTimer();
			ASSERT_NE(timer, nullptr);
			EmitEvent(EVENT_TIMERTICK, timer, 1);
		}

		static std::size_t ListenerCount()
		{
			std::size_t entries = 0;
			for (const auto& [id, sources] : GetGameEngine()->listeners)
			{
				for (const auto& [source, list] : sources) entries += list.size();
			}
			return entries;
		}
	};
}

TEST_F(SliderTest, ScrollBarRangeIsVisibleAndTotal)
{
	EXPECT_EQ(CreateSlider(0, 0, 10, 10, nullptr), nullptr);
	auto bar = CreateSlider(0, 0, 216, 16, Root(), SLIDER_SCROLLBAR);
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(bar->classname, "Slider");
	EXPECT_EQ(bar->GetRange(), dVec2(1, 10));
	EXPECT_EQ(bar->GetArrowLength(), 28);
	// The track is 216 - 56 = 160 long: the knob a tenth of it, the value from 0 to 9.
	EXPECT_EQ(bar->GetKnobSpan(), iVec2(28, 16));
	bar->SetValue(9);
	EXPECT_EQ(bar->GetKnobSpan(), iVec2(28 + 144, 16));

	bar->SetRange(10, 100);
	bar->SetValue(200);
	EXPECT_EQ(bar->GetValue(), 90);
	bar->SetValue(-5);
	EXPECT_EQ(bar->GetValue(), 0);
	EXPECT_TRUE(Actions(bar).empty());

	// Blocks: a scroll bar shows its knob and never its border; a stepper the other way round.
	bar->Draw(0, 0, 216, 16);
	ASSERT_EQ(bar->GetBlocks().size(), 5u);
	EXPECT_FALSE(bar->GetBlocks()[3].hidden);
	EXPECT_TRUE(bar->GetBlocks()[4].hidden);
	auto stepper = CreateSlider(0, 20, 40, 20, Root(), SLIDER_STEPPER);
	stepper->Draw(0, 0, 40, 20);
	EXPECT_TRUE(stepper->GetBlocks()[3].hidden);
	EXPECT_FALSE(stepper->GetBlocks()[4].hidden);
	EXPECT_EQ(stepper->GetRange(), dVec2(0, 9));
}

TEST_F(SliderTest, EmptyRangesNeitherDivideNorMove)
{
	auto bar = CreateSlider(0, 0, 200, 16, Root(), SLIDER_SCROLLBAR);
	const struct
	{
		double visible, total;
	} ranges[] = {{10, 10}, {20, 10}, {0, 0}, {5, 0}};
	for (const auto& r : ranges)
	{
		bar->SetRange(r.visible, r.total);
		bar->SetValue(3);
		EXPECT_EQ(bar->GetValue(), 0) << r.visible << " " << r.total;
		EXPECT_EQ(bar->GetKnobSpan(), iVec2(28, 200 - 56));
		Drain();
		// Grab the knob and drag it: nothing moves.
		Press(bar, 100, 8);
		EXPECT_TRUE(bar->GetDragging());
		bar->MouseMove(150, 8);
		bar->MouseUp(1, 150, 8);
		EXPECT_EQ(bar->GetValue(), 0);
		Click(bar, 5, 8);
		Click(bar, 195, 8);
		EXPECT_EQ(bar->GetValue(), 0);
		EXPECT_TRUE(Actions(bar).empty());
		bar->Draw(0, 0, 200, 16);
	}
	// Too short for its arrows.
	auto stub = CreateSlider(0, 20, 30, 16, Root(), SLIDER_SCROLLBAR);
	stub->SetRange(1, 100);
	Press(stub, 15, 8);
	stub->MouseMove(25, 8);
	stub->MouseUp(1, 25, 8);
	stub->Draw(0, 0, 30, 16);

	auto track = CreateSlider(0, 40, 200, 30, Root());
	track->SetRange(5, 5);
	EXPECT_EQ(track->GetValue(), 5);
	EXPECT_EQ(track->GetKnobSpan().x, 0);
	Click(track, 150, 5);
	track->MouseDown(1, 0, 5);
	track->MouseMove(180, 5);
	EXPECT_EQ(track->GetValue(), 5);
	track->Draw(0, 0, 200, 30);
	auto flat = CreateSlider(0, 80, 0, 0, Root());
	EXPECT_EQ(flat->GetValueAtPosition(10), 0);
}

TEST_F(SliderTest, TrackClicksStepByOneAndDragsFollowTheKnob)
{
	auto bar = CreateSlider(0, 0, 216, 16, Root(), SLIDER_SCROLLBAR);
	bar->SetRange(10, 100);
	bar->SetValue(45);
	const iVec2 knob = bar->GetKnobSpan();
	Drain();
	Click(bar, knob.x - 5, 8);
	EXPECT_EQ(Actions(bar), std::vector<int32_t>{44});
	Click(bar, knob.x + knob.y + 10, 8);
	EXPECT_EQ(Actions(bar), std::vector<int32_t>{45});

	// Dragging the knob by the whole free track moves the value by total - visible.
	bar->SetValue(0);
	const iVec2 start = bar->GetKnobSpan();
	const int32_t free = 216 - 56 - start.y;
	Press(bar, start.x + 2, 8);
	EXPECT_EQ(bar->GetRegion(), 2);
	EXPECT_TRUE(bar->GetDragging());
	bar->MouseMove(start.x + 2 + free, 30);
	EXPECT_EQ(bar->GetValue(), 90);
	bar->MouseUp(1, start.x + 2 + free, 30);
	EXPECT_FALSE(bar->GetDragging());
	EXPECT_EQ(Actions(bar), std::vector<int32_t>{90});

	// Vertical bars run along y; the wheel moves by its notches.
	auto vertical = CreateSlider(0, 20, 16, 216, Root(), SLIDER_SCROLLBAR | SLIDER_VERTICAL);
	vertical->SetRange(10, 100);
	Click(vertical, 8, 210);
	vertical->MouseWheel(3, 8, 100);
	EXPECT_EQ(Actions(vertical), (std::vector<int32_t>{1, 4}));
}

TEST_F(SliderTest, HeldArrowsRepeatOnTheirTimer)
{
	auto bar = CreateSlider(0, 0, 216, 16, Root(), SLIDER_SCROLLBAR);
	bar->SetRange(10, 100);
	Drain();
	Press(bar, 210, 8);
	EXPECT_EQ(bar->GetRegion(), 1);
	EXPECT_EQ(bar->GetValue(), 1);
	ASSERT_NE(bar->GetRepeatTimer(), nullptr);
	EXPECT_EQ(bar->GetRepeatTimer()->interval, 500);
	Tick(bar);
	EXPECT_EQ(bar->GetValue(), 2);
	// After the first delay the steps come every 100 ms.
	EXPECT_EQ(bar->GetRepeatTimer()->interval, 100);
	Tick(bar);
	Tick(bar);
	EXPECT_EQ(bar->GetValue(), 4);
	// Off the arrow the stepping pauses, and goes on when the pointer comes back.
	bar->MouseMove(100, 8);
	Tick(bar);
	EXPECT_EQ(bar->GetValue(), 4);
	bar->MouseMove(210, 8);
	Tick(bar);
	EXPECT_EQ(bar->GetValue(), 5);
	bar->MouseUp(1, 210, 8);
	EXPECT_EQ(bar->GetRepeatTimer(), nullptr);
	EXPECT_EQ(Actions(bar), (std::vector<int32_t>{1, 2, 3, 4, 5}));

	// Real ticks from the pump: the first after 500 ms.
	Press(bar, 3, 8);
	EXPECT_EQ(bar->GetValue(), 4);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	while (bar->GetValue() > 1 && std::chrono::steady_clock::now() < deadline) GetGameEngine()->GetPump().Pump(20);
	EXPECT_EQ(bar->GetValue(), 1);
	bar->LoseFocus();
	EXPECT_EQ(bar->GetRepeatTimer(), nullptr);

	// Presses by the thousand leave no listeners behind.
	const std::size_t before = ListenerCount();
	for (int i = 0; i < 1000; ++i)
	{
		Press(bar, 210, 8);
		Tick(bar);
		bar->MouseUp(1, 210, 8);
		if (bar->GetValue() >= 80) bar->SetValue(0);
	}
	Drain();
	EXPECT_LT(ListenerCount(), before + 200);
}

TEST_F(SliderTest, TrackbarPagesTowardsThePointer)
{
	auto track = CreateSlider(0, 0, 200, 30, Root());
	track->SetRange(0, 100);
	track->Draw(0, 0, 200, 30);
	const iVec2 knob = track->GetKnobSpan();
	EXPECT_EQ(knob.x, 0);
	EXPECT_GT(knob.y, 0);
	Drain();
	// Far from the knob: a third of the range.
	Click(track, 190, 5);
	EXPECT_EQ(track->GetValue(), 33);
	// Near it: no further than the value under the pointer.
	track->SetValue(0);
	Click(track, 40, 5);
	EXPECT_EQ(track->GetValue(), track->GetValueAtPosition(40));
	EXPECT_EQ(track->GetValue(), 20);
	// Below the knob the track does not page.
	track->SetValue(0);
	Click(track, 190, 29);
	EXPECT_EQ(track->GetValue(), 0);
	EXPECT_EQ(Actions(track), (std::vector<int32_t>{33, 20}));

	// Keys: Left and Up decrease, Right and Down increase; a scroll bar hands them to its parent.
	track->SetValue(50);
	for (int32_t key : {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_RIGHT, KEY_DOWN}) track->KeyDown(key);
	EXPECT_EQ(track->GetValue(), 51);
	std::vector<int32_t> keys;
	for (const Event& event : Drain())
	{
		if (event.id == EVENT_KEYDOWN && event.source == track) keys.push_back(event.data);
	}
	EXPECT_EQ(keys.size(), 5u);
	auto owner = CreatePanel(0, 100, 300, 100, Root());
	auto bar = CreateSlider(0, 0, 200, 16, owner, SLIDER_SCROLLBAR);
	bar->KeyDown(KEY_DOWN);
	EXPECT_EQ(bar->GetValue(), 0);
	bool parentgot = false;
	for (const Event& event : Drain())
	{
		parentgot = parentgot || (event.id == EVENT_KEYDOWN && event.source == owner);
		EXPECT_FALSE(event.source == bar);
	}
	EXPECT_TRUE(parentgot);
}

TEST_F(SliderTest, StepperHalves)
{
	auto across = CreateSlider(0, 0, 40, 20, Root(), SLIDER_STEPPER);
	across->SetValue(5);
	Click(across, 20, 10);
	EXPECT_EQ(across->GetValue(), 4);
	Click(across, 21, 10);
	EXPECT_EQ(across->GetValue(), 5);
	auto upright = CreateSlider(0, 30, 20, 40, Root(), SLIDER_STEPPER | SLIDER_VERTICAL);
	upright->SetValue(5);
	Click(upright, 10, 30);
	EXPECT_EQ(upright->GetValue(), 4);
	Click(upright, 10, 5);
	EXPECT_EQ(upright->GetValue(), 5);
	upright->KeyDown(KEY_UP);
	EXPECT_EQ(upright->GetValue(), 4);
	upright->KeyDown(KEY_DOWN);
	EXPECT_EQ(upright->GetValue(), 5);
	// The active half's arrow is lit: the lower (second) arrow for a decrement.
	upright->MouseMove(10, 30);
	upright->Draw(0, 0, 20, 40);
	EXPECT_EQ(upright->GetBlocks()[2].color, upright->GetColor(5));
	EXPECT_EQ(upright->GetBlocks()[1].color, upright->GetColor(8));
	upright->MouseUp(1, 10, 30);
	EXPECT_EQ(upright->GetRepeatTimer(), nullptr);
}
