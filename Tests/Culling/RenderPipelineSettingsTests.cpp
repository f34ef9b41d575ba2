/*
 * Pins down RenderPipelineSettings as a sort key: its less-than operator takes the fields in a
 * fixed sequence, and two records count as the same when neither is less. The tests start from
 * default records and change a few fields, so a failure points at those fields. The last test
 * covers the view mask and sample count worked out from a record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Classes/Rendering/Vulkan/RenderPipelineSettings.h"

using Orvex::Render::RenderPipelineSettings;

namespace
{
	// This is equality as an ordered container sees it, and it also holds for records that differ
	// in fields the ordering does not read.
	bool Equivalent(const RenderPipelineSettings& a, const RenderPipelineSettings& b)
	{
		return !(a < b) && !(b < a);
	}

	TEST(RenderPipelineSettingsTest, Defaults)
	{
		const RenderPipelineSettings s;
		EXPECT_EQ(s.samples, 1);
		EXPECT_TRUE(s.depthWrite);
		EXPECT_TRUE(s.depthTest);
		EXPECT_TRUE(s.cullBackFaces);
		EXPECT_FALSE(s.transparent);
		EXPECT_EQ(s.cutoff, 1.0f);
		EXPECT_EQ(s.primitiveType, 3);
		EXPECT_EQ(s.viewCount, 1);
		EXPECT_EQ(s.colorAttachmentCount, 1);
		EXPECT_EQ(s.depthCompareOp, 3u);
		for (uint32_t format : s.colorFormats) EXPECT_EQ(format, 0u);
	}

	TEST(RenderPipelineSettingsTest, FieldsOutsideTheOrderingCompareEqual)
	{
		const std::function<void(RenderPipelineSettings&)> changes[] = {
			[](RenderPipelineSettings& s) { s.depthTest = false; },
			[](RenderPipelineSettings& s) { s.subpass = 2; },
			[](RenderPipelineSettings& s) { s.depthCompareOp = 7; },
			[](RenderPipelineSettings& s) { s.cutoff = 1.9f; },
		};
		for (const auto& change : changes)
		{
			RenderPipelineSettings changed;
			change(changed);
			EXPECT_TRUE(Equivalent(RenderPipelineSettings(), changed));
		}
		// The cutoff counts in whole steps: 0.5 and 0.9 fall together below 1, while 1.9 above
		// ties with the default of 1.0.
		RenderPipelineSettings a, b;
		a.cutoff = 0.5f;
		b.cutoff = 0.9f;
		EXPECT_TRUE(Equivalent(a, b));
		b.cutoff = 1.0f;
		EXPECT_TRUE(a < b);
	}

	TEST(RenderPipelineSettingsTest, EarlierKeysWinOverLaterOnes)
	{
		// Each row changes a and b so that a sorts first by the earlier key and after b by a later
		// one (or b before a by a later one): a < b holds only when the keys are taken in order.
		struct Row
		{
			std::function<void(RenderPipelineSettings&)> later; // applied to a
			std::function<void(RenderPipelineSettings&)> earlier; // applied to b
		};
		// In the first row b's sortGroup puts it behind a, although a is transparent and would
		// sort later by that key. False sorts before true, so the rows for flags that default to
		// true clear the earlier key on a.
		const Row rows[] = {
			{[](auto& s) { s.transparent = true; }, [](auto& s) { s.sortGroup = 1; }},
			{[](auto& s) { s.sortGroup = 5; }, [](auto& s) { s.sortGroup = 6; }},
			{[](auto& s) { s.sortValue = 100.0f; }, [](auto& s) { s.transparent = true; }},
			{[](auto& s) { s.colorFormats[0] = 50; }, [](auto& s) { s.sortValue = 1.0f; }},
			{[](auto& s) { s.samples = 8; }, [](auto& s) { s.colorFormats[7] = 1; }},
			{[](auto& s) { s.depthFormat = 9; }, [](auto& s) { s.samples = 2; }},
			{[](auto& s) { s.viewCount = 6; }, [](auto& s) { s.depthFormat = 1; }},
			{[](auto& s) { s.colorAttachmentCount = 8; }, [](auto& s) { s.viewCount = 2; }},
			{[](auto& s) { s.polygonMode = 2; }, [](auto& s) { s.colorAttachmentCount = 2; }},
			{[](auto& s) { s.batchFlag1 = true; }, [](auto& s) { s.polygonMode = 1; }},
			{[](auto& s) { s.batchFlag2 = true; }, [](auto& s) { s.batchFlag1 = true; }},
			{[](auto& s) { s.batchFlag3 = true; }, [](auto& s) { s.batchFlag2 = true; }},
			{[](auto& s) { s.cutoff = 2.0f; }, [](auto& s) { s.batchFlag3 = true; }},
			{[](auto&) {}, [](auto& s) { s.cutoff = 2.0f; s.depthWrite = false; }},
			{[](auto& s) { s.depthWrite = false; }, [](auto& s) { s.cullBackFaces = false; }},
			{[](auto& s) { s.cullBackFaces = false; s.frontFace = 1; }, [](auto&) {}},
			{[](auto& s) { s.primitiveType = 4; }, [](auto& s) { s.frontFace = 1; }},
			{[](auto& s) { s.primitiveType = 2; s.tessellation = true; }, [](auto&) {}},
		};
		int index = 0;
		for (const Row& row : rows)
		{
			RenderPipelineSettings a, b;
			row.later(a);
			row.earlier(b);
			EXPECT_TRUE(a < b) << "row " << index;
			// The reverse is checked as well, because sorting needs a strict order in which two
			// records never both come first.
			EXPECT_FALSE(b < a) << "row " << index;
			++index;
		}
	}

	TEST(RenderPipelineSettingsTest, BackToFrontReversesSortValue)
	{
		RenderPipelineSettings a, b;
		a.sortValue = 10.0f;
		b.sortValue = 5.0f;
		EXPECT_TRUE(b < a);
		// The flag is set on both records so that it ties and the sort value alone decides.
		a.backToFront = b.backToFront = true;
		EXPECT_TRUE(a < b);
		EXPECT_FALSE(b < a);
		// backToFront itself orders before the sort value: a front-to-back record comes first.
		b.backToFront = false;
		EXPECT_TRUE(b < a);
	}

	TEST(RenderPipelineSettingsTest, ShaderFamilyOrdersByIdentityAndExpiredCountsAsNone)
	{
		// The record only compares the family by address, so any owned storage stands in for one.
		using Family = Orvex::Render::RenderShaderFamily;
		const auto make = [] {
			auto storage = std::make_shared<int>(0);
			// The pointer shares ownership of the int but shows its address as a Family, so it
			// must never be dereferenced. Each call has its own storage, which keeps the addresses
			// apart.
			return std::shared_ptr<Family>(storage, reinterpret_cast<Family*>(storage.get()));
		};
		std::shared_ptr<Family> first = make();
		std::shared_ptr<Family> second = make();
		RenderPipelineSettings a, b, none;
		a.shaderFamily = first;
		b.shaderFamily = second;
		// Which address is lower depends on the allocator, so the test asks only that exactly one
		// record comes first.
		EXPECT_NE(a < b, b < a);
		EXPECT_TRUE(none < a);
		RenderPipelineSettings copy = a;
		EXPECT_TRUE(Equivalent(copy, a));
		// This drops the sole owner. The records do not keep a family alive, so a now sorts like a
		// record without one.
		first.reset();
		EXPECT_TRUE(Equivalent(a, none));
	}

	TEST(RenderPipelineSettingsTest, ViewMaskAndSamples)
	{
		// Two views give 2^2 - 1 = 3 and six give 2^6 - 1 = 63, one bit for each view. Counts of
		// 0, 1 and 3 give no mask.
		const std::pair<int32_t, uint32_t> masks[] = {{1, 0u}, {2, 3u}, {3, 0u}, {6, 63u}, {0, 0u}};
		for (const auto& [views, mask] : masks)
		{
			RenderPipelineSettings s;
			s.viewCount = views;
			EXPECT_EQ(s.GetViewMask(), mask) << views;
		}
		RenderPipelineSettings s;
		s.samples = 0;
		EXPECT_EQ(s.GetSampleCount(), 1);
		s.samples = 4;
		EXPECT_EQ(s.GetSampleCount(), 4);
	}
}
