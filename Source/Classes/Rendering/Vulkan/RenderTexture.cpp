/*
 * Turns a texture request into a Vulkan image with views, a sampler and a place in one of the
 * manager's texture lists, then queues the work that fills it. Initialize has to come first: it
 * settles format, mip count and sample count, reserves the slot, and only then makes the image and
 * enters the texture in its list. SetPixels, SetSubPixels and QueueMipmaps record no Vulkan
 * commands themselves; they add to queues on the shared GPUDevice. Vulkan handles and the slot
 * live on the core object, while the description and the bookkeeping stay here. A change the
 * descriptors must follow raises the manager's descriptorsdirty flag.
 */
#include "RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "../../Core/IDSystem.h"
#include "../../Core/RendererSettings.h"
#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "../../Pixmap/Pixmap.h"
#include "../../Pixmap/TextureFormat.h"
#include "GPUDevice.h"
#include "RenderTextureCore.h"
#include "RenderingThreadManager.h"
#include "VulkanMessages.h"

namespace Orvex::Render
{
	namespace
	{
		constexpr int32_t UnsignedIntegerFormats[] = {13, 20, 27, 41, 55, 62, 68, 74, 81, 88, 95, 98, 101, 104, 107, 110, 113, 116, 119, 127, 128};
		constexpr int32_t SignedIntegerFormats[] = {14, 21, 28, 42, 56, 63, 69, 75, 82, 89, 96, 99, 102, 105, 108, 111, 114, 117, 120};

		bool IsUnsignedInteger(int32_t format)
		{
			return std::find(std::begin(UnsignedIntegerFormats), std::end(UnsignedIntegerFormats), format) != std::end(UnsignedIntegerFormats);
		}

		bool IsSignedInteger(int32_t format)
		{
			return std::find(std::begin(SignedIntegerFormats), std::end(SignedIntegerFormats), format) != std::end(SignedIntegerFormats);
		}

		bool IsDepthFormat(int32_t format)
		{
			// The range covers the consecutive VkFormat numbers 126 to 130, so the stencil-only
			// S8_UINT (127) passes too, along with the combined depth and stencil formats.
			return format == VK_FORMAT_D16_UNORM || (format >= VK_FORMAT_D32_SFLOAT && format <= VK_FORMAT_D32_SFLOAT_S8_UINT);
		}

		// The list a texture takes its slot in, the limit of its kind and the kind's message.
		struct Kind
		{
			int32_t list;
			int32_t limit;
			const char16_t* message;
			// Takes one slot per mip level.
			bool perlevel = false;
		};
	}

	VkImageAspectFlags FormatAspect(int32_t format)
	{
		switch (format)
		{
		case VK_FORMAT_D16_UNORM:
		case VK_FORMAT_D32_SFLOAT:
			return VK_IMAGE_ASPECT_DEPTH_BIT;
		case VK_FORMAT_S8_UINT:
			return VK_IMAGE_ASPECT_STENCIL_BIT;
		case VK_FORMAT_D16_UNORM_S8_UINT:
		case VK_FORMAT_D24_UNORM_S8_UINT:
		case VK_FORMAT_D32_SFLOAT_S8_UINT:
			return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
		default:
			return VK_IMAGE_ASPECT_COLOR_BIT;
		}
	}

	// Makes no Vulkan object. The manager is held weakly here, and a null one is accepted until
	// Initialize asserts on it.
	RenderTexture::RenderTexture(std::shared_ptr<RenderingThreadManager> manager) : core(std::make_shared<RenderTextureCore>()), manager(manager)
	{
		classname = "RenderTexture";
		core->manager = manager;
	}

	RenderTexture::~RenderTexture()
	{
		// The descriptors may still name this texture, so they have to be written again once it
		// goes. In a destructor the call reaches this class's own Invalidate, and it does nothing
		// when the manager is already gone.
		Invalidate();
	}

	// Before Initialize miplevels is 0, so the inner loop never runs and the answer is true.
	bool RenderTexture::IsComplete()
	{
		for (int32_t layer = 0; layer < layers; ++layer)
		{
			for (int32_t level = 0; level < miplevels; ++level)
			{
				// Looking up a pair that is not there adds it as false, which reads the same as no
				// data given.
				if (!datagiven[{level, layer}]) return false;
			}
		}
		return true;
	}

	VkImage RenderTexture::GetImage()
	{
		return core->image;
	}

	VkImageAspectFlags RenderTexture::GetAspect()
	{
		return FormatAspect(format);
	}

	void RenderTexture::Invalidate()
	{
		if (auto owner = manager.lock()) owner->descriptorsdirty = true;
	}

	// A count already stored wins over the computed one. Otherwise the longer of width and height
	// decides: 300 x 100 gives log2(300) + 1 = 9.2, cut to 9 levels. Depth does not enter.
	int32_t RenderTexture::CountMipmaps()
	{
		if (!mipmaps) return 1;
		if (miplevels != 0) return miplevels;
		return int32_t(std::max(std::log2(float(size.x)) + 1.0f, std::log2(float(size.y)) + 1.0f));
	}

	// Follows Vulkan's rule for mip sizes, halving and rounding down but never below 1: a width of
	// 300 is 37 at level 3 (37.5 rounded down) and 1 at level 9 (0.58 raised to 1).
	int32_t RenderTexture::GetMipWidth(int32_t level)
	{
		return std::max(1, int32_t(std::floor(size.x * std::pow(2.0, -level))));
	}

	int32_t RenderTexture::GetMipHeight(int32_t level)
	{
		return std::max(1, int32_t(std::floor(size.y * std::pow(2.0, -level))));
	}

	int32_t RenderTexture::GetMipDepth(int32_t level)
	{
		return std::max(1, int32_t(std::floor(size.z * std::pow(2.0, -level))));
	}

	// Bytes of one layer at this level, the least that SetPixels accepts for it.
	uint64_t RenderTexture::GetMipDataSize(int32_t level)
	{
		return GetTextureDataSize(GetMipWidth(level), GetMipHeight(level), GetMipDepth(level), format);
	}

	VkImageLayout RenderTexture::GetLayout(int32_t level, int32_t layer)
	{
		const auto [entry, added] = layouts[level].try_emplace(layer, VK_IMAGE_LAYOUT_UNDEFINED);
		return entry->second;
	}

	// Only stores the values. A sampler already in use keeps its old clamps until SetSampler picks
	// another, and Initialize overwrites u, v and w from its flags.
	void RenderTexture::SetClamp(bool u, bool v, bool w, int32_t extra)
	{
		clampu = u;
		clampv = v;
		clampw = w;
		clampextra = extra;
	}

	// Reads the image, type, format, mip count and layers, so Initialize calls it once those are
	// set. It leaves viewinfo filled in, and Initialize copies that as the template for the views
	// of single levels.
	bool RenderTexture::CreateViews()
	{
		viewinfo = VkImageViewCreateInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
		viewinfo.image = core->image;
		if (type == TEXTURE_3D)
			viewinfo.viewType = VK_IMAGE_VIEW_TYPE_3D;
		else if (type == TEXTURE_CUBE)
			viewinfo.viewType = shadow ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
		else
			viewinfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
		viewinfo.format = VkFormat(format);
		// Swizzle 0, the default, is Vulkan's identity mapping. Another mapping has to be stored
		// before Initialize to reach the views.
		viewinfo.components = {VkComponentSwizzle(swizzle[0]), VkComponentSwizzle(swizzle[1]), VkComponentSwizzle(swizzle[2]), VkComponentSwizzle(swizzle[3])};
		// A view of a depth-and-stencil image names one aspect for sampling: depth.
		VkImageAspectFlags aspect = GetAspect();
		if ((aspect & VK_IMAGE_ASPECT_DEPTH_BIT) != 0) aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
		viewinfo.subresourceRange = {aspect, 0, uint32_t(miplevels), 0, uint32_t(layers)};
		GPUDevice::CheckVkResult(vkCreateImageView(device->device, &viewinfo, nullptr, &core->view));
		if (type == TEXTURE_CUBE)
		{
			// The same levels and layers again as a cube array, for shaders that declare their
			// sampler that way. viewinfo keeps this view type afterwards.
			viewinfo.viewType = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
			GPUDevice::CheckVkResult(vkCreateImageView(device->device, &viewinfo, nullptr, &core->cubearrayview));
		}
		return true;
	}

	bool RenderTexture::Initialize(int32_t type, int32_t format, int32_t width, int32_t height, int32_t depth, int32_t samples, bool mipmaps, int32_t layers, int32_t flags, int32_t filter, int32_t miplevels)
	{
		samplecount = samples;
		this->flags = flags;
		Assert(layers > 0);
		Assert(type == TEXTURE_2D || type == TEXTURE_3D || type == TEXTURE_CUBE);
		Assert(width >= 1 && height >= 1 && depth >= 1);
		clampu = (flags & FLAG_CLAMPU) != 0;
		clampv = (flags & FLAG_CLAMPV) != 0;
		clampw = (flags & FLAG_CLAMPW) != 0;
		shadow = (flags & FLAG_SHADOW) != 0;

		auto owner = manager.lock();
		Assert(owner != nullptr && owner->device != nullptr);
		device = owner->device;
		// The placeholders are resolved in this order. A 0 becomes the swapchain's format; if that
		// is 0 as well, the device's float surface format is tried, and a 0 left after that makes
		// Initialize return false further down.
		if (format == TEXTURE_DEPTH) format = device->depthformat;
		if (format == TEXTURE_DEFAULT_COLOR || format == 0) format = device->swapchaintemplate.imageFormat;
		if (format == FORMAT_FLOAT_SURFACE || format == 0) format = device->floatsurfaceformat;

		// A slot other than -1 marks a finished or begun initialization. A call that returned
		// false for want of a format took no slot, so it may be repeated.
		if (core->slot != -1) RuntimeError(VulkanMessages::TextureAlreadyInitialized);

		this->type = type;
		size = iVec3(width, height, depth);
		this->mipmaps = mipmaps;
		this->format = format;
		this->layers = layers;
		// Cleared first, because CountMipmaps returns a stored count instead of computing one.
		this->miplevels = 0;
		this->miplevels = CountMipmaps();
		// The argument overrides the computed count even when mipmaps is false: there CountMipmaps
		// gives 1, but an argument of 4 makes 4 levels.
		if (miplevels > 0) this->miplevels = miplevels;
		const bool storage = (flags & FLAG_STORAGE) != 0;

		imageinfo = VkImageCreateInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
		// Vulkan allows cube views only on an image created with this flag.
		imageinfo.flags = type == TEXTURE_CUBE ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
		imageinfo.imageType = type == TEXTURE_3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
		imageinfo.format = VkFormat(format);
		imageinfo.extent = {uint32_t(width), uint32_t(height), uint32_t(depth)};
		imageinfo.mipLevels = uint32_t(this->miplevels);
		imageinfo.arrayLayers = uint32_t(std::max(layers, 1));
		// Vulkan's sample count bits have the value of the count itself, so 4 can be cast
		// directly; 0 becomes 1.
		imageinfo.samples = VkSampleCountFlagBits(std::max(samples, 1));
		imageinfo.tiling = VK_IMAGE_TILING_OPTIMAL;
		imageinfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
		if (storage) imageinfo.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
		if ((flags & FLAG_ATTACHMENT) != 0)
		{
			// The whole "or" is the test of the conditional: depth and stencil formats get the
			// depth-stencil usage, other formats the colour usage.
			imageinfo.usage |= IsDepthFormat(format) || format == VK_FORMAT_S8_UINT ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
			attachment = true;
		}
		imageinfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
		// Leaves before a slot or an image is taken, so there is nothing to give back.
		if (format == 0) return false;
		if (imageinfo.samples != VK_SAMPLE_COUNT_1_BIT)
		{
			// Devices support only some sample counts per format (lavapipe: 1 and 4): take the
			// smallest supported count at least the one asked for, else the largest there is.
			VkImageFormatProperties properties{};
			VkSampleCountFlags supported = VK_SAMPLE_COUNT_1_BIT;
			// If the query fails, only a count of 1 remains to choose from.
			if (vkGetPhysicalDeviceImageFormatProperties(device->physicaldevice, imageinfo.format, imageinfo.imageType, imageinfo.tiling, imageinfo.usage, imageinfo.flags, &properties) == VK_SUCCESS) supported = properties.sampleCounts;
			VkSampleCountFlagBits chosen = VK_SAMPLE_COUNT_1_BIT;
			// Runs from 64 down to 1, so later matches are smaller. With 1 and 4 supported, asking
			// for 2 takes 4, since 4 >= 2. Asking for 8 also takes 4, because chosen is still 1 at
			// that point, and the later 1 does not replace it.
			for (uint32_t count = VK_SAMPLE_COUNT_64_BIT; count >= VK_SAMPLE_COUNT_1_BIT; count >>= 1)
			{
				if ((supported & count) == 0) continue;
				if (count >= uint32_t(imageinfo.samples) || chosen == VK_SAMPLE_COUNT_1_BIT) chosen = VkSampleCountFlagBits(count);
			}
			imageinfo.samples = chosen;
			// From here samplecount holds the count the image really gets, which may differ from
			// the one asked for.
			samplecount = int32_t(chosen);
		}

		// The kind is chosen, and a cube of an integer format refused, before anything is made.
		const Core::RendererSettings& settings = Core::GetRendererSettings();
		Kind kind{RenderingThreadManager::TEXTURELIST_2D, settings.maxtextures, VulkanMessages::TooMany2D};
		if (type == TEXTURE_2D)
		{
			// The first match decides, so the order matters: a shadow texture goes to the shadow
			// list even with the storage flag, and a storage texture of an integer format goes to
			// the 2D list, not an integer one.
			if (shadow)
				kind = {RenderingThreadManager::TEXTURELIST_SHADOW, settings.maxshadowmaps, VulkanMessages::TooManyShadowmaps};
			else if (storage)
				kind = {RenderingThreadManager::TEXTURELIST_2D, settings.maxtextures, VulkanMessages::TooMany2D, true};
			else if (IsUnsignedInteger(format))
				kind = {RenderingThreadManager::TEXTURELIST_UINTEGER, settings.maxuintegertextures, VulkanMessages::TooManyUInteger};
			else if (IsSignedInteger(format))
				kind = {RenderingThreadManager::TEXTURELIST_INTEGER, settings.maxintegertextures, VulkanMessages::TooManyInteger};
			else if (samples != 0)
				kind = {RenderingThreadManager::TEXTURELIST_2DMS, Core::FixedLimit32, VulkanMessages::TooMany2DMS};
		}
		else if (type == TEXTURE_CUBE)
		{
			if (IsUnsignedInteger(format) || IsSignedInteger(format)) RuntimeError(VulkanMessages::IntegerCubemap);
			if (shadow)
				kind = {RenderingThreadManager::TEXTURELIST_CUBESHADOW, settings.maxcubeshadowmaps, VulkanMessages::TooManyCubeShadowmaps};
			else if (storage)
				kind = {RenderingThreadManager::TEXTURELIST_CUBE, Core::FixedLimit128, VulkanMessages::TooManyStorageCubemaps};
			else
				kind = {RenderingThreadManager::TEXTURELIST_CUBE, settings.maxcubemaps, VulkanMessages::TooManyCubemaps};
		}
		else
		{
			if (storage)
				kind = {RenderingThreadManager::TEXTURELIST_VOLUME, settings.maxvolumetextures, VulkanMessages::TooManyStorageVolumes, true};
			else
				kind = {RenderingThreadManager::TEXTURELIST_VOLUME, settings.maxvolumetextures, VulkanMessages::TooManyVolumes};
		}

		// The slot is taken before the image is made, so a full list costs no memory. Every
		// index the texture holds must lie inside its list, and on the full path inside the
		// kind's limit; a refused texture keeps no slot.
		auto& list = owner->texturelists[kind.list];
		// A 2D storage texture of 256 x 256 with a full mip chain takes 9 slots, slot to slot + 8,
		// while a storage cube takes one.
		const int32_t count = kind.perlevel ? this->miplevels : 1;
		const int32_t slot = owner->textureslots[kind.list]->AllocateIDs(count);
		// The last index counts, not just the first: in a list of 1000, slot 995 with 9 levels
		// would end at 1004 and is refused. The sum is made in 64 bits so it cannot overflow.
		const bool outside = slot < 0 || int64_t(slot) + count > int64_t(list.size());
		if (outside || (device->fullpath && slot >= kind.limit))
		{
			owner->textureslots[kind.list]->FreeIDs(slot);
			RuntimeError(kind.message);
		}
		// The core gets the slot together with its allocator, count and list before the image
		// exists. From here on a further Initialize is refused, even if a later step fails.
		core->device = device;
		core->slotallocator = owner->textureslots[kind.list];
		core->slot = slot;
		core->slotcount = count;
		core->list = kind.list;

		// Once core->image is set, the checks in SetPixels and SetSubPixels pass and SetSampler
		// changes the sampler at once.
		GPUDevice::CheckVkResult(device->allocator->CreateImage(imageinfo, GPUMemoryAllocator::GPU_ONLY, core->image, core->allocation));
		vkGetImageMemoryRequirements(device->device, core->image, &memoryrequirements[0]);

		CreateViews();

		// Rendering into a texture or writing it from a shader addresses one mip level at a time,
		// so each level of each layer gets its own view. A volume has a single layer, and its
		// views span the whole depth of the level.
		if (attachment || storage)
		{
			VkImageViewCreateInfo subresource = viewinfo;
			subresource.viewType = type == TEXTURE_3D ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
			const int32_t viewlayers = type == TEXTURE_3D ? 1 : layers;
			for (int32_t layer = 0; layer < viewlayers; ++layer)
			{
				for (int32_t level = 0; level < this->miplevels; ++level)
				{
					subresource.subresourceRange.baseMipLevel = uint32_t(level);
					subresource.subresourceRange.levelCount = 1;
					subresource.subresourceRange.baseArrayLayer = uint32_t(layer);
					subresource.subresourceRange.layerCount = 1;
					VkImageView view = VK_NULL_HANDLE;
					GPUDevice::CheckVkResult(vkCreateImageView(device->device, &subresource, nullptr, &view));
					// Levels run fastest, so a view sits at layer * miplevels + level: in a cube
					// with 3 levels, layer 2 at level 1 is entry 7.
					core->subresourceviews.push_back(view);
				}
			}
			// An attachment view may hold only one mip level, so rendering to all layers at once
			// needs this extra view of level 0. With a single level the main view already covers
			// just that.
			if (attachment && viewlayers > 1 && this->miplevels > 1)
			{
				subresource.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
				subresource.subresourceRange.baseMipLevel = 0;
				subresource.subresourceRange.levelCount = 1;
				subresource.subresourceRange.baseArrayLayer = 0;
				subresource.subresourceRange.layerCount = uint32_t(viewlayers);
				GPUDevice::CheckVkResult(vkCreateImageView(device->device, &subresource, nullptr, &core->levelzeroview));
			}
		}

		// Stored before ChooseSampler, which reads the filter, the clamps, the format and the mip
		// count from the members.
		this->filter = filter;
		core->sampler = ChooseSampler();

		// Entered last, so whoever walks the list finds a texture with its image, views and
		// sampler in place. Only the first slot gets the entry, also when several were taken.
		list[slot] = std::static_pointer_cast<RenderTexture>(SharedFromThis());
		owner->descriptorsdirty = true;
		return true;
	}

	VkSampler RenderTexture::ChooseSampler()
	{
		// Filters are small Vulkan numbers (nearest, linear, cubic): the key keeps them apart
		// from the clamp bits.
		const uint32_t key = (uint32_t(filter) << 3) | (clampu ? 1u : 0u) | (clampv ? 2u : 0u) | (clampw ? 4u : 0u);
		// Linear (1) with u and w clamped gives 8 + 1 + 4 = 13. The key holds the filter asked
		// for, not the one finally used, so a cubic request that falls back to linear has its own
		// entry beside plain linear.
		if (auto found = core->samplers.find(key); found != core->samplers.end()) return found->second;
		VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
		VkFilter chosen = VkFilter(filter);
		// Cubic filtering depends on the device and the format; linear stands in where it is
		// missing. The integer test comes after this, so nearest wins for those formats whatever
		// was asked.
		if (chosen == VK_FILTER_CUBIC_EXT && !device->cubicformats[VkFormat(format)]) chosen = VK_FILTER_LINEAR;
		// Integer formats cannot be filtered.
		if (IsUnsignedInteger(format) || IsSignedInteger(format)) chosen = VK_FILTER_NEAREST;
		sampler.magFilter = chosen;
		sampler.minFilter = chosen;
		sampler.mipmapMode = chosen == VK_FILTER_NEAREST ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
		sampler.addressModeU = clampu ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_REPEAT;
		sampler.addressModeV = clampv ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_REPEAT;
		sampler.addressModeW = clampw ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_REPEAT;
		// Vulkan normally filters across cube faces and ignores the address modes. Clamping on all
		// three axes asks for edges kept within each face, which only this flag gives, and only on
		// devices that have it.
		if (type == TEXTURE_CUBE && clampu && clampv && clampw && device->nonseamlesscubemap) sampler.flags = VK_SAMPLER_CREATE_NON_SEAMLESS_CUBE_MAP_BIT_EXT;
		sampler.mipLodBias = 0.0f;
		// Not for depth comparisons: a shadow lookup's coordinates jump where a cube light's faces
		// meet and stretch on surfaces the light grazes, and an anisotropic footprint there takes
		// in texels far from the point, drawing dark lines along the face seams and bands across
		// wide cascades.
		sampler.anisotropyEnable = device->enabledfeatures.samplerAnisotropy && chosen != VK_FILTER_NEAREST && !shadow ? VK_TRUE : VK_FALSE;
		sampler.maxAnisotropy = sampler.anisotropyEnable ? 4.0f : 1.0f;
		sampler.compareEnable = shadow ? VK_TRUE : VK_FALSE;
		// A shadow lookup passes when its reference depth is at most the stored depth.
		sampler.compareOp = shadow ? VK_COMPARE_OP_LESS_OR_EQUAL : VK_COMPARE_OP_ALWAYS;
		sampler.minLod = 0.0f;
		// The last level is miplevels - 1, so this bound cuts none off: 9 levels end at 8, below
		// 9.
		sampler.maxLod = float(this->miplevels);
		sampler.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
		sampler.unnormalizedCoordinates = VK_FALSE;
		VkSampler made = VK_NULL_HANDLE;
		GPUDevice::CheckVkResult(vkCreateSampler(device->device, &sampler, nullptr, &made));
		core->samplers[key] = made;
		return made;
	}

	// Values given before Initialize do not last: Initialize sets the clamps from its flags and
	// the filter from its argument.
	void RenderTexture::SetSampler(bool u, bool v, bool w, int32_t newfilter)
	{
		clampu = u;
		clampv = v;
		clampw = w;
		filter = newfilter;
		// Before Initialize there is nothing to sample: Initialize makes the sampler.
		if (core->image == VK_NULL_HANDLE || device == nullptr) return;
		const VkSampler chosen = ChooseSampler();
		// ChooseSampler returns the same handle for the same settings, so repeating them costs no
		// descriptor update.
		if (chosen == core->sampler) return;
		core->sampler = chosen;
		// The descriptors hold the sampler they were written with.
		if (auto owner = manager.lock()) owner->descriptorsdirty = true;
	}

	// Only queues. The buffer is shared, not copied, so its bytes must stay unchanged until the
	// upload. A larger buffer than the level needs is accepted.
	bool RenderTexture::SetPixels(std::shared_ptr<Buffer> data, int32_t level, int32_t layer)
	{
		Assert(data != nullptr && data->GetSize() > 0);
		Assert(core->image != VK_NULL_HANDLE);
		Assert(level >= 0 && level < miplevels && layer >= 0 && layer < layers);
		Assert(data->GetSize() >= GetMipDataSize(level));
		// Takes the manager's current device, if there is one, so the texture joins that device's
		// upload queue.
		if (auto owner = manager.lock())
		{
			if (owner->device) device = owner->device;
		}
		// A second call for the same level and layer replaces data still waiting.
		pendingdata[level][layer] = data;
		device->uploadtextures.insert(std::static_pointer_cast<RenderTexture>(SharedFromThis()));
		// Means given, not uploaded: IsComplete can be true while the data still waits.
		datagiven[{level, layer}] = true;
		return true;
	}

	// Leaves datagiven alone, so regions written this way do not count for IsComplete.
	void RenderTexture::SetSubPixels(std::shared_ptr<Pixmap> pixmap, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t level, int32_t layer)
	{
		Assert(pixmap != nullptr && pixmap->pixels != nullptr);
		// The copy moves raw texels without converting them, so both formats must match.
		if (pixmap->format != format) RuntimeError(VulkanMessages::SubPixelsFormat);
		Assert(core->image != VK_NULL_HANDLE);
		Assert(level >= 0 && level < miplevels && layer >= 0 && layer < layers);
		Assert(width >= 1 && height >= 1);
		Assert(sx >= 0 && sy >= 0 && int64_t(sx) + width <= pixmap->size.x && int64_t(sy) + height <= pixmap->size.y);
		// Against the level written, not level 0: a copy past the level's edge would write outside
		// the image.
		Assert(dx >= 0 && dy >= 0 && int64_t(dx) + width <= GetMipWidth(level) && int64_t(dy) + height <= GetMipHeight(level));
		const int32_t block = pixmap->blocksize;
		if (block > 1)
		{
			// Block formats copy whole blocks: the region starts on a block and ends on one or on
			// the level's edge.
			Assert(sx % block == 0 && sy % block == 0 && dx % block == 0 && dy % block == 0);
			// With blocks of 4 on a level 10 wide, a width of 2 is allowed at dx 8, where it ends
			// on the edge, but not at dx 4.
			Assert((width % block == 0 || dx + width == GetMipWidth(level)) && (height % block == 0 || dy + height == GetMipHeight(level)));
		}
		SubRegionUpload upload;
		upload.texture = std::static_pointer_cast<RenderTexture>(SharedFromThis());
		// Holds the pixel buffer, not the pixmap; the buffer is shared and must not change before
		// the copy.
		upload.pixels = pixmap->pixels;
		// The region is one slice deep and its offset has z 0, so in a volume only the first slice
		// can be written.
		upload.extent = iVec3(width, height, 1);
		upload.rowlength = pixmap->blocks.x;
		upload.level = level;
		upload.layer = layer;
		upload.sourcex = sx;
		upload.sourcey = sy;
		upload.offset = iVec3(dx, dy, 0);
		// Regions are appended, so overlapping ones stay in the order of the calls.
		device->subregionuploads.push_back(std::move(upload));
	}

	// Needs the device Initialize stored. Faces collect in a set, so asking twice for one face
	// before the rebuild counts once.
	void RenderTexture::QueueMipmaps(int32_t face)
	{
		device->mipmaptextures.insert(std::static_pointer_cast<RenderTexture>(SharedFromThis()));
		changedfaces.insert(face);
	}
}
