// Resizing and mip generation of a 4096 x 4096 RGBA8 image and BC1/BC3 encoding, against
// ImageMagick's "convert -resize" on the same pixels and a direct stb_dxt loop.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <stb_dxt.h>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Files/Stream.h"
#include "Classes/Files/File.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"

extern char** environ;

using namespace Orvex;

namespace
{
	// At four bytes a pixel the image takes 4096 * 4096 * 4 bytes, or 64 MiB.
	constexpr int32_t Side = 4096;

	// A smooth picture with noise, so encoders and filters see photograph-like data.
	const std::shared_ptr<Pixmap>& Image()
	{
		// Made once at the first call and then shared, so callers must leave its pixels unchanged.
		static const std::shared_ptr<Pixmap> image = [] {
			auto p = CreatePixmap(Side, Side);
			auto* data = static_cast<uint8_t*>(p->pixels->GetData());
			std::mt19937 random(1);
			for (int32_t y = 0; y < Side; ++y)
			{
				for (int32_t x = 0; x < Side; ++x)
				{
					uint8_t* px = data + (static_cast<std::size_t>(y) * Side + x) * 4;
					// Noise of 0 to 15 is added to red and green alike. Near the far edge the sum
					// wraps: at x = 4095, 255 + 15 = 270 becomes 14.
					const int noise = static_cast<int>(random() % 16);
					px[0] = static_cast<uint8_t>((x / 16 + noise) & 255);
					px[1] = static_cast<uint8_t>((y / 16 + noise) & 255);
					// Needs no noise and does not wrap, as the largest value is 8190 / 32 = 255.
					px[2] = static_cast<uint8_t>(((x + y) / 32) & 255);
					px[3] = 255;
				}
			}
			return p;
		}();
		return image;
	}

	// Starts a program and waits for it, returning its exit code, or -1 if it could not be started
	// or was ended by a signal. The first argument must be a path, because posix_spawn does not
	// search PATH.
	int Run(const std::vector<std::string>& arguments)
	{
		std::vector<char*> argv;
		// The pointers borrow from the caller's strings, which outlive the spawn; the list must
		// end with a null pointer.
		for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		pid_t pid = 0;
		if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
		int status = 0;
		waitpid(pid, &status, 0);
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	void BM_Downsample(benchmark::State& state)
	{
		// Builds the shared image before the loop, so its creation is not timed.
		Image();
		for (auto _ : state) benchmark::DoNotOptimize(Image()->Downsample());
	}
	BENCHMARK(BM_Downsample)->Unit(benchmark::kMillisecond);

	void BM_Resize3000(benchmark::State& state)
	{
		Image();
		for (auto _ : state) benchmark::DoNotOptimize(Image()->Resize(3000, 3000));
	}
	BENCHMARK(BM_Resize3000)->Unit(benchmark::kMillisecond);

	// The whole chain below the image, as SaveTexture builds it.
	void BM_MipChain(benchmark::State& state)
	{
		for (auto _ : state)
		{
			// Each level is made from the one before it, not from the full image. Going from 4096
			// to 1 takes 12 halvings, and testing the width alone is enough because the image is
			// square.
			std::shared_ptr<Pixmap> level = Image();
			while (level->size.x > 1) level = level->Resize(level->size.x / 2, level->size.y / 2);
			benchmark::DoNotOptimize(level);
		}
	}
	BENCHMARK(BM_MipChain)->Unit(benchmark::kMillisecond);

	// ImageMagick on raw RGBA of the same image, timed around the process; its start-up and the
	// raw file read and write are measured alone and taken off.
	void ImageMagick(benchmark::State& state, const std::vector<std::string>& operation)
	{
		const std::string in = (std::filesystem::temp_directory_path() / "orvex-bench-in.rgba").string();
		const std::string out = (std::filesystem::temp_directory_path() / "orvex-bench-out.rgba").string();
		{
			// The inner block closes the file, so all pixels are written out before convert opens
			// it.
			std::ofstream file(in, std::ios::binary);
			file.write(static_cast<const char*>(Image()->pixels->GetData()), static_cast<std::streamsize>(Image()->pixels->GetSize()));
		}
		const std::string size = std::to_string(Side) + "x" + std::to_string(Side);
		// Runs convert with the given operation between input and output and returns the seconds
		// taken. An empty operation only reads and writes the pixels, which is the overhead to
		// take off.
		const auto timed = [&](const std::vector<std::string>& middle) {
			// Raw pixels carry no header, so size and depth must be given ahead of the input name.
			std::vector<std::string> args = {"/usr/bin/convert", "-size", size, "-depth", "8", "rgba:" + in};
			args.insert(args.end(), middle.begin(), middle.end());
			args.push_back("rgba:" + out);
			const auto start = std::chrono::steady_clock::now();
			const int status = Run(args);
			// A negative value marks a failed run, as no real duration can be below zero.
			return status == 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
		};
		for (auto _ : state)
		{
			const double copy = timed({});
			const double work = timed(operation);
			if (copy < 0 || work < 0) state.SkipWithError("convert did not run");
			// If the plain copy takes 0.3 s and the resize 0.9 s, 0.6 s is reported. Timing noise
			// could make the difference zero or negative, so it is held to at least a microsecond.
			state.SetIterationTime(std::max(work - copy, 1e-6));
		}
		std::filesystem::remove(in);
		std::filesystem::remove(out);
	}

	void BM_ImageMagickHalve(benchmark::State& state)
	{
		ImageMagick(state, {"-filter", "Box", "-resize", "50%"});
	}
	// Manual time makes the library use the difference set above instead of its own clock. Three
	// iterations are fixed because each one starts convert twice.
	BENCHMARK(BM_ImageMagickHalve)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

	void BM_ImageMagickResize3000(benchmark::State& state)
	{
		// The exclamation mark makes ImageMagick take the size exactly, without keeping the aspect
		// ratio.
		ImageMagick(state, {"-filter", "Triangle", "-resize", "3000x3000!"});
	}
	BENCHMARK(BM_ImageMagickResize3000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

	// The reduced picture is kept after the first call, so the Convert benchmarks and the direct
	// stb loop encode the same pixels.
	std::shared_ptr<Pixmap> EncodeSource()
	{
		// 1024 x 1024 of the picture: encoding is slow enough at that size.
		static const std::shared_ptr<Pixmap> part = Image()->Resize(1024, 1024)->Resize(1024, 1024);
		return part;
	}

	void BM_ConvertBC1(benchmark::State& state)
	{
		auto source = EncodeSource();
		for (auto _ : state) benchmark::DoNotOptimize(source->Convert(131));
	}
	BENCHMARK(BM_ConvertBC1)->Unit(benchmark::kMillisecond);

	void BM_ConvertBC3(benchmark::State& state)
	{
		auto source = EncodeSource();
		for (auto _ : state) benchmark::DoNotOptimize(source->Convert(137));
	}
	BENCHMARK(BM_ConvertBC3)->Unit(benchmark::kMillisecond);

	void DirectStb(benchmark::State& state, bool alpha)
	{
		auto source = EncodeSource();
		const auto* rgba = static_cast<const uint8_t*>(source->pixels->GetData());
		// There are 256 * 256 = 65,536 blocks, so the output is 524,288 bytes at 8 a block, or
		// twice that with alpha.
		std::vector<uint8_t> out(1024 / 4 * 1024 / 4 * (alpha ? 16 : 8));
		// Holds 4 x 4 pixels of four bytes, the layout stb_dxt reads.
		uint8_t block[64];
		for (auto _ : state)
		{
			uint8_t* dest = out.data();
			for (int by = 0; by < 1024 / 4; ++by)
			{
				// The destination moves by one encoded block each time, so blocks are stored row
				// by row without gaps.
				for (int bx = 0; bx < 1024 / 4; ++bx, dest += alpha ? 16 : 8)
				{
					// Gathers the four rows of a block, which lie a full image row apart. For by =
					// 1, bx = 1, y = 2 the source offset is (6 * 1024 + 4) * 4 = 24592.
					for (int y = 0; y < 4; ++y) std::memcpy(block + 16 * y, rgba + ((4 * by + y) * 1024 + 4 * bx) * 4, 16);
					// With the alpha flag set stb writes 16 bytes, otherwise 8, so it must agree
					// with the step of dest.
					stb_compress_dxt_block(dest, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
				}
			}
			benchmark::DoNotOptimize(out.data());
		}
	}

	void BM_DirectStbBC1(benchmark::State& state)
	{
		DirectStb(state, false);
	}
	BENCHMARK(BM_DirectStbBC1)->Unit(benchmark::kMillisecond);

	void BM_DirectStbBC3(benchmark::State& state)
	{
		DirectStb(state, true);
	}
	BENCHMARK(BM_DirectStbBC3)->Unit(benchmark::kMillisecond);
}
