// Decoding 1024 x 1024 BC1 and BC7 images with the engine's decoders, against Pillow's decoder
// on the same blocks (timed inside Python around Image.load, reported as manual time).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Classes/Pixmap/DxtDecoders.h"
#include "Libraries/bc7_gpu/BlockDecoders.h"

extern char** environ;

using namespace Orvex;

namespace
{
	constexpr uint32_t Side = 1024;

	// Random blocks; for BC7 each block gets a valid mode prefix, modes in turn.
	std::vector<uint8_t> Blocks(uint32_t blockbytes, bool bc7)
	{
		// The fixed seed gives the same bytes on every call, so the engine's decoders and Pillow
		// work on equal input.
		std::mt19937 random(1);
		// One block covers 4 x 4 pixels: 256 x 256 = 65,536 blocks, which is 512 KiB at 8 bytes
		// each and 1 MiB at 16.
		std::vector<uint8_t> blocks(static_cast<std::size_t>(Side / 4) * (Side / 4) * blockbytes);
		for (auto& b : blocks) b = static_cast<uint8_t>(random());
		if (bc7)
		{
			for (std::size_t n = 0; n < blocks.size() / 16; ++n)
			{
				const uint32_t mode = n % 8;
				// The mode is the number of zero bits below the lowest set bit. For mode 3 the
				// mask clears the low four bits and bit 3 is set, so 0xB6 becomes 0xB0 and then
				// 0xB8. The bits above stay random.
				blocks[n * 16] = static_cast<uint8_t>((blocks[n * 16] & ~((2u << mode) - 1)) | (1u << mode));
			}
		}
		return blocks;
	}

	std::string WriteDds(const std::vector<uint8_t>& blocks, bool bc7)
	{
		std::vector<uint8_t> out;
		const auto u32 = [&out](uint32_t v) {
			// Writes the low byte first whatever the host's byte order, as the file format wants.
			for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
		};
		// The words from here to the optional part add up to 32, or 128 bytes; a missing or extra
		// one would shift every block after it.
		u32(0x20534444);
		u32(124);
		u32(0x81007);
		u32(Side);
		u32(Side);
		u32(static_cast<uint32_t>(blocks.size()));
		u32(0);
		u32(1);
		for (int i = 0; i < 11; ++i) u32(0);
		u32(32);
		u32(4);
		u32(bc7 ? 0x30315844 : 0x31545844); // "DX10" or "DXT1"
		for (int i = 0; i < 5; ++i) u32(0);
		u32(0x1000);
		for (int i = 0; i < 4; ++i) u32(0);
		// The DX10 tag announces five more words, so BC7 data starts at byte 148; with DXT1 the
		// blocks follow the 128 bytes directly.
		if (bc7)
		{
			u32(98);
			u32(3);
			u32(0);
			u32(1);
			u32(0);
		}
		out.insert(out.end(), blocks.begin(), blocks.end());
		const std::string path = (std::filesystem::temp_directory_path() / (bc7 ? "orvex-bench-bc7.dds" : "orvex-bench-bc1.dds")).string();
		// The temporary stream is closed at the end of this statement, so the file is complete
		// before Python opens it.
		std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
		return path;
	}

	// Seconds per decode as Pillow measures them, best of five runs of the given count.
	double PillowSeconds(const std::string& path, int count)
	{
		const std::string output = (std::filesystem::temp_directory_path() / "orvex-bench-pillow.txt").string();
		// Arguments 1 to 3 are the image path, the decodes per run and the result file. Taking the
		// best run drops those slowed by other load.
		const std::string script = "import sys, time\nfrom PIL import Image\nbest = 1e9\n"
								   "for _ in range(5):\n  t = time.perf_counter()\n  for _ in range(int(sys.argv[2])):\n"
								   "    im = Image.open(sys.argv[1]); im.load()\n  best = min(best, (time.perf_counter() - t) / int(sys.argv[2]))\n"
								   "open(sys.argv[3], 'w').write(repr(best))\n";
		std::vector<std::string> args = {"/usr/bin/python3", "-c", script, path, std::to_string(count), output};
		std::vector<char*> argv;
		// The pointers lead into the strings of args, which must stay unchanged until the spawn;
		// the null after them ends the list.
		for (auto& a : args) argv.push_back(a.data());
		argv.push_back(nullptr);
		pid_t pid = 0;
		if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
		int status = 0;
		// The result can be read only once the child has ended and its file is written.
		waitpid(pid, &status, 0);
		double seconds = -1;
		std::ifstream(output) >> seconds;
		return seconds;
	}

	void BM_DecodeBC1(benchmark::State& state)
	{
		const auto blocks = Blocks(8, false);
		std::vector<uint32_t> pixels(Side * Side);
		for (auto _ : state)
		{
			DecodeBC1(Side, Side, blocks.data(), pixels.data());
			benchmark::DoNotOptimize(pixels.data());
		}
		// Counts decoded bytes, 4 per pixel, so 4 MiB per iteration. The cast comes first to keep
		// the product in 64 bits.
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
	}
	BENCHMARK(BM_DecodeBC1)->Unit(benchmark::kMillisecond);

	void BM_DecodeBC7(benchmark::State& state)
	{
		const auto blocks = Blocks(16, true);
		std::vector<uint8_t> pixels(Side * Side * 4);
		for (auto _ : state)
		{
			// Takes the output first and the size last, the reverse of the DecodeBC1 call, and
			// reports failure through its result.
			if (!DecodeBC7(pixels.data(), blocks.data(), Side, Side)) state.SkipWithError("decode failed");
			benchmark::DoNotOptimize(pixels.data());
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
	}
	BENCHMARK(BM_DecodeBC7)->Unit(benchmark::kMillisecond);

	// Includes Pillow's file open and header parse (a few microseconds against milliseconds).
	void PillowDecode(benchmark::State& state, bool bc7)
	{
		const std::string path = WriteDds(Blocks(bc7 ? 16 : 8, bc7), bc7);
		for (auto _ : state)
		{
			// One iteration runs 5 x 5 = 25 decodes but reports the time of a single one, which
			// matches the one image counted in the bytes below.
			const double seconds = PillowSeconds(path, 5);
			if (seconds < 0) state.SkipWithError("python3 with Pillow did not run");
			state.SetIterationTime(seconds);
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
	}

	void BM_PillowDecodeBC1(benchmark::State& state)
	{
		PillowDecode(state, false);
	}
	// Manual time makes the benchmark use the seconds Python measured, leaving out process start.
	// The count is fixed because every iteration starts an interpreter.
	BENCHMARK(BM_PillowDecodeBC1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

	void BM_PillowDecodeBC7(benchmark::State& state)
	{
		PillowDecode(state, true);
	}
	BENCHMARK(BM_PillowDecodeBC7)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}
