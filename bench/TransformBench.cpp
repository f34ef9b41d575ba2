// TransformPoint, TransformVector and TransformAABB over a million values, each carried out of one
// space and into another, against Imath's M44f doing the same work: the destination's inverse per
// call, then the value through the source and that inverse.
#include <benchmark/benchmark.h>

#include <ImathBoxAlgo.h>
#include <ImathMatrix.h>

#include <random>
#include <vector>

#include "ImathSpace.h"
#include "Classes/Math/TransformFunctions.h"

using namespace Orvex;

namespace
{
	constexpr std::size_t TransformBenchValues = 1000000;
	// Every value uses a neighbouring pair of spaces, source n % 64 and destination (n + 1) % 64,
	// so the two never share an index. The count has to match what Shared() pushes into ours and
	// theirs.
	constexpr std::size_t TransformBenchSpaces = 64;

	// Parallel arrays: ours[i] and theirs[i] come from one RandomImathSpace call, and points[i],
	// imathpoints[i] and both boxes are built from the same numbers. Pushing to one without its
	// partner would make the two libraries work on different input.
	struct TransformBenchData
	{
		std::vector<Mat4> ours;
		std::vector<Imath::M44f> theirs;
		std::vector<Vec3> points;
		std::vector<Imath::V3f> imathpoints;
		std::vector<Aabb> boxes;
		std::vector<Imath::Box3f> imathboxes;
	};

	const TransformBenchData& Shared()
	{
		// Built once, on the first call. Each benchmark calls Shared() before it enters Run, so
		// the filling stays out of the timed loop.
		static const TransformBenchData data = [] {
			TransformBenchData d;
			std::mt19937 generator(1);
			std::uniform_real_distribution<float> offset(-10, 10), scale(0.5f, 2);
			for (std::size_t n = 0; n < TransformBenchSpaces; ++n)
			{
				const auto [m, r] = OrvexBench::RandomImathSpace(generator);
				d.ours.push_back(m);
				d.theirs.push_back(r);
			}
			for (std::size_t n = 0; n < TransformBenchValues; ++n)
			{
				const Vec3 p(offset(generator), offset(generator), offset(generator));
				d.points.push_back(p);
				d.imathpoints.emplace_back(p.x, p.y, p.z);
				// The scale draws serve as edge lengths here. They are at least 0.5, so max stays
				// above min on every axis and no box is empty or inverted.
				const Aabb box(p, p + Vec3(scale(generator), scale(generator), scale(generator)));
				d.boxes.push_back(box);
				d.imathboxes.emplace_back(Imath::V3f(box.min.x, box.min.y, box.min.z), Imath::V3f(box.max.x, box.max.y, box.max.z));
			}
			return d;
		}();
		return data;
	}

	template <typename F>
	void Run(benchmark::State& state, F&& work)
	{
		for (auto _ : state)
		{
			// The indices wrap with n: value 63 goes from space 63 into space 0, and value 64 from
			// space 0 into space 1.
			for (std::size_t n = 0; n < TransformBenchValues; ++n) work(n, n % TransformBenchSpaces, (n + 1) % TransformBenchSpaces);
		}
		state.SetItemsProcessed(state.iterations() * TransformBenchValues);
	}

	void OursPoint(benchmark::State& state)
	{
		const TransformBenchData& d = Shared();
		Run(state, [&](std::size_t n, std::size_t a, std::size_t b) { benchmark::DoNotOptimize(TransformPoint(d.points[n], d.ours[a], d.ours[b])); });
	}

	void ImathPoint(benchmark::State& state)
	{
		const TransformBenchData& d = Shared();
		Run(state,
			[&](std::size_t n, std::size_t a, std::size_t b)
			{
				Imath::V3f world, out;
				d.theirs[a].multVecMatrix(d.imathpoints[n], world);
				// multVecMatrix applies the translation and divides by w, as a point needs. The
				// inverse is worked out again for each value, although only 64 destinations exist.
				d.theirs[b].inverse().multVecMatrix(world, out);
				benchmark::DoNotOptimize(out);
			});
	}

	void OursVector(benchmark::State& state)
	{
		const TransformBenchData& d = Shared();
		// The points double as direction vectors, so both vector benchmarks read the same input as
		// the point ones.
		Run(state, [&](std::size_t n, std::size_t a, std::size_t b) { benchmark::DoNotOptimize(TransformVector(d.points[n], d.ours[a], d.ours[b])); });
	}

	void ImathVector(benchmark::State& state)
	{
		const TransformBenchData& d = Shared();
		Run(state,
			[&](std::size_t n, std::size_t a, std::size_t b)
			{
				Imath::V3f world, out;
				// multDirMatrix uses only the upper 3x3 part, so translation has no effect on the
				// result.
				d.theirs[a].multDirMatrix(d.imathpoints[n], world);
				d.theirs[b].inverse().multDirMatrix(world, out);
				benchmark::DoNotOptimize(out);
			});
	}

	void OursAABBPrecise(benchmark::State& state)
	{
		const TransformBenchData& d = Shared();
		Run(state, [&](std::size_t n, std::size_t a, std::size_t b) { benchmark::DoNotOptimize(TransformAABB(d.boxes[n], d.ours[a], d.ours[b], true)); });
	}

	void OursAABBFast(benchmark::State& state)
	{
		const TransformBenchData& d = Shared();
		// Only the last argument differs from OursAABBPrecise; boxes and space pairs are the same,
		// so the two timings compare that flag alone.
		Run(state, [&](std::size_t n, std::size_t a, std::size_t b) { benchmark::DoNotOptimize(TransformAABB(d.boxes[n], d.ours[a], d.ours[b], false)); });
	}

	void ImathAABB(benchmark::State& state)
	{
		const TransformBenchData& d = Shared();
		// Imath multiplies row vectors, so the source matrix stands on the left and the
		// destination's inverse on the right. Joining them first means the box is refitted once;
		// going through a world-space box would refit it twice and could enlarge it.
		Run(state,
			[&](std::size_t n, std::size_t a, std::size_t b)
			{ benchmark::DoNotOptimize(Imath::transform(d.imathboxes[n], d.theirs[a] * d.theirs[b].inverse())); });
	}
}

BENCHMARK(OursPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(ImathPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(OursVector)->Unit(benchmark::kMillisecond);
BENCHMARK(ImathVector)->Unit(benchmark::kMillisecond);
BENCHMARK(OursAABBPrecise)->Unit(benchmark::kMillisecond);
BENCHMARK(OursAABBFast)->Unit(benchmark::kMillisecond);
BENCHMARK(ImathAABB)->Unit(benchmark::kMillisecond);
