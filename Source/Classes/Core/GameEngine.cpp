/*
 * Holds the one engine of the process and runs its life from first use to exit. The first
 * GetGameEngine call runs InitializeEngine under the start lock. That registers the engine pointer
 * early, builds the managers and loaders, then applies the settings file. Teardown, registered
 * with atexit, finishes the managers in a fixed order and clears the pointer last. The GameEngine
 * methods work on state the engine owns, some of it made on first use.
 */
#include "GameEngine.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../../Platform/Display.h"
#include "../../Platform/EventPump.h"
#include "../../Platform/GamePadSource.h"
#include "../../Platform/Threads.h"
#include "../Files/Buffer.h"
#include "../Files/BufferPool.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/NetworkAddress.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Loaders/BuiltInLoaders.h"
#include "../Models/AnimationThreadManager.h"
#include "../Rendering/Culling/CullingThreadManager.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "../Scripting/RunScript.h"
#include "../Scripting/ScriptState.h"
#include "../Window/GamePad.h"
#include "../Window/Window.h"
#include "CoreMessages.h"
#include "IDSystem.h"
#include "Mutex.h"
#include "RendererSettings.h"
#include "ThreadManager.h"
#include "VirtualMachine.h"

namespace Orvex
{
	namespace
	{
		// The start flag is set before the start and never cleared, so neither a start that threw
		// nor a teardown is followed by a second start.
		struct EngineSlot
		{
			std::atomic<Core::GameEngine*> engine{nullptr};
			// The global engine lock: the start, and the teardown's clearing of the pointer.
			std::mutex startlock;
			// A default id matches no running thread, so outside a start no caller is taken for
			// the starting one.
			std::atomic<std::thread::id> starting{};
			bool started = false;
			// The start has run to its end. The pointer is registered part-way through it (the
			// start's own calls need it), so other threads must not take it before this.
			std::atomic<bool> ready{false};
			// Never released: threads that outlive main may still print through the engine, and
			// the teardown only clears the pointer.
			std::shared_ptr<Core::GameEngine>* owner = nullptr;
		};

		// A function-local static, so it is constructed on the first call, even one made while
		// other statics are still being initialised.
		EngineSlot& Slot()
		{
			static EngineSlot slot;
			return slot;
		}

		// Eight bytes of one identity bone: the half floats 0, 0, 0, 1.
		constexpr uint8_t IdentityPattern[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C};
		// Sizes in bytes. With slots of 4096 bytes the buffer starts at 32 slots and grows by 64,
		// so the step must stay SlotsPerStep * BONESLOTSIZE.
		constexpr uint64_t BoneBufferStart = 131072;
		constexpr uint64_t BoneBufferStep = 262144;
		constexpr uint64_t SlotsPerStep = 64;

		// Covers from up to but not including to, in 8-byte strides; a bone takes 16 bytes, so it
		// gets the pattern twice. A tail shorter than 8 bytes would stay unwritten, which is why
		// both bounds are kept multiples of 8.
		void FillIdentity(Buffer& buffer, uint64_t from, uint64_t to)
		{
			uint8_t* data = static_cast<uint8_t*>(buffer.GetData());
			for (uint64_t offset = from; offset + 8 <= to; offset += 8) std::memcpy(data + offset, IdentityPattern, 8);
		}

		void FinishManager(const std::shared_ptr<Core::ThreadManager>& manager)
		{
			if (!manager) return;
			// Exit is no place for an exception: report it and finish the others.
			try
			{
				manager->Finish();
			}
			catch (const std::exception& error)
			{
				Print(std::string(error.what()));
			}
		}

		// The engine pointer stays registered until the last step, so code that runs while the
		// managers finish can still find the engine. The engine object itself is not destroyed.
		void Teardown()
		{
			Core::GameEngine* engine = FindGameEngine();
			if (engine == nullptr) return;
			if (engine->releaseaudio)
			{
				try
				{
					engine->releaseaudio();
				}
				catch (const std::exception& error)
				{
					Print(std::string(error.what()));
				}
			}
			// Drops the queued callables without running them, along with whatever they captured.
			engine->renderqueue.clear();
			// Their render twins' releases go to the renderer before that finishes.
			engine->defaultmaterial.reset();
			engine->screenquad.reset();
			engine->refractioneffect.reset();
			engine->filtershader.reset();
			// Further managers first: a world's physics may still hand work to the renderer.
			for (const auto& manager : engine->managers) FinishManager(manager);
			FinishManager(engine->renderingmanager);
			FinishManager(engine->cullingmanager);
			for (const auto& manager : engine->animationmanagers) FinishManager(manager);
			// Released only after the finishing above, so a manager that is still finishing can
			// reach the others through the engine.
			engine->renderingmanager.reset();
			engine->cullingmanager.reset();
			for (auto& manager : engine->animationmanagers) manager.reset();
			engine->virtualmachine.reset();
			Core::DeinitializeNetwork();
			EngineSlot& slot = Slot();
			std::lock_guard<std::mutex> guard(slot.startlock);
			// From here GetGameEngine finds a null pointer, falls through to the started flag and
			// returns null instead of starting again.
			slot.engine.store(nullptr, std::memory_order_release);
		}

		void MakeManagersAndLoaders(Core::GameEngine& engine)
		{
			engine.cullingmanager = std::make_shared<Culling::CullingThreadManager>();
			engine.renderingmanager = std::make_shared<Render::RenderingThreadManager>();
			engine.renderingmanager->cullingmanager = engine.cullingmanager;
			for (int index = 0; index < Core::GameEngine::ANIMATIONMANAGERS; ++index)
			{
				engine.animationmanagers[index] = std::make_shared<Animation::AnimationThreadManager>();
				engine.animationmanagers[index]->index = index;
			}
			// Lookups try each list in order, so the order of this table decides which loader is
			// asked first.
			for (const Core::BuiltInLoader& entry : Core::BuiltInLoaders())
			{
				// The pool comes between the sound and the model loaders.
				if (entry.list == Core::LoaderList::Models && !engine.bufferpool) engine.bufferpool = CreateBufferPool();
				// Tested after the pool step, so a Models entry without a create function still
				// fixes the moment the pool is made.
				if (entry.create == nullptr) continue;
				std::shared_ptr<Core::Loader> loader = entry.create();
				if (!loader) continue;
				switch (entry.list)
				{
				case Core::LoaderList::Textures:
					engine.textureloaders.push_back(loader);
					break;
				case Core::LoaderList::Sounds:
					engine.soundloaders.push_back(loader);
					break;
				case Core::LoaderList::Models:
					engine.modelloaders.push_back(loader);
					break;
				case Core::LoaderList::Materials:
					engine.materialloaders.push_back(loader);
					break;
				}
			}
			// Covers a table with no Models entry.
			if (!engine.bufferpool) engine.bufferpool = CreateBufferPool();
			engine.virtualmachine = std::make_shared<Core::VirtualMachine>();
		}
	}

	namespace Core
	{
		GameEngine::GameEngine() :
			printlock(CreateMutex()),
			eventids(CreateIDSystem()),
			timerids(CreateIDSystem()),
			pluginlock(CreateMutex()),
			packagelock(CreateMutex()),
			skeletonslots(CreateIDSystem()),
			pump(Platform::CreateEventPump()),
			settings(std::make_unique<nlohmann::json>())
		{
			classname = "GameEngine";
			// InitializeEngine stores the pointer only after construction, so the first engine
			// does not find itself here; one made while another is registered does.
			if (FindGameEngine() != nullptr) RuntimeError(WString(CoreMessages::OnlyOneEngine));
		}

		// Defaulted here because the unique_ptr members point to types the header only declares,
		// and deleting them needs the full types.
		GameEngine::~GameEngine() = default;

		Platform::EventPump& GameEngine::GetPump()
		{
			return *pump;
		}

		// Goes through SetDisplayBackend so that a backend made on demand also gets its message
		// handler and its watch on the pump.
		Platform::DisplayBackend& GameEngine::GetDisplayBackend()
		{
			if (!displaybackend) SetDisplayBackend(Platform::CreateDisplayBackend());
			return *displaybackend;
		}

		void GameEngine::SetDisplayBackend(std::unique_ptr<Platform::DisplayBackend> backend)
		{
			// Must come before the old backend is destroyed by the assignment below: the watch's
			// callables hold a raw pointer to it. A negative descriptor means nothing was watched.
			if (displaybackend && displaybackend->GetDescriptor() >= 0) pump->Unwatch(displaybackend->GetDescriptor());
			displays.clear();
			windowmap.clear();
			windows.clear();
			activewindow.reset();
			focuswindow.reset();
			fullscreenwindow = 0;
			displaybackend = std::move(backend);
			// A null backend is allowed; the next GetDisplayBackend then makes the default one.
			if (!displaybackend) return;
			displaybackend->SetHandler(DispatchWindowMessage);
			Platform::DisplayBackend* watched = displaybackend.get();
			if (watched->GetDescriptor() >= 0) pump->Watch(watched->GetDescriptor(), [watched] { watched->Dispatch(); }, [watched] { return watched->HasPending(); });
		}

		bool GameEngine::HasDisplayBackend() const
		{
			return displaybackend != nullptr;
		}

		Platform::GamePadSource& GameEngine::GetGamePadSource()
		{
			if (!gamepadsource) gamepadsource = Platform::CreateGamePadSource();
			return *gamepadsource;
		}

		void GameEngine::SetGamePadSource(std::shared_ptr<Platform::GamePadSource> source)
		{
			gamepadsource = std::move(source);
			// Resets all four records, so no button or axis state of the previous source is
			// carried over.
			GetGamePadRecords().fill(GamePadRecord());
		}

		std::array<GamePadRecord, 4>& GameEngine::GetGamePadRecords()
		{
			if (!gamepadrecords) gamepadrecords = std::make_shared<std::array<GamePadRecord, 4>>();
			return *gamepadrecords;
		}

		bool GameEngine::IsMainThread() const
		{
			return Platform::IsMainThread();
		}

		const nlohmann::json& GameEngine::GetSettings() const
		{
			return *settings;
		}

		// Expired entries are skipped but stay in the list. The result holds strong references, so
		// the packages stay alive after the lock is released.
		std::vector<std::shared_ptr<Package>> GameEngine::GetPackages()
		{
			MutexLock guard(*packagelock);
			std::vector<std::shared_ptr<Package>> live;
			for (const auto& entry : packages)
			{
				if (std::shared_ptr<Package> package = entry.lock()) live.push_back(std::move(package));
			}
			return live;
		}

		std::vector<std::shared_ptr<Plugin>> GameEngine::GetPlugins()
		{
			MutexLock guard(*pluginlock);
			std::vector<std::shared_ptr<Plugin>> live;
			for (const auto& entry : plugins)
			{
				if (std::shared_ptr<Plugin> plugin = entry.lock()) live.push_back(std::move(plugin));
			}
			return live;
		}

		// Makes the buffer on first use, grows it until the slot fits, then copies the bones in. A
		// negative slot only ensures the buffer exists and requests the upload.
		void GameEngine::UpdateBoneBuffer(int32_t slot, const void* data, int32_t count)
		{
			boneuploadframes = 2;
			if (!bonebuffer)
			{
				bonebuffer = CreateBuffer(BoneBufferStart);
				FillIdentity(*bonebuffer, 0, BoneBufferStart);
			}
			if (slot < 0) return;
			const uint64_t end = (uint64_t(slot) + 1) * BONESLOTSIZE;
			const uint64_t size = bonebuffer->GetSize();
			if (size < end)
			{
				// Grown in steps of 64 slots, enough for every slot handed out and for this one.
				const uint64_t handedout = uint64_t(std::max(skeletonslots->GetNext(), 0));
				// Both terms round up to whole steps. Slot 64 ends at byte 266240; with 65 ids
				// handed out both terms give 128 / 64 = 2, so the buffer becomes 524288 bytes.
				const uint64_t steps = std::max((handedout + SlotsPerStep - 1) / SlotsPerStep, (uint64_t(slot) + SlotsPerStep) / SlotsPerStep);
				const uint64_t grown = steps * BoneBufferStep;
				bonebuffer->Resize(grown);
				// Without the full size the copy below could run past the end, so the bones are
				// dropped.
				if (bonebuffer->GetSize() != grown) return;
				FillIdentity(*bonebuffer, size, grown);
			}
			Assert(bonebuffer->GetSize() % BONESLOTSIZE == 0);
			// 256 bones of 16 bytes fill the 4096-byte slot exactly, so a larger count cannot
			// spill into the next skeleton's slot.
			const int32_t bones = std::clamp(count, 0, MAXBONES);
			if (data == nullptr || bones == 0) return;
			// Slot 3 with 40 bones writes 640 bytes at offset 12288; the rest of the slot keeps
			// what it held.
			bonebuffer->PokeMem(uint64_t(slot) * BONESLOTSIZE, data, uint64_t(bones) * 16);
		}
	}

	void InitializeEngine()
	{
		Assert(FindGameEngine() == nullptr);
		// A network library that cannot start leaves the rest of the engine working; a Client
		// reports the failure when one is made.
		Core::InitializeNetwork();
		EngineSlot& slot = Slot();
		slot.owner = new std::shared_ptr<Core::GameEngine>(std::make_shared<Core::GameEngine>());
		Core::GameEngine& engine = **slot.owner;
		slot.engine.store(&engine, std::memory_order_release);

		MakeManagersAndLoaders(engine);
		// Exit handlers and static destructors run in reverse order, so statics constructed before
		// this line, the slot among them, outlive Teardown.
		std::atexit(&Teardown);

		engine.vertexranges = CreateIDSystem();
		engine.indexranges = CreateIDSystem();
		engine.primitiveranges = CreateIDSystem();
		engine.primitiveranges->AllocateIDs(1);

		*engine.settings = LoadJson(AppDir() + WString(CoreMessages::SettingsFile), LOAD_NO_PACKAGES);

		Core::RendererSettings& values = Core::GetRendererSettings();
		engine.multithreaded = values.multithreaded;
		if (!engine.multithreaded)
		{
			engine.renderingmanager->singlethreaded = true;
			engine.cullingmanager->singlethreaded = true;
		}
		engine.renderingmanager->commandlock = CreateMutex();

		Core::ApplyEngineSettings(*engine.settings, values, engine.renderingmanager->preferdiscretegpu);
		engine.renderids = CreateIDSystem();
		Core::ApplyValidationSettings(*engine.settings, values);

		// Copied after both Apply calls have been given values, so any limit they change is the
		// one used here.
		engine.renderingmanager->resourceslotsizes = {values.maxtextures, Core::FixedTextureLimit, Core::FixedLimit256, Core::FixedLimit128,
			values.maxcubemaps, values.maxshadowmaps, values.maxintegertextures, values.maxuintegertextures, values.maxcubeshadowmaps,
			values.maxvolumetextures, Core::FixedLimit32};
		engine.renderingmanager->resourceslotlock = CreateMutex();
		engine.renderingmanager->SizeTextureLists();
	}

	// Once the start is done, a call costs two atomic loads and no lock. The acquire load of ready
	// pairs with the release store below, so a thread that sees true also sees everything the
	// start wrote.
	Core::GameEngine* GetGameEngine()
	{
		EngineSlot& slot = Slot();
		if (slot.ready.load(std::memory_order_acquire))
		{
			if (Core::GameEngine* engine = slot.engine.load(std::memory_order_acquire)) return engine;
		}
		// Something the engine's own start calls asks for it: whatever is registered so far.
		if (slot.starting.load() == std::this_thread::get_id()) return slot.engine.load(std::memory_order_acquire);
		// Any other thread waits here while a start is in progress.
		std::lock_guard<std::mutex> guard(slot.startlock);
		// Started already: running (another thread won), or torn down for good.
		if (slot.started) return slot.engine.load(std::memory_order_acquire);
		slot.started = true;
		// Set before the start runs, because calls made inside it come back to this function, and
		// locking startlock twice on one thread would hang or worse.
		slot.starting = std::this_thread::get_id();
		try
		{
			InitializeEngine();
		}
		catch (...)
		{
			// started stays true, so later calls return whatever pointer was registered before the
			// exception and do not try again.
			slot.starting = std::thread::id();
			throw;
		}
		slot.starting = std::thread::id();
		slot.ready.store(true, std::memory_order_release);
		return slot.engine.load(std::memory_order_acquire);
	}

	// Does not look at ready, so during a start it can return an engine whose managers and
	// settings are not complete yet.
	Core::GameEngine* FindGameEngine()
	{
		return Slot().engine.load(std::memory_order_acquire);
	}

	// Walks depth first in the order LoadDir returns the names. Nothing is caught here, so an
	// exception from one script ends the whole walk.
	void RunScriptsInFolder(const WString& path)
	{
		for (const WString& name : LoadDir(path, LOADDIR_FILES | LOADDIR_DIRS))
		{
			const WString entry = path + WString(u"/") + name;
			switch (FileType(entry))
			{
			case FILETYPE_FILE:
				if (ExtractExt(entry).Lower() == WString(u"lua")) import(entry);
				break;
			case FILETYPE_DIR:
				RunScriptsInFolder(entry);
				break;
			default:
				break;
			}
		}
	}

	void ReleaseScriptReference(int32_t reference, lua_State* state)
	{
		if (state == nullptr || reference == ScriptReference::NOREF) return;
		ScriptReference held = ScriptReferenceOf(state, reference);
		// Calls the overload that takes a ScriptReference, not this function again.
		ReleaseScriptReference(held);
	}
}
