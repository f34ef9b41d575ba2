#include "RenderContext.h"

#include <algorithm>
#include <map>
#include <vector>

#include "../Culling/CameraVisibilityList.h"
#include "../Culling/VisibilityList.h"
#include "../Render/RenderCamera.h"
#include "../Render/RenderLight.h"
#include "../Render/RenderWorld.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUDevice.h"
#include "RenderTexture.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	void RenderContext::RecordFrame(uint32_t frame)
	{
		GPUCommandBuffer& commands = *rendercommands[frame];
		framedirty[frame] = false;
		for (const auto& buffer : device->buffers) commands.KeepAlive(buffer);
		commands.Begin();
		BindSharedResources(commands);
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
			ClearImage(commands, frame);
			commands.End();
			return;
		}

		// The cameras due this frame, grouped by the target they draw into (the window's entry is
		// the one without a target). Lights draw shadows of their own, not here; probes would.
		std::map<std::shared_ptr<RenderBuffer>, std::vector<std::shared_ptr<RenderCamera>>> groups;
		for (const auto& [camera, cameralist] : list->cameraLists)
		{
			if (!camera || !cameralist || !camera->WantsDrawing()) continue;
			if (std::dynamic_pointer_cast<RenderLight>(camera)) continue;
			groups[camera->renderTarget].push_back(camera);
		}

		if (!list->cameraLists.empty())
		{
			if (const auto world = list->cameraLists.begin()->first->world.lock())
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
		}

		// Cameras into textures first, so the window's cameras can sample them; then the window.
		for (int32_t sweep = 1; sweep <= 2; ++sweep)
		{
			for (auto& [target, cameras] : groups)
			{
				if ((sweep == 1) != (target != nullptr)) continue;
				std::sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return RenderCamera::DrawsBefore(*a, *b); });
				for (const auto& camera : cameras)
				{
					if (camera->hidden || camera->overlay) continue;
					const auto found = list->cameraLists.find(camera);
					if (found == list->cameraLists.end()) continue;
					const std::shared_ptr<Culling::CameraVisibilityList>& cameralist = found->second;
					const bool refraction = camera->refraction;
					camera->rendered = true;
					camera->passState = camera->builtinLists[0] || camera->builtinLists[1] ? 1 : 0;
					const std::shared_ptr<RenderBuffer> result = RenderScene(commands, camera, cameralist, 0, 1);
					if (!result) continue;

					std::vector<std::shared_ptr<RenderPostEffect>> effects = camera->postEffects;
					const auto& builtin = manager->builtinPostEffects;
					if (cameralist->refraction && camera->refraction)
					{
						effects.insert(effects.begin(), builtin[0].begin(), builtin[0].end());
						if (camera->transparencyBuffer)
						{
							const auto& colors = camera->transparencyBuffer->colortextures;
							ShaderBarrier(commands, {colors[0], colors[1]}, 0, 1, 0, 1);
						}
					}
					else if (camera->builtinLists[0])
						effects.insert(effects.begin(), builtin[1].begin(), builtin[1].end());
					else if (camera->builtinLists[1])
						effects.insert(effects.begin(), builtin[2].begin(), builtin[2].end());
					if (!effects.empty() && camera->mainBuffer) RenderPostEffects(result, result->depthtexture, camera->mainBuffer, camera, effects, list);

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
		}
		// A world without a camera of the window's leaves the window's image undrawn: it shows
		// its clear colour rather than whatever the image last held.
		const bool windowcameras = std::any_of(list->cameraLists.begin(), list->cameraLists.end(), [](const auto& entry) {
			return entry.first && !entry.first->renderTarget && !std::dynamic_pointer_cast<RenderLight>(entry.first);
		});
		if (!windowcameras) ClearImage(commands, frame);
		// The frame's image stays in GENERAL: the present copy moves it into the swap chain.
		commands.End();
	}

	void RenderContext::ClearImage(GPUCommandBuffer& commands, uint32_t frame)
	{
		const auto& buffer = imagebuffers[frame];
		buffer->PrepareAttachments(std::static_pointer_cast<GPUCommandBuffer>(commands.SharedFromThis()), 0, 1);
		VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
		color.imageView = buffer->colorviews[0];
		color.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
		color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
		color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
		color.clearValue.color = {{clearcolor.x, clearcolor.y, clearcolor.z, clearcolor.w}};
		VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
		rendering.renderArea = {{0, 0}, {uint32_t(size.x), uint32_t(size.y)}};
		rendering.layerCount = 1;
		rendering.colorAttachmentCount = 1;
		rendering.pColorAttachments = &color;
		device->vkCmdBeginRenderingKHR(commands.GetHandle(), &rendering);
		device->vkCmdEndRenderingKHR(commands.GetHandle());
	}
}
