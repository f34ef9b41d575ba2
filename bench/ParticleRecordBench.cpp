// The render thread's share of one particle update of a 10,000-particle emitter: the new list
// arrives (a copy, as a posted command carries it) and the record is packed, the particle
// matrices copied behind the node's own block. Against it, the floor: the same two copies of
// 640,000 bytes with memcpy. No device is needed; the record goes nowhere.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <Orvex.h>
#include "Classes/Rendering/Render/RenderEmitter.h"
#include "Classes/Rendering/Render/RenderParticleSystem.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	constexpr int32_t PARTICLES = 10'000;

	std::vector<Mat4> BenchParticles()
	{
		std::vector<Mat4> particles(PARTICLES);
		for (int32_t n = 0; n < PARTICLES; ++n) particles[std::size_t(n)].t = Vec4(float(n), 0.0f, 0.0f, 1.0f);
		return particles;
	}

	void EmitterUpdate(benchmark::State& state)
	{
		const auto particles = BenchParticles();
		auto emitter = std::make_shared<RenderEmitter>(PARTICLES);
		for (auto _ : state)
		{
			emitter->SetParticles(particles);
			emitter->UpdateRecord();
			benchmark::DoNotOptimize(emitter->record.data());
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * PARTICLES * int64_t(sizeof(Mat4)));
	}
	BENCHMARK(EmitterUpdate);

	void ParticleSystemBlock(benchmark::State& state)
	{
		const auto particles = BenchParticles();
		auto system = std::make_shared<RenderParticleSystem>(PARTICLES);
		for (auto _ : state)
		{
			system->SetParticleBlock(std::make_shared<std::vector<Mat4>>(particles));
			system->UpdateRecord();
			benchmark::DoNotOptimize(system->record.data());
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * PARTICLES * int64_t(sizeof(Mat4)));
	}
	BENCHMARK(ParticleSystemBlock);

	void CopyFloor(benchmark::State& state)
	{
		const auto particles = BenchParticles();
		std::vector<Mat4> arrived(PARTICLES);
		std::vector<float> record(std::size_t(PARTICLES + 1) * 16);
		for (auto _ : state)
		{
			std::memcpy(arrived.data(), particles.data(), particles.size() * sizeof(Mat4));
			std::memcpy(&record[16], arrived.data(), arrived.size() * sizeof(Mat4));
			benchmark::DoNotOptimize(record.data());
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * PARTICLES * int64_t(sizeof(Mat4)));
	}
	BENCHMARK(CopyFloor);
}
