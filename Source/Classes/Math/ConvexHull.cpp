/*
 * Keeps a convex solid as vertices, faces with outward planes and the edges between them, and
 * answers picks, containment and overlap tests on it. A point is inside when no face plane has it
 * in front by more than a margin; the line, box and hull tests build on that, with bounds as a
 * quick rejection. Planes and bounds are derived from the vertices, so Update has to run after
 * vertices move and before queries. SetVertex also carries a moved vertex into the meshes and
 * material groups that repeat it.
 */
#include "ConvexHull.h"

#include "../Assets/Material.h"
#include "../Core/PickInfo.h"
#include "../Files/Print.h"
#include "../Models/Mesh.h"
#include "../SceneObjects/Face.h"
#include "MathFunctions.h"

namespace Orvex
{
	namespace Core
	{
		namespace
		{
			// The crossing of a face plane that no other face plane has more than 0.0001 in front.
			bool EntersThrough(const ConvexHull& hull, std::size_t index, const Vec3& p0, const Vec3& p1, Vec3& point)
			{
				if (!hull.faces[index]->plane.IntersectsLine(p0, p1, point, false, false)) return false;
				for (std::size_t n = 0; n < hull.faces.size(); ++n)
				{
					// The face's own plane is skipped, as the point was computed to lie on it. The
					// small tolerance keeps crossings on an edge shared by two faces from being
					// lost to rounding.
					if (n != index && hull.faces[n]->plane.DistanceToPoint(point) > 0.0001f) return false;
				}
				return true;
			}

			// Bit 4 of the index picks max.x, bit 2 max.y and bit 1 max.z, so corner 5 is (max.x,
			// min.y, max.z). IntersectsAabb relies on this coding to find the box's edges.
			void BoxCorners(const Aabb& box, Vec3 corners[8])
			{
				for (int i = 0; i < 8; ++i)
				{
					corners[i] = Vec3((i & 4) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 1) ? box.max.z : box.min.z);
				}
			}
		}

		// The copy still points at the same faces; ConvexHull::Copy replaces them with those of
		// the new hull.
		std::shared_ptr<Edge> Edge::Copy() const
		{
			auto copy = std::make_shared<Edge>();
			copy->a = a;
			copy->b = b;
			copy->first = first;
			copy->second = second;
			return copy;
		}

		ConvexHull::~ConvexHull()
		{
			// Faces are shared and may outlive the hull, so their indices into its material groups
			// are reset.
			for (const auto& face : faces)
			{
				face->groupindex = -1;
				face->groupoffset = -1;
			}
		}

		std::shared_ptr<Face> ConvexHull::GetFace(int32_t index)
		{
			if (index < 0 || index >= CountFaces()) RuntimeError(MathMessages::FaceIndexOutOfRange);
			return faces[std::size_t(index)];
		}

		// Faces are duplicated in order, so an index means the same face in both hulls. Material
		// groups are not copied, which is why the duplicates' group fields go back to -1;
		// BuildMaterialGroups makes them for the copy.
		std::shared_ptr<ConvexHull> ConvexHull::Copy()
		{
			auto copy = CreateConvexHull();
			copy->bounds = bounds;
			copy->vertices = vertices;
			copy->smoothangle = smoothangle;
			for (const auto& face : faces)
			{
				auto duplicate = face->Copy();
				duplicate->hull = copy;
				duplicate->groupindex = -1;
				duplicate->groupoffset = -1;
				copy->faces.push_back(duplicate);
				if (duplicate->counted) ++copy->countedfaces;
			}
			// The copy's edges name the copy's faces, found by the index the originals have here.
			auto mapped = [&](const std::shared_ptr<Face>& face) -> std::shared_ptr<Face>
			{
				// An edge with one face has a null second, and it stays null in the copy.
				if (!face) return nullptr;
				const int32_t index = face->IndexInHull();
				return index >= 0 ? copy->faces[std::size_t(index)] : nullptr;
			};
			for (const auto& edge : edges)
			{
				auto duplicate = edge->Copy();
				duplicate->first = mapped(edge->first);
				duplicate->second = mapped(edge->second);
				copy->edges.push_back(duplicate);
			}
			if (pointmesh) copy->pointmesh = pointmesh->Copy();
			if (facemesh) copy->facemesh = facemesh->Copy();
			return copy;
		}

		bool ConvexHull::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, float radius, bool, bool shadowcasters)
		{
			if (radius != 0.0f) return Pick(p0, p1, pick, Vec3(radius), shadowcasters);
			for (std::size_t n = 0; n < faces.size(); ++n)
			{
				const auto& material = faces[n]->material;
				// Faces without a material can be picked and cast shadows. A face refused here is
				// passed over and the search goes on with the next.
				if (material && !material->GetPickMode()) continue;
				if (shadowcasters && material && !material->GetCastShadows()) continue;
				Vec3 point;
				if (!EntersThrough(*this, n, p0, p1, point)) continue;
				pick.object = faces[n];
				pick.position = point;
				pick.normal = faces[n]->plane.GetNormal();
				return true;
			}
			return false;
		}

		// Sweeps an ellipsoid with the given half-axes along the segment by pushing each face
		// plane outward and tracing its centre. pick.position is therefore that centre at the
		// moment of contact, not the point touched on the face.
		bool ConvexHull::Pick(const Vec3& p0, const Vec3& p1, PickInfo& pick, const Vec3& radius, bool shadowcasters)
		{
			// Clips the segment against every pushed-out plane: it enters where the last front-facing
			// plane is crossed and must not have left through another before that.
			const Vec3 direction = p1 - p0;
			// Both are fractions of the segment. leave starts at its end, and entry stays -1 until
			// a plane facing the start is crossed.
			double enter = -1.0, leave = 1.0;
			int32_t entry = -1;
			for (std::size_t n = 0; n < faces.size(); ++n)
			{
				const Face& face = *faces[n];
				const Vec3 normal = face.plane.GetNormal();
				const double length = double(normal.Length());
				// A face with a zero normal has no usable plane, and the divisions below need a
				// length.
				if (length == 0.0) continue;
				const Vec3 stretched(normal.x * radius.x, normal.y * radius.y, normal.z * radius.z);
				// How far the ellipsoid extends along the normal: normal (1, 0, 0) with radius
				// (0.5, 1, 0.5) gives a reach of 0.5.
				const double reach = double(stretched.Length()) / length;
				const double start = double(face.plane.DistanceToPoint(p0)) / length - reach;
				const double along = double(normal.Dot(direction)) / length;
				// Running parallel to the plane, the segment is either outside it for its whole
				// length, which is a miss, or not limited by it.
				if (along == 0.0)
				{
					if (start > 0.0) return false;
					continue;
				}
				// With a face at x = 1, radius 0.5 and a segment from x = 3 to x = -1, start is 2
				// - 0.5 = 1.5 and along is -4, so t is 0.375 and the centre stops at x = 1.5.
				const double t = -start / along;
				if (along < 0.0)
				{
					if (t > enter)
					{
						enter = t;
						entry = int32_t(n);
					}
				}
				else if (t < leave)
					leave = t;
			}
			// A start inside (or touching from inside) is no entry: the test is one-sided.
			if (entry < 0 || enter < 0.0 || enter > 1.0 || enter > leave) return false;
			const auto& face = faces[std::size_t(entry)];
			const auto& material = face->material;
			// Just the entry face's material is asked: if it refuses, the whole pick misses.
			if (material && !material->GetPickMode()) return false;
			if (shadowcasters && material && !material->GetCastShadows()) return false;
			pick.object = face;
			pick.position = p0 + direction * float(enter);
			Vec3 normal = face->plane.GetNormal();
			pick.normal = normal.Normalize();
			pick.distance = (pick.position - p0).Length();
			return true;
		}

		bool ConvexHull::IntersectsLine(const Vec3& p0, const Vec3& p1)
		{
			if (!bounds.IntersectsLine(p0, p1)) return false;
			// A segment wholly inside crosses no face, so the ends are tested before the faces.
			if (ContainsPoint(p0) || ContainsPoint(p1)) return true;
			for (std::size_t n = 0; n < faces.size(); ++n)
			{
				Vec3 point;
				if (EntersThrough(*this, n, p0, p1, point)) return true;
			}
			return false;
		}

		int32_t ConvexHull::AddVertex(float x, float y, float z)
		{
			vertices.emplace_back(x, y, z);
			// Each face's vertexmap keeps one entry per hull vertex, with -1 for the new one until
			// the face uses it.
			for (const auto& face : faces) face->vertexmap.resize(vertices.size(), -1);
			return int32_t(vertices.size()) - 1;
		}

		void ConvexHull::SetVertex(int32_t index, const Vec3& position, bool update)
		{
			SetVertex(index, position.x, position.y, position.z, update);
		}

		// Writes the position to the hull and to the point mesh, which shares its indices; with
		// update it also goes into the face mesh, each face's own mesh and the material groups.
		// Planes and bounds are not recomputed here.
		void ConvexHull::SetVertex(int32_t index, float x, float y, float z, bool update)
		{
			Assert(index >= 0 && index < int32_t(vertices.size()));
			const Vec3 position(x, y, z);
			vertices[std::size_t(index)] = position;
			if (pointmesh && index < int32_t(pointmesh->CountVertices())) pointmesh->vertices[std::size_t(index)].position = position;
			if (!update) return;
			for (const auto& face : faces)
			{
				// Negative when this face does not use the vertex.
				const int32_t corner = face->CornerOf(index);
				if (corner < 0) continue;
				if (face->visible && facemesh && face->meshoffset >= 0)
				{
					const std::size_t at = std::size_t(corner + face->meshoffset);
					if (at < facemesh->vertices.size()) facemesh->vertices[at].position = position;
				}
				if (face->mesh && corner < int32_t(face->mesh->CountVertices()))
				{
					face->mesh->vertices[std::size_t(corner)].position = position;
					if (face->groupindex >= 0 && face->groupindex < int32_t(materialgroups.size()))
					{
						// The group holds several faces' vertices in a row: corner 2 of a face
						// with groupoffset 4 is group vertex 6.
						const std::size_t at = std::size_t(corner + face->groupoffset);
						auto& group = materialgroups[std::size_t(face->groupindex)];
						if (at < group->vertices.size()) group->vertices[at].position = position;
					}
				}
			}
		}

		Vec3 ConvexHull::GetVertex(int32_t index)
		{
			Assert(index >= 0 && index < int32_t(vertices.size()));
			return vertices[std::size_t(index)];
		}

		void ConvexHull::ClearMaterialGroups()
		{
			materialgroups.clear();
			for (const auto& face : faces)
			{
				// These fields index the list just emptied, so both are cleared together;
				// SetVertex skips groups for a negative groupindex.
				face->groupindex = -1;
				face->groupoffset = -1;
			}
		}

		// Merges the meshes of visible faces into one mesh per distinct material. Hidden faces and
		// those without a mesh keep -1 in their group fields.
		void ConvexHull::BuildMaterialGroups()
		{
			ClearMaterialGroups();
			for (const auto& face : faces)
			{
				if (!face->visible || !face->mesh) continue;
				int32_t index = FindMaterialGroup(face->material);
				if (index < 0)
				{
					auto group = CreateMesh(3, {}, {});
					group->SetMaterial(face->material);
					materialgroups.push_back(group);
					index = int32_t(materialgroups.size()) - 1;
				}
				face->groupindex = index;
				// Taken before appending, while the count is still where this face's vertices will
				// begin: two four-vertex faces of one material get offsets 0 and 4.
				face->groupoffset = int32_t(materialgroups[std::size_t(index)]->CountVertices());
				face->mesh->AppendTo(materialgroups[std::size_t(index)]);
			}
		}

		void ConvexHull::Translate(float x, float y, float z)
		{
			const Vec3 offset(x, y, z);
			for (Vec3& v : vertices) v += offset;
			// A shift leaves size and radius unchanged, so moving the corners and center is
			// enough.
			bounds.min += offset;
			bounds.max += offset;
			bounds.center += offset;
		}

		void ConvexHull::Scale(float sx, float sy, float sz)
		{
			// The centre is the fixed point: with c.x = 2 and sx = 2, a vertex at x = 3 moves to
			// 4.
			const Vec3 c = bounds.center;
			for (std::size_t n = 0; n < vertices.size(); ++n)
			{
				const Vec3& v = vertices[n];
				SetVertex(int32_t(n), (v.x - c.x) * sx + c.x, (v.y - c.y) * sy + c.y, (v.z - c.z) * sz + c.z, true);
			}
			UpdateBounds();
		}

		void ConvexHull::UpdateBounds()
		{
			if (!vertices.empty())
			{
				// Starting from a real vertex keeps the origin out of the box. Without vertices,
				// min and max stay as they were.
				bounds.min = bounds.max = vertices[0];
				for (const Vec3& v : vertices)
				{
					bounds.min = Min(bounds.min, v);
					bounds.max = Max(bounds.max, v);
				}
			}
			bounds.Update();
		}

		void ConvexHull::UpdatePlanes()
		{
			for (const auto& face : faces) face->UpdatePlane();
		}

		void ConvexHull::Update()
		{
			// An existing edge list is kept, so after faces or their corners change, BuildEdges
			// must be called directly.
			if (edges.empty()) BuildEdges();
			UpdatePlanes();
			UpdateBounds();
		}

		int32_t ConvexHull::CountFaces()
		{
			return int32_t(faces.size());
		}

		// Points on a plane count as inside. A positive margin moves the planes outward, and a
		// hull without faces contains any point.
		bool ConvexHull::ContainsPoint(float x, float y, float z, float margin)
		{
			for (const auto& face : faces)
			{
				if (face->plane.DistanceToPoint(x, y, z) > margin) return false;
			}
			return true;
		}

		bool ConvexHull::ContainsPoint(const Vec3& point, float margin)
		{
			return ContainsPoint(point.x, point.y, point.z, margin);
		}

		bool ConvexHull::ContainsPoint(const Vec3& point)
		{
			return ContainsPoint(point.x, point.y, point.z, 0.0f);
		}

		bool ConvexHull::ContainsPoint(const dVec3& point, double margin)
		{
			// The test runs in float, so far from the origin the point is rounded first.
			return ContainsPoint(float(point.x), float(point.y), float(point.z), float(margin));
		}

		bool ConvexHull::Contains(const Aabb& box)
		{
			Vec3 corners[8];
			BoxCorners(box, corners);
			// Both shapes are convex, so the eight corners inside mean the whole box is.
			for (const Vec3& corner : corners)
			{
				if (!ContainsPoint(corner, 0.0f)) return false;
			}
			return true;
		}

		bool ConvexHull::Contains(const dAabb& box)
		{
			for (int i = 0; i < 8; ++i)
			{
				const dVec3 corner((i & 4) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 1) ? box.max.z : box.min.z);
				if (!ContainsPoint(corner, 0.0)) return false;
			}
			return true;
		}

		bool ConvexHull::IntersectsPlane(const Plane& plane, float margin)
		{
			bool front = false, back = false;
			for (const Vec3& v : vertices)
			{
				const float d = plane.DistanceToPoint(v);
				// Vertices within margin of the plane count for neither side, so a hull that just
				// touches it does not intersect.
				front = front || d > margin;
				back = back || d < -margin;
				if (front && back) return true;
			}
			return false;
		}

		bool ConvexHull::IntersectsAabb(const Aabb& box)
		{
			if (!bounds.IntersectsAabb(box)) return false;
			// A centre more than the box's radius in front of one face plane puts the whole box
			// outside. What follows goes from cheap tests to dearer ones.
			if (!ContainsPoint(box.center, box.radius)) return false;
			if (ContainsPoint(box.center)) return true;
			Vec3 corners[8];
			BoxCorners(box, corners);
			for (const Vec3& corner : corners)
			{
				if (ContainsPoint(corner)) return true;
			}
			for (const Vec3& v : vertices)
			{
				// Catches a hull small enough to lie within the box, where no box corner is inside
				// the hull.
				if (box.IntersectsPoint(v)) return true;
			}
			// The twelve box edges join corners that differ in one coordinate.
			for (int i = 0; i < 8; ++i)
			{
				for (int bit : {1, 2, 4})
				{
					// Going just from a clear bit to a set one visits each edge once, such as
					// corner 2 to corner 6 for bit 4.
					if ((i & bit) == 0 && IntersectsLine(corners[i], corners[i | bit])) return true;
				}
			}
			for (const auto& edge : edges)
			{
				// Needs the edge list built; with an empty one this step finds nothing.
				if (box.IntersectsLine(vertices[std::size_t(edge->a)], vertices[std::size_t(edge->b)])) return true;
			}
			return false;
		}

		void ConvexHull::OrientFaces()
		{
			for (const auto& face : faces) face->Orient();
		}

		// Walks each face's corner loop and records an undirected edge once: the first face to use
		// it becomes first, a later one second. For faces 0-1-2 and 2-1-3, edge 1-2 is found again
		// as 2-1. An edge used by one face keeps a null second.
		void ConvexHull::BuildEdges()
		{
			edges.clear();
			for (const auto& face : faces)
			{
				const std::size_t count = face->corners.size();
				if (count < 2) continue;
				for (std::size_t k = 0; k < count; ++k)
				{
					const int32_t a = face->corners[k];
					// The modulo joins the last corner back to the first.
					const int32_t b = face->corners[(k + 1) % count];
					Assert(a >= 0 && a < int32_t(vertices.size()) && b >= 0 && b < int32_t(vertices.size()));
					if (auto edge = FindEdge(a, b))
					{
						edge->second = face;
						continue;
					}
					auto edge = std::make_shared<Edge>();
					edge->a = a;
					edge->b = b;
					edge->first = face;
					edges.push_back(edge);
				}
			}
		}

		int32_t ConvexHull::FindMaterialGroup(const std::shared_ptr<Material>& material)
		{
			for (std::size_t n = 0; n < materialgroups.size(); ++n)
			{
				// Compares the pointers, not the contents, so faces without a material share a
				// group of their own.
				if (materialgroups[n]->material == material) return int32_t(n);
			}
			return -1;
		}

		std::shared_ptr<Face> ConvexHull::AddFace()
		{
			auto face = std::make_shared<Face>();
			// SharedFromThis needs the hull to be owned by a shared_ptr already, as
			// CreateConvexHull arranges.
			face->hull = std::static_pointer_cast<ConvexHull>(SharedFromThis());
			face->vertexmap.assign(vertices.size(), -1);
			faces.push_back(face);
			return face;
		}

		std::shared_ptr<Edge> ConvexHull::FindEdge(int32_t a, int32_t b)
		{
			for (const auto& edge : edges)
			{
				if ((edge->a == a && edge->b == b) || (edge->a == b && edge->b == a)) return edge;
			}
			return nullptr;
		}

		// Vertices are tested both ways first, then edges both ways, since two crossed bars can
		// overlap with no vertex of either inside the other. The edge tests need both hulls' edges
		// built.
		bool ConvexHull::IntersectsHull(const std::shared_ptr<ConvexHull>& other)
		{
			if (!other || !bounds.IntersectsAabb(other->bounds)) return false;
			for (const Vec3& v : vertices)
			{
				if (other->ContainsPoint(v)) return true;
			}
			for (const Vec3& v : other->vertices)
			{
				if (ContainsPoint(v)) return true;
			}
			for (const auto& edge : edges)
			{
				if (other->IntersectsLine(vertices[std::size_t(edge->a)], vertices[std::size_t(edge->b)])) return true;
			}
			for (const auto& edge : other->edges)
			{
				if (IntersectsLine(other->vertices[std::size_t(edge->a)], other->vertices[std::size_t(edge->b)])) return true;
			}
			return false;
		}
	}

	std::shared_ptr<Core::ConvexHull> CreateConvexHull()
	{
		return std::make_shared<Core::ConvexHull>();
	}
}
