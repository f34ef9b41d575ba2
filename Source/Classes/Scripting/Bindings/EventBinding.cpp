#include <lua.hpp>

#include "../../Window/Event.h"
#include "../ScriptBinding.h"
#include "../ScriptFunction.h"
#include "../ScriptingMessages.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		// A given record is delivered and queued as it stands.
		void EmitRecord(const Event& event)
		{
			EmitEvent(event, true);
		}

		void EmitId(int32_t id)
		{
			EmitEvent(id);
		}

		void EmitSource(int32_t id, std::shared_ptr<Object> source)
		{
			EmitEvent(id, std::move(source));
		}

		void EmitData(int32_t id, std::shared_ptr<Object> source, int32_t data)
		{
			EmitEvent(id, std::move(source), data);
		}

		void EmitPosition(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y)
		{
			EmitEvent(id, std::move(source), data, x, y);
		}

		void EmitRect(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			EmitEvent(id, std::move(source), data, x, y, width, height);
		}

		void EmitExtra(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> extra)
		{
			EmitEvent(id, std::move(source), data, x, y, width, height, std::move(extra));
		}

		// What the debugger shows of an event: the extra object too, which is no member.
		Results DebugEvent(lua_State* L, const Event& event)
		{
			lua_createtable(L, 0, 6);
			lua_pushinteger(L, event.id);
			lua_setfield(L, -2, "id");
			PushShared(L, event.source);
			lua_setfield(L, -2, "source");
			lua_pushinteger(L, event.data);
			lua_setfield(L, -2, "data");
			PushValue(L, event.position);
			lua_setfield(L, -2, "position");
			PushValue(L, event.size);
			lua_setfield(L, -2, "size");
			PushShared(L, event.extra);
			lua_setfield(L, -2, "extra");
			return {1};
		}

		// Called with a copy of the event, so a script that keeps it reads what it was handed even
		// after delivery has moved on. Only a first result of false consumes the event; an error in
		// the function leaves delivery going, silently.
		bool CallScriptListener(const ScriptFunction& function, const ScriptFunction& extra, const Event& event)
		{
			if (!function.Valid()) return true;
			lua_State* L = function.State();
			const int top = lua_gettop(L);
			function.Push();
			PushValue(L, event);
			if (extra.Valid())
				extra.Push();
			else
				lua_pushnil(L);
			bool keep = true;
			if (ProtectedCall(L, 2, LUA_MULTRET) && lua_gettop(L) > top) keep = !(lua_isboolean(L, top + 1) && !lua_toboolean(L, top + 1));
			lua_settop(L, top);
			return keep;
		}

		// ListenEvent (id, source, function [, extra]): source nil listens to every source, id 0
		// to every id; extra is any value, handed back to the function with each event.
		int ListenEventChecked(lua_State* L)
		{
			const int count = lua_gettop(L);
			const bool matches = (count == 3 || count == 4) && lua_type(L, 1) == LUA_TNUMBER && Is<std::shared_ptr<Object>>(L, 2) && lua_isfunction(L, 3);
			if (!matches)
			{
				lua_pushstring(L, ScriptingMessages::NoMatchingFunction);
				return lua_error(L);
			}
			const int32_t id = Get<int32_t>(L, 1);
			std::shared_ptr<Object> source = Get<std::shared_ptr<Object>>(L, 2);
			ScriptFunction function(L, 3);
			ScriptFunction extra;
			if (count == 4) extra = ScriptFunction(L, 4);
			ListenEvent(id, std::move(source), EventFunction([function = std::move(function), extra = std::move(extra)](const Event& event) { return CallScriptListener(function, extra, event); }));
			return 0;
		}

		int ListenEventScript(lua_State* L)
		{
			return Protect(L, &ListenEventChecked);
		}
	}

	void BindEvents(lua_State* L)
	{
		Usertype<Event> type(L, "Event");
		type.Constructors<Event()>();
		type.Field<&Event::id>("id");
		type.Field<&Event::data>("data");
		type.Field<&Event::source>("source");
		// Read as values of the integer vector type once that type is registered.
		type.Field<&Event::position>("position");
		type.Field<&Event::size>("size");
		type.Method<&DebugEvent>("debug");
		SetFunction<&EmitRecord, &EmitId, &EmitSource, &EmitData, &EmitPosition, &EmitRect, &EmitExtra>(L, "EmitEvent");
		SetGlobalFunction(L, "ListenEvent", &ListenEventScript);
		SetFunction<&PeekEvent>(L, "PeekEvent");
		SetFunction<&WaitEvent>(L, "WaitEvent");

	}
}
