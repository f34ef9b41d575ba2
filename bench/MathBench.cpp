// Matrix products, inverses and quaternion slerp over the same data, against Imath's M44f and Quatf.
// Imath's row vectors transform as ours do, with the operands of a product swapped.
#include <benchmark/benchmark.h>

#include <ImathMatrix.h>
#include <ImathQuat.h>

#include <random>
#include <vector>

#include "ImathSpace.h"
#include "Classes/Math/Mat4.h"

using namespace Orvex;

namespace
{
	// A pass pairs entry n with entry (n + 1) % Count, so the last one, 1023, wraps to 0 and a
	// pass makes exactly 1024 results.
	constexpr std::size_t Count = 1024;

	// The four vectors run in parallel: index n holds the same transform in ours and theirs, and
	// the same rotation in quats and imathquats. An entry added to one has to be added to its
	// partner too, or the two libraries would be timed on different input.
	struct Data
	{
		std::vector<Mat4> ours;
		std::vector<Imath::M44f> theirs;
		std::vector<Quat> quats;
		std::vector<Imath::Quatf> imathquats;
	};

	const Data& Shared()
	{
		// Built by whichever benchmark asks first and then kept. The benchmarks call this ahead of
		// their timed loop, so the building is not measured.
		static const Data data = [] {
			Data d;
			// The fixed seed gives the same sequence on each run. RandomImathSpace draws from this
			// generator too, so an added or removed draw changes the entries that follow.
			std::mt19937 generator(1);
			std::uniform_real_distribution<float> angle(-180, 180), offset(-10, 10), scale(0.5f, 2);
			for (std::size_t n = 0; n < Count; ++n)
			{
				const auto [m, r] = OrvexBench::RandomImathSpace(generator);
				d.ours.push_back(m);
				d.theirs.push_back(r);
				const Quat q(Vec3(angle(generator), angle(generator), angle(generator)));
				d.quats.push_back(q);
				// Imath's quaternion is copied from q's components, real part first, instead of
				// being made from the angles again, so no difference in angle conventions can slip
				// in.
				d.imathquats.emplace_back(q.w, q.x, q.y, q.z);
			}
			return d;
		}();
		return data;
	}

	void OursMultiply(benchmark::State& state)
	{
		const Data& d = Shared();
		// Allocated before the loop, so that only the arithmetic and the stores are timed.
		std::vector<Mat4> out(Count);
		for (auto _ : state)
		{
			for (std::size_t n = 0; n < Count; ++n) out[n] = d.ours[n] * d.ours[(n + 1) % Count];
			// Makes the results count as used; without it the compiler could drop the products.
			benchmark::DoNotOptimize(out.data());
		}
		// One item is one product, so the reported rate is products per second and not passes over
		// the data.
		state.SetItemsProcessed(state.iterations() * Count);
	}

	void ImathMultiply(benchmark::State& state)
	{
		const Data& d = Shared();
		std::vector<Imath::M44f> out(Count);
		for (auto _ : state)
		{
			// For n = 0 this is theirs[1] * theirs[0], the counterpart of ours[0] * ours[1].
			for (std::size_t n = 0; n < Count; ++n) out[n] = d.theirs[(n + 1) % Count] * d.theirs[n];
			benchmark::DoNotOptimize(out.data());
		}
		state.SetItemsProcessed(state.iterations() * Count);
	}

	void OursInverse(benchmark::State& state)
	{
		const Data& d = Shared();
		std::vector<Mat4> out(Count);
		for (auto _ : state)
		{
			for (std::size_t n = 0; n < Count; ++n) out[n] = d.ours[n].Inverse();
			benchmark::DoNotOptimize(out.data());
		}
		state.SetItemsProcessed(state.iterations() * Count);
	}

	// Imath's general inverse (its default, which handles projective matrices too).
	void ImathInverse(benchmark::State& state)
	{
		const Data& d = Shared();
		std::vector<Imath::M44f> out(Count);
		for (auto _ : state)
		{
			for (std::size_t n = 0; n < Count; ++n) out[n] = d.theirs[n].inverse();
			benchmark::DoNotOptimize(out.data());
		}
		state.SetItemsProcessed(state.iterations() * Count);
	}

	void OursSlerp(benchmark::State& state)
	{
		const Data& d = Shared();
		std::vector<Quat> out(Count);
		for (auto _ : state)
		{
			for (std::size_t n = 0; n < Count; ++n) out[n] = d.quats[n].Slerp(d.quats[(n + 1) % Count], 0.3f);
			benchmark::DoNotOptimize(out.data());
		}
		state.SetItemsProcessed(state.iterations() * Count);
	}

	void ImathSlerp(benchmark::State& state)
	{
		const Data& d = Shared();
		std::vector<Imath::Quatf> out(Count);
		for (auto _ : state)
		{
			// slerpShortestArc negates the second quaternion when the dot product of the two is
			// negative, so the blend takes the shorter way round.
			for (std::size_t n = 0; n < Count; ++n) out[n] = Imath::slerpShortestArc(d.imathquats[n], d.imathquats[(n + 1) % Count], 0.3f);
			benchmark::DoNotOptimize(out.data());
		}
		state.SetItemsProcessed(state.iterations() * Count);
	}
}

BENCHMARK(OursMultiply);
BENCHMARK(ImathMultiply);
BENCHMARK(OursInverse);
BENCHMARK(ImathInverse);
BENCHMARK(OursSlerp);
BENCHMARK(ImathSlerp);
