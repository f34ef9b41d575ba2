#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Core/GameEngine.h"
#include "Classes/Loaders/Loader.h"
#include "Classes/Loaders/Plugin.h"

namespace LoadersTest
{
	// The lines the call prints.
	inline std::vector<std::string> PrintedLines(const std::function<void()>& call)
	{
		testing::internal::CaptureStdout();
		call();
		std::istringstream text(testing::internal::GetCapturedStdout());
		std::vector<std::string> lines;
		for (std::string line; std::getline(text, line);) lines.push_back(line);
		return lines;
	}

	// What the process has mapped right now.
	inline std::string MappedFiles()
	{
		std::ifstream maps("/proc/self/maps");
		return std::string(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>());
	}

	// A test function a plug-in of this folder exports.
	template <typename Function>
	Function TestEntry(Orvex::Plugin& plugin, const char* name)
	{
		auto entry = reinterpret_cast<Function>(plugin.GetEntry(name));
		EXPECT_NE(entry, nullptr) << name;
		return entry;
	}

	inline int ContextsOpen(Orvex::Plugin& plugin)
	{
		return TestEntry<int (*)()>(plugin, "TestContextsOpen")();
	}

	inline int LoadCalls(Orvex::Plugin& plugin)
	{
		return TestEntry<int (*)()>(plugin, "TestLoadCalls")();
	}

	// Puts loaders at the front of one of the engine's lists for a test, and takes them out again.
	class ListedLoaders
	{
	public:
		ListedLoaders(std::vector<std::shared_ptr<Orvex::Core::Loader>>& list, std::vector<std::shared_ptr<Orvex::Core::Loader>> loaders) :
			list(list),
			loaders(std::move(loaders))
		{
			list.insert(list.begin(), this->loaders.begin(), this->loaders.end());
		}

		~ListedLoaders()
		{
			for (const auto& loader : loaders) list.erase(std::find(list.begin(), list.end(), loader));
		}

	private:
		std::vector<std::shared_ptr<Orvex::Core::Loader>>& list;
		std::vector<std::shared_ptr<Orvex::Core::Loader>> loaders;
	};
}
