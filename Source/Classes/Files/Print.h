#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "../Core/WString.h"

namespace Orvex
{
	class String;

	// What RuntimeError throws: the standard runtime error, its message already printed.
	class RuntimeErrorException : public std::runtime_error
	{
	public:
		using std::runtime_error::runtime_error;
	};

	// One line of the engine's output, from any thread: event 38 with the text (wide form only;
	// from a thread other than the main thread it is handed to the main thread), standard output
	// as UTF-8, the script debugger. Lines from different threads never interleave.
	// immediate false: the caller may not be where scripts run; the script line is queued.
	// The wide form starts the engine; the narrow one does not.
	void Print(const WString& text, bool immediate = true);
	void Print(const std::string& text, bool immediate = true);

	// Formatting forms; each prints with immediate true.
	void Print(const char* text);
	void Print(const char16_t* text); // without it, a wide literal would pick the bool form
	void Print(int32_t value);
	void Print(uint32_t value);
	void Print(int64_t value);
	void Print(uint64_t value);
	void Print(float value); // six significant digits
	void Print(double value);
	void Print(bool value); // "true" or "false"
	void Print(const std::shared_ptr<String>& text); // null prints nothing
	void Print(const std::shared_ptr<WString>& text); // null prints nothing

	// When off, Print does nothing at all: no output, no event, no script line.
	void SetPrintEnabled(bool enabled);

	// Prints a text the first time it is warned about in this process (exact comparison).
	void Warn(const WString& text);
	void Warn(const std::string& text); // widened

	// The engine's failure path: prints the message, shows it in a "Runtime Error" box when the
	// process is interactive, then throws RuntimeErrorException with the narrowed message.
	[[noreturn]] void RuntimeError(const WString& message);

	// RuntimeError("Assert failed.") or RuntimeError(message) when the reference is null or the
	// condition false.
	void Assert(std::shared_ptr<Object> object);
	void Assert(std::shared_ptr<Object> object, const WString& message);
	void Assert(bool condition);
	void Assert(bool condition, const WString& message);
}
