// Loading and saving a large JSON document through the engine's functions, against the library
// called directly on the same bytes.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Json.h"

namespace
{
	// About 8 MB: a scene-like array of records with numbers, strings, vector texts and nesting.
	const std::filesystem::path& Document()
	{
		// The lambda runs on the first call alone; later calls hand back the same path, so the
		// load and save benchmarks share one file.
		static const std::filesystem::path path = []
		{
			nlohmann::json scene = nlohmann::json::array();
			for (int n = 0; n < 40000; ++n)
			{
				nlohmann::json entity;
				entity["name"] = "Entity " + std::to_string(n);
				// The remainder keeps the suffix at four digits, so the last group stays 12
				// characters long. The ids repeat after 9000 records: n = 0 and n = 9000 both end
				// in 1000.
				entity["uuid"] = "3f2504e0-4f89-11d3-9a0c-0305e82c" + std::to_string(1000 + n % 9000);
				// std::to_string prints a double with six decimals, so n = 3 gives
				// "<Vec3>::0.750000,1.5,-3".
				entity["position"] = "<Vec3>::" + std::to_string(n * 0.25) + ",1.5,-" + std::to_string(n % 97);
				entity["mass"] = n * 0.125;
				entity["flags"] = n;
				entity["visible"] = (n % 3) != 0;
				entity["tags"] = nlohmann::json::array({"static", "lit", std::to_string(n % 11)});
				// Indexing a null value turns it into an object, so both nested levels come into
				// being here.
				entity["components"]["script"]["speed"] = 4.5;
				entity["components"]["script"]["path"] = "Scripts/Objects/Mover.lua";
				scene.push_back(entity);
			}
			// The process id keeps two runs at the same time from writing one file.
			const auto file = std::filesystem::temp_directory_path() / ("orvex-jsonbench-" + std::to_string(getpid()) + ".json");
			// The temporary stream closes at the end of the statement, so the text is on disk
			// before the path is returned.
			std::ofstream(file, std::ios::binary) << scene.dump(1, '\t');
			return file;
		}();
		return path;
	}

	std::u16string Wide(const std::filesystem::path& path)
	{
		return Orvex::Utf8ToUtf16(path.string());
	}

	void EngineLoad(benchmark::State& state)
	{
		const auto path = Wide(Document());
		for (auto _ : state)
		{
			nlohmann::json value = Orvex::LoadJson(path);
			benchmark::DoNotOptimize(value);
		}
		state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(Document())));
	}
	BENCHMARK(EngineLoad)->Unit(benchmark::kMillisecond);

	void RawLoad(benchmark::State& state)
	{
		for (auto _ : state)
		{
			std::ifstream in(Document(), std::ios::binary);
			// Reading is timed along with parsing, since the engine's load also starts from a
			// path.
			const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			nlohmann::json value = nlohmann::json::parse(bytes);
			benchmark::DoNotOptimize(value);
		}
		state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(Document())));
	}
	BENCHMARK(RawLoad)->Unit(benchmark::kMillisecond);

	void EngineSave(benchmark::State& state)
	{
		// Loaded before the loop, so only saving is timed.
		const nlohmann::json value = Orvex::LoadJson(Wide(Document()));
		const auto out = Wide(Document().string() + ".engine");
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(Orvex::SaveJson(value, out));
		}
		std::remove((Document().string() + ".engine").c_str());
	}
	BENCHMARK(EngineSave)->Unit(benchmark::kMillisecond);

	void RawSave(benchmark::State& state)
	{
		const nlohmann::json value = Orvex::LoadJson(Wide(Document()));
		const std::string out = Document().string() + ".raw";
		for (auto _ : state)
		{
			// The stream closes at the end of the iteration, which puts the final flush inside the
			// measured time.
			std::ofstream file(out, std::ios::binary | std::ios::trunc);
			file << value.dump(1, '\t', false, nlohmann::json::error_handler_t::strict);
		}
		std::remove(out.c_str());
	}
	BENCHMARK(RawSave)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// Has to come after the runs, which read this file.
	std::remove(Document().string().c_str());
	return 0;
}
