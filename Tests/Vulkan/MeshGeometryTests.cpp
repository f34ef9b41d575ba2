#include "TextureFixture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <Classes/Core/GameEngine.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Rendering/Render/RenderMesh.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Meshes made on the main thread whose geometry reaches the device's shared buffers through
	// the fixture's manager, standing in as the engine's and run on this thread.
	class MeshGeometryTest : public TextureFixture
	{
	protected:
		std::shared_ptr<RenderContext> context;
		std::shared_ptr<RenderingThreadManager> saved;

		void SetUp() override
		{
			TextureFixture::SetUp();
			if (HasFatalFailure()) return;
			manager->singlethreaded = true;
			saved = GetGameEngine()->renderingmanager;
			GetGameEngine()->renderingmanager = manager;
			GetGameEngine()->changedmeshes.clear();
			context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, 320, 240, false);
			ASSERT_TRUE(context->ready);
		}

		void TearDown() override
		{
			GetGameEngine()->changedmeshes.clear();
			if (manager) manager->Submit();
			if (device && device->device != VK_NULL_HANDLE) device->WaitIdle();
			if (context) context->Release();
			context.reset();
			GetGameEngine()->renderingmanager = saved;
			TextureFixture::TearDown();
		}

		// What a rendered frame does with the changed meshes: submit them, run the posted
		// commands, upload, and draw so the shared buffers reach the device.
		void Frame()
		{
			SubmitChangedMeshes();
			manager->Submit();
			manager->FlushMeshUploads();
			ASSERT_TRUE(context->SubmitFrame(false));
			context->Present();
			device->WaitIdle();
		}

		std::vector<GPUVertex> ReadVertices(const RenderMesh& twin, std::size_t count)
		{
			const auto bytes = ReadBuffer(device->buffers[RenderMesh::VERTEXBUFFER], uint64_t(twin.GetBaseVertex()) * sizeof(GPUVertex), count * sizeof(GPUVertex));
			std::vector<GPUVertex> vertices(count);
			std::memcpy(static_cast<void*>(vertices.data()), bytes.data(), bytes.size());
			return vertices;
		}

		std::vector<uint32_t> ReadIndices(int32_t first, int32_t count)
		{
			const auto bytes = ReadBuffer(device->buffers[RenderMesh::INDEXBUFFER], uint64_t(first) * 4, uint64_t(count) * 4);
			std::vector<uint32_t> indices(std::size_t(count), 0);
			std::memcpy(indices.data(), bytes.data(), bytes.size());
			return indices;
		}
	};

	// Each triangle turned so its smallest corner comes first, then sorted: equal lists hold the
	// same triangles with the same windings.
	std::vector<std::array<uint32_t, 3>> MeshGeometryTriangles(const std::vector<uint32_t>& indices)
	{
		std::vector<std::array<uint32_t, 3>> triangles;
		for (std::size_t n = 0; n + 2 < indices.size(); n += 3)
		{
			std::array<uint32_t, 3> t{indices[n], indices[n + 1], indices[n + 2]};
			std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
			triangles.push_back(t);
		}
		std::sort(triangles.begin(), triangles.end());
		return triangles;
	}
}

TEST_F(MeshGeometryTest, AMeshReadBackFromTheSharedBuffersHoldsItsPackedVerticesAndTriangles)
{
	// A fan of eight triangles round a centre, each vertex marked by its position and weights.
	auto mesh = CreateMesh(3, {}, {});
	const uint32_t centre = mesh->AddVertex(0, 0, 0, 0, 0, 1, 0.5f, 0.5f, 0.0f);
	for (int n = 0; n < 8; ++n) mesh->AddVertex(float(n), 1, 0, 0, 0, 1, float(n) / 8.0f, 1, 1.0f);
	for (uint32_t n = 0; n < 8; ++n) mesh->AddPrimitive(centre, 1 + n, 1 + (n + 1) % 8, int32_t(n));
	mesh->vertices[3].boneweights = Vec4(0.25f, 0.75f, 0, 0);
	mesh->vertices[3].boneindices[0] = 4;
	mesh->vertices[3].boneindices[1] = 9;
	Frame();

	const RenderMesh& twin = *mesh->rendermesh;
	ASSERT_GE(twin.GetBaseVertex(), 0);
	const auto vertices = ReadVertices(twin, 9);
	for (std::size_t n = 0; n < 9; ++n)
	{
		EXPECT_EQ(vertices[n].position[0], mesh->vertices[n].position.x) << n;
		EXPECT_EQ(vertices[n].position[1], mesh->vertices[n].position.y) << n;
		EXPECT_EQ(vertices[n].texcoords[0], mesh->vertices[n].texcoords.x) << n;
		EXPECT_EQ(vertices[n].tangentframe[3], 127) << "normal +z: the identity";
		EXPECT_EQ(vertices[n].displacement, n == 0 ? 0 : 255) << n;
	}
	EXPECT_EQ(vertices[3].boneindices[0], 9);
	EXPECT_EQ(vertices[3].boneindices[1], 4);
	EXPECT_EQ(vertices[3].boneweights[0], 191);
	EXPECT_EQ(vertices[3].boneweights[1], 64);

	ASSERT_GE(twin.firstindex, 0);
	ASSERT_EQ(twin.indexcount, 24);
	EXPECT_EQ(MeshGeometryTriangles(ReadIndices(twin.firstindex, 24)), MeshGeometryTriangles(mesh->indices));

	ASSERT_TRUE(twin.primitiveids);
	const auto primitives = ReadBuffer(device->buffers[RenderMesh::PRIMITIVEBUFFER], uint64_t(twin.primitiveids->GetID()) * 16, 8 * 16);
	for (uint32_t n = 0; n < 8; ++n)
	{
		uint32_t attributes = 0;
		std::memcpy(&attributes, primitives.data() + n * 16, 4);
		EXPECT_EQ(attributes, n) << "records stay in the mesh's polygon order";
	}

	// An edit goes up at the next frame, into the same runs.
	const int32_t base = twin.GetBaseVertex();
	mesh->SetVertexPosition(5, 7, 8, 9);
	Frame();
	EXPECT_EQ(twin.GetBaseVertex(), base);
	const auto edited = ReadVertices(twin, 9);
	EXPECT_EQ(edited[5].position[2], 9.0f);
}
