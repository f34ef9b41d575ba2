#include "JsonScript.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "../Entities/Entity.h"
#include "../Files/Json.h"
#include "../Math/Quat.h"
#include "../Math/dVec3.h"
#include "ScriptBinding.h"
#include "ScriptState.h"

namespace Orvex
{
	namespace
	{
		using json = nlohmann::json;

		// The stack goes back to its height however a conversion ends, errors included.
		class StackGuard
		{
		public:
			explicit StackGuard(lua_State* L) : state(L), top(lua_gettop(L)) {}
			~StackGuard()
			{
				lua_settop(state, top);
			}
			StackGuard(const StackGuard&) = delete;
			StackGuard& operator=(const StackGuard&) = delete;

		private:
			lua_State* state;
			int top;
		};

		void Reserve(lua_State* L, int count)
		{
			if (!lua_checkstack(L, count)) luaL_error(L, "stack overflow");
		}

		bool Hidden(std::string_view name)
		{
			return !name.empty() && name.front() == '_';
		}

		// A number key named as String writes it, six significant digits, unless that text reads back
		// as another number: then the digits it needs, so that keys 1000001 and 1000002 do not share
		// the name "1e+06" and one of them silently replace the other.
		std::string NumberKeyName(double value)
		{
			const String text(value);
			if (!std::isfinite(value)) return text;
			for (int precision = 6; precision <= 17; ++precision)
			{
				char digits[64];
				const auto written = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, precision);
				double back = 0.0;
				std::from_chars(digits, written.ptr, back);
				if (back == value) return std::string(digits, written.ptr);
			}
			return text;
		}

		enum class TableShape
		{
			Empty,
			Sequence,
			Keyed
		};

		// A sequence has the keys 1, 2, 3 ... in the order the interpreter walks them.
		TableShape ShapeOf(lua_State* L, int table)
		{
			double position = 0.0;
			bool sequence = true;
			lua_pushnil(L);
			while (lua_next(L, table) != 0)
			{
				lua_pop(L, 1);
				position += 1.0;
				if (lua_type(L, -1) != LUA_TNUMBER || lua_tonumber(L, -1) != position)
				{
					sequence = false;
					lua_pop(L, 1);
					break;
				}
			}
			if (position == 0.0) return TableShape::Empty;
			return sequence ? TableShape::Sequence : TableShape::Keyed;
		}

		bool TableToJson(lua_State* L, json& target, int table, int depth);

		// The kinds arrays and objects alike hold: booleans, numbers, strings and, while depth
		// allows, tables. False when the value is of another kind.
		bool PlainValue(lua_State* L, int index, int depth, json& out)
		{
			switch (lua_type(L, index))
			{
			case LUA_TBOOLEAN:
				out = lua_toboolean(L, index) != 0;
				return true;
			case LUA_TNUMBER:
				out = static_cast<double>(lua_tonumber(L, index));
				return true;
			case LUA_TSTRING:
			{
				std::size_t size = 0;
				const char* data = lua_tolstring(L, index, &size);
				out = std::string(data, size);
				return true;
			}
			case LUA_TTABLE:
				if (depth < 2) return false;
				TableToJson(L, out, index, depth - 1);
				return true;
			default:
				return false;
			}
		}

		void WriteElements(lua_State* L, json& target, int table, int depth)
		{
			lua_pushnil(L);
			while (lua_next(L, table) != 0)
			{
				json element;
				if (PlainValue(L, lua_gettop(L), depth, element))
				{
					// Keys are 1, 2, 3 ...; the index operator fills any gap before the element with nulls.
					const auto position = static_cast<std::size_t>(std::llround(lua_tonumber(L, -2)) - 1);
					target[position] = std::move(element);
				}
				lua_pop(L, 1);
			}
		}

		// Inside tables vectors are arrays of their components.
		bool VectorArray(lua_State* L, int value, json& out)
		{
			if (const Vec2* v = Script::ValuePointer<Vec2>(L, value))
				out = json::array({v->x, v->y});
			else if (const Vec3* v = Script::ValuePointer<Vec3>(L, value))
				out = json::array({v->x, v->y, v->z});
			else if (const Vec4* v = Script::ValuePointer<Vec4>(L, value))
				out = json::array({v->x, v->y, v->z, v->w});
			else if (const Quat* q = Script::ValuePointer<Quat>(L, value))
				out = json::array({q->x, q->y, q->z, q->w});
			else
				return false;
			return true;
		}

		// As a property of its own a vector is its tagged text; false for other values.
		bool VectorText(lua_State* L, int value, json& out)
		{
			if (const Vec2* v = Script::ValuePointer<Vec2>(L, value))
			{
				const float c[] = {v->x, v->y};
				out = Core::VectorText(Core::Vec2Tag, c, 2);
			}
			else if (const Vec3* v = Script::ValuePointer<Vec3>(L, value))
			{
				const float c[] = {v->x, v->y, v->z};
				out = Core::VectorText(Core::Vec3Tag, c, 3);
			}
			else if (const Vec4* v = Script::ValuePointer<Vec4>(L, value))
			{
				const float c[] = {v->x, v->y, v->z, v->w};
				out = Core::VectorText(Core::Vec4Tag, c, 4);
			}
			else if (const Quat* q = Script::ValuePointer<Quat>(L, value))
			{
				const float c[] = {q->x, q->y, q->z, q->w};
				out = Core::VectorText(Core::QuatTag, c, 4);
			}
			else if (const dVec2* v = Script::ValuePointer<dVec2>(L, value))
			{
				const double c[] = {v->x, v->y};
				out = Core::VectorText(Core::dVec2Tag, c, 2);
			}
			else if (const dVec3* v = Script::ValuePointer<dVec3>(L, value))
			{
				const double c[] = {v->x, v->y, v->z};
				out = Core::VectorText(Core::dVec3Tag, c, 3);
			}
			else
			{
				return false;
			}
			return true;
		}

		void WriteMember(lua_State* L, json& target, const std::string& name, int value, int depth)
		{
			json member;
			if (PlainValue(L, value, depth, member))
			{
				target[name] = std::move(member);
				return;
			}
			if (lua_type(L, value) != LUA_TUSERDATA) return;
			if (VectorArray(L, value, member))
			{
				target[name] = std::move(member);
				return;
			}
			if (Entity* entity = Script::ObjectPointer<Entity>(L, value))
			{
				target[name] = std::string(entity->GetUuid());
				return;
			}
			const Script::Detail::Box* box = Script::Detail::ToBox(L, value);
			if (box != nullptr && box->shared)
			{
				target[name] = json::object();
				return;
			}
			char address[32];
			std::snprintf(address, sizeof(address), "0x%016" PRIXPTR, reinterpret_cast<uintptr_t>(lua_topointer(L, value)));
			target[name + "<userdata>"] = address;
		}

		void WriteMembers(lua_State* L, json& target, int table, int depth)
		{
			lua_pushnil(L);
			while (lua_next(L, table) != 0)
			{
				const int value = lua_gettop(L);
				const int key = value - 1;
				std::string name;
				bool named = true;
				switch (lua_type(L, key))
				{
				case LUA_TNUMBER:
					name = NumberKeyName(lua_tonumber(L, key));
					break;
				case LUA_TBOOLEAN:
					name = lua_toboolean(L, key) != 0 ? "true" : "false";
					break;
				case LUA_TSTRING:
				{
					// Only keys that are strings already: converting a number key in place would
					// derail the walk.
					std::size_t size = 0;
					const char* data = lua_tolstring(L, key, &size);
					name.assign(data, size);
					named = !Hidden(name);
					break;
				}
				case LUA_TUSERDATA:
					// An entity key is named by its UUID; other user data keys are skipped.
					if (Entity* entity = Script::ObjectPointer<Entity>(L, key))
						name = entity->GetUuid();
					else
						named = false;
					break;
				default:
					named = false;
					break;
				}
				if (named) WriteMember(L, target, name, value, depth);
				lua_pop(L, 1);
			}
		}

		bool TableToJson(lua_State* L, json& target, int table, int depth)
		{
			Reserve(L, 4);
			switch (ShapeOf(L, table))
			{
			case TableShape::Empty:
				return true;
			case TableShape::Sequence:
				target = json::array();
				WriteElements(L, target, table, depth);
				return true;
			case TableShape::Keyed:
				// A null target becomes an object with its first member only, so a table of
				// functions alone stays null.
				if (!target.is_null() && !target.is_object()) return false;
				WriteMembers(L, target, table, depth);
				return true;
			}
			return true;
		}

		bool IsEntityReference(const std::string& text)
		{
			static constexpr std::size_t lengths[] = {8, 4, 4, 4, 12};
			if (text.size() < 36) return false;
			const std::vector<String> parts = String(text).Split("-");
			if (parts.size() != 5) return false;
			for (std::size_t n = 0; n < 5; ++n)
			{
				if (parts[n].size() != lengths[n]) return false;
			}
			return true;
		}

		bool HasVectorTag(const std::string& text)
		{
			const std::string_view head = std::string_view(text).substr(0, 8);
			return head == Core::Vec2Tag || head == Core::Vec3Tag || head == Core::Vec4Tag || head == Core::QuatTag;
		}

		bool PushVector(lua_State* L, const std::string& text)
		{
			double c[4] = {};
			if (Core::ParseVectorText(text, Core::Vec2Tag, 2, c))
				Script::PushValue(L, Vec2(float(c[0]), float(c[1])));
			else if (Core::ParseVectorText(text, Core::Vec3Tag, 3, c))
				Script::PushValue(L, Vec3(float(c[0]), float(c[1]), float(c[2])));
			else if (Core::ParseVectorText(text, Core::Vec4Tag, 4, c))
				Script::PushValue(L, Vec4(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
			else if (Core::ParseVectorText(text, Core::QuatTag, 4, c))
				Script::PushValue(L, Quat(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
			else
				return false;
			return true;
		}

		// Pushes the script value a member stands for; false, with nothing pushed, when it stores nothing.
		bool PushMember(lua_State* L, const json& member, const EntityLookup& findentity)
		{
			switch (member.type())
			{
			case json::value_t::number_integer:
			case json::value_t::number_unsigned:
			case json::value_t::number_float:
				lua_pushnumber(L, member.get<double>());
				return true;
			case json::value_t::boolean:
				lua_pushboolean(L, member.get<bool>() ? 1 : 0);
				return true;
			case json::value_t::string:
				break;
			default:
				return false;
			}
			const std::string& text = member.get_ref<const std::string&>();
			if (IsEntityReference(text))
			{
				// A reference never becomes text: it is the entity or nothing.
				if (!findentity) return false;
				std::shared_ptr<Object> entity = findentity(String(text));
				if (!entity) return false;
				Script::PushKind(L, entity);
				return true;
			}
			// A vector text with the wrong number of parts stores nothing rather than a string
			// where the script expects a vector.
			if (HasVectorTag(text)) return PushVector(L, text);
			lua_pushlstring(L, text.data(), text.size());
			return true;
		}
	}

	bool PropertiesToJson(nlohmann::json& target, const ScriptPropertyTable& properties)
	{
		if (!target.is_null() && !target.is_object()) return false;
		lua_State* L = GetScriptState();
		const StackGuard guard(L);
		Reserve(L, 2);
		for (const auto& [name, reference] : properties)
		{
			if (Hidden(name)) continue;
			PushScriptReference(L, reference);
			const int value = lua_gettop(L);
			switch (lua_type(L, value))
			{
			case LUA_TNIL:
				target[name] = nullptr;
				break;
			case LUA_TBOOLEAN:
			case LUA_TNUMBER:
			case LUA_TSTRING:
			{
				json member;
				PlainValue(L, value, 0, member);
				target[name] = std::move(member);
				break;
			}
			case LUA_TTABLE:
			{
				json member;
				TableToJson(L, member, value, ScriptJsonDepth);
				target[name] = std::move(member);
				break;
			}
			case LUA_TUSERDATA:
			{
				json member;
				if (Entity* entity = Script::ObjectPointer<Entity>(L, value))
					target[name] = std::string(entity->GetUuid());
				else if (VectorText(L, value, member))
					target[name] = std::move(member);
				break;
			}
			default:
				// Functions, threads and engine objects without a text form.
				break;
			}
			lua_settop(L, value - 1);
		}
		return true;
	}

	bool ScriptTableToJson(nlohmann::json& target, int index, int depth)
	{
		lua_State* L = GetScriptState();
		if (!lua_istable(L, index)) return false;
		const int table = Script::Detail::AbsoluteIndex(L, index);
		const StackGuard guard(L);
		// Every level is a C++ call; a table that holds itself must not exhaust the stack, and
		// nothing deeper could be read back.
		return TableToJson(L, target, table, std::min(depth, Core::MaxJsonDepth - 1));
	}

	bool JsonToTable(const nlohmann::json& value, const std::shared_ptr<Object>& target, const EntityLookup& findentity)
	{
		if (!value.is_object() || !target) return false;
		lua_State* L = GetScriptState();
		const StackGuard guard(L);
		Reserve(L, 2);
		// Members come in byte order of their names.
		for (const auto& [name, member] : value.get_ref<const json::object_t&>())
		{
			const int top = lua_gettop(L);
			if (PushMember(L, member, findentity)) Script::StoreScriptValue(L, *target, name, -1);
			lua_settop(L, top);
		}
		return true;
	}
}
