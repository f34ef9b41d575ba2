/*
 * Builds matching render and culling objects so that tests can run culling and batch building
 * without a real renderer. CullingScene owns what the objects share: the id system, one shader
 * family, one world, one buffer and one visibility list. Objects are made in order of need: a
 * material from the family, a mesh from the material, a batch from the mesh. Build then files a
 * camera's list and finalizes the result.
 */
#pragma once

#include <memory>

#include "Classes/Core/IDSystem.h"
#include "Classes/Rendering/Culling/CameraVisibilityList.h"
#include "Classes/Rendering/Culling/CullingBuffer.h"
#include "Classes/Rendering/Culling/CullingCamera.h"
#include "Classes/Rendering/Culling/CullingMaterial.h"
#include "Classes/Rendering/Culling/CullingSurface.h"
#include "Classes/Rendering/Culling/CullingWorld.h"
#include "Classes/Rendering/Culling/SurfaceBatch.h"
#include "Classes/Rendering/Culling/VisibilityList.h"
#include "Classes/Rendering/Render/RenderCamera.h"
#include "Classes/Rendering/Render/RenderMesh.h"
#include "Classes/Rendering/Render/RenderWorld.h"

namespace Orvex::Testing
{
	// A shader family stands in only by address: any owned storage will do.
	inline std::shared_ptr<Render::RenderShaderFamily> MakeShaderFamily()
	{
		auto storage = std::make_shared<int>(0);
		// The aliasing constructor shares ownership of the int but hands out its address as a
		// family. Releasing it frees the int, so the family type needs no definition, and the
		// pointer must not be dereferenced.
		return std::shared_ptr<Render::RenderShaderFamily>(storage, reinterpret_cast<Render::RenderShaderFamily*>(storage.get()));
	}

	// Render and culling twins of one camera in one world, with a 100 by 100 target.
	struct CullingScene
	{
		std::shared_ptr<Core::IDSystem> ids = CreateIDSystem();
		std::shared_ptr<Render::RenderShaderFamily> family = MakeShaderFamily();
		std::shared_ptr<Render::RenderWorld> world = std::make_shared<Render::RenderWorld>();
		std::shared_ptr<Culling::CullingBuffer> buffer = std::make_shared<Culling::CullingBuffer>();
		std::shared_ptr<Culling::VisibilityList> visibility = std::make_shared<Culling::VisibilityList>();

		CullingScene()
		{
			world->cullingworld = std::make_shared<Culling::CullingWorld>();
			buffer->SetSize(100, 100);
		}

		// Links the render camera to its culling twin in one direction. The way back through
		// renderCamera, and the twin's culling world, are left to the caller.
		template <typename C = Render::RenderCamera, typename T = Culling::CullingCamera>
		std::shared_ptr<C> MakeCamera()
		{
			auto camera = std::make_shared<C>();
			camera->world = world;
			camera->cullingcamera = std::make_shared<T>();
			return camera;
		}

		std::shared_ptr<Culling::CullingMaterial> MakeMaterial()
		{
			auto material = std::make_shared<Culling::CullingMaterial>();
			Render::RenderPipelineSettings settings;
			// Materials of one scene share this family, so they do not differ by shader.
			settings.shaderFamily = family;
			material->SetPipelineSettings(settings);
			return material;
		}

		// A ready mesh of 30 triangle indices and 12 vertices.
		std::shared_ptr<Render::RenderMesh> MakeMesh(const std::shared_ptr<Culling::CullingMaterial>& material)
		{
			auto mesh = std::make_shared<Render::RenderMesh>();
			mesh->indexcount = 30;
			mesh->firstindex = 6;
			mesh->vertexcount = 12;
			// The handle covers 12 ids, one for each vertex, and must change along with
			// vertexcount.
			mesh->vertexids = ids->CreateHandle(12);
			mesh->cullingsurface->SetMaterial(material);
			mesh->cullingsurface->SetReady(true);
			return mesh;
		}

		// A batch of the mesh with count instances, ids 100, 101 ... queued nearest last.
		static std::shared_ptr<Culling::SurfaceBatch> MakeBatch(const std::shared_ptr<Render::RenderMesh>& mesh, int count, int32_t sortGroup = 0)
		{
			auto batch = std::make_shared<Culling::SurfaceBatch>();
			batch->mesh = mesh;
			batch->surface = mesh->cullingsurface;
			batch->sortGroup = sortGroup;
			// A count of 3 queues 100 at distance 3, 101 at 2 and 102 at 1. A count of 0 leaves
			// the batch empty.
			for (int n = 0; n < count; ++n) batch->AddSortEntry(nullptr, 100 + n, float(count - n));
			batch->Sort();
			return batch;
		}

		// Builds the camera's list alone into the visibility list.
		std::shared_ptr<Culling::CameraVisibilityList> Build(const std::shared_ptr<Render::RenderCamera>& camera,
			const std::shared_ptr<Culling::CameraVisibilityList>& list)
		{
			// A second call for the same camera replaces its list, while this line leaves lists of
			// other cameras in the map.
			visibility->cameraLists[camera] = list;
			visibility->Finalize();
			return list;
		}
	};
}
