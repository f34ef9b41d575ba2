/*
 * Checks what a mesh filter plug-in's answer does to the mesh handed to it. The fixture loads the
 * plug-in, swaps the engine's rendering manager for one that runs commands at once and builds a
 * small square; each test then calls FilterMesh and reads the mesh, its collider and the engine's
 * set of changed meshes. The engine is shared state, so TearDown puts the old manager back, and it
 * also checks that contexts are freed and the lock is open.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "Classes/Core/Command.h"
#include "Classes/Core/Mutex.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Physics/MeshCollider.h"
#include "Classes/Rendering/Render/RenderMesh.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "LoadersTestSupport.h"

using namespace Orvex;
using LoadersTest::ContextsOpen;
using LoadersTest::TestEntry;

namespace
{
	// Runs what is posted at once, so the twin's queued geometry can be read.
	class PluginMeshFilterManager : public Render::RenderingThreadManager
	{
	public:
		void AddCommand(Core::Command command) override
		{
			command();
		}
	};

	class PluginMeshFilterTest : public testing::Test
	{
	protected:
		std::shared_ptr<Plugin> plugin;
		std::shared_ptr<Render::RenderingThreadManager> saved;
		std::shared_ptr<PluginMeshFilterManager> manager;
		std::shared_ptr<Mesh> mesh;

		void SetUp() override
		{
			plugin = LoadPlugin(u"Plugins/MeshFilterPlugin", LOAD_QUIET);
			ASSERT_NE(plugin, nullptr);
			saved = GetGameEngine()->renderingmanager;
			manager = std::make_shared<PluginMeshFilterManager>();
			GetGameEngine()->renderingmanager = manager;
			// Two triangles of a square with split corners: 6 vertices, 4 positions.
			std::vector<Vertex> vertices;
			for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(1, 1, 0)})
				vertices.emplace_back(p, Vec3(0, 0, 1), Vec2(p.x, p.y), 1.0f);
			mesh = CreateMesh(3, vertices, {0, 1, 2, 3, 4, 5});
			// The collider is only a marker: an accepted weld has to drop it, while a refused
			// answer has to leave it in place.
			mesh->collider = std::make_shared<MeshCollider>();
			// Start with an empty set, so that an entry found later can only come from the filter
			// call.
			GetGameEngine()->changedmeshes.clear();
		}

		void TearDown() override
		{
			if (plugin) EXPECT_EQ(ContextsOpen(*plugin), 0) << "every context freed";
			if (plugin) EXPECT_TRUE(UnlockedElsewhere()) << "the lock is let go";
			mesh.reset();
			GetGameEngine()->changedmeshes.clear();
			GetGameEngine()->renderingmanager = saved;
		}

		// Whether another thread can take the plug-in's lock within a few seconds.
		bool UnlockedElsewhere()
		{
			auto taken = std::async(std::launch::async, [lock = plugin->GetMutex()] { lock->Lock(); lock->Unlock(); });
			return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
		}

		int FilterCalls()
		{
			return TestEntry<int (*)()>(*plugin, "TestFilterCalls")();
		}
	};
}

TEST_F(PluginMeshFilterTest, AWeldedAnswerReplacesTheMeshAndGoesUpAtTheNextFrame)
{
	EXPECT_TRUE(plugin->FilterMesh("weld", mesh));
	EXPECT_EQ(mesh->CountVertices(), 4u);
	// Corner 3 repeats position 2 and corner 4 repeats position 1, so only corner 5 is new and
	// becomes vertex 3: 0 1 2 3 4 5 turns into 0 1 2 2 1 3.
	EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
	EXPECT_EQ(mesh->vertices[3].position, Vec3(1, 1, 0));
	EXPECT_EQ(mesh->vertices[3].normal, Vec3(0, 0, 1)) << "whole records came back";
	EXPECT_FALSE(mesh->collider);
	EXPECT_EQ(mesh->bounds.max, Vec3(1, 1, 0));
	EXPECT_EQ(GetGameEngine()->changedmeshes.count(mesh), 1u);

	SubmitChangedMeshes();
	const auto queued = manager->pendingmeshes.find(mesh->rendermesh.get());
	ASSERT_NE(queued, manager->pendingmeshes.end());
	EXPECT_EQ(queued->second->vertices.size(), 4u);
	EXPECT_EQ(queued->second->indices.size(), 6u);
}

TEST_F(PluginMeshFilterTest, AnswersInTheEnginesOwnArraysAreTakenWithTheirCounts)
{
	EXPECT_TRUE(plugin->FilterMesh("flip", mesh));
	// Each triangle is turned round on its own: 0 1 2 becomes 2 1 0 and 3 4 5 becomes 5 4 3. The
	// next call starts from this result, and shrinking keeps just its first three indices while
	// all six vertices stay.
	EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{2, 1, 0, 5, 4, 3}));
	EXPECT_TRUE(plugin->FilterMesh("shrink", mesh));
	EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{2, 1, 0}));
	EXPECT_EQ(mesh->CountVertices(), 6u);

	// An empty mesh still hands the plug-in arrays to write into.
	auto empty = CreateMesh(3, {}, {});
	EXPECT_TRUE(plugin->FilterMesh("flip", empty));
	EXPECT_EQ(empty->CountVertices(), 0u);
}

TEST_F(PluginMeshFilterTest, IncompleteAnswersAndRefusalsLeaveTheMeshAsItWas)
{
	const auto vertices = mesh->vertices;
	const auto indices = mesh->indices;
	for (const char* filter : {"range", "partial", "negative", "none"})
	{
		const int before = FilterCalls();
		EXPECT_FALSE(plugin->FilterMesh(filter, mesh)) << filter;
		// The count going up by one shows that the plug-in was asked and its answer turned down,
		// not that the call stopped before reaching it.
		EXPECT_EQ(FilterCalls(), before + 1) << filter;
		EXPECT_EQ(mesh->indices, indices) << filter;
		EXPECT_EQ(mesh->CountVertices(), vertices.size()) << filter;
		EXPECT_TRUE(mesh->collider) << filter;
		EXPECT_EQ(ContextsOpen(*plugin), 0) << filter;
	}
	EXPECT_TRUE(GetGameEngine()->changedmeshes.empty());
	EXPECT_FALSE(plugin->FilterMesh("weld", nullptr));
}
