/*
 * Turns a GMF2 image into a hierarchy of models and stores its root in the asset. Load checks the
 * magic, gets the bytes into memory, parses them into records and has every reference between
 * records checked. Only then does it build engine objects, in the order the references need:
 * textures, materials, meshes, models, then parent links. The engine lists keep the records' order
 * and size, so a checked id or index finds its object directly. Input of another kind returns
 * false, while a bad reference throws.
 */
#include "GMFModelLoader.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Entities/Entity.h"
#include "../Core/Unicode.h"
#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/FileSystem.h"
#include "../Files/Json.h"
#include "../Files/Path.h"
#include "../Files/Stream.h"
#include "../Math/Mat4.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Models/ModelBase.h"
#include "LoadersMessages.h"
#include "PluginSDK/GMFFile.h"
#include "PluginSDK/MemReader.h"

namespace Orvex::Core
{
	namespace
	{
		// Throwing and returning false differ for the caller: on false, ChooseLoader rewinds the
		// stream and tries the next loader, while an exception is printed as one error and ends
		// the search.
		[[noreturn]] void GMFModelLoaderFail(const char16_t* text)
		{
			throw std::runtime_error(std::string(Utf16ToUtf8(text)));
		}

		// Unknown node kinds are read as plain nodes.
		int32_t GMFModelLoaderKind(const PluginSDK::GMFNode& node)
		{
			// The check and Load both ask here, so the lods of a node that the check skips are
			// never followed by Load either.
			return node.kind == 1 ? 1 : 0;
		}

		// Every id and index the records use names something the file has, and the parents form
		// trees: checked in full before any engine object is made.
		void GMFModelLoaderCheck(const PluginSDK::GMFFile& file)
		{
			const int64_t materials = int64_t(file.materials.size());
			for (const PluginSDK::GMFMesh* mesh : file.meshes)
			{
				// Material ids count from 1 and 0 means none, so with 3 materials the values 0 to
				// 3 pass.
				if (mesh->material < 0 || mesh->material > materials) GMFModelLoaderFail(LoadersMessages::GMFMaterialMissing);
				// Must come before the next test, which divides by this size.
				if (mesh->polygonsize < 1 || mesh->polygonsize > 4) GMFModelLoaderFail(LoadersMessages::GMFPolygonSize);
				if (mesh->indices.size() % size_t(mesh->polygonsize) != 0) GMFModelLoaderFail(LoadersMessages::GMFPartialPolygon);
				const int64_t vertices = int64_t(mesh->vertices.size());
				for (const int32_t index : mesh->indices)
				{
					// Vertex indices count from 0, unlike the ids: with 8 vertices, 7 is the last
					// that passes.
					if (index < 0 || index >= vertices) GMFModelLoaderFail(LoadersMessages::GMFIndexPastVertices);
				}
			}
			const int64_t meshes = int64_t(file.meshes.size());
			const int64_t nodes = int64_t(file.nodes.size());
			for (const PluginSDK::GMFNode* node : file.nodes)
			{
				// Parent ids count from 1 and 0 marks a root.
				if (node->parent < 0 || node->parent > nodes) GMFModelLoaderFail(LoadersMessages::GMFParentMissing);
				if (GMFModelLoaderKind(*node) != 1) continue;
				for (const PluginSDK::GMFLod* lod : node->lods)
				{
					for (const int32_t id : lod->meshes)
					{
						// A lod has no use for an empty entry, so here 0 is refused, unlike a
						// mesh's material.
						if (id < 1 || id > meshes) GMFModelLoaderFail(LoadersMessages::GMFMeshMissing);
					}
				}
			}
			// Each node's ancestor count, from the walk up to the first node already counted, so
			// every node is walked once. A walk that meets a node of its own has found a cycle; a
			// node under as many ancestors as an entity may have is refused (the model may add a
			// root above the file's).
			constexpr int32_t OnTheWalk = -2;
			// An entry is -1 while unvisited, OnTheWalk during the walk that reached it, and its
			// ancestor count afterwards.
			std::vector<int32_t> above(size_t(nodes), -1);
			std::vector<size_t> walk;
			for (size_t n = 0; n < size_t(nodes); ++n)
			{
				walk.clear();
				int32_t at = int32_t(n) + 1;
				for (; at != 0 && above[size_t(at) - 1] == -1; at = file.nodes[size_t(at) - 1]->parent)
				{
					above[size_t(at) - 1] = OnTheWalk;
					walk.push_back(size_t(at) - 1);
				}
				// With node 1 under 2 and node 2 under 1, the walk marks both and comes back to
				// node 1 still marked. Nodes counted by earlier walks hold 0 or more, so joining
				// one of those is no cycle.
				if (at != 0 && above[size_t(at) - 1] == OnTheWalk) GMFModelLoaderFail(LoadersMessages::GMFParentCycle);
				// Starts one below the topmost walked node's count, as the loop increments first:
				// a root gets 0, and a node under one counted 3 gets 4.
				int32_t count = at == 0 ? -1 : above[size_t(at) - 1];
				// Backwards, because the walk climbed from child to parent and each count builds
				// on the one above it.
				for (auto step = walk.rbegin(); step != walk.rend(); ++step)
				{
					if (++count >= Entity::MAXDEPTH) GMFModelLoaderFail(LoadersMessages::GMFNodeTooDeep);
					above[*step] = count;
				}
			}
		}

		// "./name" and ".\name" are relative to the model's own folder.
		WString GMFModelLoaderTexturePath(const WString& path, const WString& modelpath)
		{
			// Beside a model in "props", "./wood.dds" becomes "props/wood.dds". A path starting
			// with "../" does not match and is returned as it is.
			if (path.size() > 2 && path[0] == u'.' && (path[1] == u'/' || path[1] == u'\\')) return ExtractDir(modelpath) + u"/" + WString(path.substr(2));
			return path;
		}

		std::shared_ptr<Mesh> GMFModelLoaderMesh(const PluginSDK::GMFMesh& record, const std::vector<std::shared_ptr<Material>>& materials)
		{
			auto mesh = CreateMesh(record.polygonsize, {}, {});
			// Id 0 leaves the material the mesh was created with.
			if (record.material != 0) mesh->SetMaterial(materials[size_t(record.material) - 1]);
			mesh->vertices.resize(record.vertices.size());
			for (size_t i = 0; i < record.vertices.size(); ++i)
			{
				const PluginSDK::GMFVertex& from = record.vertices[i];
				Vertex& to = mesh->vertices[i];
				to.position = Vec3(from.position[0], from.position[1], from.position[2]);
				to.texcoords = Vec4(from.texcoords[0], from.texcoords[1], 0.0f, 0.0f);
				to.normal = Vec3(from.normal[0], from.normal[1], from.normal[2]);
				to.tangent = Vec3(from.tangent[0], from.tangent[1], from.tangent[2]);
				// The SDK's default extra value, 127, is full displacement.
				to.displacement = std::isfinite(from.extra) ? from.extra / 127.0f : 1.0f;
			}
			mesh->indices.assign(record.indices.begin(), record.indices.end());
			// From the vertices themselves: a plug-in that never set the record's bounds would
			// otherwise leave the mesh culled everywhere.
			mesh->UpdateBounds();
			mesh->UpdateTangents();
			mesh->Finalize();
			return mesh;
		}

		void GMFModelLoaderTransform(Model& model, const PluginSDK::GMFNode& node)
		{
			using Flags = PluginSDK::GMFNode;
			// Only the parts whose flag is set are applied. The order matters when a record sets
			// several: the quaternion comes after the angles, and the matrix after all of them.
			// The colour has no flag and is set every time.
			if ((node.flags & Flags::POSITION) != 0) model.SetPosition(float(node.position[0]), float(node.position[1]), float(node.position[2]), false);
			if ((node.flags & Flags::ROTATION) != 0) model.SetRotation(node.rotation[0], node.rotation[1], node.rotation[2], false);
			if ((node.flags & Flags::QUATERNION) != 0) model.SetRotation(Quat(node.quaternion[0], node.quaternion[1], node.quaternion[2], node.quaternion[3]), false);
			if ((node.flags & Flags::SCALE) != 0) model.SetScale(float(node.scale[0]), float(node.scale[1]), float(node.scale[2]));
			if ((node.flags & Flags::MATRIX) != 0)
			{
				float m[16];
				for (int n = 0; n < 16; ++n) m[n] = float(node.matrix[n]);
				model.SetMatrix(Mat4(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]), false);
			}
			model.SetColor(node.color[0], node.color[1], node.color[2], node.color[3], false);
		}
	}

	GMFModelLoader::GMFModelLoader()
	{
		classname = "GMFModelLoader";
		extensions = {u"gmf"};
	}

	GMFModelLoader::~GMFModelLoader() = default;

	// The asset is not touched until the whole file has passed the check, so input turned down
	// before that leaves it as it was for the next loader.
	bool GMFModelLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> object, int32_t flags)
	{
		auto asset = std::dynamic_pointer_cast<ModelBase>(object);
		if (!stream || !asset) return false;
		const uint64_t start = stream->GetPosition();
		// The min keeps the unsigned subtraction from wrapping: size 10 at position 12 gives 0,
		// not a huge number.
		if (stream->GetSize() - std::min(stream->GetSize(), start) < 4) return false;
		char magic[4] = {};
		if (stream->Read(magic, 4) != 4 || std::string(magic, 4) != "GMF2") return false;
		// The image includes the magic, and the copying branch below would come up 4 bytes short
		// without this.
		stream->Seek(start);

		// The image from the stream's position on: a memory stream's bytes where they are.
		std::shared_ptr<Buffer> bytes;
		const uint8_t* data = nullptr;
		uint64_t size = 0;
		auto memory = std::dynamic_pointer_cast<BufferStream>(stream);
		if (memory && memory->GetBuffer() && memory->GetBuffer()->GetData() != nullptr)
		{
			// Holding the buffer here keeps the data pointer valid while the records are read.
			bytes = memory->GetBuffer();
			data = static_cast<const uint8_t*>(bytes->GetData()) + start;
			size = bytes->GetSize() - start;
		}
		else
		{
			size = stream->GetSize() - start;
			bytes = CreateBuffer(size);
			if (bytes->GetSize() != size || stream->Read(bytes->GetData(), size) != size) return false;
			data = static_cast<const uint8_t*>(bytes->GetData());
		}

		PluginSDK::GMFFile file;
		PluginSDK::MemReader reader(data, size);
		if (!file.Load(reader)) return false;
		if (file.nodes.empty()) return false;
		GMFModelLoaderCheck(file);

		const WString modelpath = stream->path();
		// A texture that is skipped or fails to load leaves a null in its place, so the indices in
		// material descriptions still match.
		std::vector<std::shared_ptr<Texture>> textures(file.textures.size());
		for (size_t j = 0; j < file.textures.size(); ++j)
		{
			const PluginSDK::GMFTexture& record = *file.textures[j];
			if (record.path.empty()) continue;
			if (record.data != nullptr)
			{
				// Named after the record, so a reader that looks at the name sees the file's type.
				auto embedded = CreateBufferStream(CreateStaticBuffer(record.data, record.size, nullptr), record.path);
				textures[j] = LoadTexture(embedded, flags);
				if (!textures[j]) continue;
				textures[j]->SetPath(record.path);
				asset->textures.push_back(textures[j]);
			}
			else
			{
				// Textures from outside the file are not listed in the asset; only embedded ones
				// are.
				textures[j] = LoadTexture(GMFModelLoaderTexturePath(record.path, modelpath), flags);
			}
		}

		std::vector<std::shared_ptr<Material>> materials(file.materials.size());
		for (size_t k = 0; k < file.materials.size(); ++k)
		{
			const PluginSDK::GMFMaterial& record = *file.materials[k];
			if (record.data == nullptr)
			{
				if (record.path.empty()) continue;
				const WString path = record.path;
				// If the path does not lead to a file, one with the same name is searched for
				// without its folders.
				if (FileType(path) == 1)
				{
					materials[k] = LoadMaterial(path, flags);
				}
				else if (const WString found = FindFile(StripDir(path)); !found.empty())
				{
					materials[k] = LoadMaterial(found, flags);
				}
				continue;
			}
			auto material = CreateMaterial();
			// Stored before the description is read, so one without a usable texture list still
			// yields a plain material.
			materials[k] = material;
			asset->materials.push_back(material);
			const nlohmann::json description = LoadJson(CreateBufferStream(CreateStaticBuffer(record.data, record.size, nullptr)));
			if (!description.is_object()) continue;
			const auto found = description.find("material");
			if (found == description.end() || !found->is_object()) continue;
			const auto list = found->find("textures");
			if (list == found->end() || !list->is_array()) continue;
			for (size_t i = 0; i < list->size(); ++i)
			{
				const nlohmann::json& entry = (*list)[i];
				if (!entry.is_number()) continue;
				const double value = std::trunc(entry.get<double>());
				// Compared as a double, because converting an out-of-range value to an integer is
				// undefined.
				if (value < 0.0 || value >= double(textures.size())) continue;
				// The position in the list is the slot and the value is the texture's index from
				// 0: [2, null, 0] puts texture 2 in slot 0, leaves slot 1 alone and puts texture 0
				// in slot 2.
				material->SetTexture(textures[size_t(value)], int32_t(i));
			}
		}

		std::vector<std::shared_ptr<Mesh>> meshes;
		meshes.reserve(file.meshes.size());
		// Each record becomes one mesh, which all nodes naming its id share.
		for (const PluginSDK::GMFMesh* record : file.meshes) meshes.push_back(GMFModelLoaderMesh(*record, materials));

		std::vector<std::shared_ptr<Model>> entities;
		entities.reserve(file.nodes.size());
		for (const PluginSDK::GMFNode* node : file.nodes)
		{
			auto model = CreateModel(nullptr);
			model->isAssetNode = true;
			model->name = WString(node->name);
			GMFModelLoaderTransform(*model, *node);
			if (GMFModelLoaderKind(*node) == 1)
			{
				for (size_t l = 0; l < node->lods.size(); ++l)
				{
					for (const int32_t id : node->lods[l]->meshes) model->AddMesh(meshes[size_t(id) - 1], int32_t(l));
				}
			}
			// Parents are linked in a later pass, since a node may name a parent that comes after
			// it in the file.
			entities.push_back(model);
		}

		std::shared_ptr<Model> root;
		size_t roots = 0;
		for (size_t n = 0; n < file.nodes.size(); ++n)
		{
			if (file.nodes[n]->parent != 0) continue;
			if (++roots == 1) root = entities[n];
		}
		// The check ruled out cycles and an empty file, so there is at least one root and this
		// means several. Parents 0, 1, 0 give two roots, and nodes 1 and 3 go under the new model.
		if (roots != 1)
		{
			root = CreateModel(nullptr);
			root->isAssetNode = true;
		}
		asset->model = root;
		for (size_t n = 0; n < file.nodes.size(); ++n)
		{
			const int32_t parent = file.nodes[n]->parent;
			if (parent != 0) entities[n]->SetParent(entities[size_t(parent) - 1], false);
			else if (entities[n] != root) entities[n]->SetParent(root, false);
		}
		// Done after linking, because global bounds depend on where the parents place a model.
		for (const auto& entity : entities) entity->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		return true;
	}
}
