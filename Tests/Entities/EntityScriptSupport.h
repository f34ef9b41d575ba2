/*
 * Test fixture that drives entities through Lua. SetUp opens a script state before making the
 * world, and TearDown drops the world before closing that state. Script code goes in through Run
 * or as a file from Write, native entities go in through SetGlobal, and results come back as text
 * through Eval.
 */
#pragma once

#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Classes/Core/Clock.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Classes/Scripting/ScriptStack.h"
#include "Classes/Scripting/ScriptState.h"
#include "Platform/Dialogs.h"

namespace Orvex::Testing
{
	// Each call moves time on by 1000 microseconds, so time passes without waiting. The count runs
	// on from one test to the next.
	inline uint64_t EntityScriptMicroseconds()
	{
		static uint64_t now = 0;
		return now += 1000;
	}

	inline void EntityScriptSleep(uint32_t) {}

	// A fresh script state and a world whose updates never wait, with a scratch folder for script files.
	class EntityScriptTest : public ::testing::Test
	{
	protected:
		lua_State* L = nullptr;
		std::shared_ptr<World> world;
		std::filesystem::path folder;

		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
			InitLuaState();
			L = GetScriptState();
			world = CreateWorld();
			world->clock->SetTimeSource(&EntityScriptMicroseconds, &EntityScriptSleep);
			const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
			folder = std::filesystem::temp_directory_path() / ("orvex-" + std::string(info->name()) + "-" + std::to_string(getpid()));
			std::filesystem::create_directories(folder);
		}

		void TearDown() override
		{
			world->clock->SetTimeSource(nullptr, nullptr);
			world.reset();
			CloseLuaState();
			std::filesystem::remove_all(folder);
		}

		WString Write(const std::string& name, const std::string& code)
		{
			const auto path = folder / name;
			std::ofstream(path) << code;
			return Utf8ToUtf16(path.string());
		}

		// Runs a chunk; its error message, or empty text.
		std::string Run(const std::string& code)
		{
			// The message is copied before the stack is cut back, because Lua may free a string
			// once it is popped.
			const int top = lua_gettop(L);
			std::string error;
			if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0) error = lua_tostring(L, -1);
			lua_settop(L, top);
			return error;
		}

		// Goes through tostring, so the number 5 and the string "5" both give "5", and nil gives
		// "nil". The global __result stays behind.
		std::string Eval(const std::string& expression)
		{
			const std::string error = Run("__result = tostring(" + expression + ")");
			if (!error.empty()) return "error: " + error;
			lua_getglobal(L, "__result");
			std::string text = lua_tostring(L, -1);
			lua_pop(L, 1);
			return text;
		}

		void SetGlobal(const char* name, const std::shared_ptr<Entity>& entity)
		{
			PushLuaEntity(entity);
			lua_setglobal(L, name);
		}

		std::shared_ptr<Pivot> Make(bool inWorld = true)
		{
			return CreatePivot(inWorld ? world : nullptr);
		}
	};
}
