#pragma once

#include <cstdint>
#include <memory>

#include "../Core/Object.h"
#include "../Core/WString.h"

struct lua_State;

namespace Orvex
{
	class PipeStream;

	// A program started as a child process with its standard input, output and error on pipes.
	// The output and error streams pull what the child has written whenever they are read; the
	// input stream writes straight to the child. A Process runs its child once: after Close or
	// Wait it holds only what the streams pulled.
	class Process : public Object
	{
		int pid = 0;
		std::shared_ptr<PipeStream> output;
		std::shared_ptr<PipeStream> input;
		std::shared_ptr<PipeStream> error;

		void PullOutput();

		friend std::shared_ptr<Process> CreateProcess(const WString& path, const WString& arguments);

	public:
		Process();
		// As Close: a child still running is ended.
		~Process() override;

		// Readable, not writable.
		std::shared_ptr<PipeStream> GetOutputStream() const;
		// Writable, not readable.
		std::shared_ptr<PipeStream> GetInputStream() const;
		// Readable, not writable.
		std::shared_ptr<PipeStream> GetErrorStream() const;

		// The child's process id; 0 before a start and after Close.
		virtual int32_t GetHandle();
		// True once the child has ended, and after Close.
		virtual bool IsFinished();
		// Blocks until the child ends, keeping its output and error pulled meanwhile, then
		// closes; answers the exit code (128 + the signal number when a signal ended it). 0
		// without a child.
		virtual int32_t Wait();
		// Ends a child still running (the answer is then -1) and lets go of the child and its
		// pipes after pulling the output and error one last time; answers the exit code of a
		// child that had ended by itself, 0 without a child.
		virtual int32_t Close();

		// The script type "ProcessClass" and the global "CreateProcess".
		static void BindClass(lua_State* L);
	};

	// Starts the program at the path (made absolute against the current directory; no search on
	// PATH) with the arguments split into words as programs built with the Windows C run time
	// split their command lines. No shell is involved. The child inherits the environment and the
	// working directory. Null when the program cannot be started.
	std::shared_ptr<Process> CreateProcess(const WString& path, const WString& arguments = WString());
}
