/*
 * Sends one line of text to the places that show engine output: event listeners, the engine's
 * print streams, standard output and the script callback. The typed overloads turn their value
 * into text and end in one of two full forms, wide or narrow; only the wide one emits the event.
 * When an engine exists, its print lock is held across the whole line and also guards the on/off
 * switch and the set of texts already warned about. Warn, RuntimeError and Assert build on Print.
 */
#include "Print.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

#include "../../Platform/Dialogs.h"
#include "../Core/GameEngine.h"
#include "../Core/Mutex.h"
#include "../Core/String.h"
#include "../Core/Unicode.h"
#include "../Window/Event.h"
#include "Stream.h"
#include "FilesMessages.h"

namespace Orvex
{
	namespace
	{
		constexpr std::size_t OUTPUTBUFFERSIZE = 16384;

		// Process-wide by nature: printing works before the engine exists.
		std::atomic<bool>& PrintEnabled()
		{
			// A local static is set up on first use, so code that prints during static
			// initialisation still finds it ready.
			static std::atomic<bool> enabled{true};
			return enabled;
		}

		// One flush per line and one buffer big enough for nearly every line, so a line reaches
		// the output in one write.
		void PrepareOutput()
		{
			// The C library wants setvbuf called before other output on stdout, so both Print
			// forms come here before writing. The buffer is static because stdout keeps using it
			// after this returns.
			static std::once_flag once;
			static char buffer[OUTPUTBUFFERSIZE];
			std::call_once(once, [] { std::setvbuf(stdout, buffer, _IOFBF, OUTPUTBUFFERSIZE); });
		}

		void WriteLine(const std::string& text)
		{
			std::fwrite(text.data(), 1, text.size(), stdout);
			std::fputc('\n', stdout);
			std::fflush(stdout);
		}

		// Under the print lock. A stream's write error leaves Print as that stream's error.
		void WriteToStreams(Core::GameEngine* engine, const WString& text)
		{
			if (engine == nullptr) return;
			for (const auto& stream : engine->printstreams) stream->WriteWLine(text);
		}

		void SendToScripts(Core::GameEngine* engine, const std::string& text, bool immediate)
		{
			// The callback is optional; without one the line ends at standard output.
			if (engine == nullptr || !engine->scriptprint) return;
			// Scripts run on the main thread; from anywhere else the line can only be queued.
			engine->scriptprint(text, immediate && engine->IsMainThread());
		}
	}

	void Print(const WString& text, bool immediate)
	{
		Core::GameEngine* engine = GetGameEngine();
		if (!PrintEnabled()) return;
		PrepareOutput();
		// Optional because without an engine there is no lock to take. Once taken, it is released
		// on every way out, exceptions included.
		std::optional<MutexLock> guard;
		if (engine != nullptr) guard.emplace(*engine->printlock);
		EmitEvent(EVENT_PRINT, nullptr, 0, 0, 0, 0, 0, nullptr, text);
		WriteToStreams(engine, text);
		WriteLine(Utf16ToUtf8(text));
		SendToScripts(engine, text.ToString(), immediate);
	}

	void Print(const std::string& text, bool immediate)
	{
		Core::GameEngine* engine = FindGameEngine();
		std::optional<MutexLock> guard;
		if (engine != nullptr) guard.emplace(*engine->printlock);
		if (!PrintEnabled()) return;
		PrepareOutput();
		// The text is widened only when a stream is there to receive it.
		if (engine != nullptr && !engine->printstreams.empty()) WriteToStreams(engine, WString(text));
		WriteLine(text);
		SendToScripts(engine, text, immediate);
	}

	void Print(const char* text)
	{
		// Null prints an empty line, unlike the shared pointer forms, which print nothing.
		Print(std::string(text != nullptr ? text : ""), true);
	}

	void Print(const char16_t* text)
	{
		Print(WString(text), true);
	}

	void Print(int32_t value)
	{
		Print(std::string(String(value)), true);
	}

	void Print(uint32_t value)
	{
		Print(std::string(String(value)), true);
	}

	void Print(int64_t value)
	{
		Print(std::string(String(value)), true);
	}

	void Print(uint64_t value)
	{
		Print(std::string(String(value)), true);
	}

	void Print(float value)
	{
		Print(std::string(String(value)), true);
	}

	void Print(double value)
	{
		Print(std::string(String(value)), true);
	}

	void Print(bool value)
	{
		Print(std::string(value ? "true" : "false"), true);
	}

	void Print(const std::shared_ptr<String>& text)
	{
		// The cast selects the narrow form, so this call does not start the engine.
		if (text) Print(static_cast<const std::string&>(*text), true);
	}

	void Print(const std::shared_ptr<WString>& text)
	{
		if (text) Print(*text, true);
	}

	void SetPrintEnabled(bool enabled)
	{
		Core::GameEngine* engine = FindGameEngine();
		std::optional<MutexLock> guard;
		// With an engine, the change waits until a line being printed is complete.
		if (engine != nullptr) guard.emplace(*engine->printlock);
		PrintEnabled() = enabled;
	}

	void Warn(const WString& text)
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine != nullptr)
		{
			MutexLock guard(*engine->printlock);
			// insert reports false in second for a text already in the set. The text is recorded
			// even while printing is off, so enabling printing later does not bring its warning
			// back. The guard ends with this block, before Print takes the same lock.
			if (!engine->warned.insert(text).second) return;
		}
		Print(text, true);
	}

	void Warn(const std::string& text)
	{
		Warn(WString(text));
	}

	void RuntimeError(const WString& message)
	{
		// Printed first, so the message is out before the box blocks or the exception unwinds the
		// caller.
		Print(message, false);
		if (Platform::IsInteractive()) Platform::ShowMessageBox(FilesMessages::RuntimeErrorTitle, Utf16ToUtf8(message), true);
		throw RuntimeErrorException(message.ToString());
	}

	void Assert(std::shared_ptr<Object> object)
	{
		// RuntimeError never returns, so code after an Assert can rely on what it checked.
		if (object == nullptr) RuntimeError(FilesMessages::AssertFailed);
	}

	void Assert(std::shared_ptr<Object> object, const WString& message)
	{
		if (object == nullptr) RuntimeError(message);
	}

	void Assert(bool condition)
	{
		if (!condition) RuntimeError(FilesMessages::AssertFailed);
	}

	void Assert(bool condition, const WString& message)
	{
		if (!condition) RuntimeError(message);
	}
}
