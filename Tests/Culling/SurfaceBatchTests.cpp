/*
 * Checks how SurfaceBatch collects 16-bit instance ids and indices: queued entries become a
 * depth-ordered id list on Sort, and indices are appended directly.
 */
#include <gtest/gtest.h>

#include "Classes/Rendering/Culling/ShaderBatch.h"
#include "Classes/Rendering/Culling/SurfaceBatch.h"

using Orvex::Culling::SurfaceBatch;

namespace
{
	TEST(SurfaceBatchTest, SortOrdersByDepthAndKeepsTheLastOrder)
	{
		SurfaceBatch batch;
		EXPECT_EQ(batch.Sort(), 0);
		EXPECT_EQ(batch.AddSortEntry(nullptr, 10, 5.0f), 0);
		batch.AddSortEntry(nullptr, 11, 1.0f);
		EXPECT_EQ(batch.AddSortEntry(nullptr, 70012, 3.0f), 2); // ids keep their low 16 bits
		EXPECT_EQ(batch.Sort(), 3);
		// 70012 keeps its low 16 bits, 4476, and stands between the others because its depth 3
		// lies between 1 and 5.
		EXPECT_EQ(batch.instanceIds, (std::vector<uint16_t>{11, 70012 & 0xFFFF, 10}));
		EXPECT_EQ(batch.nearestDepth, 1.0f);
		EXPECT_EQ(batch.instanceCount, 3);
		EXPECT_TRUE(batch.sortEntries.empty());
		// Nothing queued: the last order and depth stand.
		EXPECT_EQ(batch.Sort(), 3);
		EXPECT_EQ(batch.nearestDepth, 1.0f);
		batch.Clear();
		EXPECT_EQ(batch.Sort(), 0);
		// Clear empties the order but leaves the last nearest depth in place.
		EXPECT_EQ(batch.nearestDepth, 1.0f);
	}

	TEST(SurfaceBatchTest, IndicesNarrowAndReportPositions)
	{
		SurfaceBatch batch;
		EXPECT_EQ(batch.AddIndices({}), -1);
		EXPECT_EQ(batch.AddIndex(65537), 0);
		// The result is the position of the last index held: 4 and 5 land at 1 and 2, so 2 is
		// returned. Adding nothing repeats it, or gives -1 while the batch is empty.
		EXPECT_EQ(batch.AddIndices({4, 5}), 2);
		EXPECT_EQ(batch.AddIndices({}), 2);
		EXPECT_EQ(batch.indices, (std::vector<uint16_t>{1, 4, 5}));
		const auto capacity = batch.indices.capacity();
		batch.Clear();
		EXPECT_TRUE(batch.indices.empty());
		EXPECT_EQ(batch.indices.capacity(), capacity);
	}
}
