#include "RenderingThreadManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "../../../Platform/Threads.h"
#include "../../Core/Clock.h"
#include "../../Core/GameEngine.h"
#include "../../Core/IDSystem.h"
#include "../../Core/RendererSettings.h"
#include "../../Files/Buffer.h"
#include "../../Files/BufferPool.h"
#include "../../Files/Print.h"
#include "../../Files/System.h"
#include "../../Pixmap/TextureFormat.h"
#include "../../Window/EventId.h"
#include "../Culling/CameraVisibilityList.h"
#include "../Culling/CullingBuffer.h"
#include "../Culling/CullingThreadManager.h"
#include "../Culling/VisibilityList.h"
#include "../Render/RenderCamera.h"
#include "../Render/RenderLight.h"
#include "../Render/RenderMaterial.h"
#include "../Render/RenderMesh.h"
#include "../Render/RenderNode.h"
#include "../Render/RenderPostEffect.h"
#include "../Render/RenderWorld.h"
#include "GPUBuffer.h"
#include "GPUDevice.h"
#include "RenderBuffer.h"
#include "RenderContext.h"
#include "RenderPassSources.h"
#include "RenderShader.h"
#include "RenderTexture.h"
#include "RenderThreadResult.h"

namespace Orvex::Render
{
	namespace
	{
		// One row of a data texture: 512 texels of four 16-bit floats.
		constexpr int32_t DATATEXTUREWIDTH = 512;
		constexpr int32_t DATATEXTUREROWBYTES = 4096;
		constexpr int32_t DATATEXTUREFORMAT = VK_FORMAT_R16G16B16A16_SFLOAT;
		// The float just below 1000: frames over a sample of at least a second.
		constexpr double FRAMERATESCALE = 999.99994;
		constexpr uint64_t FRAMERATESAMPLE = 1000;

		// Puts a visibility array into one of the device's buffers for the next frame.
		template <typename T>
		void UploadVisibilityArray(const std::shared_ptr<GPUBuffer>& buffer, const std::vector<T>& array)
		{
			if (!buffer || array.empty()) return;
			const uint64_t bytes = array.size() * sizeof(T);
			if (buffer->GetSize() < bytes) buffer->Grow(bytes);
			buffer->SetData(array.data(), 0, bytes);
		}
	}

	namespace
	{
		// The colour of the first camera drawn into the window that clears its colour; otherwise.
		Vec4 RenderingThreadWaitingColour(const RenderWorld& world, const Vec4& otherwise)
		{
			std::shared_ptr<RenderCamera> first;
			for (const auto& entry : world.cameras)
			{
				auto camera = entry.lock();
				if (!camera || camera->hidden || camera->renderTarget || (camera->clearMode & RenderCamera::CLEAR_COLOR) == 0) continue;
				if (dynamic_cast<const RenderLight*>(camera.get()) != nullptr) continue;
				if (!first || RenderCamera::DrawsBefore(*camera, *first)) first = std::move(camera);
			}
			return first != nullptr ? first->clearColor : otherwise;
		}
	}

	std::shared_ptr<RenderingThreadManager> GetRenderingThreadManager()
	{
		Core::GameEngine* engine = FindGameEngine();
		return engine != nullptr ? engine->renderingmanager : nullptr;
	}

	RenderingThreadManager::RenderingThreadManager()
	{
		classname = "RenderingThreadManager";
		resultmode = POLLEDRESULTS;
		threadpriority = 1;
		frameClock = Core::CreateClock(60);
		instanceIDs = std::make_shared<Core::IDSystem>(INSTANCELIMIT);
		// Block 0 of the instance buffer is the world record.
		Assert(instanceIDs->AllocateIDs(1) == 0);
		meshIDs = CreateIDSystem();
		SizeTextureLists();
		materialids = CreateIDSystem();
		Assert(materialids->AllocateIDs(1) == 0);
	}

	void RenderingThreadManager::UpdatePendingMaterials()
	{
		// Taken first: an Update that marks a material again queues it for the next list.
		std::set<std::shared_ptr<RenderMaterial>> pending;
		pending.swap(pendingmaterials);
		for (const auto& material : pending) material->Update();
	}

	void RenderingThreadManager::SizeTextureLists()
	{
		const Core::RendererSettings& settings = Core::GetRendererSettings();
		const int32_t sizes[TEXTURELISTS] = {settings.maxtextures, settings.maxcubemaps, settings.maxshadowmaps, settings.maxintegertextures, settings.maxuintegertextures,
			settings.maxcubeshadowmaps, settings.maxvolumetextures, Core::FixedLimit128, Core::FixedLimit32};
		for (int32_t list = 0; list < TEXTURELISTS; ++list)
		{
			if (!textureslots[list]) textureslots[list] = CreateIDSystem();
			texturelists[list].resize(std::size_t(std::max(sizes[list], 0)));
		}
	}

	RenderingThreadManager::~RenderingThreadManager()
	{
		// The thread has ended by now (the engine finishes the manager before dropping it), so
		// nothing else uses the device while it is taken down. What the cycle holds goes first:
		// its textures, targets and queued materials use the device. Then shut the device down
		// explicitly: its own buffers hold it and would keep it alive.
		currentContext.reset();
		currentVisibilityList.reset();
		dataTextures = {};
		ReleasePassSources();
		currentTarget.reset();
		currentWorld.reset();
		mainRender.reset();
		renderCallReference.reset();
		resourceSlots = {};
		batchKeepAlive.clear();
		releaseList.clear();
		pendingmaterials.clear();
		defaultMaterial.reset();
		if (device) device->Shutdown();
	}

	void RenderingThreadManager::ReleasePassSources()
	{
		fullscreenMesh.reset();
		cubeFilterSource.reset();
		blurSources = {};
		builtinPostEffects = {};
		historyTextures = {};
		screenQuadMesh.reset();
		resourceSlots[RenderCamera::RESOURCESLOT_REFRACTION].reset();
		filterShader.reset();
	}

	void RenderingThreadManager::SetRefractionEffect(std::shared_ptr<RenderPostEffect> effect)
	{
		auto& list = builtinPostEffects[BUILTINLIST_BLURCHAIN];
		list.clear();
		if (effect) list.push_back(effect);
		resourceSlots[RenderCamera::RESOURCESLOT_REFRACTION] = std::move(effect);
	}

	void RenderingThreadManager::SetTimeSource(MillisecondSource source)
	{
		milliseconds = source;
	}

	uint64_t RenderingThreadManager::Now() const
	{
		return milliseconds != nullptr ? milliseconds() : Microsecs() / 1000;
	}

	int32_t RenderingThreadManager::DeliverResults()
	{
		std::vector<std::shared_ptr<Object>> taken;
		GetResults(taken);
		Core::GameEngine* engine = FindGameEngine();
		for (const auto& result : taken)
		{
			const auto rendered = std::dynamic_pointer_cast<RenderThreadResult>(result);
			if (!rendered) continue;
			// The last references of these go here, on the main thread.
			rendered->releasedObjects.clear();
			for (auto& buffer : rendered->returnedBuffers)
			{
				if (engine != nullptr && engine->bufferpool) engine->bufferpool->Release(std::move(buffer));
			}
			rendered->returnedBuffers.clear();
			for (const Event& event : rendered->events) EmitEvent(event, true);
		}
		return int32_t(taken.size());
	}

	void RenderingThreadManager::BeforeCommands()
	{
		if (!currentWorld || frameNumber <= 1) return;
		// New state is about to arrive: every moving node is drawn at its latest state first, so
		// the next interpolation starts from there.
		const auto snap = [](RenderWorld& world) {
			for (const auto& node : world.movingNodes) node->Interpolate(1.0f);
			world.ClearMovingNodes();
		};
		snap(*currentWorld);
		for (const auto& sub : currentWorld->subWorlds)
		{
			if (sub) snap(*sub);
		}
	}

	void RenderingThreadManager::AfterCommands()
	{
		if (currentWorld) currentWorld->newState = true;
		batchKeepAlive.clear();
	}

	void RenderingThreadManager::FlushMeshUploads()
	{
		RenderMesh::FlushUploads(*this);
	}

	std::shared_ptr<RenderMaterial> RenderingThreadManager::GetDefaultMaterial()
	{
		if (!defaultMaterial)
		{
			auto material = std::make_shared<RenderMaterial>(CastTo<RenderingThreadManager>());
			material->Initialize();
			material->Update();
			defaultMaterial = std::move(material);
		}
		return defaultMaterial;
	}

	void RenderingThreadManager::ReturnBuffer(std::shared_ptr<Buffer> buffer)
	{
		if (buffer) bufferPool.push_back(std::move(buffer));
	}

	std::shared_ptr<Buffer> RenderingThreadManager::TakeBuffer(int32_t size)
	{
		const uint64_t wanted = uint64_t(std::max(size, 0));
		for (auto entry = bufferPool.begin(); entry != bufferPool.end(); ++entry)
		{
			if ((*entry)->GetSize() != wanted) continue;
			std::shared_ptr<Buffer> buffer = std::move(*entry);
			bufferPool.erase(entry);
			return buffer;
		}
		// No exact fit: a new buffer, so a pooled one never reaches two users.
		return CreateBuffer(wanted);
	}

	void RenderingThreadManager::SendCullingData()
	{
		if (!cullingmanager) return;
		const int64_t frame = int64_t(frameNumber);
		std::shared_ptr<Culling::CullingWorld> world = currentWorld ? currentWorld->cullingworld : nullptr;
		std::shared_ptr<Culling::CullingBuffer> target = currentTarget ? currentTarget->cullingtwin : nullptr;
		// The batch being filled opens with the placeholder the previous call left: it gives the
		// frame number before any twin command of this cycle runs.
		if (cullingStarted && frameCell) *frameCell = frame;
		// Commands in a manager's own batch reach it by plain pointer: the manager outlives its
		// batches, and a share would keep it alive through a batch that is never run.
		Culling::CullingThreadManager* culling = cullingmanager.get();
		cullingmanager->AddCommand([culling, frame, world, target] { culling->SetCullingData(frame, world, target); });
		cullingmanager->Submit();
		cullingStarted = true;
		auto cell = std::make_shared<int64_t>(0);
		frameCell = cell;
		cullingmanager->AddCommand([culling, cell] { culling->frameValue = *cell; });
	}

	void RenderingThreadManager::SetTarget(std::shared_ptr<RenderBuffer> target)
	{
		if (target == currentTarget) return;
		if (device && device->device != VK_NULL_HANDLE) device->WaitIdle();
		currentTarget = std::move(target);
	}

	void RenderingThreadManager::UploadBufferTexture(std::shared_ptr<Buffer> buffer)
	{
		if (!buffer) return;
		if (device && !device->fullpath)
		{
			// Fallback shaders reach textures only at a material's own slots: skinned vertices
			// read the rows from a shared buffer instead. The frame's upload copies it before any
			// draw reads it, as it does the instance blocks.
			const uint64_t bytes = buffer->GetSize() / DATATEXTUREROWBYTES * DATATEXTUREROWBYTES;
			GPUBuffer& bones = *device->buffers[BONEBUFFER];
			if (bytes == 0) return;
			if (bones.GetSize() < bytes) bones.Grow(bytes);
			buffer->PeekMem(0, bones.cpucopy->GetData(), bytes);
			// The rows never shrink, so this range covers every one marked before it.
			bones.dirtyranges.clear();
			bones.MarkDirty(0, bytes);
			boneBufferFilled = true;
			return;
		}
		const int32_t rows = int32_t(buffer->GetSize() / DATATEXTUREROWBYTES);
		for (auto& texture : dataTextures)
		{
			if (texture && texture->size.y != rows) texture.reset();
		}
		dataTextureIndex = 1 - dataTextureIndex;
		auto& texture = dataTextures[std::size_t(dataTextureIndex)];
		if (rows <= 0) return;
		if (!texture)
		{
			auto made = std::make_shared<RenderTexture>(CastTo<RenderingThreadManager>());
			if (!made->Initialize(TEXTURE_2D, DATATEXTUREFORMAT, DATATEXTUREWIDTH, rows, 1, 0, false, 1, 0, VK_FILTER_NEAREST, 1)) return;
			texture = made;
		}
		auto copy = CreateBuffer(uint64_t(rows) * DATATEXTUREROWBYTES);
		buffer->PeekMem(0, copy->GetData(), copy->GetSize());
		texture->SetPixels(copy, 0, 0);
	}

	void RenderingThreadManager::PostClearFrame()
	{
		// Plain pointer: these run in this manager's own batch (see SendCullingData).
		RenderingThreadManager* self = this;
		AddCommand([self] {
			self->currentWorld.reset();
			self->currentTarget.reset();
			self->currentWindow.reset();
			self->renderCallWeak.reset();
			self->renderCallReference.reset();
			self->mainRender.reset();
		});
	}

	void RenderingThreadManager::PostFrame(std::shared_ptr<RenderWorld> world, std::weak_ptr<Object> owner, std::weak_ptr<Object> window, std::shared_ptr<RenderBuffer> target,
		int32_t limit, const iVec2& size, uint64_t frame, bool vsync)
	{
		RenderingThreadManager* self = this;
		// A list culled while another world was drawn is for another target: never reuse it.
		AddCommand([self, world] {
			if (self->currentWorld != world) world->visibilityList.reset();
		});
		AddCommand([self, world, owner = std::move(owner), window = std::move(window)] {
			self->currentWorld = world;
			self->renderCallWeak = owner;
			self->currentWindow = window;
		});
		AddCommand([self, target] {
			self->SetTarget(target);
			self->mainRender = target;
		});
		AddCommand([self, limit, size, frame] {
			self->frameRateLimit = limit;
			self->clientSize = size;
			self->frameNumber = frame;
		});
		if (auto context = std::dynamic_pointer_cast<RenderContext>(target)) AddCommand([context, vsync] { context->SetVSync(vsync); });
	}

	int32_t RenderingThreadManager::QueueRender(std::shared_ptr<RenderWorld> world, std::shared_ptr<RenderBuffer> target, int32_t limit, uint64_t frame, bool vsync)
	{
		if (!world || !target)
		{
			PostClearFrame();
			Submit();
			return DeliverResults();
		}
		// The target's size is the render thread's to read; this caller has no window to ask.
		PostFrame(world, world, {}, std::move(target), limit, iVec2(), frame, vsync);
		Submit();
		return DeliverResults();
	}

	bool RenderingThreadManager::Update(bool)
	{
		// A frame is due whether or not commands came, so the render thread never blocks on them.
		if (!ThreadManager::Update(false)) return false;
		currentContext = std::dynamic_pointer_cast<RenderContext>(currentTarget);
		if (!singlethreaded) Platform::SetThreadPriority(Platform::CurrentThreadId(), 1);
		++cycleCount;

		if (!currentWorld || !currentTarget)
		{
			if (frameRateLimit > 0) frameClock->Update(frameRateLimit);
			// Nothing to present and so no pace: rest briefly rather than spin a whole core
			// (single-threaded, this runs inside Submit and must not wait).
			else if (!singlethreaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
			return true;
		}

		// Held for the whole cycle: a command of a later batch may switch worlds.
		const std::shared_ptr<RenderWorld> world = currentWorld;
		if (world->recordStats) frameStartTime = Now();
		auto result = std::make_shared<RenderThreadResult>();
		result->world = world->world;
		FlushMeshUploads();

		Core::GameEngine* engine = FindGameEngine();
		const bool multithreaded = !singlethreaded && (engine == nullptr || engine->multithreaded);
		// Single-threaded, culling runs inline here, so the list is ready below.
		if (!multithreaded) SendCullingData();

		std::shared_ptr<Culling::VisibilityList> list;
		if (cullingmanager) list = std::dynamic_pointer_cast<Culling::VisibilityList>(cullingmanager->GetResult(false));
		currentVisibilityList = list;
		bool haslist = false;
		if (list)
		{
			// One upload per material per list, however often its setters ran.
			UpdatePendingMaterials();
			world->visibilityList = list;
			world->visibleSkeletons = list->usedIds;
			// The camera views the list was culled for.
			world->visibleCount = list->stats.cameras;
			PrepareListedViews(*list);
			// Culled for another target: drawing it would show the wrong view. The list stays with
			// the world; this cycle ends here.
			if (list->buffer != currentTarget->cullingtwin) return true;
			currentContext = std::dynamic_pointer_cast<RenderContext>(currentTarget);
			if (currentContext)
			{
				currentContext->visibility = world->visibilityList;
				// The frames were recorded from the last list's batches.
				currentContext->InvalidateFrames();
			}
			haslist = true;
		}

		// The culling thread works on the next frame while this one is drawn.
		if (multithreaded) SendCullingData();

		++world->frameCount;
		world->frameNumber = frameNumber;
		world->UpdateInterpolation();

		if (haslist)
		{
			result = std::make_shared<RenderThreadResult>();
			result->world = world->world;
			result->rendered = true;
			UseVisibilityList(*world, result);
		}
		const bool presented = DrawFrame(*world);
		FinishResult(*world, result);
		if (frameRateLimit > 0) frameClock->Update(frameRateLimit);
		// Nothing new to show (no list yet, its colour already on screen): rest briefly rather than
		// spin, which on a small machine takes the culling thread's time.
		else if (!presented && !singlethreaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return true;
	}

	void RenderingThreadManager::NoteShaderFamily(const std::shared_ptr<RenderShaderFamily>& family)
	{
		++shaderFamilyChanges;
		std::erase_if(shaderFamilies, [](const std::weak_ptr<RenderShaderFamily>& listed) { return listed.expired(); });
		for (const auto& listed : shaderFamilies)
		{
			if (listed.lock() == family) return;
		}
		shaderFamilies.push_back(family);
	}

	void RenderingThreadManager::PrepareListedViews(Culling::VisibilityList& list)
	{
		for (const auto& [camera, cameralist] : list.cameraLists)
		{
			if (!camera) continue;
			if (const auto light = std::dynamic_pointer_cast<RenderLight>(camera))
			{
				// Shadow maps of another size than the light's are made again.
				const auto& first = light->shadowBuffers[0];
				if (light->kind != Core::LightDescriptor::LIGHT_PROBE && first && first->size != light->shadowMapSize) light->ReleaseShadowMaps();
				if (!light->shadowBuffers[0]) light->CreateShadowMaps();
				continue;
			}
			if (cameralist) camera->cullingMatrix = cameralist->matrix;
			camera->MarkDirty();
		}
	}

	void RenderingThreadManager::UseVisibilityList(RenderWorld& world, const std::shared_ptr<RenderThreadResult>& result)
	{
		if (world.visibleSkeletons && !world.visibleSkeletons->empty()) result->visibleSkeletons = std::move(world.visibleSkeletons);
		const std::shared_ptr<Culling::VisibilityList>& list = world.visibilityList;
		for (const auto& [camera, cameralist] : list->cameraLists)
		{
			if (std::dynamic_pointer_cast<RenderLight>(camera)) continue;
			world.stats.Clear();
			world.stats.Accumulate(list->stats);
			firstCameraData = cameralist.get();
			if (device)
			{
				UploadVisibilityArray(device->buffers[VISIBLEENTRYBUFFER], list->drawData);
				UploadVisibilityArray(device->buffers[VISIBLEWORDBUFFER], list->cellTables);
			}
			// Only the first camera's entry is used.
			break;
		}
	}

	bool RenderingThreadManager::DrawFrame(RenderWorld& world)
	{
		const std::shared_ptr<Culling::VisibilityList>& list = world.visibilityList;
		if (!currentContext) return false;
		const bool scene = list && currentContext->cullingtwin == list->buffer && currentContext->visibility;
		if (scene && !list->cullEnabled) return false;
		bool resized = false;
		if (singlethreaded && device && currentContext->surface != VK_NULL_HANDLE)
		{
			// Without a thread of its own the window's resize may not have reached the context.
			VkSurfaceCapabilitiesKHR capabilities{};
			if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicaldevice, currentContext->surface, &capabilities) == VK_SUCCESS)
			{
				const iVec2 extent(int32_t(capabilities.currentExtent.width), int32_t(capabilities.currentExtent.height));
				if (capabilities.currentExtent.width != UINT32_MAX && extent != currentContext->size)
				{
					currentContext->size = extent;
					resized = true;
				}
			}
		}
		// The pipelines the first frame most likely draws with are made on the device's builders
		// while the window still waits for the world's first list.
		if (currentContext->queuedfamilychanges != shaderFamilyChanges && currentContext->QueueScenePipelines(shaderFamilies)) currentContext->queuedfamilychanges = shaderFamilyChanges;
		// Until the world's first list (and its pipelines) the window shows what its first camera
		// clears to, from the frame the swap chain exists on, rather than nothing.
		if (!scene) return currentContext->PresentWaitingFrame(RenderingThreadWaitingColour(world, currentContext->clearcolor), resized);
		// What the frame's cameras draw with: their matrices for this target and the buffers their
		// post effects and refraction need; and the full-screen passes' own sources.
		PreparePassSources(std::static_pointer_cast<RenderingThreadManager>(SharedFromThis()));
		for (const auto& [camera, cameralist] : list->cameraLists)
		{
			if (!camera) continue;
			std::shared_ptr<RenderBuffer> target = camera->renderTarget ? camera->renderTarget : currentTarget;
			if (const auto light = std::dynamic_pointer_cast<RenderLight>(camera))
			{
				// A light draws its shadow view into its first shadow buffer, with the matrix and
				// range the shaders then read the map with.
				if (!light->shadowBuffers[0]) continue;
				target = light->shadowBuffers[0];
				light->shadowMatrix = light->renderMatrix;
				light->shadowRange = light->range;
				for (const auto& [other, otherlist] : list->cameraLists)
				{
					if (other && other->cascadesEnabled) other->InvalidateCascades();
				}
			}
			// A cascade child's projection follows its parent's position instead.
			if (!camera->isCascadeChild) camera->UpdateProjection(target);
			else camera->UpdateCascadePosition();
			if (!std::dynamic_pointer_cast<RenderLight>(camera)) camera->PrepareRenderTargets(currentTarget, cameralist);
		}
		world.FlushDirtyNodes();
		uint8_t record[RenderWorld::RECORDBYTES];
		world.GetWorldRecord(record);
		if (device && device->buffers[INSTANCEBUFFER]) device->buffers[INSTANCEBUFFER]->SetData(record, 0, sizeof(record));
		currentContext->SubmitFrame(resized);
		if (world.recordStats)
		{
			// The shadow maps of the recording this frame submitted, whether recorded now or before.
			world.stats.shadows = world.shadowCount;
			world.stats.rendertime = int32_t(Now() - frameStartTime);
		}
		currentContext->Present();
		++world.statsFrames;
		return true;
	}

	void RenderingThreadManager::FinishResult(RenderWorld& world, const std::shared_ptr<RenderThreadResult>& result)
	{
		result->world = world.world;
		if (world.recordStats)
		{
			if (world.statsSampleStart == 0)
			{
				world.statsSampleStart = frameStartTime;
				world.statsFrames = 0;
			}
			const uint64_t elapsed = frameStartTime - world.statsSampleStart;
			if (frameStartTime >= world.statsSampleStart + FRAMERATESAMPLE)
			{
				world.stats.framerate = int32_t(std::lround(FRAMERATESCALE / double(elapsed) * double(world.statsFrames)));
				world.statsSampleStart = frameStartTime;
				world.statsFrames = 0;
			}
			result->stats = world.stats;
			result->stats.memory = device ? device->devicelocalmemory : 0;
		}
		result->returnedBuffers = std::move(returnedBuffers);
		returnedBuffers.clear();
		result->releasedObjects = std::move(releaseList);
		releaseList.clear();
		if (firstFrame)
		{
			firstFrame = false;
			result->events.emplace_back(EVENT_RENDERNOTICE, nullptr, DEVICENAMEEVENTDATA, iVec2(), iVec2(), nullptr, device ? device->devicename : WString());
		}
		AddResult(result);
	}
}
