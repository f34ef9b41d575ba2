#include "RenderContext.h"

#include <algorithm>

#include "../../Files/Print.h"
#include "GPUBuffer.h"
#include "GPUDevice.h"
#include "RenderTexture.h"
#include "RenderTextureCore.h"
#include "RenderTextureSet.h"
#include "RenderingThreadManager.h"

// The global descriptor set: the shared storage buffers and every registered texture by its index
// in its kind's list.
namespace Orvex::Render
{
	namespace
	{
		enum class DescriptorView
		{
			Full,
			CubeArray,
			// The view of mip level 0 alone.
			Level0,
			// One element per mip level, each that level's view: the texture fills as many
			// consecutive elements as it has levels.
			PerLevel
		};

		struct DescriptorBinding
		{
			uint32_t binding;
			VkDescriptorType type;
			int32_t list;
			GPUDevice::DefaultTexture fallback;
			DescriptorView view;
			// Faces the texture must have; 0 for any.
			int32_t faces = 0;
			bool needsstorage = false;
			bool refusesattachment = false;
			// Shadow maps are sampled with comparison: a colour format cannot be one.
			bool refusesrgba8 = false;
			// Material sets keep what these show out of the device's texture set.
			bool materialbinding = false;
		};

		constexpr VkDescriptorType DescriptorSampled = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
		constexpr VkDescriptorType DescriptorStorage = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
		using DescriptorLists = RenderingThreadManager;

		// In the order they are written. Binding 13 shows the 2-D storage textures sampled, binding
		// 18 the storage cube maps of the cube-map list.
		const DescriptorBinding DescriptorBindings[] = {
			{6, DescriptorSampled, DescriptorLists::TEXTURELIST_2D, GPUDevice::DEFAULT_2D, DescriptorView::Full, 1, false, false, false, true},
			{7, DescriptorSampled, DescriptorLists::TEXTURELIST_CUBE, GPUDevice::DEFAULT_CUBE, DescriptorView::Full, 6},
			{8, DescriptorSampled, DescriptorLists::TEXTURELIST_SHADOW, GPUDevice::DEFAULT_SHADOW, DescriptorView::Full, 0, false, false, true},
			{9, DescriptorSampled, DescriptorLists::TEXTURELIST_INTEGER, GPUDevice::DEFAULT_INTEGER, DescriptorView::Full, 0, false, true},
			{10, DescriptorSampled, DescriptorLists::TEXTURELIST_UINTEGER, GPUDevice::DEFAULT_UINTEGER, DescriptorView::Full, 0, false, true},
			{12, DescriptorSampled, DescriptorLists::TEXTURELIST_CUBESHADOW, GPUDevice::DEFAULT_CUBESHADOW, DescriptorView::Full, 0, false, false, true},
			{11, DescriptorSampled, DescriptorLists::TEXTURELIST_VOLUME, GPUDevice::DEFAULT_VOLUME, DescriptorView::Full},
			{13, DescriptorSampled, DescriptorLists::TEXTURELIST_2D, GPUDevice::DEFAULT_2DSTORAGE, DescriptorView::Full, 0, true, false, false, true},
			{14, DescriptorSampled, DescriptorLists::TEXTURELIST_VOLUME, GPUDevice::DEFAULT_STORAGEVOLUME, DescriptorView::Level0, 0, true, false, false, true},
			{15, DescriptorSampled, DescriptorLists::TEXTURELIST_CUBE, GPUDevice::DEFAULT_STORAGECUBE, DescriptorView::CubeArray, 0, false, false, false, true},
			{16, DescriptorStorage, DescriptorLists::TEXTURELIST_2D, GPUDevice::DEFAULT_2DSTORAGE, DescriptorView::PerLevel, 0, true, false, false, true},
			{17, DescriptorStorage, DescriptorLists::TEXTURELIST_VOLUME, GPUDevice::DEFAULT_STORAGEVOLUME, DescriptorView::PerLevel, 0, true, false, false, true},
			{18, DescriptorStorage, DescriptorLists::TEXTURELIST_CUBE, GPUDevice::DEFAULT_STORAGECUBE, DescriptorView::Full, 6, true, false, false, true},
			{19, DescriptorSampled, DescriptorLists::TEXTURELIST_2DMS, GPUDevice::DEFAULT_2DMS, DescriptorView::Full},
		};

		// A descriptor names the layout GENERAL, so a texture shows only once its first
		// subresource is there (uploads and attachments end in it); before that, and while
		// disabled, the default of its kind stands in.
		bool DescriptorReady(RenderTexture& texture, const DescriptorBinding& binding)
		{
			if (texture.disabled || texture.core->image == VK_NULL_HANDLE) return false;
			if (binding.needsstorage && (texture.flags & RenderTexture::FLAG_STORAGE) == 0) return false;
			if (binding.refusesattachment && (texture.flags & RenderTexture::FLAG_ATTACHMENT) != 0) return false;
			if (binding.view == DescriptorView::CubeArray && texture.core->cubearrayview == VK_NULL_HANDLE) return false;
			return texture.GetLayout(0, 0) == VK_IMAGE_LAYOUT_GENERAL;
		}

		VkImageView DescriptorViewOf(RenderTexture& texture, DescriptorView view)
		{
			switch (view)
			{
			case DescriptorView::CubeArray:
				return texture.core->cubearrayview;
			case DescriptorView::Level0:
				Assert(!texture.core->subresourceviews.empty());
				return texture.core->subresourceviews[0];
			default:
				return texture.core->view;
			}
		}
	}

	std::shared_ptr<RenderTextureSet> RenderContext::UpdateDescriptorSet(VkDescriptorSet set, bool wait, const std::vector<std::shared_ptr<RenderTexture>>* material)
	{
		auto manager = owner.lock();
		Assert(manager != nullptr && device != nullptr && set != VK_NULL_HANDLE);
		// The global set starts from the empty texture set RebuildDescriptorSet gave the device; a
		// material's set gathers its own.
		if (!material) Assert(device->textureset != nullptr && device->textureset->images.empty());
		auto referenced = std::make_shared<RenderTextureSet>();

		std::vector<VkWriteDescriptorSet> writes;
		std::array<VkDescriptorBufferInfo, 6> buffers{};
		for (size_t index = 0; index < buffers.size(); ++index)
		{
			const GPUBuffer& buffer = *device->buffers[index];
			buffers[index] = {buffer.buffer, 0, buffer.allocatedsize};
		}
		VkWriteDescriptorSet bufferwrite{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
		bufferwrite.dstSet = set;
		bufferwrite.dstBinding = 0;
		// Bindings 0 to 5 hold one descriptor each: the write runs on through them in order.
		bufferwrite.descriptorCount = uint32_t(buffers.size());
		bufferwrite.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
		bufferwrite.pBufferInfo = buffers.data();
		writes.push_back(bufferwrite);

		std::vector<std::vector<VkDescriptorImageInfo>> images;
		images.reserve(std::size(DescriptorBindings));
		for (const DescriptorBinding& binding : DescriptorBindings)
		{
			const uint32_t count = device->GetBindingCount(binding.binding);
			if (count == 0) continue;
			std::vector<VkDescriptorImageInfo>& infos = images.emplace_back(count);
			const bool frommaterial = material != nullptr && binding.binding == 6;
			const auto& fallback = device->defaulttextures[binding.fallback];
			const auto& list = manager->texturelists[binding.list];
			const size_t available = frommaterial ? material->size() : list.size();
			for (uint32_t element = 0; element < count;)
			{
				std::shared_ptr<RenderTexture> texture;
				if (element < available) texture = frommaterial ? (*material)[element] : list[element].lock();
				if (!texture || !DescriptorReady(*texture, binding)) texture = fallback;
				Assert(texture != nullptr);
				if (binding.faces != 0) Assert(texture->layers == binding.faces);
				if (binding.refusesrgba8) Assert(texture->format != VK_FORMAT_R8G8B8A8_UNORM);
				referenced->images.insert(texture->core);
				if (binding.view == DescriptorView::PerLevel)
				{
					Assert(int64_t(texture->core->subresourceviews.size()) >= texture->miplevels);
					for (int32_t level = 0; level < texture->miplevels && element < count; ++level, ++element) infos[element] = {VK_NULL_HANDLE, texture->core->subresourceviews[size_t(level)], VK_IMAGE_LAYOUT_GENERAL};
					continue;
				}
				const VkImageView view = DescriptorViewOf(*texture, binding.view);
				Assert(view != VK_NULL_HANDLE);
				infos[element] = {binding.type == DescriptorStorage ? VK_NULL_HANDLE : texture->core->sampler, view, VK_IMAGE_LAYOUT_GENERAL};
				++element;
			}
			VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
			write.dstSet = set;
			write.dstBinding = binding.binding;
			write.descriptorCount = count;
			write.descriptorType = binding.type;
			write.pImageInfo = infos.data();
			writes.push_back(write);
		}
		if (wait) device->WaitIdle();
		vkUpdateDescriptorSets(device->device, uint32_t(writes.size()), writes.data(), 0, nullptr);
		if (!material) device->textureset = referenced;
		return referenced;
	}

	void RenderContext::RebuildDescriptorSet()
	{
		// The whole set is written from the lists as they are now.
		if (const auto manager = owner.lock()) manager->descriptorsdirty = false;
		device->WaitIdle();
		InvalidateFrames();
		// The previous set is what the descriptors still name until the write succeeds: a write
		// that raises leaves both as they were.
		auto previous = device->textureset;
		device->textureset = std::make_shared<RenderTextureSet>();
		if (device->globalset == VK_NULL_HANDLE) return;
		try
		{
			UpdateDescriptorSet(device->globalset, true, nullptr);
		}
		catch (...)
		{
			device->textureset = previous;
			throw;
		}
	}
}
