/*
 * Reads console lines through one helper and passes prompts and echoed input to Print. It also
 * appends streams to the engine's print list, under the engine's print lock.
 */
#include "Console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../Core/GameEngine.h"
#include "../Core/Mutex.h"
#include "../Core/Unicode.h"
#include "Print.h"
#include "Stream.h"

namespace Orvex
{
	namespace
	{
		// getline allocates the buffer, which must be freed even when it fails. End of input gives
		// an empty text, just as a blank line does, so callers cannot tell them apart. Only the
		// line feed is cut: "abc\r\n" gives "abc\r".
		std::string ReadLine()
		{
			char* line = nullptr;
			std::size_t capacity = 0;
			const ssize_t length = ::getline(&line, &capacity, stdin);
			std::string text;
			if (length > 0) text.assign(line, static_cast<std::size_t>(length));
			std::free(line);
			if (!text.empty() && text.back() == '\n') text.pop_back();
			return text;
		}
	}

	void AddPrintStream(std::shared_ptr<Stream> stream)
	{
		if (stream == nullptr) return;
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return;
		MutexLock guard(*engine->printlock);
		engine->printstreams.push_back(std::move(stream));
	}

	String Input(const String& prompt)
	{
		if (!prompt.empty()) Print(std::string(prompt), true);
		const std::string line = ReadLine();
		if (!line.empty()) Print(line, true);
		return String(line);
	}

	WString Input(const WString& prompt)
	{
		if (!prompt.empty()) Print(prompt, true);
		const WString line = Utf8ToUtf16(ReadLine());
		if (!line.empty()) Print(line, true);
		return line;
	}

	String Input(const char* prompt)
	{
		if (prompt == nullptr || prompt[0] == 0) return String();
		Print(std::string(prompt), true);
		// The line goes back to no output: there is no debugger channel to echo it to.
		return String(ReadLine());
	}
}
