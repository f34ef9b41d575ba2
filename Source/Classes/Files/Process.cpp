/*
 * Runs one child program and exposes its three standard pipes as stream objects. CreateProcess
 * starts the child and hands its id and pipes to a Process; Wait and the destructor both finish
 * through Close. A non-zero pid means there is a child still to be reaped, and Close sets it back
 * to 0, so closing again answers 0.
 */
#include "Process.h"

#include <string>
#include <vector>

#include "../../Platform/Process.h"
#include "../Core/Unicode.h"
#include "Path.h"
#include "PipeStream.h"

namespace Orvex
{
	Process::Process() :
		output(std::make_shared<PipeStream>(true, false)),
		input(std::make_shared<PipeStream>(false, true)),
		error(std::make_shared<PipeStream>(true, false))
	{
		classname = "Process";
	}

	Process::~Process()
	{
		// Qualified because virtual calls no longer reach derived classes during destruction.
		Process::Close();
	}

	std::shared_ptr<PipeStream> Process::GetOutputStream() const
	{
		return output;
	}

	std::shared_ptr<PipeStream> Process::GetInputStream() const
	{
		return input;
	}

	std::shared_ptr<PipeStream> Process::GetErrorStream() const
	{
		return error;
	}

	void Process::PullOutput()
	{
		// Called for the effect, not the number: asking for the size makes the stream pull what is
		// waiting in its pipe.
		output->GetSize();
		error->GetSize();
	}

	int32_t Process::GetHandle()
	{
		return pid;
	}

	bool Process::IsFinished()
	{
		if (pid == 0) return true;
		int code = 0;
		return Platform::ChildEnded(pid, code);
	}

	int32_t Process::Wait()
	{
		if (pid == 0) return 0;
		Platform::ChildProcess child;
		child.pid = pid;
		child.output = output->GetPipe();
		child.error = error->GetPipe();
		// The callback empties the pipes during the wait; a child blocked on a full pipe would
		// otherwise never end.
		Platform::WaitForChild(child, [this] { PullOutput(); });
		return Close();
	}

	int32_t Process::Close()
	{
		int32_t result = 0;
		if (pid != 0)
		{
			int code = 0;
			// Asked before reaping, because afterwards a natural end could not be told from a
			// forced one.
			const bool ended = Platform::ChildEnded(pid, code);
			const int reaped = Platform::ReapChild(pid, !ended);
			// A child that had to be ended did not succeed, whatever its status says.
			result = ended ? reaped : -1;
			pid = 0;
		}
		// Must come before the pipes are closed, or the child's last output would be lost.
		PullOutput();
		for (const auto& stream : {output, input, error})
		{
			Platform::ClosePipe(stream->GetPipe());
			stream->Close();
		}
		return result;
	}

	std::shared_ptr<Process> CreateProcess(const WString& path, const WString& arguments)
	{
		const WString absolute = RealPath(path);
		if (absolute.empty()) return nullptr;
		std::vector<std::string> words = {Core::ResolvePath(absolute)};
		for (std::string& word : Platform::SplitCommandLine(Utf16ToUtf8(arguments))) words.push_back(std::move(word));
		auto process = std::make_shared<Process>();
		Platform::ChildProcess child;
		// On failure the new Process still has pid 0, so destroying it reaps nothing.
		if (!Platform::StartChild(words, child)) return nullptr;
		process->pid = child.pid;
		process->output->SetPipe(child.output);
		process->input->SetPipe(child.input);
		process->error->SetPipe(child.error);
		return process;
	}
}
