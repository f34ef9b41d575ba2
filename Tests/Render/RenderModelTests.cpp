/*
 * Checks how models, emitters and particle systems turn their state into packed records, culling
 * twins and drawn batches. The first fixture packs records with no device and inspects them in
 * memory, while the second renders frames and reads the instance, draw command and visible entry
 * buffers back. A change on a render object reaches its culling twin only once the queued commands
 * have run, so the tests without frames call RunCulling before they look for the new state there.
 * The helpers make particle matrices that can be told apart and take them out of a record again.
 */
#include "RenderFrameFixture.h"

#include <algorithm>
#include <cstring>

#include <Classes/Core/IDSystem.h>
#include <Classes/Rendering/Culling/CameraVisibilityList.h>
#include <Classes/Rendering/Culling/CullingModel.h>
#include <Classes/Rendering/Culling/CullingSurface.h>
#include <Classes/Rendering/Culling/CullingWorld.h>
#include <Classes/Rendering/Culling/VisibilityList.h>
#include <Classes/Rendering/Render/RenderCamera.h>
#include <Classes/Rendering/Render/RenderEmitter.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Render/RenderMesh.h>
#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Render/RenderOctreeNode.h>
#include <Classes/Rendering/Render/RenderParticleSystem.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Matrix n of a list moves to (mark + n, n, -n), so lists and places in them differ.
	std::vector<Mat4> RenderModelParticles(std::size_t count, float mark)
	{
		std::vector<Mat4> particles(count);
		// With mark 10, matrix 1 moves to (11, 1, -1). The w of 1 sets a real particle apart from
		// padding, whose w is 0.
		for (std::size_t n = 0; n < count; ++n) particles[n].t = Vec4(mark + float(n), float(n), -float(n), 1.0f);
		return particles;
	}

	// The record's blocks after the node's own, as matrices.
	std::vector<Mat4> RenderModelRecordParticles(const RenderNode& node)
	{
		// A record of one block gives an empty list. The record must have been packed before: with
		// no block at all the unsigned subtraction would wrap round to a huge count.
		std::vector<Mat4> particles(node.record.size() / RenderNode::RECORDFLOATS - 1);
		// An empty list is skipped because the element at RECORDFLOATS would then lie past the end
		// of the record.
		if (!particles.empty()) std::memcpy(particles.data(), &node.record[RenderNode::RECORDFLOATS], particles.size() * sizeof(Mat4));
		return particles;
	}

	// The flags are the top byte of word 15. The signed word is made unsigned first, so the shift
	// brings in zeros and not copies of the sign bit.
	bool RenderModelParticleFlag(const RenderNode& node)
	{
		return ((uint32_t(node.RecordWord(15)) >> 24) & uint32_t(RenderModel::FLAG_PARTICLES)) != 0;
	}

	// Models, emitters and particle systems on the engine's managers, without a device: their
	// records are packed but go nowhere.
	class RenderModelTest : public RenderFixture
	{
	protected:
		// Hands out the places in the vertex buffer without a device. Each test calls PlacedMesh
		// at most once, so its mesh always starts at 5.
		std::shared_ptr<Core::IDSystem> vertexids = CreateIDSystem();

		// A mesh whose geometry starts at vertex 5 of the shared buffer.
		std::shared_ptr<RenderMesh> PlacedMesh()
		{
			auto mesh = std::make_shared<RenderMesh>(manager);
			// Ids 0 to 4 are taken first, so the handle of three starts at 5. A base vertex of 0
			// could not be told from a word that was left at zero.
			vertexids->AllocateIDs(5);
			mesh->vertexids = vertexids->CreateHandle(3);
			return mesh;
		}
	};

	TEST_F(RenderModelTest, MeshLevelsGrowAndClearOnBothSides)
	{
		auto model = std::make_shared<RenderModel>();
		const auto near = std::make_shared<RenderMesh>(manager);
		const auto far = std::make_shared<RenderMesh>(manager);
		model->AddMesh(near, 0);
		model->AddMesh(far, 2);
		// Neither a null mesh nor a negative level has an effect: level 1 stays empty, level 0
		// keeps its single mesh and the level count is unchanged.
		model->AddMesh(nullptr, 1);
		model->AddMesh(near, -1);
		model->SetLodDistance(0, 25.0f);
		ASSERT_EQ(model->lods.size(), 3u) << "level 2 on a one-level model makes levels 1 and 2";
		EXPECT_EQ(model->lods[0], std::vector<std::shared_ptr<RenderMesh>>{near});
		EXPECT_TRUE(model->lods[1].empty());
		EXPECT_EQ(model->lods[2], std::vector<std::shared_ptr<RenderMesh>>{far});

		// Fetched once and kept, since the same twin is compared before and after each run of the
		// culling commands.
		const auto twin = model->GetCullingModel();
		EXPECT_EQ(twin->lods.size(), 1u) << "the culling model changes only on the culling thread";
		RunCulling();
		ASSERT_EQ(twin->lods.size(), 3u);
		// The twin lists the culling surface of each mesh, not the mesh itself, at the same level
		// as on the render side.
		EXPECT_EQ(twin->lods[0], std::vector<std::shared_ptr<Culling::CullingSurface>>{near->cullingsurface});
		EXPECT_TRUE(twin->lods[1].empty());
		EXPECT_EQ(twin->lods[2], std::vector<std::shared_ptr<Culling::CullingSurface>>{far->cullingsurface});
		EXPECT_EQ(twin->lodDistances.front(), 25.0f);

		// Clearing leaves one empty level, not none, so level 0 can still be indexed afterwards.
		model->ClearMeshes();
		ASSERT_EQ(model->lods.size(), 1u);
		EXPECT_TRUE(model->lods[0].empty());
		RunCulling();
		ASSERT_EQ(twin->lods.size(), 1u);
		EXPECT_TRUE(twin->lods[0].empty());
	}

	TEST_F(RenderModelTest, JoiningAWorldReservesOneBlockPerInstanceAndACameraTableEntry)
	{
		// Made in this order, each kind's run starts where the one before ends.
		const std::shared_ptr<RenderModel> nodes[] = {std::make_shared<RenderModel>(), std::make_shared<RenderEmitter>(100),
			std::make_shared<RenderParticleSystem>(4)};
		// One block for the node itself plus one for each particle of the maximum: 1, 1 + 100 and
		// 1 + 4.
		const int32_t blocks[] = {1, 101, 5};
		// Runs begin at 1, so the three nodes get indices 1, 2 and 103, and the next free block is
		// 108.
		int32_t next = 1;
		for (std::size_t n = 0; n < std::size(nodes); ++n)
		{
			const auto& node = nodes[n];
			node->SetWorld(world);
			EXPECT_EQ(node->instanceIndex, next) << n;
			ASSERT_TRUE(node->instanceHandle) << n;
			EXPECT_EQ(node->instanceHandle->GetCount(), blocks[n]) << n;
			EXPECT_EQ(node->record.size(), std::size_t(blocks[n]) * RenderNode::RECORDFLOATS) << n;
			// The table reaches only as far as the first block of the run. The emitter at index 2
			// needs 3 * 16 = 48 elements, although its blocks go on to 102.
			EXPECT_EQ(manager->cameraTable.size(), std::size_t(next + 1) * 16) << n;
			next += blocks[n];
		}
		// Joining a world only queues the twin's changes, so the id, node, world and mode below
		// are there to see after this call.
		RunCulling();
		for (std::size_t n = 0; n < std::size(nodes); ++n)
		{
			const auto twin = nodes[n]->GetCullingModel();
			EXPECT_EQ(twin->renderId, nodes[n]->instanceIndex) << n;
			EXPECT_EQ(twin->renderNode.lock(), nodes[n]) << n;
			EXPECT_EQ(twin->world.lock(), world->cullingworld) << n;
			EXPECT_EQ(twin->mode, n == 1 ? 1 : 0) << "emitters draw their particles as instances";
		}

		// A table already long enough is left as it is.
		manager->cameraTable.resize(100'000);
		// An index of about 108 asks for far fewer elements than the 100,000 present, so a plain
		// resize to the needed length would show up as a shorter table.
		std::make_shared<RenderModel>()->SetWorld(world);
		EXPECT_EQ(manager->cameraTable.size(), 100'000u);
	}

	TEST_F(RenderModelTest, EmitterCopiesExactlyItsMaximumOfParticlesEachUpdate)
	{
		auto emitter = std::make_shared<RenderEmitter>(100);
		emitter->AddMesh(PlacedMesh(), 0);
		emitter->SetWorld(world);

		// A list of another length is cut to the maximum or padded with zero matrices.
		for (const std::size_t given : {std::size_t(100), std::size_t(3), std::size_t(150)})
		{
			const auto particles = RenderModelParticles(given, float(given));
			emitter->SetParticles(particles);
			emitter->UpdateRecord();
			// The size never follows the given list, because the emitter's particles are drawn as
			// instances over the whole reserved run: its own block and 100 more.
			ASSERT_EQ(emitter->record.size(), 101u * RenderNode::RECORDFLOATS) << given;
			const auto recorded = RenderModelRecordParticles(*emitter);
			// The comparison stops at the shorter of both lengths, as the list of 3 ends before
			// the record does and the list of 150 goes on after it.
			const std::size_t copied = std::min(given, std::size_t(100));
			EXPECT_TRUE(std::equal(recorded.begin(), recorded.begin() + std::ptrdiff_t(copied), particles.begin())) << given;
			EXPECT_TRUE(std::all_of(recorded.begin() + std::ptrdiff_t(copied), recorded.end(), [](const Mat4& m) { return m == Mat4(0.0f) && m.t.w == 0.0f; }))
				<< given;
			EXPECT_EQ(emitter->RecordWord(RenderModel::BASEVERTEXWORD), 5) << "the base vertex in place of the skeleton";
			EXPECT_TRUE(RenderModelParticleFlag(*emitter));
		}
	}

	TEST_F(RenderModelTest, EmitterKeepsTheListBeforeTheCurrentOne)
	{
		auto emitter = std::make_shared<RenderEmitter>(2);
		const auto first = RenderModelParticles(2, 10.0f);
		const auto second = RenderModelParticles(2, 20.0f);
		// Setting a list moves the current one to the previous place. With nothing before it, the
		// first list fills both places, so the previous one is not left empty.
		emitter->SetParticles(first);
		EXPECT_EQ(emitter->previousParticles, first) << "the first list is both";
		EXPECT_EQ(emitter->currentParticles, first);
		emitter->SetParticles(second);
		EXPECT_EQ(emitter->previousParticles, first);
		EXPECT_EQ(emitter->currentParticles, second);
	}

	TEST_F(RenderModelTest, ParticleKindsWithoutALevelZeroMeshWriteNoBaseVertex)
	{
		auto emitter = std::make_shared<RenderEmitter>(1);
		auto system = std::make_shared<RenderParticleSystem>(1);
		// This mesh has a base vertex of 5 but sits at level 1. Taking the base from whichever
		// level has a mesh would give 5 below where -1 is expected.
		system->AddMesh(PlacedMesh(), 1);
		for (RenderModel* node : {static_cast<RenderModel*>(emitter.get()), static_cast<RenderModel*>(system.get())})
		{
			// Neither node has joined a world or been given particles; packing the record depends
			// on neither.
			node->UpdateRecord();
			EXPECT_EQ(node->RecordWord(RenderModel::BASEVERTEXWORD), -1) << node->classname;
			EXPECT_TRUE(RenderModelParticleFlag(*node)) << node->classname;
		}
		// A mesh that has no geometry yet has no base vertex either.
		emitter->AddMesh(std::make_shared<RenderMesh>(manager), 0);
		emitter->UpdateRecord();
		EXPECT_EQ(emitter->RecordWord(RenderModel::BASEVERTEXWORD), -1);
	}

	TEST_F(RenderModelTest, ParticleSystemShowsEachBlockForOneUpdate)
	{
		auto system = std::make_shared<RenderParticleSystem>(8);
		system->AddMesh(PlacedMesh(), 0);
		system->SetWorld(world);
		// Clears whatever the set-up marked as dirty. Without this the check after
		// SetParticleBlock could pass even if that call marked nothing.
		world->FlushDirtyNodes();
		ASSERT_FALSE(system->inDirtySet);

		const auto block = std::make_shared<std::vector<Mat4>>(RenderModelParticles(5, 1.0f));
		system->SetParticleBlock(block);
		EXPECT_TRUE(system->inDirtySet) << "a block is uploaded with the next frame";
		// The flush packs the record and takes the pending block with it, so the same particles
		// are not packed a second time.
		world->FlushDirtyNodes();
		EXPECT_EQ(system->pendingBlock, nullptr) << "consumed by the upload";
		EXPECT_EQ(RenderModelRecordParticles(*system), *block);
		EXPECT_EQ(system->RecordWord(RenderModel::BASEVERTEXWORD), 5);
		EXPECT_TRUE(RenderModelParticleFlag(*system));

		// A system differs from an emitter here: its record shrinks to its own block when there is
		// nothing new, where an emitter pads to its maximum. The base vertex is written either
		// way.
		system->UpdateRecord();
		EXPECT_EQ(system->record.size(), std::size_t(RenderNode::RECORDFLOATS)) << "no new block: no particles";
		EXPECT_EQ(system->RecordWord(RenderModel::BASEVERTEXWORD), 5);

		// A block past the maximum is cut to it: the rest would fall into the next node's blocks.
		const auto large = RenderModelParticles(12, 2.0f);
		// Of the 12 matrices the first 8 stay, which together with the node's own block fill the 9
		// blocks the system reserved.
		system->SetParticleBlock(std::make_shared<std::vector<Mat4>>(large));
		system->UpdateRecord();
		EXPECT_EQ(RenderModelRecordParticles(*system), std::vector<Mat4>(large.begin(), large.begin() + 8));
	}

	// The same kinds drawn by render calls on lavapipe: geometry and records reach the device.
	class RenderModelFrameTest : public RenderFrameFixture
	{
	protected:
		std::shared_ptr<RenderShaderFamily> family = std::make_shared<RenderShaderFamily>();

		// One triangle, queued for the next cycle's upload, drawn with a material of its own.
		std::shared_ptr<RenderMesh> Triangle()
		{
			auto mesh = std::make_shared<RenderMesh>(manager);
			mesh->Initialize();
			auto material = std::make_shared<RenderMaterial>(manager);
			material->Initialize();
			material->SetShaderFamily(family);
			mesh->SetMaterial(material);
			std::vector<GPUVertex> vertices(3);
			// Only x is set, so the three corners lie on one line. The tests read buffers back and
			// not pixels, so the triangle needs no area.
			for (int32_t n = 0; n < 3; ++n) vertices[std::size_t(n)].position[0] = float(n);
			mesh->SubmitGeometry(vertices, {0, 1, 2}, Vec3(-1.0f), Vec3(1.0f), {});
			return mesh;
		}

		// A visible model around position: placed, boxed and active as its entity would make it.
		template <typename Kind = RenderModel, typename... Arguments>
		std::shared_ptr<Kind> Placed(const std::shared_ptr<RenderMesh>& mesh, const Vec3& position, Arguments... arguments)
		{
			// The extra arguments go to the constructor: Placed<RenderEmitter>(mesh, position,
			// 100) makes an emitter of 100 particles, and a plain model takes none.
			auto model = std::make_shared<Kind>(arguments...);
			model->AddMesh(mesh, 0);
			model->SetWorld(world);
			Move(*model, position);
			// Boxes 0 and 1 lie around the position, while box 2 is centred on the origin,
			// whatever the position is.
			model->SetBounds(Aabb(position - Vec3(1.0f), position + Vec3(1.0f)), 0);
			model->SetBounds(Aabb(position - Vec3(1.0f), position + Vec3(1.0f)), 1);
			model->SetBounds(Aabb(Vec3(-1.0f), Vec3(1.0f)), 2);
			// The value becomes the active count of the culling twin.
			model->SetTwinValue(1);
			return model;
		}
	};

	TEST_F(RenderModelFrameTest, EmitterParticlesReachTheInstanceBuffer)
	{
		const auto mesh = Triangle();
		auto emitter = Placed<RenderEmitter>(mesh, Vec3(0.0f), 100);
		const auto particles = RenderModelParticles(100, 3.0f);
		emitter->SetParticles(particles);
		Render(world, context, 1);
		// Checked before the comparison below, which would also hold if the geometry had never
		// been placed and both sides were -1.
		ASSERT_GE(mesh->GetBaseVertex(), 0);

		// The particles begin one block after the emitter's own, and 100 matrices of 64 bytes make
		// the 6400 bytes compared.
		const uint64_t first = uint64_t(emitter->instanceIndex) * RenderNode::BLOCKBYTES;
		const auto blocks = InstanceBytes(first + RenderNode::BLOCKBYTES, 6400);
		EXPECT_EQ(std::memcmp(blocks.data(), particles.data(), 6400), 0);
		int32_t base = 0;
		// Word 9 of the emitter's own block, at four bytes a word, holds the base vertex.
		std::memcpy(&base, InstanceBytes(first + 9 * 4, 4).data(), 4);
		EXPECT_EQ(base, mesh->GetBaseVertex());

		// The next list is uploaded by the next frame whether or not the emitter moved.
		const auto moved = RenderModelParticles(100, 50.0f);
		emitter->SetParticles(moved);
		// Matrix n was at x = 3 + n and is now at 50 + n, so any place that kept its old bytes
		// fails the comparison.
		Render(world, context, 2);
		EXPECT_EQ(std::memcmp(InstanceBytes(first + RenderNode::BLOCKBYTES, 6400).data(), moved.data(), 6400), 0);
	}

	TEST_F(RenderModelFrameTest, ModelInTheOctreeIsBatchedAndDrawnOverItsIndexRange)
	{
		auto root = std::make_shared<RenderOctreeNode>();
		root->Initialize();
		root->SetBounds(Aabb(Vec3(-64.0f), Vec3(64.0f)));
		world->SetOctree(root);

		// A camera at the origin looking along +z, in the world.
		auto camera = std::make_shared<RenderCamera>();
		camera->Initialize(world, nullptr);
		Move(*camera, Vec3(0.0f));

		const auto mesh = Triangle();
		const auto seen = Placed(mesh, Vec3(0.0f, 0.0f, 10.0f));
		// It shares mesh and material with the first, so if it were not culled its id would join
		// the same batch as a second entry.
		const auto behind = Placed(mesh, Vec3(0.0f, 0.0f, -10.0f));
		RenderOctreeNode::Lists lists;
		lists[0] = {seen->cullingTwin, behind->cullingTwin};
		// The first count matches the two twins in lists[0], and the other seven lists are empty.
		root->SetContents({2, 0, 0, 0, 0, 0, 0, 0}, lists, {});
		// A single frame has to upload the geometry, run the culling and write the commands, since
		// everything below is read after this one call.
		Render(world, context, 1);

		const auto& list = world->visibilityList;
		ASSERT_NE(list, nullptr);
		const auto entry = list->cameraLists.find(camera);
		ASSERT_NE(entry, list->cameraLists.end());
		const auto& batches = entry->second->shaderBatches[0];
		ASSERT_EQ(batches.size(), 1u);
		const Culling::ShaderBatch& shaderbatch = batches.begin()->second;
		ASSERT_EQ(shaderbatch.surfaces.size(), 1u);
		const auto& batch = shaderbatch.surfaces[0];
		EXPECT_EQ(batch->mesh, mesh);
		// Instance ids are stored in 16 bits, so the index is narrowed before it is compared.
		EXPECT_EQ(batch->instanceIds, std::vector<uint16_t>{uint16_t(seen->instanceIndex)}) << "the model behind the camera is culled";

		// What the frame drew with: the indirect command over the mesh's indices and the batch's
		// record followed by its instance ids.
		ASSERT_EQ(shaderbatch.commandCount, 1);
		Culling::DrawCommand command;
		// firstCommand counts whole commands, so it is scaled by their size to get the byte
		// offset.
		const auto bytes = BufferBytes(RenderContext::DRAWCOMMANDBUFFER, uint64_t(shaderbatch.firstCommand) * sizeof(command), sizeof(command));
		std::memcpy(&command, bytes.data(), sizeof(command));
		EXPECT_EQ(command.indexCount, 3u);
		EXPECT_EQ(command.firstIndex, uint32_t(mesh->firstindex));
		EXPECT_EQ(command.vertexOffset, mesh->GetBaseVertex());
		EXPECT_EQ(command.instanceCount, 1u);
		uint16_t instance = 0;
		// firstInstance counts 16-bit entries, and the batch's record fills the first RECORDSIZE
		// of them. With firstInstance 0 the first id therefore lies at byte RECORDSIZE * 2.
		const uint64_t at = (uint64_t(command.firstInstance) + Culling::CameraVisibilityList::RECORDSIZE) * sizeof(uint16_t);
		std::memcpy(&instance, BufferBytes(RenderingThreadManager::VISIBLEENTRYBUFFER, at, 2).data(), 2);
		EXPECT_EQ(instance, uint16_t(seen->instanceIndex));
		// Placed once and never moved, the model's record still reached its block.
		float z = 0.0f;
		// Word 14 is the z of the drawn matrix's translation, which was placed at 10.
		std::memcpy(&z, InstanceBytes(uint64_t(seen->instanceIndex) * RenderNode::BLOCKBYTES + 14 * 4, 4).data(), 4);
		EXPECT_EQ(z, 10.0f);
	}
}
