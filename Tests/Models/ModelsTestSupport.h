#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Classes/Core/Command.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Files/Print.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Rendering/Render/RenderMesh.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>
#include <Platform/Dialogs.h>

namespace ModelsTest
{
	// Stands in for the engine's rendering thread manager: counts what is posted and runs each
	// command at once, so a render twin's queued geometry can be read in its pending table.
	class RunningManager : public Orvex::Render::RenderingThreadManager
	{
	public:
		int32_t posted = 0;

		void AddCommand(Orvex::Core::Command command) override
		{
			++posted;
			command();
		}
	};

	// The running manager in place of the engine's (meshes made in the test take it), and an
	// empty set of changed meshes before and after.
	class MeshFixture : public testing::Test
	{
	protected:
		std::shared_ptr<RunningManager> manager;
		std::shared_ptr<Orvex::Render::RenderingThreadManager> saved;

		void SetUp() override
		{
			Orvex::Platform::SetInteractive(false);
			auto* engine = Orvex::GetGameEngine();
			saved = engine->renderingmanager;
			manager = std::make_shared<RunningManager>();
			engine->renderingmanager = manager;
			engine->changedmeshes.clear();
		}

		void TearDown() override
		{
			auto* engine = Orvex::GetGameEngine();
			engine->changedmeshes.clear();
			engine->renderingmanager = saved;
		}

		// The geometry the mesh's twin has queued for upload, null when there is none.
		std::shared_ptr<Orvex::Render::PendingGeometry> Queued(const Orvex::Mesh& mesh)
		{
			const auto found = manager->pendingmeshes.find(mesh.rendermesh.get());
			return found == manager->pendingmeshes.end() ? nullptr : found->second;
		}

		// Commands posted while the call runs.
		template <typename Call>
		int32_t Posted(Call&& call)
		{
			const int32_t before = manager->posted;
			call();
			return manager->posted - before;
		}
	};

	// The lines printed while the call runs.
	template <typename Call>
	std::vector<std::string> PrintedLines(Call&& call)
	{
		testing::internal::CaptureStdout();
		call();
		std::istringstream text(testing::internal::GetCapturedStdout());
		std::vector<std::string> lines;
		for (std::string line; std::getline(text, line);) lines.push_back(line);
		return lines;
	}

	// The message of the RuntimeError the call raises; empty when it raises none.
	template <typename Call>
	std::string Raised(Call&& call)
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
}
