/*
 * Checks what labels and progress bars draw by reading the blocks they hold after Draw. The label
 * tests cover alignment, the border inset, empty text and shortening with dots, measuring text
 * through the interface's own width function. The progress bar test feeds ordinary, out-of-range
 * and NaN values to one bar and compares the fill with the expected pixel width.
 */
#include "GuiFixture.h"

#include <cmath>
#include <limits>

using namespace Orvex;

namespace
{
	class LabelTest : public GuiFixture
	{
	protected:
		int32_t Width(const WString& text) { return ui->GetTextWidth(nullptr, 1.0f, text, 0); }

		// Draws the widget at its full size before reading, so the block reflects the latest text.
		// An index past the end throws from at() instead of reading stray memory.
		static const WidgetBlock& Block(const std::shared_ptr<Widget>& widget, std::size_t index)
		{
			widget->Draw(0, 0, widget->GetSize().x, widget->GetSize().y);
			return widget->GetBlocks().at(index);
		}
	};

	class ProgressBarTest : public GuiFixture
	{
	};
}

TEST_F(LabelTest, TextBlockTakesTheStyleAsAlignmentAndBorderInsetsIt)
{
	EXPECT_EQ(CreateLabel(u"x", 0, 0, 10, 10, nullptr), nullptr);
	auto label = CreateLabel(u"Caption", 10, 20, 120, 30, Root(), LABEL_CENTER | LABEL_MIDDLE);
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->classname, "Label");
	const WidgetBlock& text = Block(label, 0);
	EXPECT_FALSE(text.hidden);
	EXPECT_TRUE(text.istext);
	EXPECT_EQ(text.text, u"Caption");
	// The style flags are expected unchanged as the block's alignment value, so the two sets of
	// numbers must stay in step.
	EXPECT_EQ(text.alignment, LABEL_CENTER | LABEL_MIDDLE);
	EXPECT_EQ(text.size, iVec2(120, 30));
	EXPECT_EQ(label->GetBlocks().size(), 1u);

	auto framed = CreateLabel(u"Framed", 0, 0, 100, 40, Root(), LABEL_BORDER);
	EXPECT_EQ(Block(framed, 0).position, iVec2(1, 1));
	// The frame takes one pixel on each side: 100 - 2 = 98 and 40 - 2 = 38, while the frame block
	// itself keeps the full size.
	EXPECT_EQ(framed->GetBlocks()[0].size, iVec2(98, 38));
	ASSERT_EQ(framed->GetBlocks().size(), 2u);
	EXPECT_TRUE(framed->GetBlocks()[1].wireframe);
	EXPECT_FALSE(framed->GetBlocks()[1].hidden);
	EXPECT_EQ(framed->GetBlocks()[1].size, iVec2(100, 40));

	// An empty bordered label still draws its frame; an empty plain one draws nothing.
	framed->SetText(u"");
	EXPECT_TRUE(Block(framed, 0).hidden);
	EXPECT_FALSE(framed->GetBlocks()[1].hidden);
	label->SetText(u"");
	EXPECT_TRUE(Block(label, 0).hidden);
}

TEST_F(LabelTest, EllipsisKeepsTheLongestPrefixThatFits)
{
	const WString text = u"A rather long caption";
	const int32_t full = Width(text);
	// Makes sure half the width still leaves room for some text before the dots; otherwise the
	// narrow case would test nothing useful.
	ASSERT_GT(full, 50);
	// A label exactly as wide as its text must not be shortened, which pins the limit as
	// inclusive.
	auto exact = CreateLabel(text, 0, 0, full, 20, Root(), LABEL_ELLIPSIS);
	EXPECT_EQ(Block(exact, 0).text, text);

	auto narrow = CreateLabel(text, 0, 0, full / 2, 20, Root(), LABEL_ELLIPSIS);
	const WString shown = Block(narrow, 0).text;
	ASSERT_GT(shown.size(), 3u);
	EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
	const WString prefix = shown.substr(0, shown.size() - 3);
	EXPECT_EQ(text.substr(0, prefix.size()), prefix);
	EXPECT_LE(Width(shown), full / 2);
	// One more character with the dots would overflow, so the prefix is the longest possible and
	// not merely one that fits.
	EXPECT_GT(Width(text.substr(0, prefix.size() + 1) + u"..."), full / 2);

	// Too narrow even for one character and the dots: the text goes, the border stays.
	auto tiny = CreateLabel(text, 0, 0, 4, 20, Root(), LABEL_ELLIPSIS | LABEL_BORDER);
	EXPECT_TRUE(Block(tiny, 0).hidden);
	EXPECT_FALSE(tiny->GetBlocks()[1].hidden);
}

TEST_F(ProgressBarTest, FillFollowsTheProgress)
{
	EXPECT_EQ(CreateProgressBar(0, 0, 10, 10, nullptr), nullptr);
	auto bar = CreateProgressBar(5, 5, 102, 20, Root());
	ASSERT_NE(bar, nullptr);
	EXPECT_EQ(bar->classname, "ProgressBar");
	EXPECT_EQ(std::count(Root()->GetKids().begin(), Root()->GetKids().end(), bar), 1);
	// A non-zero radius is set so that the zero radius expected of every block below shows that
	// the bar ignores it.
	bar->SetCornerRadius(6);
	// A bar 102 wide has 100 pixels inside its border. Progress 0.995 gives 99.5, which must round
	// to 100 and not be cut to 99; values outside 0 to 1 are clamped, and NaN counts as empty.
	const struct
	{
		double progress;
		int32_t width;
	} cases[] = {{0.5, 50}, {0.995, 100}, {0, 0}, {-0.5, 0}, {1.5, 100}, {std::numeric_limits<double>::quiet_NaN(), 0}};
	for (const auto& c : cases)
	{
		bar->SetProgress(c.progress);
		bar->Draw(0, 0, 102, 20);
		const auto& blocks = bar->GetBlocks();
		ASSERT_EQ(blocks.size(), 3u);
		EXPECT_EQ(blocks[2].size, iVec2(c.width, 18)) << c.progress;
		EXPECT_EQ(blocks[2].position, iVec2(1, 1));
		EXPECT_FLOAT_EQ(blocks[2].opacity, 0.7f);
		EXPECT_EQ(blocks[2].color, bar->GetColor(5));
		EXPECT_EQ(blocks[0].color, bar->GetColor(1));
		EXPECT_TRUE(blocks[1].wireframe);
		EXPECT_EQ(blocks[1].color, bar->GetColor(3));
		for (const WidgetBlock& block : blocks) EXPECT_EQ(block.radius, 0);
	}
}
