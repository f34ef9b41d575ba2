#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "DrawCommand.h"

namespace Orvex
{
	namespace Render
	{
		class RenderMesh;
	}

	namespace Culling
	{
		class SurfaceBatch;

		// The surfaces of one camera list drawn with one pipeline, as one run of indirect commands.
		class ShaderBatch : public Object
		{
		public:
			bool tessellated = false;
			float tessellation = 0.0f; // the camera's factor when tessellated, else 0
			std::weak_ptr<Object> skin; // of the last mesh added
			int32_t firstCommand = 0; // index of the batch's first command in drawCommands
			int32_t commandCount = 0;
			// The one material every draw of the batch that can shade a fragment uses, -1 when they
			// differ or there is none; the scene pass tells the shaders, which then read that
			// material once for all the fragments the device shades together, not once per fragment.
			int32_t material = -1;
			// The material each of the batch's draw commands shades with, in command order: a batch
			// that mixes materials is drawn a run of draws sharing one at a time, each run with
			// its material in the scene push block as a shared batch's is.
			std::vector<uint16_t> drawMaterials;
			std::vector<std::shared_ptr<SurfaceBatch>> surfaces; // in the order they were added
			std::vector<DrawCommand> commands;
			std::vector<std::shared_ptr<Render::RenderMesh>> meshes; // the meshes that were drawn
			float value = 0.0f;

			ShaderBatch();

			// Empties surfaces and meshes and clears tessellated; the commands stay.
			virtual void Clear();
		};
	}
}
