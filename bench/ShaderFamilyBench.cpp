// Loading a shader family the size of the engine's surface families: both mesh kinds, both alpha
// modes, three primitive kinds, four passes with their animation and transparency variants
// (96 permutations over three modules that the module cache shares), and the cached lookup
// every material makes. Posted commands are counted and dropped, so only the main thread's
// work is measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <Orvex.h>
#include <Classes/Core/GameEngine.h>

using namespace Orvex;

namespace
{
	class ShaderFamilyBenchManager : public Render::RenderingThreadManager
	{
	public:
		int64_t posted = 0;

		void AddCommand(Core::Command command) override
		{
			++posted;
		}
	};

	std::string ShaderFamilyBenchFile()
	{
		const std::string pass = "{\"vertex\": \"Shaders/Test/PushColor.vert.spv\", \"fragment\": \"Shaders/Test/PushColor.frag.spv\", \"animation\": \"Shaders/Test/PushColor.vert.spv\"";
		const std::string passes = "{\"base\": " + pass + ", \"transparency\": \"Shaders/Test/Tint.frag.spv\"}, \"depthPass\": " + pass + "}, \"shadow\": " + pass + "}, \"transparency\": " + pass + "}}";
		const std::string modes = "{\"float\": {\"OPAQUE\": {\"default\": " + passes + ", \"triangles\": " + passes + ", \"quads\": " + passes + "}, \"MASK\": {\"default\": " + passes +
		                          ", \"triangles\": " + passes + ", \"quads\": " + passes + "}}}";
		return "{\"shaderFamily\": {\"static\": " + modes + ", \"dynamic\": " + modes + "}}";
	}

	struct ShaderFamilyBenchSetup
	{
		std::shared_ptr<ShaderFamilyBenchManager> manager = std::make_shared<ShaderFamilyBenchManager>();
		std::shared_ptr<Render::RenderingThreadManager> saved;
		std::filesystem::path path = std::filesystem::temp_directory_path() / ("orvex-family-bench-" + std::to_string(getpid()) + ".json");

		ShaderFamilyBenchSetup()
		{
			SetPrintEnabled(false);
			saved = GetGameEngine()->renderingmanager;
			GetGameEngine()->renderingmanager = manager;
			std::ofstream(path) << ShaderFamilyBenchFile();
		}

		~ShaderFamilyBenchSetup()
		{
			ClearKeepAlive();
			GetGameEngine()->renderingmanager = saved;
			std::filesystem::remove(path);
			SetPrintEnabled(true);
		}
	};
}

static void BM_LoadShaderFamily(benchmark::State& state)
{
	ShaderFamilyBenchSetup setup;
	const WString path(setup.path.string().c_str());
	// The modules stay cached between loads, as the engine's own families keep them.
	auto first = LoadShaderFamily(path, LOAD_UNMANAGED);
	if (!first) state.SkipWithError("the family did not load");
	size_t permutations = first ? first->GetShaders().size() : 0;
	const int64_t before = setup.manager->posted;
	for (auto _ : state)
	{
		auto family = LoadShaderFamily(path, LOAD_UNMANAGED);
		benchmark::DoNotOptimize(family);
		ClearKeepAlive();
	}
	state.counters["permutations"] = double(permutations);
	state.counters["commands"] = benchmark::Counter(double(setup.manager->posted - before) / double(std::max<int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_LoadShaderFamily)->Unit(benchmark::kMicrosecond);

static void BM_CachedShaderFamily(benchmark::State& state)
{
	ShaderFamilyBenchSetup setup;
	const WString path(setup.path.string().c_str());
	auto family = LoadShaderFamily(path, 0);
	if (!family) state.SkipWithError("the family did not load");
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(LoadShaderFamily(path, 0));
		ClearKeepAlive();
	}
}
BENCHMARK(BM_CachedShaderFamily);
