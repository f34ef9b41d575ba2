#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../../Core/Object.h"
#include "../../Core/RenderStats.h"
#include "../../Math/Vec3.h"

namespace Orvex
{
	class World;

	namespace Core
	{
		class IDSystem;
	}

	namespace Culling
	{
		class CullingWorld;
		class VisibilityList;
	}

	namespace Render
	{
		class RenderCamera;
		class RenderLight;
		class RenderMesh;
		class RenderNode;
		class RenderOctreeNode;
		class RenderTerrain;
		class RenderTexture;

		// The render thread's twin of a world: its clock for interpolating moving nodes, the nodes
		// whose records wait for upload, the visibility list it is drawn with, its statistics and
		// environment, and its culling twin. It writes the world record, the instance buffer's
		// first block, which shaders read for the whole frame. Made on the main thread; render
		// thread only afterwards.
		class RenderWorld : public Object
		{
		public:
			static constexpr int32_t ENVIRONMENTMAPS = 7;
			static constexpr int32_t RECORDBYTES = 64;

			bool newState = true;
			// Milliseconds of the engine's microsecond clock, as a fraction and whole.
			double createdTime = 0.0;
			uint64_t createdMilliseconds = 0;
			// Its material receives environment map 0.
			std::shared_ptr<Object> sky;
			bool recordStats = false;
			RenderStats stats;
			int32_t visibleCount = 0;
			// The main thread's world, handed back with every render result.
			std::weak_ptr<World> world;
			std::shared_ptr<Culling::CullingWorld> cullingworld;
			// Time base of the interpolation factor; 0 until the first update.
			double tickReference = 0.0;
			std::vector<std::weak_ptr<RenderCamera>> cameras;
			uint64_t frameCount = 0;
			double now = 0.0;
			uint64_t nowMilliseconds = 0;
			Vec3 ambientLight{0.25f, 0.25f, 0.25f};
			std::vector<std::shared_ptr<RenderNode>> movingNodes;
			std::shared_ptr<Culling::VisibilityList> visibilityList;
			uint64_t frameNumber = 0;
			float interpolation = 1.0f;
			std::shared_ptr<std::set<uint16_t>> visibleSkeletons;
			// Each node at most once (its inDirtySet flag), uploaded in address order.
			std::vector<std::shared_ptr<RenderNode>> dirtyNodes;
			uint64_t statsSampleStart = 0;
			int32_t statsFrames = 0;
			bool renderStarted = false;
			std::vector<std::shared_ptr<RenderWorld>> subWorlds;
			float recordSetting = 1.0f;
			std::array<std::shared_ptr<RenderTexture>, ENVIRONMENTMAPS> environmentMaps;
			uint32_t recordCounter = 0;
			// Drawn for cameras that clear to the sky, with the culling world's environment material.
			// Read by the culling thread, so SetSkyMesh writes it there.
			std::shared_ptr<RenderMesh> skymesh;
			// Probes whose capture a recording drew, waiting for their mip chains and filtered cubes.
			std::vector<std::weak_ptr<RenderLight>> probes;
			// Shadows drawn by the last recording.
			int32_t shadowCount = 0;
			// Shadow passes draw without the lights' depth bias.
			bool shadowBiasOff = false;
			// Its nodes with a clip region (RenderNode keeps the count). While there are none, scene
			// pipelines that can leave the clip test out do.
			std::atomic<int32_t> clippedNodes{0};
			// Shadow ids of the lights that cast shadows, made with the first.
			std::shared_ptr<Core::IDSystem> shadowIds;
			// What the world's first render made for the render side to draw with.
			std::shared_ptr<RenderMesh> cubemesh;
			std::shared_ptr<RenderMesh> spheremesh;
			// The world's render scalar.
			float renderParameter = 0.5f;
			// Terrains whose changed cells (regions A and B) or slot materials wait for the terrain
			// passes; each terrain is entered once until they are consumed.
			std::vector<std::shared_ptr<RenderTerrain>> terrainRegionsA;
			std::vector<std::shared_ptr<RenderTerrain>> terrainRegionsB;
			std::map<const RenderTerrain*, std::shared_ptr<RenderTerrain>> terrainSlotChanges;

			RenderWorld();
			~RenderWorld() override;

			// Registers every set environment map, 0 to 6, through the callback.
			virtual void BindEnvironmentMaps(const std::function<void(const std::shared_ptr<RenderTexture>&)>& registration);
			// Fills the 64 bytes shaders read as the world record, then advances the record counter.
			virtual void GetWorldRecord(uint8_t (&record)[RECORDBYTES]);
			// Command; index 0 to 6, checked by the world.
			virtual void SetEnvironmentMap(std::shared_ptr<RenderTexture> texture, int32_t index);
			// Command. Only 1.0 is supported by the record: any other value is ignored.
			virtual void SetRecordSetting(float value);
			virtual void SetAmbientLight(const Vec3& color); // command
			virtual void SetRenderParameter(float value); // command
			// Commands: the sky mesh goes on to the culling thread, which reads it.
			virtual void SetSkyMesh(std::shared_ptr<RenderMesh> mesh);
			virtual void SetCubeMesh(std::shared_ptr<RenderMesh> mesh);
			virtual void SetSphereMesh(std::shared_ptr<RenderMesh> mesh);
			virtual void AddSubWorld(std::shared_ptr<RenderWorld> world); // command
			// Command: the culling world culls the root's culling twin from now on; the render world
			// keeps no reference of its own.
			virtual void SetOctree(std::shared_ptr<RenderOctreeNode> root);
			// Command: switching it resets the statistics and the frame-rate sample.
			virtual void RecordStats(bool mode);
			// Once per cycle with a world and a target: advances the clock and moves every moving
			// node to the new factor.
			virtual void UpdateInterpolation();
			// Uploads the record of every marked node, once each, and forgets them.
			virtual void FlushDirtyNodes();
			virtual void BeginRender();
			// Lets every moving node leave the list.
			virtual void ClearMovingNodes();
			// Queues the node's record for the next flush, once however often it is marked.
			void AddDirtyNode(RenderNode& node);

			// For tests: where the microseconds come from. Null restores the engine's clock.
			using MicrosecondSource = uint64_t (*)();
			void SetTimeSource(MicrosecondSource source);

		private:
			MicrosecondSource microseconds = nullptr;
			uint64_t Microseconds() const;
		};
	}
}
