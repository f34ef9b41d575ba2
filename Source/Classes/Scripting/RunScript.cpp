/*
 * Loads Lua code from a file or a string into the one script state and runs it through a protected
 * call. RunScript sorts its argument into file or code; import goes through it too, after
 * consulting the table of imported scripts, which RunFile fills in. Both paths put the stack back
 * to its earlier height on success, so values a chunk returns are dropped. On failure they part: a
 * file error is taken apart to find the file and line for the editor command, while an error in
 * plain code is printed whole. Either way EndProcess comes last.
 */
#include "RunScript.h"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "../../Platform/Spawn.h"
#include "../Core/GameEngine.h"
#include "../Core/Unicode.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "ScriptFunction.h"
#include "ScriptState.h"
#include "ScriptingMessages.h"

namespace Orvex
{
	namespace
	{
		bool StartsWith(const std::string& text, const char* prefix)
		{
			// With a start position of 0, rfind can match only at the beginning, so the rest of
			// the text is not searched.
			return text.rfind(prefix, 0) == 0;
		}

		// A quote only toggles grouping and does not end a word, so -g "a b"c gives the two words
		// -g and a bc. A backslash counts as an escape only before a double quote; elsewhere it is
		// kept, as in path separators. An unclosed quote runs to the end of the text.
		std::vector<std::string> SplitWords(const std::string& text)
		{
			std::vector<std::string> words;
			std::string word;
			// Kept apart from word.empty() so that "" still yields an empty argument.
			bool inword = false;
			bool quoted = false;
			for (std::size_t i = 0; i < text.size(); ++i)
			{
				const char c = text[i];
				if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"')
				{
					word += '"';
					inword = true;
					++i;
				}
				else if (c == '"')
				{
					quoted = !quoted;
					inword = true;
				}
				else if ((c == ' ' || c == '\t') && !quoted)
				{
					if (inword) words.push_back(word);
					word.clear();
					inword = false;
				}
				else
				{
					word += c;
					inword = true;
				}
			}
			if (inword) words.push_back(word);
			return words;
		}

		// One pass, so text put in for one placeholder is never read for another.
		std::string Substitute(const std::string& word, const std::string& basedir, const std::string& file, const std::string& line)
		{
			static const struct
			{
				const char* name;
				int which;
			} placeholders[] = {{"$BaseDir", 0}, {"$CurrentFile", 1}, {"$CurrentLine", 2}};
			std::string result;
			for (std::size_t i = 0; i < word.size();)
			{
				bool replaced = false;
				for (const auto& placeholder : placeholders)
				{
					// No placeholder begins another, so their order in the table does not matter.
					// A dollar sign that starts none of them is copied as it stands.
					if (word.compare(i, std::strlen(placeholder.name), placeholder.name) != 0) continue;
					result += placeholder.which == 0 ? basedir : placeholder.which == 1 ? file : line;
					i += std::strlen(placeholder.name);
					replaced = true;
					break;
				}
				if (!replaced) result += word[i++];
			}
			return result;
		}

		[[noreturn]] void EndProcess()
		{
			// std::exit still runs exit handlers and static destructors, so printing is switched
			// off before it; the message must therefore be printed before this call.
			SetPrintEnabled(false);
			std::exit(1);
		}

		// Lua names a chunk as [string "name"]:line: message, the name cut to 43 bytes followed by
		// "..." when longer. A cut name that begins the name of the chunk that was run stands for it.
		[[noreturn]] void HandleFileError(std::string text, const std::string& chunkname)
		{
			// Each prefix is recognised only at the very start, so the handler's must go before
			// the other two can be found. The cut at the first line break leaves one line to take
			// apart.
			if (StartsWith(text, ScriptingMessages::HandlerPrefix)) text.erase(0, std::strlen(ScriptingMessages::HandlerPrefix));
			const std::size_t lineend = text.find_first_of("\r\n");
			if (lineend != std::string::npos) text.erase(lineend);
			if (StartsWith(text, ScriptingMessages::RuntimeErrorPrefix)) text.erase(0, std::strlen(ScriptingMessages::RuntimeErrorPrefix));
			if (StartsWith(text, ScriptingMessages::SyntaxErrorPrefix)) text.erase(0, std::strlen(ScriptingMessages::SyntaxErrorPrefix));

			std::vector<std::string> pieces;
			// Adds at least one piece even for an empty text, which keeps pieces.back() valid
			// below.
			for (std::size_t start = 0;;)
			{
				const std::size_t colon = text.find(':', start);
				pieces.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
				if (colon == std::string::npos) break;
				start = colon + 1;
			}
			// Paths here carry no drive letter, so the line follows the chunk's name directly.
			int32_t line = 0;
			// For [string "/game/a.lua"]:12: text, atoi starts right after "]:" and stops at the
			// next colon, giving 12.
			const std::size_t close = text.find("]:");
			if (close != std::string::npos)
				line = std::atoi(text.c_str() + close + 2);
			else if (pieces.size() >= 3)
				line = std::atoi(pieces[2].c_str());

			// The detour through UTF-16 is for Trim. The capital is made for ASCII letters only,
			// so a multi-byte first character stays intact.
			std::string message = Utf16ToUtf8(Utf8ToUtf16(pieces.back()).Trim());
			if (!message.empty() && message[0] >= 'a' && message[0] <= 'z') message[0] = char(message[0] - 'a' + 'A');

			const std::size_t open = text.find('[');
			if (open != std::string::npos)
			{
				const std::size_t end = text.find(']', open);
				const std::string inside = text.substr(open, end == std::string::npos ? std::string::npos : end - open);
				const std::size_t first = inside.find('"');
				const std::size_t second = first == std::string::npos ? first : inside.find('"', first + 1);
				if (second != std::string::npos)
				{
					std::string file = inside.substr(first + 1, second - first - 1);
					// This wraps around for names shorter than three bytes; the size test that
					// comes first in the condition keeps such a value from being used.
					const std::size_t shown = file.size() - 3;
					if (file.size() > 3 && file.compare(shown, 3, "...") == 0 && chunkname.compare(0, shown, file, 0, shown) == 0) file = chunkname;
					Core::GameEngine* engine = GetGameEngine();
					// A chunk name need not be a path, so the editor is started only when the name
					// is an existing file.
					if (engine != nullptr && FileType(Utf8ToUtf16(file)) == FILETYPE_FILE)
					{
						const std::vector<std::string> command = Script::ErrorCommand(engine->GetSettings(), Utf16ToUtf8(AppDir()), file, line);
						if (!command.empty()) Platform::StartProgram(command, true);
					}
				}
			}
			Print(Utf8ToUtf16(message));
			EndProcess();
		}

		bool ReadAll(const std::shared_ptr<Stream>& stream, std::string& text)
		{
			// Reading past the end raises, so take exactly what is left.
			const uint64_t position = stream->GetPosition();
			const uint64_t size = stream->GetSize();
			if (size > position)
			{
				text.resize(std::size_t(size - position));
				// The first resize makes room for everything left, the second cuts the text to the
				// bytes Read reports.
				text.resize(std::size_t(stream->Read(text.data(), size - position)));
			}
			stream->Close();
			return true;
		}

		bool RunFile(const WString& path)
		{
			lua_State* L = GetScriptState();
			const int top = lua_gettop(L);
			// Two forms of the path are needed: the lowercased absolute one is the key import
			// looks up, the one with its case resolved opens the file and names the chunk.
			const WString absolute = RealPath(path);
			const WString resolved = absolute.empty() ? WString() : ResolvePathCase(absolute);
			if (resolved.empty())
			{
				Print(WString(ScriptingMessages::FailedToReadFile) + u"\"" + path + u"\".");
				return false;
			}
			// Before it runs, so a file that imports itself does not run twice.
			ImportedScripts()[absolute.Lower()] = true;
			Print(WString(ScriptingMessages::RunningScript) + u"\"" + resolved.Replace(CurrentDir() + u"/", WString()) + u"\"");
			std::shared_ptr<Stream> stream = ReadFile(resolved);
			if (!stream)
			{
				Print(WString(ScriptingMessages::FailedToReadFile) + u"\"" + resolved + u"\".");
				return false;
			}
			std::string code;
			ReadAll(stream, code);
			// The path as on disk names the chunk, so the error command gets a file it can open.
			const std::string chunkname = Utf16ToUtf8(resolved);
			std::string error;
			// HandleFileError does not return, so neither failure needs to tidy the stack.
			if (luaL_loadbuffer(L, code.data(), code.size(), chunkname.c_str()) != 0)
			{
				const char* text = lua_tostring(L, -1);
				HandleFileError(text != nullptr ? text : "", chunkname);
			}
			if (!Script::ProtectedCall(L, 0, LUA_MULTRET, &error)) HandleFileError(error, chunkname);
			lua_settop(L, top);
			return true;
		}
	}

	bool RunScript(const WString& path)
	{
		// The quote test keeps code that merely ends in .lua, say in a comment, from being taken
		// for a path.
		if (ExtractExt(path).Lower() != WString(u"lua") || path.find(u'"') != std::u16string::npos) return RunScriptText(Utf16ToUtf8(path));
		return RunFile(path);
	}

	bool RunScriptText(const std::string& code)
	{
		lua_State* L = GetScriptState();
		const int top = lua_gettop(L);
		std::string error;
		// The code serves as its own chunk name, so an error message quotes its beginning.
		bool ran = luaL_loadbuffer(L, code.data(), code.size(), code.c_str()) == 0;
		if (!ran)
		{
			const char* text = lua_tostring(L, -1);
			error = text != nullptr ? text : "";
		}
		else
			ran = Script::ProtectedCall(L, 0, LUA_MULTRET, &error);
		if (!ran)
		{
			Print(Utf8ToUtf16(ScriptingMessages::ScriptErrorPrefix + error));
			EndProcess();
		}
		lua_settop(L, top);
		return true;
	}

	bool import(const WString& path)
	{
		const WString absolute = RealPath(path);
		const auto& imported = ImportedScripts();
		// The key must be built just as RunFile builds it, absolute and lowercased, or a file
		// would run again. An entry holding false counts as not yet imported.
		const auto found = imported.find(absolute.Lower());
		if (found != imported.end() && found->second) return true;
		if (RunScript(absolute)) return true;
		RuntimeError(WString(ScriptingMessages::FailedToImport) + u"\"" + absolute + u"\".");
	}

	bool import(const std::string& path)
	{
		return import(Utf8ToUtf16(path));
	}

	namespace Script
	{
		std::vector<std::string> ErrorCommand(const nlohmann::json& settings, const std::string& basedir, const std::string& file, int32_t line)
		{
			if (!settings.is_object()) return {};
			const auto command = settings.find("luaErrorCommand");
			const auto arguments = settings.find("luaErrorCommandArguments");
			if (command == settings.end() || arguments == settings.end() || !command->is_string() || !arguments->is_string()) return {};
			std::vector<std::string> result = {command->get<std::string>()};
			if (result[0].empty()) return {};
			const std::string number = std::to_string(line);
			for (const std::string& word : SplitWords(arguments->get<std::string>())) result.push_back(Substitute(word, basedir, file, number));
			return result;
		}
	}
}
