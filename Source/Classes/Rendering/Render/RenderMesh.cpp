/*
 * Places mesh geometry in the device's shared buffers and keeps the culling surface informed.
 * SubmitGeometry queues vertices, indices and primitives in the manager's table; FlushUploads
 * empties that table and calls UpdateGeometry on meshes that still exist, which notes counts and
 * traits and passes indexed geometry to SetData. SetData takes ID runs from the engine's
 * allocators, or keeps the present ones, and uses the IDs as element offsets into the buffers. The
 * mesh must be owned by a shared pointer before Initialize or SubmitGeometry, and uploads need a
 * living manager, device and engine.
 */
#include "RenderMesh.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "../../Core/GameEngine.h"
#include "../../Core/IDSystem.h"
#include "../../Files/Print.h"
#include "../Culling/CullingSurface.h"
#include "../Culling/CullingThreadManager.h"
#include "../Vulkan/GPUBuffer.h"
#include "../Vulkan/GPUDevice.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderMaterial.h"

namespace Orvex::Render
{
	namespace
	{
		// Culling-thread commands go through its manager; without one no culling thread reads the
		// surface, so the change is made at once.
		template <typename Call>
		void RenderMeshToCulling(const std::shared_ptr<RenderingThreadManager>& manager, Call&& call)
		{
			if (manager && manager->cullingmanager)
				manager->cullingmanager->AddCommand(Core::Command(std::forward<Call>(call)));
			else
				call();
		}

		// Grows a shared buffer to hold needed bytes; by a margin when asked, so later meshes fit too.
		void RenderMeshReserve(GPUBuffer& buffer, uint64_t needed, bool margin)
		{
			// Buffers only grow here. With a margin, a need of 1000 bytes grows the buffer to
			// 1300; without one, to exactly 1000.
			if (buffer.GetSize() >= needed) return;
			buffer.Grow(margin ? uint64_t(double(needed) * 1.3) : needed);
		}
	}

	RenderMesh::RenderMesh(std::shared_ptr<RenderingThreadManager> owner) : manager(owner)
	{
		classname = "RenderMesh";
		// The surface exists from the start but knows neither its mesh nor a material until
		// Initialize.
		cullingsurface = std::make_shared<Culling::CullingSurface>();
	}

	RenderMesh::~RenderMesh()
	{
		try
		{
			ReleaseIndices();
		}
		catch (const std::exception&)
		{
			// The failed assert has been printed; a destructor must not throw on.
		}
		indexcount = 0;
		triangleindexcount = 0;
		vertexcount = 0;
		vertexids.reset();
		primitiveids.reset();
	}

	// Used by the destructor and by SetData before it takes new runs. The members are reset even
	// when nothing could be freed, so a second call does nothing and no stale offset remains.
	void RenderMesh::ReleaseIndices()
	{
		Core::GameEngine* engine = FindGameEngine();
		if (ownsindices && engine != nullptr && engine->indexranges)
		{
			engine->indexranges->FreeIDs(firstindex);
			engine->indexranges->FreeIDs(trianglefirstindex);
		}
		ownsindices = false;
		firstindex = -1;
		trianglefirstindex = -1;
	}

	void RenderMesh::SetSkinned(bool mode)
	{
		skinned = mode;
		// The command holds the surface itself and not the mesh, so it can run after the mesh has
		// been destroyed.
		RenderMeshToCulling(manager.lock(), [surface = cullingsurface, mode]() { surface->SetKeyFlag(mode); });
	}

	void RenderMesh::SetPrimitiveMode(int32_t mode)
	{
		primitivemode = mode;
	}

	int32_t RenderMesh::GetVertexCount()
	{
		// Comes from the last UpdateGeometry and can differ from vertexcount, which describes the
		// run held in the buffer: geometry without indices updates the first and not the second.
		return cachedvertexcount;
	}

	int32_t RenderMesh::GetIndexCount()
	{
		return cachedindexcount;
	}

	void RenderMesh::Initialize()
	{
		const auto owner = manager.lock();
		material = owner ? owner->GetDefaultMaterial() : nullptr;
		// The surface gets a weak pointer next to the raw one, so the link does not keep the mesh
		// alive. SharedFromThis needs an existing shared owner, so this work cannot move into the
		// constructor.
		const std::weak_ptr<Object> self = SharedFromThis();
		RenderMeshToCulling(owner, [surface = cullingsurface, self, mesh = this]() { surface->SetOwner(self, mesh); });
		// The twin is looked up here, on the calling thread, so the queued command does not have
		// to read the material.
		auto twin = material ? material->cullingmaterial : nullptr;
		RenderMeshToCulling(owner, [surface = cullingsurface, twin]() { surface->SetMaterial(twin); });
	}

	void RenderMesh::SetMaterial(std::shared_ptr<RenderMaterial> value)
	{
		if (value == material) return;
		const auto owner = manager.lock();
		// Read before the next line, which may move the pointer out of value.
		auto twin = value ? value->cullingmaterial : nullptr;
		material = value ? std::move(value) : (owner ? owner->GetDefaultMaterial() : nullptr);
		RenderMeshToCulling(owner, [surface = cullingsurface, twin]() { surface->SetMaterial(twin); });
	}

	void RenderMesh::RemovePendingGeometry()
	{
		const auto owner = manager.lock();
		if (!owner) return;
		const auto entry = owner->pendingmeshes.find(this);
		if (entry == owner->pendingmeshes.end()) return;
		// An entry left by an earlier mesh at this address is not this mesh's.
		if (entry->second->mesh.lock().get() == this) owner->pendingmeshes.erase(entry);
	}

	void RenderMesh::SubmitGeometry(std::vector<GPUVertex> vertices, std::vector<uint32_t> indices, const Vec3& minimum, const Vec3& maximum,
		const std::vector<GPUPrimitive>& primitives)
	{
		// The bounds take effect at once, while the geometry waits for the next flush.
		boundsmin = minimum;
		boundsmax = maximum;
		const auto owner = manager.lock();
		Assert(owner != nullptr);
		auto pending = std::make_shared<PendingGeometry>();
		pending->mesh = std::static_pointer_cast<RenderMesh>(SharedFromThis());
		pending->vertices = std::move(vertices);
		pending->indices = std::move(indices);
		pending->primitives = primitives;
		// The table is keyed by address, so submitting twice before a flush uploads just the
		// second geometry.
		owner->pendingmeshes[this] = std::move(pending);
	}

	void RenderMesh::FlushUploads(RenderingThreadManager& owner)
	{
		// Taken first: an upload may not add to the table it walks.
		auto pending = std::move(owner.pendingmeshes);
		// A moved-from container is valid but its contents are unspecified, so it is emptied
		// explicitly.
		owner.pendingmeshes.clear();
		for (const auto& [key, entry] : pending)
		{
			// The locked pointer keeps the mesh alive during its upload. Entries whose mesh has
			// gone are skipped and dropped with the local table.
			if (const auto mesh = entry->mesh.lock()) mesh->UpdateGeometry(entry->vertices, entry->indices, entry->primitives);
		}
	}

	void RenderMesh::UpdateGeometry(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices, const std::vector<GPUPrimitive>& primitives)
	{
		if (vertices.empty()) return;
		if (primitivesize == 4) triangleindices.clear();
		cachedvertexcount = int32_t(vertices.size());
		cachedindexcount = int32_t(indices.size());
		const float* first = vertices.front().position;
		// Compares each vertex with the first, exactly and without tolerance: a single vertex
		// counts as collapsed, while the smallest offset in one vertex does not.
		collapsed = std::all_of(vertices.begin(), vertices.end(), [first](const GPUVertex& vertex)
			{ return vertex.position[0] == first[0] && vertex.position[1] == first[1] && vertex.position[2] == first[2]; });
		const uint8_t* color = vertices.front().color;
		// Compares the raw colour bytes with those of the first vertex and stops at the first
		// difference.
		colorsvary = std::any_of(vertices.begin(), vertices.end(), [color](const GPUVertex& vertex) { return std::memcmp(vertex.color, color, sizeof(vertex.color)) != 0; });
		// Without indices the counts and traits above change, but the runs and buffer contents of
		// the previous upload stay as they were.
		if (!indices.empty()) SetData(vertices, indices, primitives);
	}

	int32_t RenderMesh::GetBaseVertex() const
	{
		return vertexids ? vertexids->GetID() : -1;
	}

	// Works in a fixed order: settle the ID runs, rebuild the triangle list, raise the device's
	// space totals, then grow and write each buffer. Offsets for the writes come from the runs, so
	// these must be settled first.
	void RenderMesh::SetData(const std::vector<GPUVertex>& vertices, const std::vector<uint32_t>& indices, const std::vector<GPUPrimitive>& primitives)
	{
		const auto owner = manager.lock();
		Assert(owner != nullptr && owner->device != nullptr);
		GPUDevice& device = *owner->device;
		Core::GameEngine* engine = FindGameEngine();
		Assert(engine != nullptr && engine->vertexranges && engine->indexranges && engine->primitiveranges);

		const bool quads = primitivesize == 4;
		const bool trianglelist = quads && primitivemode != PRIMITIVEMODE_PATCHESONLY;
		// A different primitive count needs its own run too, or the write would reach past it.
		const bool reuse = vertexids && int32_t(indices.size()) == indexcount && int32_t(vertices.size()) == vertexcount &&
						   (primitives.empty() || int32_t(primitives.size()) == primitivecount);
		if (!reuse)
		{
			indexcount = int32_t(indices.size());
			vertexcount = int32_t(vertices.size());
			primitivecount = int32_t(primitives.size());
			// Must come before the new allocations below, since it resets firstindex and
			// trianglefirstindex and frees what they stand for.
			ReleaseIndices();
			vertexids = engine->vertexranges->CreateHandle(vertexcount);
			Assert(vertexids != nullptr);
			if (!primitives.empty())
			{
				primitiveids = engine->primitiveranges->CreateHandle(primitivecount);
				Assert(primitiveids != nullptr);
			}
			firstindex = engine->indexranges->AllocateIDs(indexcount);
			Assert(firstindex >= 0);
			ownsindices = true;
		}
		if (trianglelist)
		{
			// Six indices for each four: 8 quad indices make 2 quads and 12 triangle indices. The
			// division comes first, so an incomplete last quad adds nothing.
			triangleindexcount = indexcount / 4 * 6;
			// The second test covers kept runs that have no triangle run yet, as when the previous
			// upload was made in the patches-only mode.
			if (!reuse || trianglefirstindex < 0)
			{
				trianglefirstindex = engine->indexranges->AllocateIDs(triangleindexcount);
				Assert(trianglefirstindex >= 0);
			}
			// Rebuilt on every upload, since the indices it follows may have changed.
			triangleindices.resize(std::size_t(triangleindexcount));
			// Stops before an incomplete last quad, in step with the size computed above, so the
			// writes stay inside triangleindices.
			for (std::size_t quad = 0; quad + 3 < indices.size(); quad += 4)
			{
				// Splits along the diagonal from b to d. Indices 0, 1, 2, 3 become 0, 3, 1 and 1,
				// 3, 2; both triangles wind the same way, opposite to the order of the quad's
				// corners.
				const uint32_t a = indices[quad], b = indices[quad + 1], c = indices[quad + 2], d = indices[quad + 3];
				uint32_t* out = &triangleindices[quad / 4 * 6];
				out[0] = a;
				out[1] = d;
				out[2] = b;
				out[3] = b;
				out[4] = d;
				out[5] = c;
			}
		}
		else if (quads)
		{
			triangleindexcount = 0;
			triangleindices.clear();
		}

		const uint64_t basevertex = uint64_t(vertexids->GetID());
		const uint64_t baseprimitive = primitiveids ? uint64_t(primitiveids->GetID()) : 0;
		const uint64_t primitivebytes = primitives.size() * sizeof(GPUPrimitive);
		// The totals record the furthest end reached and do not shrink here. A base vertex of 100
		// with 50 vertices needs 150 * 116 = 17400 bytes.
		device.vertexspace = std::max(device.vertexspace, (basevertex + uint64_t(vertexcount)) * VERTEXSPACE);
		device.indexspace = std::max(device.indexspace, (uint64_t(firstindex) + uint64_t(indexcount)) * 4);
		if (trianglelist) device.indexspace = std::max(device.indexspace, (uint64_t(trianglefirstindex) + uint64_t(triangleindexcount)) * 4);
		device.primitivespace = std::max(device.primitivespace, baseprimitive * sizeof(GPUPrimitive) + primitivebytes);

		// The runs were sized by the stored counts, so a mismatch would make the writes below
		// spill into a neighbour's run.
		Assert(int32_t(indices.size()) == indexcount && int32_t(vertices.size()) == vertexcount);

		GPUBuffer& vertexbuffer = *device.buffers[VERTEXBUFFER];
		// The base vertex counts vertices, so it is scaled to bytes for both the reserve and the
		// write.
		const uint64_t vertexend = (basevertex + vertices.size()) * sizeof(GPUVertex);
		RenderMeshReserve(vertexbuffer, vertexend, true);
		vertexbuffer.SetData(vertices.data(), basevertex * sizeof(GPUVertex), vertices.size() * sizeof(GPUVertex));

		GPUBuffer& indexbuffer = *device.buffers[INDEXBUFFER];
		RenderMeshReserve(indexbuffer, uint64_t(firstindex) * 4 + indices.size() * 4, false);
		if (trianglelist) RenderMeshReserve(indexbuffer, (uint64_t(trianglefirstindex) + uint64_t(triangleindexcount)) * 4, true);
		// Indices are written as given, with no base vertex added; GetBaseVertex supplies that
		// offset separately.
		indexbuffer.SetData(indices.data(), uint64_t(firstindex) * 4, indices.size() * 4);
		if (trianglelist) indexbuffer.SetData(triangleindices.data(), uint64_t(trianglefirstindex) * 4, triangleindices.size() * 4);

		if (!primitives.empty())
		{
			GPUBuffer& primitivebuffer = *device.buffers[PRIMITIVEBUFFER];
			RenderMeshReserve(primitivebuffer, baseprimitive * sizeof(GPUPrimitive) + primitivebytes, true);
			primitivebuffer.SetData(primitives.data(), baseprimitive * sizeof(GPUPrimitive), primitivebytes);
		}

		// Comes last, so the surface is not reported ready before its data has been handed to the
		// buffers. A failed assert that throws on the way leaves this step out.
		RenderMeshToCulling(owner, [surface = cullingsurface]() { surface->SetReady(true); });
	}
}
