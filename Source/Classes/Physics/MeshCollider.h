#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Vec3.h"

namespace Orvex
{
	class Stream;
	struct PickInfo;
	struct Vertex;

	// A copy of a mesh's positions and triangles under a tree of boxes, answering which triangle a
	// sphere (or an ellipsoid) swept along a segment touches first. Independent of the physics
	// kits; each collider is used by one thread at a time.
	class MeshCollider : public Object
	{
	public:
		// A box of the tree: an inner node has two children and no triangles, a leaf 1 to 16
		// triangles and no children.
		struct Node
		{
			Vec3 min;
			Vec3 max;
			std::unique_ptr<Node> left;
			std::unique_ptr<Node> right;
			std::vector<uint32_t> triangles;
		};

		struct Tree
		{
			std::vector<Vec3> vertices;
			std::vector<std::array<uint32_t, 3>> triangles;
			// Kept only while building.
			std::vector<Vec3> centroids;
			std::unique_ptr<Node> root;
			std::vector<Node*> leaves;
		};

		// A segment: from origin along direction (end - start).
		struct Segment
		{
			Vec3 origin;
			Vec3 direction;
		};

		// What a query found: the part of the segment to the hit, the normal pushing the sphere off,
		// and the triangle (-1 for none).
		struct Hit
		{
			float t = 1.0f;
			Vec3 normal;
			int32_t kind = 0;
			int32_t triangle = -1;
		};

		static constexpr uint32_t LEAFSIZE = 16;
		// Deeper trees are refused when read.
		static constexpr int32_t MAXDEPTH = 64;

		std::unique_ptr<Tree> tree;

		MeshCollider();
		~MeshCollider() override;

		// From the positions of the vertices and the polygons of the indices (3 or 4 corners; a
		// quad a, b, c, d is split into a, b, c and c, d, a). False, with no tree, for no
		// vertices, no polygon, another polygon size or an index naming no vertex. "Assert
		// failed." when the collider has a tree already.
		virtual bool Build(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, int32_t polygonsize);
		// An ellipsoid of the per-axis radius swept from start to end: with closest the nearest
		// triangle, otherwise the first found. Fills the pick's position, face (the triangle) and
		// normal. "Assert failed." without a tree.
		virtual bool Pick(const Vec3& start, const Vec3& end, const Vec3& radius, bool closest, PickInfo& out);
		virtual bool Pick(const Vec3& start, const Vec3& end, float radius, bool closest, PickInfo& out);
		// Little-endian: vertex count, positions, triangle count, triangles, then the nodes in
		// pre-order. With swap, each three leaf entries are written last first. "Assert failed."
		// without a tree.
		virtual void Save(const std::shared_ptr<Stream>& stream, bool swap);
		virtual void SaveNode(const Node& node, const std::shared_ptr<Stream>& stream, bool swap);
		// Reads into a new tree that replaces the old one only when all of it was sound: counts
		// that fit the bytes left, indices that name vertices and triangles, leaves of 1 to 16
		// entries, at most MAXDEPTH levels. False for a vertex count of 0.
		virtual bool Load(const std::shared_ptr<Stream>& stream, bool swap);
		// Null when the node or anything below it is unsound.
		virtual std::unique_ptr<Node> LoadNode(Tree& into, const std::shared_ptr<Stream>& stream, bool swap);

		// The swept tests; each updates the hit only with a hit nearer than it holds.
		static bool SweepSphereTriangle(const Segment& segment, float radius, const Vec3& c0, const Vec3& c1, const Vec3& c2, Hit& hit);
		static bool SweepSphereBox(const Segment& segment, float radius, const Vec3& min, const Vec3& max, Hit& hit);
		static bool SweepSphereSphere(const Segment& segment, float radius, const Vec3& centre, float otherRadius, Hit& hit);

	private:
		std::unique_ptr<Node> BuildNode(std::vector<uint32_t> list);
		std::unique_ptr<Node> LoadNodeAt(Tree& into, const std::shared_ptr<Stream>& stream, bool swap, int32_t depth);
	};
}
