#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "../../Math/Vec4.h"
#include "../../Math/iVec2.h"
#include "../../Math/iVec3.h"

namespace Orvex::Culling
{
	class CullingBuffer;
}

namespace Orvex::Render
{
	class GPUCommandBuffer;
	class GPUDevice;
	class RenderTexture;
	class RenderingThreadManager;
	struct RenderPipelineSettings;

	// The render thread's side of an off-screen render target, and the base of a window's render
	// context: up to eight colour attachments and a depth attachment, the dynamic-rendering
	// descriptions of their views, the clear colour and the size. Render thread only; the main
	// thread posts its calls.
	class RenderBuffer : public Object
	{
	public:
		static constexpr int32_t MAXCOLORATTACHMENTS = 8;

		// Filled by the passes that render into the buffer.
		VkRenderingInfo renderinginfo{VK_STRUCTURE_TYPE_RENDERING_INFO};
		bool released = false;
		int32_t subviewindex = 0;
		std::shared_ptr<GPUDevice> device;
		Vec4 clearcolor;
		// Set when the clear colour changes; its users clear it.
		bool changed = false;
		iVec2 size;
		// Set by a render context once it can present.
		bool ready = false;
		std::shared_ptr<Culling::CullingBuffer> cullingtwin;
		// Per colour slot: the sub-view index and the two values given with it.
		std::array<iVec3, MAXCOLORATTACHMENTS> subviews{};
		std::array<std::shared_ptr<RenderTexture>, MAXCOLORATTACHMENTS> colortextures;
		std::array<VkRenderingAttachmentInfo, MAXCOLORATTACHMENTS> colorattachments;
		std::array<VkImage, MAXCOLORATTACHMENTS> colorimages{};
		// The views rendered into, per slot.
		std::array<VkImageView, MAXCOLORATTACHMENTS> colorviews{};
		VkRenderingAttachmentInfo depthattachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
		// Set by a render context whose views Release must destroy.
		bool ownsviews = false;
		std::shared_ptr<RenderTexture> depthtexture;
		int32_t contextvalue1 = 0;
		int32_t contextvalue2 = 0;

		explicit RenderBuffer(std::shared_ptr<RenderingThreadManager> manager);
		~RenderBuffer() override;

		virtual void RebuildViews();
		// Moves the attachments to the layouts rendering writes them in, for the layers given.
		virtual void PrepareAttachments(std::shared_ptr<GPUCommandBuffer> commands, int32_t firstlayer, int32_t layercount);
		virtual void Release();
		// Writes the attachments' formats and the count of filled colour slots into the record.
		virtual void FillPipelineFormats(RenderPipelineSettings& settings);
		virtual void SetClearColor(const Vec4& color);
		// format a VkFormat number, 0 or TEXTURE_DEFAULT_COLOR for the surface format; depth above
		// 1 makes volume textures, faces 6 cube maps. Empty slots below colorcount get new
		// textures; every colour texture and a new depth texture get zero-filled data.
		virtual bool Initialize(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t colorcount, bool withdepth, int32_t depthsamples, bool depthoption, int32_t faces, int32_t subviewindex, bool coloroption);
		// The leading filled colour slots.
		virtual int32_t GetColorAttachmentCount();
		// False, changing nothing, for a texture whose size (of sub-view index) differs.
		virtual bool SetColorAttachment(std::shared_ptr<RenderTexture> texture, int32_t slot, int32_t index, int32_t a, int32_t b);
		virtual bool SetDepthAttachment(std::shared_ptr<RenderTexture> texture);
		// The depth texture's size, else the first colour texture's, else (0, 0).
		virtual iVec2 GetSize();

	private:
		std::weak_ptr<RenderingThreadManager> manager;
		void ReleaseAttachments();
		// A texture's sub-view of index (layer * levels + level); for index 0 (or one the texture
		// has no view of) its default view, or a view of level 0 (every layer) when that spans a
		// mip chain.
		static VkImageView SubView(const std::shared_ptr<RenderTexture>& texture, int32_t index);
	};
}
