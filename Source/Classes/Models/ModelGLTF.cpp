#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Core/Unicode.h"
#include "../Entities/GLTFExport.h"
#include "../Files/Path.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "Lod.h"
#include "Mesh.h"
#include "Model.h"

// A model's glTF node: the entity's node plus one mesh made of level 0's triangle and quad
// meshes, in glTF's mirrored X so the reader gives back what was written.
namespace Orvex
{
	namespace
	{
		using Json = nlohmann::json;

		constexpr int32_t ModelGLTFFloat = 5126;
		constexpr int32_t ModelGLTFUnsignedShort = 5123;
		constexpr int32_t ModelGLTFUnsignedInt = 5125;

		// Appends the bytes at the next 4-byte boundary of the binary data as a buffer view; its index.
		size_t ModelGLTFView(Json& document, Stream& binary, const void* data, uint64_t size)
		{
			const uint64_t start = binary.GetSize();
			binary.Extend((start + 3) & ~uint64_t(3));
			const uint64_t offset = binary.GetSize();
			binary.Seek(offset);
			if (binary.Write(data, size) != size) throw std::runtime_error("glTF binary data could not be written");
			Json& views = document["bufferViews"];
			views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
			return views.size() - 1;
		}

		size_t ModelGLTFAccessor(Json& document, Json accessor)
		{
			Json& accessors = document["accessors"];
			accessors.push_back(std::move(accessor));
			return accessors.size() - 1;
		}

		// Writes one mesh's attributes and indices; false (nothing written) for a mesh that has no
		// triangle or quad to give.
		bool ModelGLTFPrimitive(const Mesh& mesh, Json& primitive, Json& document, Stream& binary)
		{
			const size_t count = mesh.vertices.size();
			const uint32_t polygons = mesh.CountPrimitives();
			if (count == 0 || polygons == 0 || count > std::numeric_limits<uint32_t>::max()) return false;
			// Indices naming no vertex would make an accessor the file cannot keep.
			const size_t corners = size_t(polygons) * size_t(mesh.polygonvertices);
			for (size_t i = 0; i < corners; ++i)
			{
				if (mesh.indices[i] >= count) return false;
			}

			if (!document["buffers"].is_array()) document["buffers"] = Json::array({{{"uri", std::string(Utf16ToUtf8(StripDir(binary.path())))}}});
			if (!document["bufferViews"].is_array()) document["bufferViews"] = Json::array();
			if (!document["accessors"].is_array()) document["accessors"] = Json::array();

			bool normals = false;
			bool texcoords = false;
			for (const Vertex& v : mesh.vertices)
			{
				normals = normals || v.normal.x != 0.0f || v.normal.y != 0.0f || v.normal.z != 0.0f;
				texcoords = texcoords || v.texcoords.x != 0.0f || v.texcoords.y != 0.0f;
			}

			std::vector<float> data(count * 3);
			float low[3] = {-mesh.vertices[0].position.x, mesh.vertices[0].position.y, mesh.vertices[0].position.z};
			float high[3] = {low[0], low[1], low[2]};
			for (size_t i = 0; i < count; ++i)
			{
				const Vec3& p = mesh.vertices[i].position;
				const float mirrored[3] = {-p.x, p.y, p.z};
				for (int k = 0; k < 3; ++k)
				{
					data[i * 3 + size_t(k)] = mirrored[k];
					low[k] = std::min(low[k], mirrored[k]);
					high[k] = std::max(high[k], mirrored[k]);
				}
			}
			Json& attributes = primitive["attributes"];
			size_t view = ModelGLTFView(document, binary, data.data(), data.size() * sizeof(float));
			attributes["POSITION"] = ModelGLTFAccessor(document, {{"componentType", ModelGLTFFloat}, {"bufferView", view}, {"count", count}, {"type", "VEC3"},
				{"min", {low[0], low[1], low[2]}}, {"max", {high[0], high[1], high[2]}}});
			if (normals)
			{
				for (size_t i = 0; i < count; ++i)
				{
					const Vec3 n = mesh.vertices[i].normal.Normalize();
					data[i * 3] = -n.x;
					data[i * 3 + 1] = n.y;
					data[i * 3 + 2] = n.z;
				}
				view = ModelGLTFView(document, binary, data.data(), data.size() * sizeof(float));
				attributes["NORMAL"] = ModelGLTFAccessor(document, {{"componentType", ModelGLTFFloat}, {"bufferView", view}, {"count", count}, {"type", "VEC3"}});
			}
			if (texcoords)
			{
				data.resize(count * 2);
				for (size_t i = 0; i < count; ++i)
				{
					data[i * 2] = mesh.vertices[i].texcoords.x;
					data[i * 2 + 1] = mesh.vertices[i].texcoords.y;
				}
				view = ModelGLTFView(document, binary, data.data(), data.size() * sizeof(float));
				attributes["TEXCOORD_0"] = ModelGLTFAccessor(document, {{"componentType", ModelGLTFFloat}, {"bufferView", view}, {"count", count}, {"type", "VEC2"}});
			}

			// Triangles go out as (0, 2, 1): the reader reverses the order when it mirrors X, which
			// gives back the engine's winding. Quads are the pairs (0, 1, 2) and (3, 0, 2), which
			// already wind as the reader expects, since quads wind against their triangles.
			std::vector<uint32_t> order;
			order.reserve(mesh.polygonvertices == 4 ? size_t(polygons) * 6 : corners);
			for (uint32_t p = 0; p < polygons; ++p)
			{
				const uint32_t* c = &mesh.indices[size_t(p) * size_t(mesh.polygonvertices)];
				if (mesh.polygonvertices == 4) order.insert(order.end(), {c[0], c[1], c[2], c[3], c[0], c[2]});
				else order.insert(order.end(), {c[0], c[2], c[1]});
			}
			const bool narrow = count < 65536;
			if (narrow)
			{
				std::vector<uint16_t> shorts(order.begin(), order.end());
				view = ModelGLTFView(document, binary, shorts.data(), shorts.size() * sizeof(uint16_t));
			}
			else
			{
				view = ModelGLTFView(document, binary, order.data(), order.size() * sizeof(uint32_t));
			}
			primitive["indices"] = ModelGLTFAccessor(document, {{"bufferView", view}, {"count", order.size()}, {"type", "SCALAR"},
				{"componentType", narrow ? ModelGLTFUnsignedShort : ModelGLTFUnsignedInt}});
			return true;
		}
	}

	bool Model::SaveGLTFNode(Json& document, int32_t flags, const std::shared_ptr<Stream>& binary, Json& extra)
	{
		Json node = Json::object();
		Core::GLTFFillNode(*this, node);
		if (!lods.empty() && lods[0] && !lods[0]->meshes.empty())
		{
			Json mesh = {{"primitives", Json::array()}};
			for (const std::shared_ptr<Mesh>& part : lods[0]->meshes)
			{
				// Points and lines have no glTF form here, and neither have polygons of more corners.
				if (!part || (part->polygonvertices != 3 && part->polygonvertices != 4)) continue;
				Json primitive = {{"mode", 4}};
				if (part->material) primitive["materialID"] = std::string(Core::GLTFMaterialKey(part->material.get()));
				if (!binary || !ModelGLTFPrimitive(*part, primitive, document, *binary)) continue;
				if (part->polygonvertices == 4)
				{
					Json& extensions = primitive["extensions"];
					if (!extensions.is_object()) extensions = Json::object();
					extensions["ORVEX_triangle_quads"] = {{"quads", true}};
					Core::GLTFUseExtension(extra, "ORVEX_triangle_quads");
				}
				mesh["primitives"].push_back(std::move(primitive));
			}
			// glTF wants at least one primitive in a mesh: a model with nothing to draw names none.
			if (!mesh["primitives"].empty())
			{
				Json& meshes = document["meshes"];
				if (!meshes.is_array()) meshes = Json::array();
				meshes.push_back(std::move(mesh));
				node["mesh"] = meshes.size() - 1;
			}
		}
		return Core::GLTFAppendNode(*this, node, document, flags, binary, extra);
	}
}
