// Reading a large file of typed values value by value: through a file stream and a memory stream,
// against the same reads done with raw fread and memcpy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Stream.h"

using namespace Orvex;

namespace
{
	// One record: int, float, double, short, byte (19 bytes, so most values are unaligned).
	constexpr std::size_t RecordSize = 4 + 4 + 8 + 2 + 1;
	constexpr std::size_t Records = 1 << 20;

	const std::string& DataPath()
	{
		static const std::string path = [] {
			const std::string p = (std::filesystem::temp_directory_path() / "orvex-stream-bench.bin").string();
			std::vector<char> bytes(RecordSize * Records);
			for (std::size_t i = 0; i < Records; ++i)
			{
				char* r = bytes.data() + i * RecordSize;
				const int32_t n = static_cast<int32_t>(i);
				const float f = static_cast<float>(i) * 0.5f;
				const double d = static_cast<double>(i) * 0.25;
				const uint16_t s = static_cast<uint16_t>(i);
				std::memcpy(r, &n, 4);
				std::memcpy(r + 4, &f, 4);
				std::memcpy(r + 8, &d, 8);
				std::memcpy(r + 16, &s, 2);
				r[18] = static_cast<char>(i);
			}
			std::FILE* file = std::fopen(p.c_str(), "wb");
			std::fwrite(bytes.data(), 1, bytes.size(), file);
			std::fclose(file);
			return p;
		}();
		return path;
	}

	WString WidePath()
	{
		const std::string& p = DataPath();
		return WString(std::u16string(p.begin(), p.end()));
	}

	double ReadRecords(Stream& stream)
	{
		double sum = 0;
		for (std::size_t i = 0; i < Records; ++i)
		{
			sum += stream.ReadInt();
			sum += stream.ReadFloat();
			sum += stream.ReadDouble();
			sum += stream.ReadShort();
			sum += stream.ReadByte();
		}
		return sum;
	}

	void FileStream(benchmark::State& state)
	{
		const WString path = WidePath();
		for (auto _ : state)
		{
			auto stream = OpenFileStream(path, "rb");
			benchmark::DoNotOptimize(ReadRecords(*stream));
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}

	void RawFread(benchmark::State& state)
	{
		for (auto _ : state)
		{
			std::FILE* file = std::fopen(DataPath().c_str(), "rb");
			double sum = 0;
			for (std::size_t i = 0; i < Records; ++i)
			{
				int32_t n;
				float f;
				double d;
				uint16_t s;
				uint8_t b;
				if (std::fread(&n, 4, 1, file) != 1 || std::fread(&f, 4, 1, file) != 1 || std::fread(&d, 8, 1, file) != 1 || std::fread(&s, 2, 1, file) != 1 || std::fread(&b, 1, 1, file) != 1) break;
				sum += n + f + d + s + b;
			}
			std::fclose(file);
			benchmark::DoNotOptimize(sum);
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}

	void MemoryStream(benchmark::State& state)
	{
		auto buffer = LoadBuffer(WidePath());
		for (auto _ : state)
		{
			auto stream = CreateBufferStream(buffer, u"bench");
			benchmark::DoNotOptimize(ReadRecords(*stream));
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}

	void RawMemcpy(benchmark::State& state)
	{
		auto buffer = LoadBuffer(WidePath());
		const auto* data = static_cast<const char*>(buffer->GetData());
		for (auto _ : state)
		{
			double sum = 0;
			const char* at = data;
			for (std::size_t i = 0; i < Records; ++i)
			{
				int32_t n;
				float f;
				double d;
				uint16_t s;
				uint8_t b;
				std::memcpy(&n, at, 4);
				std::memcpy(&f, at + 4, 4);
				std::memcpy(&d, at + 8, 8);
				std::memcpy(&s, at + 16, 2);
				std::memcpy(&b, at + 18, 1);
				benchmark::DoNotOptimize(at);
				at += RecordSize;
				sum += n + f + d + s + b;
			}
			benchmark::DoNotOptimize(sum);
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}

	void LoadWholeFile(benchmark::State& state)
	{
		const WString path = WidePath();
		for (auto _ : state) benchmark::DoNotOptimize(LoadBuffer(path));
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}
}

BENCHMARK(FileStream)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFread)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryStream)->Unit(benchmark::kMillisecond);
BENCHMARK(RawMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWholeFile)->Unit(benchmark::kMillisecond);
