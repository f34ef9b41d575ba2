// Loading a level of 5,000 brushes: the legacy binary map (records read, every brush built and the
// static ones merged into one model per setting and material) against the same level saved by the
// engine as a JSON scene with its binary companion and loaded again (the merged model's meshes come
// back whole; the brushes come back as plain entities, since scene documents carry no brush
// geometry). The brushes are unit boxes on a 50 x 100 grid in two materials, every tenth kept apart
// by its flags.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <Classes/Core/GameEngine.h>
#include <Classes/Core/Unicode.h>
#include <Classes/Entities/Scene.h>
#include <Classes/Entities/World.h>
#include <Classes/Files/Print.h>
#include <Classes/Rendering/Culling/CullingThreadManager.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

#include "../Tests/Support/LegacySceneWriter.h"

namespace
{
	namespace fs = std::filesystem;

	struct LegacySceneBenchFiles
	{
		fs::path dir;
		std::string map;
		std::string json;

		LegacySceneBenchFiles()
		{
			std::string pattern = (fs::temp_directory_path() / "LegacySceneBench-XXXXXX").string();
			if (mkdtemp(pattern.data()) == nullptr) std::abort();
			dir = pattern;
			std::ofstream(dir / "stone.mat") << "diffuse=0.6,0.6,0.6,1\n";
			std::ofstream(dir / "brick.mat") << "diffuse=0.7,0.3,0.2,1\n";
			Orvex::Testing::LegacySceneFile file;
			file.version = 43;
			for (int n = 0; n < 5000; ++n)
			{
				Orvex::Testing::LegacyEntityRecord record;
				record.kind = 13;
				record.id = n + 1;
				record.flags = n % 10 == 9 ? 3 : 1;
				const float x = float(n % 50) * 2.0f, z = float(n / 50) * 2.0f;
				for (int c = 0; c < 8; ++c) record.brush.vertices.push_back({x + float(c & 1), float((c >> 1) & 1), z + float((c >> 2) & 1)});
				const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
				for (const auto& corners : faces)
				{
					Orvex::Testing::LegacyFaceRecord face;
					for (int corner : corners) face.corners.push_back({corner});
					face.uplane[0] = 1.0f;
					face.vplane[2] = 1.0f;
					face.material = (dir / (n % 2 == 0 ? "stone.mat" : "brick.mat")).string();
					record.brush.faces.push_back(face);
				}
				file.records.push_back(record);
			}
			map = (dir / "level.map").string();
			std::ofstream(map, std::ios::binary) << file.Build();
			json = (dir / "level.json").string();
			auto world = Orvex::CreateWorld();
			auto scene = Orvex::LoadScene(world, Orvex::Utf8ToUtf16(map));
			if (!scene || !world->Save(Orvex::Utf8ToUtf16(json))) std::abort();
		}

		~LegacySceneBenchFiles()
		{
			std::error_code ignored;
			fs::remove_all(dir, ignored);
		}
	};

	LegacySceneBenchFiles& LegacySceneBenchSetUp()
	{
		static const bool started = [] {
			Orvex::SetPrintEnabled(false);
			Orvex::Core::GameEngine* engine = Orvex::GetGameEngine();
			engine->renderingmanager->singlethreaded = true;
			engine->cullingmanager->singlethreaded = true;
			return true;
		}();
		(void)started;
		static LegacySceneBenchFiles files;
		return files;
	}

	void LegacySceneBenchLoad(benchmark::State& state, const std::string& path)
	{
		Orvex::Core::GameEngine* engine = Orvex::GetGameEngine();
		for (auto _ : state)
		{
			auto world = Orvex::CreateWorld();
			auto scene = Orvex::LoadScene(world, Orvex::Utf8ToUtf16(path));
			if (!scene) state.SkipWithError("load failed");
			benchmark::DoNotOptimize(scene);
			state.PauseTiming();
			scene.reset();
			world.reset();
			engine->changedmeshes.clear();
			engine->renderingmanager->Submit();
			engine->cullingmanager->Submit();
			state.ResumeTiming();
		}
	}

	void BM_LegacyMapOf5000Brushes(benchmark::State& state)
	{
		LegacySceneBenchLoad(state, LegacySceneBenchSetUp().map);
	}

	void BM_JsonSceneOfTheSameLevel(benchmark::State& state)
	{
		LegacySceneBenchLoad(state, LegacySceneBenchSetUp().json);
	}
}

BENCHMARK(BM_LegacyMapOf5000Brushes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSceneOfTheSameLevel)->Unit(benchmark::kMillisecond);
