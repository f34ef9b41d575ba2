#include "GuiFixture.h"

#include <string>

using namespace Orvex;

namespace
{
	class TextAreaTest : public GuiFixture
	{
	protected:
		int32_t Width(const WString& text) { return ui->GetTextWidth(nullptr, 1.0f, text, 0); }

		static bool Shown(const std::shared_ptr<Slider>& bar) { return !bar->GetHidden(false); }

		static WString Lines(int count)
		{
			WString text;
			for (int i = 0; i < count; ++i)
			{
				if (i > 0) text += u"\n";
				text += WString(String("line " + std::to_string(i)));
			}
			return text;
		}
	};
}

TEST_F(TextAreaTest, VerticalBarAppearsWhenLinesOverflow)
{
	EXPECT_EQ(CreateTextArea(0, 0, 10, 10, nullptr), nullptr);
	auto area = CreateTextArea(10, 10, 300, 200, Root());
	ASSERT_NE(area, nullptr);
	EXPECT_EQ(area->classname, "TextArea");
	area->SetText(u"one\ntwo\nthree");
	EXPECT_EQ(area->CountLines(), 3);
	EXPECT_FALSE(Shown(area->GetVerticalBar()));
	EXPECT_FALSE(Shown(area->GetHorizontalBar()));
	const int32_t visible = area->CountVisibleLines(false);
	ASSERT_GT(visible, 3);
	EXPECT_EQ(visible, int32_t((200 - 2) / area->GetLineHeight()));

	area->SetText(Lines(visible));
	EXPECT_FALSE(Shown(area->GetVerticalBar()));
	area->SetText(Lines(visible + 5));
	auto bar = area->GetVerticalBar();
	ASSERT_TRUE(Shown(bar));
	EXPECT_EQ(bar->GetRange(), dVec2(visible, visible + 5));
	EXPECT_EQ(bar->GetValue(), 0);
	EXPECT_EQ(bar->GetPosition(), iVec2(300 - 16, 0));
	EXPECT_EQ(bar->GetSize(), iVec2(16, 201));

	// Lines follow the bar's value, one line height per step; the border stops at the bar.
	Drain();
	bar->MouseWheel(2, 5, 5);
	EXPECT_EQ(bar->GetValue(), 2);
	area->Draw(0, 0, 300, 200);
	const auto& blocks = area->GetBlocks();
	EXPECT_EQ(blocks[4].position.y, 2 - 2 * area->GetLineHeight());
	EXPECT_EQ(blocks.back().size, iVec2(300 - 16, 200));
	EXPECT_TRUE(blocks.back().wireframe);
	for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(blocks[i].hidden);
	// The bar's actions stay with the area.
	for (const Event& event : Drain()) EXPECT_FALSE(event.id == EVENT_WIDGETACTION);

	// Added text scrolls to the end.
	area->AddText(u"\nlast");
	EXPECT_EQ(bar->GetRange(), dVec2(visible, visible + 6));
	EXPECT_EQ(bar->GetValue(), 6);
	EXPECT_EQ(area->GetLines().back(), u"last");

	// The wheel goes to the shown bar; keys do nothing and emit nothing.
	area->MouseWheel(-3, 10, 10);
	EXPECT_EQ(bar->GetValue(), 3);
	area->KeyDown(KEY_DOWN);
	area->KeyDown(KEY_UP);
	for (const Event& event : Drain()) EXPECT_TRUE(event.source != area) << event.id;
}

TEST_F(TextAreaTest, LineEndsAndTheSameTextAgain)
{
	auto area = CreateTextArea(10, 10, 300, 200, Root());
	area->SetText(u"a\r\nb\nc\rd\n\ne");
	EXPECT_EQ(area->GetLines(), (std::vector<WString>{u"a", u"b", u"c\rd", u"", u"e"}));
	EXPECT_EQ(area->GetText(), u"a\nb\nc\rd\n\ne");
	auto other = CreateTextArea(10, 10, 300, 200, Root());
	other->SetText(u"a\nb\nc\rd\n\ne");
	EXPECT_EQ(other->GetLines(), area->GetLines());

	// The same text is not laid out again.
	area->GetBlocks()[4].text = u"marked";
	area->SetText(u"a\nb\nc\rd\n\ne");
	EXPECT_EQ(area->GetLines()[0], u"marked");
}

TEST_F(TextAreaTest, WordWrapBreaksAtBlanksAndKeepsLongWordsWhole)
{
	auto area = CreateTextArea(10, 10, 200, 300, Root(), TEXTAREA_WORDWRAP);
	const WString longword = u"Supercalifragilisticexpialidocious-and-then-some";
	ASSERT_GT(Width(longword), 200);
	area->SetText(WString(u"fits  as\tit is\nthe quick   brown\t\tfox jumps over the lazy dog and runs far away\n") + longword + u" end");
	const auto lines = area->GetLines();
	ASSERT_GE(lines.size(), 5u);
	// A paragraph that fits keeps its blanks.
	EXPECT_EQ(lines[0], u"fits  as\tit is");
	// A broken one is joined with single blanks, each line within the width.
	WString rejoined;
	std::size_t i = 1;
	for (; i < lines.size() && lines[i] != longword; ++i)
	{
		EXPECT_LE(Width(lines[i]), 200 - 8) << lines[i].ToString();
		if (!rejoined.empty()) rejoined += u" ";
		rejoined += lines[i];
	}
	EXPECT_GT(i, 2u);
	EXPECT_EQ(rejoined, u"the quick brown fox jumps over the lazy dog and runs far away");
	ASSERT_LT(i, lines.size());
	EXPECT_EQ(lines[i], longword);
	EXPECT_EQ(lines.back(), u"end");
	EXPECT_FALSE(Shown(area->GetHorizontalBar()));

	// Too many lines for the height: laid out again beside the vertical bar.
	auto low = CreateTextArea(10, 10, 200, 60, Root(), TEXTAREA_WORDWRAP);
	low->SetText(u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four");
	ASSERT_GT(low->CountLines(), low->CountVisibleLines(false));
	EXPECT_TRUE(Shown(low->GetVerticalBar()));
	EXPECT_FALSE(Shown(low->GetHorizontalBar()));
	low->Draw(0, 0, 200, 60);
	EXPECT_EQ(low->GetBlocks()[4].size.x, low->GetBlocks().back().size.x - low->GetBlocks()[4].position.x);
	for (const WString& line : low->GetLines()) EXPECT_LE(Width(line), 200 - 16 - 8);

	// A wider area lays the text out again.
	const std::size_t before = low->GetLines().size();
	low->SetShape(10, 10, 400, 60);
	EXPECT_LT(low->GetLines().size(), before);
}

TEST_F(TextAreaTest, LongLinesShowTheHorizontalBar)
{
	auto area = CreateTextArea(10, 10, 200, 150, Root());
	const WString wide = u"A line much wider than the area it is shown in, by far and away";
	const int32_t t = 4 + Width(wide);
	ASSERT_GT(t, 200);
	area->SetText(wide);
	auto bar = area->GetHorizontalBar();
	ASSERT_TRUE(Shown(bar));
	EXPECT_FALSE(Shown(area->GetVerticalBar()));
	const int32_t n = (t + 49) / 50;
	EXPECT_EQ(bar->GetRange(), dVec2(200 / 50, n));
	EXPECT_EQ(area->GetHorizontalStep(), (t + n - 1) / n);
	EXPECT_EQ(bar->GetPosition(), iVec2(0, 150 - 16));
	area->Draw(0, 0, 200, 150);
	EXPECT_EQ(area->GetBlocks()[4].position.x, 4);
	EXPECT_EQ(area->GetBlocks().back().size.y, 150 - 16);
	bar->SetValue(1);
	area->Draw(0, 0, 200, 150);
	EXPECT_EQ(area->GetBlocks()[4].position.x, 4 - area->GetHorizontalStep());

	// Short lines again: the bar goes.
	area->SetText(u"short");
	EXPECT_FALSE(Shown(bar));

	// Both bars: the vertical one stops above the horizontal one.
	area->SetText(wide + u"\n" + Lines(40));
	EXPECT_TRUE(Shown(bar));
	ASSERT_TRUE(Shown(area->GetVerticalBar()));
	EXPECT_EQ(area->GetVerticalBar()->GetSize(), iVec2(16, 150 - 16 + 1));
	EXPECT_EQ(bar->GetSize().x, 200 - 16 + 1);

	// No room at all: nothing divides by zero.
	auto flat = CreateTextArea(0, 0, 0, 0, Root());
	flat->SetText(Lines(10));
	flat->Draw(0, 0, 0, 0);
	EXPECT_EQ(flat->CountVisibleLines(true), 0);
}
