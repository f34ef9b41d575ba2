/*
 * Sweeps a sphere or an ellipsoid along a segment against a triangle mesh. Build copies the mesh
 * and lets BuildNode split its triangles into a tree of boxes; Load reads the same tree back from
 * what Save wrote. Pick walks the tree, skips boxes the swept volume cannot touch, and hands the
 * remaining triangles to SweepSphereTriangle. The sweeps share one Hit, whose t starts at 1 and
 * shrinks, so a later candidate has to be at least as near. A tree must exist, from Build or Load,
 * before Pick or Save is called.
 */
#include "MeshCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "../Core/PickInfo.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Models/Vertex.h"
#include "PhysicsMessages.h"

namespace Orvex
{
	namespace
	{
		using MeshColliderHit = MeshCollider::Hit;
		using MeshColliderSegment = MeshCollider::Segment;

		Vec3 MeshColliderMin(const Vec3& a, const Vec3& b)
		{
			return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
		}

		Vec3 MeshColliderMax(const Vec3& a, const Vec3& b)
		{
			return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
		}

		// Touching counts.
		bool MeshColliderOverlap(const Vec3& amin, const Vec3& amax, const Vec3& bmin, const Vec3& bmax)
		{
			// On one axis the ranges meet when the smaller end is not below the larger start: 0 to
			// 2 and 2 to 5 compare 2 >= 2 and overlap.
			return std::min(amax.x, bmax.x) >= std::max(amin.x, bmin.x) && std::min(amax.y, bmax.y) >= std::max(amin.y, bmin.y) &&
				std::min(amax.z, bmax.z) >= std::max(amin.z, bmin.z);
		}

		Vec3 MeshColliderNormalize(const Vec3& v)
		{
			const float length = v.Length();
			// A zero vector comes back as Vec3() instead of being divided by 0. A triangle without
			// area so gets a zero normal, which the facing tests of the sweeps then turn away.
			return length > 0.0f ? v / length : Vec3();
		}

		// The one place a sweep changes the hit. A t equal to the one held still replaces it, so
		// of two triangles touched at the same moment the later tested one stays.
		bool MeshColliderRecord(MeshColliderHit& hit, const MeshColliderSegment& segment, float t, const Vec3& normal)
		{
			if (t > hit.t) return false;
			// Only motion against the normal counts: a sphere leaving the surface or sliding along
			// it is not stopped.
			if (segment.direction.Dot(normal) >= 0.0f) return false;
			// A hit far behind the start is one the sphere began inside.
			if (segment.origin.Dot(normal) - (segment.origin + segment.direction * t).Dot(normal) < -0.001f) return false;
			hit.t = t;
			hit.normal = normal;
			return true;
		}

		// The plane through the edge standing along the face normal, facing into the face.
		struct MeshColliderPlane
		{
			Vec3 normal;
			float d = 0.0f;
			float Distance(const Vec3& p) const { return normal.Dot(p) + d; }
		};

		// The result is n x (b - a), made unit length. With a at the origin, b = (1, 0, 0) and n =
		// (0, 0, 1) it is (0, 1, 0), the side where a counterclockwise face lies. Distance is
		// therefore 0 or more inside the face, for each edge taken in the face's corner order.
		MeshColliderPlane MeshColliderEdgePlane(const Vec3& a, const Vec3& b, const Vec3& n)
		{
			const Vec3 p0 = a + n;
			MeshColliderPlane plane;
			plane.normal = MeshColliderNormalize((b - p0).Cross(a - p0));
			plane.d = -plane.normal.Dot(p0);
			return plane;
		}

		// Smaller root of A t^2 + B t + C = 0; false when there is none.
		bool MeshColliderRoot(float A, float B, float C, float& t)
		{
			// With A above 0, as the sums of squares passed here are, the root taking away the
			// square root is the earlier one: first contact, not the exit.
			if (A == 0.0f) return false;
			const float disc = B * B - 4.0f * A * C;
			if (disc < 0.0f) return false;
			t = (-B - std::sqrt(disc)) / (2.0f * A);
			return true;
		}

		// Sweeps the sphere against the edge from p to q. With m (the edge plane's normal), n and
		// the edge direction e as axes, the distance to the edge's line depends only on the parts
		// along m and n, which leaves a quadratic in t.
		bool MeshColliderSweepEdge(const Vec3& p, const Vec3& q, const Vec3& n, const Vec3& m, const MeshColliderSegment& segment, float radius,
			MeshColliderHit& hit)
		{
			const float length = (q - p).Length();
			if (length <= 0.0f) return false;
			const Vec3 e = (q - p) / length;
			const Vec3& dir = segment.direction;
			const Vec3 w0 = segment.origin - p;
			// a and c are the start's offsets from the edge line along m and n, b and f their
			// change over the whole segment.
			const float a = w0.Dot(m), b = dir.Dot(m), c = w0.Dot(n), f = dir.Dot(n);
			float t = 0.0f;
			if (b * b + f * f == 0.0f) return false;
			if (!MeshColliderRoot(b * b + f * f, 2.0f * (a * b + c * f), a * a + c * c - radius * radius, t) || t > hit.t) return false;
			// How far along the edge the contact lies, measured from p.
			float s = w0.Dot(e) + dir.Dot(e) * t;
			// The corner at q is left to the neighbouring edge, which starts there. The callers go
			// round the whole face, so each corner is the p of one edge.
			if (s > length) return false;
			if (s < 0.0f)
			{
				// Past the end of the edge the sphere meets its corner.
				if (!MeshColliderRoot(dir.Dot(dir), 2.0f * w0.Dot(dir), w0.Dot(w0) - radius * radius, t) || t > hit.t) return false;
				s = 0.0f;
			}
			const float along = w0.Dot(e) + dir.Dot(e) * t;
			// The vector from the touched point to the sphere's centre. On the edge proper along
			// equals s and the e part vanishes; at the corner s is 0 and the e part tilts the
			// normal.
			const Vec3 normal = MeshColliderNormalize(m * (a + b * t) + e * (along - s) + n * (c + f * t));
			return MeshColliderRecord(hit, segment, t, normal);
		}
	}

	MeshCollider::MeshCollider()
	{
		classname = "MeshCollider";
	}

	MeshCollider::~MeshCollider() = default;

	// One-sided: the front is where the corners run counterclockwise. The face is tried first, and
	// its edges only when the sphere meets the plane outside the triangle.
	bool MeshCollider::SweepSphereTriangle(const Segment& segment, float radius, const Vec3& c0, const Vec3& c1, const Vec3& c2, Hit& hit)
	{
		const Vec3 n = MeshColliderNormalize((c1 - c0).Cross(c2 - c0));
		const float d = -n.Dot(c0);
		const float toward = n.Dot(segment.direction);
		if (toward >= 0.0f) return false;
		// The moment the centre is radius above the plane. With the plane at z = 0, the start at z
		// = 5, a direction of -10 and radius 1, t is -(5 - 1) / -10 = 0.4, where z is 1.
		const float t = -(n.Dot(segment.origin) + d - radius) / toward;
		// The sphere reaches the plane no later than the triangle's edges, so a plane met too late
		// rules out the edges as well.
		if (t > hit.t) return false;
		const MeshColliderPlane planes[3] = {MeshColliderEdgePlane(c0, c1, n), MeshColliderEdgePlane(c1, c2, n), MeshColliderEdgePlane(c2, c0, n)};
		const Vec3 at = segment.origin + segment.direction * t;
		if (planes[0].Distance(at) >= 0.0f && planes[1].Distance(at) >= 0.0f && planes[2].Distance(at) >= 0.0f)
			return MeshColliderRecord(hit, segment, t, n);
		// A point has no thickness with which to catch an edge it passes beside.
		if (radius <= 0.0f) return false;
		bool found = MeshColliderSweepEdge(c2, c0, n, planes[2].normal, segment, radius, hit);
		// The sweep stands before found in the || so that it still runs after an earlier edge was
		// hit; a nearer edge may follow.
		found = MeshColliderSweepEdge(c1, c2, n, planes[1].normal, segment, radius, hit) || found;
		found = MeshColliderSweepEdge(c0, c1, n, planes[0].normal, segment, radius, hit) || found;
		return found;
	}

	bool MeshCollider::SweepSphereBox(const Segment& segment, float radius, const Vec3& min, const Vec3& max, Hit& hit)
	{
		// Corner numbers of the six faces, in an order that makes the normal taken from the first
		// three point out of the box. Reordering a row can turn its face inside out.
		static const int MeshColliderBoxFaces[6][4] = {{2, 3, 1, 0}, {3, 7, 5, 1}, {7, 6, 4, 5}, {6, 2, 0, 4}, {6, 7, 3, 2}, {0, 1, 5, 4}};
		// Bit 0 of a corner number picks the x side, bit 1 the y side and bit 2 the z side: corner
		// 5 is (max.x, min.y, max.z).
		const auto corner = [&](int bit) { return Vec3((bit & 1) ? max.x : min.x, (bit & 2) ? max.y : min.y, (bit & 4) ? max.z : min.z); };
		bool found = false;
		for (const auto& face : MeshColliderBoxFaces)
		{
			const Vec3 b = corner(face[0]), c = corner(face[1]), d = corner(face[2]), e = corner(face[3]);
			const Vec3 n = MeshColliderNormalize((c - b).Cross(d - b));
			const float toward = segment.direction.Dot(n);
			// Passes over the faces turned away from the motion, and those of a box with no
			// thickness, whose normal is zero.
			if (toward >= 0.0f) continue;
			const float t = -(n.Dot(segment.origin) - n.Dot(b) - radius) / toward;
			// The segment cannot reach the box before what was found already.
			if (t > hit.t) return found;
			const MeshColliderPlane planes[4] = {MeshColliderEdgePlane(b, c, n), MeshColliderEdgePlane(c, d, n), MeshColliderEdgePlane(d, e, n),
				MeshColliderEdgePlane(e, b, n)};
			const Vec3 at = segment.origin + segment.direction * t;
			if (std::all_of(std::begin(planes), std::end(planes), [&](const MeshColliderPlane& plane) { return plane.Distance(at) >= 0.0f; }))
			{
				found = MeshColliderRecord(hit, segment, t, n) || found;
				continue;
			}
			if (radius <= 0.0f) continue;
			found = MeshColliderSweepEdge(e, b, n, planes[3].normal, segment, radius, hit) || found;
			found = MeshColliderSweepEdge(d, e, n, planes[2].normal, segment, radius, hit) || found;
			found = MeshColliderSweepEdge(c, d, n, planes[1].normal, segment, radius, hit) || found;
			found = MeshColliderSweepEdge(b, c, n, planes[0].normal, segment, radius, hit) || found;
		}
		return found;
	}

	bool MeshCollider::SweepSphereSphere(const Segment& segment, float radius, const Vec3& centre, float otherRadius, Hit& hit)
	{
		const Vec3& dir = segment.direction;
		if (dir.Length() == 0.0f) return false;
		const Vec3 w = segment.origin - centre;
		// Two spheres touch when their centres are the sum of the radii apart, so the sweep
		// becomes a point against one larger sphere. With radii 1 and 2, a start 10 away and a
		// direction 10 long straight at the centre, t is 0.7, leaving a distance of 3.
		const float reach = radius + otherRadius;
		float t = 0.0f;
		if (!MeshColliderRoot(dir.Dot(dir), 2.0f * w.Dot(dir), w.Dot(w) - reach * reach, t) || t > hit.t) return false;
		return MeshColliderRecord(hit, segment, t, MeshColliderNormalize(segment.origin + dir * t - centre));
	}

	bool MeshCollider::Build(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, int32_t polygonsize)
	{
		if (tree) RuntimeError(PhysicsMessages::AssertFailed);
		if (indices.empty() || vertices.empty() || (polygonsize != 3 && polygonsize != 4)) return false;
		// The whole list is checked before anything is built, including indices left over after
		// the last full polygon.
		if (std::any_of(indices.begin(), indices.end(), [&](uint32_t index) { return index >= vertices.size(); })) return false;
		auto built = std::make_unique<Tree>();
		// Left-over indices make no polygon: 7 indices of triangles give 2. Fewer indices than one
		// polygon needs end in the empty test below.
		const size_t polygons = indices.size() / size_t(polygonsize);
		built->triangles.reserve(polygons * size_t(polygonsize - 2));
		for (size_t p = 0; p < polygons; ++p)
		{
			const uint32_t* corner = &indices[p * size_t(polygonsize)];
			built->triangles.push_back({corner[0], corner[1], corner[2]});
			if (polygonsize == 4) built->triangles.push_back({corner[2], corner[3], corner[0]});
		}
		if (built->triangles.empty()) return false;
		built->vertices.reserve(vertices.size());
		for (const Vertex& vertex : vertices) built->vertices.push_back(vertex.position);
		built->centroids.reserve(built->triangles.size());
		for (const auto& triangle : built->triangles)
		{
			const Vec3 sum = built->vertices[triangle[0]] + built->vertices[triangle[1]] + built->vertices[triangle[2]];
			built->centroids.push_back(sum * 0.33333334f);
		}
		// BuildNode reads vertices, triangles and centroids through the member, so the tree has to
		// be in place before the first call.
		tree = std::move(built);
		std::vector<uint32_t> all(tree->triangles.size());
		for (uint32_t n = 0; n < all.size(); ++n) all[n] = n;
		tree->root = BuildNode(std::move(all));
		tree->centroids.clear();
		tree->centroids.shrink_to_fit();
		return true;
	}

	// Makes the node for the listed triangles and, by recursion, all below it. The list is never
	// empty: Build starts with at least one triangle, and only lists above LEAFSIZE are halved.
	std::unique_ptr<MeshCollider::Node> MeshCollider::BuildNode(std::vector<uint32_t> list)
	{
		auto node = std::make_unique<Node>();
		// An inside-out box, so that the first corner sets both min and max.
		node->min = Vec3(std::numeric_limits<float>::infinity());
		node->max = Vec3(-std::numeric_limits<float>::infinity());
		for (uint32_t triangle : list)
		{
			for (uint32_t corner : tree->triangles[triangle])
			{
				node->min = MeshColliderMin(node->min, tree->vertices[corner]);
				node->max = MeshColliderMax(node->max, tree->vertices[corner]);
			}
		}
		if (list.size() <= LEAFSIZE)
		{
			node->triangles = std::move(list);
			// A plain pointer to a node its parent owns. Nodes live on the heap and do not move,
			// so it holds as long as the tree does.
			tree->leaves.push_back(node.get());
			return node;
		}
		const Vec3 extent = node->max - node->min;
		const float largest = std::max({extent.x, extent.y, extent.z});
		// Splits along the longest side of the box; on a tie y goes before z, and z before x.
		const int axis = extent.y == largest ? 1 : extent.z == largest ? 2 : 0;
		const auto key = [&](uint32_t triangle) {
			const Vec3& c = tree->centroids[triangle];
			return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
		};
		// Stable, so triangles with equal centroids keep their order and the same mesh gives the
		// same tree.
		std::stable_sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
		// Halved by count, not by position: 17 triangles become 8 and 9, and 40 become four leaves
		// of 10. This ends even when all the centroids coincide.
		const auto middle = list.begin() + ptrdiff_t(list.size() / 2);
		node->left = BuildNode(std::vector<uint32_t>(list.begin(), middle));
		node->right = BuildNode(std::vector<uint32_t>(middle, list.end()));
		return node;
	}

	bool MeshCollider::Pick(const Vec3& start, const Vec3& end, float radius, bool closest, PickInfo& out)
	{
		return Pick(start, end, Vec3(radius), closest, out);
	}

	bool MeshCollider::Pick(const Vec3& start, const Vec3& end, const Vec3& radius, bool closest, PickInfo& out)
	{
		if (!tree) RuntimeError(PhysicsMessages::AssertFailed);
		// A loaded tree without triangles has no root and can have no hit.
		if (!tree->root) return false;
		const Vec3 reach(std::max(radius.x, 0.0f), std::max(radius.y, 0.0f), std::max(radius.z, 0.0f));
		// The culling box stays in the mesh's own space, like the node boxes; only the sweep
		// itself uses stretched coordinates.
		const Vec3 boxMin = MeshColliderMin(start, end) - reach;
		const Vec3 boxMax = MeshColliderMax(start, end) + reach;
		// An ellipsoid is a sphere of its largest radius in a space stretched along its shorter
		// axes; a flat axis is kept a thousandth of the largest so the stretch stays finite.
		const float largest = std::max({reach.x, reach.y, reach.z});
		const bool round = reach.x == reach.y && reach.y == reach.z;
		Vec3 stretch(1.0f);
		if (!round)
		{
			const float floor = largest * 0.001f;
			// A radius of (1, 2, 1) gives a stretch of (2, 1, 2) and a sphere of 2. Here largest
			// is above 0, since the three radii differ and none is negative, so the divisions
			// hold.
			stretch = Vec3(largest / std::max(reach.x, floor), largest / std::max(reach.y, floor), largest / std::max(reach.z, floor));
		}
		const float sphere = round ? reach.x : largest;
		const Segment segment{start * stretch, (end - start) * stretch};
		Hit hit;

		// The lambda is handed to itself as self because it cannot name itself to recurse. Without
		// closest it stops at the first triangle hit; with closest both children are searched, as
		// their boxes may overlap.
		const auto query = [&](const auto& self, const Node& node) -> bool {
			if (!MeshColliderOverlap(node.min, node.max, boxMin, boxMax)) return false;
			if (node.left)
			{
				const bool left = self(self, *node.left);
				if (left && !closest) return true;
				const bool right = node.right && self(self, *node.right);
				return left || right;
			}
			bool found = false;
			for (uint32_t index : node.triangles)
			{
				const auto& triangle = tree->triangles[index];
				const Vec3& a = tree->vertices[triangle[0]];
				const Vec3& b = tree->vertices[triangle[1]];
				const Vec3& c = tree->vertices[triangle[2]];
				if (!MeshColliderOverlap(MeshColliderMin(MeshColliderMin(a, b), c), MeshColliderMax(MeshColliderMax(a, b), c), boxMin, boxMax)) continue;
				// All three corners take the same positive stretch, which keeps their winding and
				// so the side the triangle faces.
				if (!SweepSphereTriangle(segment, sphere, a * stretch, b * stretch, c * stretch, hit)) continue;
				hit.kind = 0;
				hit.triangle = int32_t(index);
				found = true;
				if (!closest) return true;
			}
			return found;
		};
		if (!query(query, *tree->root)) return false;
		out.hit = true;
		// The stretch is linear, so t means the same in both spaces. The position is the sphere's
		// centre at contact, not the touched point.
		out.position = start + (end - start) * hit.t;
		out.face = hit.triangle;
		// Back from the stretched space: normals scale by the stretch itself.
		out.normal = round ? hit.normal : MeshColliderNormalize(hit.normal * stretch);
		// A fraction of the segment, not a length: 0.5 is halfway from start to end.
		out.distance = hit.t;
		return true;
	}

	void MeshCollider::Save(const std::shared_ptr<Stream>& stream, bool swap)
	{
		if (!tree || !stream) RuntimeError(PhysicsMessages::AssertFailed);
		stream->WriteInt(int32_t(tree->vertices.size()));
		for (const Vec3& v : tree->vertices)
		{
			stream->WriteFloat(v.x);
			stream->WriteFloat(v.y);
			stream->WriteFloat(v.z);
		}
		stream->WriteInt(int32_t(tree->triangles.size()));
		for (const auto& triangle : tree->triangles)
		{
			for (uint32_t corner : triangle) stream->WriteInt(int32_t(corner));
		}
		if (tree->root) SaveNode(*tree->root, stream, swap);
	}

	void MeshCollider::SaveNode(const Node& node, const std::shared_ptr<Stream>& stream, bool swap)
	{
		for (float f : {node.min.x, node.min.y, node.min.z, node.max.x, node.max.y, node.max.z}) stream->WriteFloat(f);
		// The count also tells the node's kind: 0 announces an inner node whose two children
		// follow, which is how LoadNodeAt tells them apart.
		stream->WriteInt(int32_t(node.triangles.size()));
		if (node.triangles.empty())
		{
			if (node.left) SaveNode(*node.left, stream, swap);
			if (node.right) SaveNode(*node.right, stream, swap);
			return;
		}
		const size_t count = node.triangles.size();
		for (size_t n = 0; n < count; ++n)
		{
			// With swap, a leaf of 5 is written as entries 2, 1, 0, 3, 4: the last two make no
			// full group and keep their order.
			size_t from = n;
			// Whole groups of three are written last entry first.
			if (swap && n / 3 * 3 + 3 <= count) from = n / 3 * 3 + (2 - n % 3);
			stream->WriteInt(int32_t(node.triangles[from]));
		}
	}

	namespace
	{
		// Reads count values of 4 bytes only when the stream still holds them.
		template <typename T>
		bool MeshColliderReadArray(const std::shared_ptr<Stream>& stream, std::vector<T>& out, uint64_t count)
		{
			// Taking the smaller of size and position keeps the unsigned subtraction from wrapping
			// when the position lies past the end.
			const uint64_t left = stream->GetSize() - std::min(stream->GetSize(), stream->GetPosition());
			// Dividing what is left, not multiplying count, cannot overflow. With 100 bytes left
			// at most 25 values pass, so a false count never causes a huge allocation.
			if (count > left / sizeof(T)) return false;
			out.resize(size_t(count));
			return count == 0 || stream->Read(out.data(), count * sizeof(T)) == count * sizeof(T);
		}

		bool MeshColliderReadCount(const std::shared_ptr<Stream>& stream, uint32_t& out)
		{
			return stream->Read(&out, 4) == 4;
		}
	}

	bool MeshCollider::Load(const std::shared_ptr<Stream>& stream, bool swap)
	{
		if (!stream) return false;
		uint32_t vertexCount = 0;
		if (!MeshColliderReadCount(stream, vertexCount) || vertexCount == 0) return false;
		auto loaded = std::make_unique<Tree>();
		std::vector<float> positions;
		// Widened to 64 bits before the multiplication: three times a large 32-bit count would
		// wrap and pass as a small one.
		if (!MeshColliderReadArray(stream, positions, uint64_t(vertexCount) * 3)) return false;
		loaded->vertices.resize(vertexCount);
		for (size_t n = 0; n < vertexCount; ++n) loaded->vertices[n] = Vec3(positions[n * 3], positions[n * 3 + 1], positions[n * 3 + 2]);
		uint32_t triangleCount = 0;
		if (!MeshColliderReadCount(stream, triangleCount)) return false;
		if (triangleCount != 0)
		{
			std::vector<uint32_t> corners;
			if (!MeshColliderReadArray(stream, corners, uint64_t(triangleCount) * 3)) return false;
			if (std::any_of(corners.begin(), corners.end(), [&](uint32_t c) { return c >= vertexCount; })) return false;
			loaded->triangles.resize(triangleCount);
			for (size_t n = 0; n < triangleCount; ++n) loaded->triangles[n] = {corners[n * 3], corners[n * 3 + 1], corners[n * 3 + 2]};
			loaded->root = LoadNode(*loaded, stream, swap);
			if (!loaded->root) return false;
		}
		// Reached only when everything was read, so a failed load leaves the earlier tree as it
		// was.
		tree = std::move(loaded);
		return true;
	}

	std::unique_ptr<MeshCollider::Node> MeshCollider::LoadNode(Tree& into, const std::shared_ptr<Stream>& stream, bool swap)
	{
		return LoadNodeAt(into, stream, swap, 1);
	}

	std::unique_ptr<MeshCollider::Node> MeshCollider::LoadNodeAt(Tree& into, const std::shared_ptr<Stream>& stream, bool swap, int32_t depth)
	{
		// The root is level 1, so level 64 is read and 65 refused. This bounds the recursion,
		// whose depth is set by the stream.
		if (depth > MAXDEPTH) return nullptr;
		std::vector<float> box;
		if (!MeshColliderReadArray(stream, box, 6)) return nullptr;
		uint32_t count = 0;
		if (!MeshColliderReadCount(stream, count)) return nullptr;
		auto node = std::make_unique<Node>();
		node->min = Vec3(box[0], box[1], box[2]);
		node->max = Vec3(box[3], box[4], box[5]);
		if (count == 0)
		{
			node->left = LoadNodeAt(into, stream, swap, depth + 1);
			if (!node->left) return nullptr;
			node->right = LoadNodeAt(into, stream, swap, depth + 1);
			if (!node->right) return nullptr;
			return node;
		}
		if (count > LEAFSIZE) return nullptr;
		if (!MeshColliderReadArray(stream, node->triangles, count)) return nullptr;
		if (std::any_of(node->triangles.begin(), node->triangles.end(), [&](uint32_t t) { return t >= into.triangles.size(); })) return nullptr;
		// When a later node fails, the nodes above are destroyed while into.leaves keeps their
		// leaves' addresses. The caller then has to drop the whole tree, as Load does.
		into.leaves.push_back(node.get());
		return node;
	}
}
