// The derived data of a mesh of 1,000,000 triangles: smoothed vertex normals and tangents from
// Mesh::UpdateNormals and UpdateTangents, against assimp's smooth-normal and tangent-space steps on
// the same grid read from OBJ text. Assimp runs these steps on vertices not yet joined (three per
// triangle), finding the corners to smooth across by position, as its import pipeline does.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <string>

#include <Classes/Core/Command.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;

namespace
{
	// Runs nothing: the meshes are never drawn.
	class MeshDerivedDataBenchManager : public Render::RenderingThreadManager
	{
	public:
		// The command arrives by value and is destroyed on return, so anything sent to this
		// manager costs next to nothing inside a timed call.
		void AddCommand(Core::Command) override
		{
		}
	};

	// 1000 columns by 500 rows of quads, two triangles each, give the 1,000,000 triangles; the
	// grid points number 1001 x 501 = 501,501.
	constexpr uint32_t MeshDerivedDataBenchColumns = 1000;
	constexpr uint32_t MeshDerivedDataBenchRows = 500;

	// Height of the grid point: a gentle wave, so faces differ and normals have something to smooth.
	float MeshDerivedDataBenchHeight(uint32_t column, uint32_t row)
	{
		// The result is one of 0, 0.1, 0.2, 0.3 or 0.4: column 1 of row 0 gives 7 % 5 = 2, so 0.2.
		// The engine grid and the OBJ text both call this, which keeps the two surfaces alike.
		return float((column * 7 + row * 13) % 5) * 0.1f;
	}

	std::shared_ptr<Mesh> MeshDerivedDataBenchGrid()
	{
		const uint32_t width = MeshDerivedDataBenchColumns + 1;
		std::vector<Vertex> vertices;
		vertices.reserve(std::size_t(width) * (MeshDerivedDataBenchRows + 1));
		// Row by row, so a point's index is row * width + column; the index loop below depends on
		// that order. Normals start at zero.
		for (uint32_t row = 0; row <= MeshDerivedDataBenchRows; ++row)
			for (uint32_t column = 0; column <= MeshDerivedDataBenchColumns; ++column)
				vertices.emplace_back(Vec3(float(column), MeshDerivedDataBenchHeight(column, row), float(row)), Vec3(), Vec2(float(column) / 64.0f, float(row) / 64.0f), 1.0f);
		std::vector<uint32_t> indices;
		indices.reserve(std::size_t(MeshDerivedDataBenchColumns) * MeshDerivedDataBenchRows * 6);
		for (uint32_t row = 0; row < MeshDerivedDataBenchRows; ++row)
		{
			for (uint32_t column = 0; column < MeshDerivedDataBenchColumns; ++column)
			{
				// For row 1, column 2 the corner is 1003, and the two triangles are 1003, 2004,
				// 1004 and 1004, 2004, 2005, sharing the diagonal.
				const uint32_t corner = row * width + column;
				indices.insert(indices.end(), {corner, corner + width, corner + 1, corner + 1, corner + width, corner + width + 1});
			}
		}
		return CreateMesh(3, vertices, indices);
	}

	// The same grid as OBJ text (1-based indices, position and texture coordinate alike).
	std::string MeshDerivedDataBenchObj()
	{
		const uint32_t width = MeshDerivedDataBenchColumns + 1;
		std::string text;
		// Reserving 64 MiB up front spares the repeated copying of a growing string.
		text.reserve(64u << 20);
		// Each point writes one v and one vt line, so both lists count in step and a face can use
		// the same number for each.
		for (uint32_t row = 0; row <= MeshDerivedDataBenchRows; ++row)
			for (uint32_t column = 0; column <= MeshDerivedDataBenchColumns; ++column)
				text += "v " + std::to_string(column) + " " + std::to_string(MeshDerivedDataBenchHeight(column, row)) + " " + std::to_string(row) + "\nvt " +
					std::to_string(float(column) / 64.0f) + " " + std::to_string(float(row) / 64.0f) + "\n";
		// Turns a 0-based point index into an OBJ corner: 0 becomes "1/1" and 1001 becomes
		// "1002/1002".
		const auto corner = [](uint32_t n) { const std::string s = std::to_string(n + 1); return s + "/" + s; };
		for (uint32_t row = 0; row < MeshDerivedDataBenchRows; ++row)
		{
			for (uint32_t column = 0; column < MeshDerivedDataBenchColumns; ++column)
			{
				const uint32_t c = row * width + column;
				// Corner order matches MeshDerivedDataBenchGrid, so both sides see the same
				// winding; the first quad gives corners 1, 1002, 2 and then 2, 1002, 1003.
				text += "f " + corner(c) + " " + corner(c + width) + " " + corner(c + 1) + "\nf " + corner(c + 1) + " " + corner(c + width) + " " + corner(c + width + 1) + "\n";
			}
		}
		return text;
	}

	struct MeshDerivedDataBenchEngine
	{
		MeshDerivedDataBenchEngine()
		{
			GetGameEngine()->renderingmanager = std::make_shared<MeshDerivedDataBenchManager>();
		}
	};

	std::shared_ptr<Mesh> MeshDerivedDataBenchMesh()
	{
		// Statics are set up in order on the first call, so the manager is in place before the
		// mesh is created. The mesh is shared by the benchmarks that ask for it, and what one
		// writes to its vertices stays for the next.
		static MeshDerivedDataBenchEngine engine;
		static std::shared_ptr<Mesh> mesh = MeshDerivedDataBenchGrid();
		return mesh;
	}

	aiMesh* MeshDerivedDataBenchAssimpMesh(Assimp::Importer& importer, unsigned int flags)
	{
		const std::string text = MeshDerivedDataBenchObj();
		const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), flags, "obj");
		// The importer owns the scene and its meshes, so the returned pointer is good only while
		// the importer lives and reads nothing else. A failed import, or a scene without exactly
		// one mesh, gives null.
		return scene != nullptr && scene->mNumMeshes == 1 ? scene->mMeshes[0] : nullptr;
	}

	void MeshDerivedDataBenchUpdateNormals(benchmark::State& state)
	{
		const auto mesh = MeshDerivedDataBenchMesh();
		for (auto _ : state)
		{
			state.PauseTiming();
			// Zeroing the old normals is kept out of the timing and gives every iteration the same
			// starting point.
			for (Vertex& v : mesh->vertices) v.normal = Vec3();
			state.ResumeTiming();
			mesh->UpdateNormals();
			benchmark::DoNotOptimize(mesh->vertices[1234].normal);
		}
		// Counting triangles as items makes the rates of the engine and assimp runs directly
		// comparable.
		state.SetItemsProcessed(int64_t(state.iterations()) * mesh->CountPrimitives());
		// The list belongs to the engine and outlives this function, so it is emptied here to keep
		// entries from carrying into the next benchmark.
		GetGameEngine()->changedmeshes.clear();
	}

	void MeshDerivedDataBenchAssimpNormals(benchmark::State& state)
	{
		Assimp::Importer importer;
		aiMesh* mesh = MeshDerivedDataBenchAssimpMesh(importer, 0);
		if (mesh == nullptr)
		{
			state.SkipWithError(importer.GetErrorString());
			return;
		}
		for (auto _ : state)
		{
			state.PauseTiming();
			// Assimp skips a mesh that already has normals, so without this every iteration after
			// the first would measure nothing. The pointer must be nulled too, or the mesh would
			// free the array again.
			delete[] mesh->mNormals;
			mesh->mNormals = nullptr;
			state.ResumeTiming();
			importer.ApplyPostProcessing(aiProcess_GenSmoothNormals);
			benchmark::DoNotOptimize(mesh->mNormals);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * mesh->mNumFaces);
	}

	void MeshDerivedDataBenchUpdateTangents(benchmark::State& state)
	{
		const auto mesh = MeshDerivedDataBenchMesh();
		for (auto _ : state)
		{
			mesh->UpdateTangents();
			benchmark::DoNotOptimize(mesh->vertices[1234].tangent);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * mesh->CountPrimitives());
		GetGameEngine()->changedmeshes.clear();
	}

	void MeshDerivedDataBenchAssimpTangents(benchmark::State& state)
	{
		Assimp::Importer importer;
		// The tangent step needs normals to work from, so they are generated during the import,
		// outside the timing.
		aiMesh* mesh = MeshDerivedDataBenchAssimpMesh(importer, aiProcess_GenSmoothNormals);
		if (mesh == nullptr)
		{
			state.SkipWithError(importer.GetErrorString());
			return;
		}
		for (auto _ : state)
		{
			state.PauseTiming();
			// Tangents already present make assimp skip the step, so both arrays, which it creates
			// as a pair, are released and nulled before each timed run.
			delete[] mesh->mTangents;
			delete[] mesh->mBitangents;
			mesh->mTangents = nullptr;
			mesh->mBitangents = nullptr;
			state.ResumeTiming();
			importer.ApplyPostProcessing(aiProcess_CalcTangentSpace);
			benchmark::DoNotOptimize(mesh->mTangents);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * mesh->mNumFaces);
	}
}

BENCHMARK(MeshDerivedDataBenchUpdateNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(MeshDerivedDataBenchAssimpNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(MeshDerivedDataBenchUpdateTangents)->Unit(benchmark::kMillisecond);
BENCHMARK(MeshDerivedDataBenchAssimpTangents)->Unit(benchmark::kMillisecond);
