/*
 * Slice sorts the hull's vertices by side of the plane, walks each face's edges and hands the
 * pieces to one or two output brushes, then closes each with AddFaceFromPoints and builds it. The
 * parts take this brush's matrix first, so local positions carry over unchanged. The intersection
 * tests bring both shapes into one local space and then look for contained points and for edges of
 * either shape crossing the other; they change neither shape.
 */
#include <cmath>
#include <map>
#include <utility>

#include "../Files/Print.h"
#include "../Math/ConvexHull.h"
#include "../Math/TransformFunctions.h"
#include "../Math/Triangle.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "Brush.h"
#include "Face.h"
#include "SceneObjectsMessages.h"

// Cutting a brush by a plane, building a face from unordered coplanar vertices, and the tests
// whether a point, a brush, a face or a model touches a brush.

namespace Orvex
{
	namespace
	{
		// One output of a cut: where each source vertex and each crossed source edge went, and the
		// output vertices that lie on the plane.
		struct BrushSlicePart
		{
			std::shared_ptr<Brush> brush;
			// -1 for the part behind the plane, 1 for the one in front, the same signs as the
			// vertex sides in Slice.
			int32_t side = 0;
			// Indexed by source vertex: the output index, or -1 while that vertex has not been
			// needed.
			std::vector<int32_t> vertices;
			// Keyed by the source edge with its lower index first.
			std::map<std::pair<int32_t, int32_t>, int32_t> edges;
			// May name a vertex more than once, since neighbouring faces report the same one;
			// AddFaceFromPoints merges these by angle.
			std::vector<int32_t> cap;
			// Scratch for the face being cut, emptied before each one.
			std::vector<int32_t> corners;

			// Creates the output vertex on first use, so a part receives only the vertices its
			// faces need.
			int32_t Vertex(const Core::ConvexHull& source, int32_t index)
			{
				int32_t& mapped = vertices[std::size_t(index)];
				if (mapped < 0) mapped = brush->FindOrAddVertex(source.vertices[std::size_t(index)], 0.001f);
				return mapped;
			}
		};

		// The material, mapping, texture settings and groups a new face takes from another.
		void BrushSliceTakeMapping(Face& face, const Face& from)
		{
			face.SetMaterial(from.material);
			face.mappingU = from.mappingU;
			face.mappingV = from.mappingV;
			face.texturerotation = from.texturerotation;
			face.texturescale = from.texturescale;
			face.textureoffset = from.textureoffset;
			face.scaledU = from.scaledU;
			face.scaledV = from.scaledV;
			face.group = from.group;
		}
	}

	bool Brush::Slice(Plane& plane, const std::shared_ptr<Brush>& back, const std::shared_ptr<Brush>& front, const std::shared_ptr<Face>& templateface,
		float tolerance)
	{
		// Neither part may be this brush, because faces are added to the parts while this hull's
		// own lists are being walked.
		RequireHull();
		if (!back && !front) return false;
		// Written to the caller's plane before the cut test, so the plane has changed space even
		// when the next test returns false.
		plane = TransformPlane(plane, IdentityMat4, matrix);
		if (!hull->IntersectsPlane(plane, tolerance)) return false;
		std::vector<BrushSlicePart> parts;
		for (const auto& [brush, side] : {std::pair(back, -1), std::pair(front, 1)})
		{
			if (!brush) continue;
			parts.emplace_back();
			parts.back().brush = brush;
			parts.back().side = side;
		}
		for (BrushSlicePart& part : parts)
		{
			part.brush->SetMatrix(matrix, true);
			part.vertices.assign(hull->vertices.size(), -1);
		}
		std::vector<int32_t> sides(hull->vertices.size());
		for (std::size_t n = 0; n < sides.size(); ++n)
		{
			const float d = plane.DistanceToPoint(hull->vertices[n]);
			// With a tolerance of 0.01, a distance of 0.005 counts as on the plane (0), and -0.02
			// as behind it (-1).
			sides[n] = d < -tolerance ? -1 : d > tolerance ? 1 : 0;
		}
		for (const auto& face : hull->faces)
		{
			for (BrushSlicePart& part : parts) part.corners.clear();
			const std::size_t count = face->corners.size();
			for (std::size_t g = 0; g < count; ++g)
			{
				const int32_t h = face->corners[g];
				// Each step handles the edge from the previous corner to this one; the first
				// corner's predecessor is the last, which closes the loop.
				const int32_t p = face->corners[g == 0 ? count - 1 : g - 1];
				const int32_t s = sides[std::size_t(h)];
				const int32_t sp = sides[std::size_t(p)];
				if (sp == 0 && s == 0)
				{
					for (BrushSlicePart& part : parts)
					{
						// An edge lying in the plane borders both parts and their caps.
						const int32_t v = part.Vertex(*hull, h);
						part.corners.push_back(v);
						part.cap.push_back(v);
					}
				}
				else if (sp + s != 0)
				{
					// The edge lies on one side, perhaps touching the plane at its start.
					const int32_t side = sp + s < 0 ? -1 : 1;
					for (BrushSlicePart& part : parts)
					{
						if (part.side != side) continue;
						// The step that reached p may have given it only to the other part, so it
						// is added again as the start of this edge. If it was already here, the
						// repeat is dropped when the face is made.
						if (sp == 0) part.corners.push_back(part.Vertex(*hull, p));
						part.corners.push_back(part.Vertex(*hull, h));
					}
				}
				else
				{
					Vec3 crossing;
					// The ends have opposite signs here, so a crossing is expected and its absence
					// is an error.
					if (!plane.IntersectsLine(hull->vertices[std::size_t(h)], hull->vertices[std::size_t(p)], crossing, true, false))
						RuntimeError(SceneObjectsMessages::BrushSliceError);
					// The face across this edge may walk it the other way. Ordering the pair makes
					// 7 to 3 and 3 to 7 the same key, so both faces reuse one vertex and the part
					// has no crack.
					const std::pair<int32_t, int32_t> edge(std::min(h, p), std::max(h, p));
					for (BrushSlicePart& part : parts)
					{
						auto found = part.edges.find(edge);
						if (found == part.edges.end()) found = part.edges.emplace(edge, part.brush->FindOrAddVertex(crossing, 0.001f)).first;
						const int32_t v = found->second;
						part.cap.push_back(v);
						part.corners.push_back(v);
						// The crossing ends the piece on p's side and starts the piece on h's
						// side, so h follows it only in its own part.
						if (part.side == s) part.corners.push_back(part.Vertex(*hull, h));
					}
				}
			}
			for (BrushSlicePart& part : parts)
			{
				// The face has no area on this side of the plane.
				if (part.corners.size() < 3) continue;
				const auto made = part.brush->AddFace();
				BrushSliceTakeMapping(*made, *face);
				const std::size_t n = part.corners.size();
				for (std::size_t k = 0; k < n; ++k)
				{
					// Drops neighbouring repeats around the loop: 4, 7, 9, 4 becomes 7, 9, 4, as
					// the first entry is compared with the last.
					if (part.corners[k] != part.corners[k == 0 ? n - 1 : k - 1]) made->AddVertex(part.corners[k]);
				}
				// A face that collapsed to a line or a point is no face at all.
				if (made->CountVertices() < 3)
				{
					// AddFace listed the face in both places, so both lists must lose it.
					part.brush->hull->faces.pop_back();
					part.brush->faces.pop_back();
				}
			}
		}
		for (BrushSlicePart& part : parts)
		{
			// Both caps are listed in the same angular order whichever side they close; Build then
			// settles planes and orientation.
			AddFaceFromPoints(plane, part.cap, part.brush, templateface);
			part.brush->Build();
		}
		return true;
	}

	bool Brush::AddFaceFromPoints(const Plane& plane, const std::vector<int32_t>& indices, const std::shared_ptr<Brush>& target,
		const std::shared_ptr<Face>& templateface)
	{
		if (indices.size() < 3) return false;
		const auto face = target->AddFace();
		if (templateface) BrushSliceTakeMapping(*face, *templateface);
		Mat4 frame;
		// Axis 2 is laid along the normal, so x and y in this frame measure positions within the
		// plane.
		frame.AlignToVector(plane.GetNormal(), 2);
		const Vec3 first = TransformPoint(target->GetVertex(indices[0]), IdentityMat4, frame);
		float minx = first.x, maxx = first.x, miny = first.y, maxy = first.y;
		for (int32_t index : indices)
		{
			const Vec3 p = TransformPoint(target->GetVertex(index), IdentityMat4, frame);
			minx = std::min(minx, p.x);
			maxx = std::max(maxx, p.x);
			miny = std::min(miny, p.y);
			maxy = std::max(maxy, p.y);
		}
		// The angles are taken about the middle of the points' box, not their average, so repeated
		// indices do not shift it.
		const float cx = minx + (maxx - minx) / 2, cy = miny + (maxy - miny) / 2;
		std::map<float, int32_t> byangle;
		for (int32_t index : indices)
		{
			const Vec3 p = TransformPoint(target->GetVertex(index), IdentityMat4, frame);
			// The map sorts by angle and keeps one index for each, the last one given. A square's
			// corners land at -135, -45, 45 and 135 degrees.
			byangle[std::atan2(p.y - cy, p.x - cx) * 57.29578f] = index;
		}
		if (byangle.size() <= 2) return false;
		for (const auto& entry : byangle) face->AddVertex(entry.second);
		return true;
	}

	bool Brush::ContainsPoint(const Vec3& position, float tolerance)
	{
		RequireHull();
		// The tolerance is not converted, so it counts in the brush's own units: at scale 2, 0.1
		// spans 0.2 in the world.
		return hull->ContainsPoint(TransformPoint(position, IdentityMat4, matrix), tolerance);
	}

	bool Brush::IntersectsBrush(const std::shared_ptr<Brush>& other, const std::shared_ptr<Face>& face, float tolerance)
	{
		RequireHull();
		Assert(other != nullptr && other->hull != nullptr);
		if (!face)
		{
			// The other hull is moved into this brush's space as a copy, which keeps the original
			// intact; Update then refreshes what depends on the moved vertices.
			const auto copy = other->hull->Copy();
			for (std::size_t n = 0; n < copy->vertices.size(); ++n)
				copy->SetVertex(int32_t(n), TransformPoint(other->hull->vertices[n], other->matrix, matrix), true);
			copy->Update();
			return hull->IntersectsHull(copy);
		}
		const Core::ConvexHull& theirs = *other->hull;
		const std::size_t count = face->corners.size();
		std::vector<Vec3> corners(count);
		for (std::size_t k = 0; k < count; ++k)
		{
			corners[k] = TransformPoint(theirs.vertices[std::size_t(face->corners[k])], other->matrix, matrix);
			// Corners are tested without tolerance; the parameter matters only in the last stage,
			// where this hull's edges meet the face.
			if (hull->ContainsPoint(corners[k], 0.0f)) return true;
		}
		for (std::size_t k = 0; k < count; ++k)
		{
			if (hull->IntersectsSegment(corners[k], corners[(k + 1) % count])) return true;
		}
		// Catches this hull poking through the middle of the face, where no corner or rim of the
		// face touches it. The work moves to the other brush's space, where the face's plane
		// lives.
		for (const auto& edge : hull->edges)
		{
			const Vec3 a = TransformPoint(hull->vertices[std::size_t(edge->a)], matrix, other->matrix);
			const Vec3 b = TransformPoint(hull->vertices[std::size_t(edge->b)], matrix, other->matrix);
			Vec3 crossing;
			if (!face->plane.IntersectsLine(a, b, crossing, true, false)) continue;
			bool inside = true;
			for (const auto& bound : theirs.faces)
			{
				// The crossing already lies on the face's plane, so being behind all the other
				// planes places it within the face.
				if (bound != face && bound->plane.DistanceToPoint(crossing) > tolerance)
				{
					inside = false;
					break;
				}
			}
			if (inside) return true;
		}
		return false;
	}

	bool Brush::IntersectsModel(const std::shared_ptr<Model>& model)
	{
		RequireHull();
		if (!model || model->lods.empty() || !model->lods[0]) return false;
		const Mat4& from = model->GetMatrix(true);
		for (const auto& mesh : model->lods[0]->meshes)
		{
			if (!mesh) continue;
			std::vector<Vec3> points(mesh->vertices.size());
			for (std::size_t n = 0; n < points.size(); ++n)
			{
				// Converted once per vertex and reused below through the primitives' vertex
				// indices.
				points[n] = TransformPoint(mesh->vertices[n].position, from, matrix);
				if (hull->ContainsPoint(points[n], 0.0f)) return true;
			}
			// Meshes of other primitive kinds are judged by their vertices alone.
			if (mesh->polygonvertices != 3) continue;
			for (uint32_t t = 0; t < mesh->CountPrimitives(); ++t)
			{
				const Vec3& a = points[mesh->GetPrimitiveVertex(t, 0)];
				const Vec3& b = points[mesh->GetPrimitiveVertex(t, 1)];
				const Vec3& c = points[mesh->GetPrimitiveVertex(t, 2)];
				if (hull->IntersectsSegment(a, b) || hull->IntersectsSegment(b, c) || hull->IntersectsSegment(c, a)) return true;
				const Triangle triangle(a, b, c);
				// A large triangle can be pierced by a corner of the brush while its own edges
				// pass clear of it. Only surfaces count: a brush floating wholly inside a closed
				// model gives false.
				for (const auto& edge : hull->edges)
				{
					const Vec3& p = hull->vertices[std::size_t(edge->a)];
					const Vec3& q = hull->vertices[std::size_t(edge->b)];
					Vec3 crossing;
					// The triangle answers for its front face only; an edge has no direction.
					if (triangle.IntersectsLine(p, q, crossing) || triangle.IntersectsLine(q, p, crossing)) return true;
				}
			}
		}
		return false;
	}
}
