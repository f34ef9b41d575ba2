// Reading a large file of typed values value by value: through a file stream and a memory stream,
// against the same reads done with raw fread and memcpy, and with a bare checked cursor over the
// same memory (what a memory stream's typed read would cost without the stream around it).
#include <benchmark/benchmark.h>

#include <bit>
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

	// A pointer, a size and a position: every value is checked against the end before it is
	// copied out, and answers 0 without moving when it does not fit, as a memory stream does.
	class Cursor
	{
		const uint8_t* data;
		std::size_t size;
		std::size_t position = 0;

		template <typename T>
		T Take()
		{
			T value = 0;
			if (size - position < sizeof(T)) return value;
			std::memcpy(&value, data + position, sizeof(T));
			position += sizeof(T);
			return value;
		}

	public:
		Cursor(const void* data, std::size_t size) : data(static_cast<const uint8_t*>(data)), size(size) {}

		int32_t ReadInt() { return Take<int32_t>(); }
		float ReadFloat() { return Take<float>(); }
		double ReadDouble() { return Take<double>(); }
		uint16_t ReadShort() { return Take<uint16_t>(); }
		uint8_t ReadByte() { return Take<uint8_t>(); }
	};

	// Every reader folds its values into an integer checksum of their bits: a floating-point sum
	// kept across the stream's calls lives in memory (no vector register survives a call), and its
	// chain of dependent adds would be measured instead of the reads.
	uint64_t Fold(int32_t n, float f, double d, uint16_t s, uint8_t b)
	{
		return static_cast<uint32_t>(n) + std::bit_cast<uint32_t>(f) + std::bit_cast<uint64_t>(d) + s + b;
	}

	template <typename Reader>
	uint64_t ReadRecords(Reader& reader)
	{
		uint64_t sum = 0;
		for (std::size_t i = 0; i < Records; ++i)
		{
			const int32_t n = reader.ReadInt();
			const float f = reader.ReadFloat();
			const double d = reader.ReadDouble();
			const uint16_t s = reader.ReadShort();
			const uint8_t b = reader.ReadByte();
			sum += Fold(n, f, d, s, b);
			// Keeps the compiler from merging the checks of several records into one, for every reader alike.
			benchmark::DoNotOptimize(i);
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
			uint64_t sum = 0;
			for (std::size_t i = 0; i < Records; ++i)
			{
				int32_t n;
				float f;
				double d;
				uint16_t s;
				uint8_t b;
				if (std::fread(&n, 4, 1, file) != 1 || std::fread(&f, 4, 1, file) != 1 || std::fread(&d, 8, 1, file) != 1 || std::fread(&s, 2, 1, file) != 1 || std::fread(&b, 1, 1, file) != 1) break;
				sum += Fold(n, f, d, s, b);
			}
			std::fclose(file);
			benchmark::DoNotOptimize(sum);
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}

	// Through the Stream interface, as a loader handed any stream reads it.
	void MemoryStream(benchmark::State& state)
	{
		auto buffer = LoadBuffer(WidePath());
		for (auto _ : state)
		{
			auto stream = CreateBufferStream(buffer, u"bench");
			benchmark::DoNotOptimize(ReadRecords(static_cast<Stream&>(*stream)));
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}

	// Through the BufferStream that CreateBufferStream returns, as code parsing memory it made reads it.
	void MemoryStreamDirect(benchmark::State& state)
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
			uint64_t sum = 0;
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
				sum += Fold(n, f, d, s, b);
			}
			benchmark::DoNotOptimize(sum);
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordSize * Records));
	}

	void RawCursor(benchmark::State& state)
	{
		auto buffer = LoadBuffer(WidePath());
		for (auto _ : state)
		{
			Cursor cursor(buffer->GetData(), buffer->GetSize());
			benchmark::DoNotOptimize(ReadRecords(cursor));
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
BENCHMARK(MemoryStreamDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(RawMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(RawCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWholeFile)->Unit(benchmark::kMillisecond);
