/*
 * Helpers for tests that record GPU work and look at the result from the CPU. Commands hands out a
 * buffer that is already recording, the test adds its work, and Run submits it and blocks until
 * the queue is idle. ReadBack and ReadBuffer follow the same path themselves, copying into
 * host-visible memory and mapping it once Run returns. All of it depends on the device that SetUp
 * starts.
 */
#pragma once

#include "VulkanFixture.h"

#include <cstring>
#include <vector>

#include <Classes/Files/Buffer.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUCommandBuffer.h>
#include <Classes/Rendering/Vulkan/GPUCommandPool.h>
#include <Classes/Rendering/Vulkan/GPUMemoryAllocator.h>
#include <Classes/Rendering/Vulkan/RenderTexture.h>
#include <Classes/Rendering/Vulkan/RenderTextureCore.h>

// A started device, command buffers that run to completion, and reading texture levels back.
class TextureFixture : public VulkanFixture
{
protected:
	void SetUp() override
	{
		VulkanFixture::SetUp();
		// A failure here makes gtest skip the test body, but a derived SetUp carries on after this
		// call and has to check HasFatalFailure itself.
		ASSERT_TRUE(Initialize());
	}

	std::shared_ptr<Orvex::Render::RenderTexture> Texture()
	{
		return std::make_shared<Orvex::Render::RenderTexture>(manager);
	}

	std::shared_ptr<Orvex::Render::GPUCommandBuffer> Commands()
	{
		// Primary level, because Run submits the buffer directly to the queue.
		auto commands = std::make_shared<Orvex::Render::GPUCommandBuffer>(device->commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, Orvex::Render::GPUCommandBuffer::KIND_RENDER);
		commands->Begin();
		return commands;
	}

	// Ends, submits and waits; the buffer is reset afterwards.
	void Run(Orvex::Render::GPUCommandBuffer& commands)
	{
		commands.End();
		VkCommandBuffer handle = commands.GetHandle();
		VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
		submit.commandBufferCount = 1;
		submit.pCommandBuffers = &handle;
		// No fence is passed, since waiting for the whole queue to go idle does its job. The wait
		// must come before Reset, as a command buffer may not be reset while it is still pending.
		ASSERT_EQ(vkQueueSubmit(device->graphicsqueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
		ASSERT_EQ(vkQueueWaitIdle(device->graphicsqueue), VK_SUCCESS);
		commands.Reset();
	}

	// The bytes of one level and layer, copied out through a host-visible buffer.
	std::vector<uint8_t> ReadBack(const std::shared_ptr<Orvex::Render::RenderTexture>& texture, int32_t level, int32_t layer)
	{
		const uint64_t size = texture->GetMipDataSize(level);
		auto target = std::make_shared<Orvex::Render::GPUBuffer>(device, false);
		// EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function
		// that returns a value.
		EXPECT_TRUE(target->Initialize(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, Orvex::Render::GPUMemoryAllocator::CPU_ONLY));
		auto commands = Commands();
		// Remembered so the texture can be put back afterwards, leaving later work to find the
		// layout it had before the read.
		const VkImageLayout before = texture->GetLayout(level, layer);
		commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, level, layer, 1);
		// Row length and image height stay zero, which means tightly packed rows. Callers can
		// therefore find a texel at (y * width + x) * texel size.
		VkBufferImageCopy region{};
		VkImageAspectFlags aspect = texture->GetAspect();
		// A copy region may name only one of depth and stencil, so a combined format gives its
		// depth alone.
		if ((aspect & VK_IMAGE_ASPECT_DEPTH_BIT) != 0) aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
		region.imageSubresource = {aspect, uint32_t(level), uint32_t(layer), 1};
		region.imageExtent = {uint32_t(texture->GetMipWidth(level)), uint32_t(texture->GetMipHeight(level)), uint32_t(texture->GetMipDepth(level))};
		vkCmdCopyImageToBuffer(commands->GetHandle(), texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->buffer, 1, &region);
		// Vulkan doesn't allow a transition into the undefined layout, so a texture that started
		// there stays a transfer source.
		if (before != VK_IMAGE_LAYOUT_UNDEFINED) commands->TransitionLayout(texture, before, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, level, layer, 1);
		Run(*commands);
		void* mapped = nullptr;
		EXPECT_EQ(device->allocator->Map(target->allocation, &mapped), VK_SUCCESS);
		std::vector<uint8_t> bytes(size);
		std::memcpy(bytes.data(), mapped, size);
		return bytes;
	}

	// Bytes of a buffer that can be copied from, read through a host-visible buffer.
	std::vector<uint8_t> ReadBuffer(const std::shared_ptr<Orvex::Render::GPUBuffer>& buffer, uint64_t offset, uint64_t size)
	{
		auto target = std::make_shared<Orvex::Render::GPUBuffer>(device, false);
		EXPECT_TRUE(target->Initialize(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, Orvex::Render::GPUMemoryAllocator::CPU_ONLY));
		auto commands = Commands();
		// The fields are source offset, destination offset and size, so the bytes land at the
		// start of the target whatever offset was asked for.
		const VkBufferCopy region{offset, 0, size};
		vkCmdCopyBuffer(commands->GetHandle(), buffer->buffer, target->buffer, 1, &region);
		Run(*commands);
		void* mapped = nullptr;
		EXPECT_EQ(device->allocator->Map(target->allocation, &mapped), VK_SUCCESS);
		std::vector<uint8_t> bytes(size);
		std::memcpy(bytes.data(), mapped, size);
		device->allocator->Unmap(target->allocation);
		return bytes;
	}

	static std::shared_ptr<Orvex::Buffer> Bytes(const std::vector<uint8_t>& bytes)
	{
		auto buffer = Orvex::CreateBuffer(bytes.size());
		// Copies the contents, so the vector may be a temporary.
		std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
		return buffer;
	}
};
