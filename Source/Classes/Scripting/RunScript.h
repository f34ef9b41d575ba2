#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Core/WString.h"

// Running script files and text in the process's script state, on the thread that owns it.
// A script error never returns to the caller: its message is printed, the error command from the
// engine settings is started when one is set, and the process ends with exit code 1.
namespace Orvex
{
	// A path ending in ".lua" (any letter case) and free of double quotes runs that file; any
	// other text runs as code. False when the file cannot be found or read.
	bool RunScript(const WString& path);
	// One chunk of code; true once it ran.
	bool RunScriptText(const std::string& code);
	// Runs a file at most once per script state (RunScript counts too). True when it has run;
	// otherwise raises "Failed to import file" with the absolute path.
	bool import(const WString& path);
	bool import(const std::string& path); // UTF-8

	namespace Script
	{
		// The program and its arguments that point an editor at a failing script line, from the
		// settings "luaErrorCommand" and "luaErrorCommandArguments" (both text, else empty). The
		// argument line is split into words first (blanks separate, double quotes group); then
		// "$BaseDir", "$CurrentFile" and "$CurrentLine" are put into each word, so a file name
		// stays one argument whatever it holds, and no shell ever reads it.
		std::vector<std::string> ErrorCommand(const nlohmann::json& settings, const std::string& basedir, const std::string& file, int32_t line);
	}
}
