/*
 * Checks the base Object: casts, text form, copying, hooks, keep-alive and the script properties
 * it holds in Lua. Ownership runs through most cases, since several methods need the object to be
 * held by a shared_ptr and throw when it is not. The Lua cases open a script state through
 * LuaState, store values with SetProperty and read them back through the table that debug leaves
 * on the stack. Order of destruction matters there, because an object may go before or after the
 * state its values came from.
 */
#include <gtest/gtest.h>
#include <lua.hpp>

#include <Orvex.h>

using namespace Orvex;

namespace
{
	class Shape : public Object {};
	class Circle : public Shape {};
	class Other : public Object {};

	// A fresh script state for each test that uses one.
	struct LuaState
	{
		lua_State* L;
		LuaState()
		{
			InitLuaState();
			L = GetScriptState();
		}
		// Closing happens at the end of the scope, so objects declared after this one are
		// destroyed while the state is still open, and those declared before it outlive the state.
		~LuaState() { CloseLuaState(); }
	};

	// Stores the value on top of the stack as a script property of object.
	void SetProperty(Object& object, lua_State* L, const std::string& name)
	{
		// An object starts without a table, so the first property has to create it.
		if (!object.scriptproperties) object.scriptproperties = std::make_unique<ScriptPropertyTable>(8);
		(*object.scriptproperties)[name] = ReferenceScriptValue(L, -1);
		// Balances the push made by the caller, so that a series of calls does not pile up values.
		lua_pop(L, 1);
	}
}

TEST(Object, CastToTestsTheTypeAndNeedsAnOwner)
{
	auto circle = std::make_shared<Circle>();
	EXPECT_EQ(circle->CastTo<Shape>(), circle);
	EXPECT_EQ(circle->CastTo<Circle>(), circle);
	EXPECT_EQ(circle->CastTo<Other>(), nullptr);

	// No shared_ptr owns an object on the stack, so the weak self reference is empty and each call
	// that needs an owner throws.
	Circle onstack;
	EXPECT_THROW(onstack.CastTo<Shape>(), std::bad_weak_ptr);
	EXPECT_THROW(onstack.SharedFromThis(), std::bad_weak_ptr);
	EXPECT_THROW(onstack.KeepAlive(), std::bad_weak_ptr);
}

TEST(Object, ToStringIsClassNameAndAddress)
{
	auto plain = std::make_shared<Object>();
	const std::string text = plain->ToString();
	// The class name is empty here, which leaves the separator at the very start of the text.
	EXPECT_EQ(text, ": " + std::string(Hex(uint64_t(reinterpret_cast<uintptr_t>(plain.get())))));
	EXPECT_EQ(text.rfind(": 0x", 0), 0u);

	auto label = std::make_shared<Object>();
	label->classname = "Label";
	EXPECT_EQ(label->ToString().rfind("Label: 0x", 0), 0u);
}

TEST(Object, CopiesKeepClassAndHooksButNotScriptPropertiesOrOwner)
{
	LuaState lua;
	auto source = std::make_shared<Object>();
	source->classname = "Panel";
	source->AddHook(HOOKID_RENDER, [](const Render::VkRenderer&, std::shared_ptr<Object>) {}, nullptr, true);
	lua_pushnumber(lua.L, 1);
	SetProperty(*source, lua.L, "x");

	Object copy(*source);
	EXPECT_EQ(copy.classname, "Panel");
	EXPECT_EQ(copy.hooks[HOOKID_RENDER].size(), 1u);
	EXPECT_EQ(copy.scriptproperties, nullptr);
	EXPECT_THROW(copy.SharedFromThis(), std::bad_weak_ptr);

	// Assignment must leave the target's own weak self reference alone: it still leads to target
	// and not to source.
	auto target = std::make_shared<Object>();
	*target = *source;
	EXPECT_EQ(target->classname, "Panel");
	EXPECT_EQ(target->SharedFromThis(), target);
}

TEST(Object, InvalidHookIdRaisesAndRegistersNothing)
{
	auto object = std::make_shared<Object>();
	// These ids lie on either side of the accepted ones, and both must be refused.
	for (int id : {0, 3})
	{
		try
		{
			object->AddHook(HookID(id), [](const Render::VkRenderer&, std::shared_ptr<Object>) {}, nullptr, true);
			FAIL() << "no error for hook id " << id;
		}
		catch (const std::runtime_error& e)
		{
			EXPECT_EQ(std::string(e.what()), "Invalid function syntax fot hook ID " + std::to_string(id));
		}
	}
	// Empty also means that the refused id left no empty list behind in the container.
	EXPECT_TRUE(object->hooks.empty());

	// The id is valid this time, so the missing owner is what stops the registration.
	Object unowned;
	EXPECT_THROW(unowned.AddHook(HOOKID_RENDER, [](const Render::VkRenderer&, std::shared_ptr<Object>) {}, nullptr, true), std::bad_weak_ptr);
	EXPECT_TRUE(unowned.hooks.empty());
}

TEST(Object, HooksRunInOrderOnceOrEveryFrameAndDropExpiredExtras)
{
	auto world = std::make_shared<Object>();
	std::vector<std::string> calls;
	auto extra = std::make_shared<Object>();
	auto doomed = std::make_shared<Object>();
	// Starts as a non-null value, so finding null at the end proves that the first hook ran and
	// was handed its null extra.
	std::shared_ptr<Object> seen = extra;

	world->AddHook(HOOKID_RENDER, [&](const Render::VkRenderer&, std::shared_ptr<Object> e) { calls.push_back("once"); seen = e; }, nullptr, false);
	world->AddHook(HOOKID_RENDER, [&](const Render::VkRenderer&, std::shared_ptr<Object> e) { calls.push_back(e == extra ? "extra" : "wrong"); }, extra, true);
	world->AddHook(HOOKID_RENDER, [&](const Render::VkRenderer&, std::shared_ptr<Object>) { calls.push_back("doomed"); }, doomed, true);
	world->AddHook(HOOKID_TRANSFER, [&](const Render::VkRenderer&, std::shared_ptr<Object>) { calls.push_back("end"); }, nullptr, true);
	std::weak_ptr<Object> doomedref = doomed;
	doomed.reset();
	// Registering the hook must not have kept its extra alive, otherwise the expiry below would go
	// untested.
	EXPECT_TRUE(doomedref.expired());

	Render::VkRenderer renderer;
	std::vector<std::shared_ptr<Object>> keep;
	for (int frame = 0; frame < 2; ++frame)
	{
		world->CallHooks(HOOKID_RENDER, renderer, keep);
		world->CallHooks(HOOKID_TRANSFER, renderer, keep);
	}
	// Frame 0 gives "once", "extra", "end" and frame 1 gives "extra", "end". The hook whose extra
	// expired does not run at all.
	EXPECT_EQ(calls, (std::vector<std::string>{"once", "extra", "end", "extra", "end"}));
	EXPECT_EQ(seen, nullptr);
	// The one-time hook and the expired one have been removed, which leaves the repeating hook
	// with the living extra.
	EXPECT_EQ(world->hooks[HOOKID_RENDER].size(), 1u);
	// The living extra is added once per frame, and null extras add nothing.
	EXPECT_EQ(keep, (std::vector<std::shared_ptr<Object>>{extra, extra}));
}

TEST(Object, KeepAliveHoldsOnceUntilCleared)
{
	// The list is shared by the whole process, so whatever earlier tests left in it would spoil
	// the counts.
	ClearKeepAlive();
	auto object = std::make_shared<Object>();
	std::weak_ptr<Object> weak = object;
	object->KeepAlive();
	object->KeepAlive();
	EXPECT_EQ(KeepAliveCount(), 1u);
	// One owner is the local pointer and the other is the list, although KeepAlive was called
	// twice.
	EXPECT_EQ(weak.use_count(), 2);
	object.reset();
	EXPECT_FALSE(weak.expired());
	ClearKeepAlive();
	EXPECT_TRUE(weak.expired());
	EXPECT_EQ(KeepAliveCount(), 0u);
}

TEST(Object, IsSameComparesIdentity)
{
	auto circle = std::make_shared<Circle>();
	Shape* asshape = circle.get();
	Object* asobject = circle.get();
	EXPECT_TRUE(Object::IsSame(asshape, asobject));
	// The temporary lives until the end of the full expression, so both circles exist at once and
	// cannot share an address.
	EXPECT_FALSE(Object::IsSame(asobject, std::make_shared<Circle>().get()));
}

TEST(Object, DebugTableSkipsFunctionsAndUnderscoreNames)
{
	LuaState lua;
	Object empty;
	empty.debug(lua.L);
	ASSERT_TRUE(lua_istable(lua.L, -1));
	lua_pushnil(lua.L);
	// A nil key starts the walk, and lua_next returns 0 at once when the table is empty.
	EXPECT_EQ(lua_next(lua.L, -2), 0);
	lua_settop(lua.L, 0);

	auto object = std::make_shared<Object>();
	lua_pushnumber(lua.L, 5);
	SetProperty(*object, lua.L, "speed");
	lua_pushstring(lua.L, "hidden");
	SetProperty(*object, lua.L, "_secret");
	lua_pushstring(lua.L, "hidden");
	SetProperty(*object, lua.L, "_");
	lua_pushstring(lua.L, "blank");
	SetProperty(*object, lua.L, "");
	luaL_dostring(lua.L, "return function() end");
	SetProperty(*object, lua.L, "Update");

	object->debug(lua.L);
	std::map<std::string, std::string> fields;
	lua_pushnil(lua.L);
	while (lua_next(lua.L, -2))
	{
		// lua_tostring turns a number into a string in place, which would confuse lua_next if done
		// to the key itself. A copy is converted instead, and popping two values leaves the
		// original key for the next step.
		lua_pushvalue(lua.L, -2);
		fields[lua_tostring(lua.L, -1)] = lua_tostring(lua.L, -2);
		lua_pop(lua.L, 2);
	}
	// The function and both names that begin with an underscore are left out, while the empty name
	// is kept.
	EXPECT_EQ(fields, (std::map<std::string, std::string>{{"speed", "5"}, {"", "blank"}}));
	lua_settop(lua.L, 0);

	// Destruction hands every reference back to the registry.
	const int ref = (*object->scriptproperties)["speed"].ref;
	object.reset();
	std::set<int> reused;
	// Five properties were stored, so five references were given back. luaL_ref hands out freed
	// references first, so five new ones must include the old one.
	for (int n = 0; n < 5; ++n)
	{
		lua_pushboolean(lua.L, 1);
		reused.insert(luaL_ref(lua.L, LUA_REGISTRYINDEX));
	}
	EXPECT_TRUE(reused.count(ref));
}

TEST(Object, ScriptValuesOfAClosedStateAreDroppedSafely)
{
	// Declared outside the inner block so that it outlives the first state and still holds a value
	// from it.
	auto object = std::make_shared<Object>();
	{
		LuaState lua;
		lua_pushstring(lua.L, "value");
		SetProperty(*object, lua.L, "name");
	}
	// A new state may sit at the old address; the value must not be found in it or freed from it.
	LuaState lua;
	EXPECT_FALSE(IsLiveScriptReference((*object->scriptproperties)["name"]));
	object->debug(lua.L);
	lua_pushnil(lua.L);
	EXPECT_EQ(lua_next(lua.L, -2), 0);
	lua_settop(lua.L, 0);
	// Destroyed while the second state is open, so releasing the stale value must not touch that
	// state's registry.
	object.reset();
}
