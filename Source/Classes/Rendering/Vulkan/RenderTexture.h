#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "../../Math/iVec3.h"

namespace Orvex
{
	class Buffer;
	class Pixmap;
}

namespace Orvex::Render
{
	class GPUDevice;
	class RenderTextureCore;
	class RenderingThreadManager;

	// The render thread's side of a texture: a Vulkan image with views and a sampler, a slot in its
	// kind's texture list (its index for shaders), the data waiting for upload and the layout each
	// mip level and layer was last moved to. Render thread only.
	class RenderTexture : public Object
	{
	public:
		// Creation flags of Initialize.
		static constexpr int32_t FLAG_ATTACHMENT = 0x01;
		static constexpr int32_t FLAG_CLAMPU = 0x04;
		static constexpr int32_t FLAG_CLAMPV = 0x08;
		static constexpr int32_t FLAG_CLAMPW = 0x10;
		static constexpr int32_t FLAG_SHADOW = 0x20;
		static constexpr int32_t FLAG_STORAGE = 0x40;
		// The float surface format of the device (the depth and colour defaults are TEXTURE_DEPTH
		// and TEXTURE_DEFAULT_COLOR).
		static constexpr int32_t FORMAT_FLOAT_SURFACE = -1003;

		std::shared_ptr<RenderTextureCore> core;
		// Shows the default texture of its kind in the global descriptor set.
		bool disabled = false;
		std::array<int32_t, 4> swizzle{};
		// As given to Initialize; 0 means single-sampled.
		int32_t samplecount = 1;
		// Faces whose mip chain must be built again.
		std::set<int32_t> changedfaces;
		VkImageCreateInfo imageinfo{};
		// Data has reached the image; until then the slot shows the default texture.
		bool ready = false;
		int32_t type = 0;
		int32_t format = 0;
		bool clampu = false;
		bool clampv = false;
		bool clampw = false;
		int32_t clampextra = 1;
		// The VkFilter of the sampler, as Initialize or SetSampler last gave it.
		int32_t filter = 0;
		bool mipmaps = false;
		iVec3 size;
		int32_t flags = 0;
		int32_t layers = 1;
		std::shared_ptr<GPUDevice> device;
		// Data given and not yet uploaded: level, then layer.
		std::map<int32_t, std::map<int32_t, std::shared_ptr<Buffer>>> pendingdata;
		// Last layout of each level, then layer.
		std::map<int32_t, std::map<int32_t, VkImageLayout>> layouts;
		std::map<int32_t, VkMemoryRequirements> memoryrequirements;
		int32_t miplevels = 0;
		bool shadow = false;
		bool attachment = false;
		VkImageViewCreateInfo viewinfo{};
		// (level, layer) pairs that received data.
		std::map<std::pair<int32_t, int32_t>, bool> datagiven;

		explicit RenderTexture(std::shared_ptr<RenderingThreadManager> manager);
		~RenderTexture() override;

		// Every level of every layer received data through SetPixels.
		virtual bool IsComplete();
		virtual VkImage GetImage();
		virtual bool CreateViews();
		// Marks the global descriptor data out of date.
		virtual void Invalidate();
		virtual VkImageAspectFlags GetAspect();
		virtual int32_t CountMipmaps();
		// type TEXTURE_2D, TEXTURE_3D or TEXTURE_CUBE; format a VkFormat number or one of the
		// device's formats (TEXTURE_DEPTH, TEXTURE_DEFAULT_COLOR or 0, FORMAT_FLOAT_SURFACE);
		// samples 0 for single-sampled; filter a VkFilter; miplevels above 0 fixes the count.
		// False when no format is left; raises "Texture is already initialized." on a second call
		// and the kind's message when its list is full.
		virtual bool Initialize(int32_t type, int32_t format, int32_t width, int32_t height, int32_t depth, int32_t samples, bool mipmaps, int32_t layers, int32_t flags, int32_t filter, int32_t miplevels = 0);
		virtual void SetClamp(bool u, bool v, bool w, int32_t extra);
		// Stores the clamps and the filter; an initialised texture samples with them from the
		// next descriptor write on. Samplers it used before stay until the texture goes, since a
		// frame in flight may still read through them.
		virtual void SetSampler(bool u, bool v, bool w, int32_t filter);
		// Queues data (at least the level's bytes) for one level and layer.
		virtual bool SetPixels(std::shared_ptr<Buffer> data, int32_t level, int32_t layer);
		// Queues a region of a pixmap of the texture's format, written at (dx, dy) of the level.
		virtual void SetSubPixels(std::shared_ptr<Pixmap> pixmap, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx, int32_t dy, int32_t level, int32_t layer);
		virtual int32_t GetMipWidth(int32_t level);
		virtual int32_t GetMipHeight(int32_t level);
		virtual int32_t GetMipDepth(int32_t level);
		virtual uint64_t GetMipDataSize(int32_t level);
		// The recorded layout; UNDEFINED (recorded) for a subresource not yet seen.
		virtual VkImageLayout GetLayout(int32_t level, int32_t layer);
		// Asks for the face's mip chain to be built again.
		virtual void QueueMipmaps(int32_t face);

	private:
		std::weak_ptr<RenderingThreadManager> manager;

		// The sampler of the stored clamps and filter, made once per combination.
		VkSampler ChooseSampler();
	};

	// A region of a pixmap waiting to be copied into a texture.
	struct SubRegionUpload
	{
		std::shared_ptr<RenderTexture> texture;
		std::shared_ptr<Buffer> pixels;
		iVec3 extent;
		// The pixmap's row length in storage elements.
		int32_t rowlength = 0;
		int32_t level = 0;
		int32_t layer = 0;
		int32_t sourcex = 0;
		int32_t sourcey = 0;
		iVec3 offset;
	};

	// The image aspect of a format: depth, stencil, both, or colour.
	VkImageAspectFlags FormatAspect(int32_t format);
}
