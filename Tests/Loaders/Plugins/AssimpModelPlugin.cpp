// A model plug-in over assimp for the loader tests: it reads the model files assimp knows (the
// extension of the path is its hint) and answers LoadModel with a GMF2 image built with the
// plug-in SDK, one node per assimp node with its matrix, its meshes as triangles on level 0.
#include <cstdint>
#include <cstring>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "PluginSDK/GMFFile.h"
#include "PluginSDK/MemWriter.h"
#include "PluginSDK/PluginInterface.h"

namespace
{
	struct Context
	{
		Orvex::PluginSDK::MemWriter writer;
	};

	const char information[] = R"({"plugin": {"title": "Assimp models", "loadModelExtensions": [{"extension": "ply,stl"}]}})";
	int contextsopen = 0;

	void AddNode(Orvex::PluginSDK::GMFFile& file, const aiNode& from, const Orvex::PluginSDK::GMFNode* parent)
	{
		auto* node = new Orvex::PluginSDK::GMFNode(&file, 1);
		node->name = std::u16string(from.mName.C_Str(), from.mName.C_Str() + from.mName.length);
		node->SetParent(parent);
		// assimp's matrices move column vectors, the engine's rows: element n is row n / 4.
		double matrix[16];
		for (int n = 0; n < 16; ++n) matrix[n] = from.mTransformation[n % 4][n / 4];
		node->SetMatrix(matrix);
		Orvex::PluginSDK::GMFLod* lod = node->AddLod();
		for (unsigned m = 0; m < from.mNumMeshes; ++m) lod->AddMesh(int32_t(from.mMeshes[m]) + 1);
		for (unsigned k = 0; k < from.mNumChildren; ++k) AddNode(file, *from.mChildren[k], node);
	}
}

extern "C"
{
	int GetPluginInfo(char* buffer, int capacity)
	{
		const int length = int(std::strlen(information));
		std::memcpy(buffer, information, std::size_t(length < capacity ? length : capacity));
		return length;
	}

	void* CreateContext()
	{
		++contextsopen;
		return new Context;
	}

	void FreeContext(void* context)
	{
		--contextsopen;
		delete static_cast<Context*>(context);
	}

	void* LoadModel(void* context, const void* data, uint64_t size, const char16_t* path, uint64_t* outsize)
	{
		// Its own answers come back through the engine's parse: those are the engine's to read.
		if (size >= 4 && std::memcmp(data, "GMF2", 4) == 0) return nullptr;
		std::u16string wide = path != nullptr ? path : u"";
		std::string hint;
		if (const size_t dot = wide.rfind(u'.'); dot != std::u16string::npos)
		{
			for (size_t i = dot + 1; i < wide.size(); ++i) hint += char(wide[i] < 128 ? wide[i] : '?');
		}
		Assimp::Importer importer;
		const aiScene* scene = importer.ReadFileFromMemory(data, size_t(size), aiProcess_Triangulate, hint.c_str());
		if (scene == nullptr || scene->mRootNode == nullptr) return nullptr;

		Orvex::PluginSDK::GMFFile file;
		for (unsigned m = 0; m < scene->mNumMeshes; ++m)
		{
			const aiMesh& from = *scene->mMeshes[m];
			auto* mesh = new Orvex::PluginSDK::GMFMesh(&file, 3);
			for (unsigned v = 0; v < from.mNumVertices; ++v)
			{
				const aiVector3D p = from.mVertices[v];
				const aiVector3D n = from.HasNormals() ? from.mNormals[v] : aiVector3D();
				const aiVector3D t = from.HasTextureCoords(0) ? from.mTextureCoords[0][v] : aiVector3D();
				mesh->AddVertex(p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y);
			}
			for (unsigned f = 0; f < from.mNumFaces; ++f)
			{
				const aiFace& face = from.mFaces[f];
				if (face.mNumIndices == 3) mesh->AddPrimitive(int32_t(face.mIndices[0]), int32_t(face.mIndices[1]), int32_t(face.mIndices[2]));
			}
			mesh->UpdateBounds();
		}
		AddNode(file, *scene->mRootNode, nullptr);

		auto* held = static_cast<Context*>(context);
		if (!file.Save(held->writer)) return nullptr;
		*outsize = held->writer.GetSize();
		return held->writer.Data();
	}

	int TestContextsOpen()
	{
		return contextsopen;
	}
}
