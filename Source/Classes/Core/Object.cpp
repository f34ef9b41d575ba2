/*
 * Gives engine objects their script properties, hook lists and temporary ownership. AddHook checks
 * the id and offers the registration to ForwardHook before storing it, and CallHooks later runs a
 * list and prunes it. AddHook and KeepAlive need an object already owned by a shared_ptr, so
 * neither works from a constructor.
 */
#include "Object.h"

#include <lua.hpp>
#include <set>

#include "../Files/Print.h"
#include "../Scripting/ScriptState.h"
#include "String.h"
#include "WString.h"

namespace Orvex
{
	namespace
	{
		// Objects held until the next world update or render. Main thread only, so unlocked.
		std::set<std::shared_ptr<Object>>& KeepAliveSet()
		{
			static std::set<std::shared_ptr<Object>> set;
			return set;
		}
	}

	Object::Object() = default;

	// A copy never shares the source's script properties: the table has exactly one owner.
	Object::Object(const Object& other) : std::enable_shared_from_this<Object>(), classname(other.classname), hooks(other.hooks) {}

	Object& Object::operator=(const Object& other)
	{
		if (this != &other)
		{
			// The target keeps its own script properties, as a copy does not receive the source's.
			classname = other.classname;
			hooks = other.hooks;
		}
		return *this;
	}

	Object::~Object()
	{
		if (!scriptproperties) return;
		// Destroying the table alone would not give back the registry slots its values hold.
		for (auto& [name, value] : *scriptproperties) ReleaseScriptReference(value);
	}

	void Object::debug(lua_State* L) const
	{
		// Three slots are the peak: the result table, one value and its name.
		if (!lua_checkstack(L, 3)) luaL_error(L, "stack overflow");
		lua_newtable(L);
		if (!scriptproperties) return;
		const int table = lua_gettop(L);
		for (const auto& [name, value] : *scriptproperties)
		{
			if (!name.empty() && name[0] == '_') continue;
			// A registry index means something only in the state that issued it.
			if (value.state != L || !IsLiveScriptReference(value)) continue;
			lua_rawgeti(L, LUA_REGISTRYINDEX, value.ref);
			if (lua_type(L, -1) == LUA_TFUNCTION)
			{
				lua_pop(L, 1);
				continue;
			}
			lua_pushlstring(L, name.data(), name.size());
			// lua_rawset expects the key below the value, so the name moves under it.
			lua_insert(L, -2);
			lua_rawset(L, table);
		}
	}

	std::string Object::ToString() const
	{
		return classname + ": " + Hex(uint64_t(reinterpret_cast<uintptr_t>(this)));
	}

	std::shared_ptr<Object> Object::SharedFromThis()
	{
		return shared_from_this();
	}

	std::shared_ptr<const Object> Object::SharedFromThis() const
	{
		return shared_from_this();
	}

	bool Object::ForwardHook(HookID, const HookCallback&, const std::shared_ptr<Object>&, bool)
	{
		return true;
	}

	void Object::AddHook(HookID id, HookCallback callback, std::shared_ptr<Object> extra, bool persistent)
	{
		if (id != HOOKID_RENDER && id != HOOKID_TRANSFER)
		{
			RuntimeError(WString("Invalid function syntax fot hook ID ") + WString(String(int32_t(id))));
		}
		// Throws before anything is forwarded or stored when no shared_ptr owns this object.
		auto self = SharedFromThis();
		if (!ForwardHook(id, callback, extra, persistent)) return;
		HookEntry entry;
		entry.callback = std::move(callback);
		entry.persistent = persistent;
		entry.extra = extra;
		// An empty weak_ptr cannot tell an extra that was never given from one that expired;
		// CallHooks drops only the latter.
		entry.hasextra = extra != nullptr;
		hooks[id].push_back(std::move(entry));
	}

	void Object::CallHooks(HookID id, const Render::VkRenderer& renderer, std::vector<std::shared_ptr<Object>>& keep)
	{
		auto it = hooks.find(id);
		if (it == hooks.end()) return;
		auto& list = it->second;
		// Callbacks may register further hooks on this object, so walk by index.
		for (std::size_t n = 0; n < list.size();)
		{
			std::shared_ptr<Object> extra = list[n].extra.lock();
			if (list[n].hasextra && extra == nullptr)
			{
				// n stays, because the next entry moves into this place.
				list.erase(list.begin() + n);
				continue;
			}
			if (extra) keep.push_back(extra);
			// Copied, because a callback that adds a hook may reallocate the list and destroy the
			// function while it runs.
			HookCallback callback = list[n].callback;
			const bool persistent = list[n].persistent;
			callback(renderer, extra);
			if (persistent)
				++n;
			else
				list.erase(list.begin() + n);
		}
	}

	void Object::KeepAlive()
	{
		KeepAliveSet().insert(SharedFromThis());
	}

	bool Object::IsSame(const Object* a, const Object* b)
	{
		return a == b;
	}

	void ClearKeepAlive()
	{
		// Swap out first: a destructor that runs here may itself call KeepAlive.
		std::set<std::shared_ptr<Object>> released;
		released.swap(KeepAliveSet());
	}

	std::size_t KeepAliveCount()
	{
		return KeepAliveSet().size();
	}
}
