// libFuzzer target: the OBJ reader over arbitrary text must read or decline it without crashing,
// reading out of bounds or making meshes whose indices name no vertex. Meshes post to a manager
// that drops what it is given, so nothing piles up between runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Classes/Loaders/OBJModelLoader.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::DropRenderCommands();
	FuzzSupport::Quiet();
	{
		auto stream = FuzzSupport::StreamOf(data, size);
		stream->SetPath(u"fuzz.obj");
		auto loader = std::make_shared<Core::OBJModelLoader>();
		auto asset = std::make_shared<ModelBase>();
		if (!loader->Load(stream, asset, 0)) std::abort();
		auto root = std::dynamic_pointer_cast<Model>(asset->model);
		if (!root) std::abort();
		for (const auto& lod : root->lods)
		{
			for (const auto& mesh : lod->meshes)
			{
				if (mesh->indices.size() % size_t(mesh->polygonvertices) != 0) std::abort();
				for (const uint32_t index : mesh->indices)
				{
					if (index >= mesh->vertices.size()) std::abort();
				}
			}
		}
	}
	FuzzSupport::EndRun();
	return 0;
}
