#include "ScriptBinding.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "../Entities/Entity.h"
#include "../Files/Print.h"
#include "ScriptState.h"
#include "ScriptingMessages.h"

namespace Orvex::Script
{
	namespace
	{
		constexpr uint32_t BoxMagic = 0x4F525658; // marks userdata this layer made
		constexpr int NoMatch = -1;
		constexpr int Failed = -2;
		const char* const SharedEqualKey = "orvex.sharedequal";

		// What the layer must trust about each type (its bases and how to cast to them) lives in C++,
		// beside the state: every table a script can reach (the debug library reaches them all) only
		// ever yields values that are checked before use.
		struct TypeRecord
		{
			std::vector<std::pair<const void*, void* (*)(void*)>> bases;
		};

		struct KindRecord
		{
			const void* tag;
			void* (*cast)(Object*);
		};

		struct StateRecords
		{
			std::unordered_map<const void*, TypeRecord> types;
			// Usertypes of engine classes by the exact class, for PushKind.
			std::unordered_map<std::type_index, KindRecord> kinds;
		};

		void* Allocate(void* records, void* pointer, size_t, size_t size)
		{
			if (size != 0) return std::realloc(pointer, size);
			std::free(pointer);
			return nullptr;
		}

		StateRecords& Records(lua_State* L)
		{
			void* records = nullptr;
			if (lua_getallocf(L, &records) != &Allocate || records == nullptr) throw std::logic_error("script state not made by Script::NewState");
			return *static_cast<StateRecords*>(records);
		}

		const TypeRecord* FindRecord(lua_State* L, const void* tag)
		{
			const StateRecords& records = Records(L);
			auto it = records.types.find(tag);
			return it == records.types.end() ? nullptr : &it->second;
		}

		// Deep enough for any real class hierarchy; guards against a base list made circular by hand.
		constexpr int MaxBaseDepth = 32;

		// Metamethods a derived type inherits from its bases (Lua does not look them up through __index).
		const char* const InheritedMeta[] = {"__tostring", "__len", "__eq", "__lt", "__le", "__add", "__sub", "__mul", "__div", "__mod", "__pow", "__unm", "__concat", "__call"};

		void ReportException(lua_State* L, const char* text)
		{
			ScriptExceptionHandler(text);
			lua_pushstring(L, text);
		}

		// Pushes the metatable registered for tag, or nil.
		void PushMetatable(lua_State* L, const void* tag)
		{
			lua_pushlightuserdata(L, const_cast<void*>(tag));
			lua_rawget(L, LUA_REGISTRYINDEX);
		}

		void DestroyShared(Detail::Box* box)
		{
			using Pointer = std::shared_ptr<Object>;
			Detail::SharedOf(box)->~Pointer();
		}

		int Collect(lua_State* L)
		{
			Detail::Box* box = Detail::ToBox(L, 1);
			if (box != nullptr && box->destroy != nullptr)
			{
				// A script can call __gc by hand and keep the userdata: it must stop being a value of the layer.
				box->magic = 0;
				// A bound call still using the value destroys it when it ends.
				if (box->pins > 0) return 0;
				auto destroy = box->destroy;
				box->destroy = nullptr;
				destroy(box);
			}
			return 0;
		}

		// Identity of engine objects, whatever type each side was pushed as.
		int SharedEqual(lua_State* L)
		{
			Detail::Box* a = Detail::ToBox(L, 1);
			Detail::Box* b = Detail::ToBox(L, 2);
			const bool same = a != nullptr && b != nullptr && a->shared && b->shared && Object::IsSame(Detail::SharedOf(a)->get(), Detail::SharedOf(b)->get());
			lua_pushboolean(L, same ? 1 : 0);
			return 1;
		}

		// Lua only calls __eq when both sides carry the very same function, so every engine type shares one closure.
		void PushSharedEqual(lua_State* L)
		{
			lua_getfield(L, LUA_REGISTRYINDEX, SharedEqualKey);
			if (lua_isnil(L, -1))
			{
				lua_pop(L, 1);
				lua_pushcfunction(L, &SharedEqual);
				lua_pushvalue(L, -1);
				lua_setfield(L, LUA_REGISTRYINDEX, SharedEqualKey);
			}
		}

		// Calls the function found on the stack top with the values from index first upwards as its arguments.
		// A plain C function runs in this frame; a closure must not, as its upvalues would be ours
		// (member tables are open to scripts, so any closure may have been put there).
		int CallDirect(lua_State* L, int first)
		{
			lua_CFunction function = lua_tocfunction(L, -1);
			if (function != nullptr && lua_getupvalue(L, -1, 1) != nullptr)
			{
				lua_pop(L, 1);
				function = nullptr;
			}
			if (function != nullptr)
			{
				lua_pop(L, 1);
				if (first > 1)
				{
					for (int n = 1; n < first; ++n) lua_remove(L, 1);
				}
				return function(L);
			}
			const int count = lua_gettop(L) - first;
			lua_insert(L, first);
			lua_call(L, count, LUA_MULTRET);
			return lua_gettop(L) - first + 1;
		}

		// Pushes table[key] when the value at table is a table (scripts may have put anything there); false otherwise.
		bool RawLookup(lua_State* L, int table, int key)
		{
			if (!lua_istable(L, table)) return false;
			lua_pushvalue(L, key);
			lua_rawget(L, table);
			if (!lua_isnil(L, -1)) return true;
			lua_pop(L, 1);
			return false;
		}

		// Pushes metatable[field] read raw, whatever the metatable holds.
		void PushField(lua_State* L, int metatable, const char* field)
		{
			if (!lua_istable(L, metatable))
			{
				lua_pushnil(L);
				return;
			}
			lua_pushstring(L, field);
			lua_rawget(L, metatable);
		}

		// Looks key up in the table field of the metatable of each base of tag, depth first.
		// Pushes the hit or returns false.
		bool FindInBases(lua_State* L, const void* tag, int key, const char* field, int depth = 0)
		{
			const TypeRecord* record = FindRecord(L, tag);
			if (record == nullptr || depth >= MaxBaseDepth) return false;
			if (!lua_checkstack(L, 4)) return false;
			const int top = lua_gettop(L);
			for (const auto& [base, cast] : record->bases)
			{
				PushMetatable(L, base);
				PushField(L, top + 1, field);
				if (RawLookup(L, top + 2, key))
				{
					lua_replace(L, top + 1);
					lua_settop(L, top + 1);
					return true;
				}
				lua_settop(L, top);
				if (FindInBases(L, base, key, field, depth + 1)) return true;
			}
			return false;
		}

		// The type whose index handler runs: its tag is the closure's fourth value.
		const void* HandlerTag(lua_State* L)
		{
			return lua_islightuserdata(L, lua_upvalueindex(4)) ? lua_touserdata(L, lua_upvalueindex(4)) : nullptr;
		}

		Object* SharedObject(lua_State* L, int index)
		{
			Detail::Box* box = Detail::ToBox(L, index);
			if (box == nullptr || !box->shared) return nullptr;
			return Detail::SharedOf(box)->get();
		}

		// (self, key): methods, then property getters, then members of bases, then the type's own
		// handler, then the values scripts stored on the object.
		int IndexImpl(lua_State* L)
		{
			lua_settop(L, 2);
			if (RawLookup(L, lua_upvalueindex(1), 2)) return 1;
			if (RawLookup(L, lua_upvalueindex(2), 2))
			{
				lua_remove(L, 2);
				return CallDirect(L, 1);
			}
			const int metatable = lua_upvalueindex(3);
			const void* tag = HandlerTag(L);
			if (FindInBases(L, tag, 2, "__methods")) return 1;
			if (FindInBases(L, tag, 2, "__getters"))
			{
				lua_remove(L, 2);
				return CallDirect(L, 1);
			}
			PushField(L, metatable, "__indexfallback");
			if (!lua_isnil(L, -1))
			{
				lua_pushvalue(L, 1);
				lua_pushvalue(L, 2);
				lua_call(L, 2, 1);
				if (!lua_isnil(L, -1)) return 1;
			}
			lua_pop(L, 1);
			Object* object = SharedObject(L, 1);
			if (object != nullptr && object->scriptproperties && lua_type(L, 2) == LUA_TSTRING)
			{
				std::size_t size = 0;
				const char* data = lua_tolstring(L, 2, &size);
				auto it = object->scriptproperties->find(std::string(data, size));
				if (it != object->scriptproperties->end() && it->second.state == L && IsLiveScriptReference(it->second))
				{
					PushScriptReference(L, it->second);
					return 1;
				}
			}
			lua_pushnil(L);
			return 1;
		}

		// (self, key, value): property setters, then the type's own handler, then the object's script values.
		int NewIndexImpl(lua_State* L)
		{
			lua_settop(L, 3);
			const int metatable = lua_upvalueindex(3);
			const void* tag = HandlerTag(L);
			if (RawLookup(L, lua_upvalueindex(1), 2) || FindInBases(L, tag, 2, "__setters"))
			{
				lua_remove(L, 2);
				CallDirect(L, 1);
				return 0;
			}
			const bool readonly = RawLookup(L, lua_upvalueindex(2), 2) || FindInBases(L, tag, 2, "__getters");
			lua_settop(L, 3);
			if (readonly)
			{
				lua_pushstring(L, ScriptingMessages::ReadOnlyVariable);
				return lua_error(L);
			}
			PushField(L, metatable, "__newindexfallback");
			if (!lua_isnil(L, -1))
			{
				lua_insert(L, 1);
				lua_call(L, 3, 0);
				return 0;
			}
			lua_pop(L, 1);
			Object* object = SharedObject(L, 1);
			if (object == nullptr || lua_type(L, 2) != LUA_TSTRING)
			{
				lua_pushstring(L, ScriptingMessages::NoNewIndex);
				return lua_error(L);
			}
			std::size_t size = 0;
			const char* data = lua_tolstring(L, 2, &size);
			StoreScriptValue(L, *object, std::string(data, size), 3);
			return 0;
		}

		int Index(lua_State* L)
		{
			return Protect(L, &IndexImpl);
		}

		int NewIndex(lua_State* L)
		{
			return Protect(L, &NewIndexImpl);
		}

		// #obj and -obj arrive with a second operand the bound function does not take.
		int UnaryMeta(lua_State* L)
		{
			lua_settop(L, 1);
			lua_pushvalue(L, lua_upvalueindex(1));
			return CallDirect(L, 1);
		}

		// T(...) arrives with the type table first.
		int CallConstructor(lua_State* L)
		{
			lua_pushvalue(L, lua_upvalueindex(1));
			return CallDirect(L, 2);
		}

		// Pushes the metatable of tag, making an empty one when the type was not registered yet
		// (a base named before its own registration).
		void PushOrCreateMetatable(lua_State* L, const void* tag)
		{
			PushMetatable(L, tag);
			if (lua_istable(L, -1)) return;
			lua_pop(L, 1);
			lua_newtable(L);
			const int metatable = lua_gettop(L);
			// getmetatable answers false: plain scripts cannot reach the layer's tables at all.
			lua_pushboolean(L, 0);
			lua_setfield(L, metatable, "__metatable");
			Records(L).types.try_emplace(tag);
			lua_newtable(L);
			const int methods = lua_gettop(L);
			lua_pushvalue(L, methods);
			lua_setfield(L, metatable, "__methods");
			lua_newtable(L);
			const int getters = lua_gettop(L);
			lua_pushvalue(L, getters);
			lua_setfield(L, metatable, "__getters");
			lua_newtable(L);
			const int setters = lua_gettop(L);
			lua_pushvalue(L, setters);
			lua_setfield(L, metatable, "__setters");
			lua_pushvalue(L, methods);
			lua_pushvalue(L, getters);
			lua_pushvalue(L, metatable);
			lua_pushlightuserdata(L, const_cast<void*>(tag));
			lua_pushcclosure(L, &Index, 4);
			lua_setfield(L, metatable, "__index");
			lua_pushvalue(L, setters);
			lua_pushvalue(L, getters);
			lua_pushvalue(L, metatable);
			lua_pushlightuserdata(L, const_cast<void*>(tag));
			lua_pushcclosure(L, &NewIndex, 4);
			lua_setfield(L, metatable, "__newindex");
			lua_pushcfunction(L, &Collect);
			lua_setfield(L, metatable, "__gc");
			lua_settop(L, metatable);
			lua_pushlightuserdata(L, const_cast<void*>(tag));
			lua_pushvalue(L, metatable);
			lua_rawset(L, LUA_REGISTRYINDEX);
		}

		// Copies the entries of source[field] that target[field] lacks.
		void CopyMissing(lua_State* L, int target, int source, const char* field)
		{
			PushField(L, target, field);
			PushField(L, source, field);
			const int to = lua_gettop(L) - 1;
			const int from = lua_gettop(L);
			if (!lua_istable(L, to) || !lua_istable(L, from))
			{
				lua_settop(L, to - 1);
				return;
			}
			lua_pushnil(L);
			while (lua_next(L, from) != 0)
			{
				lua_pushvalue(L, -2);
				lua_rawget(L, to);
				const bool present = !lua_isnil(L, -1);
				lua_pop(L, 1);
				if (present)
				{
					lua_pop(L, 1);
					continue;
				}
				lua_pushvalue(L, -2);
				lua_insert(L, -2);
				lua_rawset(L, to);
			}
			lua_settop(L, to - 1);
		}
	}

	namespace Detail
	{
		int ArgumentCount(lua_State* L)
		{
			return lua_gettop(L);
		}

		int Dispatch(lua_State* L, const Overload* overloads, int count)
		{
			int results = NoMatch;
			try
			{
				for (int n = 0; n < count; ++n)
				{
					if (overloads[n].matches(L))
					{
						results = overloads[n].invoke(L);
						break;
					}
				}
			}
			catch (void*)
			{
				// The interpreter's own error, unwinding to its protected call.
				throw;
			}
			catch (const RuntimeErrorException& error)
			{
				// Printed and shown already by RuntimeError.
				lua_pushstring(L, error.what());
				results = Failed;
			}
			catch (const std::exception& error)
			{
				ReportException(L, error.what());
				results = Failed;
			}
			catch (...)
			{
				ReportException(L, ScriptingMessages::UnknownException);
				results = Failed;
			}
			// Raised here, outside the handlers, with nothing of the bound call left alive.
			if (results == NoMatch)
			{
				lua_pushstring(L, ScriptingMessages::NoMatchingFunction);
				return lua_error(L);
			}
			if (results == Failed) return lua_error(L);
			return results;
		}

		Box* NewValueBox(lua_State* L, const void* tag, std::size_t size, std::size_t align)
		{
			PushMetatable(L, tag);
			if (!lua_istable(L, -1))
			{
				lua_pop(L, 1);
				lua_pushstring(L, ScriptingMessages::UnregisteredType);
				lua_error(L);
			}
			// Userdata memory is only aligned for doubles and pointers; wider alignment is made by hand.
			const std::size_t extra = align > alignof(Box) ? align - alignof(Box) : 0;
			void* memory = lua_newuserdata(L, sizeof(Box) + size + extra);
			Box* box = new (memory) Box{BoxMagic, 0, tag, nullptr, nullptr, 0};
			uintptr_t storage = reinterpret_cast<uintptr_t>(box + 1);
			storage = (storage + align - 1) & ~(uintptr_t(align) - 1);
			box->object = reinterpret_cast<void*>(storage);
			lua_insert(L, -2);
			lua_setmetatable(L, -2);
			return box;
		}

		void PushSharedObject(lua_State* L, const void* tag, std::shared_ptr<Object> object, void* pointer)
		{
			PushMetatable(L, tag);
			if (!lua_istable(L, -1))
			{
				// A class without a usertype of its own still reaches scripts as an Object.
				lua_pop(L, 1);
				PushMetatable(L, TagOf<Object>());
				if (!lua_istable(L, -1))
				{
					lua_pop(L, 1);
					lua_pushstring(L, ScriptingMessages::UnregisteredType);
					lua_error(L);
				}
			}
			void* memory = lua_newuserdata(L, sizeof(Box) + sizeof(std::shared_ptr<Object>));
			Box* box = new (memory) Box{BoxMagic, 1, tag, pointer, nullptr, 0};
			new (SharedOf(box)) std::shared_ptr<Object>(std::move(object));
			box->destroy = &DestroyShared;
			lua_insert(L, -2);
			lua_setmetatable(L, -2);
		}

		void PushSharedKind(lua_State* L, const void* tag, std::shared_ptr<Object> object, void* pointer)
		{
			const StateRecords& records = Records(L);
			const auto found = records.kinds.find(std::type_index(typeid(*object)));
			if (found != records.kinds.end())
			{
				void* own = found->second.cast(object.get());
				PushSharedObject(L, found->second.tag, std::move(object), own);
				return;
			}
			PushSharedObject(L, tag, std::move(object), pointer);
		}

		void PushReference(lua_State* L, const void* tag, void* pointer, int owner)
		{
			owner = AbsoluteIndex(L, owner);
			PushMetatable(L, tag);
			if (lua_isnil(L, -1))
			{
				lua_pop(L, 1);
				lua_pushstring(L, ScriptingMessages::UnregisteredType);
				lua_error(L);
			}
			// The value lives in the owner. An engine object owner is held by a share of its own,
			// so it outlives even a finalizer a script runs on the owner's userdata by hand; a value
			// owner's userdata is kept by the view's environment below.
			Box* holder = ToBox(L, owner);
			const bool object = holder != nullptr && holder->shared;
			void* memory = lua_newuserdata(L, sizeof(Box) + (object ? sizeof(std::shared_ptr<Object>) : 0));
			Box* box = new (memory) Box{BoxMagic, 0, tag, pointer, nullptr, 0};
			if (object)
			{
				new (SharedOf(box)) std::shared_ptr<Object>(*SharedOf(holder));
				box->destroy = &DestroyShared;
			}
			lua_insert(L, -2);
			lua_setmetatable(L, -2);
			lua_createtable(L, 1, 0);
			lua_pushvalue(L, owner);
			lua_rawseti(L, -2, 1);
			lua_setfenv(L, -2);
		}

		Box* ToBox(lua_State* L, int index)
		{
			if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
			if (lua_objlen(L, index) < sizeof(Box)) return nullptr;
			Box* box = static_cast<Box*>(lua_touserdata(L, index));
			return box->magic == BoxMagic ? box : nullptr;
		}

		void* ToValue(lua_State* L, int index, const void* tag)
		{
			Box* box = ToBox(L, index);
			if (box == nullptr || box->shared) return nullptr;
			if (box->tag == tag) return box->object;
			// The casts of the type the value was made as, never those of whatever metatable it carries now.
			const TypeRecord* record = FindRecord(L, box->tag);
			if (record == nullptr) return nullptr;
			for (const auto& [base, cast] : record->bases)
			{
				if (base == tag) return cast(box->object);
			}
			return nullptr;
		}

		void Unpin(Box* box)
		{
			if (--box->pins != 0 || box->magic == BoxMagic || box->destroy == nullptr) return;
			auto destroy = box->destroy;
			box->destroy = nullptr;
			destroy(box);
		}
	}

	void StoreScriptValue(lua_State* L, Object& object, const std::string& name, int index)
	{
		if (auto* entity = dynamic_cast<Entity*>(&object))
			entity->SetScriptValue(L, name, index);
		else
			StoreObjectScriptValue(L, object, name, index);
	}

	void StoreObjectScriptValue(lua_State* L, Object& object, const std::string& name, int index)
	{
		index = Detail::AbsoluteIndex(L, index);
		if (!object.scriptproperties) object.scriptproperties = std::make_unique<ScriptPropertyTable>();
		ScriptPropertyTable& table = *object.scriptproperties;
		auto it = table.find(name);
		if (it != table.end())
		{
			ReleaseScriptReference(it->second);
			table.erase(it);
		}
		// Assigning nil removes the value, so the object's length counts what is really there.
		if (lua_isnil(L, index)) return;
		table[name] = ReferenceScriptValue(L, index);
	}

	int Protect(lua_State* L, CFunction function)
	{
		int results = Failed;
		try
		{
			results = function(L);
		}
		catch (void*)
		{
			throw;
		}
		catch (const RuntimeErrorException& error)
		{
			lua_pushstring(L, error.what());
		}
		catch (const std::exception& error)
		{
			ReportException(L, error.what());
		}
		catch (...)
		{
			ReportException(L, ScriptingMessages::UnknownException);
		}
		if (results == Failed) return lua_error(L);
		return results;
	}

	lua_State* NewState()
	{
		auto* records = new StateRecords;
		lua_State* L = lua_newstate(&Allocate, records);
		if (L == nullptr) delete records;
		return L;
	}

	void CloseState(lua_State* L)
	{
		void* records = nullptr;
		lua_getallocf(L, &records);
		lua_close(L);
		delete static_cast<StateRecords*>(records);
	}

	void SetGlobalFunction(lua_State* L, const char* name, CFunction function)
	{
		lua_pushcfunction(L, function);
		lua_setglobal(L, name);
	}

	UsertypeBase::UsertypeBase(lua_State* L, const char* name, const void* tag, bool shared) : state(L), tag(tag)
	{
		PushOrCreateMetatable(L, tag);
		const int metatable = lua_gettop(L);
		lua_pushstring(L, name);
		lua_setfield(L, metatable, "__name");
		lua_pushboolean(L, shared ? 1 : 0);
		lua_setfield(L, metatable, "__shared");
		if (shared)
		{
			lua_getfield(L, metatable, "__eq");
			const bool has = !lua_isnil(L, -1);
			lua_pop(L, 1);
			if (!has)
			{
				PushSharedEqual(L);
				lua_setfield(L, metatable, "__eq");
			}
		}
		lua_getfield(L, metatable, "__type");
		if (lua_isnil(L, -1))
		{
			lua_pop(L, 1);
			lua_newtable(L);
			lua_newtable(L);
			lua_setmetatable(L, -2);
			lua_pushvalue(L, -1);
			lua_setfield(L, metatable, "__type");
		}
		lua_setglobal(L, name);
		lua_settop(L, metatable - 1);
	}

	void UsertypeBase::AddMethod(const char* name, CFunction function)
	{
		PushMetatable(state, tag);
		lua_getfield(state, -1, "__methods");
		lua_pushcfunction(state, function);
		lua_setfield(state, -2, name);
		lua_pop(state, 2);
	}

	void UsertypeBase::AddProperty(const char* name, CFunction getter, CFunction setter)
	{
		PushMetatable(state, tag);
		lua_getfield(state, -1, "__getters");
		lua_pushcfunction(state, getter);
		lua_setfield(state, -2, name);
		lua_pop(state, 1);
		if (setter != nullptr)
		{
			lua_getfield(state, -1, "__setters");
			lua_pushcfunction(state, setter);
			lua_setfield(state, -2, name);
			lua_pop(state, 1);
		}
		lua_pop(state, 1);
	}

	void UsertypeBase::AddMeta(const char* name, CFunction function)
	{
		if (std::strcmp(name, "__index") == 0) return SetIndexFallback(function);
		if (std::strcmp(name, "__newindex") == 0) return SetNewIndexFallback(function);
		PushMetatable(state, tag);
		if (std::strcmp(name, "__len") == 0 || std::strcmp(name, "__unm") == 0)
		{
			lua_pushcfunction(state, function);
			lua_pushcclosure(state, &UnaryMeta, 1);
		}
		else
		{
			lua_pushcfunction(state, function);
		}
		lua_setfield(state, -2, name);
		lua_pop(state, 1);
	}

	void UsertypeBase::AddBase(const void* base, void* (*cast)(void*))
	{
		if (base == tag) return;
		PushMetatable(state, tag);
		const int metatable = lua_gettop(state);
		PushOrCreateMetatable(state, base);
		const int basetable = lua_gettop(state);
		auto& bases = Records(state).types[tag].bases;
		if (std::find_if(bases.begin(), bases.end(), [base](const auto& entry) { return entry.first == base; }) == bases.end())
			bases.emplace_back(base, cast);
		CopyMissing(state, metatable, basetable, "__methods");
		CopyMissing(state, metatable, basetable, "__getters");
		CopyMissing(state, metatable, basetable, "__setters");
		for (const char* name : InheritedMeta)
		{
			lua_getfield(state, metatable, name);
			const bool has = !lua_isnil(state, -1);
			lua_pop(state, 1);
			if (has) continue;
			lua_getfield(state, basetable, name);
			lua_setfield(state, metatable, name);
		}
		lua_settop(state, metatable - 1);
	}

	void UsertypeBase::AddConstructor(CFunction function)
	{
		PushMetatable(state, tag);
		lua_getfield(state, -1, "__type");
		lua_pushcfunction(state, function);
		lua_setfield(state, -2, "new");
		lua_getmetatable(state, -1);
		lua_pushcfunction(state, function);
		lua_pushcclosure(state, &CallConstructor, 1);
		lua_setfield(state, -2, "__call");
		lua_pop(state, 3);
	}

	void UsertypeBase::AddStatic(const char* name, CFunction function)
	{
		PushMetatable(state, tag);
		lua_getfield(state, -1, "__type");
		lua_pushcfunction(state, function);
		lua_setfield(state, -2, name);
		lua_pop(state, 2);
	}

	void UsertypeBase::SetIndexFallback(CFunction function)
	{
		PushMetatable(state, tag);
		lua_pushcfunction(state, function);
		lua_setfield(state, -2, "__indexfallback");
		lua_pop(state, 1);
	}

	void UsertypeBase::AddKind(const std::type_info& type, void* (*cast)(Object*))
	{
		Records(state).kinds[std::type_index(type)] = KindRecord{tag, cast};
	}

	void UsertypeBase::SetNewIndexFallback(CFunction function)
	{
		PushMetatable(state, tag);
		lua_pushcfunction(state, function);
		lua_setfield(state, -2, "__newindexfallback");
		lua_pop(state, 1);
	}
}
