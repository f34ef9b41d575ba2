// The upload of a mesh: Mesh::Submit packing 1,000,000 triangles and ordering their indices for the
// vertex cache, against the least that job takes: a loop that copies positions and texture
// coordinates into GPU vertices plus the same cache ordering called directly.
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <Classes/Core/Command.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Rendering/Render/GPUGeometry.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;

namespace
{
	// Runs nothing: the posted geometry is dropped with its command.
	class MeshBenchManager : public Render::RenderingThreadManager
	{
	public:
		// The command comes by value, so its share of whatever it owns is let go with the call,
		// and nothing piles up over the iterations.
		void AddCommand(Core::Command) override
		{
		}
	};

	// 1000 * 500 squares of two triangles make the 1,000,000 triangles; the corners number 1001 *
	// 501 = 501,501.
	constexpr uint32_t MeshBenchColumns = 1000;
	constexpr uint32_t MeshBenchRows = 500;

	// A grid of 1000 by 500 squares, two triangles each, with normals, tangents and two bones.
	std::shared_ptr<Mesh> MeshBenchGrid()
	{
		std::vector<Vertex> vertices;
		vertices.reserve(std::size_t(MeshBenchColumns + 1) * (MeshBenchRows + 1));
		for (uint32_t row = 0; row <= MeshBenchRows; ++row)
		{
			for (uint32_t column = 0; column <= MeshBenchColumns; ++column)
			{
				// The coordinates pass 1 and go up to 1000 / 64 = 15.625 across and 500 / 64 =
				// 7.8125 down.
				Vertex vertex(Vec3(float(column), 0.0f, float(row)), Vec3(0.0f, 1.0f, 0.0f), Vec2(float(column) / 64.0f, float(row) / 64.0f), 1.0f);
				vertex.tangent = Vec3(1.0f, 0.0f, 0.0f);
				// The two weights add up to 1, and the second one needs its own bone index, set on
				// the next line.
				vertex.boneweights = Vec4(0.75f, 0.25f, 0.0f, 0.0f);
				vertex.boneindices[1] = 1;
				vertices.push_back(vertex);
			}
		}
		std::vector<uint32_t> indices;
		indices.reserve(std::size_t(MeshBenchColumns) * MeshBenchRows * 6);
		for (uint32_t row = 0; row < MeshBenchRows; ++row)
		{
			for (uint32_t column = 0; column < MeshBenchColumns; ++column)
			{
				// A row holds one corner more than it has squares, hence the stride of 1001. Row
				// 2, column 3 gives corner 2005 and the triangles 2005, 3006, 2006 and 2006, 3006,
				// 3007. Both wind the same way, and their cross product points along +y like the
				// normals.
				const uint32_t corner = row * (MeshBenchColumns + 1) + column;
				indices.insert(indices.end(), {corner, corner + MeshBenchColumns + 1, corner + 1, corner + 1, corner + MeshBenchColumns + 1, corner + MeshBenchColumns + 2});
			}
		}
		return CreateMesh(3, vertices, indices);
	}

	void MeshBenchSubmit(benchmark::State& state)
	{
		auto* engine = GetGameEngine();
		const auto saved = engine->renderingmanager;
		// Swapped in before the mesh is made, so commands posted from here on, in the set-up as
		// well as in the loop, end in the manager that drops them.
		engine->renderingmanager = std::make_shared<MeshBenchManager>();
		auto mesh = MeshBenchGrid();
		for (auto _ : state) mesh->Submit();
		// Counted in 64 bits, since 3,000 iterations already make 3,000,000,000 triangles, more
		// than a signed 32-bit number holds.
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh->CountPrimitives()));
		mesh.reset();
		// The mesh is released and the engine's container emptied while the dropping manager is
		// still in place; the saved one comes back last. The whole container is cleared, whatever
		// else was in it.
		engine->changedmeshes.clear();
		engine->renderingmanager = saved;
	}
	BENCHMARK(MeshBenchSubmit)->Unit(benchmark::kMillisecond);

	void MeshBenchPlainPackAndOrder(benchmark::State& state)
	{
		auto* engine = GetGameEngine();
		const auto saved = engine->renderingmanager;
		engine->renderingmanager = std::make_shared<MeshBenchManager>();
		auto mesh = MeshBenchGrid();
		for (auto _ : state)
		{
			// Both output vectors are made anew inside the loop, so their allocation and
			// initialisation are part of the measured time.
			std::vector<Render::GPUVertex> packed(mesh->vertices.size());
			for (std::size_t n = 0; n < packed.size(); ++n)
			{
				const Vertex& vertex = mesh->vertices[n];
				// Five floats are written for each vertex; normals, tangents and bones are left
				// out to keep this the lower bound.
				packed[n].position[0] = vertex.position.x;
				packed[n].position[1] = vertex.position.y;
				packed[n].position[2] = vertex.position.z;
				packed[n].texcoords[0] = vertex.texcoords.x;
				packed[n].texcoords[1] = vertex.texcoords.y;
			}
			std::vector<uint32_t> ordered(mesh->indices.size());
			// Reorders whole triangles by their indices alone, without looking at positions. The
			// result goes to a separate array of equal length, so mesh->indices stays as it was
			// and each iteration orders the same input.
			meshopt_optimizeVertexCache(ordered.data(), mesh->indices.data(), mesh->indices.size(), mesh->vertices.size());
			benchmark::DoNotOptimize(packed.data());
			benchmark::DoNotOptimize(ordered.data());
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh->CountPrimitives()));
		mesh.reset();
		engine->changedmeshes.clear();
		engine->renderingmanager = saved;
	}
	BENCHMARK(MeshBenchPlainPackAndOrder)->Unit(benchmark::kMillisecond);
}
