/*
 * Drives text fields through typed characters, keys, mouse clicks and focus changes, and checks
 * the text, caret, selection, scroll offset and emitted actions that result. Most tests call the
 * field's handlers directly; those about Enter and focus go through the interface, which picks the
 * receiver. The caret and the selection are one state: a caret position plus a signed offset to
 * the anchor. The fixture's helpers drain the event queue, so an action is seen by one check only,
 * and blocks are read after a Draw that brings them up to date.
 */
#include "GuiFixture.h"

#include <string>

using namespace Orvex;

namespace
{
	class TextFieldTest : public GuiFixture
	{
	protected:
		// An action carries the text in one of two places: change actions put it in the extra
		// object and leave the event's text empty, Enter and focus loss do the reverse. The flag
		// tells an empty extra from none at all.
		struct Action
		{
			WString extra;
			WString text;
			bool hasextra = false;
		};

		std::vector<Action> Actions(const std::shared_ptr<Widget>& source)
		{
			std::vector<Action> found;
			for (const Event& event : Drain())
			{
				if (event.id != EVENT_WIDGETACTION || event.source != source) continue;
				// The cast gives null both for a missing extra and for one that is not a WString;
				// either way the action is recorded with hasextra false.
				auto extra = std::dynamic_pointer_cast<WString>(event.extra);
				found.push_back({extra ? *extra : WString(), event.text, extra != nullptr});
			}
			return found;
		}

		// Sends one UTF-16 unit per call, so a character past the first plane would arrive in two
		// halves; such a character has to be passed to KeyChar directly.
		static void Type(const std::shared_ptr<TextField>& field, const std::u16string& text)
		{
			for (char16_t c : text) field->KeyChar(c);
		}

		// A press and a double click in the middle of character i of the shown text, dx off.
		static void DoubleClickOn(const std::shared_ptr<TextField>& field, int32_t i, int32_t dx = 0)
		{
			// Character positions are relative to the text; adding the scroll offset, which is 0
			// or negative, turns them into widget coordinates.
			const int32_t x = (field->GetCharacterX(i) + field->GetCharacterX(i + 1)) / 2 + field->GetScrollOffset();
			field->MouseDown(1, x, 10);
			field->MouseUp(1, x, 10);
			field->DoubleClick(1, x + dx, 10);
		}

		// Adds up the listener lists over every event id and source in the engine, so a list that
		// grows under any of them shows in the total.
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

TEST_F(TextFieldTest, TypingEditsAtTheCaretAndReportsEachChange)
{
	EXPECT_EQ(CreateTextField(0, 0, 10, 10, nullptr), nullptr);
	auto field = CreateTextField(10, 10, 200, 24, Root(), TEXTFIELD_ACTIONONCHANGE);
	ASSERT_NE(field, nullptr);
	EXPECT_EQ(field->classname, "TextField");
	EXPECT_EQ(field->GetCursor(), 4);
	EXPECT_EQ(CreateTextField(0, 40, 100, 24, Root(), TEXTFIELD_READONLY)->GetCursor(), 1);
	Drain();
	Type(field, u"abc");
	EXPECT_EQ(field->GetCaret(), 3);
	auto actions = Actions(field);
	ASSERT_EQ(actions.size(), 3u);
	EXPECT_EQ(actions[0].extra, u"a");
	EXPECT_EQ(actions[1].extra, u"ab");
	EXPECT_EQ(actions[2].extra, u"abc");
	for (const Action& a : actions) EXPECT_EQ(a.text, u"");

	// Backspace at the start changes nothing; forward delete takes the next character.
	field->SelectText(0, 0);
	field->KeyChar(8);
	EXPECT_EQ(field->GetText(), u"abc");
	EXPECT_TRUE(Actions(field).empty());
	field->KeyChar(127);
	EXPECT_EQ(field->GetText(), u"bc");
	field->KeyChar(127);
	// Two of these three calls empty "bc" and the last finds nothing to delete. With the first
	// delete that makes three actions, so a delete without effect reports none.
	field->KeyChar(127);
	field->KeyChar(127);
	EXPECT_EQ(field->GetText(), u"");
	EXPECT_EQ(Actions(field).size(), 3u);

	// Typing over a selection replaces it.
	field->SetText(u"hello");
	// The end is exclusive: 1 to 4 takes characters 1, 2 and 3.
	field->SelectText(1, 4);
	EXPECT_EQ(field->GetText(true), u"ell");
	field->KeyChar(u'a');
	EXPECT_EQ(field->GetText(), u"hao");
	EXPECT_EQ(field->GetCaret(), 2);
	// Characters past the first plane go in whole.
	field->KeyChar(0x1D11E);
	EXPECT_EQ(field->GetText(), u"ha\U0001D11Eo");
	// The caret counts UTF-16 units, and this character takes two of them: 2 + 2 = 4.
	EXPECT_EQ(field->GetCaret(), 4);

	// A read-only field takes nothing.
	auto fixed = CreateTextField(0, 80, 100, 24, Root(), TEXTFIELD_READONLY);
	fixed->SetText(u"fixed");
	Type(fixed, u"xyz");
	fixed->KeyChar(8);
	EXPECT_EQ(fixed->GetText(), u"fixed");
}

TEST_F(TextFieldTest, ArrowKeysMoveAndCollapseTheSelection)
{
	auto field = CreateTextField(10, 10, 200, 24, Root());
	field->SetText(u"abcdef");
	field->SelectText(2, 5);
	// With a selection, an arrow key only collapses it, Left to its start and Right to its end,
	// without a further step.
	field->KeyDown(KEY_LEFT);
	EXPECT_EQ(field->GetCaret(), 2);
	EXPECT_EQ(field->GetSelectionOffset(), 0);
	field->SelectText(2, 5);
	field->KeyDown(KEY_RIGHT);
	EXPECT_EQ(field->GetCaret(), 5);
	EXPECT_EQ(field->GetSelectionOffset(), 0);
	field->KeyDown(KEY_DOWN);
	EXPECT_EQ(field->GetCaret(), 6);
	field->KeyDown(KEY_RIGHT);
	EXPECT_EQ(field->GetCaret(), 6);

	// Shift+Left twice from caret 3 selects characters 1 and 2, the anchor staying at 3.
	field->SelectText(3, 3);
	field->KeyDown(KEY_SHIFT);
	field->KeyDown(KEY_LEFT);
	field->KeyDown(KEY_LEFT);
	// Shift counts as held from its KeyDown to its KeyUp; without this release later moves would
	// go on extending the selection.
	field->KeyUp(KEY_SHIFT);
	EXPECT_EQ(field->GetCaret(), 1);
	// The offset points from the caret to the anchor: 1 + 2 = 3. It would be negative with the
	// anchor to the left of the caret.
	EXPECT_EQ(field->GetCaret() + field->GetSelectionOffset(), 3);
	EXPECT_EQ(field->GetSelectedText(), u"bc");

	// Ctrl+A selects everything.
	field->KeyDown(KEY_CONTROL);
	field->KeyDown(KEY_A);
	field->KeyUp(KEY_CONTROL);
	EXPECT_EQ(field->GetSelectedText(), u"abcdef");
	// Every key ends with the base key event.
	int keys = 0;
	for (const Event& event : Drain()) keys += event.id == EVENT_KEYDOWN && event.source == field;
	// Four plain arrows, Shift with two arrows, then Control and A: 4 + 3 + 2 = 9. The modifiers
	// count as keys too, their releases do not.
	EXPECT_EQ(keys, 9);
}

TEST_F(TextFieldTest, DoubleClickSelectsTheWordOrTheRun)
{
	auto field = CreateTextField(10, 10, 300, 24, Root());
	field->SetText(u"foo.bar   baz");
	const struct
	{
		int32_t at;
		int32_t dx;
		// Characters 0 to 2 are "foo", 3 is the dot, 4 to 6 "bar", 7 to 9 blanks and 10 to 12
		// "baz". The last two cases move the double click away from the press: 1 pixel still
		// selects, 2 pixels do not.
		std::u16string selected;
	} cases[] = {{1, 0, u"foo"}, {0, 0, u"foo"}, {2, 0, u"foo"}, {3, 0, u"."}, {5, 0, u"bar"}, {8, 0, u"   "}, {11, 1, u"baz"}, {1, 2, u""}};
	for (const auto& c : cases)
	{
		// Clears the previous case's selection, so that the case expecting none cannot pass or
		// fail on a leftover.
		field->SelectText(0, 0);
		DoubleClickOn(field, c.at, c.dx);
		EXPECT_EQ(field->GetSelectedText(), WString(c.selected)) << c.at << " " << c.dx;
	}
	// In the indent before the first character: nothing.
	field->MouseDown(1, 1, 10);
	field->DoubleClick(1, 1, 10);
	EXPECT_EQ(field->GetSelectedText(), u"");
	EXPECT_EQ(field->GetCaret(), 0);
	field->TripleClick(1, 40, 10);
	EXPECT_EQ(field->GetSelectedText(), u"foo.bar   baz");

	// A password field shows bullets, so a double click takes all of it.
	auto secret = CreateTextField(10, 40, 300, 24, Root(), TEXTFIELD_PASSWORD);
	secret->SetText(u"pa.ss word");
	secret->Draw(0, 0, 300, 24);
	EXPECT_EQ(secret->GetBlocks()[3].text, WString(std::u16string(10, 0x2022)));
	// In plain text a double click on character 3 would stop at the dot and the blank and select
	// just "ss".
	DoubleClickOn(secret, 3);
	EXPECT_EQ(secret->GetSelectedText(), u"pa.ss word");
}

TEST_F(TextFieldTest, EnterAndFocusLossActions)
{
	const struct
	{
		int32_t style;
		// Enter also takes the focus away, so a field with only the focus loss style acts as well,
		// and no combination here acts twice. Reporting changes, or being read-only, suppresses
		// the action.
		std::size_t actions;
	} cases[] = {{TEXTFIELD_DEFAULT, 1}, {TEXTFIELD_ACTIONONENTER, 1}, {TEXTFIELD_ACTIONONFOCUSLOSS, 1}, {TEXTFIELD_ACTIONONCHANGE | TEXTFIELD_DEFAULT, 0}, {TEXTFIELD_READONLY | TEXTFIELD_ACTIONONFOCUSLOSS, 0}, {0, 0}};
	for (const auto& c : cases)
	{
		auto field = CreateTextField(10, 10, 200, 24, Root(), c.style);
		field->SetText(u"value");
		ui->SetFocus(field);
		// Gaining the focus selects the whole text.
		EXPECT_EQ(field->GetSelectedText(), u"value");
		Drain();
		ui->ProcessEvent(EVENT_KEYDOWN, window, KEY_ENTER, 0, 0, 0, 0);
		EXPECT_EQ(ui->GetFocus(), nullptr);
		const auto actions = Actions(field);
		ASSERT_EQ(actions.size(), c.actions) << c.style;
		for (const Action& a : actions)
		{
			EXPECT_EQ(a.text, u"value");
			EXPECT_FALSE(a.hasextra);
		}
		EXPECT_EQ(field->GetCaretTimer(), nullptr);
		// Detaches the field, so the next case does not find it under the same parent.
		field->SetParent(nullptr);
	}
	// Enter in a field goes to no OK button.
	auto ok = CreateButton(u"OK", 0, 100, 80, 30, Root(), BUTTON_OK);
	auto field = CreateTextField(10, 10, 200, 24, Root());
	ui->SetFocus(field);
	Drain();
	ui->ProcessEvent(EVENT_KEYDOWN, window, KEY_ENTER, 0, 0, 0, 0);
	for (const Event& event : Drain()) EXPECT_FALSE(event.id == EVENT_WIDGETACTION && event.source == ok);
}

TEST_F(TextFieldTest, SetTextDropsLineEndsAndUndoStepsBack)
{
	auto field = CreateTextField(10, 10, 200, 24, Root());
	field->Undo();
	EXPECT_EQ(field->GetText(), u"");
	field->SetText(u"first");
	field->SetText(u"sec\nond\r");
	EXPECT_EQ(field->GetText(), u"second");
	// The program's text leaves the caret where it was.
	EXPECT_EQ(field->GetCaret(), 0);
	field->SelectText(1, 1);
	field->KeyChar(u'!');
	EXPECT_EQ(field->GetText(), u"s!econd");
	field->Undo();
	EXPECT_EQ(field->GetText(), u"second");
	// Undo puts the caret at the end of the restored text, not back at 1 where the typing began.
	EXPECT_EQ(field->GetCaret(), 6);
	EXPECT_EQ(field->GetSelectionOffset(), 0);
	field->Undo();
	EXPECT_EQ(field->GetText(), u"first");
	field->Undo();
	EXPECT_EQ(field->GetText(), u"");
	// Two SetText calls and one typed character made three steps, and three undos used them up;
	// undoing adds no step of its own.
	EXPECT_EQ(field->GetUndoDepth(), 0u);
	field->Undo();
	EXPECT_EQ(field->GetText(), u"");
	// A loose bound against a flood of events, not an exact count.
	EXPECT_TRUE(Drain().size() < 100);
}

TEST_F(TextFieldTest, InputFilterGuardsTypingOnly)
{
	auto field = CreateTextField(10, 10, 200, 24, Root());
	auto owner = std::make_shared<WString>(u"owner");
	int calls = 0;
	field->SetInputFilter([&calls](const WString& c, std::shared_ptr<Object> extra)
	{
		++calls;
		EXPECT_NE(extra, nullptr);
		// Returning false refuses the character, so both digits are dropped although the filter is
		// called for all four.
		return !(c[0] >= u'0' && c[0] <= u'9');
	}, owner);
	Type(field, u"a1b2");
	EXPECT_EQ(field->GetText(), u"ab");
	EXPECT_EQ(calls, 4);
	field->SetText(u"123");
	EXPECT_EQ(field->GetText(), u"123");
	// SetText left the caret in place, so it has to be moved behind the 3 before typing.
	field->SelectText(3, 3);
	// Once the extra object is gone the filter is not asked.
	owner.reset();
	// The digit now goes in although the filter would have refused it. This relies on the field
	// not keeping the owner alive itself.
	Type(field, u"4");
	EXPECT_EQ(calls, 4);
	EXPECT_EQ(field->GetText(), u"1234");
	// Without an extra it is asked with none.
	field->SetInputFilter([&calls](const WString& c, std::shared_ptr<Object> extra)
	{
		++calls;
		return extra == nullptr && c != u"x";
	});
	Type(field, u"xy");
	EXPECT_EQ(field->GetText(), u"1234y");
}

TEST_F(TextFieldTest, LongTextScrollsToKeepTheCaretInside)
{
	auto field = CreateTextField(10, 10, 120, 24, Root());
	const float p = 4.0f;
	field->SetText(u"The quick brown fox jumps over the lazy dog");
	field->SelectText(0, 0);
	EXPECT_EQ(field->GetScrollOffset(), 0);
	// The text has 43 characters, so these steps end exactly behind the last one. The bounds allow
	// one pixel beyond the padding on either side, 3 to 117.
	for (int i = 0; i < 43; ++i)
	{
		field->KeyDown(KEY_RIGHT);
		const int32_t x = field->GetCaretX() + field->GetScrollOffset();
		EXPECT_GE(float(x), p - 1) << i;
		EXPECT_LE(float(x), 120 - p + 1) << i;
	}
	EXPECT_LT(field->GetScrollOffset(), 0);
	for (int i = 0; i < 43; ++i)
	{
		field->KeyDown(KEY_LEFT);
		const int32_t x = field->GetCaretX() + field->GetScrollOffset();
		EXPECT_GE(float(x), p - 1) << i;
	}
	EXPECT_EQ(field->GetScrollOffset(), 0);
	// Deleting back to a short text brings the offset back to 0.
	field->SelectText(43, 43);
	// Left and Right end at 43 again, but pass through the key handling that scrolls to the caret.
	field->KeyDown(KEY_LEFT);
	field->KeyDown(KEY_RIGHT);
	ASSERT_LT(field->GetScrollOffset(), 0);
	// 43 - 40 leaves the three characters of "The", which fit without scrolling.
	for (int i = 0; i < 40; ++i) field->KeyChar(8);
	EXPECT_EQ(field->GetText(), u"The");
	EXPECT_EQ(field->GetScrollOffset(), 0);
}

TEST_F(TextFieldTest, CaretBlinksOnlyWithTheFocus)
{
	auto field = CreateTextField(10, 10, 200, 24, Root());
	auto other = CreateTextField(10, 40, 200, 24, Root());
	field->SetText(u"abc");
	ui->SetFocus(field);
	ASSERT_NE(field->GetCaretTimer(), nullptr);
	// Focusing selected all of the text; this collapses the selection to a bare caret at the end.
	field->SelectText(3, 3);
	field->Draw(0, 0, 200, 24);
	EXPECT_FALSE(field->GetBlocks()[2].hidden);
	EXPECT_EQ(field->GetBlocks()[4].color, field->GetColor(5));
	// Stands in for the timer running out; the caret has already flipped when the call returns.
	EmitEvent(EVENT_TIMERTICK, field->GetCaretTimer(), 1);
	EXPECT_FALSE(field->GetCaretVisible());
	field->Draw(0, 0, 200, 24);
	EXPECT_TRUE(field->GetBlocks()[2].hidden);
	// An edit shows the caret again for a whole period.
	field->KeyChar(u'd');
	EXPECT_TRUE(field->GetCaretVisible());
	ui->SetFocus(other);
	EXPECT_EQ(field->GetCaretTimer(), nullptr);
	field->Draw(0, 0, 200, 24);
	// The typed character had just made the caret visible, so it is the lost focus that hides it
	// here, not the blink.
	EXPECT_TRUE(field->GetBlocks()[2].hidden);
	EXPECT_EQ(field->GetBlocks()[4].color, field->GetColor(3));

	// Restarted blinks by the thousand leave no listeners behind.
	const std::size_t before = ListenerCount();
	for (int i = 0; i < 1000; ++i) other->KeyChar(u'x');
	Drain();
	// One listener left behind per typed character would add 1000; the margin of 200 allows for
	// some that are cleared away late.
	EXPECT_LT(ListenerCount(), before + 200);
}
