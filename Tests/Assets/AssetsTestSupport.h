#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Scripting/ScriptState.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

#include "../Loaders/TextureTestSupport.h"

namespace AssetsTest
{
	// Stands in for the engine's rendering thread manager and counts the commands posted to it,
	// dropping them: these tests look at what the main thread posts, not at a device. With run
	// set it runs each command at once instead, so a test can read what reached a render twin;
	// a command that needs a device raises and is dropped, as the render thread drops it.
	class CountingManager : public Orvex::Render::RenderingThreadManager
	{
	public:
		int32_t posted = 0;
		bool run = false;

		void AddCommand(Orvex::Core::Command command) override
		{
			++posted;
			if (!run) return;
			try
			{
				command();
			}
			catch (const Orvex::RuntimeErrorException&)
			{
			}
		}
	};

	inline std::vector<std::string> PrintedLines(const std::function<void()>& call)
	{
		testing::internal::CaptureStdout();
		call();
		std::istringstream text(testing::internal::GetCapturedStdout());
		std::vector<std::string> lines;
		for (std::string line; std::getline(text, line);) lines.push_back(line);
		return lines;
	}

	// A fresh folder, the current directory while the test runs, and a counting manager in place
	// of the engine's.
	class AssetsFixture : public PixmapTest::TempDirTest
	{
	protected:
		std::shared_ptr<CountingManager> commands;
		std::shared_ptr<Orvex::Render::RenderingThreadManager> saved;
		std::filesystem::path previous;

		void SetUp() override
		{
			PixmapTest::TempDirTest::SetUp();
			previous = std::filesystem::current_path();
			std::filesystem::current_path(dir);
			auto* engine = Orvex::GetGameEngine();
			saved = engine->renderingmanager;
			commands = std::make_shared<CountingManager>();
			engine->renderingmanager = commands;
		}

		void TearDown() override
		{
			Orvex::GetGameEngine()->renderingmanager = saved;
			std::filesystem::current_path(previous);
			PixmapTest::TempDirTest::TearDown();
		}

		// Commands posted while the call runs.
		int32_t Posted(const std::function<void()>& call)
		{
			const int32_t before = commands->posted;
			call();
			return commands->posted - before;
		}

		void ExpectPosted(const std::function<void()>& call, int32_t expected)
		{
			EXPECT_EQ(Posted(call), expected);
		}

		// The message of the RuntimeError the call raises; empty when it raises none.
		static std::string Raised(const std::function<void()>& call)
		{
			std::string message;
			testing::internal::CaptureStdout();
			try
			{
				call();
			}
			catch (const Orvex::RuntimeErrorException& error)
			{
				message = error.what();
			}
			testing::internal::GetCapturedStdout();
			return message;
		}

		// The shader family materials take by default, empty, in the test's folder.
		void WriteDefaultFamily()
		{
			std::filesystem::create_directories(dir / "Shaders");
			std::ofstream(dir / "Shaders" / "PBR.json") << R"({"shaderFamily": {}})";
		}

		// A small RGBA DDS file of one level whose pixels all hold the value.
		std::filesystem::path WriteDds(const std::string& name, int32_t side, uint8_t value)
		{
			auto image = Orvex::CreatePixmap(side, side, Orvex::TEXTURE_RGBA);
			std::memset(image->pixels->GetData(), value, size_t(image->pixels->GetSize()));
			const std::filesystem::path path = dir / name;
			EXPECT_TRUE(Orvex::SaveTexture(Orvex::WString(TextureTest::Wide(path)), Orvex::TEXTURE_2D, {image}, 1, Orvex::SAVE_QUIET));
			return path;
		}
	};

	// The assets fixture with the script state open.
	class ScriptFixture : public AssetsFixture
	{
	protected:
		lua_State* L = nullptr;

		void SetUp() override
		{
			AssetsFixture::SetUp();
			Orvex::InitLuaState();
			L = Orvex::GetScriptState();
		}

		void TearDown() override
		{
			Orvex::CloseLuaState();
			AssetsFixture::TearDown();
		}

		// The value of a Lua expression as text, or the error.
		std::string Eval(const std::string& setup, const std::string& expression)
		{
			const std::string code = setup + "\n__result = tostring(" + expression + ")";
			if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
			{
				std::string error = lua_tostring(L, -1);
				lua_pop(L, 1);
				return "error: " + error;
			}
			lua_getglobal(L, "__result");
			std::string text = lua_tostring(L, -1);
			lua_pop(L, 1);
			return text;
		}
	};
}
