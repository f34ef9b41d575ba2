/*
 * Gives Lua the key frame and sequence classes. Their debug tables are made differently: a key
 * frame creates its own table, while a sequence starts from the one its member leaves and the
 * wrapper adds three more fields.
 */
#include <lua.hpp>

#include "../../Models/KeyFrame.h"
#include "../../Models/Sequence.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		Script::Results SequenceBindingKeyDebug(lua_State* L, const KeyFrame& key)
		{
			key.debug(L);
			return {1};
		}

		Script::Results SequenceBindingDebug(lua_State* L, const Sequence& sequence)
		{
			// Runs first because its table must be at -2 when the fields below are set.
			sequence.debug(L);
			Script::Converter<std::vector<KeyFrame>>::Push(L, sequence.keyframes);
			lua_setfield(L, -2, "keyframes");
			Script::Converter<WString>::Push(L, sequence.name);
			lua_setfield(L, -2, "name");
			lua_pushnumber(L, sequence.speed);
			lua_setfield(L, -2, "speed");
			return {1};
		}
	}

	void KeyFrame::debug(lua_State* L) const
	{
		// Nothing is called before this to supply a table, so one is created here with room for
		// its three fields.
		lua_createtable(L, 0, 3);
		Script::PushValue(L, position);
		lua_setfield(L, -2, "position");
		Script::PushValue(L, rotation);
		lua_setfield(L, -2, "rotation");
		lua_pushnumber(L, scale);
		lua_setfield(L, -2, "scale");
	}

	void KeyFrame::BindClass(lua_State* L)
	{
		Script::Usertype<KeyFrame> key(L, "KeyFrame");
		key.Constructors<KeyFrame()>();
		key.Field<&KeyFrame::position>("position");
		key.Field<&KeyFrame::rotation>("rotation");
		key.Field<&KeyFrame::scale>("scale");
		// A property, not a method: a script reads key.debug without calling it, while a
		// sequence's debug is called.
		key.Property<&SequenceBindingKeyDebug>("debug");
	}

	void Sequence::BindClass(lua_State* L)
	{
		Script::Usertype<Sequence> sequence(L, "Sequence");
		sequence.Base<Object>();
		sequence.Constructors<Sequence()>();
		sequence.Field<&Sequence::speed>("speed");
		sequence.Field<&Sequence::keyframes>("keyframes");
		sequence.Field<&Sequence::name>("name");
		sequence.Method<&SequenceBindingDebug>("debug");
	}
}
