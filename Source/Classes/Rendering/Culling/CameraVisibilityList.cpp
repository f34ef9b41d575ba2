/*
 * Turns what a view's walk collected into draws. Reset empties the list; Build then groups the
 * surfaces by pipeline key through AddSurface and goes through the groups, appending each ready
 * batch's record, instance ids and, if it has something to draw, an indirect command to the shared
 * visibility list. The offset of the record in drawData ties these together: the batch, the
 * command and the instance run all carry it. Build adds to shaderBatches without clearing them, so
 * a Reset has to come between two Builds or surfaces would be listed twice.
 */
#include "CameraVisibilityList.h"

#include <Imath/half.h>

#include <atomic>
#include <climits>

#include "../../Core/IDSystem.h"
#include "../Render/RenderCamera.h"
#include "../Render/RenderLight.h"
#include "../Render/RenderMesh.h"
#include "../Render/RenderWorld.h"
#include "CullingCamera.h"
#include "CullingLight.h"
#include "CullingMaterial.h"
#include "CullingSurface.h"
#include "CullingThreadManager.h"
#include "CullingWorld.h"
#include "LightDescriptor.h"
#include "SurfaceBatch.h"
#include "VisibilityList.h"

namespace Orvex::Culling
{
	namespace
	{
		// Wraps through the negative values and skips 0, so a fresh stamp-table entry (0) never
		// looks current.
		void AdvanceClusterStamp()
		{
			std::atomic<int32_t>& stamp = GetCullingState().clusterStamp;
			// A failed exchange reloads value with what another thread stored, so next is worked
			// out again from that. INT_MAX is handled apart because signed overflow is undefined;
			// -1 is followed by 1.
			int32_t value = stamp.load(std::memory_order_relaxed);
			int32_t next;
			do
			{
				next = value == INT_MAX ? INT_MIN : value + 1;
				if (next == 0) next = 1;
			} while (!stamp.compare_exchange_weak(value, next, std::memory_order_relaxed));
		}

		// Quad meshes are drawn only by tessellating cameras, their triangle twins only by others.
		bool PassesFormFilter(const Render::RenderMesh& mesh, bool tessellate)
		{
			if (mesh.form == Render::RenderMesh::FORM_QUADS) return tessellate;
			if (mesh.form == Render::RenderMesh::FORM_TRIANGLES) return !tessellate;
			// A mesh of any other form is drawn by both kinds of camera.
			return true;
		}

		// Returns the bit pattern of the 16-bit float, so that a bound fits one uint16 entry of
		// the record.
		uint16_t Half(float value)
		{
			return Imath::half(value).bits();
		}
	}

	CameraVisibilityList::CameraVisibilityList()
	{
		classname = "CameraVisibilityList";
	}

	CameraVisibilityList::~CameraVisibilityList() = default;

	int32_t CameraVisibilityList::GetClusterStamp()
	{
		return GetCullingState().clusterStamp.load(std::memory_order_relaxed);
	}

	void CameraVisibilityList::SetClusterStamp(int32_t stamp)
	{
		GetCullingState().clusterStamp.store(stamp == 0 ? 1 : stamp, std::memory_order_relaxed);
	}

	void CameraVisibilityList::AddSurface(int32_t pass, const std::shared_ptr<Render::RenderMesh>& mesh, const std::shared_ptr<SurfaceBatch>& batch,
		const std::shared_ptr<CullingCamera>& camera, bool sorted)
	{
		// shaderBatches has two maps, so pass 2 is refused here although surfaceMaps has a third.
		if (!mesh || !batch || !camera || pass < 0 || pass > 1) return;
		const bool tessellate = camera->tessellation > 0.0f;
		const std::shared_ptr<CullingSurface>& surface = batch->surface;
		if (!surface || !surface->material) return;
		const std::shared_ptr<CullingMaterial>& material = surface->material;
		if (material->settings.shaderFamily.expired()) return;
		// Sorted batches pass this point unfiltered; Build applies the same filter to every batch
		// before it writes a record.
		if (!sorted && !PassesFormFilter(*mesh, tessellate)) return;
		if (camera->refraction && material->settings.transparent) refraction = true;

		// A copy, so the changes below stay out of the material's own settings.
		Render::RenderPipelineSettings key = material->settings;
		key.primitiveType = mesh->primitivesize == 4 && !tessellate ? 3 : mesh->primitivesize;
		key.tessellation = tessellate && material->settings.tessellation;
		if (surface->keyFlag) key.batchFlag2 = true;
		key.sortValue = batch->sortValue;
		key.sortGroup = batch->sortGroup;
		key.backToFront = sorted;

		// The first surface with a key creates the entry and later ones join it. The fields set
		// below are written again by each, so they hold what the last one gave.
		ShaderBatch& shaderbatch = shaderBatches[pass][key];
		shaderbatch.surfaces.push_back(batch);
		shaderbatch.skin = mesh->skin;
		shaderbatch.tessellated = key.tessellation;
		shaderbatch.tessellation = key.tessellation ? camera->tessellation : 0.0f;
		if (key.tessellation) tessellation = camera->tessellation;
	}

	void CameraVisibilityList::Reset()
	{
		objects.clear();
		refraction = false;
		usedIds.clear();
		directionalLights.clear();
		for (SurfaceMap& map : surfaceMaps) map.clear();
		cellTable.clear();
		cellLights.clear();
		for (auto& lights : lightLists) lights.clear();
		sortedObjects.clear();
		// Stays -1 until a Build gets past its early returns.
		gridDataOffset = -1;
		for (auto& map : shaderBatches) map.clear();
		shadowUpdates.clear();
		clusters.clear();
		visibleNodes.clear();
		instanceRuns.clear();
		AdvanceClusterStamp();
	}

	void CameraVisibilityList::Build(const std::shared_ptr<Render::RenderCamera>& renderCamera, const std::shared_ptr<VisibilityList>& visibilityList)
	{
		// Taken before the early returns, so a Build that finds no world or camera still has its
		// own serial, and its old instance runs are gone as well.
		buildSerial = GetCullingState().buildCounter.fetch_add(1, std::memory_order_relaxed);
		instanceRuns.clear();
		if (!renderCamera || !visibilityList) return;
		const std::shared_ptr<Render::RenderWorld> world = renderCamera->world.lock();
		if (!world) return;
		const std::shared_ptr<CullingCamera>& camera = renderCamera->cullingcamera;
		if (!camera) return;
		RenderStats& stats = visibilityList->stats;

		while (cellLights.size() % 4 != 0) cellLights.push_back(0);
		while (cellTable.size() % 4 != 0) cellTable.push_back(0);

		// A light passed as the camera makes this a shadow view: two passes instead of one, no
		// sky, no camera counted and no cell table handed over.
		const auto light = std::dynamic_pointer_cast<Render::RenderLight>(renderCamera);
		if (!light) ++stats.cameras;
		const bool cubefaces = light && (light->kind == Core::LightDescriptor::LIGHT_PROBE || light->kind == Core::LightDescriptor::LIGHT_POINT);

		// The sky sorts into group -1, ahead of every other batch.
		if (!renderCamera->hidesky && (camera->clearMode & 1) != 0 && !light && world->skymesh && world->cullingworld &&
			world->cullingworld->environmentMaterial)
		{
			// The lookup inserts a null pointer for a mesh not listed yet, which is why the batch
			// is made after it.
			std::shared_ptr<SurfaceBatch>& sky = surfaceMaps[0][world->skymesh];
			if (!sky)
			{
				sky = std::make_shared<SurfaceBatch>();
				sky->mesh = world->skymesh;
				sky->sortGroup = -1;
			}
			sky->surface = world->skymesh->cullingsurface;
			sky->AddSortEntry(camera.get(), 0, 0.0f);
			sky->Sort();
		}

		const int32_t passes = light ? 2 : 1;
		// AddSurface sets this only for a tessellated key, so a list without one ends with 0.
		tessellation = 0.0f;
		for (int32_t pass = 0; pass < passes; ++pass)
		{
			for (const auto& [mesh, batch] : surfaceMaps[pass]) AddSurface(pass, mesh, batch, camera, false);
			// Sorted objects are not divided by pass: a light adds the same ones to both.
			for (const SortedObject& object : sortedObjects)
			{
				const std::shared_ptr<SurfaceBatch>& batch = object.batch;
				if (!batch || !batch->mesh) continue;
				batch->surface = batch->mesh->cullingsurface;
				batch->Sort();
				AddSurface(pass, batch->mesh, batch, camera, true);
			}
		}

		gridDataOffset = static_cast<int32_t>(visibilityList->gridData.size());
		const bool tessellate = camera->tessellation > 0.0f;
		std::vector<uint16_t>& data = visibilityList->drawData;
		std::vector<DrawCommand>& commands = visibilityList->drawCommands;
		for (int32_t pass = 0; pass < passes; ++pass)
		{
			for (auto& [key, shaderbatch] : shaderBatches[pass])
			{
				++stats.pipelines;
				stats.meshbatches += static_cast<int32_t>(shaderbatch.surfaces.size());
				// A shader batch's commands lie side by side: commandCount of them from
				// firstCommand. Nothing else may append commands while its surfaces are being
				// written.
				shaderbatch.firstCommand = static_cast<int32_t>(commands.size());
				shaderbatch.commandCount = 0;
				shaderbatch.material = -1;
				shaderbatch.drawMaterials.clear();
				bool shaded = false;
				batchDataStart = static_cast<int32_t>(data.size());
				for (const std::shared_ptr<SurfaceBatch>& batch : shaderbatch.surfaces)
				{
					const Render::RenderMesh& mesh = *batch->mesh;
					if (!PassesFormFilter(mesh, tessellate)) continue;
					// The record will start at the current end of the data. A batch skipped just
					// below writes nothing, so the next one gets the same offset.
					batch->firstData = static_cast<int32_t>(data.size());
					if (!batch->surface || !batch->surface->ready)
					{
						// Takes back this batch's share of the count added for the whole group
						// above.
						--stats.meshbatches;
						continue;
					}
					shaderbatch.meshes.push_back(batch->mesh);
					const int32_t n = static_cast<int32_t>(batch->instanceIds.size());
					stats.instances += n;
					// Multiplied in 64 bits, since instances times indices can pass the 32-bit
					// range before the division. 3 instances of 36 indices in triangles give 108 /
					// 3 = 36 polygons.
					int32_t polygons = mesh.primitivesize > 0 ? static_cast<int32_t>(int64_t(n) * mesh.indexcount / mesh.primitivesize) : 0;
					if (light)
					{
						// Point and probe lights count every polygon six times, in both totals:
						// 200 become 1200.
						if (cubefaces) polygons *= 6;
						stats.shadowpolygons += polygons;
					}
					stats.polygons += polygons;
					stats.vertices += n * mesh.vertexcount;

					// Entry 0 is the skin, 1 the material, 2 to 7 the bounds and 8 to 9 the
					// primitive id. The rest stay zero, and the instance ids follow from entry
					// RECORDSIZE.
					uint16_t record[RECORDSIZE] = {};
					record[0] = mesh.skin ? static_cast<uint16_t>(mesh.skinid) : 0;
					// The shaders find the draw's material here; batches share a pipeline, not a material.
					const std::shared_ptr<CullingMaterial>& material = batch->surface->material;
					record[1] = material && material->materialId > 0 ? static_cast<uint16_t>(material->materialId) : 0;
					record[2] = Half(mesh.boundsmin.x);
					record[3] = Half(mesh.boundsmin.y);
					record[4] = Half(mesh.boundsmin.z);
					record[5] = Half(mesh.boundsmax.x);
					record[6] = Half(mesh.boundsmax.y);
					record[7] = Half(mesh.boundsmax.z);
					if (mesh.primitiveids)
					{
						const uint32_t id = static_cast<uint32_t>(mesh.primitiveids->GetID());
						// The 32-bit id is split, low half first: 70000 is stored as 4464 and 1.
						record[8] = static_cast<uint16_t>(id & 0xFFFF);
						record[9] = static_cast<uint16_t>(id >> 16);
					}
					data.insert(data.end(), record, record + RECORDSIZE);
					// With 5 instances the record and ids take 21 entries; the padding at the end
					// of the loop brings them to 24, which is 48 bytes.
					data.insert(data.end(), batch->instanceIds.begin(), batch->instanceIds.end());

					// A mesh whose vertices all sit at one point keeps its record but is not drawn,
					// so neither its instances' vertices nor their records are sent for it.
					const bool collapsed = mesh.collapsed && !mesh.skin && !key.tessellation;
					if (n > 0 && !collapsed) instanceRuns.push_back({static_cast<uint32_t>(batch->firstData), static_cast<uint32_t>(n)});

					const bool triangles = mesh.primitivesize == 4 && !key.tessellation;
					const int32_t indexcount = triangles ? mesh.triangleindexcount : mesh.indexcount;
					if (indexcount != 0 && !collapsed)
					{
						DrawCommand command;
						command.indexCount = static_cast<uint32_t>(indexcount);
						command.instanceCount = static_cast<uint32_t>(n);
						command.firstIndex = static_cast<uint32_t>(triangles ? mesh.trianglefirstindex : mesh.firstindex);
						command.vertexOffset = mesh.vertexids ? mesh.vertexids->GetID() : 0;
						// Not an instance number but the place of the record in drawData; the ids
						// begin RECORDSIZE entries later.
						command.firstInstance = static_cast<uint32_t>(batch->firstData);
						commands.push_back(command);
						++shaderbatch.commandCount;
						// Kept in step with the commands: entry i belongs to command firstCommand
						// + i.
						shaderbatch.drawMaterials.push_back(record[1]);
						// A draw whose triangles all lie on one point shades no fragment, so its
						// material need not match.
						const bool point = !mesh.skin && !key.tessellation && mesh.boundsmin == mesh.boundsmax;
						if (!point)
						{
							// The shader batch keeps one material only while all its draws agree.
							// Materials 5, 5 leave 5; 5, 7, 5 leave -1, because a record's entry
							// is unsigned and can't match -1 again.
							if (!shaded)
								shaderbatch.material = record[1];
							else if (shaderbatch.material != record[1])
								shaderbatch.material = -1;
							shaded = true;
						}
					}
					// Every record starts on a 16-byte boundary, also after one that draws nothing.
					while ((data.size() - static_cast<std::size_t>(batch->firstData)) % 8 != 0) data.push_back(0);
				}
			}
		}

		if (!light)
		{
			// cellTable was padded to a multiple of four entries above, so a start that is a
			// multiple of four leaves the next one so too.
			gridOffset = static_cast<int32_t>(visibilityList->cellTables.size());
			visibilityList->cellTables.insert(visibilityList->cellTables.end(), cellTable.begin(), cellTable.end());
		}
	}
}
