#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Window/Event.h"
#include "../Window/EventListener.h"
#include "Object.h"

struct lua_State;

namespace Orvex
{
	class Asset;
	class Buffer;
	class Display;
	class Material;
	class Mesh;
	class Mutex;
	class Package;
	class Plugin;
	class PostEffect;
	class Shader;
	class Skeleton;
	class Stream;
	class Texture;
	class Timer;
	class Window;

	void InitializeEngine();

	struct GamePadRecord;

	namespace Platform
	{
		class DisplayBackend;
		class EventPump;
		class GamePadSource;
	}

	namespace Render
	{
		class RenderingThreadManager;
	}

	namespace Culling
	{
		class CullingThreadManager;
	}

	namespace Animation
	{
		class AnimationThreadManager;
	}

	namespace Core
	{
		class BufferPool;
		class IDSystem;
		class Loader;
		class ThreadManager;
		class VirtualMachine;

		// The one object holding the engine's process-wide state. Each registry says who may
		// touch it; "main thread" ones take no lock. Created on first use by GetGameEngine.
		class GameEngine : public Object
		{
		public:
			GameEngine();
			~GameEngine() override;

			// Printing, from any thread. The print lock keeps one printed line whole and guards
			// the set of texts Warn has printed.
			std::shared_ptr<Mutex> printlock;
			std::set<std::u16string> warned;
			// Set by the script runtime: hands each printed line to the script debugger; immediate
			// false means "queue it for the main thread".
			std::function<void(const std::string& text, bool immediate)> scriptprint;
			// Streams that receive every printed line, in the order added; under the print lock.
			std::vector<std::shared_ptr<Stream>> printstreams;

			// The string settings of SetProperty and GetProperty, from any thread.
			std::mutex propertylock;
			std::map<std::u16string, std::u16string> properties;

			// Events, main thread only. At most 1000 queued; the oldest goes first.
			std::deque<Event> events;
			EventListenerTable listeners;
			uint64_t listenersequence = 0;
			// Registrations since the last sweep of listeners whose source is gone, and the count
			// that triggers the next sweep (kept proportional to the table, so sweeping stays cheap).
			std::size_t listenssincesweep = 0;
			std::size_t sweepthreshold = 64;
			// User event ids are its ids plus 100.
			std::shared_ptr<IDSystem> eventids;
			// Set by the script runtime: called once per pump by PeekEvent and WaitEvent.
			std::function<void()> pumphook;
			// Events emitted and listeners registered on other threads, waiting for the main
			// thread's next pump. The events in it are bounded, so a program whose main thread
			// never pumps does not grow without limit while its workers print.
			std::mutex handofflock;
			std::deque<EventHandover> handedover;

			// The main thread's loop: hand-offs from other threads, the timer table, the display.
			Platform::EventPump& GetPump();
			bool IsMainThread() const;

			// Timers, main thread only: timer id to timer; a timer id is an id of timerids plus 1.
			std::map<int64_t, std::weak_ptr<Timer>> timers;
			std::shared_ptr<IDSystem> timerids;

			// Windows and displays, main thread only. The display backend is made on first use:
			// X11 when a display can be opened, headless otherwise.
			Platform::DisplayBackend& GetDisplayBackend();
			// Puts another backend in place (tests choose the headless one). Windows and displays
			// of the previous one are forgotten: drop them first.
			void SetDisplayBackend(std::unique_ptr<Platform::DisplayBackend> backend);
			bool HasDisplayBackend() const;
			// Game pads, main thread only: the source of controller states (the Linux input
			// devices, made on first use, unless a test puts in its own) and the four records the
			// last polls left.
			Platform::GamePadSource& GetGamePadSource();
			void SetGamePadSource(std::shared_ptr<Platform::GamePadSource> source);
			std::array<GamePadRecord, 4>& GetGamePadRecords();
			std::vector<std::shared_ptr<Display>> displays;
			std::map<uint64_t, std::weak_ptr<Window>> windowmap;
			std::vector<std::weak_ptr<Window>> windows;
			// The window last activated, and the one that last received the keyboard focus.
			std::weak_ptr<Window> activewindow;
			std::weak_ptr<Window> focuswindow;
			uint64_t fullscreenwindow = 0;
			bool windowclassesregistered = false;

			// Loaded assets and packages by lower-cased path, from any thread under the asset lock
			// (held for the map access only, never while a file is read).
			std::mutex assetlock;
			std::map<std::u16string, std::weak_ptr<Asset>> loadedassets;
			// Textures whose pixels were ever set, each once; a world's render runs their
			// per-frame hook. From any thread under its own lock; dead entries are swept as the
			// set grows.
			std::mutex updatedtextureslock;
			std::set<std::weak_ptr<Texture>, std::owner_less<std::weak_ptr<Texture>>> updatedtextures;
			std::size_t updatedtexturessweep = 64;
			// Lookups try each list in order.
			std::vector<std::shared_ptr<Loader>> textureloaders;
			std::vector<std::shared_ptr<Loader>> soundloaders;
			std::vector<std::shared_ptr<Loader>> modelloaders;
			std::vector<std::shared_ptr<Loader>> materialloaders;
			std::shared_ptr<Mutex> pluginlock;
			std::vector<std::weak_ptr<Plugin>> plugins;
			std::shared_ptr<Mutex> packagelock;
			std::vector<std::weak_ptr<Package>> packages;
			// The file of certificates the web cache's downloads trust in place of the system's (a
			// system path; empty for the system's), from any thread under the web cache lock.
			std::mutex webcachelock;
			std::string webcachecertificates;
			// Files registered at run time beside those compiled into the program, by name, under
			// the built-in file lock.
			std::mutex builtinlock;
			std::map<std::u16string, std::shared_ptr<Buffer>> builtinfiles;

			// Ranges handed out to the renderer; the primitive ranges' id 0 is reserved at start.
			std::shared_ptr<IDSystem> vertexranges;
			std::shared_ptr<IDSystem> indexranges;
			std::shared_ptr<IDSystem> primitiveranges;
			std::shared_ptr<IDSystem> renderids;
			// Per-frame render data.
			std::shared_ptr<BufferPool> bufferpool;
			// Drawn where a surface has none of its own; made by the first framebuffer, kept to the end.
			std::shared_ptr<Material> defaultmaterial;
			// Made by the first world render: the full-screen quad every world shares, and (once,
			// with the flag set first so a failed load is not tried again) the refraction effect
			// and the environment filter shader handed to the rendering thread manager.
			std::shared_ptr<Mesh> screenquad;
			bool renderresourcescreated = false;
			std::shared_ptr<PostEffect> refractioneffect;
			std::shared_ptr<Shader> filtershader;
			// Main thread only: callables that run with the next rendered frame (animation requests
			// and sequences for bone mirrors among them), in order, before its animation hand-off.
			std::vector<std::function<void()>> renderqueue;
			// Main thread only: meshes changed since the last rendered frame, each once however
			// often it changed; the world renderer submits the live ones and empties the set.
			std::set<std::weak_ptr<Mesh>, std::owner_less<std::weak_ptr<Mesh>>> changedmeshes;

			// Main thread only: skeletons whose bones changed since the last rendered frame; the
			// world renderer writes the live ones into the bone buffer and empties the set.
			std::set<std::weak_ptr<Skeleton>, std::owner_less<std::weak_ptr<Skeleton>>> changedskeletons;
			// Bone data of every skeleton, one slot each; main thread only.
			static constexpr uint64_t BONESLOTSIZE = 4096;
			static constexpr int32_t MAXBONES = 256;
			std::shared_ptr<Buffer> bonebuffer;
			// Frames in which the bone buffer must still be uploaded.
			int32_t boneuploadframes = 0;
			// Counts the skeleton ids ever issued (new ones are numbered from 0 through it).
			std::shared_ptr<IDSystem> skeletonslots;
			// Main thread only: live skeletons by id, and the ids freed since, reused oldest first.
			std::vector<std::weak_ptr<Skeleton>> skeletons;
			std::deque<int32_t> freedskeletonids;

			// Thread managers. None starts a thread before its first Submit.
			static constexpr int ANIMATIONMANAGERS = 64;
			std::shared_ptr<Culling::CullingThreadManager> cullingmanager;
			std::shared_ptr<Render::RenderingThreadManager> renderingmanager;
			std::array<std::shared_ptr<Animation::AnimationThreadManager>, ANIMATIONMANAGERS> animationmanagers;
			// Further managers (one physics manager per world), finished first at exit.
			std::vector<std::shared_ptr<ThreadManager>> managers;
			// Copied from the process-wide switch at start.
			bool multithreaded = true;
			bool keyboardhook = true;
			std::shared_ptr<VirtualMachine> virtualmachine;
			// Set by the audio code: lets go of the audio device, first thing at exit.
			std::function<void()> releaseaudio;

			// The settings file's document as read at start (null when there was none).
			const nlohmann::json& GetSettings() const;
			// The live packages and plug-ins in registration order, under their locks.
			std::vector<std::shared_ptr<Package>> GetPackages();
			std::vector<std::shared_ptr<Plugin>> GetPlugins();
			// Writes count bones of 16 bytes into the skeleton's slot, growing the buffer to cover
			// it; a slot holds at most 256 bones, so more are cut there.
			void UpdateBoneBuffer(int32_t slot, const void* data, int32_t count);

		private:
			std::unique_ptr<Platform::EventPump> pump;
			std::unique_ptr<Platform::DisplayBackend> displaybackend;
			std::shared_ptr<Platform::GamePadSource> gamepadsource;
			std::shared_ptr<std::array<GamePadRecord, 4>> gamepadrecords;
			std::unique_ptr<nlohmann::json> settings;

			friend void Orvex::InitializeEngine();
		};
	}

	// The engine's start-up, declared above: called once by GetGameEngine; a second call fails
	// an assertion.
	// The engine, started on the first call (from any thread; concurrent first calls make one).
	// Null only for a call made while the engine is being made.
	Core::GameEngine* GetGameEngine();
	// The engine when it runs, null otherwise; never starts it.
	Core::GameEngine* FindGameEngine();

	// Runs every ".lua" file below the folder (letter case of the extension ignored), each once.
	void RunScriptsInFolder(const WString& path);
	// Drops a registry reference of a script state; nothing for a null state, the no-reference
	// value -2, or a state that has been closed since.
	void ReleaseScriptReference(int32_t reference, lua_State* state);
}
