#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include <Orvex.h>
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;

namespace
{
	// Takes the commands materials post and drops them, so a bench measures the main thread's
	// side alone: compare, store and hand over.
	class MaterialBenchSink : public Render::RenderingThreadManager
	{
	public:
		int64_t taken = 0;

		void AddCommand(Core::Command command) override
		{
			++taken;
			benchmark::DoNotOptimize(command);
		}
	};

	struct MaterialBenchEngine
	{
		std::shared_ptr<MaterialBenchSink> sink = std::make_shared<MaterialBenchSink>();
		std::shared_ptr<Render::RenderingThreadManager> saved;

		MaterialBenchEngine()
		{
			saved = GetGameEngine()->renderingmanager;
			GetGameEngine()->renderingmanager = sink;
		}

		~MaterialBenchEngine()
		{
			GetGameEngine()->renderingmanager = saved;
		}
	};
}

// A setter whose value changes every call: one command per call.
static void MaterialSetColorChanging(benchmark::State& state)
{
	MaterialBenchEngine engine;
	auto material = std::make_shared<Material>();
	float value = 0.0f;
	for (auto _ : state)
	{
		value = value > 0.5f ? 0.0f : 1.0f;
		material->SetColor(value, 0.5f, 0.25f, 1.0f);
	}
	state.counters["commands"] = benchmark::Counter(double(engine.sink->taken), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MaterialSetColorChanging);

// The same value again: the comparison alone, no command.
static void MaterialSetColorUnchanged(benchmark::State& state)
{
	MaterialBenchEngine engine;
	auto material = std::make_shared<Material>();
	for (auto _ : state) material->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
	state.counters["commands"] = benchmark::Counter(double(engine.sink->taken), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MaterialSetColorUnchanged);

// Building the 544-byte record of one render material (no device: the upload itself is the
// buffer's copy into its host store, measured by the GPU buffer's own bench).
static void RenderMaterialUpdate(benchmark::State& state)
{
	auto manager = std::make_shared<Render::RenderingThreadManager>();
	auto material = std::make_shared<Render::RenderMaterial>(manager);
	material->metalness = 0.5f;
	for (auto _ : state)
	{
		material->Update();
		benchmark::DoNotOptimize(material->record);
	}
}
BENCHMARK(RenderMaterialUpdate);

// Applying a typical material object without textures: scalars, colours, mapping scale.
static void MaterialReadJson(benchmark::State& state)
{
	MaterialBenchEngine engine;
	auto material = std::make_shared<Material>();
	const nlohmann::json object = nlohmann::json::parse(R"({"color": [0.8, 0.7, 0.6, 1], "emission": [0, 0, 0], "metallic": 0.2, "roughness": 0.7, "transparent": false, "castShadows": true, "mappingScale": [2, 2, 2]})");
	// A family is set, so the reader does not look for the default one each time.
	material->SetShaderFamily(std::make_shared<ShaderFamily>());
	for (auto _ : state)
	{
		material->SetRoughness(1.0f);
		benchmark::DoNotOptimize(material->ReadJson(object, nullptr, 0, WString()));
	}
}
BENCHMARK(MaterialReadJson);
