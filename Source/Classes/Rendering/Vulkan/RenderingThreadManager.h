#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "../../Core/ThreadManager.h"
#include "../../Math/iVec2.h"

namespace Orvex
{
	class Buffer;
	class Mutex;

	namespace Core
	{
		class Clock;
		class IDSystem;
	}

	namespace Culling
	{
		class CullingThreadManager;
		class VisibilityList;
	}

	namespace Render
	{
		class GPUDevice;
		class RenderBuffer;
		class RenderContext;
		class RenderMaterial;
		class RenderMesh;
		class RenderPostEffect;
		class RenderShader;
		class RenderShaderFamily;
		class RenderTexture;
		class RenderThreadResult;
		class RenderWorld;
		struct PendingGeometry;

		// The render thread: renders every frame without waiting for commands; results are polled.
		// Its thread runs at raised priority.
		class RenderingThreadManager : public Core::ThreadManager
		{
		public:
			static constexpr int RESOURCESLOTTABLES = 11;
			// The texture lists by kind: a texture's slot is its index in its kind's list, and the
			// element shaders reach it by.
			enum TextureList : int32_t
			{
				TEXTURELIST_2D,
				TEXTURELIST_CUBE,
				TEXTURELIST_SHADOW,
				TEXTURELIST_INTEGER,
				TEXTURELIST_UINTEGER,
				TEXTURELIST_CUBESHADOW,
				TEXTURELIST_VOLUME,
				TEXTURELIST_STORAGECUBE,
				TEXTURELIST_2DMS,
				TEXTURELISTS
			};

			// Which of the device's shared buffers serve the render cycle: the 64-byte instance
			// blocks (block 0 the world record), the visibility list's 16-bit entries and its
			// 32-bit words, and on the fallback path the bone records.
			static constexpr int32_t INSTANCEBUFFER = 0;
			static constexpr int32_t VISIBLEENTRYBUFFER = 3;
			static constexpr int32_t VISIBLEWORDBUFFER = 4;
			static constexpr int32_t BONEBUFFER = 5;
			static constexpr int32_t INSTANCELIMIT = 65536;
			static constexpr int32_t RESOURCESLOTS = 7;
			// The event the first render result carries with the device name.
			static constexpr int32_t DEVICENAMEEVENTDATA = 1;

			// Cleared by the first cycle that sends a result, which reports the device name.
			bool firstFrame = true;
			std::vector<std::shared_ptr<Buffer>> bufferPool;
			// Paces the cycle when frameRateLimit is set.
			std::shared_ptr<Core::Clock> frameClock;
			bool cullingStarted = false;
			bool preferdiscretegpu = true;
			// Where visibility lists come from.
			std::shared_ptr<Culling::CullingThreadManager> cullingmanager;
			// Render-thread objects whose last reference must go on the main thread; moved into
			// each result. RenderContext::Release appends here.
			std::vector<std::shared_ptr<Object>> releaseList;
			// Resources owned for the render context and the render cameras.
			std::array<std::shared_ptr<Object>, RESOURCESLOTS> resourceSlots;
			// Buffers the render thread is done with; they travel back in each result to the
			// engine's buffer pool.
			std::vector<std::shared_ptr<Buffer>> returnedBuffers;
			// Held until the end of the current batch.
			std::vector<std::shared_ptr<Object>> batchKeepAlive;
			// Instance indices of render nodes; index 0 is the world record's block.
			std::shared_ptr<Core::IDSystem> instanceIDs;
			// Texture bindings changed since the global descriptor data was written.
			bool descriptorsdirty = false;
			// Sizes of the resource-slot tables, set by the engine from its limits.
			std::array<int32_t, RESOURCESLOTTABLES> resourceslotsizes{};
			// Guards the resource-slot tables.
			std::shared_ptr<Mutex> resourceslotlock;
			// Per kind: the slot allocator (no limit) and the list of textures by slot. Render
			// thread only, sized at engine start.
			std::array<std::shared_ptr<Core::IDSystem>, TEXTURELISTS> textureslots;
			std::array<std::vector<std::weak_ptr<RenderTexture>>, TEXTURELISTS> texturelists;
			// IDs of render materials, their records' places in the material buffer; ID 0 is
			// taken at construction, so materials start at 1. Shared with the main thread, which
			// makes render materials, under the allocator's own lock.
			std::shared_ptr<Core::IDSystem> materialids;
			// Materials whose record waits for upload, in address order. Render thread only.
			std::set<std::shared_ptr<RenderMaterial>> pendingmaterials;
			// A value of the first camera of the latest visibility list, for the scene pass.
			const void* firstCameraData = nullptr;
			// The Vulkan device, made by the first render context on the render thread and used
			// only there.
			std::shared_ptr<GPUDevice> device;
			// Drawn where a surface has no material of its own; made by GetDefaultMaterial.
			std::shared_ptr<RenderMaterial> defaultMaterial;
			// 16 floats per instance index; render cameras grow it.
			std::vector<float> cameraTable;
			// Written by the render call, read by the render context.
			uint64_t renderCallParameters = 0;
			std::shared_ptr<Object> renderCallReference;
			// Frames per second; 0 or less: no limit.
			int32_t frameRateLimit = 0;
			uint64_t cycleCount = 0;
			// The main thread's render-frame number.
			uint64_t frameNumber = 0;
			std::shared_ptr<RenderWorld> currentWorld;
			std::shared_ptr<RenderBuffer> currentTarget;
			// The main thread's world drawn (never locked here) and the window drawn into, with its
			// client size when the frame was posted.
			std::weak_ptr<Object> renderCallWeak;
			std::weak_ptr<Object> currentWindow;
			iVec2 clientSize;
			// Given by the first world render: the engine's screen quad and environment filter shader
			// (its refraction effect goes to SetRefractionEffect).
			std::shared_ptr<RenderMesh> screenQuadMesh;
			std::shared_ptr<RenderShader> filterShader;
			// Which data texture was filled last.
			int32_t dataTextureIndex = 1;
			std::array<std::shared_ptr<RenderTexture>, 2> dataTextures;
			// On the fallback path: the bone records went into the device's bone buffer.
			bool boneBufferFilled = false;
			// What the full-screen passes draw with, made on first use (PreparePassSources): the
			// triangle every one of them draws, the cube-map filter and the two passes of the
			// scene's blur chain. Render thread only.
			std::shared_ptr<RenderMesh> fullscreenMesh;
			std::shared_ptr<RenderShader> cubeFilterSource;
			std::array<std::shared_ptr<RenderShader>, 2> blurSources;
			// Put in front of a camera's own post effects: the first with the blur chain on, the
			// second and third for the camera's two built-in-list flags.
			enum BuiltinList : int32_t
			{
				BUILTINLIST_BLURCHAIN,
				BUILTINLIST_FIRSTFLAG,
				BUILTINLIST_SECONDFLAG
			};
			std::array<std::vector<std::shared_ptr<RenderPostEffect>>, 3> builtinPostEffects;
			// The pair of history textures and which is current; the scene pass pushes both.
			std::array<std::shared_ptr<RenderTexture>, 2> historyTextures;
			int32_t historyIndex = 0;
			std::shared_ptr<Core::IDSystem> meshIDs;
			// Every shader family the render thread was given shaders for, and how many shaders it
			// was given: a context queues its scene pipelines again when the count moves.
			std::vector<std::weak_ptr<RenderShaderFamily>> shaderFamilies;
			uint64_t shaderFamilyChanges = 0;
			// The target of the latest render call, set and cleared by the commands the call posts
			// (never written from the main thread, which the render thread would race).
			std::shared_ptr<Object> mainRender;

			// Render thread: the current target seen as a context, the list the last cycle took,
			// and the system milliseconds at the start of a cycle whose world records statistics.
			std::shared_ptr<RenderContext> currentContext;
			std::shared_ptr<Culling::VisibilityList> currentVisibilityList;
			uint64_t frameStartTime = 0;
			// The latest geometry each render mesh submitted, uploaded once per cycle by
			// FlushMeshUploads. Render thread only.
			std::map<const RenderMesh*, std::shared_ptr<PendingGeometry>> pendingmeshes;

			RenderingThreadManager();
			~RenderingThreadManager() override;

			// Snaps the moving nodes of the drawn world to their latest state before new state arrives.
			void BeforeCommands() override;
			void AfterCommands() override;
			// One render cycle: runs what came, takes the oldest finished visibility list, draws and
			// presents the current world into the current target and hands a result back. Never
			// waits for commands.
			bool Update(bool wait) override;
			// Render thread: a shader of the family was set; the family is listed once.
			void NoteShaderFamily(const std::shared_ptr<RenderShaderFamily>& family);
			// Uploads the latest geometry each live render mesh queued, once, and empties the queue.
			virtual void FlushMeshUploads();
			// Command: the post effect that puts a refraction camera's transparent surfaces back over
			// its scene. Cameras read it from its resource slot to make its buffers; the frame puts
			// the built-in list of the blur chain in front of their own effects.
			void SetRefractionEffect(std::shared_ptr<RenderPostEffect> effect);
			// Drops the full-screen passes' sources, meshes and lists; the device calls it before it
			// goes, since they hold its objects.
			void ReleasePassSources();
			// The default material, made and uploaded on first use.
			virtual std::shared_ptr<RenderMaterial> GetDefaultMaterial();
			virtual void ReturnBuffer(std::shared_ptr<Buffer> buffer);
			// A pooled buffer of exactly the size, taken out of the pool, or a new one.
			virtual std::shared_ptr<Buffer> TakeBuffer(int32_t size);

			// Asks the culling thread for a visibility list of the current world for the current
			// target, starting a culling cycle.
			void SendCullingData();
			// Command: a new target makes the device wait until idle first.
			void SetTarget(std::shared_ptr<RenderBuffer> target);
			// Command: fills the next of the two alternating data textures, 512 texels wide and
			// one row per 4096 bytes; on the fallback path, the bone buffer with the same bytes.
			void UploadBufferTexture(std::shared_ptr<Buffer> buffer);

			// Main thread: posts, without submitting, the commands that make the render thread draw
			// world into target: the world's list is dropped unless it is the world drawn now, then
			// the frame state, the target, the frame parameters and the context's vertical sync.
			void PostFrame(std::shared_ptr<RenderWorld> world, std::weak_ptr<Object> owner, std::weak_ptr<Object> window, std::shared_ptr<RenderBuffer> target,
				int32_t frameRateLimit, const iVec2& size, uint64_t frameNumber, bool vsync);
			// Main thread: posts the command that empties the frame state, so nothing is drawn.
			void PostClearFrame();
			// Main thread: posts what a render of world into target needs (a null target stops
			// drawing), submits the batch and delivers the results that came back.
			int32_t QueueRender(std::shared_ptr<RenderWorld> world, std::shared_ptr<RenderBuffer> target, int32_t frameRateLimit, uint64_t frameNumber, bool vsync);
			// Sizes the texture lists from the renderer settings and the fixed counts. Called at
			// engine start once the settings are read, before any texture exists; the device's
			// fallback path lowers the limits later but not the lists.
			void SizeTextureLists();
			// Uploads the record of every pending material once and empties the set. The render
			// cycle calls it each time it takes a new visibility list.
			void UpdatePendingMaterials();
			// Main thread: takes every result, drops the objects and buffers it hands back there,
			// and emits its events. Returns how many results were taken.
			int32_t DeliverResults();
			// What the cycle does with the views of a new list: its lights get shadow maps of their
			// size, its cameras take the matrix they were culled with.
			void PrepareListedViews(Culling::VisibilityList& list);

			// For tests: where the milliseconds of the statistics come from. Null restores the system's.
			using MillisecondSource = uint64_t (*)();
			void SetTimeSource(MillisecondSource source);

		private:
			MillisecondSource milliseconds = nullptr;
			// The frame number the placeholder at the head of the culling batch being filled
			// gives the culling thread; written when that batch is submitted.
			std::shared_ptr<int64_t> frameCell;
			uint64_t Now() const;
			// Steps 12 and 13 of a cycle with a list for its target: statistics and uploads of the
			// list, then the frame itself.
			void UseVisibilityList(RenderWorld& world, const std::shared_ptr<RenderThreadResult>& result);
			// False when nothing was presented.
			bool DrawFrame(RenderWorld& world);
			void FinishResult(RenderWorld& world, const std::shared_ptr<RenderThreadResult>& result);
		};

		// The engine's rendering thread manager; null when there is no engine (it is not started
		// for this).
		std::shared_ptr<RenderingThreadManager> GetRenderingThreadManager();
	}
}
