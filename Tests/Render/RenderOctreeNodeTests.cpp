/*
 * Checks the leaf search of octree cells on a small tree built by hand, asking again after each
 * cell is added.
 */
#include <gtest/gtest.h>

#include <memory>

#include <Classes/Rendering/Render/RenderOctreeNode.h>

using namespace Orvex;
using Render::RenderOctreeNode;

namespace
{
	std::shared_ptr<RenderOctreeNode> RenderOctreeCell(int32_t level)
	{
		auto cell = std::make_shared<RenderOctreeNode>();
		// The level is all that is set, since the search depends on levels and children and needs
		// no box.
		cell->level = level;
		return cell;
	}

	// Content is a leaf cell (level 0) anywhere below, however deep; cells of other levels only
	// count through what they hold.
	TEST(RenderOctreeNodeTest, HasContentLooksForALeafInTheWholeSubtree)
	{
		const auto root = RenderOctreeCell(-1);
		EXPECT_FALSE(root->HasContent()) << "no children";

		const auto branch = RenderOctreeCell(2);
		root->SetChild(0, 1, 1, branch);
		EXPECT_FALSE(root->HasContent()) << "a child that is no leaf and holds none";

		const auto twig = RenderOctreeCell(1);
		branch->SetChild(1, 1, 1, twig);
		EXPECT_FALSE(root->HasContent()) << "two levels without a leaf";

		twig->SetChild(0, 0, 0, RenderOctreeCell(0));
		EXPECT_TRUE(root->HasContent()) << "a leaf three levels down";
		EXPECT_TRUE(branch->HasContent());
		// The child's place is 4 * x + 2 * y + z, so (0, 1, 1) goes to 3 and (1, 1, 1) to 7.
		EXPECT_EQ(root->children[3], branch);
		EXPECT_EQ(branch->children[7], twig);
	}
}
