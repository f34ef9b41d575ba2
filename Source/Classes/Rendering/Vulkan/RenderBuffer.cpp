/*
 * Holds the textures a render pass draws into and keeps the Vulkan handles derived from them in
 * step. Initialize takes the device from the manager and makes missing textures,
 * SetColorAttachment and SetDepthAttachment swap in others, and all three finish in RebuildViews,
 * which derives colorviews from colortextures and subviews. The size has to be set before a colour
 * texture is attached, because the texture is checked against it. Colour slots have to fill from 0
 * upwards: counting, view building and layout transitions stop at the first empty one.
 */
#include "RenderBuffer.h"

#include <algorithm>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "../../Pixmap/TextureFormat.h"
#include "../Culling/CullingBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUDevice.h"
#include "RenderPipelineSettings.h"
#include "RenderTexture.h"
#include "RenderTextureCore.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	RenderBuffer::RenderBuffer(std::shared_ptr<RenderingThreadManager> manager) : cullingtwin(std::make_shared<Culling::CullingBuffer>()), manager(manager)
	{
		classname = "RenderBuffer";
		// Vulkan needs the sType in each element; the other members become zero, so every
		// imageView starts as a null handle.
		colorattachments.fill(VkRenderingAttachmentInfo{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO});
	}

	RenderBuffer::~RenderBuffer()
	{
		ReleaseAttachments();
	}

	void RenderBuffer::Release()
	{
		ReleaseAttachments();
	}

	void RenderBuffer::ReleaseAttachments()
	{
		released = true;
		// Without ownsviews the views belong to the textures' cores, and destroying them here
		// would leave those textures with dead handles. The device is let go last, since
		// destroying a view needs it.
		if (ownsviews && device)
		{
			for (VkImageView view : colorviews)
			{
				if (view != VK_NULL_HANDLE) vkDestroyImageView(device->device, view, nullptr);
			}
		}
		colorviews.fill(VK_NULL_HANDLE);
		for (auto& texture : colortextures) texture.reset();
		depthtexture.reset();
		device.reset();
	}

	VkImageView RenderBuffer::SubView(const std::shared_ptr<RenderTexture>& texture, int32_t index)
	{
		const auto& views = texture->core->subresourceviews;
		// With 4 levels, index 6 is layer 1, level 2. A negative index or one past the list falls
		// through to the choices for index 0.
		if (index > 0 && size_t(index) < views.size()) return views[size_t(index)];
		// Index 0 is level 0. The default view of a mip chain spans every level, which is no
		// attachment: rendering needs the view of level 0 alone (of every layer, for a layered one).
		if (texture->miplevels > 1 && texture->core->levelzeroview != VK_NULL_HANDLE) return texture->core->levelzeroview;
		// views[0] shows level 0 of layer 0 only, so it can stand in for the whole texture just
		// when there is a single layer.
		if (texture->miplevels > 1 && texture->layers == 1 && !views.empty()) return views[0];
		return texture->core->view;
	}

	int32_t RenderBuffer::GetColorAttachmentCount()
	{
		// Stops at the first gap: with slots 0 and 2 filled the count is 1.
		int32_t count = 0;
		while (count < MAXCOLORATTACHMENTS && colortextures[size_t(count)]) ++count;
		return count;
	}

	void RenderBuffer::RebuildViews()
	{
		// Cleared first, so a slot that was emptied, or lies behind a gap, keeps no view of its
		// former texture.
		colorviews.fill(VK_NULL_HANDLE);
		for (int32_t i = 0; i < GetColorAttachmentCount(); ++i)
		{
			const auto& texture = colortextures[size_t(i)];
			colorviews[size_t(i)] = SubView(texture, subviews[size_t(i)].x);
		}
	}

	iVec2 RenderBuffer::GetSize()
	{
		if (depthtexture) return iVec2(depthtexture->size.x, depthtexture->size.y);
		if (colortextures[0]) return iVec2(colortextures[0]->size.x, colortextures[0]->size.y);
		return iVec2(0, 0);
	}

	void RenderBuffer::SetClearColor(const Vec4& color)
	{
		// A raised flag makes RenderContext mark its recorded frames stale, so setting the same
		// colour again must not raise it.
		if (color.x == clearcolor.x && color.y == clearcolor.y && color.z == clearcolor.z && color.w == clearcolor.w) return;
		clearcolor = color;
		changed = true;
	}

	void RenderBuffer::FillPipelineFormats(RenderPipelineSettings& settings)
	{
		settings.depthFormat = depthtexture ? uint32_t(depthtexture->format) : 0;
		settings.colorAttachmentCount = 0;
		// Visits every slot, gaps included, so the count agrees with GetColorAttachmentCount only
		// while the filled slots run on from 0. An empty slot writes 0, which is
		// VK_FORMAT_UNDEFINED.
		for (size_t i = 0; i < colortextures.size(); ++i)
		{
			settings.colorFormats[i] = colortextures[i] ? uint32_t(colortextures[i]->format) : 0;
			if (colortextures[i]) ++settings.colorAttachmentCount;
		}
	}

	bool RenderBuffer::Initialize(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t colorcount, bool withdepth, int32_t depthsamples, bool depthoption, int32_t faces, int32_t subviewindex, bool coloroption)
	{
		Assert(colorcount >= 0 && colorcount <= MAXCOLORATTACHMENTS);
		// The culling thread reads the size only between cycles that this thread starts.
		cullingtwin->width = width;
		cullingtwin->height = height;
		this->subviewindex = subviewindex;
		auto owner = manager.lock();
		Assert(owner != nullptr && owner->device != nullptr);
		// The manager has no device until a render context has initialised its surface, so that
		// has to run before this.
		device = owner->device;
		size = iVec2(width, height);
		if (format == 0 || format == TEXTURE_DEFAULT_COLOR) format = int32_t(device->swapchaintemplate.imageFormat);
		// Depth wins over faces: depth 4 with 6 faces is a volume, while depth 1 with 6 faces is a
		// cube map of 6 layers.
		const int32_t type = depth > 1 ? TEXTURE_3D : (faces == 6 ? TEXTURE_CUBE : TEXTURE_2D);
		// A volume has one layer whatever the face count says.
		const int32_t layers = type == TEXTURE_3D ? 1 : std::max(faces, 1);

		for (int32_t i = 0; i < colorcount; ++i)
		{
			auto& texture = colortextures[size_t(i)];
			if (!texture)
			{
				texture = std::make_shared<RenderTexture>(owner);
				const int32_t flags = 0x1D | (coloroption ? 0x02 : 0);
				texture->Initialize(type, format, width, height, 1, 0, coloroption, layers, flags, VK_FILTER_LINEAR, 0);
			}
			colorimages[size_t(i)] = texture->GetImage();
			colorattachments[size_t(i)].imageView = SubView(texture, 0);
			// Every level starts cleared, also in textures the buffer already had.
			for (int32_t level = 0; level < texture->miplevels; ++level)
			{
				const uint64_t bytes = GetTextureDataSize(texture->GetMipWidth(level), texture->GetMipHeight(level), 1, texture->format);
				for (int32_t layer = 0; layer < texture->layers; ++layer) texture->SetPixels(CreateBuffer(bytes), level, layer);
			}
		}

		if (withdepth && !depthtexture)
		{
			depthtexture = std::make_shared<RenderTexture>(owner);
			// Depth formats make no volume images: a volume target gets a plain depth texture.
			const int32_t depthtype = type == TEXTURE_3D ? TEXTURE_2D : type;
			const int32_t flags = 0x1D | (depthoption ? RenderTexture::FLAG_SHADOW : 0);
			depthtexture->Initialize(depthtype, int32_t(device->depthformat), width, height, 1, depthsamples, false, layers, flags, VK_FILTER_LINEAR, 0);
			const uint64_t bytes = GetTextureDataSize(width, height, 1, depthtexture->format);
			for (int32_t layer = 0; layer < depthtexture->layers; ++layer) depthtexture->SetPixels(CreateBuffer(bytes), 0, layer);
		}
		// Also covers a depth texture attached before this call, which keeps its contents.
		if (depthtexture) depthattachment.imageView = depthtexture->core->view;

		for (int32_t i = 0; i < colorcount; ++i) colorviews[size_t(i)] = colortextures[size_t(i)]->core->view;
		RebuildViews();
		return true;
	}

	bool RenderBuffer::SetColorAttachment(std::shared_ptr<RenderTexture> texture, int32_t slot, int32_t index, int32_t a, int32_t b)
	{
		Assert(slot >= 0 && slot < MAXCOLORATTACHMENTS);
		const size_t i = size_t(slot);
		if (texture == colortextures[i]) return true;
		if (texture)
		{
			// Checked before anything changes, so a refused texture leaves the slot as it was.
			Assert((texture->flags & RenderTexture::FLAG_ATTACHMENT) != 0);
			// A sub-view is one level of one layer: its size is that level's.
			const int32_t level = index > 0 && texture->miplevels > 0 ? index % texture->miplevels : 0;
			// The modulo drops the layer: with 4 levels, index 6 is checked by the size of level
			// 2. The test on miplevels keeps it from dividing by zero.
			if (texture->GetMipWidth(level) != size.x || texture->GetMipHeight(level) != size.y) return false;
		}
		// The slot's handles are emptied before the new ones are set, so a null texture simply
		// detaches the slot.
		colortextures[i] = texture;
		colorimages[i] = VK_NULL_HANDLE;
		colorattachments[i].imageView = VK_NULL_HANDLE;
		// A sub-view chosen for the slot's previous texture does not carry over.
		subviews[i] = iVec3(0, 0, 0);
		// One value for the whole buffer, holding the index of the latest change; the index of
		// each slot is in subviews.
		subviewindex = index;
		if (texture)
		{
			colorimages[i] = texture->GetImage();
			colorattachments[i].imageView = SubView(texture, index);
			if (index > 0) subviews[i] = iVec3(index, a, b);
		}
		// Has to follow the update of subviews, whose x picks the view for each slot.
		RebuildViews();
		return true;
	}

	bool RenderBuffer::SetDepthAttachment(std::shared_ptr<RenderTexture> texture)
	{
		// Null detaches the depth. No size is compared here, and GetSize answers with this
		// texture's size from now on, while the size member stays as it was.
		depthtexture = texture;
		depthattachment.imageView = texture ? texture->core->view : VK_NULL_HANDLE;
		RebuildViews();
		return true;
	}

	void RenderBuffer::PrepareAttachments(std::shared_ptr<GPUCommandBuffer> commands, int32_t firstlayer, int32_t layercount)
	{
		for (const auto& texture : colortextures)
		{
			if (!texture) break;
			// Textures with attachment set are rendered in the general layout, as the swap-chain
			// images are; RenderContext's own barriers put those in the same layout.
			const VkImageLayout layout = texture->attachment ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
			commands->TransitionLayout(texture, layout, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, firstlayer, layercount);
		}
		if (depthtexture)
		{
			// Depth is read and written by the fragment tests, which the colour-output stage
			// does not order.
			const VkImageLayout layout = depthtexture->attachment ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
			constexpr VkPipelineStageFlags Tests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
			// The tests are in the source stages too, so depth written by an earlier pass is
			// finished before this one tests against it.
			commands->TransitionLayout(depthtexture, layout, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | Tests, Tests, 0, firstlayer, layercount);
		}
	}
}
