#pragma once

// Texts the asset kinds print, each kept once here.

namespace Orvex::AssetsMessages
{
	// Followed by a blank and the path in double quotes.
	inline constexpr char16_t LoadingTexture[] = u"Loading texture";
	inline constexpr char16_t FailedToLoadTexture[] = u"Error: Failed to load texture";
	inline constexpr char16_t DeletingTexture[] = u"Deleting texture";
	inline constexpr char16_t CubeLayers[] = u"Error: Texture type TEXTURE_CUBE must have 6 layers";
	inline constexpr char16_t MipmapChainSize[] = u"Error: Mipmap chain is incorrect size and TEXTURE_GENMIPMAPS is not included in texture flags.";
	inline constexpr char16_t MipmapIncorrectSize[] = u"Mipmap is incorrect size.";
	inline constexpr char16_t CompressedTooSmall[] = u"Compressed image formats cannot be smaller than 4x4";
	inline constexpr char16_t PixmapFormatMismatch[] = u"Pixmap format does not match texture format";
	inline constexpr char16_t PixmapSizeMismatch[] = u"Pixmap size does not match mipmap size";
	inline constexpr char16_t SubPixelsFormat[] = u"Error: Pixmap format in Texture::SetSubPixels() must match texture.";
	inline constexpr char16_t IndexOutOfRange[] = u"Index out of range.";
	inline constexpr char16_t ResizableFramebuffer[] = u"Error: Cannot create a framebuffer on a resizable window when multithreading is enabled.";
	inline constexpr char16_t ReloadWhileBound[] = u"Error: Texture can't be reloaded because it is currently bound to a buffer.";
	// Sounds: the path follows in double quotes (and "..." after loading).
	inline constexpr char16_t LoadingSound[] = u"Loading sound";
	inline constexpr char16_t FailedToLoadSound[] = u"Error: Failed to load sound";
	inline constexpr char16_t DeletingSound[] = u"Deleting sound";
	inline constexpr char16_t NoSoundDevice[] = u"Error: Failed to initialize sound device.";
	inline constexpr char16_t NoSoundContext[] = u"Failed to initialize sound context.";
	inline constexpr char16_t NoHRTFs[] = u"Error: No HRTFs found";
	// Followed by the device's error text on a line of its own.
	inline constexpr char16_t DeviceResetFailed[] = u"Error: Failed to reset sound device";
	inline constexpr char16_t UsingStandardReverb[] = u"Using Standard Reverb";
	// On standard error, followed by the library's error text.
	inline constexpr char16_t OpenALErrorPrefix[] = u"OpenAL error: ";
	// Audio filters: the path follows in double quotes.
	inline constexpr char16_t LoadingAudioFilter[] = u"Loading audio filter";
	inline constexpr char16_t DeletingAudioFilter[] = u"Deleting audio filter";
	// Shader modules, families and post effects: the path follows in double quotes.
	inline constexpr char16_t LoadingShaderModule[] = u"Loading shader module";
	inline constexpr char16_t FailedToLoadShaderModule[] = u"Error: Failed to load shader module";
	inline constexpr char16_t LoadingShaderFamily[] = u"Loading shader family";
	inline constexpr char16_t FailedToLoadShaderFamily[] = u"Error: Failed to load shader family";
	inline constexpr char16_t DeletingShaderFamily[] = u"Deleting shader family";
	inline constexpr char16_t ShaderFamilyCopy[] = u"Shader families cannot be copied";
	inline constexpr char16_t LoadingPostEffect[] = u"Loading posteffect";
	// Followed by the quoted path and a full stop.
	inline constexpr char16_t FailedToLoadPostEffect[] = u"Error: Failed to load posteffect";
	// Followed by the value and ")".
	inline constexpr char16_t ColorAttachmentOutOfRange[] = u"Error: Color attachment index out of range (";
	inline constexpr char16_t SamplerOutOfRange[] = u"Error: Sampler index out of range (";
	// Followed by the name in double quotes.
	inline constexpr char16_t UnknownSampler[] = u"Error: Unknown sampler";
	// A post-effect entry of a type its key does not take; followed by the JSON type's name.
	inline constexpr char16_t PostEffectNumberType[] = u"Error: type must be number, but is ";
	inline constexpr char16_t PostEffectStringType[] = u"Error: type must be string, but is ";
	// Materials: the path follows in double quotes (and a full stop after the failure line).
	inline constexpr char16_t LoadingMaterial[] = u"Loading material";
	inline constexpr char16_t FailedToLoadMaterial[] = u"Error: Failed to load material";
	inline constexpr char16_t DeletingMaterial[] = u"Deleting material";
	inline constexpr char16_t MaterialSlotOutOfRange[] = u"Texture index out of range";
	inline constexpr char16_t MaterialGetSlotOutOfRange[] = u"Texture index out of range.";
	inline constexpr char16_t MaterialColorSize[] = u"Warning: Color attribute must be size 4.";
	inline constexpr char16_t MaterialEmissionSize[] = u"Warning: Emission attribute must be size 3.";
	// Fonts: the path follows in double quotes.
	inline constexpr char16_t LoadingFont[] = u"Loading font";
	inline constexpr char16_t FailedToLoadFontFile[] = u"Error: Failed to load font";
	inline constexpr char16_t DeletingFont[] = u"Deleting font";
	// Followed by FreeType's error code and ").".
	inline constexpr char16_t FreeTypeInitFailed[] = u"Error: failed to initialize FreeType (";
	inline constexpr char16_t FailedToLoadFont[] = u"Error: Failed to load font.";
	inline constexpr char16_t FontSizeFailed[] = u"Error: Error setting font size.";
	// Followed by the atlas side and ") is too big to create.".
	inline constexpr char16_t FontAtlasTooBig[] = u"Font texture atlas size (";
	inline constexpr char16_t FontAtlasTooBigEnd[] = u") is too big to create.";
}
