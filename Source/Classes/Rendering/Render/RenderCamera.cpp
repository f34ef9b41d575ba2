/*
 * Keeps the render thread's state of a camera: its settings, its projections, its intermediate
 * images and the record of floats the shaders read. Setters store a value here and, where culling
 * needs it too, post the same change to the camera's culling twin, which is not written directly
 * once it is shared. PrepareRenderTargets works out which images the post effects, refraction and
 * multisampling need and makes or reuses them. UpdateProjection derives the matrices from range,
 * zoom and viewport, and UpdateRecord then packs them with the settings, so a changed setting
 * shows in the matrices only after UpdateProjection has run.
 */
#include "RenderCamera.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <tuple>

#include <vulkan/vulkan_core.h>

#include "../../Files/Buffer.h"
#include "../../Pixmap/TextureFormat.h"
#include "../Culling/CameraVisibilityList.h"
#include "../Culling/CullingBuffer.h"
#include "../Culling/CullingCamera.h"
#include "../Vulkan/GPUDevice.h"
#include "../Vulkan/RenderBuffer.h"
#include "../Vulkan/RenderTexture.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderLight.h"
#include "RenderMaterial.h"
#include "RenderPostEffect.h"
#include "RenderWorld.h"

namespace Orvex::Render
{
	namespace
	{
		// Cameras and lights are made on the main thread; atomic all the same, so a camera made
		// elsewhere (tests, tools) cannot share a serial.
		std::atomic<uint64_t> RenderCameraSerials{0};

		// Byte offsets of the camera words in the instance record.
		constexpr int32_t RenderCameraWord(int32_t offset)
		{
			// Four bytes to a float, so byte offset 64 is element 16.
			return offset / 4;
		}

		void RenderCameraStoreInt(std::vector<float>& record, int32_t offset, int32_t value)
		{
			// Copies the bits instead of converting: the shader reads the word as an integer, and
			// -1 must not arrive as the float -1.0. The record must already reach past offset.
			std::memcpy(&record[size_t(RenderCameraWord(offset))], &value, sizeof(value));
		}

		void RenderCameraStoreFloat(std::vector<float>& record, int32_t offset, float value)
		{
			record[size_t(RenderCameraWord(offset))] = value;
		}

		void RenderCameraStoreMatrix(std::vector<float>& record, int32_t offset, const Mat4& m)
		{
			// Each row takes 16 bytes, so a matrix stored at 192 ends just before the next one at
			// 256.
			const Vec4* rows[4] = {&m.i, &m.j, &m.k, &m.t};
			for (int32_t row = 0; row < 4; ++row)
			{
				const int32_t at = offset + row * 16;
				RenderCameraStoreFloat(record, at, rows[row]->x);
				RenderCameraStoreFloat(record, at + 4, rows[row]->y);
				RenderCameraStoreFloat(record, at + 8, rows[row]->z);
				RenderCameraStoreFloat(record, at + 12, rows[row]->w);
			}
		}

		// Vulkan's clip space: z turned to look down -z, then y pointing down, and depth from the
		// boxes' -1 to 1 into Vulkan's 0 to 1 (left at -1 to 1, the nearer half of the range would
		// be clipped: half of what an orthographic camera sees).
		Mat4 RenderCameraClipSpace(const Mat4& m)
		{
			const Mat4 flip(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
			Mat4 result = m * flip;
			result.j = result.j * -1.0f;
			// With w at 1, a depth of -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
			for (Vec4* row : {&result.i, &result.j, &result.k, &result.t}) row->z = 0.5f * row->z + 0.5f * row->w;
			return result;
		}

		// Sampler codes of the built-in images a post effect reads.
		void RenderCameraNoteSampler(RenderCamera& camera, int32_t code)
		{
			// Only ever raises flags, so the caller clears them before going through the effects.
			// Both normal codes share one flag because there is a single normal image.
			switch (code)
			{
			case POSTEFFECT_ALBEDO: camera.needsAlbedo = true; break;
			case POSTEFFECT_NORMAL:
			case POSTEFFECT_TRANSPARENCY_NORMAL: camera.needsNormal = true; break;
			case POSTEFFECT_METALLICROUGHNESS: camera.needsMetallicRoughness = true; break;
			case POSTEFFECT_ZPOSITION: camera.needsZPosition = true; break;
			default: break;
			}
		}

		int32_t RenderCameraScaled(int32_t size, float scale)
		{
			// Rounds to the nearest pixel, halves away from zero: 1921 at scale 0.5 is 960.5 and
			// gives 961.
			return int32_t(std::lround(double(size) * double(scale)));
		}
	}

	bool RenderTextureKey::operator<(const RenderTextureKey& other) const
	{
		// Compares all four fields, so two keys share a cache entry only when size, level count
		// and format all agree.
		return std::tie(width, height, miplevels, format) < std::tie(other.width, other.height, other.miplevels, other.format);
	}

	RenderCamera::RenderCamera()
	{
		classname = "RenderCamera";
		// Counts up before reading, so the first camera gets serial 1. DrawsBefore relies on
		// serials being distinct.
		serial = ++RenderCameraSerials;
		recordBlocks = CAMERARECORDBLOCKS;
		record.assign(size_t(CAMERARECORDBLOCKS * RECORDFLOATS), 0.0f);
		markDirtyOnMatrix = true;
		cullingOption = true;
		cullingcamera = std::make_shared<Culling::CullingCamera>();
		// Not shared with any thread yet.
		cullingcamera->renderId = instanceIndex;
		// The base class's pointer and the typed one refer to the same twin and have to stay in
		// step.
		cullingTwin = cullingcamera;
	}

	RenderCamera::~RenderCamera() = default;

	// Keeps none of its arguments; it only marks the record dirty, and that only on a device with
	// fullpath.
	void RenderCamera::SetPostEffectParameter(int32_t, int32_t, int32_t, const Vec4&)
	{
		const auto manager = GetRenderingThreadManager();
		if (manager && manager->device && manager->device->fullpath) MarkDirty();
	}

	void RenderCamera::OnMatrixChanged() {}

	int32_t RenderCamera::ColorFormat(int32_t format) const
	{
		// Just this one format is checked, and it is returned unchanged when there is no device to
		// ask. The value goes to Vulkan as a VkFormat, so the format constants must carry Vulkan's
		// own numbers.
		if (format != FORMAT_RGBA16_SNORM) return format;
		const auto manager = GetRenderingThreadManager();
		if (!manager || !manager->device) return format;
		VkFormatProperties properties{};
		vkGetPhysicalDeviceFormatProperties(manager->device->physicaldevice, VkFormat(format), &properties);
		// The scene pass blends into the main colour image.
		if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) != 0) return format;
		return FORMAT_RGBA16_FLOAT;
	}

	std::shared_ptr<RenderTexture> RenderCamera::MakeTexture(int32_t format, const iVec2& size, int32_t samples, bool mipmaps, int32_t usage, int32_t miplevels, bool everylevel)
	{
		auto texture = std::make_shared<RenderTexture>(GetRenderingThreadManager());
		texture->Initialize(TEXTURE_2D, format, size.x, size.y, 1, samples, mipmaps, 1, usage, VK_FILTER_LINEAR, miplevels);
		// Every level (or the first only) starts from zeros the size of level 0.
		const uint64_t bytes = texture->GetMipDataSize(0);
		const int32_t levels = everylevel ? texture->miplevels : 1;
		for (int32_t level = 0; level < levels; ++level) texture->SetPixels(CreateBuffer(bytes), level, 0);
		return texture;
	}

	// Callers that attach their own colour images pass 0 for colortextures, as the main and
	// multisample buffers do.
	std::shared_ptr<RenderBuffer> RenderCamera::MakeBuffer(const iVec2& size, int32_t colortextures, bool depth, int32_t samples)
	{
		auto buffer = std::make_shared<RenderBuffer>(GetRenderingThreadManager());
		buffer->Initialize(FORMAT_RGBA16_FLOAT, size.x, size.y, 1, colortextures, depth, samples, false, 1, 0, false);
		return buffer;
	}

	std::shared_ptr<RenderTexture> RenderCamera::CreateCachedTexture(const iVec2& size, int32_t format, int32_t miplevels)
	{
		auto texture = MakeTexture(format, size, 0, miplevels > 1, USAGE_POSTEFFECT, miplevels, true);
		// Replaces an entry with the same key; the earlier texture lives on only while something
		// else holds it.
		textureCache[RenderTextureKey{size.x, size.y, miplevels, format}] = texture;
		return texture;
	}

	void RenderCamera::DropTargets()
	{
		// Frames in flight may still draw into them.
		const auto manager = GetRenderingThreadManager();
		// The wait must come before the resets, since dropping the last reference may free an
		// image the device is still using. targetSize is left to the caller.
		if (manager && manager->device) manager->device->WaitIdle();
		mainBuffer.reset();
		multisampleBuffer.reset();
		multisampleBufferSamples = 0;
		transparencyBuffer.reset();
		postBuffers = {};
		colorCopyTexture.reset();
		metallicRoughnessTexture.reset();
		normalTexture.reset();
		albedoTexture.reset();
		zPositionTexture.reset();
	}

	// Works in a fixed order: collect the effects, find the view size, note which images the
	// effects sample, then make and attach the images. The buffers are remade when the view size
	// changes and otherwise kept from call to call.
	void RenderCamera::PrepareRenderTargets(std::shared_ptr<RenderBuffer> target, std::shared_ptr<Culling::CameraVisibilityList> list)
	{
		// Cleared on every call, as the scan below only sets them and the effects may have changed
		// since.
		postEffectFlagSeen = false;
		needsMetallicRoughness = false;
		needsNormal = false;
		needsZPosition = false;
		needsAlbedo = false;
		gbufferIndex = {-1, -1, -1, -1};
		// Both the culling result and the camera's own switch must ask for refraction.
		const bool transparency = list && list->refraction && refraction;

		const auto manager = GetRenderingThreadManager();
		// A copy, so that putting the global illumination effect in front does not alter the
		// camera's own list and add it again on every call.
		activePostEffects = postEffects;
		if (cascadesEnabled && manager)
		{
			if (auto effect = std::dynamic_pointer_cast<RenderPostEffect>(manager->resourceSlots[RESOURCESLOT_GLOBALILLUMINATION]))
				activePostEffects.insert(activePostEffects.begin(), std::move(effect));
		}

		// The camera's own render target takes precedence over the one passed in.
		const std::shared_ptr<RenderBuffer>& view = renderTarget ? renderTarget : target;
		const iVec2 size = view ? view->size : iVec2(0, 0);
		const bool multisampled = multisampleCount > 1;
		if (!multisampled) multisampleBuffer.reset();
		// Nothing needs an intermediate image here, so the G-buffer indices stay at -1.
		if (activePostEffects.empty() && !transparency && !multisampled && !cascadesEnabled) return;
		if (size.x < 1 || size.y < 1) return;
		// What was made for another view size would be drawn stretched or cut.
		if (size != targetSize)
		{
			// On the first call targetSize is still zero and there is nothing to drop, which saves
			// waiting for the device.
			if (targetSize != iVec2(0, 0)) DropTargets();
			targetSize = size;
		}

		// The refraction effect joins this working list only, so that its samplers and textures
		// are provided for without it becoming one of activePostEffects.
		std::vector<std::shared_ptr<RenderPostEffect>> working = activePostEffects;
		if (transparency && manager)
		{
			if (auto effect = std::dynamic_pointer_cast<RenderPostEffect>(manager->resourceSlots[RESOURCESLOT_REFRACTION])) working.push_back(std::move(effect));
		}

		for (const auto& effect : working)
		{
			if (!effect) continue;
			if (effect->deferIndirectLighting) postEffectFlagSeen = true;
			for (const PostEffectSubpass& subpass : effect->subpasses)
			{
				for (int32_t code : subpass.samplers) RenderCameraNoteSampler(*this, code);
			}
			for (PostEffectTexture& description : effect->textures)
			{
				// Texture sizes are fractions of the view: scales of 0.25 on a 1920 by 1080 view
				// give 480 by 270.
				const RenderTextureKey key{RenderCameraScaled(size.x, description.size.x), RenderCameraScaled(size.y, description.size.y), description.miplevels,
					description.format};
				// A scale that rounds down to no pixels gets no texture.
				if (key.width < 1 || key.height < 1) continue;
				// The texture lives in the effect's own description and is reused while its size
				// fits; the cache holds the same pointer under the key.
				const auto& made = description.renderTexture;
				if (!made || made->size.x != key.width || made->size.y != key.height)
				{
					description.renderTexture = MakeTexture(key.format, iVec2(key.width, key.height), 0, key.miplevels > 1, USAGE_POSTEFFECT, key.miplevels, true);
				}
				textureCache[key] = description.renderTexture;
			}
		}

		// G-buffer attachments from index 1, in the order normal, metallic-roughness, albedo,
		// z-position, to the needed ones only.
		if (needsNormal && mainBuffer && mainBuffer->GetColorAttachmentCount() < 2) mainBuffer.reset();
		// This order is shared by gbufferIndex, images and formats below, and the four must change
		// together.
		const std::array<bool, 4> needed{needsNormal, needsMetallicRoughness, needsAlbedo, needsZPosition};
		int32_t next = 1;
		for (size_t i = 0; i < needed.size(); ++i)
		{
			// Indices are packed without gaps: with only normal and albedo needed, gbufferIndex
			// becomes 1, -1, 2, -1 and next ends at 3.
			if (needed[i]) gbufferIndex[i] = next++;
		}

		if (!mainBuffer)
		{
			// Made with depth but no colour image, because the scene colour attached to slot 0
			// needs its own format and mip levels.
			mainBuffer = MakeBuffer(size, 0, true, 0);
			auto color = MakeTexture(ColorFormat(FORMAT_RGBA16_SNORM), size, 0, true, USAGE_MAINCOLOR, MAINCOLORLEVELS, true);
			mainBuffer->SetColorAttachment(color, 0, 0, 0, 0);
			// Takes format and level count from the colour image, so the two match even where
			// ColorFormat chose the fallback.
			colorCopyTexture = MakeTexture(color->format, size, 0, true, USAGE_MAINCOLOR, color->miplevels, true);
		}

		std::array<std::shared_ptr<RenderTexture>*, 4> images{&normalTexture, &metallicRoughnessTexture, &albedoTexture, &zPositionTexture};
		const std::array<int32_t, 4> formats{ColorFormat(FORMAT_RGBA16_SNORM), FORMAT_RGBA8, FORMAT_RGBA8, FORMAT_RGBA32_FLOAT};
		for (size_t i = 0; i < images.size(); ++i)
		{
			if (!needed[i]) continue;
			// Made when first needed and then kept until DropTargets, so an effect switched off
			// and on again finds its image.
			if (!*images[i]) *images[i] = MakeTexture(formats[i], size, 0, false, USAGE_GBUFFER, 0, false);
		}
		for (size_t i = 0; i < images.size(); ++i)
		{
			if (gbufferIndex[i] >= 0) mainBuffer->SetColorAttachment(*images[i], gbufferIndex[i], 0, 0, 0);
		}
		// An image no longer sampled keeps its texture but is drawn no more.
		for (int32_t slot = next; slot < RenderBuffer::MAXCOLORATTACHMENTS; ++slot)
		{
			if (mainBuffer->colortextures[size_t(slot)]) mainBuffer->SetColorAttachment(nullptr, slot, 0, 0, 0);
		}

		// Has to follow the attaching and detaching above, as it copies the main buffer's slots as
		// they now stand.
		if (multisampled) PrepareMultisampleBuffer(size);

		// The post buffers are made and dropped together, so the first one speaks for the rest.
		if (!postBuffers[0])
		{
			for (auto& buffer : postBuffers) buffer = MakeBuffer(size, 1, false, 0);
		}

		if (transparency)
		{
			if (!transparencyBuffer)
			{
				transparencyBuffer = MakeBuffer(size, 1, true, 0);
				transparencyBuffer->SetColorAttachment(MakeTexture(ColorFormat(FORMAT_RGBA16_SNORM), size, 0, false, USAGE_GBUFFER, 0, false), 1, 0, 0, 0);
			}
			// The G-buffer images are shared.
			const int32_t count = mainBuffer->GetColorAttachmentCount();
			// Starts at 2 because slots 0 and 1 hold the transparency buffer's own images.
			for (int32_t i = 2; i < count; ++i) transparencyBuffer->SetColorAttachment(mainBuffer->colortextures[size_t(i)], i, 0, 0, 0);
		}
	}

	// Needs mainBuffer with its attachments already in place.
	void RenderCamera::PrepareMultisampleBuffer(const iVec2& size)
	{
		// An image's sample count is fixed when it is made, so going from 4 to 8 samples means a
		// new buffer.
		if (multisampleBuffer && multisampleBufferSamples != multisampleCount) multisampleBuffer.reset();
		if (!multisampleBuffer)
		{
			multisampleBuffer = MakeBuffer(size, 0, true, multisampleCount);
			multisampleBufferSamples = multisampleCount;
		}
		// The same formats slot by slot, so every image resolves into its single-sampled twin.
		for (int32_t slot = 0; slot < RenderBuffer::MAXCOLORATTACHMENTS; ++slot)
		{
			const auto& single = mainBuffer->colortextures[size_t(slot)];
			const auto& multi = multisampleBuffer->colortextures[size_t(slot)];
			if (!single)
			{
				if (multi) multisampleBuffer->SetColorAttachment(nullptr, slot, 0, 0, 0);
				continue;
			}
			// Format is the only thing left to compare: a new view size or sample count has
			// already dropped the whole buffer.
			if (multi && multi->format == single->format) continue;
			multisampleBuffer->SetColorAttachment(MakeTexture(single->format, size, multisampleCount, false, USAGE_GBUFFER, 0, false), slot, 0, 0, 0);
		}
	}

	void RenderCamera::SetMultisample(int32_t samples)
	{
		// Takes effect at the next PrepareRenderTargets, where 1 or less means no multisampling.
		multisampleCount = samples;
	}

	void RenderCamera::SetAuxiliaryFlag(bool mode)
	{
		auxiliaryFlag = mode;
	}

	int32_t RenderCamera::GetDistanceLimit()
	{
		return std::max(distanceLimit, secondDistanceLimit);
	}

	void RenderCamera::SetWireframe(bool mode)
	{
		wireframe = mode;
	}

	void RenderCamera::SetFrameReference(std::shared_ptr<Object> object, int32_t slot)
	{
		// A slot out of range is ignored, leaving the stored references as they were.
		if (slot < 0 || slot >= FRAMESLOTS) return;
		frameReferences[size_t(slot)] = object;
	}

	void RenderCamera::SetListAt(const std::vector<std::shared_ptr<Object>>& list, int32_t slot)
	{
		if (slot < 0 || slot >= FRAMESLOTS) return;
		frameLists[size_t(slot)] = list;
	}

	void RenderCamera::SetRefraction(bool mode)
	{
		const auto manager = GetRenderingThreadManager();
		// Without fullpath the call changes nothing on either side, which keeps the camera and its
		// twin in agreement.
		if (!manager || !manager->device || !manager->device->fullpath) return;
		auto twin = cullingcamera;
		// The command captures the twin's shared pointer and not this, so it can still run after
		// the camera is gone. The other setters that post to the twin do the same.
		PostTwin([twin, mode] { twin->SetRefraction(mode); });
		refraction = mode;
	}

	void RenderCamera::SetPostEffects(std::vector<std::shared_ptr<RenderPostEffect>> effects)
	{
		// A light draws its shadow views without post effects.
		if (dynamic_cast<RenderLight*>(this) != nullptr) return;
		postEffects = std::move(effects);
	}

	void RenderCamera::SetGamma(float value)
	{
		gamma = value;
		// Gamma is part of the record, which has to be written again.
		MarkDirty();
	}

	void RenderCamera::SetTessellation(float value)
	{
		tessellation = value;
		// A device without tessellation shaders draws the triangle forms instead of the patches.
		const auto manager = GetRenderingThreadManager();
		// Only the twin gets the lowered value: a request for 8 stays 8 in tessellation while
		// culling is told 0.
		if (value > 0.0f && manager && manager->device && !manager->device->enabledfeatures.tessellationShader) value = 0.0f;
		auto twin = cullingcamera;
		PostTwin([twin, value] { twin->SetTessellation(value); });
	}

	void RenderCamera::Render()
	{
		// Draws nothing itself; clearing the flag makes WantsDrawing ask for a frame.
		rendered = false;
	}

	void RenderCamera::SetForceIntermediate(bool mode)
	{
		forceIntermediate = mode;
	}

	void RenderCamera::SetRealtime(bool mode)
	{
		realtime = mode;
		// Leaving realtime mode asks for one more frame, so the last image shows the current
		// state.
		if (!mode) Render();
	}

	void RenderCamera::SetRenderTarget(std::shared_ptr<RenderBuffer> target, int32_t index)
	{
		renderTarget = std::move(target);
		targetIndex = index;
		// The twin gets a size of its own through the culling thread's batch: the target's own
		// size record is the render thread's to change.
		std::shared_ptr<Culling::CullingBuffer> description;
		if (renderTarget)
		{
			description = std::make_shared<Culling::CullingBuffer>();
			// The size is copied now and does not follow a later resize of the target.
			description->SetSize(renderTarget->size.x, renderTarget->size.y);
		}
		auto twin = cullingcamera;
		PostTwin([twin, description] { twin->SetRenderTarget(description); });
	}

	void RenderCamera::SetCullingOptions(int32_t a, int32_t b, int32_t c)
	{
		// The options go to the twin alone; the render side keeps no copy.
		auto twin = cullingcamera;
		PostTwin([twin, a, b, c] { twin->SetGridSetting(a, b, c); });
	}

	void RenderCamera::SetDepthPrepass(bool mode)
	{
		depthPrepass = mode;
	}

	void RenderCamera::SetClearMode(int32_t mode)
	{
		clearMode = mode;
		auto twin = cullingcamera;
		PostTwin([twin, mode] { twin->SetClearMode(mode); });
	}

	void RenderCamera::SetProjectionMode(int32_t mode)
	{
		// An unchanged mode posts nothing to the twin.
		if (mode == projectionMode) return;
		projectionMode = mode;
		auto twin = cullingcamera;
		PostTwin([twin, mode] { twin->SetProjectionMode(mode); });
	}

	// Builds the view's projection and a second one in pixels. A mode that is neither perspective
	// nor orthographic leaves projection and viewProjection as they were, while the pixel
	// projection is still renewed.
	void RenderCamera::UpdateProjection(std::shared_ptr<RenderBuffer> target)
	{
		const iVec2 targetsize = target ? target->size : iVec2(0, 0);
		// With a viewport set, its width and height shape the view, not the target's.
		const iVec2 area = viewportSet ? iVec2(viewport.z, viewport.w) : targetsize;
		const float width = float(area.x);
		const float height = float(area.y);
		// A height of zero, as with no target and no viewport, gives an aspect of 1 instead of a
		// division by zero.
		const float aspect = height != 0.0f ? width / height : 1.0f;
		const Mat4 view = renderMatrix.Inverse();
		if (projectionMode == PROJECTION_PERSPECTIVE)
		{
			// Half the height of the near plane: at zoom 1 it equals the near distance, a vertical
			// angle of 90 degrees, and at zoom 2 it is half that, about 53 degrees.
			const float b = range.x / zoom;
			Mat4 frustum;
			frustum.MakeFrustum(-b * aspect, b * aspect, -b, b, range.x, range.y);
			projection = RenderCameraClipSpace(frustum);
			viewProjection[0] = projection * view;
		}
		else if (projectionMode == PROJECTION_ORTHOGRAPHIC)
		{
			// At zoom 1 one unit covers one pixel: a width of 800 spans -400 to 400, and at zoom 2
			// only -200 to 200.
			const float o = 1.0f / zoom;
			Mat4 box;
			box.MakeOrtho(-width * 0.5f * o, width * 0.5f * o, height * 0.5f * o, -height * 0.5f * o, -range.x, -range.y);
			projection = RenderCameraClipSpace(box);
			// For a cascade child the camera's view matrix is left out of the product.
			viewProjection[0] = isCascadeChild ? projection : projection * view;
		}
		// The right edge is the width itself, not x + width, as the shaders expect. Pixel rows
		// already grow downward as Vulkan's do (top at -1, like up in the view above): turning y
		// once more would put the viewport upside down and, off the origin, outside clip space.
		const iVec4 screen = viewportSet ? viewport : iVec4(0, 0, targetsize.x, targetsize.y);
		Mat4 pixels;
		pixels.MakeOrtho(float(screen.x), float(screen.z), float(screen.w), float(screen.y), -1.0f, 1.0f);
		screenProjection = RenderCameraClipSpace(pixels);
		// Cancels the y turn made inside RenderCameraClipSpace, which the pixel projection must
		// not have.
		screenProjection.j = screenProjection.j * -1.0f;
		MarkDirty();
	}

	void RenderCamera::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Four zeros switch the viewport off. The old numbers stay in viewport, so viewportSet is
		// what tells whether they apply.
		if (x != 0 || y != 0 || width != 0 || height != 0)
		{
			viewport = iVec4(x, y, width, height);
			viewportSet = true;
		}
		else viewportSet = false;
		auto twin = cullingcamera;
		PostTwin([twin, x, y, width, height] { twin->SetViewport(x, y, width, height); });
	}

	void RenderCamera::SetRange(float nearrange, float farrange)
	{
		range = Vec2(nearrange, farrange);
		auto twin = cullingcamera;
		PostTwin([twin, nearrange, farrange] { twin->SetRange(nearrange, farrange); });
		// The record holds near and far directly, but the matrices keep the old range until
		// UpdateProjection runs.
		MarkDirty();
	}

	void RenderCamera::SetOrder(int32_t value)
	{
		order = value;
	}

	void RenderCamera::SetRebuildFlagOption(bool mode, float value)
	{
		// The value is taken even when the mode stays the same; only a change of mode asks for a
		// rebuild.
		rebuildOptionValue = value;
		if (mode == rebuildFlagOption) return;
		rebuildFlagOption = mode;
		rebuildPending = true;
	}

	void RenderCamera::SetZoom(float value)
	{
		zoom = value;
		auto twin = cullingcamera;
		PostTwin([twin, value] { twin->SetZoom(value); });
		MarkDirty();
	}

	void RenderCamera::Initialize(std::shared_ptr<RenderWorld> renderworld, std::shared_ptr<Camera> camera)
	{
		auto self = CastTo<RenderCamera>();
		if (renderworld) renderworld->cameras.push_back(self);
		SetWorld(renderworld);
		// Comes before the table is sized, as it is what provides instanceIndex.
		AllocateInstance();
		const auto manager = GetRenderingThreadManager();
		if (manager && instanceIndex >= 0)
		{
			// Sixteen floats per instance: index 5 needs 96. The table only grows here, since
			// other cameras use the lower entries.
			const size_t floats = size_t(instanceIndex + 1) * 16;
			if (manager->cameraTable.size() < floats) manager->cameraTable.resize(floats, 0.0f);
		}
		cameraEntity = camera;
		auto twin = cullingcamera;
		std::weak_ptr<RenderCamera> weakself = self;
		std::weak_ptr<RenderWorld> weakworld = renderworld;
		// The culling thread reads both while it builds the camera's lists.
		PostTwin([twin, weakself, weakworld] {
			// Held weakly, because the camera owns the twin and a strong pointer back would keep
			// both alive for good.
			twin->renderCamera = weakself;
			if (auto camera = weakself.lock()) camera->world = weakworld;
		});
	}

	void RenderCamera::Release()
	{
		ReleaseCascadeChildren(0);
		// Also takes the twin out of culling, as CullingWorld::Update skips a camera that is
		// neither perspective nor orthographic.
		SetProjectionMode(PROJECTION_NONE);
		// Each call clears the same renderTarget, so after the first only targetIndex changes,
		// ending at 5.
		for (int32_t i = 0; i <= 5; ++i) SetRenderTarget(nullptr, i);
		RenderNode::Release();
	}

	// Offsets are in bytes, and the camera's words start at 64; what lies below is not written
	// here.
	void RenderCamera::UpdateRecord()
	{
		if (record.size() < size_t(CAMERARECORDBLOCKS * RECORDFLOATS)) record.resize(size_t(CAMERARECORDBLOCKS * RECORDFLOATS), 0.0f);
		const int32_t firstchild = cascadeChildren[0] ? cascadeChildren[0]->instanceIndex : -1;
		const auto owner = cascadeParent.lock();
		RenderCameraStoreInt(record, 64, firstchild);
		RenderCameraStoreInt(record, 68, cascadeMaterial ? cascadeMaterial->materialid : -1);
		RenderCameraStoreInt(record, 72, -1);
		RenderCameraStoreFloat(record, 76, cascadeCellSize);
		RenderCameraStoreFloat(record, 80, float(viewport.x));
		RenderCameraStoreFloat(record, 84, float(viewport.y));
		RenderCameraStoreFloat(record, 88, float(viewport.z));
		RenderCameraStoreFloat(record, 92, float(viewport.w));
		RenderCameraStoreFloat(record, 96, range.x);
		RenderCameraStoreFloat(record, 100, range.y);
		RenderCameraStoreFloat(record, 104, zoom);
		RenderCameraStoreFloat(record, 108, gamma);
		RenderCameraStoreInt(record, 116, cascadeCount);
		for (int32_t offset : {128, 132, 136, 144, 148, 152, 160, 164, 168}) RenderCameraStoreFloat(record, offset, 0.0f);
		RenderCameraStoreInt(record, 140, frameSlot);
		// Links the cascades: a camera with children stores its first child's instance, a
		// childless one its parent's, and one with neither stores -1.
		RenderCameraStoreInt(record, 172, firstchild != -1 ? firstchild : (owner ? owner->instanceIndex : -1));
		RenderCameraStoreInt(record, 176, recordOption);
		RenderCameraStoreInt(record, 184, GetDistanceLimit());
		const auto drawn = renderWorld.lock();
		// The stamp is taken relative to the world's clock before it is narrowed to 32 bits;
		// without a world it is 0.
		RenderCameraStoreInt(record, 188, drawn ? int32_t(double(renderStamp) - drawn->now) : 0);
		RenderCameraStoreMatrix(record, 192, renderMatrix.Inverse());
		RenderCameraStoreMatrix(record, 256, cullingMatrix);
		RenderCameraStoreMatrix(record, 320, viewProjection[0]);
		RenderCameraStoreMatrix(record, 384, viewProjection[0]);
		// Called last, when the camera's words are already in the record.
		RenderNode::UpdateRecord();
	}

	void RenderCamera::SetMatrix(const Mat4& m, const Vec3& newposition, const Quat& newrotation, const Vec3& newscale, const Vec4& newcolor, const Vec3& extra, const Vec3& unused)
	{
		// The hook runs before the base class is given the new transform.
		OnMatrixChanged();
		RenderNode::SetMatrix(m, newposition, newrotation, newscale, newcolor, extra, unused);
	}

	void RenderCamera::Interpolate(float factor)
	{
		RenderNode::Interpolate(factor);
	}

	bool RenderCamera::DrawsBefore(const RenderCamera& a, const RenderCamera& b)
	{
		// Lower order draws first and equal orders fall back to age, the older camera having the
		// smaller serial. A camera never comes before itself, as a sort's comparison requires.
		if (a.order != b.order) return a.order < b.order;
		return a.serial < b.serial;
	}

	bool RenderCamera::WantsDrawing() const
	{
		// A camera outside realtime mode wants drawing only until rendered is set, and again after
		// Render clears it.
		return realtime || !rendered;
	}
}
