// Sphere sweeps against a large triangle mesh: the engine's own mesh collider against the 3-D
// kit's bounding-volume mesh shape swept by its sphere shape, on the same terrain and segments.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Classes/Core/PickInfo.h"
#include "Classes/Models/Vertex.h"
#include "Classes/Physics/MeshCollider.h"

using namespace Orvex;

namespace
{
	// 317 x 317 cells of rolling ground, two triangles each: 200,978 triangles.
	constexpr int MeshColliderBenchCells = 317;
	// Sweeps in one iteration, so the time shown is for 100,000 of them together.
	constexpr int MeshColliderBenchSweeps = 100000;

	struct MeshColliderBenchTerrain
	{
		std::vector<Vertex> vertices;
		std::vector<uint32_t> indices;
		// Start and end of each sweep: from above the ground to below it, drifting a little.
		std::vector<Vec3> starts, ends;

		// Makes 318 * 318 = 101,124 vertices, then the indices, then the sweeps, all from
		// constants and a fixed seed, so the hit counts can be compared between runs.
		MeshColliderBenchTerrain()
		{
			const int n = MeshColliderBenchCells;
			for (int z = 0; z <= n; ++z)
			{
				for (int x = 0; x <= n; ++x)
				{
					Vertex v;
					// The height stays within -3 and 3, which the start and end heights of the
					// sweeps rely on.
					v.position = Vec3(float(x), 3.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f), float(z));
					vertices.push_back(v);
				}
			}
			for (int z = 0; z < n; ++z)
			{
				for (int x = 0; x < n; ++x)
				{
					// With 318 vertices to a row, the cell at x = 2, z = 1 has a = 320, b = 321, c
					// = 638 and d = 639, giving the triangles 320, 638, 321 and 321, 638, 639.
					const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
					indices.insert(indices.end(), {a, c, b, b, c, d});
				}
			}
			std::mt19937 random(11);
			// Starts keep 1 away from the border and drift by at most 0.5, so the ends still lie
			// over the ground, between 0.5 and 316.5.
			std::uniform_real_distribution<float> across(1.0f, float(n) - 1.0f), drift(-0.5f, 0.5f);
			for (int s = 0; s < MeshColliderBenchSweeps; ++s)
			{
				const Vec3 start(across(random), 8.0f, across(random));
				starts.push_back(start);
				// From y = 8 down to y = -8: a sphere of radius 0.5 begins clear above the highest
				// ground and ends clear below the lowest, so the path has to cross the surface.
				ends.push_back(start + Vec3(drift(random), -16.0f, drift(random)));
			}
		}
	};

	const MeshColliderBenchTerrain& MeshColliderBenchData()
	{
		static const MeshColliderBenchTerrain terrain;
		return terrain;
	}

	void MeshColliderSweeps(benchmark::State& state)
	{
		const auto& terrain = MeshColliderBenchData();
		MeshCollider collider;
		// Built once ahead of the loop, so the sweeps are timed without the building.
		collider.Build(terrain.vertices, terrain.indices, 3);
		int64_t hits = 0;
		for (auto _ : state)
		{
			for (size_t s = 0; s < terrain.starts.size(); ++s)
			{
				// A new one for each sweep, so nothing found by the last sweep carries over.
				PickInfo pick;
				hits += collider.Pick(terrain.starts[s], terrain.ends[s], 0.5f, true, pick) ? 1 : 0;
			}
		}
		// Hits for one iteration, at most 100,000. Set beside the same counter of the other
		// benchmark, it shows whether the two agree on what was struck.
		state.counters["hits"] = double(hits) / double(state.iterations());
		state.SetItemsProcessed(state.iterations() * int64_t(terrain.starts.size()));
	}
	BENCHMARK(MeshColliderSweeps)->Unit(benchmark::kMillisecond);

	void MeshColliderKitSweeps(benchmark::State& state)
	{
		const auto& terrain = MeshColliderBenchData();
		btTriangleMesh mesh;
		for (size_t i = 0; i < terrain.indices.size(); i += 3)
		{
			const Vec3& a = terrain.vertices[terrain.indices[i]].position;
			const Vec3& b = terrain.vertices[terrain.indices[i + 1]].position;
			const Vec3& c = terrain.vertices[terrain.indices[i + 2]].position;
			mesh.addTriangle(btVector3(a.x, a.y, a.z), btVector3(b.x, b.y, b.z), btVector3(c.x, c.y, c.z));
		}
		// The shape refers to the triangle mesh and does not copy it, so mesh must be declared
		// first and outlive it. The flag asks for quantized bounds in the tree, which is built
		// here, outside the timing.
		btBvhTriangleMeshShape shape(&mesh, true);
		btSphereShape sphere(0.5f);
		btCollisionObject ground;
		ground.setCollisionShape(&shape);
		ground.setWorldTransform(btTransform::getIdentity());
		int64_t hits = 0;
		for (auto _ : state)
		{
			for (size_t s = 0; s < terrain.starts.size(); ++s)
			{
				const Vec3& p = terrain.starts[s];
				const Vec3& q = terrain.ends[s];
				// Both ends have the identity rotation, so the sphere only moves in a straight
				// line.
				btTransform from(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
				btTransform to(btQuaternion::getIdentity(), btVector3(q.x, q.y, q.z));
				// The callback keeps the closest fraction found so far, starting at 1, and hasHit
				// reports whether it fell below that. Reusing one would let an earlier hit hide
				// later ones.
				btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
				// Tests this one object directly, so no collision world or broad phase adds to the
				// time.
				btCollisionWorld::objectQuerySingle(&sphere, from, to, &ground, &shape, ground.getWorldTransform(), result, 0.0f);
				hits += result.hasHit() ? 1 : 0;
			}
		}
		state.counters["hits"] = double(hits) / double(state.iterations());
		state.SetItemsProcessed(state.iterations() * int64_t(terrain.starts.size()));
	}
	BENCHMARK(MeshColliderKitSweeps)->Unit(benchmark::kMillisecond);
}
