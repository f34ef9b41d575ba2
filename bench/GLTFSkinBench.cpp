// Loading a skinned, animated glTF file: the engine's LoadModel (reading, meshes, the node models,
// the skeleton of 60 joints, the mesh posed in its bind pose and two animations resampled into a
// sequence per bone) against tinygltf only parsing the same file into its records.
// The file is made here: a tube of 60 rings of 16 vertices, each ring bound to its joint and the
// one below, the joints a chain a unit apart, and two animations turning every joint over 30 keys.
#include <benchmark/benchmark.h>

#include <tiny_gltf.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Files/LoadFlags.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/Skeleton.h"
#include "GlbFile.h"

namespace
{
	// The rings, the skin's joints and the animation channels all take their count from this. With
	// 16 sides it gives 960 vertices, well inside the 16-bit indices built below.
	constexpr int GLTFSkinBenchJoints = 60;
	constexpr int GLTFSkinBenchSides = 16;
	constexpr int GLTFSkinBenchKeys = 30;

	// The static is filled by the lambda on the first call only, so both benchmarks read the same
	// file. Each calls this before its timing loop, which keeps the building out of the measured
	// time.
	const std::filesystem::path& GLTFSkinBenchFile()
	{
		static const std::filesystem::path file = [] {
			std::string binary;
			// Pads the buffer to a multiple of four before adding a block and returns where the
			// block starts, since glTF wants accessor data aligned to its component size.
			auto append = [&](const void* data, size_t bytes) {
				while (binary.size() % 4 != 0) binary += '\0';
				const size_t offset = binary.size();
				binary.append(static_cast<const char*>(data), bytes);
				return offset;
			};
			std::vector<float> positions, weights;
			std::vector<uint16_t> joints;
			for (int ring = 0; ring < GLTFSkinBenchJoints; ++ring)
			{
				for (int side = 0; side < GLTFSkinBenchSides; ++side)
				{
					// The angle stops one step short of a full turn. Side 16 would repeat side 0,
					// and the index loop closes the tube instead.
					const float angle = 6.2831853f * float(side) / GLTFSkinBenchSides;
					positions.insert(positions.end(), {0.3f * std::cos(angle), float(ring), 0.3f * std::sin(angle)});
					// Ring 0 has no joint below it, so it names joint 0 twice. Its weights 0.75
					// and 0.25 then add up to the whole of that joint.
					const uint16_t below = uint16_t(ring > 0 ? ring - 1 : 0);
					joints.insert(joints.end(), {uint16_t(ring), below, 0, 0});
					weights.insert(weights.end(), {0.75f, 0.25f, 0.0f, 0.0f});
				}
			}
			std::vector<uint16_t> indices;
			// One band of quads joins each ring to the next, so there are 59 bands for 60 rings.
			for (int ring = 0; ring + 1 < GLTFSkinBenchJoints; ++ring)
			{
				for (int side = 0; side < GLTFSkinBenchSides; ++side)
				{
					// The modulo joins the last side back to the first: on ring 0, side 15 gives a
					// = 15, b = 0, c = 31 and d = 16.
					const uint16_t a = uint16_t(ring * GLTFSkinBenchSides + side), b = uint16_t(ring * GLTFSkinBenchSides + (side + 1) % GLTFSkinBenchSides);
					const uint16_t c = uint16_t(a + GLTFSkinBenchSides), d = uint16_t(b + GLTFSkinBenchSides);
					indices.insert(indices.end(), {a, c, b, b, c, d});
				}
			}
			std::vector<float> inverse;
			// glTF stores matrices by column, so the translation sits in the last four values.
			// Joint j rests at height j, and moving by -j brings its ring back to the joint's
			// origin.
			for (int j = 0; j < GLTFSkinBenchJoints; ++j) inverse.insert(inverse.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -float(j), 0, 1});
			std::vector<float> times, turns[2];
			for (int k = 0; k < GLTFSkinBenchKeys; ++k)
			{
				times.push_back(float(k) / 30.0f);
				for (int a = 0; a < 2; ++a)
				{
					// A quaternion holds half the angle, hence the 0.5 before the swing of 0.2
					// radians. The sine runs one full period over 30 keys, starting from no turn
					// at key 0.
					const float half = 0.5f * 0.2f * std::sin(6.2831853f * float(k) / GLTFSkinBenchKeys);
					// The first animation turns about x and the second about z, with w as the
					// cosine of the same half angle, so each key has unit length.
					turns[a].insert(turns[a].end(), {a == 0 ? std::sin(half) : 0.0f, 0.0f, a == 1 ? std::sin(half) : 0.0f, std::cos(half)});
				}
			}
			// The declarators are evaluated left to right, so the offsets rise in this order. The
			// view lengths below are differences of neighbouring offsets and depend on it. Every
			// block here is already a multiple of four bytes, so no padding slips into a length.
			const size_t p = append(positions.data(), positions.size() * 4), j = append(joints.data(), joints.size() * 2),
						 w = append(weights.data(), weights.size() * 4), i = append(indices.data(), indices.size() * 2),
						 m = append(inverse.data(), inverse.size() * 4), t = append(times.data(), times.size() * 4),
						 r0 = append(turns[0].data(), turns[0].size() * 4), r1 = append(turns[1].data(), turns[1].size() * 4);
			const size_t vertices = positions.size() / 3;
			auto view = [&](size_t offset, size_t bytes) {
				return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(bytes) + "}";
			};
			// Accessor n reads view n throughout, so one number serves for both. The type is 5126
			// for the float arrays and 5123 for the uint16_t ones.
			auto accessor = [](int view, int type, size_t count, const char* kind) {
				return "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(type) + ",\"count\":" + std::to_string(count) + ",\"type\":\"" + kind + "\"}";
			};
			// The mesh takes node 0, which shifts the joints by one: joint n is node n + 1 and its
			// child is node n + 2. The last joint has no child.
			std::string nodes = "{\"mesh\":0,\"skin\":0}";
			std::string jointlist;
			for (int n = 0; n < GLTFSkinBenchJoints; ++n)
			{
				nodes += ",{\"name\":\"Joint" + std::to_string(n) + "\"" + (n > 0 ? ",\"translation\":[0,1,0]" : "") + (n + 1 < GLTFSkinBenchJoints ? ",\"children\":[" + std::to_string(n + 2) + "]" : "") + "}";
				jointlist += (n > 0 ? "," : "") + std::to_string(n + 1);
			}
			std::string animations;
			for (int a = 0; a < 2; ++a)
			{
				std::string channels, samplers;
				for (int n = 0; n < GLTFSkinBenchJoints; ++n)
				{
					// Channel n drives joint n through sampler n. The leading std::string is
					// needed because two string literals cannot be joined with +.
					channels += std::string(n > 0 ? "," : "") + "{\"sampler\":" + std::to_string(n) + ",\"target\":{\"node\":" + std::to_string(n + 1) + ",\"path\":\"rotation\"}}";
					// Every sampler reads the shared key times in accessor 5, and the rotations of
					// its animation in accessor 6 or 7. All joints therefore turn alike, yet each
					// still has a sampler record of its own to be loaded.
					samplers += std::string(n > 0 ? "," : "") + "{\"input\":5,\"output\":" + std::to_string(6 + a) + "}";
				}
				animations += std::string(a > 0 ? "," : "") + "{\"name\":\"" + (a == 0 ? "Bend" : "Sway") + "\",\"channels\":[" + channels + "],\"samplers\":[" + samplers + "]}";
			}
			// The text is put together last because it states the buffer's final size, and nothing
			// may be appended to the buffer after this.
			std::string text = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(binary.size()) + "}],\"bufferViews\":[" +
				view(p, j - p) + "," + view(j, w - j) + "," + view(w, i - w) + "," + view(i, m - i) + "," + view(m, t - m) + "," + view(t, r0 - t) + "," +
				view(r0, r1 - r0) + "," + view(r1, binary.size() - r1) + "],\"accessors\":[" + accessor(0, 5126, vertices, "VEC3") + "," +
				accessor(1, 5123, vertices, "VEC4") + "," + accessor(2, 5126, vertices, "VEC4") + "," + accessor(3, 5123, indices.size(), "SCALAR") + "," +
				accessor(4, 5126, GLTFSkinBenchJoints, "MAT4") + "," + accessor(5, 5126, times.size(), "SCALAR") + "," + accessor(6, 5126, times.size(), "VEC4") + "," +
				accessor(7, 5126, times.size(), "VEC4") + "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"JOINTS_0\":1,\"WEIGHTS_0\":2},\"indices\":3}]}]," +
				"\"skins\":[{\"inverseBindMatrices\":4,\"joints\":[" + jointlist + "]}],\"nodes\":[" + nodes + "],\"scenes\":[{\"nodes\":[0,1]}],\"scene\":0," +
				"\"animations\":[" + animations + "]}";
			// The process id in the name keeps two runs at the same time from writing over each
			// other's file.
			const auto path = std::filesystem::temp_directory_path() / ("orvex-gltfskinbench-" + std::to_string(getpid()) + ".glb");
			OrvexBench::WriteGlb(path, text, binary);
			std::atexit([] { std::filesystem::remove(GLTFSkinBenchFile()); });
			return path;
		}();
		return file;
	}

	void GLTFSkinLoadModelEngine(benchmark::State& state)
	{
		const std::string narrow = GLTFSkinBenchFile().string();
		// Each char becomes one UTF-16 unit, which gives the right path as long as it is ASCII.
		const Orvex::WString path(std::u16string(narrow.begin(), narrow.end()));
		for (auto _ : state)
		{
			// Unmanaged: read from the file every time, not taken from the asset cache.
			auto model = Orvex::LoadModel(nullptr, path, Orvex::LOAD_UNMANAGED | Orvex::LOAD_QUIET);
			// Checks the skeleton and both animations, so a partial load is not timed as if it
			// were a full one.
			if (!model || !model->skeleton || model->CountAnimations() != 2) state.SkipWithError("the skinned file did not load whole");
			benchmark::DoNotOptimize(model);
		}
	}

	void GLTFSkinParseTinygltf(benchmark::State& state)
	{
		const std::string path = GLTFSkinBenchFile().string();
		for (auto _ : state)
		{
			// Reader and model are made anew in each pass, so their construction and destruction
			// count towards the time.
			tinygltf::TinyGLTF reader;
			tinygltf::Model model;
			std::string error, warning;
			// The joints are looked at only after a successful read, because at(0) throws when
			// there are no skins.
			if (!reader.LoadBinaryFromFile(&model, &error, &warning, path) || model.skins.at(0).joints.size() != GLTFSkinBenchJoints) state.SkipWithError("tinygltf did not read the file");
			benchmark::DoNotOptimize(model);
		}
	}
}

BENCHMARK(GLTFSkinLoadModelEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(GLTFSkinParseTinygltf)->Unit(benchmark::kMicrosecond);
