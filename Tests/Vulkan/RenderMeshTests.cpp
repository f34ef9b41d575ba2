/*
 * Checks how mesh geometry gets from a submission into the shared GPU buffers. SubmitGeometry only
 * queues an entry in the manager's pendingmeshes; FlushMeshUploads then takes the vertex, index
 * and primitive ranges and settles the mesh's own fields; a submitted frame carries the bytes to
 * the GPU. The tests follow that order, so they check mesh fields after the flush and read buffers
 * back only after Frame. The helpers write marks into the geometry so that bytes read back show
 * which submission they came from.
 */
#include "TextureFixture.h"

#include <cstring>

#include <Classes/Core/GameEngine.h>
#include <Classes/Core/IDSystem.h>
#include <Classes/Rendering/Culling/CullingMaterial.h>
#include <Classes/Rendering/Culling/CullingSurface.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Render/RenderMesh.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// The mark in x tells one submission from another, while the running number in y keeps the
	// vertices of one mesh apart, so two or more of them never count as collapsed. The bone index
	// is a byte and repeats after 256 vertices.
	std::vector<GPUVertex> RenderMeshVertices(int32_t count, float mark)
	{
		std::vector<GPUVertex> vertices(static_cast<size_t>(count));
		for (int32_t n = 0; n < count; ++n)
		{
			vertices[size_t(n)].position[0] = mark;
			vertices[size_t(n)].position[1] = float(n);
			vertices[size_t(n)].boneindices[0] = uint8_t(n);
		}
		return vertices;
	}

	std::vector<GPUPrimitive> RenderMeshPrimitives(int32_t count, uint32_t mark)
	{
		std::vector<GPUPrimitive> primitives(static_cast<size_t>(count));
		for (int32_t n = 0; n < count; ++n) primitives[size_t(n)].words[0] = mark + uint32_t(n);
		return primitives;
	}

	// Copies the raw memory of the elements, padding included, so T must be trivially copyable.
	// The result compares directly with what Read returns.
	template <typename T>
	std::vector<uint8_t> RenderMeshBytes(const std::vector<T>& values)
	{
		std::vector<uint8_t> bytes(values.size() * sizeof(T));
		std::memcpy(bytes.data(), values.data(), bytes.size());
		return bytes;
	}
}

// Render meshes on a started device with a render context whose frames upload the shared buffers.
class RenderMeshTest : public TextureFixture
{
protected:
	std::shared_ptr<RenderContext> context;

	void SetUp() override
	{
		TextureFixture::SetUp();
		// A fatal failure in the base SetUp returns only from that function, so it has to be
		// checked here before the manager and window are used.
		if (HasFatalFailure()) return;
		context = std::make_shared<RenderContext>(manager);
		context->InitializeSurface(window, 0, 320, 240, false);
		ASSERT_TRUE(context->ready);
	}

	void TearDown() override
	{
		// The GPU must have finished before the context releases what submitted frames may still
		// use. The checks cover a SetUp that stopped early, and the base fixture goes last because
		// the context was built on its manager.
		if (device && device->device != VK_NULL_HANDLE) device->WaitIdle();
		if (context) context->Release();
		context.reset();
		TextureFixture::TearDown();
	}

	// The argument is the number of corners per primitive: 3 for triangles, 4 for quads.
	std::shared_ptr<RenderMesh> Mesh(int32_t polygon = 3)
	{
		auto mesh = std::make_shared<RenderMesh>(manager);
		mesh->primitivesize = polygon;
		mesh->Initialize();
		return mesh;
	}

	// Waiting for the device makes the uploads complete before a test reads the buffers. A failed
	// assertion here leaves only this function, and the calling test carries on.
	void Frame()
	{
		ASSERT_TRUE(context->SubmitFrame(false));
		context->Present();
		device->WaitIdle();
	}

	// Bytes of a shared buffer as the GPU holds them.
	std::vector<uint8_t> Read(int32_t index, uint64_t offset, uint64_t size)
	{
		return ReadBuffer(device->buffers[size_t(index)], offset, size);
	}

	// Both arguments count indices of four bytes each: first 6 and count 3 read 12 bytes from
	// offset 24.
	std::vector<uint32_t> ReadIndices(int32_t first, int32_t count)
	{
		const auto bytes = Read(RenderMesh::INDEXBUFFER, uint64_t(first) * 4, uint64_t(count) * 4);
		std::vector<uint32_t> indices(static_cast<size_t>(count));
		std::memcpy(indices.data(), bytes.data(), bytes.size());
		return indices;
	}
};

TEST_F(RenderMeshTest, AQuadMeshUploadsItsIndicesAndTheTriangleListBuiltFromThem)
{
	ASSERT_TRUE(Initialize());
	auto mesh = Mesh(4);
	const auto vertices = RenderMeshVertices(4, 7.5f);
	const auto primitives = RenderMeshPrimitives(1, 0xABC0);
	mesh->SubmitGeometry(vertices, {0, 1, 2, 3}, Vec3(-1), Vec3(1), primitives);
	EXPECT_FALSE(mesh->cullingsurface->ready);
	manager->FlushMeshUploads();
	EXPECT_TRUE(manager->pendingmeshes.empty());
	EXPECT_TRUE(mesh->cullingsurface->ready);
	EXPECT_EQ(mesh->GetVertexCount(), 4);
	EXPECT_EQ(mesh->GetIndexCount(), 4);
	// The quad 0, 1, 2, 3 is split along the edge between corners 1 and 3, giving the triangles 0,
	// 3, 1 and 1, 3, 2.
	EXPECT_EQ(mesh->triangleindices, (std::vector<uint32_t>{0, 3, 1, 1, 3, 2}));
	// A mesh without a triangle list has -1 here, which would turn into a huge offset in the reads
	// below, so the test stops instead.
	ASSERT_GE(mesh->trianglefirstindex, 0);
	ASSERT_TRUE(mesh->primitiveids);
	EXPECT_NE(mesh->primitiveids->GetID(), 0) << "primitive 0 is reserved";
	Frame();

	const uint64_t base = uint64_t(mesh->GetBaseVertex());
	EXPECT_EQ(Read(RenderMesh::VERTEXBUFFER, base * 44, 4 * 44), RenderMeshBytes(vertices));
	EXPECT_EQ(ReadIndices(mesh->firstindex, 4), (std::vector<uint32_t>{0, 1, 2, 3}));
	EXPECT_EQ(ReadIndices(mesh->trianglefirstindex, 6), (std::vector<uint32_t>{0, 3, 1, 1, 3, 2}));
	EXPECT_EQ(Read(RenderMesh::PRIMITIVEBUFFER, uint64_t(mesh->primitiveids->GetID()) * 16, 16), RenderMeshBytes(primitives));
	EXPECT_GE(device->vertexspace, (base + 4) * 116) << "116 bytes per vertex";
	EXPECT_GE(device->indexspace, (uint64_t(mesh->trianglefirstindex) + 6) * 4);

	// Kept as patches only: no triangle list and no index run for one.
	auto patches = Mesh(4);
	patches->SetPrimitiveMode(RenderMesh::PRIMITIVEMODE_PATCHESONLY);
	patches->SubmitGeometry(RenderMeshVertices(4, 1.0f), {0, 1, 2, 3}, Vec3(), Vec3(), {});
	// Taken after the submission but before the flush, because the flush is what takes index runs.
	// Only the four patch indices may be added; a triangle list would need six more.
	const int32_t nextindex = GetGameEngine()->indexranges->GetNext();
	manager->FlushMeshUploads();
	EXPECT_EQ(patches->trianglefirstindex, -1);
	EXPECT_EQ(patches->triangleindexcount, 0);
	EXPECT_TRUE(patches->triangleindices.empty());
	EXPECT_EQ(GetGameEngine()->indexranges->GetNext(), nextindex + 4);
	Frame();
	EXPECT_EQ(ReadIndices(patches->firstindex, 4), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(RenderMeshTest, GeometryWhoseVerticesAllSitAtOnePointIsCollapsed)
{
	ASSERT_TRUE(Initialize());
	// The placeholder a loaded model carries: three vertices at the origin.
	auto mesh = Mesh();
	mesh->SubmitGeometry(std::vector<GPUVertex>(3), {0, 1, 2}, Vec3(), Vec3(), {});
	manager->FlushMeshUploads();
	EXPECT_TRUE(mesh->collapsed);
	// One coordinate apart is a triangle again, and so is a later upload of one.
	std::vector<GPUVertex> apart(3);
	// So small a distance shows that positions are compared without a tolerance.
	apart[2].position[2] = 1e-6f;
	auto other = Mesh();
	other->SubmitGeometry(apart, {0, 1, 2}, Vec3(), Vec3(), {});
	// These three vertices lie on one line, at y 0, 1 and 2. They have no area but are still not
	// collapsed, since only a shared point counts.
	mesh->SubmitGeometry(RenderMeshVertices(3, 1.0f), {0, 1, 2}, Vec3(-1), Vec3(1), {});
	manager->FlushMeshUploads();
	EXPECT_FALSE(other->collapsed);
	EXPECT_FALSE(mesh->collapsed);
}

TEST_F(RenderMeshTest, OnlyTheLatestSubmissionOfALiveMeshIsUploadedAndEqualCountsKeepTheRanges)
{
	ASSERT_TRUE(Initialize());
	auto mesh = Mesh();
	mesh->SubmitGeometry(RenderMeshVertices(6, 1.0f), {0, 1, 2, 3, 4, 5}, Vec3(), Vec3(), {});
	const auto second = RenderMeshVertices(3, 2.0f);
	mesh->SubmitGeometry(second, {2, 1, 0}, Vec3(-2), Vec3(2), {});
	// The bounds apply at submission, before any flush.
	EXPECT_EQ(mesh->boundsmax, Vec3(2));
	auto released = Mesh();
	released->SubmitGeometry(RenderMeshVertices(3, 3.0f), {0, 1, 2}, Vec3(), Vec3(), {});
	released.reset();
	// The two submissions of the first mesh share one entry, the later replacing the earlier. The
	// second entry belongs to the mesh already destroyed: it stays queued until the flush, which
	// must discard it without touching the mesh.
	EXPECT_EQ(manager->pendingmeshes.size(), 2u);
	manager->FlushMeshUploads();
	EXPECT_TRUE(manager->pendingmeshes.empty());
	ASSERT_TRUE(mesh->vertexids);
	EXPECT_EQ(mesh->vertexids->GetCount(), 3) << "the first submission never took a range";
	EXPECT_EQ(mesh->indexcount, 3);
	Frame();
	const uint64_t base = uint64_t(mesh->GetBaseVertex());
	EXPECT_EQ(Read(RenderMesh::VERTEXBUFFER, base * 44, 3 * 44), RenderMeshBytes(second));
	EXPECT_EQ(ReadIndices(mesh->firstindex, 3), (std::vector<uint32_t>{2, 1, 0}));

	// The same counts reuse the runs; an empty vertex list changes nothing.
	const auto handle = mesh->vertexids;
	const int32_t first = mesh->firstindex;
	const auto third = RenderMeshVertices(3, 4.0f);
	// The index order differs but the counts do not, so reuse depends on the counts alone.
	mesh->SubmitGeometry(third, {0, 2, 1}, Vec3(), Vec3(), {});
	manager->FlushMeshUploads();
	mesh->SubmitGeometry({}, {}, Vec3(), Vec3(), {});
	manager->FlushMeshUploads();
	EXPECT_EQ(mesh->vertexids, handle);
	EXPECT_EQ(mesh->firstindex, first);
	EXPECT_EQ(mesh->GetVertexCount(), 3);
	Frame();
	// The base from before the resubmission is used on purpose: finding the new bytes there proves
	// they overwrote the old range.
	EXPECT_EQ(Read(RenderMesh::VERTEXBUFFER, base * 44, 3 * 44), RenderMeshBytes(third));
	EXPECT_EQ(ReadIndices(first, 3), (std::vector<uint32_t>{0, 2, 1}));

	// Other counts take new runs and give the old ones back: the index run was the last one
	// handed out, so the new run starts where it did.
	mesh->SubmitGeometry(RenderMeshVertices(5, 5.0f), {0, 1, 2, 2, 3, 4}, Vec3(), Vec3(), {});
	manager->FlushMeshUploads();
	EXPECT_NE(mesh->vertexids, handle);
	EXPECT_EQ(mesh->vertexids->GetCount(), 5);
	EXPECT_EQ(mesh->firstindex, first);
	// The old run of three is returned before the run of six is taken; otherwise the new one would
	// start at first + 3.
	EXPECT_EQ(GetGameEngine()->indexranges->GetNext(), first + 6);
}

TEST_F(RenderMeshTest, RemovingPendingGeometryDropsOnlyThisMeshsEntry)
{
	ASSERT_TRUE(Initialize());
	auto kept = Mesh();
	auto dropped = Mesh();
	kept->SubmitGeometry(RenderMeshVertices(3, 1.0f), {0, 1, 2}, Vec3(), Vec3(), {});
	dropped->SubmitGeometry(RenderMeshVertices(3, 1.0f), {0, 1, 2}, Vec3(), Vec3(), {});
	dropped->RemovePendingGeometry();
	ASSERT_EQ(manager->pendingmeshes.size(), 1u);
	// Entries are keyed by the mesh's raw pointer.
	EXPECT_EQ(manager->pendingmeshes.begin()->first, kept.get());
	manager->FlushMeshUploads();
	EXPECT_TRUE(kept->vertexids);
	EXPECT_FALSE(dropped->vertexids);
	EXPECT_FALSE(dropped->cullingsurface->ready);
}

TEST_F(RenderMeshTest, ANullMaterialDrawsWithTheDefaultAndLeavesTheSurfaceWithout)
{
	ASSERT_TRUE(Initialize());
	auto mesh = Mesh();
	const auto fallback = manager->defaultMaterial;
	ASSERT_TRUE(fallback);
	EXPECT_EQ(mesh->material, fallback);
	EXPECT_EQ(mesh->cullingsurface->material, fallback->cullingmaterial);
	EXPECT_EQ(mesh->cullingsurface->owner.lock(), mesh);
	EXPECT_EQ(Mesh()->material, fallback) << "made once";

	auto own = std::make_shared<RenderMaterial>(manager);
	mesh->SetMaterial(own);
	EXPECT_EQ(mesh->material, own);
	EXPECT_EQ(mesh->cullingsurface->material, own->cullingmaterial);
	// Clearing the material is not the same as never setting one: a new mesh's surface has the
	// default's culling material, but after a null the surface has none while the mesh itself
	// returns to the default.
	mesh->SetMaterial(nullptr);
	EXPECT_EQ(mesh->material, fallback);
	EXPECT_EQ(mesh->cullingsurface->material, nullptr);

	// The flag must also reach the culling surface, which keeps its own copy in keyFlag.
	mesh->SetSkinned(true);
	EXPECT_TRUE(mesh->skinned);
	EXPECT_TRUE(mesh->cullingsurface->keyFlag);
}
