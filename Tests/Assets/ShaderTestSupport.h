#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Classes/Assets/Shader.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Assets/ShaderModule.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>

#include "AssetsTestSupport.h"

namespace AssetsTest
{
	// Keeps what is posted, so a test can run it later as the render thread would, in order.
	// Without a device the render twins take their values but make no Vulkan objects.
	class RecordingManager : public CountingManager
	{
	public:
		std::vector<Orvex::Core::Command> kept;

		void AddCommand(Orvex::Core::Command command) override
		{
			++posted;
			kept.push_back(std::move(command));
		}

		void RunAll()
		{
			auto running = std::move(kept);
			kept.clear();
			for (auto& command : running) command();
		}
	};

	class ShaderAssetsFixture : public AssetsFixture
	{
	protected:
		std::shared_ptr<RecordingManager> recorder;

		void SetUp() override
		{
			AssetsFixture::SetUp();
			recorder = std::make_shared<RecordingManager>();
			commands = recorder;
			Orvex::GetGameEngine()->renderingmanager = recorder;
		}

		void TearDown() override
		{
			recorder->kept.clear();
			AssetsFixture::TearDown();
		}

		// Writes a text file below the test's folder, making its folders.
		void Write(const std::filesystem::path& name, const std::string& text)
		{
			const std::filesystem::path path = dir / name;
			std::filesystem::create_directories(path.parent_path());
			std::ofstream(path, std::ios::binary) << text;
		}

		// A name no other case of the process warns about: warnings are printed once per text.
		std::string Unique(const std::string& name) const
		{
			return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name;
		}
	};
}
