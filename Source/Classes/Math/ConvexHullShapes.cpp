/*
 * Creates the ready-made hulls and the meshes a hull is drawn from. Each factory adds its vertices
 * first, because faces name them by index, then its faces, and lets Finish derive planes and
 * edges. BuildMeshes reads those edges and the faces' visibility, so it belongs after Finish.
 */
#include <cmath>
#include <initializer_list>

#include "../Models/Mesh.h"
#include "../SceneObjects/Face.h"
#include "ConvexHull.h"
#include "Mat4.h"

// The ready-made shapes and the meshes a hull keeps for display.
namespace Orvex
{
	namespace
	{
		constexpr float TwoPi = 6.2831855f;
		constexpr float Pi = 3.1415927f;

		std::shared_ptr<Face> AddFace(Core::ConvexHull& hull, std::initializer_list<int32_t> corners, int32_t group = 0)
		{
			auto face = hull.AddFace();
			for (int32_t corner : corners) face->AddCorner(corner);
			face->SetGroup(group);
			return face;
		}

		std::shared_ptr<Face> AddFace(Core::ConvexHull& hull, const std::vector<int32_t>& corners, int32_t group)
		{
			auto face = hull.AddFace();
			for (int32_t corner : corners) face->AddCorner(corner);
			face->SetGroup(group);
			return face;
		}

		// The corner lists do not share one winding: in the box, {0, 3, 7, 4} at -a and {1, 2, 6,
		// 5} at +a both have an edge cross product along -x, outward for one and inward for the
		// other. OrientFaces settles this before BuildEdges pairs up the faces.
		std::shared_ptr<Core::ConvexHull> Finish(const std::shared_ptr<Core::ConvexHull>& hull)
		{
			hull->Update();
			hull->OrientFaces();
			hull->BuildEdges();
			return hull;
		}

		// A ring of n vertices at height y.
		void Ring(Core::ConvexHull& hull, int32_t n, float a, float y, float c)
		{
			// The last vertex does not repeat the first: n = 4 gives 0, 90, 180 and 270 degrees,
			// so callers must wrap the index to close the loop.
			for (int32_t i = 0; i < n; ++i)
			{
				const float theta = float(i) * (1.0f / float(n)) * TwoPi;
				hull.AddVertex(std::cos(theta) * a, y, std::sin(theta) * c);
			}
		}
	}

	std::shared_ptr<Core::ConvexHull> CreateBoxHull(float width, float height, float depth)
	{
		auto hull = CreateConvexHull();
		const float a = width / 2, b = height / 2, c = depth / 2;
		const Vec3 corners[] = {{-a, -b, -c}, {a, -b, -c}, {a, -b, c}, {-a, -b, c}, {-a, b, -c}, {a, b, -c}, {a, b, c}, {-a, b, c}};
		for (const Vec3& v : corners) hull->AddVertex(v.x, v.y, v.z);
		AddFace(*hull, {3, 2, 1, 0});
		AddFace(*hull, {4, 5, 6, 7});
		AddFace(*hull, {0, 3, 7, 4});
		AddFace(*hull, {1, 2, 6, 5});
		AddFace(*hull, {0, 1, 5, 4});
		AddFace(*hull, {6, 7, 3, 2});
		return Finish(hull);
	}

	std::shared_ptr<Core::ConvexHull> CreateWedgeHull(float width, float height, float depth)
	{
		auto hull = CreateConvexHull();
		const float a = width / 2, b = height / 2, c = depth / 2;
		const Vec3 corners[] = {{-a, -b, -c}, {a, -b, -c}, {a, -b, c}, {-a, -b, c}, {-a, b, -c}, {-a, b, c}};
		for (const Vec3& v : corners) hull->AddVertex(v.x, v.y, v.z);
		AddFace(*hull, {3, 2, 1, 0});
		AddFace(*hull, {0, 3, 5, 4});
		AddFace(*hull, {1, 2, 5, 4});
		AddFace(*hull, {0, 1, 4});
		AddFace(*hull, {3, 5, 2});
		return Finish(hull);
	}

	std::shared_ptr<Core::ConvexHull> CreateConeHull(float width, float height, float depth, int32_t sides)
	{
		if (sides < 3) return nullptr;
		auto hull = CreateConvexHull();
		const float a = width / 2, b = height / 2, c = depth / 2;
		Ring(*hull, sides, a, -b, c);
		hull->AddVertex(0, b, 0);
		std::vector<int32_t> base;
		for (int32_t i = 0; i < sides; ++i) base.push_back(i);
		AddFace(*hull, base, 0);
		// The ring takes indices 0 to sides - 1, which makes the apex index sides. With 4 sides
		// the last triangle is {3, 0, 4}.
		for (int32_t k = 0; k < sides; ++k) AddFace(*hull, {k, k + 1 < sides ? k + 1 : 0, sides}, 1);
		return Finish(hull);
	}

	std::shared_ptr<Core::ConvexHull> CreateCylinderHull(float width, float height, float depth, int32_t sides)
	{
		if (sides < 3) return nullptr;
		auto hull = CreateConvexHull();
		const float a = width / 2, b = height / 2, c = depth / 2;
		Ring(*hull, sides, a, -b, c);
		Ring(*hull, sides, a, b, c);
		std::vector<int32_t> bottom, top;
		for (int32_t i = 0; i < sides; ++i)
		{
			bottom.push_back(i);
			top.push_back(sides + i);
		}
		AddFace(*hull, bottom, 0);
		AddFace(*hull, top, 0);
		for (int32_t m = 0; m < sides; ++m)
		{
			// Top vertex sides + m stands right above bottom vertex m. With 6 sides the first wall
			// is {0, 1, 7, 6} and the wrapping one {5, 0, 6, 11}.
			if (m + 1 < sides)
				AddFace(*hull, {m, m + 1, sides + m + 1, sides + m}, 1);
			else
				AddFace(*hull, {sides - 1, 0, sides, 2 * sides - 1}, 1);
		}
		return Finish(hull);
	}

	std::shared_ptr<Core::ConvexHull> CreateSphereHull(float width, float height, float depth, int32_t segments)
	{
		if (segments < 4) return nullptr;
		auto hull = CreateConvexHull();
		const float a = width / 2, b = height / 2, c = depth / 2;
		const int32_t n = segments;
		// Steps from pole to pole, rounded down for an odd count. The minimum of 4 segments gives
		// r = 2 and one ring; 3 would give r = 1 and no ring for the fans to join.
		const int32_t r = n / 2;
		hull->AddVertex(0, b, 0);
		for (int32_t k = 1; k < r; ++k)
		{
			const float psi = (float(k) / float(r)) * Pi;
			for (int32_t j = 0; j < n; ++j)
			{
				const float phi = float(j) * (1.0f / float(n)) * TwoPi;
				hull->AddVertex(std::sin(psi) * std::cos(phi) * a, std::cos(psi) * b, std::sin(psi) * std::sin(phi) * c);
			}
		}
		// The top pole is index 0 and the rings follow. With 8 segments, three rings fill 1 to 24,
		// the bottom pole is 25 and the last ring starts at 17.
		const int32_t bottom = 1 + (r - 1) * n;
		hull->AddVertex(0, -b, 0);
		for (int32_t j = 1; j <= n; ++j) AddFace(*hull, {0, j, j < n ? j + 1 : 1}, 1);
		const int32_t last = 1 + (r - 2) * n;
		for (int32_t j = 0; j < n; ++j) AddFace(*hull, {bottom, last + j, j + 1 < n ? last + j + 1 : last}, 1);
		for (int32_t k = 1; k <= r - 2; ++k)
		{
			// With 8 segments the first quad is {1, 2, 10, 9} and the wrapping one {8, 1, 9, 16}.
			// Upper and lower edges are parallel, so each quad is flat even with unequal radii.
			const int32_t ring = 1 + (k - 1) * n;
			for (int32_t j = 0; j < n; ++j)
			{
				const int32_t p = ring + j;
				if (j + 1 < n)
					AddFace(*hull, {p, p + 1, p + n + 1, p + n}, 1);
				else
					AddFace(*hull, {ring + n - 1, ring, ring + n, ring + 2 * n - 1}, 1);
			}
		}
		return Finish(hull);
	}

	namespace Core
	{
		void ConvexHull::UpdateTexCoords(const Mat4& matrix)
		{
			for (const auto& face : faces) face->UpdateTexCoords(matrix);
		}

		void ConvexHull::BuildMeshes(const Mat4& matrix)
		{
			for (const auto& face : faces)
			{
				// Hidden faces keep -1, as the last loop skips them.
				face->meshoffset = -1;
				if (face->mesh)
					face->UpdateTexCoords(matrix);
				else
					face->BuildMesh(matrix);
			}
			pointmesh = CreateMesh(1, {}, {});
			facemesh = CreateMesh(3, {}, {});
			// Vertices of hidden faces go in too, in hull order, so that edge->a and edge->b serve
			// unchanged as mesh indices.
			for (const Vec3& v : vertices) pointmesh->AddVertex(v.x, v.y, v.z, 0, 0, 0, 0, 0, 1);
			for (const auto& edge : edges)
			{
				const bool shown = (edge->first && edge->first->visible) || (edge->second && edge->second->visible);
				if (!shown) continue;
				pointmesh->AddIndice(uint32_t(edge->a));
				pointmesh->AddIndice(uint32_t(edge->b));
			}
			for (const auto& face : faces)
			{
				if (!face->visible) continue;
				// Taken before AppendTo, while the count still equals the index of this face's
				// first vertex: after one face of four vertices it is 4.
				face->meshoffset = int32_t(facemesh->CountVertices());
				face->mesh->AppendTo(facemesh, IdentityMat4);
			}
		}
	}
}
