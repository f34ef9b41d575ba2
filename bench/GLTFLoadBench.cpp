// Reading glTF files into vertex and index arrays: the engine's glTF reader (file read, JSON,
// buffers, accessor checks and decoding, mirrored X, turned-over triangles, meshes) against
// tinygltf reading the same file and a plain loop copying its accessors into the same arrays.
// Files: the shared sample models and a generated GLB of about 1,000,000 triangles.
#include <benchmark/benchmark.h>

#include <tiny_gltf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Files/File.h"
#include "Classes/Loaders/GLTFModelLoader.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/ModelBase.h"
#include "GlbFile.h"
#include "TestPaths.h"

namespace
{
	// A grid of 708 x 708 quads, two triangles each: 1,002,528 triangles over 502,681 vertices,
	// with positions, normals and texture coordinates in one buffer and 32-bit indices.
	const std::filesystem::path& GLTFLoadBenchGrid()
	{
		// The initialiser of a function-local static runs on the first call only, so the grid is
		// built and written once per process and later calls just return its path.
		static const std::filesystem::path file = [] {
			const uint32_t columns = 709, rows = 709;
			std::vector<float> positions, normals, texcoords;
			for (uint32_t y = 0; y < rows; ++y)
			{
				for (uint32_t x = 0; x < columns; ++x)
				{
					positions.insert(positions.end(), {float(x), 0.0f, float(y)});
					normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
					// Dividing by one less than the vertex count makes the last column and row
					// land exactly on 1.
					texcoords.insert(texcoords.end(), {float(x) / float(columns - 1), float(y) / float(rows - 1)});
				}
			}
			std::vector<uint32_t> indices;
			// Both loops stop one vertex short of the edge, because each quad also takes the
			// vertices of the next column and the next row.
			for (uint32_t y = 0; y + 1 < rows; ++y)
			{
				for (uint32_t x = 0; x + 1 < columns; ++x)
				{
					// The first quad has a = 0, b = 1, c = 709 and d = 710, giving the triangles
					// 0, 709, 1 and 1, 709, 710. Both wind counter-clockwise seen from above,
					// which agrees with the +Y normals.
					const uint32_t a = y * columns + x, b = a + 1, c = a + columns, d = c + 1;
					indices.insert(indices.end(), {a, c, b, b, c, d});
				}
			}
			std::string binary;
			// Returns where the block starts, taken before the bytes go in. Every block is made of
			// 4-byte values, so each offset stays a multiple of 4, as glTF asks for float and
			// 32-bit index accessors.
			auto append = [&](const auto& values) {
				const size_t offset = binary.size();
				binary.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(values[0]));
				return offset;
			};
			// The order matters: the JSON below works out each view's length as the next offset
			// minus its own, and the last one's from the end of the buffer. Here the offsets come
			// to 0, 6,032,172, 12,064,344 and 16,085,792.
			const size_t p = append(positions), n = append(normals), t = append(texcoords), i = append(indices);
			const size_t count = positions.size() / 3;
			// The position bounds are written out as 708, one less than columns and rows, so they
			// have to change together with the grid size. glTF requires these bounds on position
			// accessors.
			const std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(binary.size()) + "}],\"bufferViews\":["
				"{\"buffer\":0,\"byteOffset\":" + std::to_string(p) + ",\"byteLength\":" + std::to_string(n - p) + "},"
				"{\"buffer\":0,\"byteOffset\":" + std::to_string(n) + ",\"byteLength\":" + std::to_string(t - n) + "},"
				"{\"buffer\":0,\"byteOffset\":" + std::to_string(t) + ",\"byteLength\":" + std::to_string(i - t) + "},"
				"{\"buffer\":0,\"byteOffset\":" + std::to_string(i) + ",\"byteLength\":" + std::to_string(binary.size() - i) + "}],\"accessors\":["
				"{\"bufferView\":0,\"componentType\":5126,\"count\":" + std::to_string(count) + ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[708,0,708]},"
				"{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(count) + ",\"type\":\"VEC3\"},"
				"{\"bufferView\":2,\"componentType\":5126,\"count\":" + std::to_string(count) + ",\"type\":\"VEC2\"},"
				"{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(indices.size()) + ",\"type\":\"SCALAR\"}],"
				"\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3}]}],"
				"\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
			// The process id keeps runs going on at the same time from writing over each other's
			// file.
			const auto path = std::filesystem::temp_directory_path() / ("orvex-gltfbench-" + std::to_string(getpid()) + ".glb");
			OrvexBench::WriteGlb(path, json, binary);
			std::atexit([] { std::filesystem::remove(GLTFLoadBenchGrid()); });
			return path;
		}();
		return file;
	}

	std::vector<std::filesystem::path> GLTFLoadBenchSamples()
	{
		std::vector<std::filesystem::path> files;
		const std::filesystem::path folder = std::filesystem::path(OrvexTest::TestDataDir()) / "gltf";
		for (const char* name : {"Triangle", "TriangleWithoutIndices", "AnimatedTriangle", "SimpleMeshes", "SimpleSkin", "Box", "BoxVertexColors", "BoxAnimated", "RiggedSimple", "Cameras", "MultipleScenes"})
		{
			// Each sample sits in a folder of its own name, as in gltf/Box/Box.gltf.
			files.push_back(folder / name / (std::string(name) + ".gltf"));
		}
		return files;
	}

	// One complete load from disk, with a new loader, asset and content on each call. The triangle
	// total gives callers a result to hand to DoNotOptimize.
	size_t GLTFLoadBenchEngine(const std::filesystem::path& file)
	{
		const std::string narrow = file.string();
		// Each char becomes one UTF-16 unit, which keeps the path the same as long as it is plain
		// ASCII.
		auto stream = Orvex::ReadFile(Orvex::WString(std::u16string(narrow.begin(), narrow.end())));
		auto loader = std::make_shared<Orvex::Core::GLTFModelLoader>();
		Orvex::ModelBase asset;
		Orvex::Core::GLTFContent content;
		// A failed read ends the whole program, so it cannot pass for a fast load.
		if (!loader->Read(stream, asset, 0, content)) std::abort();
		size_t triangles = 0;
		for (const auto& meshes : content.meshes)
		{
			for (const auto& mesh : meshes) triangles += mesh->indices.size() / 3;
		}
		return triangles;
	}

	// tinygltf's model into the same arrays the engine's reader fills: vertices with X mirrored,
	// triangles turned over. Float attributes and integer indices, as the files here hold.
	size_t GLTFLoadBenchTiny(const std::filesystem::path& file)
	{
		tinygltf::TinyGLTF reader;
		tinygltf::Model model;
		std::string error, warning;
		// The generated grid is a binary .glb and the samples are .gltf text, and tinygltf has a
		// separate call for each.
		const bool binary = file.extension() == ".glb";
		if (!(binary ? reader.LoadBinaryFromFile(&model, &error, &warning, file.string()) : reader.LoadASCIIFromFile(&model, &error, &warning, file.string()))) std::abort();
		size_t triangles = 0;
		for (const auto& gltfmesh : model.meshes)
		{
			for (const auto& primitive : gltfmesh.primitives)
			{
				// Owned as the reader's meshes are: working out the bounds queues the mesh for upload.
				const auto owned = std::make_shared<Orvex::Mesh>();
				Orvex::Mesh& mesh = *owned;
				// Follows an accessor through its view to the buffer and hands store each
				// element's number, address and component type. ByteStride gives the view's own
				// stride or, where it has none, the packed element size, so interleaved and packed
				// data take the same loop. The accessor must have a buffer view.
				auto walk = [&](int index, auto&& store) {
					const auto& accessor = model.accessors[size_t(index)];
					const auto& view = model.bufferViews[size_t(accessor.bufferView)];
					const auto& buffer = model.buffers[size_t(view.buffer)];
					const size_t stride = size_t(accessor.ByteStride(view));
					const uint8_t* data = buffer.data.data() + view.byteOffset + accessor.byteOffset;
					for (size_t i = 0; i < accessor.count; ++i) store(i, data + i * stride, accessor.componentType);
					return accessor.count;
				};
				for (const auto& [name, index] : primitive.attributes)
				{
					const size_t count = model.accessors[size_t(index)].count;
					// Whichever attribute comes first sizes the array; the later ones fill in
					// other fields of the same vertices.
					if (mesh.vertices.size() < count) mesh.vertices.resize(count);
					walk(index, [&](size_t i, const uint8_t* at, int) {
						float f[3] = {};
						// Texture coordinates are two floats, positions and normals three. Copying
						// bytes avoids relying on the address being aligned for float.
						std::memcpy(f, at, name == "TEXCOORD_0" ? 8 : 12);
						if (name == "POSITION") mesh.vertices[i].position = Orvex::Vec3(-f[0], f[1], f[2]);
						else if (name == "NORMAL") mesh.vertices[i].normal = Orvex::Vec3(-f[0], f[1], f[2]);
						else if (name == "TEXCOORD_0") mesh.vertices[i].texcoords = Orvex::Vec4(f[0], f[1], 0.0f, 0.0f);
					});
				}
				// tinygltf leaves this at -1 for a primitive without indices; its mesh then keeps
				// an empty index array and adds nothing to the triangle total.
				if (primitive.indices >= 0)
				{
					// Rounds down to whole triangles: 8 indices leave room for 6, and the check in
					// the callback drops the other two.
					mesh.indices.resize(model.accessors[size_t(primitive.indices)].count / 3 * 3);
					walk(primitive.indices, [&](size_t i, const uint8_t* at, int type) {
						if (i >= mesh.indices.size()) return;
						uint32_t value = 0;
						// Narrower indices are widened to 32 bits. The 16-bit case puts the low
						// byte first, as glTF stores it: bytes 0x34, 0x12 give 0x1234.
						if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) std::memcpy(&value, at, 4);
						else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) value = uint32_t(at[0] | at[1] << 8);
						else value = at[0];
						// Reverses the corners within each triangle: i = 3, 4, 5 go to slots 5, 4,
						// 3. Mirroring X flips the winding, and this turns it back so that faces
						// keep their outer side.
						mesh.indices[3 * (i / 3) + (2 - i % 3)] = value;
					});
				}
				mesh.UpdateBounds();
				triangles += mesh.indices.size() / 3;
			}
		}
		return triangles;
	}

	// One iteration reads all eleven samples, so the reported time is for the whole set and not
	// for one file.
	void GLTFLoadSamplesEngine(benchmark::State& state)
	{
		const auto files = GLTFLoadBenchSamples();
		for (auto _ : state)
		{
			for (const auto& file : files) benchmark::DoNotOptimize(GLTFLoadBenchEngine(file));
		}
	}

	void GLTFLoadSamplesTinygltf(benchmark::State& state)
	{
		const auto files = GLTFLoadBenchSamples();
		for (auto _ : state)
		{
			for (const auto& file : files) benchmark::DoNotOptimize(GLTFLoadBenchTiny(file));
		}
	}

	void GLTFLoadGridEngine(benchmark::State& state)
	{
		// Fetched before the loop, so generating the grid is never timed, whichever of the two
		// grid benchmarks runs first.
		const auto& file = GLTFLoadBenchGrid();
		for (auto _ : state) benchmark::DoNotOptimize(GLTFLoadBenchEngine(file));
	}

	void GLTFLoadGridTinygltf(benchmark::State& state)
	{
		const auto& file = GLTFLoadBenchGrid();
		for (auto _ : state) benchmark::DoNotOptimize(GLTFLoadBenchTiny(file));
	}
}

BENCHMARK(GLTFLoadSamplesEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(GLTFLoadSamplesTinygltf)->Unit(benchmark::kMicrosecond);
// The grid pair reports milliseconds and the sample pair microseconds, so figures compare directly
// only within a pair.
BENCHMARK(GLTFLoadGridEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(GLTFLoadGridTinygltf)->Unit(benchmark::kMillisecond);
