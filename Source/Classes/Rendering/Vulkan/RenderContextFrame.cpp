#include "RenderContext.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "../Culling/CameraVisibilityList.h"
#include "../Culling/VisibilityList.h"
#include "../Render/RenderCamera.h"
#include "../../Core/RendererSettings.h"
#include "../Culling/CullingLight.h"
#include "../Culling/CullingThreadManager.h"
#include "../Render/RenderLight.h"
#include "../Render/RenderWorld.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUDevice.h"
#include "RenderTexture.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		// A probe's capture of the scene around it: its six faces in one six-view pass, or one pass
		// per face where it has a buffer for each (made so without multiview). True when drawn.
		bool RenderContextFrameCapture(RenderContext& context, GPUCommandBuffer& commands, const std::shared_ptr<RenderLight>& probe,
			const std::shared_ptr<Culling::CameraVisibilityList>& list)
		{
			if (!probe->shadowBuffers[1]) return context.RenderScene(commands, probe, list, 0, RenderLight::FACES) != nullptr;
			for (int32_t face = 0; face < RenderLight::FACES; ++face)
			{
				if (!context.RenderScene(commands, probe, list, face, 1)) return false;
			}
			return true;
		}

		// The probes the world lists, captured by this recording or given a texture since the
		// last: each capture gets its mip chain, then is filtered into the probe's specular cube
		// (the sharp level first, the rough ones from the blurrier capture levels) and its diffuse
		// cube. The list is empty afterwards.
		void RenderContextFrameFilterProbes(RenderContext& context, GPUCommandBuffer& commands, RenderWorld& world)
		{
			const std::vector<std::weak_ptr<RenderLight>> listed = std::move(world.probes);
			world.probes.clear();
			std::vector<RenderLight*> done;
			for (const auto& entry : listed)
			{
				const auto probe = entry.lock();
				if (!probe || !probe->shadowBuffers[0] || std::find(done.begin(), done.end(), probe.get()) != done.end()) continue;
				done.push_back(probe.get());
				const std::shared_ptr<RenderTexture> capture = probe->shadowBuffers[0]->colortextures[0];
				if (!capture) continue;
				// Cubes whose zeros, or a given texture whose pixels, have not been recorded for
				// upload yet wait for a later recording: an upload after the filter would leave the
				// cubes black.
				const bool waiting = !probe->probeSpecularCube || !probe->probeSpecularCube->ready || !probe->probeDiffuseCube || !probe->probeDiffuseCube->ready;
				if (waiting || (!capture->datagiven.empty() && !capture->ready))
				{
					world.probes.push_back(probe);
					continue;
				}
				if (capture->miplevels > 1) commands.GenerateMipmaps(capture, 0, std::min(capture->layers, RenderLight::FACES));
				context.FilterCubemap(capture, probe->probeSpecularCube, 0);
				context.FilterCubemap(capture, probe->probeDiffuseCube, 1);
			}
		}
	}

	void RenderContext::RecordFrame(uint32_t frame)
	{
		GPUCommandBuffer& commands = *rendercommands[frame];
		for (const auto& buffer : device->buffers) commands.KeepAlive(buffer);
		commands.KeepAlive(instancestreams[frame]);
		commands.Begin();
		BindSharedResources(commands, frame);
		if (framerecorder)
		{
			framerecorder(*this, commands, frame);
			commands.End();
			return;
		}
		const auto manager = owner.lock();
		const std::shared_ptr<Culling::VisibilityList> list = visibility;
		if (!list || !manager)
		{
			// Nothing to draw yet: the window shows its clear colour.
			ClearImage(commands, frame, haswaitingcolour ? waitingcolour : clearcolor);
			commands.End();
			return;
		}

		// The cameras due this frame, grouped by the target they draw into (the window's entry is
		// the one without a target). Lights draw shadows of their own, not here, but a probe draws
		// its capture here, into its capture buffer; one without that buffer has nowhere to draw.
		// A probe given its environment texture is not drawn: its cubes are filtered from that
		// texture, which a capture (into a buffer without depth) would overwrite.
		std::map<std::shared_ptr<RenderBuffer>, std::vector<std::shared_ptr<RenderCamera>>> groups;
		for (const auto& [camera, cameralist] : list->cameraLists)
		{
			// A voxel-cascade child is no view: its volume is filled by the voxelisation.
			if (!camera || !cameralist || !camera->WantsDrawing() || camera->isCascadeChild) continue;
			if (const auto light = std::dynamic_pointer_cast<RenderLight>(camera))
			{
				if (light->kind != Core::LightDescriptor::LIGHT_PROBE || !light->renderTarget || light->probeCaptured) continue;
			}
			groups[camera->renderTarget].push_back(camera);
		}

		const std::shared_ptr<RenderWorld> world = list->cameraLists.empty() || !list->cameraLists.begin()->first ? nullptr : list->cameraLists.begin()->first->world.lock();
		if (world)
		{
			// The world's render hooks record after the bindings, before the scene.
			VkRenderer renderer;
			renderer.device = device->device;
			renderer.instance = device->instance;
			renderer.commandbuffer = commands.GetHandle();
			std::vector<std::shared_ptr<Object>> keep;
			world->CallHooks(HOOKID_RENDER, renderer, keep);
			for (auto& object : keep) commands.KeepAlive(std::move(object));
		}

		RecordShadows(commands, *list);

		// Probe captures first, so that their filtered cubes light what the cameras draw; then
		// cameras into textures, so the window's cameras can sample them; then the window.
		for (int32_t sweep = 0; sweep <= 2; ++sweep)
		{
			for (auto& [target, cameras] : groups)
			{
				if ((sweep < 2) != (target != nullptr)) continue;
				std::sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return RenderCamera::DrawsBefore(*a, *b); });
				for (const auto& camera : cameras)
				{
					if (camera->hidden || camera->overlay) continue;
					const auto probe = std::dynamic_pointer_cast<RenderLight>(camera);
					if ((sweep == 0) != (probe != nullptr)) continue;
					const auto found = list->cameraLists.find(camera);
					if (found == list->cameraLists.end()) continue;
					const std::shared_ptr<Culling::CameraVisibilityList>& cameralist = found->second;
					if (probe)
					{
						camera->rendered = true;
						camera->passState = 1;
						if (RenderContextFrameCapture(*this, commands, probe, cameralist) && world) world->probes.push_back(probe);
						continue;
					}
					const bool refraction = camera->refraction;
					camera->rendered = true;
					camera->passState = camera->builtinLists[0] || camera->builtinLists[1] ? 1 : 0;
					const std::shared_ptr<RenderBuffer> result = RenderScene(commands, camera, cameralist, 0, 1);
					if (!result) continue;

					std::vector<std::shared_ptr<RenderPostEffect>> effects = camera->postEffects;
					const auto& builtin = manager->builtinPostEffects;
					if (cameralist->refraction && camera->refraction)
					{
						effects.insert(effects.begin(), builtin[RenderingThreadManager::BUILTINLIST_BLURCHAIN].begin(), builtin[RenderingThreadManager::BUILTINLIST_BLURCHAIN].end());
						if (camera->transparencyBuffer)
						{
							const auto& colors = camera->transparencyBuffer->colortextures;
							ShaderBarrier(commands, {colors[0], colors[1]}, 0, 1, 0, 1);
						}
					}
					else if (camera->builtinLists[0])
						effects.insert(effects.begin(), builtin[RenderingThreadManager::BUILTINLIST_FIRSTFLAG].begin(), builtin[RenderingThreadManager::BUILTINLIST_FIRSTFLAG].end());
					else if (camera->builtinLists[1])
						effects.insert(effects.begin(), builtin[RenderingThreadManager::BUILTINLIST_SECONDFLAG].begin(), builtin[RenderingThreadManager::BUILTINLIST_SECONDFLAG].end());
					const std::shared_ptr<RenderBuffer>& drawto = camera->renderTarget ? camera->renderTarget : imagebuffers[frame];
					if (!effects.empty() && camera->mainBuffer)
						RenderPostEffects(result, result->depthtexture, camera->mainBuffer, camera, effects, list);
					else if (result != drawto && drawto)
						CopySceneResult(commands, *camera, *result, *drawto);

					if (sweep == 1)
					{
						// What the camera drew is read by the cameras after it.
						std::vector<std::shared_ptr<RenderTexture>> drawn(target->colortextures.begin(), target->colortextures.end());
						drawn.push_back(target->depthtexture);
						ShaderBarrier(commands, drawn, 0, 1, 0, 1);
					}
					camera->refraction = refraction;
				}
			}
			if (sweep == 0 && world) RenderContextFrameFilterProbes(*this, commands, *world);
		}
		// A world without a camera of the window's leaves the window's image undrawn: it shows
		// its clear colour rather than whatever the image last held.
		const bool windowcameras = std::any_of(list->cameraLists.begin(), list->cameraLists.end(), [](const auto& entry) {
			return entry.first && !entry.first->renderTarget && !std::dynamic_pointer_cast<RenderLight>(entry.first);
		});
		if (!windowcameras) ClearImage(commands, frame, clearcolor);
		// The recording is submitted again as it is: it leaves the frame's image in the layout it
		// found it in, from which the frame's present commands move it to presentation.
		const auto& image = imagebuffers[frame]->colortextures[0];
		commands.TransitionLayout(image, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 1);
		commands.End();
	}

	void RenderContext::CopySceneResult(GPUCommandBuffer& commands, const RenderCamera& camera, RenderBuffer& result, RenderBuffer& target)
	{
		const std::shared_ptr<RenderTexture>& source = result.colortextures[0];
		const std::shared_ptr<RenderTexture>& destination = target.colortextures[0];
		if (!source || !destination || source->samplecount > 1 || destination->samplecount > 1) return;
		const iVec2 size(std::min(source->size.x, destination->size.x), std::min(source->size.y, destination->size.y));
		VkRect2D area{};
		if (!SceneArea(camera, size, area)) return;
		const bool copy = source->format == destination->format;
		if (!copy)
		{
			VkFormatProperties from{};
			VkFormatProperties to{};
			vkGetPhysicalDeviceFormatProperties(device->physicaldevice, VkFormat(source->format), &from);
			vkGetPhysicalDeviceFormatProperties(device->physicaldevice, VkFormat(destination->format), &to);
			if ((from.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_SRC_BIT) == 0 || (to.optimalTilingFeatures & VK_FORMAT_FEATURE_BLIT_DST_BIT) == 0) return;
		}
		commands.KeepAlive(source);
		commands.KeepAlive(destination);
		constexpr VkPipelineStageFlags Drawn = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
		for (const auto& texture : {source, destination})
		{
			if (texture->GetLayout(0, 0) != VK_IMAGE_LAYOUT_GENERAL) commands.TransitionLayout(texture, VK_IMAGE_LAYOUT_GENERAL, Drawn, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 1);
		}
		const VkCommandBuffer handle = commands.GetHandle();
		const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
		auto barrier = [&](RenderTexture& texture, VkAccessFlags from, VkAccessFlags to) {
			return VkImageMemoryBarrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, from, to, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED,
				texture.GetImage(), range};
		};
		// The resolve wrote the source; cameras before this one drew into the destination.
		const std::array<VkImageMemoryBarrier, 2> before{barrier(*source, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
			barrier(*destination, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT)};
		vkCmdPipelineBarrier(handle, Drawn, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, uint32_t(before.size()), before.data());
		const VkOffset3D first{area.offset.x, area.offset.y, 0};
		const VkOffset3D last{area.offset.x + int32_t(area.extent.width), area.offset.y + int32_t(area.extent.height), 1};
		const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		if (copy)
		{
			const VkImageCopy region{layers, first, layers, first, {area.extent.width, area.extent.height, 1}};
			vkCmdCopyImage(handle, source->GetImage(), VK_IMAGE_LAYOUT_GENERAL, destination->GetImage(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
		}
		else
		{
			const VkImageBlit region{layers, {first, last}, layers, {first, last}};
			vkCmdBlitImage(handle, source->GetImage(), VK_IMAGE_LAYOUT_GENERAL, destination->GetImage(), VK_IMAGE_LAYOUT_GENERAL, 1, &region, VK_FILTER_NEAREST);
		}
		// Later cameras draw over the destination or sample it; the present copy reads it.
		const std::array<VkImageMemoryBarrier, 2> after{barrier(*source, VK_ACCESS_TRANSFER_READ_BIT, 0),
			barrier(*destination, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT)};
		vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_TRANSFER_BIT, Drawn | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr, uint32_t(after.size()), after.data());
	}

	void RenderContext::RecordShadows(GPUCommandBuffer& commands, const Culling::VisibilityList& list)
	{
		const auto world = list.cameraLists.empty() ? nullptr : list.cameraLists.begin()->first->world.lock();
		if (world) world->shadowCount = 0;
		const bool multiview = Core::GetRendererSettings().multipasscubemap;
		for (const auto& [camera, cameralist] : list.cameraLists)
		{
			const auto light = std::dynamic_pointer_cast<RenderLight>(camera);
			if (!light || !cameralist || light->hidden || light->kind == Core::LightDescriptor::LIGHT_PROBE || !light->shadowBuffers[0]) continue;
			if (world) ++world->shadowCount;
			const int32_t faces = light->ShadowFaces();
			const int32_t views = faces == RenderLight::FACES && multiview ? RenderLight::FACES : 1;
			const int32_t passes = multiview ? 1 : faces;
			if (light->staticShadowBuffers[0])
			{
				if (light->staticShadowDirty)
				{
					// From the next cull on, the light's shadow views leave static objects out.
					auto twin = std::static_pointer_cast<Culling::CullingLight>(light->cullingTwin);
					if (const auto manager = owner.lock(); manager && manager->cullingmanager)
						manager->cullingmanager->AddCommand(Core::Command([twin] { twin->SetStaticShadowReady(); }));
					for (int32_t pass = 0; pass < passes; ++pass)
					{
						RenderScene(commands, light, cameralist, pass, views);
						commands.KeepAlive(light->staticShadowBuffers[size_t(pass)] ? light->staticShadowBuffers[size_t(pass)] : light->staticShadowBuffers[0]);
					}
				}
				const auto from = light->StaticShadowTexture();
				const auto to = light->ShadowTexture();
				if (from && to && from->format == to->format) commands.CopyImage(from, to, 0, 0, std::min(from->layers, to->layers));
				// The dynamic pass draws over the copied depth.
				light->staticShadowDirty = false;
				light->clearMode = 0;
			}
			for (int32_t pass = 0; pass < passes; ++pass)
			{
				RenderScene(commands, light, cameralist, pass, views);
				commands.KeepAlive(light->shadowBuffers[size_t(pass)] ? light->shadowBuffers[size_t(pass)] : light->shadowBuffers[0]);
			}
		}

		// Every listed light's maps are read by the scene's shaders, also those not drawn again.
		std::vector<std::shared_ptr<RenderTexture>> maps;
		for (const auto& [camera, cameralist] : list.cameraLists)
		{
			const auto light = std::dynamic_pointer_cast<RenderLight>(camera);
			if (!light || light->hidden || light->kind == Core::LightDescriptor::LIGHT_PROBE) continue;
			if (const auto texture = light->ShadowTexture()) maps.push_back(texture);
			if (const auto texture = light->StaticShadowTexture()) maps.push_back(texture);
		}
		if (!maps.empty()) ShaderBarrier(commands, maps, 0, 1, 0, RenderLight::FACES);
	}

	void RenderContext::ClearImage(GPUCommandBuffer& commands, uint32_t frame, const Vec4& colour)
	{
		const auto& buffer = imagebuffers[frame];
		buffer->PrepareAttachments(std::static_pointer_cast<GPUCommandBuffer>(commands.SharedFromThis()), 0, 1);
		VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
		color.imageView = buffer->colorviews[0];
		color.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
		color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
		color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
		color.clearValue.color = {{colour.x, colour.y, colour.z, colour.w}};
		VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
		rendering.renderArea = {{0, 0}, {uint32_t(size.x), uint32_t(size.y)}};
		rendering.layerCount = 1;
		rendering.colorAttachmentCount = 1;
		rendering.pColorAttachments = &color;
		device->vkCmdBeginRenderingKHR(commands.GetHandle(), &rendering);
		device->vkCmdEndRenderingKHR(commands.GetHandle());
	}
}
