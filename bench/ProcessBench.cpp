// Collecting a child's output through a Process: 64 MiB written by head from /dev/zero, waited
// for with the pipes drained meanwhile, against reading the same child's pipe with plain read().
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Classes/Files/PipeStream.h"
#include "Classes/Files/Process.h"

using namespace Orvex;

namespace
{
	constexpr int64_t Bytes = 64 << 20;

	void ProcessWait(benchmark::State& state)
	{
		for (auto _ : state)
		{
			auto process = CreateProcess(u"/usr/bin/head", u"-c " + WString(std::to_string(Bytes)) + u" /dev/zero");
			process->Wait();
			if (int64_t(process->GetOutputStream()->GetSize()) != Bytes) state.SkipWithError("short output");
		}
		state.SetBytesProcessed(state.iterations() * Bytes);
	}
	BENCHMARK(ProcessWait)->Unit(benchmark::kMillisecond);

	void PopenRead(benchmark::State& state)
	{
		std::string output;
		for (auto _ : state)
		{
			output.clear();
			FILE* pipe = popen(("/usr/bin/head -c " + std::to_string(Bytes) + " /dev/zero").c_str(), "r");
			char block[65536];
			std::size_t n = 0;
			while ((n = std::fread(block, 1, sizeof(block), pipe)) > 0) output.append(block, n);
			pclose(pipe);
			if (int64_t(output.size()) != Bytes) state.SkipWithError("short output");
		}
		state.SetBytesProcessed(state.iterations() * Bytes);
	}
	BENCHMARK(PopenRead)->Unit(benchmark::kMillisecond);
}
