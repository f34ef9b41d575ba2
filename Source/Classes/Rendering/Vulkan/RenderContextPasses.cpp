/*
 * Records the frame's full-screen work on the graphics queue: plain passes, cubemap filtering and
 * the post-effect chain. Each pass puts its inputs through ShaderBarrier, moves its outputs to
 * attachment use, packs texture indices and sizes into a push block and hands both to
 * DrawFullscreen. Textures reach the shaders as bindless indices in that block, so the passes bind
 * no descriptor sets themselves. They rely on the index buffer, vertex buffers and global set that
 * BindSharedResources puts on the command buffer beforehand. Every pass ends with another
 * ShaderBarrier, so that the next one can sample what was written.
 */
#include "RenderContext.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../Culling/CameraVisibilityList.h"
#include "../Culling/VisibilityList.h"
#include "../Render/RenderCamera.h"
#include "../Render/RenderMesh.h"
#include "../Render/RenderPostEffect.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUDevice.h"
#include "RenderPipeline.h"
#include "RenderPipelineSettings.h"
#include "RenderShader.h"
#include "RenderTexture.h"
#include "RenderTextureCore.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		// A push block written by byte offset.
		struct PassPushBlock
		{
			// Zero-filled, so an offset a pass does not write reaches the shader as 0 and not as
			// stale memory.
			std::array<uint8_t, GPUDevice::PUSHCONSTANTSIZE> bytes{};

			// The value's type decides the bits stored, so the shader must read an offset with the
			// same type: an int32_t 1 and a float 1.0f differ. The offset is in bytes and must
			// leave room for four of them inside PUSHCONSTANTSIZE.
			template <typename T>
			void Put(size_t offset, T value)
			{
				// Every field is four bytes wide, which is why callers step their offsets by 4. A
				// size_t or double passed by mistake stops the build here instead of overwriting
				// the next field.
				static_assert(sizeof(T) == 4);
				std::memcpy(bytes.data() + offset, &value, sizeof(T));
			}
		};

		// The bindless index of a texture, 0 for none.
		int32_t PassSlot(const std::shared_ptr<RenderTexture>& texture)
		{
			// A negative slot also becomes 0, so a shader cannot tell a texture without a slot
			// from a missing one.
			return texture && texture->core ? std::max(texture->core->slot, 0) : 0;
		}

		VkRenderingAttachmentInfo PassAttachment(VkImageView view)
		{
			VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
			attachment.imageView = view;
			// Every pass renders in GENERAL, the layout the textures are tracked and sampled in.
			attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
			// The old contents are discarded, so pixels the draw does not cover end up undefined.
			// A pass that blends over or keeps earlier contents would need LOAD here.
			attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
			attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
			return attachment;
		}

		// A texture's view of one level of one layer; its default view when it has none such.
		VkImageView PassSubView(const std::shared_ptr<RenderTexture>& texture, int32_t level, int32_t layer)
		{
			const auto& views = texture->core->subresourceviews;
			// Views are stored layer by layer with all levels of a layer together: with 5 levels,
			// level 2 of layer 3 is index 3 * 5 + 2 = 17.
			const size_t index = size_t(layer * texture->miplevels + level);
			return index < views.size() && views[index] != VK_NULL_HANDLE ? views[index] : texture->core->view;
		}

		// What every full-screen pipeline shares: no depth, both faces.
		RenderPipelineSettings PassSettings(const std::shared_ptr<RenderShader>& source)
		{
			RenderPipelineSettings settings;
			settings.shader = source;
			settings.cullBackFaces = false;
			settings.depthTest = false;
			settings.depthWrite = false;
			// Dynamic rendering needs the pipeline's formats to agree with the attachments, and
			// these passes supply no depth attachment. Callers still have to fill in the colour
			// formats.
			settings.depthFormat = 0;
			return settings;
		}
	}

	// Binding 0 is the shared vertex buffer and binding 1 the frame's instance stream. The
	// stream's handle is taken when this is recorded, so FillInstanceStream has to run first: it
	// may replace the stream with a larger buffer, and it marks the frame's recordings dirty when
	// it does.
	void RenderContext::BindSharedResources(GPUCommandBuffer& commands, uint32_t frame)
	{
		const VkCommandBuffer handle = commands.GetHandle();
		const auto& vertices = device->buffers[RenderMesh::VERTEXBUFFER];
		const auto& indices = device->buffers[RenderMesh::INDEXBUFFER];
		const auto& stream = instancestreams[frame];
		commands.KeepAlive(vertices);
		commands.KeepAlive(indices);
		commands.KeepAlive(stream);
		const std::array<VkBuffer, 2> streams{vertices->buffer, stream->buffer};
		const std::array<VkDeviceSize, 2> offsets{0, 0};
		vkCmdBindVertexBuffers(handle, 0, uint32_t(streams.size()), streams.data(), offsets.data());
		vkCmdBindIndexBuffer(handle, indices->buffer, 0, VK_INDEX_TYPE_UINT32);
		if (device->globalset != VK_NULL_HANDLE)
		{
			// Graphics and compute keep separate descriptor bindings, each with its own pipeline
			// layout, so the same set is bound twice.
			vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, device->pipelinelayout, 0, 1, &device->globalset, 0, nullptr);
			vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_COMPUTE, device->computepipelinelayout, 0, 1, &device->globalset, 0, nullptr);
		}
	}

	// Makes earlier writes to the given levels and layers visible to fragment and compute shader
	// reads, leaving them in GENERAL. Null textures are skipped and the ranges are cut to what
	// each texture has, so callers may pass lists with gaps. It must be called outside a rendering
	// instance, since it records image barriers.
	void RenderContext::ShaderBarrier(GPUCommandBuffer& commands, const std::vector<std::shared_ptr<RenderTexture>>& textures, int32_t firstlevel, int32_t levels, int32_t firstlayer, int32_t layers)
	{
		constexpr VkPipelineStageFlags Written = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
		constexpr VkPipelineStageFlags Read = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
		std::vector<VkImageMemoryBarrier> barriers;
		for (const auto& texture : textures)
		{
			if (!texture) continue;
			commands.KeepAlive(texture);
			// The range is cut to the texture: asking for 8 levels from level 2 of a 5-level
			// texture gives min(8, 3) = 3. A start past the end gives zero or less, and the
			// texture is skipped below.
			const int32_t levelcount = std::min(levels, texture->miplevels - firstlevel);
			const int32_t layercount = std::min(layers, texture->layers - firstlayer);
			if (levelcount < 1 || layercount < 1) continue;
			// A subresource not yet in GENERAL gets there first (nothing is recorded when it is).
			for (int32_t level = firstlevel; level < firstlevel + levelcount; ++level)
			{
				for (int32_t layer = firstlayer; layer < firstlayer + layercount; ++layer)
				{
					// Layouts are tracked per level and layer, so each subresource is checked by
					// itself. The barrier built below names GENERAL as the old layout for the
					// whole range, which is valid only once all of it is there.
					if (texture->GetLayout(level, layer) != VK_IMAGE_LAYOUT_GENERAL) commands.TransitionLayout(texture, VK_IMAGE_LAYOUT_GENERAL, Written, Read, level, layer, 1);
				}
			}
			VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
			// Attachment writes as well as shader writes: the passes write these as attachments.
			barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT;
			barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
			barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
			// Equal old and new layouts mean no transition: this is purely a memory dependency,
			// needed even when the layout is already right.
			barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
			barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
			barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
			barrier.image = texture->GetImage();
			barrier.subresourceRange = {texture->GetAspect(), uint32_t(firstlevel), uint32_t(levelcount), uint32_t(firstlayer), uint32_t(layercount)};
			barriers.push_back(barrier);
		}
		// Nothing is recorded when every texture was null or out of range; otherwise all barriers
		// go into a single call.
		if (barriers.empty()) return;
		vkCmdPipelineBarrier(commands.GetHandle(), Written, Read, 0, 0, nullptr, 0, nullptr, uint32_t(barriers.size()), barriers.data());
	}

	// Draws the shared full-screen mesh once into the attachments of the given rendering info. The
	// caller must have finished its barriers and transitions and must not be inside another
	// rendering instance, as these cannot nest. Viewport and scissor cover width by height, which
	// should match the render area.
	void RenderContext::DrawFullscreen(GPUCommandBuffer& commands, const VkRenderingInfo& rendering, const void* push, uint32_t pushsize, VkPipeline pipeline, uint32_t width, uint32_t height)
	{
		const auto manager = owner.lock();
		const std::shared_ptr<RenderMesh> mesh = manager ? manager->fullscreenMesh : nullptr;
		// Without a manager or an uploaded mesh the pass is silently dropped before rendering
		// begins, so no begin is left without its end.
		if (!mesh || mesh->firstindex < 0) return;
		commands.KeepAlive(mesh);
		const VkCommandBuffer handle = commands.GetHandle();
		device->vkCmdBeginRenderingKHR(handle, &rendering);
		// Constants are pushed through the device's common layout, which the pipeline must be
		// compatible with. The size has to be a multiple of four.
		vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, pushsize, push);
		vkCmdBindPipeline(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
		const VkViewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
		const VkRect2D scissor{{0, 0}, {width, height}};
		vkCmdSetViewport(handle, 0, 1, &viewport);
		vkCmdSetScissor(handle, 0, 1, &scissor);
		// Dynamic state outlives the pass in the command buffer, so a bias left by earlier draws
		// is reset here.
		vkCmdSetDepthBias(handle, 0.0f, 0.0f, 0.0f);
		vkCmdDrawIndexed(handle, uint32_t(mesh->indexcount), 1, uint32_t(mesh->firstindex), mesh->GetBaseVertex(), 0);
		device->vkCmdEndRenderingKHR(handle);
	}

	// Runs one shader over a single level of the destination, writing its first layers at once as
	// separate colour attachments. A level or layer count outside the destination is rejected, not
	// clamped, and nothing is recorded.
	void RenderContext::RenderFullscreenPass(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, std::shared_ptr<RenderShader> pipelinesource, int32_t level, int32_t layers)
	{
		if (!pipelinesource || !source || !destination || rendercommands.empty()) return;
		if (level < 0 || level >= destination->miplevels || layers < 1 || layers > destination->layers) return;
		GPUCommandBuffer& commands = *rendercommands[frameindex];
		commands.KeepAlive(source);
		commands.KeepAlive(destination);
		commands.KeepAlive(pipelinesource);
		// Only the first level and layer of the source are made readable; a shader sampling others
		// would need a wider range here.
		ShaderBarrier(commands, {source}, 0, 1, 0, 1);

		// One attachment per layer, each the level's view of its layer; the shader writes them all.
		RenderPipelineSettings settings = PassSettings(pipelinesource);
		settings.colorAttachmentCount = layers;
		for (int32_t k = 0; k < layers; ++k) settings.colorFormats[k] = uint32_t(destination->format);
		const std::shared_ptr<RenderPipeline> pipeline = pipelinesource->GetPipeline(settings);
		if (!pipeline) return;
		commands.KeepAlive(pipeline);

		std::array<VkRenderingAttachmentInfo, 6> attachments{};
		for (int32_t k = 0; k < layers; ++k)
		{
			// Waits for earlier fragment shader reads of this subresource before the attachment
			// write replaces it.
			commands.TransitionLayout(destination, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, level, k, 1);
			attachments[size_t(k)] = PassAttachment(PassSubView(destination, level, k));
		}
		const uint32_t width = uint32_t(destination->GetMipWidth(level));
		const uint32_t height = uint32_t(destination->GetMipHeight(level));
		VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
		rendering.renderArea = {{0, 0}, {width, height}};
		// Each attachment is already a view of one layer, so this is not layered rendering: the
		// layers come from the number of attachments.
		rendering.layerCount = 1;
		rendering.colorAttachmentCount = uint32_t(layers);
		rendering.pColorAttachments = attachments.data();

		PassPushBlock push;
		push.Put(32, int32_t(width));
		push.Put(36, int32_t(height));
		push.Put(80, PassSlot(source));
		push.Put(112, level);
		DrawFullscreen(commands, rendering, push.bytes.data(), uint32_t(push.bytes.size()), pipeline->pipeline, width, height);
		// Covers every level and not just the one drawn, so that levels not yet in GENERAL are
		// moved there and the whole chain can be sampled.
		ShaderBarrier(commands, {destination}, 0, destination->miplevels, 0, layers);
	}

	// Fills every level of the destination cubemap from the source, one draw per level with the
	// six faces as six attachments. Both textures need exactly six layers. One pipeline serves all
	// levels, because only the views, size and push values change.
	void RenderContext::FilterCubemap(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, int32_t mode)
	{
		if (!source || !destination || rendercommands.empty()) return;
		GPUCommandBuffer& commands = *rendercommands[frameindex];
		commands.KeepAlive(source);
		commands.KeepAlive(destination);
		const auto manager = owner.lock();
		const std::shared_ptr<RenderShader> filter = manager ? manager->cubeFilterSource : nullptr;
		if (!filter || destination->layers != 6 || source->layers != 6) return;
		commands.KeepAlive(filter);
		// All source levels are made readable, not just the first, so the filter may sample any of
		// them.
		ShaderBarrier(commands, {source}, 0, source->miplevels, 0, 6);

		RenderPipelineSettings settings = PassSettings(filter);
		settings.colorAttachmentCount = 6;
		for (int32_t k = 0; k < 6; ++k) settings.colorFormats[k] = uint32_t(destination->format);
		const std::shared_ptr<RenderPipeline> pipeline = filter->GetPipeline(settings);
		if (!pipeline) return;
		commands.KeepAlive(pipeline);

		const int32_t levels = destination->miplevels;
		// Tracks the current level's edge by halving, 256, 128, 64 and so on down to 1. Only the x
		// size is used, as cube faces are square.
		int32_t size = destination->size.x;
		for (int32_t level = 0; level < levels; ++level)
		{
			std::array<VkRenderingAttachmentInfo, 6> attachments{};
			for (int32_t face = 0; face < 6; ++face)
			{
				commands.TransitionLayout(destination, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, level, face, 1);
				attachments[size_t(face)] = PassAttachment(PassSubView(destination, level, face));
			}
			VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
			rendering.renderArea = {{0, 0}, {uint32_t(size), uint32_t(size)}};
			rendering.layerCount = 1;
			rendering.colorAttachmentCount = 6;
			rendering.pColorAttachments = attachments.data();

			// With five levels the value at offset 0 runs 0, 0.25, 0.5, 0.75, 1; a single level
			// would divide by zero without the test.
			PassPushBlock push;
			// A single level has no roughness range to spread over: it is the sharp one.
			push.Put(0, levels > 1 ? float(level) / float(levels - 1) : 0.0f);
			push.Put(16, int32_t(32));
			push.Put(20, level);
			// The edge of level 0, the same for every draw, unlike the shrinking size used for the
			// render area.
			push.Put(24, destination->size.x);
			push.Put(28, mode);
			push.Put(32, PassSlot(source));
			// The last field ends at byte 36, so 48 bytes carry everything this filter writes.
			DrawFullscreen(commands, rendering, push.bytes.data(), 48, pipeline->pipeline, uint32_t(size), uint32_t(size));
			size = std::max(size / 2, 1);
		}
		ShaderBarrier(commands, {destination}, 0, levels, 0, 6);
	}

	// Runs the effects in order, each as one or more subpasses. Inner subpasses write the effect's
	// own textures, the last one of an effect writes a camera post buffer, and the last one of the
	// final effect writes the camera's render target or, without one, the swap-chain image's
	// buffer.
	void RenderContext::RenderPostEffects(std::shared_ptr<RenderBuffer> result, std::shared_ptr<RenderTexture> depth, std::shared_ptr<RenderBuffer> mainbuffer, std::shared_ptr<RenderCamera> camera,
		const std::vector<std::shared_ptr<RenderPostEffect>>& effects, std::shared_ptr<Culling::VisibilityList> list)
	{
		if (!result || !mainbuffer || !camera || effects.empty() || rendercommands.empty()) return;
		GPUCommandBuffer& commands = *rendercommands[frameindex];
		const auto manager = owner.lock();
		std::shared_ptr<Culling::CameraVisibilityList> cameralist;
		if (list)
		{
			auto found = list->cameraLists.find(camera);
			if (found != list->cameraLists.end()) cameralist = found->second;
		}
		// The transparency images are bound only when the camera asks for refraction and its
		// visibility list contains some; otherwise their slots keep their earlier value.
		const bool blurchain = camera->refraction && cameralist && cameralist->refraction;

		std::vector<std::shared_ptr<RenderTexture>> reads(mainbuffer->colortextures.begin(), mainbuffer->colortextures.end());
		ShaderBarrier(commands, reads, 0, 1, 0, 1);
		if (mainbuffer->depthtexture) ShaderBarrier(commands, {mainbuffer->depthtexture}, 0, 1, 0, 1);
		if (blurchain && camera->transparencyBuffer) ShaderBarrier(commands, {camera->transparencyBuffer->colortextures[0], camera->transparencyBuffer->colortextures[1]}, 0, 1, 0, 1);
		commands.KeepAlive(mainbuffer);

		std::shared_ptr<RenderTexture> previous = mainbuffer->colortextures[0];
		// Post buffers alternate so that an effect never writes the image it reads as the previous
		// result: the first effect reads the scene and writes buffer 1, the second reads 1 and
		// writes 0.
		size_t pingpong = 1;
		// Declared outside both loops because a slot a pass leaves alone carries over, even from
		// one effect to the next.
		std::array<int32_t, 8> slots{};
		bool first = true;
		for (size_t e = 0; e < effects.size(); ++e)
		{
			const std::shared_ptr<RenderPostEffect>& effect = effects[e];
			if (!effect) continue;
			const size_t passes = effect->subpasses.size();
			for (size_t t = 0; t < passes; ++t)
			{
				// Held by reference because the buffer created below is stored back into the
				// subpass.
				PostEffectSubpass& pass = effect->subpasses[t];
				const bool lastpass = t + 1 == passes;
				const bool finalpass = lastpass && e + 1 == effects.size();
				std::shared_ptr<RenderBuffer> target;
				if (finalpass)
					target = camera->renderTarget ? camera->renderTarget : imagebuffers[frameindex];
				else if (lastpass)
					target = camera->postBuffers[pingpong];
				else
				{
					// A buffer kept from an earlier frame is reused as it is, so a change to the
					// effect's textures does not reach it until pass.target is cleared.
					target = std::dynamic_pointer_cast<RenderBuffer>(pass.target);
					if (!target && manager)
					{
						// A pass's own buffer over the effect's textures, made once and kept.
						target = std::make_shared<RenderBuffer>(manager);
						pass.target = target;
						for (size_t k = 0; k < pass.colorAttachments.size(); ++k)
						{
							const int32_t index = pass.colorAttachments[k];
							if (index < 0 || size_t(index) >= effect->textures.size()) continue;
							const std::shared_ptr<RenderTexture>& texture = effect->textures[size_t(index)].renderTexture;
							if (!texture) continue;
							const int32_t level = std::clamp(pass.mipLevel, 0, texture->miplevels - 1);
							// The first attachment sets the buffer's format and size, taken at the
							// chosen level, so the other attachments should have the same
							// dimensions.
							if (k == 0) target->Initialize(texture->format, texture->GetMipWidth(level), texture->GetMipHeight(level), 1, 0, false, 0, false, 1, 0, false);
							target->SetColorAttachment(texture, int32_t(k), level, 0, 0);
							commands.KeepAlive(texture);
						}
					}
				}
				// A skipped pass leaves previous and pingpong as they were, so the next effect
				// goes on reading the last image that was really produced.
				if (!target || !target->colortextures[0]) continue;
				if (!first) commands.TransitionLayout(mainbuffer->colortextures[0], VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, 1);
				first = false;

				// A multisampled camera's scene is resolved before its effects run: they read
				// single-sampled images, so the multisample variants are not used.
				const std::shared_ptr<RenderShader>& source = pass.shaders[0];
				if (!source) continue;
				RenderPipelineSettings settings = PassSettings(source);
				// Takes the formats from the actual target, since render targets, post buffers and
				// effect textures may differ; the settings then select a matching pipeline.
				target->FillPipelineFormats(settings);
				// The passes draw colour only.
				settings.depthFormat = 0;
				const std::shared_ptr<RenderPipeline> pipeline = source->GetPipeline(settings);
				if (!pipeline) continue;
				commands.KeepAlive(source);
				commands.KeepAlive(pipeline);
				commands.KeepAlive(target);

				// Source slots: built-in images by code, the effect's textures by index; -1 keeps
				// what the slot held for the previous pass.
				for (size_t slot = 0; slot < pass.samplers.size(); ++slot)
				{
					const int32_t code = pass.samplers[slot];
					switch (code)
					{
					case POSTEFFECT_NONE: break;
					case POSTEFFECT_ZPOSITION: slots[slot] = PassSlot(camera->zPositionTexture); break;
					case POSTEFFECT_ALBEDO: slots[slot] = PassSlot(camera->albedoTexture); break;
					case POSTEFFECT_METALLICROUGHNESS: slots[slot] = PassSlot(camera->metallicRoughnessTexture); break;
					case POSTEFFECT_NORMAL: slots[slot] = PassSlot(camera->normalTexture); break;
					case POSTEFFECT_DEPTH: slots[slot] = PassSlot(depth); break;
					// This is the result of the previous effect, or the scene for the first one.
					// It does not advance between subpasses, so a subpass reads an earlier
					// sibling's output through the effect's texture index instead.
					case POSTEFFECT_PREVPASS: slots[slot] = PassSlot(previous); break;
					case POSTEFFECT_TRANSPARENCY:
					case POSTEFFECT_TRANSPARENCY_NORMAL:
						if (blurchain && camera->transparencyBuffer) slots[slot] = PassSlot(camera->transparencyBuffer->colortextures[code == POSTEFFECT_TRANSPARENCY ? 0 : 1]);
						break;
					default:
						// Non-negative codes index the effect's own textures. One past the end
						// leaves the slot unchanged, while an existing entry without a texture
						// sets it to 0.
						if (code >= 0 && size_t(code) < effect->textures.size()) slots[slot] = PassSlot(effect->textures[size_t(code)].renderTexture);
						break;
					}
				}

				const iVec2 size = target->GetSize();
				PassPushBlock push;
				push.Put(0, camera->instanceIndex);
				// Without a visibility list for this camera the offset falls back to 0.
				push.Put(8, cameralist ? cameralist->gridOffset : 0);
				push.Put(16, finalpass ? 2 : 0);
				push.Put(32, size.x);
				push.Put(36, size.y);
				push.Put(44, camera->pushInteger);
				// The scene's colour textures up to the first missing one; the rest of the vector
				// is the target's rectangle.
				const std::array<float, 4> rectangle = {0.0f, 0.0f, float(size.x), float(size.y)};
				// Once one texture is missing, all later entries hold the rectangle, even if a
				// texture follows the gap. With two colour textures, offsets 48 and 52 hold
				// integer slots, while 56 and 60 hold the width and height as floats.
				bool missing = false;
				for (size_t i = 0; i < 4; ++i)
				{
					missing = missing || !result->colortextures[i];
					if (missing)
						push.Put(48 + i * 4, rectangle[i]);
					else
						push.Put(48 + i * 4, PassSlot(result->colortextures[i]));
				}
				// Eight slots of four bytes fill offsets 80 to 111, ending right before the level
				// at 112.
				for (size_t slot = 0; slot < slots.size(); ++slot) push.Put(80 + slot * 4, slots[slot]);
				push.Put(112, pass.mipLevel);

				const int32_t count = target->GetColorAttachmentCount();
				std::array<VkRenderingAttachmentInfo, RenderBuffer::MAXCOLORATTACHMENTS> attachments{};
				std::vector<std::shared_ptr<RenderTexture>> written;
				for (int32_t k = 0; k < count; ++k)
				{
					const auto& texture = target->colortextures[size_t(k)];
					commands.TransitionLayout(texture, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, std::clamp(pass.mipLevel, 0, texture->miplevels - 1), 0, 1);
					// Prefers the view made when the attachment was set, which can select a single
					// level, over the texture's default view.
					attachments[size_t(k)] = PassAttachment(target->colorviews[size_t(k)] != VK_NULL_HANDLE ? target->colorviews[size_t(k)] : texture->core->view);
					written.push_back(texture);
				}
				VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
				rendering.renderArea = {{0, 0}, {uint32_t(size.x), uint32_t(size.y)}};
				rendering.layerCount = 1;
				rendering.colorAttachmentCount = uint32_t(count);
				rendering.pColorAttachments = attachments.data();
				DrawFullscreen(commands, rendering, push.bytes.data(), uint32_t(push.bytes.size()), pipeline->pipeline, uint32_t(size.x), uint32_t(size.y));
				ShaderBarrier(commands, written, 0, 1, 0, 1);
				if (lastpass)
				{
					// Advances only after an effect's last subpass, so every subpass of an effect
					// sees the same previous image.
					previous = target->colortextures[0];
					pingpong = 1 - pingpong;
				}
			}
		}
	}
}
