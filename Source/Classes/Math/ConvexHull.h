#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "Aabb.h"
#include "dAabb.h"

namespace Orvex
{
	class Face;
	class Material;
	class Mesh;
	struct Mat4;
	struct PickInfo;

	namespace Core
	{
		class ConvexHull;

		// The edge between two faces; the second face stays empty on an open edge.
		class Edge : public Object
		{
		public:
			int32_t a = 0;
			int32_t b = 0;
			std::shared_ptr<Face> first;
			std::shared_ptr<Face> second;

			virtual std::shared_ptr<Edge> Copy() const;
		};

		// A convex polyhedron given by its vertices and faces (it computes no hull of a point cloud).
		// After Update, OrientFaces and BuildEdges the face planes point outwards and the queries hold.
		class ConvexHull : public Object
		{
		public:
			Aabb bounds;
			std::vector<Vec3> vertices;
			std::vector<std::shared_ptr<Face>> faces;
			std::vector<std::shared_ptr<Edge>> edges;
			std::shared_ptr<Mesh> pointmesh; // a vertex per hull vertex, an index pair per shown edge
			std::shared_ptr<Mesh> facemesh; // the shown faces together
			std::vector<std::shared_ptr<Mesh>> materialgroups; // one mesh per face material
			float smoothangle = 180.0f;
			int32_t countedfaces = 0; // kept by the faces

			~ConvexHull() override;

			// "Face index out of range." for an index outside the face list.
			virtual std::shared_ptr<Face> GetFace(int32_t index);
			// Deep copy: faces and edges are the copy's own; material groups are not copied.
			virtual std::shared_ptr<ConvexHull> Copy();
			// The entry face of the segment (one-sided): fills the record's position, normal and
			// object (the face) only. Faces whose material is not pickable, or with shadowcasters
			// set casts no shadow, are passed over. The radius is passed on three times.
			virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool closest, bool shadowcasters);
			// An ellipsoid of that per-axis radius swept along the segment (the bare segment for a
			// zero radius): tested as a unit sphere in the space scaled by 1 / radius, which pushes
			// each face plane out by the ellipsoid's reach along its normal. Edges and corners are
			// therefore met as sharp, not rounded. Fills position (the centre at contact), normal
			// (the face's), distance from p0, all in the hull's space, and object (the face).
			virtual bool Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, const Vec3& radius, bool shadowcasters);
			// False when the segment misses the bounds; true when an end is inside or it crosses a
			// face no more than 0.0001 in front of every other face.
			virtual bool IntersectsLine(const Vec3& p0, const Vec3& p1);
			bool IntersectsSegment(const Vec3& p0, const Vec3& p1) { return IntersectsLine(p0, p1); }
			virtual int32_t AddVertex(float x, float y, float z);
			virtual void SetVertex(int32_t index, const Vec3& position, bool update);
			// Keeps every mesh in step; planes and bounds are not refreshed. "Assert failed." for an
			// index that names no vertex.
			virtual void SetVertex(int32_t index, float x, float y, float z, bool update);
			// "Assert failed." for an index that names no vertex.
			virtual Vec3 GetVertex(int32_t index);
			virtual void ClearMaterialGroups();
			void ClearMaterialMeshes() { ClearMaterialGroups(); }
			virtual void BuildMaterialGroups();
			// Moves the vertices and the box; the meshes stay.
			virtual void Translate(float x, float y, float z);
			// About the box centre; planes stay stale.
			virtual void Scale(float sx, float sy, float sz);
			virtual void UpdateBounds();
			virtual void UpdatePlanes();
			virtual void Update();
			virtual int32_t CountFaces();
			// False as soon as a face plane has the point more than margin in front.
			virtual bool ContainsPoint(float x, float y, float z, float margin);
			virtual bool ContainsPoint(const Vec3& point, float margin);
			virtual bool ContainsPoint(const Vec3& point);
			virtual bool ContainsPoint(const dVec3& point, double margin);
			virtual bool Contains(const Aabb& box);
			virtual bool Contains(const dAabb& box);
			bool ContainsAabb(const Aabb& box) { return Contains(box); }
			virtual bool IntersectsPlane(const Plane& plane, float margin);
			virtual bool IntersectsAabb(const Aabb& box);
			virtual void UpdateTexCoords(const Mat4& matrix);
			virtual void BuildMeshes(const Mat4& matrix);
			virtual void OrientFaces();
			virtual void BuildEdges();
			virtual int32_t FindMaterialGroup(const std::shared_ptr<Material>& material);
			virtual std::shared_ptr<Face> AddFace();
			virtual std::shared_ptr<Edge> FindEdge(int32_t a, int32_t b);
			virtual bool IntersectsHull(const std::shared_ptr<ConvexHull>& other);
		};
	}

	std::shared_ptr<Core::ConvexHull> CreateConvexHull();
	// Shapes centred on the origin. Cones and cylinders need 3 sides, spheres 4 segments; fewer give null.
	std::shared_ptr<Core::ConvexHull> CreateBoxHull(float width, float height, float depth);
	std::shared_ptr<Core::ConvexHull> CreateWedgeHull(float width, float height, float depth);
	std::shared_ptr<Core::ConvexHull> CreateConeHull(float width, float height, float depth, int32_t sides);
	std::shared_ptr<Core::ConvexHull> CreateCylinderHull(float width, float height, float depth, int32_t sides);
	std::shared_ptr<Core::ConvexHull> CreateSphereHull(float width, float height, float depth, int32_t segments);
}
