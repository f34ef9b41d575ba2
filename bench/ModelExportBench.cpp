// Writing and reading model files of about a million triangles: the engine's GLB export against
// tinygltf building and writing the same GLB from the same mesh, and the engine's OBJ reader
// against assimp's reading the same OBJ file (one written by the engine's OBJ writer).
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Files/File.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Files/Stream.h"
#include "Classes/Loaders/OBJModelLoader.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"

namespace
{
	// The process id in the name keeps runs going on at the same time out of each other's files.
	// The folder is created on the first call, and later calls return the same path.
	const std::filesystem::path& ModelExportBenchFolder()
	{
		static const std::filesystem::path folder = [] {
			std::filesystem::path path = std::filesystem::temp_directory_path() / ("orvex-model-export-bench-" + std::to_string(getpid()));
			std::filesystem::create_directories(path);
			return path;
		}();
		return folder;
	}

	// A grid of 708 x 708 quads, two triangles each: 1,002,528 triangles over 502,681 vertices
	// with normals and texture coordinates.
	const std::shared_ptr<Orvex::Model>& ModelExportBenchGrid()
	{
		// Built once and then shared by the GLB benchmarks and the OBJ writer, so they all work
		// from the same data; code using it must leave the mesh as it is.
		static const std::shared_ptr<Orvex::Model> model = [] {
			auto grid = Orvex::CreateModel(nullptr);
			auto mesh = grid->AddMesh(3, 0);
			// Counts of points, not quads: 709 points a side make 708 quads.
			const uint32_t columns = 709, rows = 709;
			mesh->vertices.reserve(size_t(columns) * rows);
			for (uint32_t y = 0; y < rows; ++y)
			{
				for (uint32_t x = 0; x < columns; ++x)
				{
					Orvex::Vertex v;
					v.position = Orvex::Vec3(float(x), 0.0f, float(y));
					v.normal = Orvex::Vec3(0.0f, 1.0f, 0.0f);
					// Dividing by columns - 1 makes the coordinates run from 0 to exactly 1, as
					// the last column gives 708 / 708.
					v.texcoords = Orvex::Vec4(float(x) / float(columns - 1), float(y) / float(rows - 1), 0.0f, 0.0f);
					mesh->vertices.push_back(v);
				}
			}
			for (uint32_t y = 0; y + 1 < rows; ++y)
			{
				for (uint32_t x = 0; x + 1 < columns; ++x)
				{
					// For the first quad a = 0, b = 1, c = 709 and d = 710, giving triangles 0,
					// 709, 1 and 1, 709, 710. This order makes the faces look up along +Y, in line
					// with the vertex normals.
					const uint32_t a = y * columns + x, b = a + 1, c = a + columns, d = c + 1;
					mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
				}
			}
			mesh->UpdateBounds();
			return grid;
		}();
		return model;
	}

	void ModelExportBenchEngineGLB(benchmark::State& state)
	{
		const auto& model = ModelExportBenchGrid();
		const Orvex::WString path(std::string((ModelExportBenchFolder() / "engine.glb").string()));
		for (auto _ : state)
		{
			if (!model->SaveGLTF(path)) state.SkipWithError("export failed");
		}
		// Read after the loop, so it stays out of the timing; next to the tinygltf figure it shows
		// whether both writers put out a similar amount of data.
		state.counters["bytes"] = double(std::filesystem::file_size(ModelExportBenchFolder() / "engine.glb"));
	}
	BENCHMARK(ModelExportBenchEngineGLB)->Unit(benchmark::kMillisecond)->UseRealTime();

	// The same file through tinygltf: the mesh's arrays into its buffer (X mirrored and the
	// triangles turned as the engine writes them), then its GLB writer.
	void ModelExportBenchTinygltfGLB(benchmark::State& state)
	{
		const Orvex::Mesh& mesh = *ModelExportBenchGrid()->lods[0]->meshes[0];
		const std::string path = (ModelExportBenchFolder() / "tinygltf.glb").string();
		for (auto _ : state)
		{
			// The document is built anew inside the timed loop, because the engine's export also
			// has to gather and convert the mesh on every call.
			tinygltf::Model out;
			out.asset.version = "2.0";
			tinygltf::Buffer buffer;
			// Adds size bytes to the end of the one binary buffer and returns the index of the
			// view covering them. Positions take 502,681 x 12 = 6,032,172 bytes, so the normals
			// start at that offset. All the data appended is made of 4-byte values, which keeps
			// every offset aligned for them.
			auto append = [&](const void* data, size_t size) {
				const size_t offset = buffer.data.size();
				buffer.data.resize(offset + size);
				std::memcpy(buffer.data.data() + offset, data, size);
				tinygltf::BufferView view;
				view.buffer = 0;
				view.byteOffset = offset;
				view.byteLength = size;
				out.bufferViews.push_back(view);
				return int(out.bufferViews.size() - 1);
			};
			const size_t count = mesh.vertices.size();
			std::vector<float> floats(count * 3);
			// The limits start far outside the grid, so the first vertex replaces them.
			std::vector<double> low(3, 1e30), high(3, -1e30);
			for (size_t i = 0; i < count; ++i)
			{
				const Orvex::Vec3& p = mesh.vertices[i].position;
				const float v[3] = {-p.x, p.y, p.z};
				for (int k = 0; k < 3; ++k)
				{
					floats[i * 3 + size_t(k)] = v[k];
					low[size_t(k)] = std::min(low[size_t(k)], double(v[k]));
					high[size_t(k)] = std::max(high[size_t(k)], double(v[k]));
				}
			}
			tinygltf::Primitive primitive;
			// Describes n elements of a view and returns the accessor's index, which is what
			// attributes and indices refer to.
			auto accessor = [&](int view, int type, int component, size_t n) {
				tinygltf::Accessor a;
				a.bufferView = view;
				a.type = type;
				a.componentType = component;
				a.count = n;
				out.accessors.push_back(a);
				return int(out.accessors.size() - 1);
			};
			primitive.attributes["POSITION"] = accessor(append(floats.data(), floats.size() * 4), TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT, count);
			// glTF requires the minimum and maximum on a position accessor. The one just pushed is
			// still last in the list, so this has to come before another accessor is added.
			out.accessors.back().minValues = low;
			out.accessors.back().maxValues = high;
			for (size_t i = 0; i < count; ++i)
			{
				// The normal is mirrored in X like the positions, or the lighting would not fit
				// the surface. The floats array can be overwritten because append has already
				// copied the positions out.
				const Orvex::Vec3 n = mesh.vertices[i].normal.Normalize();
				floats[i * 3] = -n.x;
				floats[i * 3 + 1] = n.y;
				floats[i * 3 + 2] = n.z;
			}
			primitive.attributes["NORMAL"] = accessor(append(floats.data(), floats.size() * 4), TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT, count);
			for (size_t i = 0; i < count; ++i)
			{
				// Two floats per vertex are packed into the front of the same array, which is why
				// the append below passes count * 2 * 4 bytes and not the whole array.
				floats[i * 2] = mesh.vertices[i].texcoords.x;
				floats[i * 2 + 1] = mesh.vertices[i].texcoords.y;
			}
			primitive.attributes["TEXCOORD_0"] = accessor(append(floats.data(), count * 2 * 4), TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT, count);
			std::vector<uint32_t> indices(mesh.indices.size());
			// Mirroring one axis turns every triangle inside out, so the second and third corners
			// are swapped to restore its facing: 0, 709, 1 becomes 0, 1, 709.
			for (size_t t = 0; t + 2 < indices.size(); t += 3)
			{
				indices[t] = mesh.indices[t];
				indices[t + 1] = mesh.indices[t + 2];
				indices[t + 2] = mesh.indices[t + 1];
			}
			primitive.indices = accessor(append(indices.data(), indices.size() * 4), TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size());
			primitive.mode = TINYGLTF_MODE_TRIANGLES;
			// The buffer is moved, not copied, so this must follow the last append. The views
			// already name it by index 0.
			out.buffers.push_back(std::move(buffer));
			tinygltf::Mesh gltfmesh;
			gltfmesh.primitives.push_back(primitive);
			out.meshes.push_back(gltfmesh);
			tinygltf::Node node;
			node.mesh = 0;
			out.nodes.push_back(node);
			tinygltf::Scene scene;
			scene.nodes.push_back(0);
			out.scenes.push_back(scene);
			out.defaultScene = 0;
			tinygltf::TinyGLTF writer;
			// The flags in order: images not embedded, buffers embedded, no pretty printing,
			// binary output. The last one makes it a GLB.
			if (!writer.WriteGltfSceneToFile(&out, path, false, true, false, true)) state.SkipWithError("tinygltf failed");
		}
		state.counters["bytes"] = double(std::filesystem::file_size(path));
	}
	BENCHMARK(ModelExportBenchTinygltfGLB)->Unit(benchmark::kMillisecond)->UseRealTime();

	// An OBJ file of 1,002,528 triangle faces, written once by the engine's OBJ writer.
	const std::filesystem::path& ModelExportBenchOBJ()
	{
		// The file is written on the first call, which the readers make before their loops, so
		// writing it is never timed and both parse the same bytes.
		static const std::filesystem::path file = [] {
			const std::filesystem::path path = ModelExportBenchFolder() / "grid.obj";
			ModelExportBenchGrid()->Save(Orvex::WString(path.string()), Orvex::SAVE_QUIET);
			return path;
		}();
		return file;
	}

	void ModelExportBenchEngineOBJ(benchmark::State& state)
	{
		const Orvex::WString path(ModelExportBenchOBJ().string());
		size_t faces = 0;
		for (auto _ : state)
		{
			// A fresh asset and loader for each iteration, so no earlier result can be reused.
			// Reading the file from disk is part of the timed work, as it is in assimp's ReadFile.
			auto asset = std::make_shared<Orvex::ModelBase>();
			auto loader = std::make_shared<Orvex::Core::OBJModelLoader>();
			if (!loader->Load(Orvex::ReadFile(path), asset, 0)) state.SkipWithError("read failed");
			faces = std::dynamic_pointer_cast<Orvex::Model>(asset->model)->lods[0]->meshes[0]->CountPrimitives();
		}
		state.counters["faces"] = double(faces);
	}
	BENCHMARK(ModelExportBenchEngineOBJ)->Unit(benchmark::kMillisecond)->UseRealTime();

	void ModelExportBenchAssimpOBJ(benchmark::State& state)
	{
		const std::string path = ModelExportBenchOBJ().string();
		size_t faces = 0;
		for (auto _ : state)
		{
			// The importer owns the scene, so freeing it at the end of the iteration is timed
			// along with the read.
			Assimp::Importer importer;
			// No post-processing flags, which leaves just the parsing and the conversion to
			// assimp's own structures.
			const aiScene* scene = importer.ReadFile(path, 0);
			if (scene == nullptr) state.SkipWithError("assimp failed");
			else faces = scene->mMeshes[0]->mNumFaces;
		}
		state.counters["faces"] = double(faces);
	}
	BENCHMARK(ModelExportBenchAssimpOBJ)->Unit(benchmark::kMillisecond)->UseRealTime();
}
