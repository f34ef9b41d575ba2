#include <charconv>
#include <map>
#include <string>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/Unicode.h"
#include "../Files/FileSystem.h"
#include "../Files/Path.h"
#include "../Files/Stream.h"
#include "Lod.h"
#include "Mesh.h"
#include "Model.h"
#include "ModelSaving.h"

// The OBJ route of Model::Save: the model with its kids merged, axes turned from the engine's
// (x, y, z) to OBJ's (x, -z, y), with an MTL file for the meshes' materials.
namespace Orvex::Core
{
	namespace
	{
		// Closes the second comment line of both files; its own line feed ends the line early.
		constexpr char ModelOBJWebAddress[] = "https://www.orvex.example/\n";

		struct ModelOBJWriteFailure
		{
		};

		void ModelOBJLine(std::string& out, std::string_view text)
		{
			out += text;
			out += "\r\n";
		}

		// printf's "%g": six significant digits, the shorter of fixed and exponent notation.
		void ModelOBJNumber(std::string& out, float value)
		{
			char text[32];
			const auto end = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6).ptr;
			out.append(text, end);
		}

		void ModelOBJVector(std::string& out, const char* tag, std::initializer_list<float> values)
		{
			out += tag;
			for (const float value : values)
			{
				out += ' ';
				ModelOBJNumber(out, value);
			}
			out += "\r\n";
		}

		void ModelOBJHeader(std::string& out)
		{
			ModelOBJLine(out, "# Exported from Orvex");
			ModelOBJLine(out, std::string("# ") + ModelOBJWebAddress);
		}

		bool ModelOBJWrite(const WString& path, const std::string& bytes)
		{
			try
			{
				return ReplaceFile(path, [&](Stream& stream) {
					if (!bytes.empty() && stream.Write(bytes.data(), bytes.size()) != bytes.size()) throw ModelOBJWriteFailure();
				});
			}
			catch (...)
			{
				return false;
			}
		}

		// Copies the texture's file beside the OBJ file; true when it lies there afterwards.
		bool ModelOBJCopyTexture(const std::shared_ptr<Texture>& texture, const WString& folder, WString& name)
		{
			if (!texture || texture->path.empty()) return false;
			name = StripDir(texture->path);
			const WString source = RealPath(texture->path);
			const WString destination = folder + u"/" + name;
			// A texture already in the output's folder stays where it is.
			if (source == RealPath(destination)) return FileType(source) == 1;
			return CopyFile(source, destination);
		}

		void ModelOBJMaterial(std::string& mtl, const Material& material, int32_t number, const WString& folder)
		{
			ModelOBJLine(mtl, "newmtl material" + std::to_string(number));
			const Vec4 color = material.GetColor();
			if (color.x != 1.0f || color.y != 1.0f || color.z != 1.0f) ModelOBJVector(mtl, "Kd", {color.x, color.y, color.z});
			if (color.w != 1.0f) ModelOBJVector(mtl, "d", {color.w});
			WString name;
			if (ModelOBJCopyTexture(material.texture[0], folder, name)) ModelOBJLine(mtl, "map_Kd " + std::string(Utf16ToUtf8(name)));
			if (ModelOBJCopyTexture(material.texture[1], folder, name)) ModelOBJLine(mtl, "map_Bump " + std::string(Utf16ToUtf8(name)));
			const Vec3 emission = material.GetEmission();
			if (ModelOBJCopyTexture(material.texture[4], folder, name))
			{
				ModelOBJLine(mtl, "map_Ke " + std::string(Utf16ToUtf8(name)));
				if (emission.x != 1.0f || emission.y != 1.0f || emission.z != 1.0f) ModelOBJVector(mtl, "Ke", {emission.x, emission.y, emission.z});
			}
			else if (emission.x != 0.0f || emission.y != 0.0f || emission.z != 0.0f)
			{
				ModelOBJVector(mtl, "Ke", {emission.x, emission.y, emission.z});
			}
		}

		void ModelOBJMesh(std::string& obj, const Mesh& mesh, uint64_t base)
		{
			for (const Vertex& v : mesh.vertices) ModelOBJVector(obj, "v", {v.position.x, -v.position.z, v.position.y});
			for (const Vertex& v : mesh.vertices) ModelOBJVector(obj, "vt", {v.texcoords.x, 1.0f - v.texcoords.y});
			for (const Vertex& v : mesh.vertices) ModelOBJVector(obj, "vn", {v.normal.x, -v.normal.z, v.normal.y});
			const int32_t corners = mesh.polygonvertices;
			// Points and lines have their own statements; a point names its position only.
			const char* statement = corners == 1 ? "p" : corners == 2 ? "l" : "f";
			const uint32_t polygons = mesh.CountPrimitives();
			for (uint32_t p = 0; p < polygons; ++p)
			{
				obj += statement;
				for (int32_t c = 0; c < corners; ++c)
				{
					const std::string index = std::to_string(uint64_t(mesh.GetPrimitiveVertex(p, c)) + base + 1);
					obj += ' ';
					obj += index;
					if (corners == 1) continue;
					obj += '/';
					obj += index;
					if (corners == 2) continue;
					obj += '/';
					obj += index;
				}
				obj += "\r\n";
			}
		}
	}

	bool SaveOBJModel(Model& model, const WString& path, int32_t)
	{
		if (model.lods.empty()) return false;
		// A copy outside any world takes the kids' geometry into its own levels.
		auto merged = std::dynamic_pointer_cast<Model>(model.Instantiate(nullptr, true, true));
		if (!merged) return false;
		merged->Collapse();
		if (merged->lods.empty() || !merged->lods[0]) return false;
		const std::vector<std::shared_ptr<Mesh>>& meshes = merged->lods[0]->meshes;

		const WString folder = ExtractDir(path).empty() ? WString(u".") : ExtractDir(path);
		const std::string stem = Utf16ToUtf8(StripAll(path));
		std::string obj;
		std::string mtl;
		ModelOBJHeader(obj);
		bool withmtl = false;
		int32_t number = 0;
		std::map<const Material*, int32_t> numbers;
		for (const std::shared_ptr<Mesh>& mesh : meshes)
		{
			if (!mesh || !mesh->material) continue;
			if (!withmtl)
			{
				withmtl = true;
				ModelOBJHeader(mtl);
				ModelOBJLine(mtl, "newmtl default");
			}
			ModelOBJLine(obj, "mtllib " + stem + ".mtl");
			numbers[mesh->material.get()] = ++number;
			ModelOBJMaterial(mtl, *mesh->material, number, folder);
		}

		uint64_t base = 0;
		int32_t object = 0;
		for (const std::shared_ptr<Mesh>& mesh : meshes)
		{
			if (!mesh) continue;
			ModelOBJLine(obj, "o Mesh" + std::to_string(++object));
			if (mesh->material) ModelOBJLine(obj, "usemtl material" + std::to_string(numbers[mesh->material.get()]));
			else if (withmtl) ModelOBJLine(obj, "usemtl default");
			ModelOBJMesh(obj, *mesh, base);
			base += mesh->vertices.size();
		}

		// The material file first: an OBJ file never names materials older than itself.
		if (withmtl && !ModelOBJWrite(StripExt(path) + u".mtl", mtl)) return false;
		return ModelOBJWrite(path, obj);
	}
}
