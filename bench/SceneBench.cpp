// Saving and loading a scene of 10,000 entities: 1,000 models, each with a mesh of 1,000 vertices
// and nine pivot kids. Against it: the JSON library dumping and parsing the same document on its
// own, and a raw write and read of the same companion bytes. Saves end with their files synced,
// and so does the raw write.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Classes/Core/GameEngine.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/Scene.h"
#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"

using namespace Orvex;

namespace
{
	// The models are what Scene::entities holds. With nine kids each they make 1,000 + 1,000 * 9 =
	// 10,000 entities.
	constexpr int SCENE_BENCH_MODELS = 1000;
	constexpr int SCENE_BENCH_KIDS = 9;
	constexpr int SCENE_BENCH_VERTICES = 1000;

	// Called once the scene is built and after each loaded world is dropped, both outside a timed
	// section, so that commands those steps left with the two managers are submitted there and not
	// during a measurement.
	void SceneBenchDrain()
	{
		Core::GameEngine* engine = GetGameEngine();
		engine->renderingmanager->Submit();
		engine->cullingmanager->Submit();
	}

	// The whole file in one read.
	std::string SceneBenchRead(const std::filesystem::path& path)
	{
		// The string gets its full size first, so the read below must fill it exactly. A missing
		// file throws here, before fopen is reached.
		std::string bytes(std::filesystem::file_size(path), '\0');
		std::FILE* file = std::fopen(path.c_str(), "rb");
		if (file == nullptr || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
		std::fclose(file);
		return bytes;
	}

	// The scene, saved once into a folder of its own that goes when the program ends.
	struct SceneBenchData
	{
		std::filesystem::path folder;
		// Declared before the scene, so at exit the scene's references go first and the world's
		// after them.
		std::shared_ptr<World> world;
		std::shared_ptr<Scene> scene;
		// The bytes of scene.json and scene.bin as first saved. The raw benchmarks work from them,
		// and the throughput figures use their sizes.
		std::string document;
		std::string companion;

		SceneBenchData()
		{
			SetPrintEnabled(false);
			Core::GameEngine* engine = GetGameEngine();
			// Set before the world exists, so everything built below is already created in this
			// mode.
			engine->renderingmanager->singlethreaded = true;
			engine->cullingmanager->singlethreaded = true;
			std::string pattern = (std::filesystem::temp_directory_path() / "SceneBench-XXXXXX").string();
			// mkdtemp replaces the six X's in place, which is why the pattern is a writable
			// string; afterwards it holds the folder's real path.
			if (mkdtemp(pattern.data()) == nullptr) std::abort();
			folder = pattern;
			world = CreateWorld();
			scene = std::make_shared<Scene>();
			for (int m = 0; m < SCENE_BENCH_MODELS; ++m)
			{
				std::vector<Vertex> vertices(SCENE_BENCH_VERTICES);
				for (int v = 0; v < SCENE_BENCH_VERTICES; ++v)
				{
					// A number that runs on across the meshes, so no two vertices share a
					// position: model 2, vertex 5 gives 2005 and the position (2005, 1002.5,
					// -2005). The largest, 999,999, is still exact in a float.
					const float f = float(m * SCENE_BENCH_VERTICES + v);
					vertices[size_t(v)].position = Vec3(f, f * 0.5f, -f);
					vertices[size_t(v)].texcoords = Vec4(f * 0.001f, f * 0.002f, 0.0f, 0.0f);
				}
				std::vector<uint32_t> indices;
				// Each vertex starts a triangle with the next two: (0,1,2), (1,2,3) up to
				// (997,998,999), so 998 triangles and 2,994 indices.
				for (uint32_t v = 0; v + 2 < uint32_t(SCENE_BENCH_VERTICES); ++v) indices.insert(indices.end(), {v, v + 1, v + 2});
				auto model = CreateModel(world);
				model->AddMesh(CreateMesh(3, vertices, indices), 0);
				model->SetPosition(float(m), 0.0f, float(m) * 0.25f);
				for (int k = 0; k < SCENE_BENCH_KIDS; ++k)
				{
					auto kid = CreatePivot(world);
					kid->SetParent(model);
					kid->SetPosition(0.1f * float(k), 1.0f, 0.0f);
				}
				// Only the model is listed. Its kids are attached through SetParent, which is why
				// SceneLoad expects 1,000 entries and not 10,000.
				scene->entities.push_back(model);
			}
			SceneBenchDrain();
			// One save writes both scene.json and scene.bin, which are read back below. Without
			// them no benchmark here has its input, so a failure ends the program.
			if (!scene->Save(Path("scene.json"))) std::abort();
			document = SceneBenchRead(folder / "scene.json");
			companion = SceneBenchRead(folder / "scene.bin");
		}

		~SceneBenchData()
		{
			std::error_code ignored;
			// The overload with an error code reports a failure instead of throwing, since an
			// exception leaving a destructor would end the program.
			std::filesystem::remove_all(folder, ignored);
		}

		WString Path(const char* name) const
		{
			return Utf8ToUtf16((folder / name).string());
		}
	};

	// Built on the first call, which each benchmark makes before its timed loop, and then shared
	// by all later runs, so the costly setup is paid once and not measured.
	SceneBenchData& SceneBenchShared()
	{
		static SceneBenchData data;
		return data;
	}

	// Counts both files for each iteration, so the rate covers the whole saved scene and not just
	// its JSON half.
	void SceneBenchCounters(benchmark::State& state, const SceneBenchData& data)
	{
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.document.size() + data.companion.size()));
		state.counters["documentMB"] = double(data.document.size()) / 1e6;
		state.counters["companionMB"] = double(data.companion.size()) / 1e6;
	}

	void SceneSave(benchmark::State& state)
	{
		SceneBenchData& data = SceneBenchShared();
		for (auto _ : state)
		{
			// Saved under another name, so scene.json, which the load and parse benchmarks read,
			// stays as the setup wrote it.
			if (!data.scene->Save(data.Path("saved.json"))) state.SkipWithError("save failed");
		}
		SceneBenchCounters(state, data);
	}
	// Wall-clock time, because waiting for the disk to sync uses hardly any CPU time and would
	// otherwise be missing from the result.
	BENCHMARK(SceneSave)->Unit(benchmark::kMillisecond)->UseRealTime();

	void SceneLoad(benchmark::State& state)
	{
		SceneBenchData& data = SceneBenchShared();
		const WString path = data.Path("scene.json");
		for (auto _ : state)
		{
			// Each load gets an empty world of its own, and making it is left out of the time.
			state.PauseTiming();
			auto world = CreateWorld();
			state.ResumeTiming();
			auto scene = LoadScene(world, path);
			if (!scene || scene->entities.size() != size_t(SCENE_BENCH_MODELS)) state.SkipWithError("load failed");
			state.PauseTiming();
			// The loaded scene and its world are released and drained with the clock stopped, so
			// only loading is measured and the next iteration doesn't carry this one's leftovers.
			scene.reset();
			world.reset();
			SceneBenchDrain();
			state.ResumeTiming();
		}
		SceneBenchCounters(state, data);
	}
	BENCHMARK(SceneLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

	// The library on its own: the same document dumped as scenes are (one TAB a level) and written.
	void SceneJsonDumpAndWrite(benchmark::State& state)
	{
		SceneBenchData& data = SceneBenchShared();
		// Parsed once ahead of the loop, so the iterations measure only the dump and the write.
		const nlohmann::json document = nlohmann::json::parse(data.document);
		const std::string path = (data.folder / "dumped.json").string();
		for (auto _ : state)
		{
			const std::string text = document.dump(1, '\t');
			std::FILE* file = std::fopen(path.c_str(), "wb");
			std::fwrite(text.data(), 1, text.size(), file);
			// The order matters: fflush hands the stdio buffer to the kernel, and fsync then
			// forces it to disk. Synced first, the file could still lack the buffered bytes.
			std::fflush(file);
			fsync(fileno(file));
			std::fclose(file);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.document.size()));
	}
	BENCHMARK(SceneJsonDumpAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

	void SceneJsonReadAndParse(benchmark::State& state)
	{
		SceneBenchData& data = SceneBenchShared();
		const auto path = data.folder / "scene.json";
		for (auto _ : state)
		{
			nlohmann::json document = nlohmann::json::parse(SceneBenchRead(path));
			benchmark::DoNotOptimize(document.size());
			// Freed untimed, as the loaded scene is.
			state.PauseTiming();
			// Assigning null frees the whole tree at this point. Left to the end of the scope, it
			// would be freed after the clock is running again.
			document = nullptr;
			state.ResumeTiming();
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.document.size()));
	}
	BENCHMARK(SceneJsonReadAndParse)->Unit(benchmark::kMillisecond)->UseRealTime();

	void SceneCompanionRawWrite(benchmark::State& state)
	{
		SceneBenchData& data = SceneBenchShared();
		const std::string path = (data.folder / "raw.bin").string();
		for (auto _ : state)
		{
			std::FILE* file = std::fopen(path.c_str(), "wb");
			// Only the companion's bytes are written, with no conversion, which gives the floor
			// for the binary share of a save.
			std::fwrite(data.companion.data(), 1, data.companion.size(), file);
			std::fflush(file);
			fsync(fileno(file));
			std::fclose(file);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.companion.size()));
	}
	BENCHMARK(SceneCompanionRawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

	void SceneCompanionRawRead(benchmark::State& state)
	{
		SceneBenchData& data = SceneBenchShared();
		const std::string path = (data.folder / "scene.bin").string();
		// Allocated once and reused, so unlike SceneBenchRead the loop pays for no allocation or
		// zero fill.
		std::vector<char> bytes(data.companion.size());
		for (auto _ : state)
		{
			std::FILE* file = std::fopen(path.c_str(), "rb");
			const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
			std::fclose(file);
			benchmark::DoNotOptimize(read);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.companion.size()));
	}
	BENCHMARK(SceneCompanionRawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
}
