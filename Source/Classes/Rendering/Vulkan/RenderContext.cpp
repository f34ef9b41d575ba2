#include "RenderContext.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "../../Pixmap/TextureFormat.h"
#include "../../Window/Window.h"
#include "../Culling/CullingContext.h"
#include "../Culling/CullingThreadManager.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUCommandPool.h"
#include "GPUDevice.h"
#include "RenderTexture.h"
#include "RenderTextureCore.h"
#include "RenderingThreadManager.h"
#include "VulkanMessages.h"

namespace Orvex::Render
{
	namespace
	{
		constexpr VkImageSubresourceRange ColorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
		// What a frame does to its image: draws and resolves into it, copies and blits into it,
		// full-screen passes over it.
		constexpr VkPipelineStageFlags FrameImageStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
		constexpr VkAccessFlags FrameImageAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT |
			VK_ACCESS_SHADER_READ_BIT;
		// The stages the frame's render submission waits in for the acquired image.
		constexpr VkPipelineStageFlags AcquireStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;

		// Moves a swap-chain image from the layout its texture last recorded to another, and
		// records that one. The frame's own commands stand outside the recording they wrap, so
		// they set the layouts the recording is made from and leaves.
		void RenderContextImageBarrier(GPUCommandBuffer& commands, RenderTexture& texture, VkImageLayout to, VkPipelineStageFlags sourcestages, VkAccessFlags sourceaccess,
			VkPipelineStageFlags destinationstages, VkAccessFlags destinationaccess)
		{
			const VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, sourceaccess, destinationaccess, texture.GetLayout(0, 0), to, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED,
				texture.GetImage(), ColorRange};
			vkCmdPipelineBarrier(commands.GetHandle(), sourcestages, destinationstages, 0, 0, nullptr, 0, nullptr, 1, &barrier);
			texture.layouts[0][0] = to;
		}
	}

	RenderContext::RenderContext(std::shared_ptr<RenderingThreadManager> manager) : RenderBuffer(manager), owner(manager)
	{
		classname = "RenderContext";
		cullingtwin = std::make_shared<Culling::CullingContext>();
	}

	RenderContext::~RenderContext()
	{
		ReleaseContext();
	}

	int32_t RenderContext::GetColorAttachmentCount()
	{
		return 1;
	}

	void RenderContext::InvalidateFrames()
	{
		std::fill(framedirty.begin(), framedirty.end(), true);
	}

	void RenderContext::SetVSync(bool mode)
	{
		if (mode == vsync) return;
		vsync = mode;
		ReleaseSwapChain();
	}

	void RenderContext::InitializeSurface(std::shared_ptr<Window> window, int32_t unused, int32_t width, int32_t height, bool flag)
	{
		this->window = window;
		auto manager = owner.lock();
		Assert(manager != nullptr);
		std::shared_ptr<Culling::CullingBuffer> twin = cullingtwin;
		if (manager->cullingmanager)
			manager->cullingmanager->AddCommand([twin, width, height] { twin->SetSize(width, height); });
		else
			twin->SetSize(width, height);

		if (manager->device)
		{
			device = manager->device;
			surface = device->CreateSurface(window->GetHandle());
			ownssurface = true;
			VkBool32 supported = VK_FALSE;
			if (surface != VK_NULL_HANDLE) vkGetPhysicalDeviceSurfaceSupportKHR(device->physicaldevice, device->graphicsfamily, surface, &supported);
			if (!supported) RuntimeError(VulkanMessages::SurfaceNotSupported);
		}
		else
		{
			auto made = std::make_shared<GPUDevice>(manager);
			manager->device = made;
			if (!made->Initialize(window->GetHandle(), manager->preferdiscretegpu)) return;
			device = made;
			// The device made this window's surface and destroys it.
			surface = device->surface;
			ownssurface = false;
		}
		device = manager->device;
		if (CreateSwapChain()) ready = true;
	}

	bool RenderContext::CreateFrameObjects()
	{
		const size_t count = images.size();
		rendercommands.assign(FRAMES, nullptr);
		imagerecordings.assign(FRAMES * count, nullptr);
		transfercommands.assign(FRAMES, nullptr);
		extracommands.assign(FRAMES, nullptr);
		acquirecommands.assign(FRAMES, nullptr);
		presentcommands.assign(FRAMES, nullptr);
		framefences.assign(FRAMES, VK_NULL_HANDLE);
		framedirty.assign(FRAMES * count, true);
		// Made small with each swap chain, grown to the first list that needs more.
		instancestreams.assign(FRAMES, nullptr);
		instancestreamwrites.assign(FRAMES, 0);
		auto made = [this](int32_t kind) { return std::make_shared<GPUCommandBuffer>(device->commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, kind); };
		for (auto& recording : imagerecordings) recording = made(GPUCommandBuffer::KIND_RENDER);
		for (uint32_t frame = 0; frame < FRAMES; ++frame)
		{
			instancestreams[frame] = std::make_shared<GPUBuffer>(device, false);
			Assert(instancestreams[frame]->Initialize(INSTANCESTREAMBYTES, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, GPUMemoryAllocator::CPU_ONLY));
			// Until a frame acquires, it stands for the image of its own index.
			rendercommands[frame] = imagerecordings[frame * count + frame % count];
			transfercommands[frame] = made(GPUCommandBuffer::KIND_TRANSFER);
			extracommands[frame] = made(GPUCommandBuffer::KIND_RENDER);
			acquirecommands[frame] = made(GPUCommandBuffer::KIND_RENDER);
			presentcommands[frame] = made(GPUCommandBuffer::KIND_RENDER);
		}
		// Signalled, so the first wait of each frame passes at once.
		VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
		info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
		for (VkFence& fence : framefences)
		{
			if (vkCreateFence(device->device, &info, nullptr, &fence) != VK_SUCCESS) throw std::runtime_error(VulkanMessages::FrameSyncFailed);
		}
		return true;
	}

	bool RenderContext::CreateSwapChain()
	{
		ReleaseSwapChain();
		if (!device || surface == VK_NULL_HANDLE) return false;
		firstframe = true;
		// A surface that leaves the extent to the swap chain (headless ones do) gets the
		// window's: its whole size when fullscreen, else its client area.
		if (window)
		{
			const iVec2 wanted = (window->style & WINDOW_FULLSCREEN) != 0 ? window->GetSize() : window->ClientSize();
			desiredextent = {uint32_t(std::max(wanted.x, 0)), uint32_t(std::max(wanted.y, 0))};
		}
		GPUDevice::CheckVkResult(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicaldevice, surface, &surfacecaps));
		VkExtent2D extent = surfacecaps.currentExtent;
		if (extent.width == 0xFFFFFFFF)
		{
			if (desiredextent.width == 0 || desiredextent.height == 0) return false;
			extent.width = std::clamp(desiredextent.width, surfacecaps.minImageExtent.width, surfacecaps.maxImageExtent.width);
			extent.height = std::clamp(desiredextent.height, surfacecaps.minImageExtent.height, surfacecaps.maxImageExtent.height);
		}
		// A minimised window has no area to present into.
		if (extent.width == 0 || extent.height == 0) return false;
		size = iVec2(int32_t(extent.width), int32_t(extent.height));

		VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
		if (!vsync)
		{
			for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
			{
				if (std::find(device->presentmodes.begin(), device->presentmodes.end(), wanted) == device->presentmodes.end()) continue;
				mode = wanted;
				break;
			}
		}
		device->swapchaintemplate.presentMode = mode;
		swapchaininfo = device->swapchaintemplate;
		swapchaininfo.surface = surface;
		swapchaininfo.imageExtent = extent;
		swapchaininfo.minImageCount = std::max(surfacecaps.minImageCount, 2u);
		if (surfacecaps.maxImageCount != 0) swapchaininfo.minImageCount = std::min(swapchaininfo.minImageCount, surfacecaps.maxImageCount);
		swapchaininfo.imageArrayLayers = 1;
		swapchaininfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
		// Only the graphics queue touches the images.
		swapchaininfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
		swapchaininfo.queueFamilyIndexCount = 0;
		swapchaininfo.pQueueFamilyIndices = nullptr;
		swapchaininfo.preTransform = surfacecaps.currentTransform;
		swapchaininfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
		swapchaininfo.clipped = VK_TRUE;
		swapchaininfo.oldSwapchain = VK_NULL_HANDLE;
		if (vkCreateSwapchainKHR(device->device, &swapchaininfo, nullptr, &swapchain) != VK_SUCCESS)
		{
			swapchain = VK_NULL_HANDLE;
			return false;
		}
		uint32_t count = 0;
		vkGetSwapchainImagesKHR(device->device, swapchain, &count, nullptr);
		images.resize(count);
		vkGetSwapchainImagesKHR(device->device, swapchain, &count, images.data());

		auto manager = owner.lock();
		depthtexture = std::make_shared<RenderTexture>(manager);
		depthtexture->Initialize(TEXTURE_2D, int32_t(device->depthformat), size.x, size.y, 1, 0, false, 1, 13, VK_FILTER_LINEAR);
		depthattachment.imageView = depthtexture->core->view;
		// The frames draw straight into the swap-chain images: a texture on each, which the
		// swap chain owns, with a view the context makes and destroys.
		swapchainbuffers.clear();
		for (VkImage image : images)
		{
			VkImageViewCreateInfo viewinfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
			viewinfo.image = image;
			viewinfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
			viewinfo.format = swapchaininfo.imageFormat;
			viewinfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
			VkImageView view = VK_NULL_HANDLE;
			if (vkCreateImageView(device->device, &viewinfo, nullptr, &view) != VK_SUCCESS) return false;
			imageviews.push_back(view);
			auto texture = std::make_shared<RenderTexture>(manager);
			texture->device = device;
			texture->core->device = device;
			texture->core->ownsimage = false;
			texture->core->image = image;
			texture->core->view = view;
			texture->type = TEXTURE_2D;
			texture->format = int32_t(swapchaininfo.imageFormat);
			texture->size = iVec3(size.x, size.y, 1);
			texture->miplevels = 1;
			texture->flags = RenderTexture::FLAG_ATTACHMENT;
			texture->attachment = true;
			texture->ready = true;
			auto buffer = std::make_shared<RenderBuffer>(manager);
			buffer->device = device;
			buffer->size = size;
			buffer->SetColorAttachment(texture, 0, 0, 0, 0);
			buffer->SetDepthAttachment(depthtexture);
			buffer->depthattachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
			buffer->depthattachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
			buffer->depthattachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			swapchainbuffers.push_back(buffer);
		}
		imagebuffers.clear();
		for (uint32_t frame = 0; frame < FRAMES; ++frame) imagebuffers.push_back(swapchainbuffers[frame % swapchainbuffers.size()]);
		depthtexture->SetPixels(CreateBuffer(GetTextureDataSize(size.x, size.y, 1, depthtexture->format)), 0, 0);
		// The depth texture starts cleared before any frame uses it. The flush also uploads whatever
		// textures were queued meanwhile (a model loaded before a rebuild for vertical sync): the
		// set written before shows its kind's default in their place until written again.
		const bool becameready = device->FlushUploads();

		VkSemaphoreCreateInfo semaphoreinfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
		for (auto* list : {&imageavailable, &renderfinished, &transferfinished, &transferchain, &renderchain})
		{
			list->assign(FRAMES, VK_NULL_HANDLE);
			for (VkSemaphore& semaphore : *list) GPUDevice::CheckVkResult(vkCreateSemaphore(device->device, &semaphoreinfo, nullptr, &semaphore));
		}
		// The global set is made once, on the path that draws with texture arrays; the fallback
		// path gives each material sets of its own.
		if (device->fullpath && device->globalset == VK_NULL_HANDLE)
		{
			VkDescriptorSetAllocateInfo allocation{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
			allocation.descriptorPool = device->descriptorpool;
			allocation.descriptorSetCount = 1;
			allocation.pSetLayouts = &device->globalsetlayout;
			GPUDevice::CheckVkResult(vkAllocateDescriptorSets(device->device, &allocation, &device->globalset));
			RebuildDescriptorSet();
		}
		else if (becameready)
			RebuildDescriptorSet();
		CreateFrameObjects();
		frameindex = 0;
		return true;
	}

	void RenderContext::ReleaseSwapChain()
	{
		changed = true;
		waitingshown = false;
		if (!device) return;
		device->WaitIdle();
		depthtexture.reset();
		for (auto* list : {&imageavailable, &renderfinished, &transferfinished, &transferchain, &renderchain})
		{
			for (VkSemaphore semaphore : *list) vkDestroySemaphore(device->device, semaphore, nullptr);
			list->clear();
		}
		for (VkFence fence : framefences) vkDestroyFence(device->device, fence, nullptr);
		framefences.clear();
		rendercommands.clear();
		imagerecordings.clear();
		transfercommands.clear();
		extracommands.clear();
		acquirecommands.clear();
		presentcommands.clear();
		instancestreams.clear();
		imagebuffers.clear();
		swapchainbuffers.clear();
		for (VkImageView view : imageviews) vkDestroyImageView(device->device, view, nullptr);
		imageviews.clear();
		images.clear();
		if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(device->device, swapchain, nullptr);
		swapchain = VK_NULL_HANDLE;
	}

	void RenderContext::UpdateMipmaps(uint32_t frame)
	{
		if (device->mipmaptextures.empty()) return;
		GPUCommandBuffer& transfer = *transfercommands[frame];
		for (const auto& texture : device->mipmaptextures)
		{
			bool every = true;
			for (int32_t face = 0; face < texture->layers; ++face) every = every && texture->changedfaces.count(face) != 0;
			if (every)
			{
				transfer.GenerateMipmaps(texture, 0, texture->layers);
			}
			else
			{
				for (int32_t face : texture->changedfaces) transfer.GenerateMipmaps(texture, face, 1);
			}
			texture->changedfaces.clear();
		}
		device->mipmaptextures.clear();
	}

	void RenderContext::RecordAcquireTransition(uint32_t frame)
	{
		RenderTexture& texture = *imagebuffers[frame]->colortextures[0];
		GPUCommandBuffer& commands = *acquirecommands[frame];
		commands.Reset();
		commands.Begin();
		commands.KeepAlive(imagebuffers[frame]);
		if (texture.GetLayout(0, 0) == VK_IMAGE_LAYOUT_UNDEFINED)
		{
			// An image never drawn holds nothing defined: it starts cleared, as a texture does,
			// for the parts a frame leaves undrawn.
			RenderContextImageBarrier(commands, texture, VK_IMAGE_LAYOUT_GENERAL, AcquireStages, 0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
			const VkClearColorValue zero{};
			vkCmdClearColorImage(commands.GetHandle(), texture.GetImage(), VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &ColorRange);
			RenderContextImageBarrier(commands, texture, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, FrameImageStages, FrameImageAccess);
		}
		else
		{
			RenderContextImageBarrier(commands, texture, VK_IMAGE_LAYOUT_GENERAL, AcquireStages, 0, FrameImageStages, FrameImageAccess);
		}
		commands.End();
	}

	void RenderContext::RecordPresentTransition(uint32_t frame)
	{
		GPUCommandBuffer& commands = *presentcommands[frame];
		commands.Reset();
		commands.Begin();
		commands.KeepAlive(imagebuffers[frame]);
		RenderContextImageBarrier(commands, *imagebuffers[frame]->colortextures[0], VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, FrameImageStages, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
			VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
		commands.End();
	}

	bool RenderContext::SubmitFrame(bool resize)
	{
		if (changed)
		{
			changed = false;
			InvalidateFrames();
		}
		if (const bool clipping = ClippingVisible(); clipping != recordedclipping)
		{
			recordedclipping = clipping;
			InvalidateFrames();
		}
		if (resize || swapchain == VK_NULL_HANDLE)
		{
			if (!device) return false;
			device->WaitIdle();
			for (auto& commands : rendercommands) commands->Reset();
			if (!CreateSwapChain()) return false;
			changed = true;
			return SubmitFrame(false);
		}
		const uint32_t frame = uint32_t(frameindex);
		VkResult waited = vkWaitForFences(device->device, 1, &framefences[frame], VK_TRUE, UINT64_MAX);
		if (waited != VK_SUCCESS) RuntimeError(WString(VulkanMessages::FenceWaitFailed) + WString(int32_t(waited)));

		// Acquired before anything is reset: a frame without an image leaves its fence
		// signalled and its semaphores unsignalled, and the swap chain is made again.
		acquired = false;
		imageindex = 0;
		const VkResult acquire = vkAcquireNextImageKHR(device->device, swapchain, 3000000000ull, imageavailable[frame], VK_NULL_HANDLE, &imageindex);
		if (acquire != VK_SUCCESS && acquire != VK_SUBOPTIMAL_KHR)
		{
			ReleaseSwapChain();
			return false;
		}
		acquired = true;
		vkResetFences(device->device, 1, &framefences[frame]);

		// The frame draws into the image it acquired, with its recording for that image.
		const size_t recording = size_t(frame) * images.size() + imageindex;
		rendercommands[frame] = imagerecordings[recording];
		imagebuffers[frame] = swapchainbuffers[imageindex];

		FillInstanceStream(frame);
		GPUCommandBuffer& transfer = *transfercommands[frame];
		transfer.Reset();
		RecordUploads(frame);
		UpdateMipmaps(frame);
		transfer.End();
		extracommands[frame]->Reset();
		// The recording starts from the layout the acquire commands leave the image in.
		RecordAcquireTransition(frame);
		// Checked after the uploads: a descriptor set written again, or a buffer replaced, there
		// makes the frame's recording stale too.
		if (framedirty[recording])
		{
			device->WaitIdle();
			// The frame's stale recordings for other images let go of what they kept alive now,
			// not when their image next comes round.
			for (size_t image = 0; image < images.size(); ++image)
			{
				const size_t other = size_t(frame) * images.size() + image;
				if (framedirty[other]) imagerecordings[other]->Reset();
			}
			framedirty[recording] = false;
			RecordFrame(frame);
		}
		RecordPresentTransition(frame);

		const uint32_t other = (frame + 1) % FRAMES;
		const std::array<VkSemaphore, 2> chainwaits = {renderchain[other], transferchain[other]};
		const std::array<VkPipelineStageFlags, 2> chainstages = {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
		const std::array<VkSemaphore, 2> transfersignals = {transferfinished[frame], transferchain[frame]};
		const VkCommandBuffer transferhandle = transfer.GetHandle();
		std::array<VkSubmitInfo, 2> submits{};
		submits[0] = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
		// The first frame after the swap chain was made waits on no chain: nothing signalled it.
		if (!firstframe)
		{
			submits[0].waitSemaphoreCount = uint32_t(chainwaits.size());
			submits[0].pWaitSemaphores = chainwaits.data();
			submits[0].pWaitDstStageMask = chainstages.data();
		}
		submits[0].commandBufferCount = 1;
		submits[0].pCommandBuffers = &transferhandle;
		submits[0].signalSemaphoreCount = uint32_t(transfersignals.size());
		submits[0].pSignalSemaphores = transfersignals.data();

		const std::array<VkSemaphore, 2> renderwaits = {imageavailable[frame], transferfinished[frame]};
		const std::array<VkPipelineStageFlags, 2> renderstages = {AcquireStages, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT};
		const std::array<VkSemaphore, 2> rendersignals = {renderfinished[frame], renderchain[frame]};
		// Extra work recorded for this frame runs after its render commands, before the image
		// goes to presentation.
		std::vector<VkCommandBuffer> renderhandles = {acquirecommands[frame]->GetHandle(), rendercommands[frame]->GetHandle()};
		if (device->extrawork)
		{
			device->extrawork = false;
			renderhandles.push_back(extracommands[frame]->GetHandle());
		}
		renderhandles.push_back(presentcommands[frame]->GetHandle());
		submits[1] = {VK_STRUCTURE_TYPE_SUBMIT_INFO};
		submits[1].waitSemaphoreCount = uint32_t(renderwaits.size());
		submits[1].pWaitSemaphores = renderwaits.data();
		submits[1].pWaitDstStageMask = renderstages.data();
		submits[1].commandBufferCount = uint32_t(renderhandles.size());
		submits[1].pCommandBuffers = renderhandles.data();
		submits[1].signalSemaphoreCount = uint32_t(rendersignals.size());
		submits[1].pSignalSemaphores = rendersignals.data();
		GPUDevice::CheckVkResult(vkQueueSubmit(device->graphicsqueue, uint32_t(submits.size()), submits.data(), framefences[frame]));
		firstframe = false;
		// A suboptimal image is presented; the swap chain is made again for the next frame.
		if (acquire == VK_SUBOPTIMAL_KHR) rebuild = true;
		return true;
	}

	void RenderContext::Present()
	{
		if (!acquired || swapchain == VK_NULL_HANDLE) return;
		acquired = false;
		const uint32_t frame = uint32_t(frameindex);
		VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
		info.waitSemaphoreCount = 1;
		info.pWaitSemaphores = &renderfinished[frame];
		info.swapchainCount = 1;
		info.pSwapchains = &swapchain;
		info.pImageIndices = &imageindex;
		const VkResult result = vkQueuePresentKHR(device->presentqueue, &info);
		frameindex = (frameindex + 1) % FRAMES;
		if (result != VK_SUCCESS || rebuild)
		{
			rebuild = false;
			ReleaseSwapChain();
		}
	}

	bool RenderContext::PresentWaitingFrame(const Vec4& colour, bool resize)
	{
		// A scene frame drawn before (another world's) is not shown again.
		if (visibility)
		{
			visibility.reset();
			waitingshown = false;
		}
		if (waitingshown && !resize && haswaitingcolour && colour == waitingcolour) return false;
		waitingcolour = colour;
		haswaitingcolour = true;
		InvalidateFrames();
		if (!SubmitFrame(resize)) return false;
		Present();
		// A present that found the swap chain out of date released it: shown again on the next.
		waitingshown = swapchain != VK_NULL_HANDLE;
		return true;
	}

	void RenderContext::Release()
	{
		// The window goes on the main thread, with the render thread's next result. (Only here, on
		// the render thread: the list is the render thread's, and a context whose last owner lets
		// go elsewhere just drops the window.)
		auto manager = owner.lock();
		if (manager && window) manager->releaseList.push_back(window);
		ReleaseContext();
	}

	void RenderContext::ReleaseContext()
	{
		if (device) device->WaitIdle();
		ReleaseSwapChain();
		if (surface != VK_NULL_HANDLE && ownssurface && device) vkDestroySurfaceKHR(device->instance, surface, nullptr);
		surface = VK_NULL_HANDLE;
		window.reset();
		RenderBuffer::Release();
	}
}
