/*
 * Checks how the engine's display list follows the monitors of a simulated desktop. The tests feed
 * monitors or raw display modes into the desktop that the fixture installed and read the result
 * back through GetDisplays and GetDisplayAtPoint. SetMonitors replaces the whole set, so a monitor
 * goes away by being left out of the next call.
 */
#include "HeadlessDesktop.h"

using namespace Orvex;

namespace
{
	Platform::Monitor MakeMonitor(uint64_t handle, Platform::Rect rect, bool primary, uint32_t dpi = 96)
	{
		Platform::Monitor monitor;
		monitor.handle = handle;
		monitor.name = "M" + std::to_string(handle);
		monitor.rect = rect;
		// The work area is 40 pixels shorter than the monitor, so a height of 1080 gives 1040 and
		// a test can tell the two rectangles apart.
		monitor.workarea = {rect.x, rect.y, rect.width, rect.height - 40};
		monitor.primary = primary;
		monitor.dpi = dpi;
		return monitor;
	}

	class DisplayTest : public HeadlessDesktop
	{
	};
}

TEST_F(DisplayTest, PrimaryComesFirstAndObjectsStayTheSame)
{
	// The primary is passed second, so finding it first below shows a reordering and not the input
	// order. Its scale comes from 144 / 96 = 1.5.
	desktop->SetMonitors({MakeMonitor(7, {0, 0, 1280, 1024}, false), MakeMonitor(9, {1280, 0, 1920, 1080}, true, 144)});
	const auto first = GetDisplays();
	ASSERT_EQ(first.size(), 2u);
	EXPECT_EQ(first[0]->GetHandle(), 9u);
	EXPECT_EQ(first[1]->GetHandle(), 7u);
	EXPECT_EQ(first[0]->GetPosition(), iVec2(1280, 0));
	EXPECT_EQ(first[0]->GetSize(), iVec2(1920, 1080));
	EXPECT_EQ(first[0]->GetWorkArea(), iVec4(1280, 0, 1920, 1040));
	EXPECT_FLOAT_EQ(first[0]->GetScale(), 1.5f);
	EXPECT_FLOAT_EQ(first[1]->GetScale(), 1.0f);

	const auto second = GetDisplays();
	ASSERT_EQ(second.size(), 2u);
	// These compare pointers, not contents: a second query must give back the same objects.
	EXPECT_EQ(first[0], second[0]);
	EXPECT_EQ(first[1], second[1]);

	// A monitor that goes away drops out of the list but stays usable for whoever holds it.
	desktop->SetMonitors({MakeMonitor(9, {1280, 0, 1920, 1080}, true, 144)});
	const auto third = GetDisplays();
	ASSERT_EQ(third.size(), 1u);
	EXPECT_EQ(third[0], first[0]);
	EXPECT_FLOAT_EQ(first[1]->GetScale(), 1.0f); // cannot be asked any more: 1, stored values kept
	EXPECT_EQ(first[1]->dpi, 96u);
}

TEST_F(DisplayTest, GraphicsModesAreLandscape32BitUniqueAndSorted)
{
	// Seven modes leave three: the portrait one, the 16 bit one and the repeated 800x600 at 75
	// drop out. Equal sizes sort by refresh rate, so 60 comes before 75.
	desktop->SetDisplayModes({{1920, 1080, 60, 32}, {800, 600, 75, 32}, {1080, 1920, 60, 32}, {1024, 768, 60, 16}, {800, 600, 60, 32}, {1920, 1080, 60, 32}, {800, 600, 75, 32}});
	const auto displays = GetDisplays();
	ASSERT_FALSE(displays.empty());
	const std::vector<iVec3> expected = {{800, 600, 60}, {800, 600, 75}, {1920, 1080, 60}};
	EXPECT_EQ(displays[0]->graphicsmodes, expected);
}

TEST_F(DisplayTest, DisplayAtPointExcludesRightAndBottomEdges)
{
	desktop->SetMonitors({MakeMonitor(1, {0, 0, 1920, 1080}, true), MakeMonitor(2, {1920, 0, 1280, 1024}, false)});
	const auto displays = GetDisplays();
	EXPECT_EQ(GetDisplayAtPoint(0, 0), displays[0]);
	EXPECT_EQ(GetDisplayAtPoint(1919, 1079), displays[0]);
	// The first monitor covers x from 0 to 1919, so 1920 already belongs to its neighbour, which
	// ends before 1920 + 1280 = 3200.
	EXPECT_EQ(GetDisplayAtPoint(1920, 0), displays[1]);
	EXPECT_EQ(GetDisplayAtPoint(3200, 0), nullptr);
	EXPECT_EQ(GetDisplayAtPoint(100, 1080), nullptr);
	EXPECT_EQ(GetDisplayAtPoint(-1, 0), nullptr);
}

TEST_F(DisplayTest, NoMonitorMeansNoDisplayAndNoWindow)
{
	desktop->SetMonitors({});
	EXPECT_TRUE(GetDisplays().empty());
	EXPECT_EQ(CreateWindow(u"None", 0, 0, 100, 100), nullptr);
	EXPECT_EQ(desktop->GetWindowCount(), 0u);
}
