#include <gtest/gtest.h>
#include <lua.hpp>

#include "Classes/Assets/Sound.h"
#include "Classes/Assets/Speaker.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/Scripting/ScriptState.h"
#include "Platform/Audio.h"
#include "SoundTestSupport.h"

using namespace Orvex;
using namespace SoundTest;

namespace
{
	[[maybe_unused]] testing::Environment* const EntitySoundScriptTestsEnvironment = testing::AddGlobalTestEnvironment(new SoundEnvironment);

	// A script state and an entity 60 away from the listener at the origin, heard through a
	// loopback device, with a mono one-shot sound in the global "blip".
	class EntitySoundScriptTest : public testing::Test
	{
	protected:
		ScratchDir scratch;
		std::shared_ptr<World> world;
		std::shared_ptr<Pivot> entity;
		lua_State* L = nullptr;

		void SetUp() override
		{
			ShutdownSound();
			Platform::Audio::UseLoopback(44100, true);
			ASSERT_TRUE(InitializeSound());
			InitLuaState();
			L = GetScriptState();
			world = CreateWorld();
			entity = CreatePivot(world);
			entity->SetPosition(60.0f, 0.0f, 0.0f);
			const auto file = scratch.path / "blip.wav";
			const std::string command = "sox -q -n -r 44100 -c 1 -b 16 '" + file.string() + "' synth 1 sine 440 2>/dev/null";
			ASSERT_EQ(std::system(command.c_str()), 0);
			const auto blip = LoadSound(Wide(file), LOAD_NO_CACHE | LOAD_QUIET);
			ASSERT_NE(blip, nullptr);
			ASSERT_EQ(blip->channels, 1);
			Script::PushShared(L, blip);
			lua_setglobal(L, "blip");
			Script::PushShared<Entity>(L, entity);
			lua_setglobal(L, "e");
		}

		void TearDown() override
		{
			CloseLuaState();
			entity.reset();
			world.reset();
			ShutdownSound();
			Platform::Audio::UseLoopback(0, true);
		}
	};
}

// Every short form takes the defaults range 50, volume 1, pitch 1, no loop and skipping a mono
// one-shot out of its range: at 60 away the shortest form makes nothing.
TEST_F(EntitySoundScriptTest, ShortFormsTakeTheDefaults)
{
	struct Case
	{
		const char* call;
		bool made;
		float range, volume, pitch;
		bool loop;
	};
	const Case cases[] = {
		{"e:EmitSound(blip)", false, 0, 0, 0, false},
		{"e:EmitSound(blip, 70)", true, 70, 1, 1, false},
		{"e:EmitSound(blip, 50, 0.5)", false, 0, 0, 0, false},
		{"e:EmitSound(blip, 70, 0.5)", true, 70, 0.5f, 1, false},
		{"e:EmitSound(blip, 70, 0.5, 2)", true, 70, 0.5f, 2, false},
		{"e:EmitSound(blip, 50, 0.5, 2, true)", true, 50, 0.5f, 2, true},
		{"e:EmitSound(blip, 50, 0.5, 2, false)", false, 0, 0, 0, false},
		{"e:EmitSound(blip, 50, 0.5, 2, false, false)", true, 50, 0.5f, 2, false},
	};
	for (const Case& c : cases)
	{
		const std::string code = std::string("speaker = ") + c.call;
		ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << c.call << ": " << lua_tostring(L, -1);
		lua_getglobal(L, "speaker");
		const auto speaker = Script::ObjectShared<Speaker>(L, -1);
		lua_pop(L, 1);
		EXPECT_EQ(speaker != nullptr, c.made) << c.call;
		if (!speaker) continue;
		EXPECT_EQ(speaker, entity->speakers.back()) << c.call;
		EXPECT_EQ(speaker->range, c.range) << c.call;
		EXPECT_EQ(speaker->volume, c.volume) << c.call;
		EXPECT_EQ(speaker->pitch, c.pitch) << c.call;
		EXPECT_EQ(speaker->looping, c.loop) << c.call;
	}

	// Within the default range the shortest form plays with every default.
	entity->SetPosition(10.0f, 0.0f, 0.0f);
	ASSERT_EQ(luaL_dostring(L, "speaker = e:EmitSound(blip)"), 0);
	const auto speaker = entity->speakers.back();
	EXPECT_EQ(speaker->range, 50.0f);
	EXPECT_EQ(speaker->volume, 1.0f);
	EXPECT_EQ(speaker->pitch, 1.0f);
	EXPECT_FALSE(speaker->looping);
	EXPECT_EQ(speaker->position, Vec3(10.0f, 0.0f, 0.0f));
}

// The script face of the listener: an entity made the listener carries it at the next update, so
// the entity 60 away from the origin is heard with the default range.
TEST_F(EntitySoundScriptTest, AnEntityMadeTheListenerCarriesIt)
{
	auto ear = CreatePivot(world);
	ear->SetPosition(55.0f, 0.0f, 0.0f);
	Script::PushShared<Entity>(L, ear);
	lua_setglobal(L, "ear");
	ASSERT_EQ(luaL_dostring(L, "ear:AssignWorldReference()"), 0) << lua_tostring(L, -1);
	EXPECT_EQ(world->listener.lock(), ear);
	ASSERT_EQ(luaL_dostring(L, "speaker = e:EmitSound(blip)"), 0);
	EXPECT_TRUE(entity->speakers.empty()) << "heard from the origin until the world updates";
	world->Update(60, 0, 1, 1);
	ASSERT_EQ(luaL_dostring(L, "speaker = e:EmitSound(blip)"), 0);
	EXPECT_EQ(entity->speakers.size(), 1u);
}
