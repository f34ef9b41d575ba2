/*
 * Drives buttons by direct mouse calls and by events sent through the interface, then checks the
 * events they queue, their state and the blocks they draw. Events pile up in one queue that the
 * helpers empty, so a test drains it after its set-up and reads it once after each step it checks.
 * A click needs the pointer to arrive before the press, and the drawing checks rely on a fixed
 * order of six blocks whatever the style.
 */
#include "GuiFixture.h"

#include <string>

#include <Classes/Math/MathFunctions.h>

using namespace Orvex;

namespace
{
	class ButtonTest : public GuiFixture
	{
	protected:
		// Actions of one source, as their data.
		std::vector<int32_t> Actions(const std::shared_ptr<Widget>& source)
		{
			// Reading takes the events of every source off the queue, so a second call for another
			// widget finds nothing from the same step. A test that compares several sources has to
			// walk a single Drain() itself.
			std::vector<int32_t> data;
			for (const Event& event : Drain())
			{
				if (event.id == EVENT_WIDGETACTION && event.source == source) data.push_back(event.data);
			}
			return data;
		}

		// A left press in the middle and a release at (x, y), the pointer arriving first.
		void Click(const std::shared_ptr<Button>& button, int32_t x, int32_t y)
		{
			const iVec2 s = button->GetSize();
			// The move has to come first: a press on a button that is not hovered does not arm it,
			// and the release would then send nothing.
			button->MouseMove(s.x / 2, s.y / 2);
			button->MouseDown(1, s.x / 2, s.y / 2);
			button->MouseUp(1, x, y);
		}

		void Send(int32_t id, int32_t data)
		{
			// Goes through the interface rather than to a widget, so the choice of which button
			// answers a key is tested too.
			ui->ProcessEvent(id, window, data, 0, 0, 0, 0);
		}

		// Lays the widget out at its own size and hands back a reference. Tests that compare
		// several looks copy the list, so that the next drawing does not change what they hold.
		static const std::vector<WidgetBlock>& Drawn(const std::shared_ptr<Widget>& widget)
		{
			widget->Draw(0, 0, widget->GetSize().x, widget->GetSize().y);
			return widget->GetBlocks();
		}
	};
}

TEST_F(ButtonTest, ClicksFollowTheStyle)
{
	const struct
	{
		int32_t style;
		int32_t state;
		// Coordinates are relative to the 80 by 30 button: true releases at its middle (40, 15),
		// false at (200, 200), well outside it.
		bool inside;
		// The data of each expected action: the new state for check boxes, toggles and radio
		// buttons, but 0 for push buttons even when their state is 1. Empty means that no action
		// may be sent.
		std::vector<int32_t> actions;
		int32_t after;
	} cases[] = {
		{BUTTON_DEFAULT, 0, true, {0}, 0},
		{BUTTON_DEFAULT, 0, false, {}, 0},
		// A push button keeps the state the program gave it.
		{BUTTON_DEFAULT, 1, true, {0}, 1},
		{BUTTON_OK, 0, true, {0}, 0},
		{BUTTON_TOGGLE, 0, true, {1}, 1},
		{BUTTON_TOGGLE, 1, true, {0}, 0},
		{BUTTON_TOGGLE | BUTTON_TOOLBAR, 0, true, {1}, 1},
		// Check boxes and toggles flip wherever the release happens.
		{BUTTON_TOGGLE, 0, false, {1}, 1},
		{BUTTON_CHECKBOX, 0, false, {1}, 1},
		{BUTTON_CHECKBOX, 1, true, {0}, 0},
		{BUTTON_CHECKBOX, -1, true, {1}, 1},
		{BUTTON_RADIO, 0, true, {1}, 1},
		{BUTTON_RADIO, 1, true, {}, 1},
	};
	for (const auto& c : cases)
	{
		// A new panel for each case keeps the radio button alone among its siblings, so no earlier
		// case can join its group.
		auto panel = CreatePanel(0, 0, 300, 100, Root());
		auto button = CreateButton(u"Go", 10, 10, 80, 30, panel, c.style);
		ASSERT_NE(button, nullptr);
		button->SetState(c.state);
		Drain();
		Click(button, c.inside ? 40 : 200, c.inside ? 15 : 200);
		EXPECT_EQ(Actions(button), c.actions) << "style " << c.style << " state " << c.state << " inside " << c.inside;
		EXPECT_EQ(button->GetState(), c.after) << "style " << c.style;
		// The press ends with the release wherever that happens, even when no action came of it.
		EXPECT_FALSE(button->GetPressed());
	}
}

TEST_F(ButtonTest, PressNeedsTheHoverAndTheLeftButton)
{
	// Without a parent no button is made.
	EXPECT_EQ(CreateButton(u"x", 0, 0, 10, 10, nullptr), nullptr);
	auto button = CreateButton(u"Go", 10, 10, 80, 30, Root());
	EXPECT_EQ(button->classname, "Button");
	EXPECT_EQ(button->GetCornerRadius(), 8);
	Drain();

	// Moves on the first column or row do not hover; inside they do, with an enter event each.
	button->MouseMove(0, 10);
	EXPECT_FALSE(button->GetHovered());
	button->MouseMove(5, 10);
	button->MouseMove(6, 10);
	EXPECT_TRUE(button->GetHovered());
	// Counted from the drain above: the move to column 0 adds nothing, while x = 5 and x = 6 add
	// one each, although the button was already hovered by the second.
	int enters = 0;
	for (const Event& event : Drain()) enters += event.id == EVENT_MOUSEENTER && event.source == button;
	EXPECT_EQ(enters, 2);

	button->MouseDown(2, 5, 5);
	EXPECT_FALSE(button->GetPressed());
	button->MouseDown(1, 5, 5);
	EXPECT_TRUE(button->GetPressed());
	// Losing the focus abandons the press.
	button->LoseFocus();
	EXPECT_FALSE(button->GetPressed());
	button->MouseUp(1, 5, 5);
	EXPECT_EQ(Actions(button), std::vector<int32_t>{});

	// The left button held as the pointer arrives: no highlight, and a release there does nothing.
	button->MouseLeave(-1, -1);
	// The held button is read from the window's key table, so the test sets it by hand. The hover
	// is cleared first, otherwise the button would still count as hovered from the earlier moves.
	window->keydown[KEY_LBUTTON] = 1;
	button->MouseMove(5, 5);
	EXPECT_FALSE(button->GetHovered());
	button->MouseDown(1, 5, 5);
	// Cleared before the release, as a real release would, so that the hover can be worked out
	// again with the button up.
	window->keydown[KEY_LBUTTON] = 0;
	button->MouseUp(1, 5, 5);
	EXPECT_EQ(Actions(button), std::vector<int32_t>{});
	// The release brought the hover up to date.
	EXPECT_TRUE(button->GetHovered());
}

TEST_F(ButtonTest, RadioGroupIsTheRunOfRadioButtonsAround)
{
	// The kids in order are R1, R2, the label and R3. The label parts R2 from R3, yet R3 still
	// meets R1 across the end of the list.
	auto panel = CreatePanel(0, 0, 400, 200, Root());
	auto r1 = CreateButton(u"R1", 0, 0, 80, 20, panel, BUTTON_RADIO);
	auto r2 = CreateButton(u"R2", 0, 20, 80, 20, panel, BUTTON_RADIO);
	CreateLabel(u"between", 0, 40, 80, 20, panel);
	auto r3 = CreateButton(u"R3", 0, 60, 80, 20, panel, BUTTON_RADIO);
	r1->SetState(1);
	r2->GetBlocks();
	Drain();
	// The walk wraps from the last kid to the first, so R3 and R1, R2 are one group.
	Click(r3, 40, 10);
	EXPECT_EQ(r3->GetState(), 1);
	EXPECT_EQ(r1->GetState(), 0);
	EXPECT_EQ(r2->GetState(), 0);
	// One drain covers all sources, so an action from R1 as it is switched off would show up as
	// "other".
	std::vector<std::string> seen;
	for (const Event& event : Drain())
	{
		if (event.id == EVENT_WIDGETACTION) seen.push_back(event.source == r3 ? "r3 " + std::to_string(event.data) : "other");
	}
	EXPECT_EQ(seen, std::vector<std::string>{"r3 1"});

	// Only radio buttons: the walk comes back to the button itself and stops.
	auto ring = CreatePanel(0, 100, 400, 100, Root());
	std::vector<std::shared_ptr<Button>> radios;
	for (int i = 0; i < 4; ++i) radios.push_back(CreateButton(u"r", 0, i * 20, 80, 20, ring, BUTTON_RADIO));
	// Setting the state from the program clears the rest of the group as a click does, so turning
	// on the third button turns off the first.
	radios[0]->SetState(1);
	radios[2]->SetState(1);
	EXPECT_EQ(radios[0]->GetState(), 0);
	EXPECT_EQ(radios[2]->GetState(), 1);
	radios[3]->SetState(true);
	for (int i = 0; i < 3; ++i) EXPECT_EQ(radios[std::size_t(i)]->GetState(), 0) << i;
	// A state set by the program changes the group without sending an action.
	EXPECT_TRUE(Actions(radios[3]).empty());
	// A check box is not part of any group.
	auto check = CreateButton(u"c", 100, 0, 80, 20, ring, BUTTON_CHECKBOX);
	check->SetState(1);
	radios[0]->SetState(1);
	EXPECT_EQ(check->GetState(), 1);
}

TEST_F(ButtonTest, EnterAndEscapeReachTheDialogButtons)
{
	auto ok = CreateButton(u"OK", 10, 10, 80, 30, Root(), BUTTON_OK);
	auto cancel = CreateButton(u"Cancel", 100, 10, 80, 30, Root(), BUTTON_CANCEL);
	auto both = CreateButton(u"Both", 200, 10, 80, 30, Root(), BUTTON_OK | BUTTON_CANCEL);
	EXPECT_EQ(ok->GetDialogResult(), WIDGET_OK);
	EXPECT_EQ(cancel->GetDialogResult(), WIDGET_CANCEL);
	// With both styles set, cancel wins.
	EXPECT_EQ(both->GetDialogResult(), WIDGET_CANCEL);
	// Hidden so that it cannot compete with the other two for Enter or Escape.
	both->Hide();
	Drain();
	Send(EVENT_KEYDOWN, KEY_ENTER);
	EXPECT_EQ(Actions(ok), std::vector<int32_t>{0});
	Send(EVENT_KEYDOWN, KEY_ESCAPE);
	EXPECT_EQ(Actions(cancel), std::vector<int32_t>{0});
	// A focused push button takes no key of its own.
	auto plain = CreateButton(u"Plain", 10, 50, 80, 30, Root());
	ui->SetFocus(plain);
	Drain();
	Send(EVENT_KEYDOWN, KEY_SPACE);
	EXPECT_EQ(Actions(plain), std::vector<int32_t>{});
}

TEST_F(ButtonTest, PushLookFollowsHoverPressAndStyle)
{
	auto button = CreateButton(u"Push", 10, 10, 100, 30, Root());
	const Vec4 background = button->GetColor(0);
	auto blocks = Drawn(button);
	// The checks below show the order: 0 the fill, 1 the text, 2 the image, 3 the outline, 4 the
	// check mark and 5 the radio dot. Blocks a style does not use are hidden, not left out, so the
	// indices hold for every style.
	ASSERT_EQ(blocks.size(), 6u);
	EXPECT_EQ(blocks[0].color, background);
	EXPECT_FLOAT_EQ(blocks[0].opacity, 0.75f);
	EXPECT_EQ(blocks[0].radius, 8);
	EXPECT_EQ(blocks[1].text, u"Push");
	EXPECT_EQ(blocks[1].alignment, TEXT_CENTER | TEXT_MIDDLE);
	EXPECT_TRUE(blocks[2].hidden);
	EXPECT_TRUE(blocks[3].wireframe);
	EXPECT_EQ(blocks[3].color, button->GetColor(3));
	EXPECT_TRUE(blocks[4].hidden && blocks[5].hidden);

	button->MouseMove(5, 5);
	blocks = Drawn(button);
	EXPECT_EQ(blocks[0].color, background + Vec4(0.05f, 0.05f, 0.05f, 0.05f));
	EXPECT_EQ(blocks[3].color, button->GetColor(5));
	button->MouseDown(1, 5, 5);
	blocks = Drawn(button);
	// The press scales all four components by 0.75, alpha included, and the opacity becomes the
	// inverse, 1 / 0.75 = 1.3333334.
	EXPECT_EQ(blocks[0].color, background * 0.75f);
	EXPECT_FLOAT_EQ(blocks[0].opacity, 1.3333334f);
	button->MouseUp(1, 5, 5);
	// Disabled: no hover highlight.
	button->Disable();
	// The pointer is still over the button after the release, so the plain background here comes
	// from disabling it.
	blocks = Drawn(button);
	EXPECT_EQ(blocks[0].color, background);

	auto ok = CreateButton(u"OK", 10, 50, 100, 30, Root(), BUTTON_OK);
	blocks = Drawn(ok);
	// An OK button is filled with colour 5 and hovering gives its outline colour 3, where a plain
	// push button's outline turns to colour 5.
	EXPECT_EQ(blocks[0].color, ok->GetColor(5));
	EXPECT_EQ(blocks[1].color, ok->GetColor(7));
	ok->MouseMove(5, 5);
	EXPECT_EQ(Drawn(ok)[3].color, ok->GetColor(3));

	auto tool = CreateButton(u"T", 10, 90, 30, 30, Root(), BUTTON_TOOLBAR | BUTTON_TOGGLE);
	blocks = Drawn(tool);
	EXPECT_EQ(blocks[0].radius, 0);
	EXPECT_EQ(blocks[3].radius, 0);
	EXPECT_FLOAT_EQ(blocks[0].opacity, 1.0f);
	tool->MouseMove(5, 5);
	EXPECT_EQ(Drawn(tool)[0].color, tool->GetColor(6));
	tool->SetState(1);
	blocks = Drawn(tool);
	// On, the fill is a quarter of colour 5 over three quarters of colour 0, and this replaces the
	// hover colour even though the pointer is still inside.
	EXPECT_EQ(blocks[0].color, tool->GetColor(5) * 0.25f + tool->GetColor(0) * 0.75f);
	EXPECT_EQ(blocks[3].color, tool->GetColor(5));
}

TEST_F(ButtonTest, ImageStandsLeftOfTheTextOrInTheMiddle)
{
	auto image = CreatePixmap(16, 12);
	auto button = CreateButton(u"", 0, 0, 100, 30, Root());
	button->SetPixmap(image);
	auto blocks = Drawn(button);
	EXPECT_FALSE(blocks[2].hidden);
	// Without text the image is centred: (100 - 16) / 2 = 42 and (30 - 12) / 2 = 9.
	EXPECT_EQ(blocks[2].position, iVec2(42, 9));
	EXPECT_EQ(blocks[2].size, iVec2(16, 12));
	button->SetText(u"Open");
	const int32_t textwidth = ui->GetTextWidth(nullptr, 1.0f, u"Open", 0);
	blocks = Drawn(button);
	// The text stays centred by itself and the image sits 4 pixels before it. A text 40 wide would
	// start at 30 and put the image at 30 - 16 - 4 = 10.
	EXPECT_EQ(blocks[2].position.x, Round(float(100 - textwidth) * 0.5f) - 16 - 4);
}

TEST_F(ButtonTest, BoxLookFollowsStateAndScale)
{
	auto check = CreateButton(u"Check", 0, 0, 200, 30, Root(), BUTTON_CHECKBOX);
	EXPECT_EQ(check->GetColor(0), Vec4(0.15f, 0.15f, 0.15f, 1));
	auto blocks = Drawn(check);
	ASSERT_EQ(blocks.size(), 6u);
	EXPECT_EQ(blocks[0].position, iVec2(2, 2));
	EXPECT_EQ(blocks[0].size, iVec2(16, 16));
	EXPECT_EQ(blocks[0].color, check->GetColor(1));
	// The text starts at 2 + 16 + 8 = 26: the margin, the box and a gap.
	EXPECT_EQ(blocks[1].position, iVec2(26, 2));
	EXPECT_EQ(blocks[1].alignment, TEXT_MIDDLE);
	EXPECT_TRUE(blocks[4].hidden);
	check->SetState(-1);
	blocks = Drawn(check);
	ASSERT_NE(blocks[4].pixmap, nullptr);
	EXPECT_FALSE(blocks[4].hidden);
	// State -1 shows the same mark as state 1 at half its alpha.
	EXPECT_FLOAT_EQ(blocks[4].color.w, 0.5f);
	const iVec2 mark = blocks[4].size;
	EXPECT_EQ(blocks[4].position, iVec2(2 + (16 - mark.x) / 2, 2 + (16 - mark.y) / 2));
	check->SetState(1);
	EXPECT_FLOAT_EQ(Drawn(check)[4].color.w, 1.0f);

	ui->SetScale(2);
	blocks = Drawn(check);
	EXPECT_EQ(blocks[0].size, iVec2(32, 32));
	// The gap and the box double with the scale but the margin of 2 does not: 16 + 32 + 2 = 50.
	EXPECT_EQ(blocks[1].position.x, 16 + 32 + 2);
	// The mark was rasterised again for the scale.
	EXPECT_GT(blocks[4].size.x, mark.x);

	auto radio = CreateButton(u"Radio", 0, 40, 200, 30, Root(), BUTTON_RADIO);
	blocks = Drawn(radio);
	// Half of the 32 pixel box at scale 2, which makes the square a circle.
	EXPECT_EQ(blocks[0].radius, 16);
	EXPECT_EQ(blocks[3].radius, 16);
	EXPECT_TRUE(blocks[5].hidden);
	radio->SetState(1);
	blocks = Drawn(radio);
	EXPECT_FALSE(blocks[5].hidden);
	EXPECT_EQ(blocks[5].size, iVec2(12, 12));
	// Centred in the box at scale 2: 2 + (32 - 12) / 2 = 12.
	EXPECT_EQ(blocks[5].position, iVec2(12, 12));
	EXPECT_EQ(blocks[5].radius, 6);
	EXPECT_TRUE(blocks[4].hidden);
}
