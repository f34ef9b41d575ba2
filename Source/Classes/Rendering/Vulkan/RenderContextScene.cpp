#include "RenderContext.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "../Culling/CameraVisibilityList.h"
#include "../Culling/CullingSurface.h"
#include "../Culling/ShaderBatch.h"
#include "../Culling/VisibilityList.h"
#include "../Render/RenderCamera.h"
#include "../Render/RenderLight.h"
#include "../Render/RenderMaterial.h"
#include "../Render/RenderMesh.h"
#include "../Render/RenderWorld.h"
#include "../Render/RenderShaderFamily.h"
#include "DescriptorSet.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUDevice.h"
#include "RenderPipeline.h"
#include "RenderPipelineSettings.h"
#include "RenderShader.h"
#include "RenderShaderModule.h"
#include "RenderTexture.h"
#include "RenderTextureCore.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		struct ScenePushBlock
		{
			std::array<uint8_t, GPUDevice::PUSHCONSTANTSIZE> bytes{};

			template <typename T>
			void Put(size_t offset, T value)
			{
				static_assert(sizeof(T) == 4);
				std::memcpy(bytes.data() + offset, &value, sizeof(T));
			}
		};

		int32_t SceneSlot(const std::shared_ptr<RenderTexture>& texture)
		{
			return texture && texture->core ? std::max(texture->core->slot, 0) : 0;
		}

		// The samples of a buffer's images, which every pipeline drawing into it must match.
		int32_t SceneSamples(RenderBuffer& buffer)
		{
			const auto& image = buffer.depthtexture ? buffer.depthtexture : buffer.colortextures[0];
			return image ? std::max(image->samplecount, 1) : 1;
		}

		VkImageLayout SceneLayout(const RenderTexture& texture, VkImageLayout otherwise)
		{
			return texture.attachment ? VK_IMAGE_LAYOUT_GENERAL : otherwise;
		}

		// The family's shader for a batch: the pass of the pipeline kind (an overlay draws with the
		// colour pass), the animated variant for skinned meshes and the transparency variant for
		// blended batches where the family has them, on the device's path.
		std::shared_ptr<RenderShader> SceneShader(const RenderShaderFamily& family, const RenderPipelineSettings& key, const Culling::ShaderBatch& batch, int32_t kind, bool fallback)
		{
			const bool masked = key.cutoff < 1.0f;
			const int32_t primitive = batch.tessellated ? std::clamp(key.primitiveType, 1, RenderShaderFamily::KINDS) : 1;
			const int32_t pass = kind == 3 ? 0 : kind;
			// Skinned meshes batch apart (their surfaces' key flag) and take the animation variant.
			const int32_t feature = batch.skin.expired() && !key.batchFlag2 ? 0 : 1;
			const int32_t mode = key.transparent ? 1 : 0;
			for (int32_t f = feature; f >= 0; --f)
			{
				for (int32_t m = mode; m >= 0; --m)
				{
					if (auto shader = family.GetShader(masked, primitive, pass, RenderShaderFamily::Combination(f, m, fallback ? 1 : 0))) return shader;
				}
			}
			return nullptr;
		}

		// What a scene pass draws with, beside its batches' keys.
		struct ScenePass
		{
			bool overlay = false;
			bool wireframe = false;
			// The refractive pass, and whether the camera's frame has one.
			bool blur = false;
			bool blurchain = false;
			// The colour pass of batches the pre-pass already wrote depth for.
			bool afterprepass = false;
			int32_t views = 1;
		};

		// A batch's pipeline record in a pass, all but the shader: drawn by the scene pass and
		// queued ahead of it by QueueScenePipelines, which must agree to the last field.
		RenderPipelineSettings SceneSettings(const RenderPipelineSettings& key, const RenderPipelineSettings& formats, int32_t samples, bool tessellated, const ScenePass& pass)
		{
			RenderPipelineSettings settings = key;
			settings.samples = samples;
			settings.frontFace = VK_FRONT_FACE_CLOCKWISE;
			settings.subpass = 0;
			if (pass.overlay) settings.cullBackFaces = false;
			settings.colorAttachmentCount = formats.colorAttachmentCount;
			std::copy(std::begin(formats.colorFormats), std::end(formats.colorFormats), std::begin(settings.colorFormats));
			settings.depthFormat = formats.depthFormat;
			settings.tessellation = tessellated;
			settings.viewCount = std::max(pass.views, 1);
			settings.polygonMode = pass.wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
			settings.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
			if (pass.blur)
			{
				settings.depthWrite = true;
				settings.depthTest = true;
			}
			else if (pass.afterprepass)
			{
				settings.depthCompareOp = VK_COMPARE_OP_EQUAL;
				settings.depthWrite = false;
			}
			if (pass.overlay)
			{
				settings.depthWrite = false;
				settings.depthCompareOp = VK_COMPARE_OP_ALWAYS;
			}
			if (key.transparent)
			{
				settings.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
				if (!pass.blurchain)
				{
					settings.depthWrite = true;
					settings.depthTest = true;
				}
			}
			return settings;
		}

		// The surface features a batch's pipeline is made with, for a fragment stage that takes
		// them: those of the materials its meshes draw with as they are now (the recording is made
		// again with the next list, which comes with their updated records), vertex colours where
		// a mesh's differ, the clip test in a frame where a node has a clip region, and the lights
		// when the camera's light grid lists a light or probe (a grid that changes comes with a new
		// list, recorded anew). All of them for any other stage, whose pipelines would otherwise
		// differ in nothing.
		int32_t SceneSurfaceFeatures(const RenderShader& shader, const Culling::ShaderBatch& batch, RenderingThreadManager& manager, bool fallback, bool clipping,
			const Culling::CameraVisibilityList& list)
		{
			const auto& fragment = shader.modules[RenderShaderModule::STAGE_FRAGMENT];
			if (!fragment || !fragment->takessurfacefeatures) return RenderPipelineSettings::SURFACE_ALL;
			int32_t features = clipping ? RenderPipelineSettings::SURFACE_CLIPPED : 0;
			if (!list.clusters.empty() || !list.directionalLights.empty()) features |= RenderPipelineSettings::SURFACE_LIGHTS;
			const auto add = [&](const std::shared_ptr<RenderMesh>& mesh) {
				if (!mesh) return;
				if (mesh->colorsvary) features |= RenderPipelineSettings::SURFACE_VERTEXCOLORS;
				const std::shared_ptr<RenderMaterial> material = mesh->material ? mesh->material : manager.GetDefaultMaterial();
				features |= material ? material->SurfaceFeatures() : RenderPipelineSettings::SURFACE_ALL;
			};
			if (fallback)
			{
				for (const auto& surface : batch.surfaces)
				{
					if (surface) add(surface->mesh);
				}
			}
			else
			{
				for (const auto& mesh : batch.meshes) add(mesh);
			}
			return features;
		}

		// Opaque depth-writing batches of a family with a depth pass go into the pre-pass; the
		// others (families such as Unlit, whose colour pass costs no more than the pre-pass would
		// save) test and write depth in the colour pass.
		bool ScenePrepassed(const RenderShaderFamily& family, const RenderPipelineSettings& key, const Culling::ShaderBatch& batch, bool fallback)
		{
			return !key.transparent && key.depthWrite && SceneShader(family, key, batch, 1, fallback) != nullptr;
		}
	}

	bool RenderContext::QueueScenePipelines(const std::vector<std::weak_ptr<RenderShaderFamily>>& families)
	{
		if (!device || imagebuffers.empty() || !imagebuffers[0]) return false;
		// A camera of its defaults (pre-pass on, one view, filled) drawing an opaque, one-sided,
		// untessellated material of the family, without textures or emission, straight into the
		// frame's image, in a world without clipped nodes.
		RenderPipelineSettings formats;
		imagebuffers[0]->FillPipelineFormats(formats);
		const int32_t samples = SceneSamples(*imagebuffers[0]);
		const bool fallback = !device->fullpath;
		const RenderPipelineSettings key;
		const Culling::ShaderBatch batch;
		for (const auto& weak : families)
		{
			const auto family = weak.lock();
			if (!family) continue;
			ScenePass pass;
			const auto queue = [&](RenderShader& shader) {
				RenderPipelineSettings settings = SceneSettings(key, formats, samples, false, pass);
				const auto& fragment = shader.modules[RenderShaderModule::STAGE_FRAGMENT];
				if (fragment && fragment->takessurfacefeatures) settings.surfaceFeatures = 0;
				shader.QueuePipeline(settings);
			};
			if (ScenePrepassed(*family, key, batch, fallback))
			{
				queue(*SceneShader(*family, key, batch, 1, fallback));
				pass.afterprepass = true;
			}
			if (const auto colour = SceneShader(*family, key, batch, 0, fallback)) queue(*colour);
		}
		return true;
	}

	int32_t RenderContext::SceneFlags(const RenderCamera& camera)
	{
		int32_t flags = camera.passState | camera.baseFeatureBits;
		if (camera.postEffectFlagSeen) flags |= SCENEFLAG_DEFERREDLIGHT;
		if (camera.postEffects.empty()) flags |= SCENEFLAG_NOPOSTEFFECTS;
		// Only the images the camera gave an attachment index: a shader never writes one that
		// is not there.
		const std::array<int32_t, 4> images{SCENEFLAG_NORMAL, SCENEFLAG_METALLICROUGHNESS, SCENEFLAG_ALBEDO, SCENEFLAG_ZPOSITION};
		for (size_t i = 0; i < images.size(); ++i)
		{
			if (camera.gbufferIndex[i] >= 0) flags |= images[i];
		}
		return flags;
	}

	bool RenderContext::ClippingVisible() const
	{
		if (!visibility) return false;
		for (const auto& [camera, list] : visibility->cameraLists)
		{
			const auto world = camera ? camera->world.lock() : nullptr;
			if (world && world->clippedNodes > 0) return true;
		}
		return false;
	}

	bool RenderContext::SceneArea(const RenderCamera& camera, const iVec2& size, VkRect2D& area)
	{
		area = {{0, 0}, {uint32_t(size.x), uint32_t(size.y)}};
		if (!camera.viewportSet) return size.x > 0 && size.y > 0;
		const iVec4& v = camera.viewport;
		const int32_t x = std::max(v.x, 0);
		const int32_t y = std::max(v.y, 0);
		const int32_t width = std::min(v.z - (x - v.x), size.x - x);
		const int32_t height = std::min(v.w - (y - v.y), size.y - y);
		if (width <= 0 || height <= 0) return false;
		area = {{x, y}, {uint32_t(width), uint32_t(height)}};
		return true;
	}

	std::shared_ptr<RenderBuffer> RenderContext::RenderScene(GPUCommandBuffer& commands, std::shared_ptr<RenderCamera> camera, std::shared_ptr<Culling::CameraVisibilityList> list, int32_t face, int32_t views)
	{
		if (!camera || !list || !device) return nullptr;
		const auto manager = owner.lock();
		if (!manager) return nullptr;
		const auto light = std::dynamic_pointer_cast<RenderLight>(camera);
		// A light draws its shadow view into the shadow buffer of the face, or its static one
		// while the static shadow is being drawn.
		std::shared_ptr<RenderBuffer> shadowtarget;
		if (light)
		{
			const auto& buffers = light->staticShadowDirty ? light->staticShadowBuffers : light->shadowBuffers;
			const size_t index = face >= 0 && face < RenderLight::FACES && buffers[size_t(face)] ? size_t(face) : 0;
			shadowtarget = buffers[index];
			if (!shadowtarget) return nullptr;
		}

		// Push-block values that hold for every pass.
		const int32_t flags = SceneFlags(*camera);
		const auto& history = manager->historyTextures;
		const int32_t current = SceneSlot(history[size_t(manager->historyIndex & 1)]);
		const int32_t other = SceneSlot(history[size_t((manager->historyIndex + 1) & 1)]);

		std::shared_ptr<RenderBuffer> target = camera->renderTarget ? camera->renderTarget : imagebuffers[frameindex];
		if (light) target = shadowtarget;
		const bool blurchain = !light && list->refraction && camera->refraction;
		const bool fallback = !device->fullpath;
		bool twopass = camera->depthPrepass && !camera->overlay && !light;
		if (twopass)
		{
			// A pre-pass without a batch would only clear depth a pass early.
			twopass = false;
			for (const auto& [key, batch] : list->shaderBatches[0])
			{
				const auto family = key.shaderFamily.lock();
				if (family && (fallback ? !batch.surfaces.empty() : batch.commandCount > 0) && ScenePrepassed(*family, key, batch, fallback))
				{
					twopass = true;
					break;
				}
			}
		}
		const int32_t passes = twopass ? 2 : 1;
		const int32_t blurpass = blurchain ? passes : -1;
		const int32_t passcount = passes + (blurchain ? 1 : 0);
		// A multisampled camera draws into its multisample buffer and resolves into the main buffer,
		// so that every later pass reads single-sampled images.
		const bool multisampled = !light && camera->multisampleCount > 1 && camera->multisampleBuffer && camera->mainBuffer;
		// Post effects, the blur chain, forced intermediates and multisampling end in the camera's
		// main buffer.
		if (!light && (!camera->postEffects.empty() || blurchain || camera->forceIntermediate || multisampled) && camera->mainBuffer) target = camera->mainBuffer;
		if (!target) return nullptr;
		commands.KeepAlive(target);
		commands.KeepAlive(device->buffers[RenderMesh::VERTEXBUFFER]);
		commands.KeepAlive(device->buffers[RenderMesh::INDEXBUFFER]);

		const uint32_t viewmask = views == 2 ? 3u : (views == 6 ? 63u : 0u);
		const VkCommandBuffer handle = commands.GetHandle();
		const auto shared = std::static_pointer_cast<GPUCommandBuffer>(commands.SharedFromThis());
		std::shared_ptr<RenderBuffer> drawn = multisampled ? camera->multisampleBuffer : target;
		for (int32_t pass = 0; pass < passcount; ++pass)
		{
			const bool blur = pass == blurpass;
			if (blur)
			{
				// The refractive surfaces draw over the opaque scene's depth into a buffer of their own.
				if (!camera->transparencyBuffer || !camera->transparencyBuffer->depthtexture || !target->depthtexture) continue;
				commands.CopyImage(target->depthtexture, camera->transparencyBuffer->depthtexture, 0, 0, 1);
				drawn = camera->transparencyBuffer;
			}
			commands.KeepAlive(drawn);
			drawn->PrepareAttachments(shared, face, std::max(views, 1));
			const iVec2 size = drawn->GetSize();
			// The last pass over the multisampled images resolves each of them into the main buffer.
			const bool resolving = multisampled && !blur && pass == passes - 1;
			if (resolving) target->PrepareAttachments(shared, face, std::max(views, 1));

			const int32_t count = drawn->GetColorAttachmentCount();
			std::array<VkRenderingAttachmentInfo, RenderBuffer::MAXCOLORATTACHMENTS> colors{};
			for (int32_t k = 0; k < count; ++k)
			{
				const auto& texture = drawn->colortextures[size_t(k)];
				VkRenderingAttachmentInfo& attachment = colors[size_t(k)];
				attachment = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
				attachment.imageView = drawn->colorviews[size_t(k)] != VK_NULL_HANDLE ? drawn->colorviews[size_t(k)] : texture->core->view;
				attachment.imageLayout = texture->attachment ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
				attachment.loadOp = (camera->clearMode & RenderCamera::CLEAR_COLOR) != 0 && !blur ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
				attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
				if (k == 0) attachment.clearValue.color = {{camera->clearColor.x, camera->clearColor.y, camera->clearColor.z, camera->clearColor.w}};
				if (k == camera->zeroClearedAttachment) attachment.clearValue.color = {{0.0f, 0.0f, 0.0f, 0.0f}};
				if (k == 1) attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
				if (blur)
				{
					if (k == 0) attachment.clearValue.color = {{0.0f, 0.0f, 0.0f, 0.0f}};
					attachment.loadOp = k < 2 ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
				}
				if (resolving && target->colortextures[size_t(k)])
				{
					// The camera's images are all of float or normalised formats: averaged.
					attachment.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
					attachment.resolveImageView = target->colorviews[size_t(k)];
					attachment.resolveImageLayout = SceneLayout(*target->colortextures[size_t(k)], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
					commands.KeepAlive(target->colortextures[size_t(k)]);
				}
			}
			VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
			if (drawn->depthtexture)
			{
				depth.imageView = drawn->depthtexture->core->view;
				// One face of a cube drawn with one view: that layer's own view.
				const auto& faceviews = drawn->depthtexture->core->subresourceviews;
				const int32_t layer = views <= 1 ? face * drawn->depthtexture->miplevels : 0;
				if (views <= 1 && drawn->depthtexture->layers > 1 && layer >= 0 && size_t(layer) < faceviews.size()) depth.imageView = faceviews[size_t(layer)];
				depth.imageLayout = drawn->depthtexture->attachment ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
				const bool cleardepth = (pass == 0 || !twopass) && (camera->clearMode & RenderCamera::CLEAR_DEPTH) != 0 && !blur;
				depth.loadOp = cleardepth ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
				depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
				depth.clearValue.depthStencil = {1.0f, 0};
				if (resolving && target->depthtexture)
				{
					// Post effects and the refractive pass read the depth of the first sample.
					depth.resolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;
					depth.resolveImageView = target->depthtexture->core->view;
					depth.resolveImageLayout = SceneLayout(*target->depthtexture, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
					commands.KeepAlive(target->depthtexture);
				}
			}

			// A custom viewport is clipped at the target's left and top edges; nothing left, no pass.
			VkRect2D area{};
			if (!SceneArea(*camera, size, area)) continue;
			VkViewport viewport{0.0f, 0.0f, float(size.x), float(size.y), 0.0f, 1.0f};
			if (camera->viewportSet)
			{
				const iVec4& v = camera->viewport;
				viewport = {float(v.x), float(v.y), float(v.z), float(v.w), 0.0f, 1.0f};
			}
			else if (!camera->renderTarget && !light)
			{
				viewport.width = float(this->size.x);
				viewport.height = float(this->size.y);
			}

			VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
			rendering.renderArea = area;
			rendering.layerCount = uint32_t(std::max(views, 1));
			rendering.viewMask = viewmask;
			rendering.colorAttachmentCount = uint32_t(count);
			rendering.pColorAttachments = colors.data();
			if (drawn->depthtexture) rendering.pDepthAttachment = &depth;
			device->vkCmdBeginRenderingKHR(handle, &rendering);
			vkCmdSetViewport(handle, 0, 1, &viewport);
			vkCmdSetScissor(handle, 0, 1, &area);

			RenderPipelineSettings formats;
			drawn->FillPipelineFormats(formats);
			// A camera draws batch map 0; a light also map 1 (its static objects), only map 1
			// while its static shadow is drawn, and only map 0 once the static shadow is kept.
			std::array<bool, 2> maps{true, light != nullptr};
			if (light && light->staticShadowDirty) maps = {false, true};
			else if (light && light->usesStaticShadows) maps = {true, false};
			for (int32_t map = 0; map < 2; ++map)
			for (auto& [key, batch] : list->shaderBatches[size_t(map)])
			{
				if (!maps[size_t(map)]) break;
				if (fallback ? batch.surfaces.empty() : batch.commandCount == 0) continue;
				const std::shared_ptr<RenderShaderFamily> family = key.shaderFamily.lock();
				if (!family) continue;
				// Patches need tessellation shaders; a device without them never draws such a batch.
				if (batch.tessellated && !device->enabledfeatures.tessellationShader) continue;
				const bool prepassed = twopass && ScenePrepassed(*family, key, batch, fallback);
				if (pass == 0 && twopass && !prepassed) continue;
				if (blurchain && key.transparent != blur) continue;

				const int32_t kind = light && light->kind != 0 ? 2 : (camera->overlay ? 3 : (pass == 0 && prepassed ? 1 : 0));
				const std::shared_ptr<RenderShader> shader = SceneShader(*family, key, batch, kind, fallback);
				if (!shader) continue;
				ScenePass state;
				state.overlay = camera->overlay;
				state.wireframe = camera->wireframe;
				state.blur = blur;
				state.blurchain = blurchain;
				state.afterprepass = pass > 0 && prepassed;
				state.views = views;
				RenderPipelineSettings settings = SceneSettings(key, formats, SceneSamples(*drawn), batch.tessellated, state);
				settings.shader = shader;
				settings.surfaceFeatures = SceneSurfaceFeatures(*shader, batch, *manager, fallback, recordedclipping, *list);
				settings.batchFlag3 = pass == 0 && twopass && passcount > 1;
				if (light) settings.batchFlag3 = !(light->shadowBuffers[0] && light->shadowBuffers[0]->colortextures[0]);
				const std::shared_ptr<RenderPipeline> pipeline = shader->GetPipeline(settings);
				if (!pipeline) continue;
				commands.KeepAlive(pipeline);
				commands.KeepAlive(shader);
				if (pass == 0)
				{
					for (const auto& surface : batch.surfaces) commands.KeepAlive(surface);
					for (const auto& mesh : batch.meshes) commands.KeepAlive(mesh);
				}
				vkCmdBindPipeline(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
				const auto biasworld = light ? light->renderWorld.lock() : nullptr;
				if (light && light->kind != 0 && biasworld && !biasworld->shadowBiasOff)
					vkCmdSetDepthBias(handle, light->descriptor.shadowBias.x, 0.0f, light->descriptor.shadowBias.y);
				else
					vkCmdSetDepthBias(handle, 0.0f, 0.0f, 0.0f);

				ScenePushBlock push;
				push.Put(0, camera->instanceIndex);
				push.Put(4, current);
				push.Put(8, list->gridOffset);
				push.Put(12, other);
				push.Put(16, blur ? flags | SCENEFLAG_REFRACTIVE : flags);
				push.Put(20, batch.material >= 0 ? batch.material + 1 : 0);
				push.Put(28, key.transparent ? 1 : 0);
				push.Put(32, light ? light->shadowMapSize.x : this->size.x);
				push.Put(36, light ? light->shadowMapSize.y : this->size.y);
				push.Put(40, face);
				push.Put(44, camera->pushInteger);
				push.Put(48, viewport.x);
				push.Put(52, viewport.y);
				push.Put(56, viewport.width);
				push.Put(60, viewport.height);
				push.Put(64, camera->pushFloat);
				push.Put(72, camera->projectionMode == RenderCamera::PROJECTION_PERSPECTIVE ? 1 : 0);
				push.Put(80, list->tessellation);
				if (blur)
				{
					push.Put(84, drawn->depthtexture ? SceneSlot(drawn->depthtexture) : -1);
					push.Put(88, -1);
					push.Put(92, -1);
				}
				vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, uint32_t(push.bytes.size()), push.bytes.data());

				// Draws that mix materials go a run of draws sharing one at a time, with that material
				// in the push block, so the shaders read it once per draw rather than per fragment
				// (the fallback path's surfaces keep reading theirs per fragment).
				if (!fallback)
				{
					const bool mixed = batch.material < 0 && batch.drawMaterials.size() == size_t(batch.commandCount);
					const std::vector<Culling::DrawCommand>* pending = visibility ? &visibility->drawCommands : nullptr;
					const bool direct = device->limits.maxDrawIndirectCount <= 1 || (pending && !pending->empty()) || device->limits.maxDrawIndirectCount < uint32_t(batch.commandCount);
					const bool drawable = direct ? pending && pending->size() >= size_t(batch.firstCommand + batch.commandCount) : true;
					const auto& records = device->buffers[DRAWCOMMANDBUFFER];
					if (drawable && !direct) commands.KeepAlive(records);
					for (int32_t first = 0; drawable && first < batch.commandCount;)
					{
						int32_t end = mixed ? first + 1 : batch.commandCount;
						while (end < batch.commandCount && batch.drawMaterials[size_t(end)] == batch.drawMaterials[size_t(first)]) ++end;
						if (mixed)
						{
							const int32_t material = batch.drawMaterials[size_t(first)] + 1;
							vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 20, sizeof(material), &material);
						}
						if (direct)
						{
							for (int32_t n = first; n < end; ++n)
							{
								const Culling::DrawCommand& draw = (*pending)[size_t(batch.firstCommand + n)];
								vkCmdDrawIndexed(handle, draw.indexCount, draw.instanceCount, draw.firstIndex, draw.vertexOffset, draw.firstInstance);
							}
						}
						else
						{
							vkCmdDrawIndexedIndirect(handle, records->buffer, VkDeviceSize(batch.firstCommand + first) * sizeof(Culling::DrawCommand), uint32_t(end - first), sizeof(Culling::DrawCommand));
						}
						first = end;
					}
				}
				else
				{
					// Without texture arrays each material brings its own set, so each surface draws alone.
					const auto self = std::static_pointer_cast<RenderContext>(SharedFromThis());
					for (const auto& surface : batch.surfaces)
					{
						if (!surface || !surface->mesh || !surface->surface || !surface->surface->ready || surface->instanceCount <= 0) continue;
						const std::shared_ptr<RenderMesh>& mesh = surface->mesh;
						// As the batch's commands leave it out (CameraVisibilityList::Build).
						if (mesh->collapsed && !mesh->skin && !batch.tessellated) continue;
						std::shared_ptr<RenderMaterial> material = mesh->material ? mesh->material : manager->GetDefaultMaterial();
						if (!material) continue;
						material->PrepareDescriptorSet(self, int32_t(frameindex));
						const auto sets = material->descriptorsets.find(self);
						if (sets == material->descriptorsets.end() || !sets->second[frameindex]) continue;
						const std::shared_ptr<DescriptorSet>& set = sets->second[frameindex];
						commands.KeepAlive(set);
						commands.KeepAlive(material);
						vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, device->pipelinelayout, 0, 1, &set->set, 0, nullptr);
						const bool triangles = mesh->primitivesize == 4 && !batch.tessellated;
						const int32_t indexcount = triangles ? mesh->triangleindexcount : mesh->indexcount;
						const int32_t firstindex = triangles ? mesh->trianglefirstindex : mesh->firstindex;
						if (indexcount <= 0 || firstindex < 0) continue;
						vkCmdDrawIndexed(handle, uint32_t(indexcount), uint32_t(surface->instanceCount), uint32_t(firstindex), mesh->GetBaseVertex(), uint32_t(std::max(surface->firstData, 0)));
					}
				}
			}
			device->vkCmdEndRenderingKHR(handle);
		}

		// The blur chain: each lower level of the main colour image blurred from the one above,
		// through the camera's colour copy and back.
		if (blurchain && camera->mainBuffer && camera->colorCopyTexture)
		{
			const auto& color = camera->mainBuffer->colortextures[0];
			if (color)
			{
				for (int32_t level = 1; level < color->miplevels; ++level)
				{
					RenderFullscreenPass(color, camera->colorCopyTexture, manager->blurSources[0], level, 1);
					RenderFullscreenPass(camera->colorCopyTexture, color, manager->blurSources[1], level, 1);
				}
			}
		}
		return target;
	}
}
