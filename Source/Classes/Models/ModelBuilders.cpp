/*
 * Computes the vertices of boxes, planes, spheres, cones and cylinders and stitches them into the
 * meshes of a new model. Arguments and vertex totals are checked before a model is created in the
 * caller's world, so a refused shape leaves nothing behind there. After that come the vertices and
 * polygons, the mesh's tangents and finalizing, and last the model's bounds and octree entry,
 * which depend on finished meshes. Box and plane share a grid routine, cone and cylinder share a
 * cap routine, and the cube sphere reshapes a box's mesh. Grid, cap and side polygons are
 * addressed by offsets back from the newest vertex, so vertices must be added strictly row by row.
 */
#include "ModelBuilders.h"

#include <cmath>
#include <cstdint>

#include "../Entities/World.h"
#include "../Math/Mat4.h"
#include "../Physics/Collider.h"
#include "Lod.h"
#include "Mesh.h"
#include "Model.h"

namespace Orvex
{
	namespace
	{
		// Vertex indices and counts travel as 32-bit integers.
		bool ModelBuildersFits(int64_t vertices)
		{
			// Exactly 2^31 vertices still pass, because the last index is then 2^31 - 1, the
			// largest signed 32-bit value. Callers widen their counts to 64 bits before
			// multiplying, otherwise the product could wrap before it gets here.
			return vertices >= 0 && vertices <= (int64_t(1) << 31);
		}

		// The model's bounds from its meshes, and its place in the world's octree anew.
		void ModelBuildersPlace(Model& model)
		{
			model.UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
			// Comes after the bounds update, since the octree files the model by its extent.
			model.UpdateOctree(false);
		}

		// One face or plane: (columns + 1) x (rows + 1) vertices, row by row, each cell closed as
		// soon as its last corner is added. vertexAt gives the vertex of (column, row).
		template <typename VertexAt>
		void ModelBuildersGrid(Mesh& mesh, int32_t columns, int32_t rows, int32_t polygonsize, int32_t attributes, VertexAt vertexAt)
		{
			// Unsigned like the vertex indices, so the offsets below mix no signed values into the
			// arithmetic.
			const uint32_t c = uint32_t(columns);
			for (int32_t j = 0; j <= rows; ++j)
			{
				for (int32_t i = 0; i <= columns; ++i)
				{
					const Vertex v = vertexAt(i, j);
					const uint32_t k = mesh.AddVertex(v.position, v.normal, Vec2(v.texcoords.x, v.texcoords.y), v.displacement);
					// Row 0 and column 0 only supply vertices; a cell needs a neighbour to the
					// left and one in the row before.
					if (i == 0 || j == 0) continue;
					// k - 1 is the left neighbour, k - c - 1 the same column one row back, and k -
					// c - 2 the corner diagonal to k. With one column and one row, k = 3 closes
					// the cell with 2, 0 and 1. The quad lists its corners in the opposite
					// direction to the triangles, which is the convention for quads here, so the
					// two branches must not be made to match.
					if (polygonsize == 4)
						mesh.AddPrimitive(k, k - 1, k - c - 2, k - c - 1, attributes);
					else
					{
						// Both triangles share the diagonal from k to k - c - 2.
						mesh.AddPrimitive(k - 1, k, k - c - 2, attributes);
						mesh.AddPrimitive(k - c - 2, k, k - c - 1, attributes);
					}
				}
			}
		}

		struct ModelBuildersFace
		{
			// Columns and rows come from the segment counts of these axes (0 x, 1 y, 2 z).
			int32_t columnAxis;
			int32_t rowAxis;
			Vec3 normal;
			// True for the top and bottom, whose first and last columns are box edges that get
			// weight 0 as well; the four upright faces hold only their first and last rows.
			bool sideColumnsFixed;
			// The unit-cube position of grid fraction (u, t).
			Vec3 (*position)(float u, float t);
		};

		// Opposite faces run u in opposite directions, so that the one winding used by the grid
		// faces outwards on all six. Reversing a u or swapping the axes of an entry turns that
		// face inside out. The lambdas capture nothing, which lets them convert to plain function
		// pointers.
		const ModelBuildersFace ModelBuildersBoxFaces[6] = {
			{2, 1, Vec3(1, 0, 0), false, [](float u, float t) { return Vec3(0.5f, t - 0.5f, u - 0.5f); }},
			{2, 1, Vec3(-1, 0, 0), false, [](float u, float t) { return Vec3(-0.5f, t - 0.5f, 0.5f - u); }},
			{0, 2, Vec3(0, 1, 0), true, [](float u, float t) { return Vec3(u - 0.5f, 0.5f, t - 0.5f); }},
			{0, 2, Vec3(0, -1, 0), true, [](float u, float t) { return Vec3(0.5f - u, -0.5f, t - 0.5f); }},
			{0, 1, Vec3(0, 0, 1), false, [](float u, float t) { return Vec3(0.5f - u, t - 0.5f, 0.5f); }},
			{0, 1, Vec3(0, 0, -1), false, [](float u, float t) { return Vec3(u - 0.5f, t - 0.5f, -0.5f); }},
		};

		// The caps the curved shapes close themselves with, each with its own winding and edge bits.
		enum class ModelBuildersCap
		{
			ConeBottom,
			CylinderTop,
			CylinderBottom
		};

		// ring is the number of the ring at the inner end of a band, so 1 means the band touching
		// the rim. With a single ring that band is the centre fan itself, which is why the fan
		// asks with the ring count.
		int32_t ModelBuildersCapAttributes(ModelBuildersCap cap, int32_t ring)
		{
			switch (cap)
			{
			case ModelBuildersCap::ConeBottom: return ring == 1 ? 18 : 16;
			case ModelBuildersCap::CylinderTop: return ring == 1 ? 17 : 0;
			case ModelBuildersCap::CylinderBottom: return ring == 1 ? 18 : 0;
			}
			return 0;
		}

		// One full turn in radians. The column j == sides lands back on column 0 up to rounding,
		// but stays a separate vertex so it can carry its own texture coordinates.
		constexpr float ModelBuildersTurn = 6.2831855f;

		// A disc of rings at height y from the rim inwards to a centre vertex; the rim's vertices
		// carry the outward seam normal and stay in place under displacement.
		void ModelBuildersAddCap(Mesh& mesh, ModelBuildersCap cap, float radius, float y, float ny, int32_t sides, int32_t rings)
		{
			const uint32_t s = uint32_t(sides);
			for (int32_t i = 0; i < rings; ++i)
			{
				// The radius shrinks towards the centre without reaching it: radius 1 with 4 rings
				// gives 1, 0.75, 0.5 and 0.25. The centre is a single vertex added after the loop.
				const float rho = (1.0f - float(i) / float(rings)) * radius;
				const int32_t a = ModelBuildersCapAttributes(cap, i);
				for (int32_t j = 0; j <= sides; ++j)
				{
					const float theta = float(j) / float(sides) * ModelBuildersTurn;
					const float c = std::cos(theta), sn = std::sin(theta);
					// Texture coordinates are the position shifted by 0.5, not scaled by the
					// radius: a radius of 0.5 spans 0 to 1, and a larger one runs past that range.
					const uint32_t k = mesh.AddVertex(rho * c, y, rho * sn, 0.0f, ny, 0.0f, rho * c + 0.5f, rho * sn + 0.5f, i == 0 ? 0.0f : 1.0f);
					if (i == 0) mesh.vertices[k].seamnormal = Vec3(c * rho, 0.0f, sn * rho).Normalize();
					if (i == 0 || j == 0) continue;
					const uint32_t cur = k, left = k - 1, prev = k - s - 1, prevLeft = k - s - 2;
					// The top lists its corners the other way round from the two bottoms, because
					// it faces up and they face down.
					switch (cap)
					{
					case ModelBuildersCap::ConeBottom:
						mesh.AddPrimitive(cur, left, prev, 0);
						mesh.AddPrimitive(left, prevLeft, prev, a);
						break;
					case ModelBuildersCap::CylinderTop:
						mesh.AddPrimitive(left, cur, prev, 0);
						mesh.AddPrimitive(left, prev, prevLeft, a);
						break;
					case ModelBuildersCap::CylinderBottom:
						mesh.AddPrimitive(cur, left, prev, a);
						mesh.AddPrimitive(left, prevLeft, prev, a);
						break;
					}
				}
			}
			const uint32_t centre = mesh.AddVertex(0.0f, y, 0.0f, 0.0f, ny, 0.0f, 0.5f, 0.5f, 1.0f);
			const int32_t a = ModelBuildersCapAttributes(cap, rings);
			for (uint32_t j = 0; j < s; ++j)
			{
				// The innermost ring occupies the s + 1 indices just before the centre. With 16
				// sides and one ring the rim is 0 to 16 and the centre 17, so the fan runs from
				// the pair (0, 1) to the pair (15, 16).
				const uint32_t prev = centre - s - 1 + j, next = prev + 1;
				if (cap == ModelBuildersCap::CylinderTop)
					mesh.AddPrimitive(centre, next, prev, a);
				else
					mesh.AddPrimitive(next, centre, prev, a);
			}
		}

		int64_t ModelBuildersCapVertices(int32_t sides, int32_t rings)
		{
			// Each ring repeats its first column, and the centre adds one: 16 sides and 1 ring
			// make 18. Zero or negative rings count as no cap, matching the builders, which then
			// skip it.
			return rings > 0 ? int64_t(rings) * (int64_t(sides) + 1) + 1 : 0;
		}
	}

	std::shared_ptr<Model> CreateBox(const std::shared_ptr<World>& world, float size)
	{
		return CreateBox(world, size, size, size, 1, 1, 1, 3);
	}

	std::shared_ptr<Model> CreateBox(const std::shared_ptr<World>& world, float width, float height, float depth, int32_t xsegments,
		int32_t ysegments, int32_t zsegments, int32_t polygonsize)
	{
		if (xsegments < 1 || ysegments < 1 || zsegments < 1) return nullptr;
		if (polygonsize != 3 && polygonsize != 4) return nullptr;
		const int64_t xs = xsegments, ys = ysegments, zs = zsegments;
		// Each pair of axes has two opposite faces; a box of one segment per axis needs 2 * (4 + 4
		// + 4) = 24 vertices.
		if (!ModelBuildersFits(2 * ((zs + 1) * (ys + 1) + (xs + 1) * (zs + 1) + (xs + 1) * (ys + 1)))) return nullptr;

		const std::shared_ptr<Model> model = CreateModel(world);
		const std::shared_ptr<Mesh> mesh = model->AddMesh(polygonsize, 0);
		const int32_t segments[3] = {xsegments, ysegments, zsegments};
		const Vec3 scale(width, height, depth);
		for (const ModelBuildersFace& face : ModelBuildersBoxFaces)
		{
			const int32_t c = segments[face.columnAxis], r = segments[face.rowAxis];
			ModelBuildersGrid(*mesh, c, r, polygonsize, 0, [&](int32_t i, int32_t j) {
				const float u = float(i) / float(c), t = float(j) / float(r);
				float weight = 1.0f;
				// Edge vertices are held in place only if the axis has more than one segment; with
				// a single segment every vertex lies on an edge and nothing could be displaced.
				if (face.sideColumnsFixed && c > 1 && (i == 0 || i == c)) weight = 0.0f;
				if (r > 1 && (j == 0 || j == r)) weight = 0.0f;
				// The second texture coordinate is flipped, so on the upright faces it is 0 at the
				// top and 1 at the bottom.
				return Vertex(face.position(u, t) * scale, face.normal, Vec2(u, 1.0f - t), weight);
			});
		}
		mesh->UpdateTangents();
		mesh->UpdateBounds();
		mesh->Finalize();
		ModelBuildersPlace(*model);
		model->SetCollider(CreateBoxCollider(width, height, depth));
		return model;
	}

	std::shared_ptr<Model> CreatePlane(const std::shared_ptr<World>& world, float width, float depth, int32_t xsegments, int32_t zsegments,
		int32_t polygonsize)
	{
		if (xsegments < 1 || zsegments < 1) return nullptr;
		if (!ModelBuildersFits((int64_t(xsegments) + 1) * (int64_t(zsegments) + 1))) return nullptr;
		// Unlike the box, an unknown polygon size is not refused but becomes triangles.
		const int32_t corners = polygonsize == 4 ? 4 : 3;
		const std::shared_ptr<Model> model = CreateModel(world);
		const std::shared_ptr<Mesh> mesh = model->AddMesh(corners, 0);
		ModelBuildersGrid(*mesh, xsegments, zsegments, corners, 15, [&](int32_t i, int32_t j) {
			const float u = float(i) / float(xsegments), t = float(j) / float(zsegments);
			float weight = 1.0f;
			// All four borders are held, each only when its axis has more than one segment.
			if (xsegments > 1 && (i == 0 || i == xsegments)) weight = 0.0f;
			if (zsegments > 1 && (j == 0 || j == zsegments)) weight = 0.0f;
			return Vertex(Vec3((u - 0.5f) * width, 0.0f, (t - 0.5f) * depth), Vec3(0, 1, 0), Vec2(u, t), weight);
		});
		mesh->UpdateBounds();
		mesh->UpdateTangents();
		mesh->Finalize();
		ModelBuildersPlace(*model);
		return model;
	}

	std::shared_ptr<Model> CreateCubeSphere(const std::shared_ptr<World>& world, float radius, int32_t segments, int32_t polygonsize)
	{
		const float size = 2.0f * radius;
		// Built without a world, so the helper box stays out of the caller's. CreateBox also makes
		// the argument checks for this shape.
		const std::shared_ptr<Model> box = CreateBox(nullptr, size, size, size, segments, segments, segments, polygonsize);
		if (!box) return nullptr;
		const std::shared_ptr<Mesh> mesh = box->lods[0]->meshes[0]->Copy();
		const std::shared_ptr<Model> model = CreateModel(world);
		model->AddMesh(mesh, 0);
		mesh->ClearCollider();
		for (Vertex& vertex : mesh->vertices)
		{
			// Each point is projected from the centre onto the sphere: for radius 0.5 the box
			// corner (0.5, 0.5, 0.5) has the normal (0.577, 0.577, 0.577) and moves to about
			// (0.289, 0.289, 0.289).
			const Vec3 normal = vertex.position.Normalize();
			vertex.normal = normal;
			vertex.position = normal * radius;
			// Replaces the zero weights inherited from the box's edges. Vertices of neighbouring
			// faces that meet at an edge now have the same normal, so they no longer need holding.
			vertex.displacement = 1.0f;
		}
		// The box's bounds already reach from -radius to radius on each axis.
		mesh->UpdateTangents();
		mesh->Finalize();
		ModelBuildersPlace(*model);
		model->SetCollider(CreateSphereCollider(radius));
		return model;
	}

	std::shared_ptr<Model> CreateCone(const std::shared_ptr<World>& world, float radius, float height, int32_t sides, int32_t segments,
		int32_t capsegments)
	{
		if (sides < 3 || segments < 1) return nullptr;
		// The side counts a full row of sides + 1 vertices even at the apex. The defaults give 18
		// for the cap and 34 for the side, 52 together.
		if (!ModelBuildersFits(ModelBuildersCapVertices(sides, capsegments) + (int64_t(segments) + 1) * (int64_t(sides) + 1))) return nullptr;
		const std::shared_ptr<Model> model = CreateModel(world);
		const std::shared_ptr<Mesh> mesh = model->AddMesh(3, 0);
		if (capsegments > 0) ModelBuildersAddCap(*mesh, ModelBuildersCap::ConeBottom, radius, -height * 0.5f, -1.0f, sides, capsegments);

		const uint32_t s = uint32_t(sides);
		// The slope's normal, turned about the axis for each column.
		const float slope = std::asin(height / std::sqrt(height * height + radius * radius)) * 57.29578f;
		for (int32_t q = 0; q <= segments; ++q)
		{
			const float fraction = float(q) / float(segments);
			const float ring = radius * (1.0f - fraction), y = (fraction - 0.5f) * height;
			float weight = 1.0f;
			if (q == 0 && segments > 1 && capsegments > 0) weight = 0.0f;
			// The apex and the ring below it are held in every case, the base ring only with a cap
			// and several segments. With 4 segments and a cap, rows 0, 3 and 4 get 0; with 1
			// segment both rows do.
			if (q >= segments - 1) weight = 0.0f;
			for (int32_t j = 0; j <= sides; ++j)
			{
				const float theta = float(j) / float(sides) * ModelBuildersTurn;
				const float c = std::cos(theta), sn = std::sin(theta);
				const Mat4 turn(Vec3(), Vec3(-slope, theta * 57.29578f - 90.0f, 0.0f), Vec3(1.0f));
				const Vec3 normal = Vec3(turn.k.x, turn.k.y, turn.k.z).Normalize();
				const uint32_t k = mesh->AddVertex(ring * c, y, ring * sn, normal.x, normal.y, normal.z, float(j) / float(sides) * 2.0f,
					1.0f - float(q + 1) / float(segments), weight);
				// The same direction as on the cap's rim, so the vertices on both sides of the
				// seam agree.
				if (q == 0) mesh->vertices[k].seamnormal = Vec3(c, 0.0f, sn);
				if (q == 0 || j == 0) continue;
				// In the last band the upper row has shrunk to the apex, so k and k - 1 coincide
				// and the second triangle of a cell would have no area.
				if (q < segments)
				{
					mesh->AddPrimitive(k, k - s - 2, k - 1, 7);
					mesh->AddPrimitive(k - s - 2, k, k - s - 1, 7);
				}
				else
					mesh->AddPrimitive(k, k - s - 1, k - s - 2, 6);
			}
		}
		mesh->UpdateNormals();
		mesh->UpdateBounds();
		mesh->UpdateTangents();
		mesh->Finalize();
		ModelBuildersPlace(*model);
		return model;
	}

	std::shared_ptr<Model> CreateCylinder(const std::shared_ptr<World>& world, float radius, float height, int32_t sides, int32_t segments,
		int32_t capsegments)
	{
		if (sides < 3 || segments < 1) return nullptr;
		if (!ModelBuildersFits(2 * ModelBuildersCapVertices(sides, capsegments) + (int64_t(segments) + 1) * (int64_t(sides) + 1))) return nullptr;
		const std::shared_ptr<Model> model = CreateModel(world);
		if (capsegments > 0)
		{
			// A mesh has one polygon size, so the triangle caps cannot share the side's quad mesh.
			const std::shared_ptr<Mesh> caps = model->AddMesh(3, 0);
			ModelBuildersAddCap(*caps, ModelBuildersCap::CylinderTop, radius, height * 0.5f, 1.0f, sides, capsegments);
			ModelBuildersAddCap(*caps, ModelBuildersCap::CylinderBottom, radius, -height * 0.5f, -1.0f, sides, capsegments);
			caps->UpdateBounds();
			caps->UpdateTangents();
			caps->Finalize();
		}

		const std::shared_ptr<Mesh> side = model->AddMesh(4, 0);
		const uint32_t s = uint32_t(sides);
		for (int32_t q = 0; q <= segments; ++q)
		{
			const float y = (float(q) / float(segments) - 0.5f) * height;
			// The end rows are held when caps exist, as the caps' rims are, so the two stay
			// joined.
			const float weight = segments > 1 && capsegments > 0 && (q == 0 || q == segments) ? 0.0f : 1.0f;
			for (int32_t j = 0; j <= sides; ++j)
			{
				const float theta = float(j) / float(sides) * ModelBuildersTurn;
				const float c = std::cos(theta), sn = std::sin(theta);
				// The texture wraps twice around the side, as on the cone.
				const uint32_t k = side->AddVertex(radius * c, y, radius * sn, c, 0.0f, sn, float(j) / float(sides) * 2.0f,
					1.0f - float(q + 1) / float(segments), weight);
				if (q >= 1 && j >= 1) side->AddPrimitive(k, k - 1, k - s - 2, k - s - 1, 5);
			}
		}
		side->UpdateBounds();
		side->UpdateTangents();
		side->Finalize();
		ModelBuildersPlace(*model);
		model->SetCollider(CreateCylinderCollider(radius, height));
		return model;
	}

	std::shared_ptr<Model> CreateSphere(const std::shared_ptr<World>& world, float radius, int32_t segments)
	{
		if (segments < 2) return nullptr;
		const int64_t n64 = segments;
		// Each of the 2n columns has two pole triangles with 6 vertices, and n - 2 cells with 4
		// each. For n = 16 that is 192 + 1792 = 1984. For n = 2 the pole triangles share their two
		// equator vertices, leaving 4 per column, 16 in all.
		if (!ModelBuildersFits(n64 == 2 ? 16 : 12 * n64 + 8 * n64 * (n64 - 2))) return nullptr;
		const std::shared_ptr<Model> model = CreateModel(world);
		const std::shared_ptr<Mesh> mesh = model->AddMesh(3, 0);
		const int32_t n = segments;
		const float step = 180.0f / float(n) * 0.017453292f;
		// The point of row j (0 at the top) and column k, with its texture coordinates.
		const auto point = [&](int32_t j, int32_t k) {
			// Column 0 points along +Z and the columns turn towards +X; with n = 4, column 2 lies
			// on +X.
			const float phi = float(j) * step, lambda = 1.5707964f + float(k) * step;
			return Vec3(-std::sin(phi) * std::cos(lambda), std::cos(phi), std::sin(phi) * std::sin(lambda)) * radius;
		};
		const auto u = [&](int32_t k) { return 2.0f - float(k) / float(n); };
		const auto v = [&](int32_t j) { return float(j) / float(n); };
		const auto add = [&](int32_t j, int32_t k, float weight) {
			const Vec3 p = point(j, k);
			return mesh->AddVertex(p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, u(k), v(j), weight);
		};
		const auto addPoles = [&](int32_t k, uint32_t& top, uint32_t& bottom) {
			// Each column has its own pole vertices, with the texture coordinate at the column's
			// middle, since one shared pole could not suit them all.
			const float pu = 2.0f - (float(k) + 0.5f) / float(n);
			top = mesh->AddVertex(0.0f, radius, 0.0f, 0.0f, 0.0f, 0.0f, pu, 0.0f, 0.0f);
			bottom = mesh->AddVertex(0.0f, -radius, 0.0f, 0.0f, 0.0f, 0.0f, pu, 1.0f, 0.0f);
		};
		for (int32_t k = 0; k < 2 * n; ++k)
		{
			uint32_t top = 0, bottom = 0;
			addPoles(k, top, bottom);
			// Row 1 is both the first and the last row here, so it serves both pole triangles and
			// keeps its weight.
			if (n == 2)
			{
				const uint32_t e = add(1, k, 1.0f), f = add(1, k + 1, 1.0f);
				mesh->AddPrimitive(top, e, f, 0);
				mesh->AddPrimitive(f, e, bottom, 0);
				continue;
			}
			const uint32_t a = add(1, k, 0.0f), b = add(n - 1, k, 0.0f), c = add(1, k + 1, 0.0f), d = add(n - 1, k + 1, 0.0f);
			mesh->AddPrimitive(top, a, c, 0);
			mesh->AddPrimitive(d, b, bottom, 0);
		}
		for (int32_t k = 0; n > 2 && k < 2 * n; ++k)
		{
			for (int32_t j = 1; j <= n - 2; ++j)
			{
				// Rows 1 and n - 1 must get the same weight 0 as their duplicates in the pole
				// triangles, or displacement would open a gap between them. With n = 3 these are
				// the only rows, so no vertex moves.
				const float upper = j == 1 ? 0.0f : 1.0f, lower = j == n - 2 ? 0.0f : 1.0f;
				const uint32_t v1 = add(j, k, upper), v2 = add(j + 1, k, lower), v3 = add(j, k + 1, upper), v4 = add(j + 1, k + 1, lower);
				mesh->AddPrimitive(v3, v1, v2, 0);
				mesh->AddPrimitive(v4, v3, v2, 0);
			}
		}
		// Normals were added as zero and are filled in here, before the tangents that build on
		// them.
		for (Vertex& vertex : mesh->vertices) vertex.normal = vertex.position.Normalize();
		mesh->UpdateTangents();
		mesh->Finalize();
		// Set to the full sphere, because the vertices may not reach it: with n = 3 the widest
		// ring is only 0.866 of the radius. It must precede the placing, which takes the model's
		// bounds from the mesh.
		mesh->bounds = Aabb(Vec3(-radius), Vec3(radius));
		ModelBuildersPlace(*model);
		model->SetCollider(CreateSphereCollider(radius));
		return model;
	}
}
