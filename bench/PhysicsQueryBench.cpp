#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Platform/Physics/Kit3D.h"

using namespace Orvex;
using Kit = Platform::Kit3D;

namespace
{
	// Rolling hills over a square grid of size x size vertices, one unit apart.
	std::vector<uint16_t> PhysicsQueryHills(int size)
	{
		std::vector<uint16_t> heights(size_t(size) * size_t(size));
		for (int z = 0; z < size; ++z)
		{
			for (int x = 0; x < size; ++x) heights[size_t(z) * size_t(size) + size_t(x)] = uint16_t(30000 + 20000 * std::sin(x * 0.05f) * std::cos(z * 0.07f));
		}
		return heights;
	}

	// Points a few units above the surface, anywhere over it.
	std::vector<Vec3> PhysicsQueryPoints(float extent)
	{
		std::mt19937 random(7);
		std::uniform_real_distribution<float> across(0.0f, extent), up(0.0f, 10.0f);
		std::vector<Vec3> points(256);
		for (Vec3& p : points) p = Vec3(across(random), 30.0f + 20.0f + up(random), across(random));
		return points;
	}

	void PhysicsQueryClosest(benchmark::State& state, const std::shared_ptr<Kit::Collision>& shape, float extent)
	{
		const std::vector<Vec3> points = PhysicsQueryPoints(extent);
		size_t n = 0;
		Vec3 closest, normal;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(shape->ClosestPoint(Mat4(), points[n++ % points.size()], closest, normal));
		}
	}

	// The closest point on a height field of size x size vertices (elevation 0.001 a step).
	void HeightFieldClosestPoint(benchmark::State& state)
	{
		const int size = int(state.range(0));
		const auto field = Kit::Collision::HeightField(size, size, PhysicsQueryHills(size), {}, 0.001f, Vec2(1, 1));
		PhysicsQueryClosest(state, field, float(size - 1));
	}
	BENCHMARK(HeightFieldClosestPoint)->Arg(65)->Arg(257)->Arg(1025)->Unit(benchmark::kMicrosecond);

	// The same surface as a mesh built face by face.
	void MeshClosestPoint(benchmark::State& state)
	{
		const int size = int(state.range(0));
		const std::vector<uint16_t> heights = PhysicsQueryHills(size);
		auto at = [&](int x, int z) { return Vec3(float(x), heights[size_t(z) * size_t(size) + size_t(x)] * 0.001f, float(z)); };
		Kit::TreeBuilder builder;
		for (int z = 0; z + 1 < size; ++z)
		{
			for (int x = 0; x + 1 < size; ++x)
			{
				const Vec3 quad[] = {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z)};
				builder.AddFace(quad, 4, 0);
			}
		}
		PhysicsQueryClosest(state, builder.End(true), float(size - 1));
	}
	BENCHMARK(MeshClosestPoint)->Arg(65)->Arg(257)->Unit(benchmark::kMicrosecond);
}
