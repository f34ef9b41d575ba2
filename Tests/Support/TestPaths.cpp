/*
 * Finds the value of a test path by name, asking the environment first and then the NAME=value
 * list beside the running program. The list is read once, at the first lookup the environment does
 * not answer. One mutex covers the table and the loading, so threads may look names up at the same
 * time.
 */
#include "TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace OrvexTest
{
	namespace
	{
		struct TestPathTable
		{
			std::mutex mutex;
			std::filesystem::path file;
			std::map<std::string, std::string> listed;
			std::map<std::string, std::string> environment;
			bool loaded = false;
		};

		TestPathTable& GetTestPathTable()
		{
			static TestPathTable table;
			return table;
		}

		void LoadTestPaths(TestPathTable& table)
		{
			std::error_code error;
			const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
			table.file = program.parent_path() / "TestPaths.txt";
			std::ifstream stream(table.file);
			std::string line;
			while (std::getline(stream, line))
			{
				const auto equals = line.find('=');
				// Only the first '=' splits: "A=b=c" gives A the value "b=c".
				if (equals == std::string::npos || equals == 0) continue;
				table.listed[line.substr(0, equals)] = line.substr(equals + 1);
			}
			// Set even when the list could not be opened, so a missing file is not tried again.
			table.loaded = true;
		}
	}

	const std::string& TestPath(const std::string& name)
	{
		auto& table = GetTestPathTable();
		std::lock_guard lock(table.mutex);
		// Values are kept in the table, so the reference returned stays valid for the whole run.
		if (const char* value = std::getenv(name.c_str()); value && *value) return table.environment[name] = value;
		if (!table.loaded) LoadTestPaths(table);
		const auto listed = table.listed.find(name);
		if (listed == table.listed.end()) throw std::runtime_error(name + " is set neither in the environment nor in " + table.file.string());
		return listed->second;
	}
}
