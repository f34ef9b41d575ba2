// libFuzzer target: the GMF model loader over arbitrary bytes must build a model or decline
// (a broken image ends the parse with one printed line) without crashing, reading out of bounds
// or following a parent loop; every mesh it makes has whole polygons of existing vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "Classes/Loaders/Loader.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/ModelBase.h"
#include "FuzzSupport.h"

namespace
{
	void GMFModelLoaderFuzzCheck(const std::shared_ptr<Orvex::Entity>& entity, int depth)
	{
		if (depth > 100000) std::abort();
		if (auto model = std::dynamic_pointer_cast<Orvex::Model>(entity))
		{
			for (const auto& lod : model->lods)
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
		for (const auto& kid : entity->kids) GMFModelLoaderFuzzCheck(kid, depth + 1);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex;
	FuzzSupport::DropRenderCommands();
	FuzzSupport::Quiet();
	// The asset's own parse, as a plug-in's answer takes it: the reader's errors end there.
	{
		auto asset = std::make_shared<ModelBase>();
		if (asset->Load(FuzzSupport::StreamOf(data, size), 0) && asset->model) GMFModelLoaderFuzzCheck(asset->model, 0);
	}
	FuzzSupport::EndRun();
	return 0;
}
