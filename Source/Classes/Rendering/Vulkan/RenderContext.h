#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "RenderBuffer.h"

namespace Orvex
{
	class Window;
}

namespace Orvex::Culling
{
	class CameraVisibilityList;
	class VisibilityList;
}

namespace Orvex::Render
{
	class GPUBuffer;
	class RenderCamera;
	class RenderPostEffect;
	class RenderShader;
	class RenderShaderFamily;
	class RenderTexture;
	class RenderTextureSet;

	// Presents frames into one window: the window's surface and swap chain, two frames in flight,
	// each drawing straight into the swap-chain image it acquired. A frame keeps one recording per
	// swap-chain image, so any image count and any order of acquired images works without copying
	// the frame. Render thread only, except construction.
	class RenderContext : public RenderBuffer
	{
	public:
		static constexpr uint32_t FRAMES = 2;
		// The smallest instance stream a frame has: 1,024 records.
		static constexpr uint64_t INSTANCESTREAMBYTES = 65536;
		// The device's shared buffer of indirect draw records, 20 bytes each.
		static constexpr int32_t DRAWCOMMANDBUFFER = 6;
		// Bits of the scene pass's flags word the scene shaders act on: some post effect defers
		// indirect light, the camera has no post effects, the G-buffer images its effects sample
		// (each written at the camera's attachment index for it), and the refractive pass of a
		// refraction camera.
		static constexpr int32_t SCENEFLAG_DEFERREDLIGHT = 1;
		static constexpr int32_t SCENEFLAG_NOPOSTEFFECTS = 2;
		static constexpr int32_t SCENEFLAG_NORMAL = 4;
		static constexpr int32_t SCENEFLAG_METALLICROUGHNESS = 8;
		static constexpr int32_t SCENEFLAG_ALBEDO = 16;
		static constexpr int32_t SCENEFLAG_ZPOSITION = 32;
		static constexpr int32_t SCENEFLAG_REFRACTIVE = 64;

		std::shared_ptr<Window> window;
		// As World::Render's default, so the first frame of a program that keeps it does not
		// make the swap chain again.
		bool vsync = true;
		// One per frame: the buffer of the swap-chain image the frame last acquired (its colour
		// image and the shared depth texture), which its recording draws into.
		std::vector<std::shared_ptr<RenderBuffer>> imagebuffers;
		// One per swap-chain image: a buffer whose colour texture is that image, not owned.
		std::vector<std::shared_ptr<RenderBuffer>> swapchainbuffers;
		uint64_t frameindex = 0;
		VkSurfaceKHR surface = VK_NULL_HANDLE;
		// Per frame: the recording for the swap-chain image the frame last acquired, one of
		// imagerecordings.
		std::vector<std::shared_ptr<GPUCommandBuffer>> rendercommands;
		// Per frame and swap-chain image (frame * image count + image): the frame's render
		// commands drawing into that image, recorded when first needed and then reused.
		std::vector<std::shared_ptr<GPUCommandBuffer>> imagerecordings;
		std::vector<std::shared_ptr<GPUCommandBuffer>> transfercommands;
		std::vector<std::shared_ptr<GPUCommandBuffer>> extracommands;
		// Per frame, recorded every frame around the render commands: the acquired image moved
		// to the layout the frame draws in (cleared on its first use), and then to presentation.
		std::vector<std::shared_ptr<GPUCommandBuffer>> acquirecommands;
		std::vector<std::shared_ptr<GPUCommandBuffer>> presentcommands;
		// Per entry of imagerecordings; set: recorded again before its next submission.
		std::vector<bool> framedirty;
		VkExtent2D desiredextent{};
		VkSurfaceCapabilitiesKHR surfacecaps{};
		VkSwapchainKHR swapchain = VK_NULL_HANDLE;
		VkSwapchainCreateInfoKHR swapchaininfo{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
		// Set by CreateSwapChain: the next transfer submission waits on no chain semaphore.
		bool firstframe = false;
		// Whether the recordings were made for a world with clipped nodes: made without, their
		// scene pipelines leave the clip test out, and the first clipped node makes them stale.
		bool recordedclipping = true;
		std::shared_ptr<Culling::VisibilityList> visibility;
		// Per frame.
		std::vector<VkSemaphore> imageavailable;
		std::vector<VkSemaphore> renderfinished;
		std::vector<VkSemaphore> transferfinished;
		std::vector<VkSemaphore> transferchain;
		std::vector<VkSemaphore> renderchain;
		std::vector<VkFence> framefences;
		// The swap chain's images and the views the context made of them.
		std::vector<VkImage> images;
		std::vector<VkImageView> imageviews;
		uint32_t imageindex = 0;
		// False when the last acquire gave no image: the frame is not presented.
		bool acquired = false;
		// The last acquire was suboptimal: the swap chain is made again after the present.
		bool rebuild = false;
		// False when the device made the surface (the first context's) and destroys it.
		bool ownssurface = false;
		// What the window shows while its world has no frame of its own yet (the culling thread's
		// first list, the first pipelines): the colour its first camera clears to.
		Vec4 waitingcolour;
		bool haswaitingcolour = false;
		// The waiting colour is on screen on the current swap chain.
		bool waitingshown = false;
		// Records a frame's render commands in place of the scene's recording, after the shared
		// buffers and the global set are bound: tools and tests that draw their own frames.
		std::function<void(RenderContext&, GPUCommandBuffer&, uint32_t frame)> framerecorder;
		// Per frame: the vertex stream of binding 1, the record of each instance the frame draws at
		// its draw's base instance plus its index, so that a vertex stage reads it once per instance
		// rather than looking it up per vertex. Host-visible, written before the frame is submitted.
		std::vector<std::shared_ptr<GPUBuffer>> instancestreams;
		// Per frame: the instance buffer's write count its stream was last filled at.
		std::vector<uint64_t> instancestreamwrites;
		// Buffer barriers collected while a transfer is recorded; kept to reuse its storage.
		std::vector<VkBufferMemoryBarrier> bufferbarriers;

		explicit RenderContext(std::shared_ptr<RenderingThreadManager> manager);
		~RenderContext() override;

		// Makes the surface (and the device, for the first context) and the swap chain.
		virtual void InitializeSurface(std::shared_ptr<Window> window, int32_t unused, int32_t width, int32_t height, bool flag);
		virtual void InvalidateFrames();
		// Writes every binding of a set of the device's global layout: the shared storage buffers
		// and, per texture kind, each list entry that is ready or else the device's default of
		// that kind. With material textures, binding 6 shows them in place of the 2D list and the
		// device's texture set is left alone. Waits for the device first when wait is set.
		// Returns what the set now refers to, for the caller to keep while the set is in use.
		virtual std::shared_ptr<RenderTextureSet> UpdateDescriptorSet(VkDescriptorSet set, bool wait, const std::vector<std::shared_ptr<RenderTexture>>* material);
		// Waits for the device, marks both frames for recording and writes the global set again
		// (when there is one) with a new texture set.
		virtual void RebuildDescriptorSet();
		virtual bool CreateFrameObjects();
		// Records the frame's render commands from the visibility list: every camera due this
		// frame, those drawing into textures first, then the window's, each in draw order and
		// followed by its post effects (RenderContextFrame.cpp).
		virtual void RecordFrame(uint32_t frame);
		// The shadow views of the list's lights (static shadows drawn first when flagged and copied
		// under the dynamic ones), then the barriers that let the scene's shaders read the maps.
		virtual void RecordShadows(GPUCommandBuffer& commands, const Culling::VisibilityList& list);
		// One camera's view of its list into its target, its main buffer when post effects or the
		// blur chain follow, or the frame's image; returns the buffer drawn into, null when the
		// camera draws nothing (RenderContextScene.cpp).
		virtual std::shared_ptr<RenderBuffer> RenderScene(GPUCommandBuffer& commands, std::shared_ptr<RenderCamera> camera, std::shared_ptr<Culling::CameraVisibilityList> list, int32_t face, int32_t views);
		// Begins the frame's transfer buffer and records into it what changed since the frame last
		// ran: indirect draw records, the shared buffers' dirty ranges (growing a buffer whose
		// requested size changed), queued texture data, and the world's transfer hooks.
		virtual void RecordUploads(uint32_t frame);
		// Records the mip chains of the faces the device's textures asked for.
		virtual void UpdateMipmaps(uint32_t frame);
		virtual bool CreateSwapChain();
		virtual void ReleaseSwapChain();
		// Waits for the frame's previous submission, records what it must and submits it. False
		// when no swap chain can be made (a window without area) or no image was acquired.
		virtual bool SubmitFrame(bool resize);
		virtual void Present();
		// Shows the colour in the window until a scene frame is drawn: presents once per colour
		// and swap chain, so the render thread need not draw the same clear again. False when
		// nothing was presented.
		bool PresentWaitingFrame(const Vec4& colour, bool resize);
		void Release() override;
		int32_t GetColorAttachmentCount() override;
		void SetVSync(bool mode);

		// The count of shader-family changes QueueScenePipelines last ran for.
		uint64_t queuedfamilychanges = 0;
		// Queues on the device's builder the pipelines a camera drawing straight into this
		// context needs for a plain opaque material of each family, which most first frames draw
		// with, so that they are made while the frame's list is still being culled. False, with
		// nothing queued, before the frame images exist.
		bool QueueScenePipelines(const std::vector<std::weak_ptr<RenderShaderFamily>>& families);
		// Binds what every pass of a frame reads: the shared vertex and index buffers, the frame's
		// instance stream and, on the bindless path, the global set for graphics and compute.
		void BindSharedResources(GPUCommandBuffer& commands, uint32_t frame);
		// Full-screen passes, recorded into the current frame's render commands. One pass of the
		// source into a level of the destination (layers 1, 2 or 6 through multiview); nothing
		// without a pipeline source.
		virtual void RenderFullscreenPass(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, std::shared_ptr<RenderShader> pipelinesource, int32_t level, int32_t layers);
		// Prefilters every level of the destination cube from the source cube with the manager's
		// cube filter (mode 0 specular, 1 diffuse); nothing without the filter.
		virtual void FilterCubemap(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, int32_t mode);
		// A camera's chain of post effects over the scene result, ending in the camera's target or
		// the frame's image.
		virtual void RenderPostEffects(std::shared_ptr<RenderBuffer> result, std::shared_ptr<RenderTexture> depth, std::shared_ptr<RenderBuffer> mainbuffer, std::shared_ptr<RenderCamera> camera,
			const std::vector<std::shared_ptr<RenderPostEffect>>& effects, std::shared_ptr<Culling::VisibilityList> list);

	protected:
		std::weak_ptr<RenderingThreadManager> owner;

		// The shared drawing step of the full-screen passes: begins rendering, pushes the block,
		// binds the pipeline, covers the area, draws the full-screen triangle and ends.
		void DrawFullscreen(GPUCommandBuffer& commands, const VkRenderingInfo& rendering, const void* push, uint32_t pushsize, VkPipeline pipeline, uint32_t width, uint32_t height);
		// Makes earlier colour writes to the textures visible to fragment shaders (GENERAL layout),
		// over the given levels and layers of each.
		static void ShaderBarrier(GPUCommandBuffer& commands, const std::vector<std::shared_ptr<RenderTexture>>& textures, int32_t firstlevel, int32_t levels, int32_t firstlayer, int32_t layers);

		// Clears the frame's image to the colour.
		void ClearImage(GPUCommandBuffer& commands, uint32_t frame, const Vec4& colour);
		// The scene pass's flags word for a camera's colour passes (the SCENEFLAG bits).
		static int32_t SceneFlags(const RenderCamera& camera);
		// Whether a world the visibility list's cameras view has a node with a clip region.
		bool ClippingVisible() const;
		// The part of a target of the size a camera draws into: its viewport clipped at the
		// target's left and top edges, else the whole target. False when nothing is left.
		static bool SceneArea(const RenderCamera& camera, const iVec2& size, VkRect2D& area);
		// Copies colour 0 of a scene drawn into the camera's main buffer, with no post effect to
		// carry it on, into its target (converting the format), over the area the camera drew.
		void CopySceneResult(GPUCommandBuffer& commands, const RenderCamera& camera, RenderBuffer& result, RenderBuffer& target);

	private:
		void ReleaseContext();
		// The frame's acquire commands, before its recording is made or reused, and its present
		// commands after: the image it acquired into the layout the recording draws in, then to
		// presentation.
		void RecordAcquireTransition(uint32_t frame);
		void RecordPresentTransition(uint32_t frame);
		void UploadDrawCommands(GPUCommandBuffer& transfer);
		// Copies into the frame's instance stream, from the instance buffer's CPU copy, the record
		// of every instance the visibility list's draws name, when the frame's recording for the
		// acquired image is to be made again (a new list) or a record was written since the stream
		// was last filled. A stream too small for the list's slots is made again, and the frame's
		// recordings with it (RenderContextInstances.cpp).
		void FillInstanceStream(uint32_t frame);
		void StageBuffers(GPUCommandBuffer& transfer);
		// True when a buffer grew.
		bool GrowBuffers(GPUCommandBuffer& transfer);
		void RefreshBuffers(GPUCommandBuffer& transfer);
		void FlushBufferBarriers(GPUCommandBuffer& transfer, VkPipelineStageFlags destinationstages);
		void RunTransferHooks(GPUCommandBuffer& transfer);
	};
}
