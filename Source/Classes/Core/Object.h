#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace Orvex
{
	class Object;

	namespace Render
	{
		// Graphics handles handed to every render hook, in the order the render thread fills them.
		struct VkRenderer
		{
			void* device = nullptr;
			void* instance = nullptr;
			void* commandbuffer = nullptr;
		};
	}

	// The render thread calls hook lists at two points of each frame.
	enum HookID : int32_t
	{
		HOOKID_RENDER = 1,   // after the frame's bindings, before the scene's draw calls
		HOOKID_TRANSFER = 2  // at the end of the frame
	};

	using HookCallback = std::function<void(const Render::VkRenderer&, std::shared_ptr<Object>)>;

	struct HookEntry
	{
		HookCallback callback;
		bool persistent = false;
		std::weak_ptr<Object> extra;
		bool hasextra = false;
	};

	// A value a script attached to an object, held in the registry of the state it came from.
	// The generation tells the state apart from a later one at the same address, so a reference
	// that outlives its state is dropped instead of touching freed memory.
	struct ScriptReference
	{
		static constexpr int NOREF = -2;
		int ref = NOREF;
		lua_State* state = nullptr;
		uint64_t generation = 0;
	};

	using ScriptPropertyTable = std::unordered_map<std::string, ScriptReference>;

	class Object : public std::enable_shared_from_this<Object>
	{
	public:
		// Script values attached by name; created on first use by the scripting layer.
		std::unique_ptr<ScriptPropertyTable> scriptproperties;
		std::string classname;
		std::map<HookID, std::vector<HookEntry>> hooks;

		Object();
		Object(const Object& other);
		Object& operator=(const Object& other);

		// Pushes a new table onto L's stack holding the script properties that are neither
		// functions nor named with a leading "_". Overrides call this first and add fields.
		virtual void debug(lua_State* L) const;
		virtual std::string ToString() const;
		virtual ~Object();
		virtual void AddHook(HookID id, HookCallback callback, std::shared_ptr<Object> extra, bool persistent);

		std::shared_ptr<Object> SharedFromThis();
		std::shared_ptr<const Object> SharedFromThis() const;

		template <typename T>
		std::shared_ptr<T> CastTo()
		{
			return std::dynamic_pointer_cast<T>(SharedFromThis());
		}

		template <typename T>
		std::shared_ptr<const T> CastTo() const
		{
			return std::dynamic_pointer_cast<const T>(SharedFromThis());
		}

		// Holds this object until the next ClearKeepAlive (world update or render).
		void KeepAlive();

		// Calls the hooks of one list as the render thread does at its call point: entries whose
		// extra object has expired are dropped uncalled, non-persistent ones after their call.
		// Every extra handed to a callback is appended to keep so it outlives the recorded commands.
		void CallHooks(HookID id, const Render::VkRenderer& renderer, std::vector<std::shared_ptr<Object>>& keep);

		static bool IsSame(const Object* a, const Object* b);

	protected:
		// A World forwards its registrations to its render-thread peer.
		// Returns false when the registration must not go further (no engine).
		virtual bool ForwardHook(HookID id, const HookCallback& callback, const std::shared_ptr<Object>& extra, bool persistent);
	};

	void ClearKeepAlive();
	std::size_t KeepAliveCount();
}
