#pragma once

// Texts the Vulkan device layer raises, prints or hands to the main thread, each kept once here.

namespace Orvex::VulkanMessages
{
	// Device start-up failures a user's machine can cause: sent to the main thread as event 39.
	inline constexpr char16_t IncompatibleDriver[] = u"Cannot find a compatible Vulkan ICD";
	inline constexpr char16_t CreateInstanceFailed[] = u"CreateInstance() failed (";
	inline constexpr char16_t CreateInstanceFailedEnd[] = u")";
	inline constexpr char16_t RequiredExtension[] = u"Required device extension ";
	inline constexpr char16_t RequiredExtensionEnd[] = u"not found.";
	inline constexpr char16_t DeviceNotFound[] = u"Device not found.";
	inline constexpr char16_t MultiviewViewCount[] = u"maxMultiviewViewCount must be at leat 6";

	// Unmet requirements and failed calls: raised.
	inline constexpr char16_t VulkanRequired[] = u"Vulkan 1.3 is required.";
	inline constexpr char16_t TessellationPatch[] = u"Hardware must support at least 4 tesselation patch points.";
	inline constexpr char16_t PushConstantsTooSmall[] = u"Max push constants size is too small (";
	inline constexpr char16_t PushConstantsTooSmallEnd[] = u")";
	inline constexpr char16_t NoDepthFormat[] = u"No supported depth image format found.";
	inline constexpr char16_t VulkanError[] = u"Vulkan error :";
	inline constexpr char MemoryTypeNotFound[] = "failed to find suitable memory type!";

	// Printed.
	inline constexpr char16_t FallbackPath[] = u"Warning: Not enough shader samplers. Using fallback render path.";
	// A validation message that the passes' draws outside dynamic rendering produce on some layers
	// and that says nothing about our use: ignored.
	inline constexpr char IgnoredValidation[] = "The Vulkan spec states: If pipeline is a graphics pipeline, this command has been called inside a render pass instance started with vkCmdBeginRendering";
	inline constexpr char ValidationPrefix[] = "Vulkan validation: ";
}

namespace Orvex::VulkanMessages
{
	// Command buffers and render textures: raised.
	inline constexpr char16_t IncorrectImageLayout[] = u"Incorrect image layout.";
	inline constexpr char16_t UnsupportedLayoutTransition[] = u"Unsupported layout transition.";
	inline constexpr char16_t TextureAlreadyInitialized[] = u"Texture is already initialized.";
	inline constexpr char16_t IntegerCubemap[] = u"Cubemaps with integer image formats are not allowed.";
	inline constexpr char16_t SubPixelsFormat[] = u"Error: Pixmap format in Texture::SetSubPixels() must match texture.";
	inline constexpr char16_t TooMany2D[] = u"Too many 2D textures.";
	inline constexpr char16_t TooManyShadowmaps[] = u"Too many 2D shadow map textures.";
	inline constexpr char16_t TooManyUInteger[] = u"Too many unsigned integer textures.";
	inline constexpr char16_t TooManyInteger[] = u"Too many integer textures.";
	inline constexpr char16_t TooMany2DMS[] = u"Too many 2DMS textures.";
	inline constexpr char16_t TooManyCubemaps[] = u"Too many cubemap textures.";
	inline constexpr char16_t TooManyStorageCubemaps[] = u"Too many storage cubemap textures.";
	inline constexpr char16_t TooManyCubeShadowmaps[] = u"Too many cube shadowmap textures.";
	inline constexpr char16_t TooManyVolumes[] = u"Too many volume textures.";
	inline constexpr char16_t TooManyStorageVolumes[] = u"Too many storage volume textures.";
}

namespace Orvex::VulkanMessages
{
	// Render contexts: raised.
	inline constexpr char16_t SurfaceNotSupported[] = u"Surface not supported.";
	inline constexpr char16_t FenceWaitFailed[] = u"vkWaitForFences returned error ";
	inline constexpr char FrameSyncFailed[] = "failed to create synchronization objects for a frame!";
}
