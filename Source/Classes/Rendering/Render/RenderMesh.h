#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/Vec3.h"
#include "GPUGeometry.h"

namespace Orvex
{
	namespace Core
	{
		class IDHandle;
	}

	namespace Culling
	{
		class CullingSurface;
	}

	namespace Render
	{
		class RenderMaterial;
		class RenderingThreadManager;

		// The render thread's twin of a mesh. It owns no buffer: its geometry lives in runs of the
		// device's shared vertex, index and primitive buffers, taken from the engine's range
		// allocators. Geometry posted by SubmitGeometry waits in the manager's pending table until
		// FlushUploads copies the latest submission of each live mesh once.
		class RenderMesh : public Object
		{
		public:
			static constexpr int32_t FORM_NONE = 0;
			static constexpr int32_t FORM_TRIANGLES = 3; // drawn only without tessellation
			static constexpr int32_t FORM_QUADS = 4; // drawn only with tessellation
			// Quads kept as patches only, without the triangle list drawn where there is no tessellation.
			static constexpr int32_t PRIMITIVEMODE_PATCHESONLY = 3;
			// The device's shared buffers the geometry goes into.
			static constexpr int32_t VERTEXBUFFER = 7;
			static constexpr int32_t INDEXBUFFER = 8;
			static constexpr int32_t PRIMITIVEBUFFER = 2;
			// Bytes of vertex data a vertex needs in all, counted into the device's vertex space.
			static constexpr uint64_t VERTEXSPACE = 116;

			Vec3 boundsmin;
			Vec3 boundsmax;
			bool skinned = false;
			int32_t primitivesize = 3; // vertices per primitive: 3 or 4
			int32_t form = FORM_NONE;
			// Null only before Initialize; a null material given later means the default one.
			std::shared_ptr<RenderMaterial> material;
			// Index runs start here: the first index ID, -1 when none is held.
			int32_t firstindex = -1;
			int32_t indexcount = 0;
			// The triangle list built from a quad mesh's indices, drawn where it is not tessellated.
			int32_t trianglefirstindex = -1;
			int32_t triangleindexcount = 0;
			std::vector<uint32_t> triangleindices;
			int32_t vertexcount = 0;
			int32_t primitivecount = 0;
			int32_t primitivemode = 0;
			// Counts of the last geometry handed to UpdateGeometry.
			int32_t cachedvertexcount = 0;
			int32_t cachedindexcount = 0;
			// Every vertex of the last geometry handed to UpdateGeometry sits at one position, so its
			// triangles cover no pixel however they are drawn (the placeholder a loaded model
			// carries): a camera list gives such a mesh no draw unless a skin or tessellation moves it.
			bool collapsed = false;
			// The vertices of that geometry do not all carry one colour: it is handed on per vertex
			// rather than once per triangle (RenderPipelineSettings::SURFACE_VERTEXCOLORS).
			bool colorsvary = false;
			// Its first id is the mesh's first vertex in the shared vertex buffer.
			std::shared_ptr<Core::IDHandle> vertexids;
			// Its first id reaches the mesh's primitive data; absent for meshes without it.
			std::shared_ptr<Core::IDHandle> primitiveids;
			// The skin the mesh is drawn with and its identifier (read as 16 bits); none when null.
			std::shared_ptr<Object> skin;
			int32_t skinid = 0;
			std::shared_ptr<Culling::CullingSurface> cullingsurface;

			// Without a manager, culling commands apply at once and nothing can be queued.
			explicit RenderMesh(std::shared_ptr<RenderingThreadManager> manager = nullptr);
			// Gives the index runs back while the engine lives; the handles give back the rest.
			~RenderMesh() override;

			virtual void SetSkinned(bool mode);
			virtual void SetPrimitiveMode(int32_t mode);
			virtual int32_t GetVertexCount();
			// Takes the default material and links the culling surface to this mesh.
			virtual void Initialize();
			// Drops this mesh's queued geometry, if the queue still holds it.
			virtual void RemovePendingGeometry();
			virtual void SetMaterial(std::shared_ptr<RenderMaterial> material);
			virtual int32_t GetIndexCount();
			// Stores the bounds and queues the geometry, replacing what was queued for this mesh.
			virtual void SubmitGeometry(std::vector<GPUVertex> vertices, std::vector<uint32_t> indices, const Vec3& minimum, const Vec3& maximum,
				const std::vector<GPUPrimitive>& primitives);
			// An empty vertex list changes nothing.
			virtual void UpdateGeometry(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices,
				const std::vector<GPUPrimitive>& primitives);

			// Keeps the ranges when the counts are unchanged, else takes new ones, and writes the data.
			void SetData(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices, const std::vector<GPUPrimitive>& primitives);

			// The first vertex in the shared vertex buffer, -1 without geometry.
			int32_t GetBaseVertex() const;

			// Uploads the latest queued geometry of every mesh that still exists and empties the queue.
			static void FlushUploads(RenderingThreadManager& manager);

		private:
			std::weak_ptr<RenderingThreadManager> manager;
			// The index runs were taken by SetData, so they are the engine allocator's to take back.
			bool ownsindices = false;

			void ReleaseIndices();
		};

		// Geometry waiting for upload, keyed by its mesh.
		struct PendingGeometry
		{
			std::weak_ptr<RenderMesh> mesh;
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			std::vector<GPUPrimitive> primitives;
		};
	}
}
