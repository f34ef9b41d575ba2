/*
 * Works out vertex normals, tangents, displacement weights and polygon attribute bits from the
 * vertices and the index list, and answers questions about how polygons bend. GetPrimitiveNormal
 * supplies the face normals that the normal update, the flatness test and the curvature tests
 * share. UpdateEdgeFlags flags creases, spreads seams from them across split vertices, fills
 * seamnormal and then flags flat polygons from it. Update covers bounds, tangents and displacement
 * only, so normals and edge flags need their own calls, with the normals settled before the edge
 * flags.
 */
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>

#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Math/TriangleAlgorithms.h"
#include "Mesh.h"

// Data computed from a mesh's geometry: face and vertex normals, tangents, displacement weights
// and the crease and seam analysis of the polygon records.
namespace Orvex
{
	namespace
	{
		// A vector shorter than this counts as unset.
		constexpr float MeshDerivedSetLength = 0.01f;
		// The first bit above the four side bits 1, 2, 4 and 8, so it can share the attributes
		// field with them.
		constexpr int32_t MeshDerivedFlatBit = 16;
		// Step B marks seams with its own corner bits: corners 1 and 3 are swapped against creases.
		constexpr std::array<int32_t, 4> MeshDerivedSeamBits = {1, 8, 4, 2};

		// (polygon, lower vertex, higher vertex)
		using MeshDerivedEdge = std::tuple<uint32_t, uint32_t, uint32_t>;

		// Sorting the two vertices makes the key independent of direction: vertices 7 and 4 of
		// polygon 2 give (2, 4, 7). The polygon is part of the key because each side of a shared
		// edge is flagged on its own.
		MeshDerivedEdge MeshDerivedKey(uint32_t primitive, uint32_t a, uint32_t b)
		{
			return {primitive, std::min(a, b), std::max(a, b)};
		}

		bool MeshDerivedIsSet(const Vec3& v)
		{
			return v.Length() >= MeshDerivedSetLength;
		}

		// During UpdateEdgeFlags the answer changes as seam normals are filled in, so the order of
		// reads and writes there matters.
		Vec3 MeshDerivedEffectiveNormal(const Vertex& v)
		{
			return MeshDerivedIsSet(v.seamnormal) ? v.seamnormal : v.normal;
		}

		// dot((e x na) x (-nb), e): 1 when both normals are perpendicular to the edge and agree.
		float MeshDerivedEdgeBend(const Vec3& pa, const Vec3& pb, const Vec3& na, const Vec3& nb)
		{
			const Vec3 e = (pa - pb).Normalize();
			// This equals dot(na, nb) minus dot(e, na) * dot(e, nb), so a lean along the edge
			// lowers it as well: two equal unit normals leaning 45 degrees along the edge give 1 -
			// 0.5 = 0.5.
			return e.Cross(na).Cross(-nb).Dot(e);
		}

		// A triangle's normal as Triangle gives it, without building its plane and box.
		struct MeshDerivedCorners
		{
			Vec3 vertices[3];
		};

		Vec3 MeshDerivedFaceNormal(const Vec3& a, const Vec3& b, const Vec3& c)
		{
			return Core::Triangles::Normal<MeshDerivedCorners, Vec3>(MeshDerivedCorners{{a, b, c}});
		}

		bool MeshDerivedNear(const Vec3& a, const Vec3& b, float threshold)
		{
			return (a - b).Length() < threshold;
		}
	}

	// The triangle argument counts for quads only, which are split here along corners 1 and 3.
	// Quads list their corners the opposite way round from triangles, hence 0, 3, 1 rather than 0,
	// 1, 3. An unknown half or polygon size gives a zero vector.
	Vec3 Mesh::GetPrimitiveNormal(uint32_t primitive, int32_t triangle)
	{
		const auto position = [&](int32_t corner) { return vertices[GetPrimitiveVertex(primitive, corner)].position; };
		switch (polygonvertices)
		{
		case 2:
			return (position(0) - position(1)).Normalize();
		case 3:
			return MeshDerivedFaceNormal(position(0), position(1), position(2));
		case 4:
			if (triangle == 0) return MeshDerivedFaceNormal(position(0), position(3), position(1));
			if (triangle == 1) return MeshDerivedFaceNormal(position(1), position(3), position(2));
			return Vec3();
		default:
			return Vec3();
		}
	}

	std::vector<Vec3> Mesh::SumFaceNormals()
	{
		std::vector<Vec3> sums(vertices.size());
		const uint32_t count = CountPrimitives();
		for (uint32_t p = 0; p < count; ++p)
		{
			// A quad contributes the normal of its first half only. Sums are kept by vertex index,
			// so split vertices at the same place do not share them.
			const Vec3 face = GetPrimitiveNormal(p, 0);
			for (int32_t c = 0; c < polygonvertices; ++c) sums[GetPrimitiveVertex(p, c)] += face;
		}
		return sums;
	}

	void Mesh::UpdateNormals()
	{
		if (polygonvertices < 3) return;
		const std::vector<Vec3> sums = SumFaceNormals();
		// The old normal takes part in the sum, so repeated calls keep turning it towards the
		// faces: (0, 0, 1) with one face normal (1, 0, 0) gives about (0.71, 0, 0.71), and a
		// second call (0.92, 0, 0.38).
		for (size_t v = 0; v < vertices.size(); ++v) vertices[v].normal = (vertices[v].normal + sums[v]).Normalize();
		Finalize();
	}

	// The first polygon with a usable texture mapping that reaches a vertex decides its tangent,
	// so the result depends on polygon order. A polygon that is skipped marks nothing as written,
	// which leaves its vertices open to later ones; a vertex that no polygon serves keeps its old
	// tangent.
	bool Mesh::UpdateTangents()
	{
		if (polygonvertices < 3) return false;
		std::vector<bool> written(vertices.size(), false);
		const uint32_t count = CountPrimitives();
		for (uint32_t p = 0; p < count; ++p)
		{
			uint32_t corners[4];
			bool allwritten = true;
			for (int32_t c = 0; c < polygonvertices; ++c)
			{
				corners[c] = GetPrimitiveVertex(p, c);
				allwritten = allwritten && written[corners[c]];
			}
			const uint32_t u = corners[0], h = corners[1], m = corners[2];
			if (allwritten || u == h || h == m || u == m) continue;

			const Vertex &vu = vertices[u], &vh = vertices[h], &vm = vertices[m];
			const Vec3 e1 = vh.position - vu.position, e2 = vm.position - vu.position;
			const float ds1 = vh.texcoords.x - vu.texcoords.x, dr1 = vh.texcoords.y - vu.texcoords.y;
			const float ds2 = vm.texcoords.x - vu.texcoords.x, dr2 = vm.texcoords.y - vu.texcoords.y;
			const float det = dr2 * ds1 - dr1 * ds2;
			// A zero determinant means the texture coordinates span no area, so they give no
			// direction.
			if (det == 0.0f) continue;

			// Only the sign matters: both vectors are made unit length.
			const float sign = Sign(1.0f / det);
			// The tangent follows growing u. With e1 = (1, 0, 0), e2 = (0, 1, 0), ds1 = 1 and dr2
			// = 1 it is (1, 0, 0); mirrored with ds1 = -1, the sign turns it to (-1, 0, 0).
			Vec3 tangent = (e1 * dr2 - e2 * dr1) * sign;
			Vec3 bitangent = (e2 * ds1 - e1 * ds2) * sign;
			if (tangent.Length() == 0.0f || bitangent.Length() == 0.0f) continue;
			tangent = tangent.Normalize();

			for (int32_t c = 0; c < polygonvertices; ++c)
			{
				if (written[corners[c]]) continue;
				written[corners[c]] = true;
				vertices[corners[c]].tangent = tangent;
			}
		}
		Finalize();
		return true;
	}

	// A vertex gets weight 1 when at least one of its edges is used twice, else 0. Triangles 0, 1,
	// 2 and 2, 1, 3 share edge 1-2, so vertices 1 and 2 get 1 while 0 and 3 stay at 0. Edges are
	// matched by index, so a split edge counts as open.
	void Mesh::UpdateDisplacement()
	{
		for (Vertex& v : vertices) v.displacement = 0.0f;
		const uint32_t count = CountPrimitives();
		if (count == 0) return;
		Assert(polygonvertices > 2);

		std::map<std::pair<uint32_t, uint32_t>, int32_t> uses;
		for (uint32_t p = 0; p < count; ++p)
		{
			for (int32_t c = 0; c < polygonvertices; ++c)
			{
				const uint32_t a = GetPrimitiveVertex(p, c), b = GetPrimitiveVertex(p, (c + 1) % polygonvertices);
				++uses[{std::min(a, b), std::max(a, b)}];
			}
		}
		for (const auto& [edge, used] : uses)
		{
			if (used < 2) continue;
			vertices[edge.first].displacement = 1.0f;
			vertices[edge.second].displacement = 1.0f;
		}
	}

	void Mesh::Update()
	{
		UpdateBounds();
		UpdateTangents();
		UpdateDisplacement();
		Finalize();
	}

	// The threshold serves both as slack on dot products and as a distance between positions: 0.01
	// asks for a dot product of 0.99 and points less than 0.01 apart. Attribute bits are only
	// added here, so flags from an earlier call remain.
	void Mesh::UpdateEdgeFlags(float threshold)
	{
		if (polygonvertices != 3 && polygonvertices != 4) return;
		const uint32_t count = CountPrimitives();
		if (primitives.size() < count) primitives.resize(count);
		// Clearing first makes the crease test below run on the plain normals instead of the
		// results of an earlier call.
		for (Vertex& v : vertices) v.seamnormal = Vec3();

		// Creases: edges across which the normals bend.
		std::set<MeshDerivedEdge> marked;
		for (uint32_t p = 0; p < count; ++p)
		{
			for (int32_t c = 0; c < polygonvertices; ++c)
			{
				const uint32_t j = GetPrimitiveVertex(p, c), k = GetPrimitiveVertex(p, (c + 1) % polygonvertices);
				const MeshDerivedEdge key = MeshDerivedKey(p, j, k);
				if (marked.count(key)) continue;
				const Vertex &vj = vertices[j], &vk = vertices[k];
				const bool smooth = vj.normal.Dot(vk.normal) >= 1.0f - threshold &&
					MeshDerivedEdgeBend(vj.position, vk.position, MeshDerivedEffectiveNormal(vj), MeshDerivedEffectiveNormal(vk)) >= 1.0f - threshold;
				if (smooth) continue;
				marked.insert(key);
				primitives[p].attributes |= 1 << c;
			}
		}
		const std::set<MeshDerivedEdge> creases = marked;

		// Seams: unmarked edges lying on a marked edge of another polygon through split vertices,
		// spreading pass by pass until nothing new is found. Each pairing keeps the vertices
		// matching the lower and the higher vertex of the edge.
		std::map<MeshDerivedEdge, std::pair<uint32_t, uint32_t>> pairings;
		for (;;)
		{
			// New seams are gathered apart and merged after the pass, because marked is being
			// iterated inside it. Each further pass needs at least one new edge, and the edges are
			// finite, so the loop ends.
			std::set<MeshDerivedEdge> found;
			for (uint32_t l = 0; l < count; ++l)
			{
				for (int32_t c = 0; c < polygonvertices; ++c)
				{
					const uint32_t m = GetPrimitiveVertex(l, c), n = GetPrimitiveVertex(l, (c + 1) % polygonvertices);
					const MeshDerivedEdge key = MeshDerivedKey(l, m, n);
					if (creases.count(key) || marked.count(key)) continue;
					const Vec3 pm = vertices[m].position, pn = vertices[n].position;
					for (const auto& [other, a, b] : marked)
					{
						// Edges that share a vertex index are already joined, so only edges built
						// from separate vertices can pair up.
						if (other == l || a == m || a == n || b == m || b == n) continue;
						const Vec3 pa = vertices[a].position, pb = vertices[b].position;
						uint32_t matchm, matchn;
						if (MeshDerivedNear(pm, pa, threshold) && MeshDerivedNear(pn, pb, threshold))
						{
							matchm = a;
							matchn = b;
						}
						else if (MeshDerivedNear(pn, pa, threshold) && MeshDerivedNear(pm, pb, threshold))
						{
							matchm = b;
							matchn = a;
						}
						else continue;

						if (!MeshDerivedIsSet(vertices[m].seamnormal)) vertices[m].seamnormal = MeshDerivedEffectiveNormal(vertices[matchm]);
						if (!MeshDerivedIsSet(vertices[n].seamnormal)) vertices[n].seamnormal = MeshDerivedEffectiveNormal(vertices[matchn]);
						primitives[l].attributes |= MeshDerivedSeamBits[c];
						found.insert(key);
						// The key is sorted, so the matches must be too: for m = 7 and n = 4 the
						// key holds 4 then 7, and the pair holds matchn then matchm. A later match
						// replaces an earlier one.
						pairings[key] = m < n ? std::make_pair(matchm, matchn) : std::make_pair(matchn, matchm);
					}
				}
			}
			if (found.empty()) break;
			marked.insert(found.begin(), found.end());
		}

		// During the passes a vertex kept the first seam normal it was given; this takes the
		// normals again now that the spreading is over.
		for (const auto& [key, match] : pairings)
		{
			vertices[std::get<1>(key)].seamnormal = MeshDerivedEffectiveNormal(vertices[match.first]);
			vertices[std::get<2>(key)].seamnormal = MeshDerivedEffectiveNormal(vertices[match.second]);
		}
		for (Vertex& v : vertices)
		{
			if (!MeshDerivedIsSet(v.seamnormal)) v.seamnormal = v.normal;
		}
		// Has to come last, since IsFlatShaded reads the seam normals filled in above.
		for (uint32_t p = 0; p < count; ++p)
		{
			if (IsFlatShaded(p)) primitives[p].attributes |= MeshDerivedFlatBit;
		}
	}

	// Averages the longest side of each group of three indices, not every side: a 3-4-5 triangle
	// adds 5.
	float Mesh::GetAverageEdgeLength()
	{
		const size_t groups = indices.size() / 3;
		if (groups == 0) return 0.0f;
		double sum = 0.0;
		for (size_t g = 0; g < groups; ++g)
		{
			const Vec3 a = vertices[indices[g * 3]].position, b = vertices[indices[g * 3 + 1]].position, c = vertices[indices[g * 3 + 2]].position;
			sum += std::max({(a - b).Length(), (b - c).Length(), (c - a).Length()});
		}
		return float(sum / double(groups));
	}

	// The same bend test as in UpdateEdgeFlags, except that the threshold also decides whether a
	// seam normal counts as set. Once seam normals are filled in they are used here, so the answer
	// can differ from the crease flags.
	bool Mesh::IsCreaseEdge(uint32_t a, uint32_t b, float threshold)
	{
		const Vertex &va = vertices[a], &vb = vertices[b];
		if (va.normal.Dot(vb.normal) < 1.0f - threshold) return true;
		const Vec3 na = va.seamnormal.Length() >= threshold ? va.seamnormal : va.normal;
		const Vec3 nb = vb.seamnormal.Length() >= threshold ? vb.seamnormal : vb.normal;
		return MeshDerivedEdgeBend(va.position, vb.position, na, nb) < 1.0f - threshold;
	}

	// Compares the plain vertex normals, not the seam normals, with the face. Equality counts as
	// curved, so a threshold of 0 reports even a perfect match.
	bool Mesh::IsCurvedPrimitive(uint32_t primitive, float threshold)
	{
		if (polygonvertices < 3) return false;
		const Vec3 face = GetPrimitiveNormal(primitive, 0);
		for (int32_t c = 0; c < polygonvertices; ++c)
		{
			if (vertices[GetPrimitiveVertex(primitive, c)].normal.Dot(face) <= 1.0f - threshold) return true;
		}
		if (polygonvertices == 4)
		{
			const Vec3 second = GetPrimitiveNormal(primitive, 1);
			if (second != face && second.Dot(face) <= 1.0f - threshold) return true;
		}
		return false;
	}

	// A dot product of 0.99 allows about 8 degrees between unit vectors, both between the halves
	// of a quad and between each corner and the face.
	bool Mesh::IsFlatShaded(uint32_t primitive)
	{
		if (polygonvertices < 3) return false;
		const Vec3 face = GetPrimitiveNormal(primitive, 0);
		if (polygonvertices == 4 && face.Dot(GetPrimitiveNormal(primitive, 1)) < 0.99f) return false;
		for (int32_t c = 0; c < polygonvertices; ++c)
		{
			if (MeshDerivedEffectiveNormal(vertices[GetPrimitiveVertex(primitive, c)]).Dot(face) < 0.99f) return false;
		}
		return true;
	}

	bool Mesh::TouchesCurvedPrimitive(uint32_t vertex, float threshold)
	{
		const Vertex& v = vertices[vertex];
		const uint32_t count = CountPrimitives();
		for (uint32_t p = 0; p < count; ++p)
		{
			bool touches = false;
			for (int32_t c = 0; c < polygonvertices && !touches; ++c)
			{
				const uint32_t w = GetPrimitiveVertex(p, c);
				const Vertex& vw = vertices[w];
				const Vec3 d = vw.position - v.position;
				// A split copy of the vertex counts as the same one if it lies within the
				// threshold and its normal agrees. Comparing squared lengths avoids a square root
				// in a scan over every polygon.
				touches = w == vertex || (d.Dot(d) <= threshold * threshold && v.normal.Dot(vw.normal) >= 1.0f - threshold);
			}
			if (touches && IsCurvedPrimitive(p, threshold)) return true;
		}
		return false;
	}
}
