#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Classes/Files/Print.h"
#include "Classes/Pixmap/TextureFormat.h"
#include "PixmapTestSupport.h"

using namespace Orvex;
using PixmapTest::ErrorOf;

namespace
{
	// The format table as published: bytes per pixel, or per 4x4 block for the block formats.
	struct SizeRow
	{
		int32_t bytes;
		bool block;
		std::vector<int32_t> formats;
	};

	const std::vector<SizeRow>& Table()
	{
		static const std::vector<SizeRow> rows = {
			{1, false, {9, 10, 13, 14, 15}},
			{2, false, {2, 4, 8, 16, 17, 20, 21, 22, 70, 71, 74, 75, 76, 124}},
			{3, false, {23, 24, 29, 30, 31, 36}},
			{4, false, {37, 38, 41, 42, 43, 44, 45, 50, 64, 68, 77, 78, 81, 82, 83, 98, 99, 100, 126, 129, -1001, -1002}},
			{5, false, {130}},
			{6, false, {84, 85, 86, 87, 88, 89, 90}},
			{8, false, {91, 92, 93, 94, 95, 96, 97, 101, 102, 103}},
			{12, false, {104, 105, 106}},
			{16, false, {107, 108, 109}},
			{24, false, {116, 117, 118}},
			{32, false, {119, 120, 121}},
			{8, true, {131, 132, 133, 134, 139, 140}},
			{16, true, {135, 136, 137, 138, 141, 142, 143, 144, 145, 146}},
		};
		return rows;
	}
}

TEST(TextureFormatTest, EveryFormatHasItsTableSizeAndEveryOtherValueIsUnknown)
{
	std::map<int32_t, SizeRow> known;
	for (const SizeRow& row : Table())
	{
		for (int32_t f : row.formats) known[f] = row;
	}
	// A thousand refusals would flood the log.
	SetPrintEnabled(false);
	for (int32_t f = -1200; f <= 300; ++f)
	{
		const auto it = known.find(f);
		if (it == known.end())
		{
			EXPECT_EQ(ErrorOf([&] { GetTextureDataSize(4, 4, 1, f); }), "Unknown texture format") << f;
			continue;
		}
		const SizeRow& row = it->second;
		// 8x12 is a whole number of blocks: pixels times bytes, or blocks times bytes.
		const uint64_t expected = row.block ? 2 * 3 * row.bytes : 8 * 12 * row.bytes;
		EXPECT_EQ(GetTextureDataSize(8, 12, 1, f), expected) << f;
		EXPECT_EQ(GetTextureDataSize(8, 12, 3, f), 3 * expected) << f;
		EXPECT_EQ(GetTextureDataSize(8, 12, 0, f), 0u) << f;
		EXPECT_EQ(GetTextureFormatLayout(f).compressed, row.block) << f;
	}
	SetPrintEnabled(true);
	for (int32_t f : {INT32_MIN, INT32_MAX, 147, 1000, 1000156000})
	{
		EXPECT_EQ(ErrorOf([&] { GetTextureDataSize(1, 1, 1, f); }), "Unknown texture format") << f;
	}
}

TEST(TextureFormatTest, DataSizeCases)
{
	struct Case
	{
		int32_t width, height, depth, format;
		uint64_t bytes;
	};
	const Case cases[] = {
		{1, 1, 1, 131, 8}, // a block format never counts fewer than one block
		{1, 1, 1, 137, 16},
		{5, 5, 1, 131, 32}, // two by two blocks
		{8, 4, 1, 145, 32},
		{256, 256, 1, 37, 262144},
		{256, 256, 6, 37, 1572864}, // depth multiplies: six cube faces
		{3, 3, 1, 23, 27}, // rows are not padded
		{4, 4, 1, -1002, 64},
		{4, 4, 1, -1001, 64},
		{7, 9, 2, 141, 2 * 3 * 16 * 2},
		// 64-bit arithmetic: 65536 x 65536 x 16 bytes does not wrap.
		{65536, 65536, 1, 109, uint64_t(65536) * 65536 * 16},
		// Negative sides hold no pixels instead of wrapping to an enormous size.
		{-4, 4, 1, 37, 0},
		{4, 4, -1, 37, 0},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(GetTextureDataSize(c.width, c.height, c.depth, c.format), c.bytes) << c.width << "x" << c.height << "x" << c.depth << " format " << c.format;
	}
	for (int32_t f : {0, 3, 27, 110, 147})
	{
		EXPECT_EQ(ErrorOf([&] { GetTextureDataSize(4, 4, 1, f); }), "Unknown texture format") << f;
	}
}
