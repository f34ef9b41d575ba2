/*
 * Writes a mesh into a JSON scene record and reads it back. With a companion stream, vertices and
 * indices go there as raw blocks and the record keeps their offsets, counts and sizes; without
 * one, both are stored as JSON arrays. Load tells the two forms apart by whether the value is a
 * number or an array, separately for vertices and indices. Keys, units and block layout must
 * therefore stay the same in both methods.
 */
#include <nlohmann/json.hpp>
#include <type_traits>

#include "../Assets/Material.h"
#include "../Entities/Scene.h"
#include "../Entities/SceneFormat.h"
#include "../Files/Json.h"
#include "../Files/Stream.h"
#include "Mesh.h"

namespace Orvex
{
	// The companion holds vertices byte for byte: the record's stride is this size.
	static_assert(sizeof(Vertex) == 116 && std::is_trivially_copyable_v<Vertex>, "scene files store vertices as 116-byte records");

	namespace
	{
		using Json = nlohmann::json;

		// Writes through a pointer to the first component, so the target's floats must lie next to
		// each other. A missing key leaves the field at its current value.
		void MeshSceneRead(const Json& vertex, const char* key, float* out, int count)
		{
			const auto found = vertex.find(key);
			if (found == vertex.end()) return;
			for (int i = 0; i < count; ++i) out[i] = (*found)[size_t(i)].get<float>();
		}

		uint64_t MeshSceneCount(const Json& value)
		{
			return value.is_number_unsigned() ? value.get<uint64_t>() : uint64_t(value.get<int64_t>());
		}
	}

	// A material with a path is stored as that path, while one without is handed to the scene and
	// stored by number. That second case needs a scene, and a number of 0 makes the save fail with
	// the record only partly filled.
	bool Mesh::Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags)
	{
		if (!record.is_object()) record = Json::object();
		if (material && !material->path.empty())
		{
			Core::SceneWritePath(record["material"], material->path);
		}
		else if (material)
		{
			// Comes before the offsets below are taken, because the scene receives the same
			// companion and may write to it.
			const int32_t n = scene ? scene->AddMaterial(material, companion, flags) : 0;
			if (n == 0) return false;
			record["material"] = n;
		}
		else
		{
			record["material"] = 0;
		}
		record["polygonVertices"] = polygonvertices;
		if (companion)
		{
			record["vertexStride"] = sizeof(Vertex);
			record["vertexCount"] = vertices.size();
			// The offset has to be read before the write moves it on. Three vertices written at
			// 100 take 348 bytes, so the indices start at 448.
			record["vertices"] = companion->GetPosition();
			if (!vertices.empty()) companion->Write(vertices.data(), vertices.size() * sizeof(Vertex));
			record["indiceSize"] = sizeof(uint32_t);
			record["indiceCount"] = indices.size();
			record["indices"] = companion->GetPosition();
			if (!indices.empty()) companion->Write(indices.data(), indices.size() * sizeof(uint32_t));
			return true;
		}
		Json& list = record["vertices"];
		list = Json::array();
		for (const Vertex& vertex : vertices)
		{
			// This form holds a selection of fields, with only the first texture coordinate set;
			// the raw block keeps the whole vertex.
			Json object = {{"position", {vertex.position.x, vertex.position.y, vertex.position.z}},
				{"normal", {vertex.normal.x, vertex.normal.y, vertex.normal.z}}, {"texCoords", {vertex.texcoords.x, vertex.texcoords.y}},
				{"tangent", {vertex.tangent.x, vertex.tangent.y, vertex.tangent.z}},
				{"bitangent", {vertex.bitangent.x, vertex.bitangent.y, vertex.bitangent.z}}};
			const uint8_t* bones = vertex.boneindices;
			// Bones that are all zero are left out, and Load then leaves those fields as they are.
			if (bones[0] != 0 || bones[1] != 0 || bones[2] != 0 || bones[3] != 0) object["boneIndices"] = {bones[0], bones[1], bones[2], bones[3]};
			const Vec4& w = vertex.boneweights;
			if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f || w.w != 0.0f) object["boneWeights"] = {w.x, w.y, w.z, w.w};
			list.push_back(std::move(object));
		}
		record["indices"] = indices;
		return true;
	}

	// Does not read polygonVertices, so the mesh must already have the right polygon size. A false
	// return can leave it partly filled.
	bool Mesh::Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t)
	{
		if (!record.is_object()) return false;
		// The scene checked every block against the companion and every index against the
		// vertex count before anything was made.
		if (const auto found = record.find("indices"); found != record.end() && found->is_array())
		{
			indices.clear();
			indices.reserve(found->size());
			for (const Json& value : *found) indices.push_back(value.get<uint32_t>());
		}
		else if (found != record.end() && found->is_number())
		{
			const auto count = record.find("indiceCount");
			if (count == record.end() || !count->is_number() || !companion) return false;
			// A different index size would misread the block, so it is refused; a record without
			// the size is taken to hold 4-byte indices.
			if (const auto size = record.find("indiceSize"); size != record.end() && size->is_number() && *size != sizeof(uint32_t)) return false;
			// The list gets its full size first because Read fills existing storage.
			indices.assign(MeshSceneCount(*count), 0);
			companion->Seek(MeshSceneCount(*found));
			if (!indices.empty() && companion->Read(indices.data(), indices.size() * sizeof(uint32_t)) != indices.size() * sizeof(uint32_t)) return false;
		}
		if (const auto found = record.find("vertices"); found != record.end() && found->is_array())
		{
			vertices.resize(found->size());
			for (size_t i = 0; i < found->size(); ++i)
			{
				const Json& object = (*found)[i];
				Vertex& vertex = vertices[i];
				MeshSceneRead(object, "position", &vertex.position.x, 3);
				MeshSceneRead(object, "normal", &vertex.normal.x, 3);
				MeshSceneRead(object, "texCoords", &vertex.texcoords.x, 2);
				MeshSceneRead(object, "tangent", &vertex.tangent.x, 3);
				MeshSceneRead(object, "bitangent", &vertex.bitangent.x, 3);
				MeshSceneRead(object, "boneWeights", &vertex.boneweights.x, 4);
				if (const auto bones = object.find("boneIndices"); bones != object.end())
				{
					for (size_t b = 0; b < 4; ++b) vertex.boneindices[b] = uint8_t((*bones)[b].get<int64_t>());
				}
			}
		}
		else if (found != record.end() && found->is_number())
		{
			const auto count = record.find("vertexCount");
			if (count == record.end() || !count->is_number() || !companion) return false;
			// The same rule as for indices: a stride that differs from the vertex size is refused,
			// and a missing one is accepted.
			if (const auto stride = record.find("vertexStride"); stride != record.end() && stride->is_number() && *stride != sizeof(Vertex)) return false;
			vertices.assign(MeshSceneCount(*count), Vertex());
			companion->Seek(MeshSceneCount(*found));
			if (!vertices.empty() && companion->Read(vertices.data(), vertices.size() * sizeof(Vertex)) != vertices.size() * sizeof(Vertex)) return false;
		}
		if (const auto found = record.find("material"); found != record.end() && !found->is_null())
		{
			if (found->is_number())
			{
				const double n = found->get<double>();
				// Material numbers start at 1 and 0 means none, so 1 picks materials[0]. A number
				// outside the list is ignored and does not fail the load.
				if (scene && n >= 1.0 && n <= double(scene->materials.size())) SetMaterial(scene->materials[size_t(n) - 1]);
			}
			else if (const WString file = JsonToWString(*found); !file.empty())
			{
				// A material file that cannot be loaded leaves the current material in place, and
				// the mesh still loads.
				if (auto loaded = LoadMaterial(file, 0)) SetMaterial(loaded);
			}
		}
		Finalize();
		return true;
	}
}
