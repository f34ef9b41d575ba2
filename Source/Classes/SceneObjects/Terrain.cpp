/*
 * Holds a terrain as a grid of 16-bit samples that read as heights from 0 to 1, with the entity's
 * y scale turning them into elevations. SetHeight and SetHeightmap write samples to the map and
 * the collider, widen the dirty rectangles and enrol the terrain in its world's update sets. Patch
 * models carry their own boxes; an edit grows one directly or leaves the patch in dirtyPatches for
 * UpdatePatchBounds to rescan. Copy builds a new terrain through CreateTerrain, while Instantiate
 * makes one that shares the source's height map, collider and materials.
 */
#include "Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "../Assets/Material.h"
#include "../Assets/ShaderFamily.h"
#include "../Core/GameEngine.h"
#include "../Entities/ActorBase.h"
#include "../Entities/World.h"
#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Models/Model.h"
#include "../Physics/Collider.h"
#include "../Pixmap/Pixmap.h"
#include "../Rendering/Render/RenderMaterial.h"
#include "../Rendering/Render/RenderTerrain.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "TerrainCollider.h"

// The terrain entity: creation, the height samples and their queries, the dirty rectangles that
// batch edits into the world's passes, bounds and copies.

namespace Orvex
{
	namespace
	{
		// 1/65535 in single precision (bit pattern 0x37800080): a sample's normalised height.
		constexpr float TerrainHeightUnit = 1.0f / 65535.0f;
		constexpr TextureFormat TerrainR16 = 70;
		constexpr TextureFormat TerrainR16Uint = 74;

		// Sides are powers of two from 64 to 4096, each tested on its own, so 512 by 1024 is
		// accepted.
		bool TerrainAllowedSide(int32_t side)
		{
			switch (side)
			{
			case 64:
			case 128:
			case 256:
			case 512:
			case 1024:
			case 2048:
			case 4096:
				return true;
			default:
				return false;
			}
		}

		// Grows an inclusive rectangle by (x, y, width, height): the rectangle itself the first time.
		void TerrainGrow(iVec4& rect, bool& flag, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			const iVec4 added(x, y, x + width - 1, y + height - 1);
			if (!flag)
			{
				flag = true;
				rect = added;
				return;
			}
			// One rectangle covers both edits and all between them: (10, 20, 10, 20) grown by a 4
			// by 4 block at (30, 5) becomes (10, 5, 33, 20).
			rect = iVec4(std::min(rect.x, added.x), std::min(rect.y, added.y), std::max(rect.z, added.z), std::max(rect.w, added.w));
		}

		// Callers must have a map with pixels. Samples run row by row, so (x, y) is at x + y *
		// resolution.x.
		uint16_t* TerrainSamples(const std::shared_ptr<Pixmap>& map)
		{
			return reinterpret_cast<uint16_t*>(map->pixels->GetData());
		}
	}

	Terrain::Terrain()
	{
		classname = "Terrain";
		navigationMode = true;
		pickMode = 2;
	}

	Terrain::~Terrain() = default;

	std::shared_ptr<Render::RenderTerrain> Terrain::GetRenderTerrain() const
	{
		return std::dynamic_pointer_cast<Render::RenderTerrain>(renderNode);
	}

	std::shared_ptr<World> Terrain::TerrainWorld() const
	{
		return world.lock();
	}

	std::shared_ptr<Terrain> CreateTerrain(const std::shared_ptr<World>& world, const iVec2& resolution)
	{
		return CreateTerrain(world, resolution.x, resolution.y);
	}

	// Returns null for a side that isn't allowed or when there is no game engine, before anything
	// is added to the world. Without a world the terrain is still made, but no patch grid is
	// built.
	std::shared_ptr<Terrain> CreateTerrain(const std::shared_ptr<World>& world, int32_t x, int32_t y)
	{
		if (!TerrainAllowedSide(x) || !TerrainAllowedSide(y)) return nullptr;
		if (GetGameEngine() == nullptr) return nullptr;

		auto terrain = std::make_shared<Terrain>();
		terrain->world = world;
		if (world) world->entities.push_back(terrain);
		terrain->patchSize = Terrain::PATCHSIZE;
		terrain->resolution = iVec2(x, y);
		terrain->patchGrid = iVec2(x / Terrain::PATCHSIZE, y / Terrain::PATCHSIZE);

		terrain->material = CreateMaterial();
		terrain->secondMaterial = CreateMaterial();
		terrain->secondMaterial->SetTessellation(true);
		const auto family = LoadShaderFamily(u"Shaders/Terrain.json");
		terrain->material->SetShaderFamily(family);
		terrain->material->SetTessellation(true);
		terrain->secondMaterial->SetShaderFamily(family);
		terrain->secondMaterial->SetAlphaMask(true);

		terrain->holeCounts.assign(std::size_t(terrain->patchGrid.x) * std::size_t(terrain->patchGrid.y), 0);
		// CreateTwin copies the resolution, patch size and main material, so all three are set
		// before it.
		terrain->CreateTwin(world);
		if (world) terrain->BuildPatchGrid(world);

		// Flat, since no sample has been written yet; SetHeight raises the top later. A side of
		// 512 spans -256 to 256.
		terrain->localBounds = Aabb(Vec3(-float(x / 2), 0.0f, -float(y / 2)), Vec3(float(x / 2), 0.0f, float(y / 2)));
		terrain->localBounds.Update();
		terrain->UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		terrain->UpdateOctree(false);
		terrain->QueueUpdate();
		terrain->heightsRect = iVec4(0, 0, x - 1, y - 1);

		terrain->SetCollisionType(2);
		terrain->InitCollider();
		terrain->SetCollider(CreateHeightfieldCollider(terrain->heightMap, Vec3(float(x), 1.0f, float(y))));
		terrain->SyncBodyMatrix();
		terrain->SetLodDistance(64.0f);
		return terrain;
	}

	void Terrain::CreateTwin(const std::shared_ptr<World>& where)
	{
		auto twin = std::make_shared<Render::RenderTerrain>();
		// Written before any other thread has seen the twin.
		twin->resolution = resolution;
		twin->patchSize = patchSize;
		twin->mainMaterial = material ? material->GetRenderMaterial() : nullptr;
		twin->cullingOption = true;
		renderNode = twin;
		if (!where) return;
		Core::GameEngine* engine = FindGameEngine();
		if (engine != nullptr && engine->renderingmanager)
			engine->renderingmanager->AddCommand(Core::Command([twin, renderworld = where->renderWorld] { twin->SetWorld(renderworld); }));
	}

	// Heights

	uint16_t Terrain::Sample(int32_t x, int32_t y) const
	{
		if (!heightMap) return 0;
		// Clamped because cell corners can lie one past the last sample: with 512 columns, x 512
		// reads column 511.
		x = std::clamp(x, 0, resolution.x - 1);
		y = std::clamp(y, 0, resolution.y - 1);
		return TerrainSamples(heightMap)[std::size_t(x) + std::size_t(y) * std::size_t(resolution.x)];
	}

	float Terrain::GetHeight(int32_t x, int32_t y) const
	{
		if (!heightMap || !Inside(x, y)) return 0.0f;
		return float(Sample(x, y)) * TerrainHeightUnit;
	}

	float Terrain::GetHeight(const iVec2& sample) const
	{
		return GetHeight(sample.x, sample.y);
	}

	float Terrain::GetElevation(int32_t x, int32_t y) const
	{
		// The length of the matrix's y axis is the vertical scale: height 0.25 at scale 100 gives
		// 25. The entity's own position isn't added.
		return GetHeight(x, y) * matrix.j.xyz().Length();
	}

	float Terrain::GetElevation(const iVec2& sample) const
	{
		return GetElevation(sample.x, sample.y);
	}

	void Terrain::SetElevation(int32_t x, int32_t y, float elevation)
	{
		SetHeight(x, y, elevation / matrix.j.xyz().Length());
	}

	void Terrain::SetElevation(const iVec2& sample, float elevation)
	{
		SetElevation(sample.x, sample.y, elevation);
	}

	void Terrain::SetHeight(int32_t x, int32_t y, float h)
	{
		if (isStatic) return;
		// A missing map already reads as all zeros, so writing zero must not allocate one.
		if (h <= 0.0f && !heightMap) return;
		// The grid is tested first: a write that lands nowhere must not move the bounds.
		if (!Inside(x, y)) return;
		if (h > localBounds.max.y)
		{
			localBounds.max.y = h;
			localBounds.Update();
			UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		}
		// Out-of-range heights are clamped after scaling: 0.25 becomes 16383.75 and is stored as
		// 16384, while 1.5 is stored as 65535.
		const uint16_t value = uint16_t(std::clamp(Round(h * 65535.0f), 0, 65535));
		const uint16_t before = Sample(x, y);
		// Compared as stored: a value that rounds to the sample changes nothing.
		if (heightMap && value == before) return;
		if (!heightMap) heightMap = CreatePixmap(resolution.x, resolution.y, TerrainR16);
		if (!heightMap || heightMap->format != TerrainR16) return;
		TerrainSamples(heightMap)[std::size_t(x) + std::size_t(y) * std::size_t(resolution.x)] = value;
		if (terrainCollider) terrainCollider->SetElevation(x, y, value);
		InvalidateHeights(x, y, 1, 1);

		const int32_t px = x / patchSize;
		const int32_t py = y / patchSize;
		const float stored = float(value) * TerrainHeightUnit;
		// Compared as stored, so the sample that set the top is known again.
		const auto quantised = [](float value) { return uint16_t(std::clamp(Round(value * 65535.0f), 0, 65535)); };
		// If the old sample was neither the terrain's floor nor its top, growing the patch box
		// suffices, though it may stay larger than its samples need. Otherwise the patch is
		// rescanned later: raising a sample of 0 when the floor is 0 takes that path, as the
		// lowest point may have gone.
		if (before != quantised(localBounds.min.y) && before != quantised(localBounds.max.y))
		{
			const std::size_t index = std::size_t(PatchIndex(px, py));
			if (index < patches.size() && patches[index])
			{
				Model& patch = *patches[index];
				bool grown = false;
				if (stored > patch.localBounds.max.y)
				{
					patch.localBounds.max.y = stored;
					grown = true;
				}
				else if (stored < patch.localBounds.min.y)
				{
					patch.localBounds.min.y = stored;
					grown = true;
				}
				if (grown)
				{
					patch.localBounds.Update();
					patch.UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
				}
			}
		}
		else
		{
			// A set, so many edits to one patch cost a single rescan.
			dirtyPatches.insert(iVec2(px, py));
			if (const auto owner = TerrainWorld()) owner->navObstaclesMoved.insert(CastTo<Entity>());
		}
		InvalidatePhysicsHeights(x, y, 1, 1);
	}

	bool Terrain::LoadHeightmap(const WString& path, int32_t flags)
	{
		return SetHeightmap(LoadPixmap(path, 0, 0, flags));
	}

	// Takes only an image of the exact grid size with 16-bit samples and enough bytes, 524288 for
	// 512 by 512; anything else returns false with the terrain unchanged. The samples are copied,
	// so the image isn't kept.
	bool Terrain::SetHeightmap(const std::shared_ptr<Pixmap>& image)
	{
		if (!image) return false;
		if (image->size.x != resolution.x || image->size.y != resolution.y) return false;
		if (image->format != TerrainR16 && image->format != TerrainR16Uint) return false;
		if (!image->pixels || image->pixels->GetSize() < uint64_t(resolution.x) * uint64_t(resolution.y) * 2) return false;
		if (!heightMap) heightMap = CreatePixmap(resolution.x, resolution.y, TerrainR16);
		if (!heightMap) return false;
		// Both formats are one 16-bit value per sample: the bytes carry over as they are.
		std::memcpy(heightMap->pixels->GetData(), image->pixels->GetData(), std::size_t(resolution.x) * std::size_t(resolution.y) * 2);

		// Measured afresh, so unlike in SetHeight the top can also fall.
		localBounds.max.y = 0.0f;
		const uint16_t* samples = TerrainSamples(heightMap);
		for (int32_t y = 0; y < resolution.y; ++y)
		{
			for (int32_t x = 0; x < resolution.x; ++x)
			{
				const uint16_t value = samples[std::size_t(x) + std::size_t(y) * std::size_t(resolution.x)];
				localBounds.max.y = std::max(localBounds.max.y, float(value) * TerrainHeightUnit);
				if (terrainCollider) terrainCollider->SetElevation(x, y, value);
			}
		}
		localBounds.Update();
		for (int32_t px = 0; px < patchGrid.x; ++px)
			for (int32_t py = 0; py < patchGrid.y; ++py) dirtyPatches.insert(iVec2(px, py));
		if (const auto owner = TerrainWorld()) owner->navObstaclesMoved.insert(CastTo<Entity>());
		// BOUNDS_LOCAL is left out: it would reset the top just measured to 1.
		UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		InvalidateHeights(0, 0, resolution.x, resolution.y);
		InvalidatePhysicsHeights(0, 0, resolution.x, resolution.y);
		return true;
	}

	// Centres the grid on the entity: with 512 columns, x 0 maps to -256 and x 512 to 256, the
	// height there coming from column 511.
	Vec3 Terrain::LocalCorner(int32_t x, int32_t y) const
	{
		return Vec3(float(x - resolution.x / 2), float(Sample(x, y)) * TerrainHeightUnit, float(y - resolution.y / 2));
	}

	// The cell under a local position and the triangle of it that holds the point, split along the
	// diagonal from (t, v) to (u, w). Past the last sample the corners read the edge sample.
	namespace
	{
		bool TerrainCell(const iVec2& resolution, const Vec3& local, iVec2 corners[3])
		{
			const float halfx = float(resolution.x / 2);
			const float halfz = float(resolution.y / 2);
			// Written as a negated range test so that a NaN coordinate is rejected too.
			if (!(local.x >= -halfx && local.x <= halfx && local.z >= -halfz && local.z <= halfz)) return false;
			const float gx = local.x + halfx;
			const float gz = local.z + halfz;
			int32_t t = Floor(gx), u = Ceil(gx), v = Floor(gz), w = Ceil(gz);
			// On a grid line floor and ceiling agree and the cell would have no width, so it is
			// widened forwards, or backwards at the far edge. With 512 columns gx 5 gives 5 and 6,
			// and gx 512 gives 511 and 512.
			if (t == u)
			{
				if (t < resolution.x) u = t + 1;
				else t = u - 1;
			}
			if (v == w)
			{
				if (v < resolution.y) w = v + 1;
				else v = w - 1;
			}
			const float fx = gx - float(t);
			const float fz = gz - float(v);
			corners[0] = iVec2(t, v);
			// Picks the side of the diagonal: gx 3.7 and gz 8.2 have fractions 0.7 and 0.2, so the
			// triangle is (3, 8), (4, 8), (4, 9).
			corners[1] = fx >= fz ? iVec2(u, v) : iVec2(t, w);
			corners[2] = iVec2(u, w);
			return true;
		}
	}

	// Finds the cell in local space, then returns the corners in world space. False without a
	// height map or off the grid, leaving the corners unset.
	bool Terrain::CellTriangle(float x, float y, float z, Vec3 corners[3]) const
	{
		if (!heightMap) return false;
		const Vec3 local = TransformPoint(Vec3(x, y, z), IdentityMat4, matrix);
		iVec2 cell[3];
		if (!TerrainCell(resolution, local, cell)) return false;
		for (int n = 0; n < 3; ++n) corners[n] = TransformPoint(LocalCorner(cell[n].x, cell[n].y), matrix, IdentityMat4);
		return true;
	}

	float Terrain::GetElevation(float x, float y, float z) const
	{
		Vec3 corners[3];
		if (!CellTriangle(x, y, z, corners)) return 0.0f;
		// The plane of the triangle met by the line through the position along the entity's y axis.
		const Vec3 point(x, y, z);
		const Vec3 axis = matrix.j.xyz();
		// The winding differs between a cell's two triangles and flips the normal, but the sign
		// cancels in the division below.
		const Vec3 normal = (corners[2] - corners[1]).Cross(corners[0] - corners[1]);
		const float denominator = normal.Dot(axis);
		if (std::fabs(denominator) < 1e-4f) return 0.0f;
		const float along = normal.Dot(corners[1] - point) / denominator;
		const Vec3 hit = point + axis * along;
		// In local units times the y scale, so the result is measured from the terrain's base like
		// the sample overloads, not from the world's origin.
		return TransformPoint(hit, IdentityMat4, matrix).y * axis.Length();
	}

	float Terrain::GetElevation(const Vec3& position) const
	{
		return GetElevation(position.x, position.y, position.z);
	}

	// Update queues

	void Terrain::QueueUpdate()
	{
		// Enrols the terrain once; further calls do nothing while the flag stays set.
		if (queued) return;
		queued = true;
		if (const auto owner = TerrainWorld()) owner->terrainUpdates.insert(CastTo<Entity>());
	}

	void Terrain::InvalidateRegion(int32_t, int32_t, int32_t, int32_t)
	{
		QueueUpdate();
	}

	void Terrain::InvalidateHeights(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (!heightMap)
			heightsRect = iVec4(0, 0, resolution.x - 1, resolution.y - 1);
		else
			TerrainGrow(heightsRect, heightsDirty, x, y, width, height);
		QueueUpdate();
	}

	void Terrain::InvalidateMaterialIds(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		TerrainGrow(materialIdsRect, materialIdsDirty, x, y, width, height);
		QueueUpdate();
	}

	void Terrain::InvalidateMaterialWeights(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		TerrainGrow(materialWeightsRect, materialWeightsDirty, x, y, width, height);
		QueueUpdate();
	}

	void Terrain::InvalidateHoles(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Two rectangles with separate flags, so that clearing one doesn't lose the region still
		// pending in the other.
		TerrainGrow(holesRect, holesDirty, x, y, width, height);
		TerrainGrow(physicsHolesRect, physicsHolesDirty, x, y, width, height);
		if (const auto owner = TerrainWorld()) owner->deferredRefresh.insert(CastTo<Entity>());
		QueueUpdate();
	}

	void Terrain::InvalidatePhysicsHeights(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		TerrainGrow(physicsHeightsRect, physicsHeightsDirty, x, y, width, height);
		if (const auto owner = TerrainWorld()) owner->deferredRefresh.insert(CastTo<Entity>());
	}

	void Terrain::InvalidateLayers()
	{
		if (layersChanged) return;
		layersChanged = true;
		QueueUpdate();
	}

	// Bounds and transform

	void Terrain::UpdateBounds(int32_t flags)
	{
		// Uses the full height range up to 1, which contains any stored sample, rather than
		// measuring them.
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			localBounds = Aabb(Vec3(-float(resolution.x / 2), 0.0f, -float(resolution.y / 2)), Vec3(float(resolution.x / 2), 1.0f, float(resolution.y / 2)));
			localBounds.Update();
			PostRender([node = renderNode, box = localBounds] { node->SetBounds(box, 2); });
		}
		if ((flags & BOUNDS_GLOBAL) != 0)
		{
			InvalidateRecursiveBounds();
			// Derived from localBounds, which must therefore be current, as it is after the block
			// above or a height setter.
			bounds = TransformAABB(localBounds, matrix, IdentityMat4, true);
			PostRender([node = renderNode, box = bounds] { node->SetBounds(box, 0); });
		}
		if ((flags & BOUNDS_RECURSIVE) != 0)
			Entity::UpdateBounds(BOUNDS_RECURSIVE);
		else if (navigationMode)
			RefreshNavigation();
	}

	void Terrain::UpdatePatchBounds()
	{
		for (const iVec2& patch : dirtyPatches)
		{
			const std::size_t index = std::size_t(PatchIndex(patch.x, patch.y));
			// Patches are absent when no grid was built; their entries are dropped by the clear at
			// the end.
			if (index >= patches.size() || !patches[index]) continue;
			// Starts inverted so that the first sample replaces both ends: a patch flat at 0.3
			// ends as 0.3 to 0.3.
			float low = 1.0f;
			float high = 0.0f;
			for (int32_t y = patch.y * patchSize; y < (patch.y + 1) * patchSize; ++y)
			{
				for (int32_t x = patch.x * patchSize; x < (patch.x + 1) * patchSize; ++x)
				{
					const float h = GetHeight(x, y);
					low = std::min(low, h);
					high = std::max(high, h);
				}
			}
			Model& model = *patches[index];
			model.localBounds.min.y = low;
			model.localBounds.max.y = high;
			model.localBounds.Update();
			model.UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		}
		dirtyPatches.clear();
	}

	// Only raises scaleChanged, so a second call with the same scale doesn't lose a change not yet
	// handled.
	void Terrain::CheckScale()
	{
		const Vec3 now = matrix.GetScale();
		if (now.x != normalsScale.x || now.y != normalsScale.y || now.z != normalsScale.z) scaleChanged = true;
		normalsScale = now;
	}

	void Terrain::UpdateMatrix()
	{
		if (isStatic) return;
		Entity::UpdateMatrix();
		CheckScale();
	}

	void Terrain::SetScale(const Vec3& s)
	{
		SetScale(s.x, s.y, s.z);
	}

	void Terrain::SetScale(float x, float y, float z)
	{
		if (isStatic) return;
		// The entity's own runs UpdateMatrix, which checks the scale.
		Entity::SetScale(x, y, z);
	}

	void Terrain::SetMatrix(const Mat4& m, bool global)
	{
		if (isStatic) return;
		Entity::SetMatrix(m, global);
		CheckScale();
	}

	// Copies

	std::shared_ptr<Entity> Terrain::Copy(const std::shared_ptr<World>& where, bool, bool callStart)
	{
		if (isStatic) return nullptr;
		// The recursive argument is unused. Creation goes through CreateTerrain, so the copy gets
		// its own materials, twin and collider; layers are added before CopyProperties and Start.
		const auto made = CreateTerrain(where, resolution.x, resolution.y);
		if (!made) return nullptr;
		made->layers = layers;
		for (std::size_t n = 0; n < layers.size(); ++n)
		{
			// One-based: the layer at index 0 is looked up as 1. An empty slot gets no entry but
			// still counts, so later numbers match their positions.
			if (layers[n]) made->layerLookup[layers[n]] = int32_t(n + 1);
		}
		if (!layers.empty()) made->InvalidateLayers();
		std::shared_ptr<Entity> entity = made;
		CopyProperties(entity, true);
		if (callStart)
		{
			if (const auto native = made->actor.lock()) native->Start();
		}
		return made;
	}

	// A static terrain gives null. The instance points to the same height map, if there is one, so
	// a sample written through either is read by both; the recursive argument is unused.
	std::shared_ptr<Entity> Terrain::Instantiate(const std::shared_ptr<World>& where, bool, bool callStart)
	{
		if (isStatic) return nullptr;
		auto made = std::make_shared<Terrain>();
		made->world = where;
		if (where) where->entities.push_back(made);
		made->terrainCollider = terrainCollider;
		made->heightMap = heightMap;
		made->sampleWeights = sampleWeights;
		made->cellWeights = cellWeights;
		made->resolution = resolution;
		made->material = material;
		made->secondMaterial = secondMaterial;
		made->patchSize = patchSize;
		made->patchGrid = patchGrid;
		made->holeCounts.assign(holeCounts.size(), 0);
		made->layers = layers;
		made->layerLookup = layerLookup;
		made->CreateTwin(where);
		// The source twin's table belongs to the render thread: copied there, in order with its commands.
		PostRender([source = GetRenderTerrain(), twin = made->GetRenderTerrain()] {
			if (source && twin) twin->materialSlots = source->materialSlots;
		});

		made->patches.resize(patches.size());
		for (std::size_t n = 0; n < patches.size(); ++n)
		{
			// Empty slots stay empty, keeping each patch at the index PatchIndex gives.
			if (!patches[n]) continue;
			auto patch = std::dynamic_pointer_cast<Model>(patches[n]->Instantiate(where, true, true));
			if (!patch) continue;
			// The source patch's matrix relative to its terrain; applied after SetParent, it puts
			// the new patch at the same place under the instance.
			const Mat4 local = patches[n]->GetMatrix(false);
			patch->SetParent(made, false);
			patch->SetMatrix(local, false);
			if (const auto twin = patch->GetRenderModel())
			{
				twin->recordOwner = made->GetRenderTerrain();
				twin->overrideWords = patches[n]->GetRenderModel()->overrideWords;
			}
			made->patches[n] = patch;
		}
		// The whole grid, as the source's: a smaller box would cull the patches with it.
		made->localBounds = localBounds;
		made->UpdateBounds(BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		made->UpdateOctree(false);
		std::shared_ptr<Entity> entity = made;
		CopyProperties(entity, false);
		if (callStart)
		{
			if (const auto native = made->actor.lock()) native->Start();
		}
		return made;
	}
}
