/*
 * Derives the view mask and sample count that a pipeline is made with, and orders settings
 * records. The order serves two ends: its first fields decide the drawing sequence, the rest tell
 * differing records apart.
 */
#include "RenderPipelineSettings.h"

#include <functional>

namespace Orvex::Render
{
	uint32_t RenderPipelineSettings::GetViewMask() const
	{
		// One bit for each view: two views set bits 0 and 1, six set bits 0 to 5. Any other count
		// gives 0, which means no multiview.
		if (viewCount == 2) return 0b11;
		if (viewCount == 6) return 0b111111;
		return 0;
	}

	int32_t RenderPipelineSettings::GetSampleCount() const
	{
		return samples < 1 ? 1 : samples;
	}

	// The first field that differs decides. Records that differ only in a field not compared here
	// count as equal in an ordered container.
	bool RenderPipelineSettings::operator<(const RenderPipelineSettings& b) const
	{
		const RenderPipelineSettings& a = *this;
		if (a.sortGroup != b.sortGroup) return a.sortGroup < b.sortGroup;
		if (a.backToFront != b.backToFront) return a.backToFront < b.backToFront;
		if (a.transparent != b.transparent) return a.transparent < b.transparent;
		// Both records have the same backToFront by now, so the direction is the same whichever is
		// on the left: 9 comes before 4 when it is set, after it otherwise.
		if (a.sortValue != b.sortValue) return a.backToFront ? a.sortValue > b.sortValue : a.sortValue < b.sortValue;
		for (int n = 0; n < 8; ++n)
		{
			if (a.colorFormats[n] != b.colorFormats[n]) return a.colorFormats[n] < b.colorFormats[n];
		}
		if (a.samples != b.samples) return a.samples < b.samples;
		if (a.depthFormat != b.depthFormat) return a.depthFormat < b.depthFormat;
		if (a.viewCount != b.viewCount) return a.viewCount < b.viewCount;
		if (a.colorAttachmentCount != b.colorAttachmentCount) return a.colorAttachmentCount < b.colorAttachmentCount;
		if (a.polygonMode != b.polygonMode) return a.polygonMode < b.polygonMode;
		if (a.batchFlag1 != b.batchFlag1) return a.batchFlag1 < b.batchFlag1;
		if (a.batchFlag2 != b.batchFlag2) return a.batchFlag2 < b.batchFlag2;
		if (a.batchFlag3 != b.batchFlag3) return a.batchFlag3 < b.batchFlag3;
		const int32_t acut = static_cast<int32_t>(a.cutoff);
		const int32_t bcut = static_cast<int32_t>(b.cutoff);
		if (acut != bcut) return acut < bcut;
		if (a.depthWrite != b.depthWrite) return a.depthWrite < b.depthWrite;
		if (a.cullBackFaces != b.cullBackFaces) return a.cullBackFaces < b.cullBackFaces;
		if (a.frontFace != b.frontFace) return a.frontFace < b.frontFace;
		if (a.primitiveType != b.primitiveType) return a.primitiveType < b.primitiveType;
		if (a.tessellation != b.tessellation) return a.tessellation < b.tessellation;
		// An expired family counts as none.
		const void* afamily = a.shaderFamily.lock().get();
		const void* bfamily = b.shaderFamily.lock().get();
		// std::less gives a total order even for pointers to unrelated objects, which a plain <
		// does not promise.
		if (afamily != bfamily) return std::less<const void*>()(afamily, bfamily);
		return a.surfaceFeatures < b.surfaceFeatures;
	}
}
