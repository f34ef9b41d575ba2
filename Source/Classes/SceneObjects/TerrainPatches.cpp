/*
 * Builds the terrain's drawable patches and answers the questions asked of its surface: which
 * cells are holes, what a segment hits, what physics must be told, and what mesh covers a region.
 * BuildPatchGrid makes one prototype model with five levels of detail and instantiates it over the
 * grid, storing the copies in patches, which SetLodDistance and SetHole then use. SetHole keeps
 * the hole map, the picking collider and the per-patch hole counts in step. Pick casts against
 * that collider, built on first need, while UpdatePhysics sends changed rectangles to the physics
 * thread as commands.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "../Assets/Material.h"
#include "../Core/GameEngine.h"
#include "../Core/PickInfo.h"
#include "../Entities/World.h"
#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/ModelBuilders.h"
#include "../Models/Model.h"
#include "../Physics/Collider.h"
#include "../Physics/PhysicsShape.h"
#include "../Physics/PhysicsThreadManager.h"
#include "../Pixmap/Pixmap.h"
#include "../Rendering/Render/RenderMesh.h"
#include "../Rendering/Render/RenderModel.h"
#include "../Rendering/Render/RenderTerrain.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "Terrain.h"
#include "TerrainCollider.h"

// The terrain's patch models and their levels of detail, holes, the picking heightfield, the
// physics pass and the mesh of a region.

namespace Orvex
{
	namespace
	{
		constexpr TextureFormat TerrainPatchesR8 = 9;

		void TerrainPatchesPostForm(const std::shared_ptr<Mesh>& mesh, int32_t form)
		{
			// The form is written by a command on the rendering manager's queue, not here, and the
			// command holds its own copy of the render mesh pointer. Without an engine, a
			// rendering manager or a render mesh, nothing is posted.
			Core::GameEngine* engine = FindGameEngine();
			if (engine == nullptr || !engine->renderingmanager || !mesh->rendermesh) return;
			engine->renderingmanager->AddCommand(Core::Command([twin = mesh->rendermesh, form] { twin->form = form; }));
		}

		// The tessellating cameras' mesh of a level: a plane of segments x segments quads moved to
		// span 0 to 64 on x and z, every vertex fully displaced.
		std::shared_ptr<Mesh> TerrainPatchesQuadPlane(int32_t segments)
		{
			const auto plane = CreatePlane(nullptr, 64.0f, 64.0f, segments, segments, 4);
			if (!plane || plane->lods.empty() || plane->lods[0]->meshes.empty()) return nullptr;
			const std::shared_ptr<Mesh> mesh = plane->lods[0]->meshes[0];
			for (Vertex& vertex : mesh->vertices)
			{
				// The plane is built around its centre, so adding 32 turns -32 to 32 into 0 to 64,
				// with the patch's own origin at its low corner.
				vertex.position += Vec3(32.0f, 0.0f, 32.0f);
				vertex.displacement = 1.0f;
			}
			// Has to follow the loop, since the positions and displacements are changed directly
			// in the vertex array.
			mesh->Finalize();
			return mesh;
		}

		// Reads a whole built-in patch array.
		std::vector<uint8_t> TerrainPatchesRead(const WString& path)
		{
			std::vector<uint8_t> bytes;
			const std::shared_ptr<Stream> stream = ReadFile(path);
			if (!stream) return bytes;
			bytes.resize(std::size_t(stream->GetSize()));
			// Trims the array to the bytes really read, so a short read leaves no zero padding
			// that would pass for indices or vertices. A file that cannot be opened gives an empty
			// array.
			bytes.resize(std::size_t(stream->Read(bytes.data(), bytes.size())));
			stream->Close();
			return bytes;
		}
	}

	// Fills the mesh from two byte files for its level, counted from 1 in the names: level 0 reads
	// "Source/patch1.indicearray" and "Source/patch1.vertexarray". A null mesh or a level outside
	// 0 to 4 is left alone.
	void Terrain::BuildPatches(const std::shared_ptr<Mesh>& mesh, int32_t level)
	{
		if (!mesh || level < 0 || level > 4) return;
		const WString name = WString(u"Source/patch") + WString(level + 1);
		const std::vector<uint8_t> indexbytes = TerrainPatchesRead(name + u".indicearray");
		const std::vector<uint8_t> vertexbytes = TerrainPatchesRead(name + u".vertexarray");
		const std::size_t vertexcount = vertexbytes.size() / 2;
		// A short file gives fewer indices; whole triangles naming existing vertices are kept.
		std::size_t indexcount = indexbytes.size() / 2;
		// For example, 15 bytes hold 7 whole indices, which are cut to 6, or two triangles.
		indexcount -= indexcount % 3;
		mesh->indices.resize(indexcount);
		// Indices are 16 bits with the low byte first: the bytes 0x34, 0x12 give 0x1234. Putting
		// them together by hand keeps the result the same whatever the machine's byte order.
		for (std::size_t n = 0; n < indexcount; ++n) mesh->indices[n] = uint32_t(indexbytes[2 * n]) | (uint32_t(indexbytes[2 * n + 1]) << 8);
		mesh->vertices.resize(vertexcount);
		for (std::size_t n = 0; n < vertexcount; ++n)
		{
			Vertex vertex;
			// A vertex is two bytes, x then z, in whole units, so a patch file can reach from 0 to
			// 255 on either axis. Height starts at zero.
			vertex.position = Vec3(float(vertexbytes[2 * n]), 0.0f, float(vertexbytes[2 * n + 1]));
			vertex.color = Vec4(0.0f);
			// The opposite of the quad planes, whose vertices carry a displacement of 1.
			vertex.displacement = 0.0f;
			vertex.normal = Vec3(0.0f, 1.0f, 0.0f);
			vertex.tangent = Vec3(1.0f, 0.0f, 0.0f);
			vertex.bitangent = Vec3(0.0f, 0.0f, -1.0f);
			mesh->vertices[n] = vertex;
		}
		mesh->UpdateBounds();
		mesh->Finalize();
	}

	// Every patch is an instance of one prototype, so the meshes are set up once. The prototype
	// holds both forms at each level, quads for tessellating cameras and triangles for the others,
	// marked through TerrainPatchesPostForm.
	void Terrain::BuildPatchGrid(const std::shared_ptr<World>& where)
	{
		const auto prototype = CreateModel(nullptr);
		// The patches stay out of picking and collision because Pick casts against the terrain
		// collider and UpdatePhysics feeds a separate shape.
		prototype->SetPickMode(0, false);
		prototype->SetCollisionType(0);
		for (int32_t level = 0; level < 5; ++level)
		{
			// Halves the segments at each level: 64, 32, 16, 8 and 4 over the same 64 units, so a
			// quad's side grows from 1 to 16 units.
			const auto plane = TerrainPatchesQuadPlane(64 >> level);
			if (!plane) continue;
			plane->SetMaterial(material);
			plane->UpdateBounds();
			TerrainPatchesPostForm(plane, Render::RenderMesh::FORM_QUADS);
			prototype->AddMesh(plane, level);
		}
		for (int32_t level = 0; level < 5; ++level)
		{
			const auto triangles = prototype->AddMesh(3, level);
			if (!triangles) continue;
			triangles->SetMaterial(material);
			// Comes before the form is posted, as it fills and finalizes the mesh.
			BuildPatches(triangles, level);
			TerrainPatchesPostForm(triangles, Render::RenderMesh::FORM_TRIANGLES);
		}
		prototype->SetLodDistance(40.0f);
		prototype->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		prototype->SetNavigationMode(false);

		const auto self = CastTo<Terrain>();
		const auto twin = GetRenderTerrain();
		// Sized before the loop because patches are stored by PatchIndex, not appended in the
		// order they are made.
		patches.assign(std::size_t(patchGrid.x) * std::size_t(patchGrid.y), nullptr);
		for (int32_t px = 0; px < patchGrid.x; ++px)
		{
			for (int32_t py = 0; py < patchGrid.y; ++py)
			{
				auto patch = std::dynamic_pointer_cast<Model>(prototype->Instantiate(where, true, true));
				Assert(patch != nullptr);
				for (const auto& lod : patch->lods) Assert(lod && !lod->meshes.empty());
				const auto patchtwin = patch->GetRenderModel();
				// Written before the first render pass that uses the twin.
				patchtwin->recordOwner = twin;
				// The patch's grid coordinates let the shared meshes be told apart by their render
				// model.
				patchtwin->overrideWords = {px, py};
				patch->SetParent(self, true);
				// Centres the grid on the terrain's origin. With a resolution of 512 and a
				// patchSize of 64, patch 0 starts at -256 and patch 4 at 0.
				patch->SetPosition(float(px * patchSize - resolution.x / 2), 0.0f, float(py * patchSize - resolution.y / 2), false);
				patches[std::size_t(PatchIndex(px, py))] = patch;
			}
		}
	}

	// Reaches only patches that already exist; BuildPatchGrid gives new ones a distance of 40.
	void Terrain::SetLodDistance(float distance)
	{
		for (const auto& patch : patches)
		{
			if (patch) patch->SetLodDistance(distance);
		}
	}

	// Holes

	bool Terrain::GetHole(int32_t x, int32_t y) const
	{
		// Without a hole map, or outside the grid, a cell counts as solid.
		if (!holeMap || !Inside(x, y)) return false;
		return holeMap->ReadPixel(x, y) != 0;
	}

	void Terrain::SetHole(int32_t x, int32_t y, bool hole)
	{
		if (isStatic || !Inside(x, y)) return;
		if (!holeMap && !hole) return;
		// Only a real change goes on. The counts below rely on this: setting the same hole twice
		// would otherwise count it twice.
		if (GetHole(x, y) == hole) return;
		// Makes sure the collider exists before its attribute is written. If it is created here,
		// it copies the hole map as it was, and the next line adds the change.
		InitCollider();
		terrainCollider->SetAttribute(x, y, hole ? 1 : 0);
		if (!holeMap) holeMap = CreatePixmap(resolution.x, resolution.y, TerrainPatchesR8);
		holeMap->WritePixel(x, y, hole ? HOLE : 0);
		InvalidateHoles(x, y, 1, 1);

		const std::size_t index = std::size_t(PatchIndex(x / patchSize, y / patchSize));
		if (index >= holeCounts.size()) return;
		const std::shared_ptr<Model> patch = index < patches.size() ? patches[index] : nullptr;
		if (hole)
		{
			Assert(holeCounts[index] < patchSize * patchSize);
			// A patch is hidden only when its last solid cell goes: with a patchSize of 64, that
			// is the 4096th hole. Refilling any one cell shows it again.
			if (++holeCounts[index] == patchSize * patchSize && patch) patch->SetHidden(true);
		}
		else
		{
			--holeCounts[index];
			if (patch) patch->SetHidden(false);
		}
	}

	// Collision

	bool Terrain::InitCollider()
	{
		// The maps are copied only once, at creation. A later change has to be written to the
		// collider as well, as SetHole does.
		if (terrainCollider) return true;
		terrainCollider = std::make_shared<TerrainCollider>(resolution);
		if (heightMap)
		{
			for (int32_t y = 0; y < resolution.y; ++y)
				for (int32_t x = 0; x < resolution.x; ++x) terrainCollider->SetElevation(x, y, Sample(x, y));
		}
		if (holeMap)
		{
			for (int32_t y = 0; y < resolution.y; ++y)
				for (int32_t x = 0; x < resolution.x; ++x) terrainCollider->SetAttribute(x, y, GetHole(x, y) ? 1 : 0);
		}
		return true;
	}

	bool Terrain::Pick(const Vec3& p0, const Vec3& p1, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		// A refusal by the filter ends the pick here, before Entity::Pick is reached.
		if (filter != nullptr && !filter(CastTo<Entity>(), extra)) return false;
		if (pickMode != 2) return Entity::Pick(p0, p1, info, radius, closest, recursive, filter, extra);
		InitCollider();
		// The segment is carried into the terrain's own space, where the collider's grid lies.
		const Vec3 a = TransformPoint(p0, IdentityMat4, matrix);
		const Vec3 b = TransformPoint(p1, IdentityMat4, matrix);
		// Holes are passed cell by cell inside the cast, so a segment through any number of them
		// ends.
		TerrainCollider::Hit hit;
		if (!terrainCollider->RayCast(a, b, hit, true)) return Entity::Pick(p0, p1, info, radius, closest, recursive, filter, extra);

		// An affine transform keeps ratios along a line, so the fraction found in local space is
		// valid on the world segment. A fraction of 0.25 lies a quarter of the way from p0 to p1.
		const Vec3 position = p0 + (p1 - p0) * hit.fraction;
		// The normal of the hit triangle as the world sees it, scales and all: the cross product of
		// two of its directions carried into the world.
		const Vec3 tangentx = TransformVector(Vec3(1.0f, -hit.normal.x / hit.normal.y, 0.0f), matrix, IdentityMat4);
		// With a local normal n, the two directions are (1, -nx/ny, 0) and (0, -nz/ny, 1), both
		// lying in the triangle. Untransformed, their cross product is (nx/ny, 1, nz/ny), which is
		// n scaled.
		const Vec3 tangentz = TransformVector(Vec3(0.0f, -hit.normal.z / hit.normal.y, 1.0f), matrix, IdentityMat4);
		Vec3 normal = tangentz.Cross(tangentx).Normalize();
		// A mirroring scale reverses the cross product, so the normal is turned to the side of the
		// terrain's up direction.
		if (normal.Dot(TransformVector(Vec3(0.0f, 1.0f, 0.0f), matrix, IdentityMat4)) < 0.0f) normal = -normal;
		info.hit = true;
		info.entity = CastTo<Entity>();
		info.matrix = matrix;
		info.position = position;
		info.normal = normal;
		// A terrain hit has no mesh or face; the cell tells where it landed.
		info.face = -1;
		info.cell = hit.cell;
		info.distance = (position - p0).Length();
		info.mesh.reset();
		// The base pick gets only the stretch up to the terrain hit, so it can replace info only
		// with something nearer. Its result is ignored because the terrain was hit in any case.
		if (closest) Entity::Pick(p0, position, info, radius, closest, recursive, filter, extra);
		return true;
	}

	void Terrain::UpdatePhysics()
	{
		const auto owner = TerrainWorld();
		// Returns before the dirty flags are cleared, so changes wait until there is a collider
		// and a world.
		if (!collider || !owner) return;
		const auto manager = owner->physicsManager;
		const auto shape = collider->physicsShape;
		if (physicsHeightsDirty)
		{
			physicsHeightsDirty = false;
			const iVec4 r = physicsHeightsRect;
			// The rectangle holds its first and last cells, both included: x from 10 to 13 is a
			// width of 4.
			int32_t width = r.z - r.x + 1;
			int32_t height = r.w - r.y + 1;
			if (width >= 1 && height >= 1 && manager && shape)
			{
				// The shape holds one row and column more than the grid: they repeat the edge.
				if (r.z == resolution.x - 1) ++width;
				// At a resolution of 512, rows 500 to 511 are 12 rows, sent as 13.
				if (r.w == resolution.y - 1) ++height;
				auto data = std::make_shared<std::vector<uint16_t>>(std::size_t(width) * std::size_t(height), 0);
				for (int32_t j = 0; j < height; ++j)
					for (int32_t i = 0; i < width; ++i) (*data)[std::size_t(i) + std::size_t(j) * std::size_t(width)] = Sample(r.x + i, r.y + j);
				// The command shares ownership of the copied samples, so later edits to the
				// terrain do not alter data still waiting in the queue.
				manager->AddCommand(Core::Command([shape, x = r.x, y = r.y, width, height, data] { shape->UpdateElevation(x, y, width, height, data); }));
			}
		}
		if (physicsHolesDirty)
		{
			physicsHolesDirty = false;
			const iVec4 r = physicsHolesRect;
			// Hole flags belong to cells, so unlike the heights they get no extra row or column at
			// the edge.
			const int32_t width = r.z - r.x + 1;
			const int32_t height = r.w - r.y + 1;
			if (width >= 1 && height >= 1 && manager && shape)
			{
				auto data = std::make_shared<std::vector<uint8_t>>(std::size_t(width) * std::size_t(height), 0);
				for (int32_t j = 0; j < height; ++j)
					for (int32_t i = 0; i < width; ++i)
						(*data)[std::size_t(i) + std::size_t(j) * std::size_t(width)] = GetHole(r.x + i, r.y + j) ? HOLE : 0;
				manager->AddCommand(Core::Command([shape, x = r.x, y = r.y, width, height, data] { shape->UpdateAttributes(x, y, width, height, data); }));
			}
		}
	}

	// Makes two triangles for each grid cell the box touches on x and z; its y range is not used.
	// The result is null when no cell is covered.
	std::shared_ptr<Mesh> Terrain::BuildMesh(const Aabb& box)
	{
		const auto span = [](float low, float high, int32_t size, int32_t& first, int32_t& last) {
			// Shifts centred coordinates to grid ones and rounds outward. With a size of 512,
			// -10.5 to 10.5 becomes 245 to 267.
			first = std::clamp(Floor(float(size / 2) + low), 0, size - 1);
			last = std::clamp(Ceil(float(size / 2) + high), 0, size - 1);
			// A box with no width on a grid line still gets one cell, except at the last line,
			// where the clamp leaves the range empty.
			if (first == last) last = std::clamp(last + 1, 0, size - 1);
		};
		int32_t x0, x1, z0, z1;
		span(box.min.x, box.max.x, resolution.x, x0, x1);
		span(box.min.z, box.max.z, resolution.y, z0, z1);
		std::shared_ptr<Mesh> mesh;
		for (int32_t j = z0; j < z1; ++j)
		{
			for (int32_t i = x0; i < x1; ++i)
			{
				if (!mesh) mesh = CreateMesh(3, {}, {});
				const uint32_t a = mesh->AddVertex(LocalCorner(i, j), Vec3(), Vec2(), 1.0f);
				const uint32_t b = mesh->AddVertex(LocalCorner(i + 1, j), Vec3(), Vec2(), 1.0f);
				const uint32_t c = mesh->AddVertex(LocalCorner(i + 1, j + 1), Vec3(), Vec2(), 1.0f);
				const uint32_t d = mesh->AddVertex(LocalCorner(i, j + 1), Vec3(), Vec2(), 1.0f);
				// Both triangles share the diagonal from a to c and wind the same way, so they
				// face the same side.
				mesh->AddPrimitive(c, b, a, 0);
				mesh->AddPrimitive(a, d, c, 0);
			}
		}
		return mesh;
	}
}
