#pragma once

#include <memory>

#include "../Core/String.h"
#include "../Core/WString.h"

// Reading lines typed on the console and sending every printed line to further streams.
namespace Orvex
{
	class Stream;

	// Every line Print writes from now on is also written to the stream (WriteWLine), after the
	// streams added before it. A null stream is ignored; nothing removes a stream.
	void AddPrintStream(std::shared_ptr<Stream> stream);

	// Prints a non-empty prompt, reads one line from standard input (without its line feed)
	// and prints it back when not empty. Blocks until a line or the end of input.
	String Input(const String& prompt);
	// The same with text read as UTF-8.
	WString Input(const WString& prompt);
	// An empty or null prompt returns the empty text at once without reading; the line read is
	// not printed back.
	String Input(const char* prompt);
}
