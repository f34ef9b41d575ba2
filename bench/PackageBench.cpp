// Reading every entry of a large zip package through Package::ReadFile, against `unzip -p` of the
// same archive (which writes every entry to a pipe we drain). Both decompress and check every
// entry's CRC; the package also allocates one buffer per entry.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Package.h"
#include "Classes/Files/Print.h"

extern char** environ;

using namespace Orvex;

namespace
{
	constexpr int Entries = 400;
	constexpr std::size_t EntrySize = 256 * 1024;

	// One generated archive on disk. The names are the entry names inside the zip, with the data/
	// prefix, so they can be passed to ReadFile as they stand.
	struct Archive
	{
		std::string folder;
		std::string path;
		std::vector<std::u16string> names;
	};

	// 400 entries of 256 KiB, half random, half text: 100 MiB to unpack.
	const Archive& BenchArchive()
	{
		// A static local runs the lambda once, at the first call, and both benchmarks then share
		// the files. Each of them calls this before its timing loop, so generating and zipping is
		// not measured.
		static const Archive archive = [] {
			Archive made;
			made.folder = (std::filesystem::temp_directory_path() / "orvex-package-bench").string();
			made.path = made.folder + "/bench.zip";
			std::filesystem::create_directories(made.folder + "/data");
			// The fixed seed gives the same bytes in every run, so timings stay comparable.
			std::mt19937 random(3);
			for (int i = 0; i < Entries; ++i)
			{
				const std::string name = "data/Entry" + std::to_string(i) + ".bin";
				std::string bytes(EntrySize, '\0');
				// The random half barely compresses. The other half repeats every 23 bytes, and i
				// shifts where the pattern starts: for i = 0, byte 131072 gives 131072 * 7 % 23 =
				// 11, the letter l.
				for (std::size_t b = 0; b < EntrySize; ++b) bytes[b] = (b < EntrySize / 2) ? char(random()) : char('a' + (b * 7 + i) % 23);
				// The stream is a temporary, closed at the end of this statement, so the data is
				// on file before zip reads it.
				std::ofstream(made.folder + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
				made.names.emplace_back(name.begin(), name.end());
			}
			// Running inside the folder makes the entry names start at data/. An old bench.zip is
			// removed first because zip would update it rather than start afresh.
			const std::string command = "cd '" + made.folder + "' && rm -f bench.zip && zip -q -r bench.zip data";
			if (std::system(command.c_str()) != 0) std::abort();
			return made;
		}();
		return archive;
	}

	void BM_PackageReadEveryEntry(benchmark::State& state)
	{
		const Archive& archive = BenchArchive();
		SetPrintEnabled(false);
		// Loaded once outside the loop, so only the reading of entries is timed.
		auto package = LoadPackage(WString(std::u16string(archive.path.begin(), archive.path.end())), LOAD_QUIET);
		if (!package) state.SkipWithError("package did not load");
		uint64_t bytes = 0;
		for (auto _ : state)
		{
			for (const auto& name : archive.names)
			{
				auto stream = package->ReadFile(name);
				if (!stream) state.SkipWithError("entry did not read");
				bytes += stream->GetSize();
				benchmark::DoNotOptimize(stream);
			}
		}
		state.SetBytesProcessed(int64_t(bytes));
	}
	// Wall-clock time is used in both benchmarks, since unzip does its work in a child whose CPU
	// time this process is not charged for.
	BENCHMARK(BM_PackageReadEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

	void BM_UnzipPipeEveryEntry(benchmark::State& state)
	{
		const Archive& archive = BenchArchive();
		uint64_t bytes = 0;
		std::vector<char> chunk(1 << 16);
		for (auto _ : state)
		{
			int pipes[2];
			if (pipe(pipes) != 0) state.SkipWithError("no pipe");
			posix_spawn_file_actions_t actions;
			posix_spawn_file_actions_init(&actions);
			// The child's standard output becomes the write end of the pipe, and its copy of the
			// read end is closed.
			posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
			posix_spawn_file_actions_addclose(&actions, pipes[0]);
			const char* argv[] = {"/usr/bin/unzip", "-p", archive.path.c_str(), nullptr};
			pid_t pid = 0;
			posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
			posix_spawn_file_actions_destroy(&actions);
			// The parent must drop its own write end, or read would never report end of file and
			// the loop below would hang.
			close(pipes[1]);
			ssize_t got = 0;
			while ((got = read(pipes[0], chunk.data(), chunk.size())) > 0) bytes += uint64_t(got);
			close(pipes[0]);
			int status = 0;
			// Reaping the child keeps zombies from piling up over the iterations and counts its
			// exit in the time.
			waitpid(pid, &status, 0);
		}
		state.SetBytesProcessed(int64_t(bytes));
	}
	BENCHMARK(BM_UnzipPipeEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();
}
