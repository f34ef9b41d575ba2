/*
 * Builds and edits a mesh held as a vertex array and a flat index list with polygonvertices
 * entries per polygon. Vertices go in first and polygons after them, because an added index must
 * name an existing vertex. Edits that move vertices or change indices drop the collider, which is
 * built from both. Appending copies vertices into another mesh and shifts the indices by the
 * number of vertices it already had, while conversion builds a new mesh of the other polygon size.
 * Rotating and scaling both go through Transform, and centering through Translate.
 */
#include <algorithm>
#include <set>

#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "Mesh.h"
#include "ModelsMessages.h"

// Building and editing meshes: vertices, indices, polygons, whole-mesh edits and transforms.
namespace Orvex
{
	namespace
	{
		// Returned in place of a polygon number when a polygon is refused.
		constexpr uint32_t MeshEditingNoPrimitive = 0xFFFFFFFF;

		Vec3 MeshEditingNarrow(const dVec3& v)
		{
			return Vec3(float(v.x), float(v.y), float(v.z));
		}

		// A zero vector carries to zero: made unit length it would not be a number.
		Vec3 MeshEditingCarryNormal(const Vec3& normal, const Mat4& from, const Mat4& to)
		{
			return normal == Vec3() ? Vec3() : TransformNormal(normal, from, to);
		}

		// Both index lists are flat, so appending triangles to a quad mesh would have them read
		// back in groups of four.
		void MeshEditingRequireSameSize(const Mesh& source, const std::shared_ptr<Mesh>& target)
		{
			Assert(target != nullptr);
			if (source.polygonvertices != target->polygonvertices) RuntimeError(ModelsMessages::PolygonMismatch);
		}

		// What a transformed append carries over unchanged. Colours go too: a model collapsed into
		// one mesh would otherwise come out white.
		void MeshEditingCarryAttributes(const Vertex& from, Vertex& to)
		{
			to.color = from.color;
			to.texcoords = from.texcoords;
			to.boneweights = from.boneweights;
			std::copy(std::begin(from.boneindices), std::end(from.boneindices), to.boneindices);
			to.displacement = from.displacement;
		}
	}

	// Call this after the vertex has been appended: a count of 1 is how it knows the first vertex,
	// whose position replaces the box instead of being merged with whatever it held before.
	void Mesh::GrowBounds(const Vec3& position)
	{
		if (vertices.size() == 1)
		{
			bounds.min = position;
			bounds.max = position;
		}
		else
		{
			bounds.min = Min(bounds.min, position);
			bounds.max = Max(bounds.max, position);
		}
		bounds.Update();
	}

	uint32_t Mesh::AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v, float displacement)
	{
		ClearCollider();
		vertices.emplace_back(Vec3(x, y, z), Vec3(nx, ny, nz), Vec2(u, v), displacement);
		GrowBounds(vertices.back().position);
		Finalize();
		return uint32_t(vertices.size() - 1);
	}

	uint32_t Mesh::AddVertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords, float displacement)
	{
		return AddVertex(position.x, position.y, position.z, normal.x, normal.y, normal.z, texcoords.x, texcoords.y, displacement);
	}

	// The first vertex within 0.01 whose normal agrees is reused with its own texture coordinates;
	// the ones passed in matter only for a new vertex. A zero normal has a dot product of 0 and so
	// always adds one. The scan is linear, so building a large mesh this way takes quadratic time.
	uint32_t Mesh::FindOrAddVertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords)
	{
		for (std::size_t n = 0; n < vertices.size(); ++n)
		{
			if (vertices[n].position.DistanceToPoint(position) <= 0.01f && vertices[n].normal.Dot(normal) >= 0.99f) return uint32_t(n);
		}
		return AddVertex(position, normal, texcoords, 1.0f);
	}

	Vec3 Mesh::GetVertexPosition(uint32_t vertex)
	{
		Assert(vertex < vertices.size());
		return vertices[vertex].position;
	}

	Vec3 Mesh::GetVertexNormal(uint32_t vertex)
	{
		Assert(vertex < vertices.size());
		return vertices[vertex].normal;
	}

	Vec3 Mesh::GetVertexTangent(uint32_t vertex)
	{
		Assert(vertex < vertices.size());
		return vertices[vertex].tangent;
	}

	// One four-part field holds both sets: set 0 in x and y, set 1 in z and w.
	Vec2 Mesh::GetVertexTexCoords(uint32_t vertex, int32_t set)
	{
		Assert(vertex < vertices.size());
		if (set == 0) return vertices[vertex].texcoords.xy();
		if (set == 1) return Vec2(vertices[vertex].texcoords.z, vertices[vertex].texcoords.w);
		RuntimeError(ModelsMessages::TexCoordSetOutOfRange);
	}

	// The bounds are left as they were, so a caller that moves vertices has to call UpdateBounds
	// afterwards.
	void Mesh::SetVertexPosition(uint32_t vertex, float x, float y, float z)
	{
		Assert(vertex < vertices.size());
		vertices[vertex].position = Vec3(x, y, z);
		ClearCollider();
		Finalize();
	}

	void Mesh::SetVertexPosition(uint32_t vertex, const Vec3& position)
	{
		SetVertexPosition(vertex, position.x, position.y, position.z);
	}

	void Mesh::SetVertexNormal(uint32_t vertex, float x, float y, float z)
	{
		Assert(vertex < vertices.size());
		vertices[vertex].normal = Vec3(x, y, z);
		Finalize();
	}

	void Mesh::SetVertexNormal(uint32_t vertex, const Vec3& normal)
	{
		SetVertexNormal(vertex, normal.x, normal.y, normal.z);
	}

	// Writes set 0 only; the second set in z and w is kept.
	void Mesh::SetVertexTexCoords(uint32_t vertex, float u, float v)
	{
		Assert(vertex < vertices.size());
		vertices[vertex].texcoords.x = u;
		vertices[vertex].texcoords.y = v;
	}

	void Mesh::SetVertexTexCoords(uint32_t vertex, const Vec2& texcoords)
	{
		SetVertexTexCoords(vertex, texcoords.x, texcoords.y);
	}

	// A shorter array replaces the leading vertices and leaves the rest alone. The vertex count
	// stays the same, so existing indices remain in range.
	void Mesh::SetVertices(const std::vector<Vertex>& values)
	{
		if (values.size() > vertices.size()) RuntimeError(ModelsMessages::VertexArrayTooBig);
		std::copy(values.begin(), values.end(), vertices.begin());
		ClearCollider();
		UpdateBounds();
		Finalize();
	}

	// Adds a bare index without a polygon record; AddCheckedPrimitive is what brings the records
	// up to date.
	uint32_t Mesh::AddIndice(uint32_t vertex)
	{
		Assert(vertex < vertices.size());
		ClearCollider();
		indices.push_back(vertex);
		return uint32_t(indices.size() - 1);
	}

	// A wrong corner count is an error, while a repeated corner is only reported and leaves the
	// mesh as it was. Callers must therefore compare the result with 0xFFFFFFFF before using it as
	// a polygon number.
	uint32_t Mesh::AddCheckedPrimitive(const uint32_t* corners, int32_t count, int32_t attributes)
	{
		if (polygonvertices != count) RuntimeError(ModelsMessages::WrongPolygonIndices);
		for (int32_t a = 0; a < count; ++a)
		{
			for (int32_t b = a + 1; b < count; ++b)
			{
				if (corners[a] == corners[b])
				{
					Print(ModelsMessages::SameVertexRepeated);
					return MeshEditingNoPrimitive;
				}
			}
		}
		// Every corner is checked before the first is added, so a bad one leaves no stray indices.
		for (int32_t a = 0; a < count; ++a) Assert(corners[a] < vertices.size());
		for (int32_t a = 0; a < count; ++a) AddIndice(corners[a]);
		// Indices added by AppendTo or AddIndice have no records yet, so this may add several at
		// once; only the last one gets the attributes.
		primitives.resize(CountPrimitives());
		primitives.back().attributes = attributes;
		Finalize();
		return CountPrimitives() - 1;
	}

	uint32_t Mesh::AddPrimitive(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int32_t attributes)
	{
		const uint32_t corners[] = {a, b, c, d};
		return AddCheckedPrimitive(corners, 4, attributes);
	}

	uint32_t Mesh::AddPrimitive(uint32_t a, uint32_t b, uint32_t c, int32_t attributes)
	{
		const uint32_t corners[] = {a, b, c};
		return AddCheckedPrimitive(corners, 3, attributes);
	}

	uint32_t Mesh::AddPrimitive(uint32_t a, uint32_t b, int32_t attributes)
	{
		const uint32_t corners[] = {a, b};
		return AddCheckedPrimitive(corners, 2, attributes);
	}

	uint32_t Mesh::GetPrimitiveVertex(uint32_t primitive, int32_t corner) const
	{
		// Corner 1 of polygon 2 in a quad mesh is at 2 * 4 + 1 = 9. Widening before the
		// multiplication keeps large polygon numbers from wrapping at 32 bits.
		const std::size_t position = std::size_t(primitive) * std::size_t(polygonvertices) + std::size_t(corner);
		// Checking the position alone is not enough: corner 5 of quad 0 would land inside quad 1.
		Assert(corner >= 0 && corner < polygonvertices && position < indices.size());
		return indices[position];
	}

	void Mesh::SetIndice(uint32_t position, uint32_t value)
	{
		Assert(position < indices.size());
		Assert(value < vertices.size());
		ClearCollider();
		indices[position] = value;
	}

	void Mesh::SetPrimitiveVertex(uint32_t primitive, int32_t corner, uint32_t vertex)
	{
		Assert(corner >= 0 && corner < polygonvertices);
		SetIndice(uint32_t(std::size_t(primitive) * std::size_t(polygonvertices) + std::size_t(corner)), vertex);
	}

	void Mesh::SetPrimitiveAttributes(uint32_t primitive, int32_t value)
	{
		// The limit is the number of records, which can be lower than the number of polygons after
		// an append.
		Assert(primitive < primitives.size());
		primitives[primitive].attributes = value;
	}

	int32_t Mesh::GetPrimitiveAttributes(uint32_t primitive)
	{
		Assert(primitive < primitives.size());
		return primitives[primitive].attributes;
	}

	// Unlike SetVertices, this clears what a shorter array leaves over: 3 values for 6 indices
	// turn the second triangle into 0, 0, 0. The length of the list does not change. The values
	// are checked before the copy, so a bad one leaves the list untouched.
	void Mesh::SetIndices(const std::vector<uint32_t>& values)
	{
		if (values.size() > indices.size()) RuntimeError(ModelsMessages::IndiceArrayTooBig);
		for (uint32_t value : values) Assert(value < vertices.size());
		std::copy(values.begin(), values.end(), indices.begin());
		std::fill(indices.begin() + std::ptrdiff_t(values.size()), indices.end(), 0u);
		ClearCollider();
		Finalize();
	}

	// Swapping corners 0 and 2 reverses the winding of both sizes: a quad 0, 1, 2, 3 becomes 2, 1,
	// 0, 3, the same ring walked backwards. The normals are negated to stay on the side the
	// polygons now face.
	void Mesh::Flip()
	{
		const uint32_t count = CountPrimitives();
		for (uint32_t p = 0; p < count; ++p)
		{
			Assert(polygonvertices > 2);
			const uint32_t first = GetPrimitiveVertex(p, 0);
			SetPrimitiveVertex(p, 0, GetPrimitiveVertex(p, 2));
			SetPrimitiveVertex(p, 2, first);
		}
		for (Vertex& vertex : vertices) vertex.normal = -vertex.normal;
		ClearCollider();
	}

	// Handles triangles to quads and quads to triangles; any other request, the current size
	// included, returns null. Triangles are paired strictly in list order, first with second,
	// third with fourth, so a pair that does not share exactly two corners is left out, as is an
	// odd last triangle.
	std::shared_ptr<Mesh> Mesh::ConvertPolygons(int32_t polygonsize)
	{
		std::shared_ptr<Mesh> result;
		if (polygonvertices == 3 && polygonsize == 4)
		{
			result = CreateMesh(4, {}, {});
			const uint32_t pairs = CountPrimitives() / 2;
			for (uint32_t r = 0; r < pairs; ++r)
			{
				// These point into this mesh's index list, which stays put because only the result
				// grows.
				const uint32_t* first = &indices[std::size_t(r) * 6];
				const uint32_t* second = first + 3;
				const std::set<uint32_t> distinct{first[0], first[1], first[2], second[0], second[1], second[2]};
				int32_t matches = 0;
				for (int a = 0; a < 3; ++a)
				{
					for (int b = 0; b < 3; ++b) matches += first[a] == second[b] ? 1 : 0;
				}
				if (distinct.size() != 4 || matches != 2) continue;
				// The first triangle turned so its own corner comes first: (own, x, y); the
				// diagonal is x-y, and the quad (own, y, other's own, x) splits back into
				// (own, x, y) and (y, x, other's own), facing as the triangles did.
				int32_t turn = 0;
				while (turn < 2 && std::find(second, second + 3, first[turn]) != second + 3) ++turn;
				// Triangles 0, 1, 2 and 2, 1, 3 give own = 0, x = 1, y = 2 and other = 3. The
				// copies are stored in the order 0, 1, 3, 2, so the quad 0, 2, 3, 1 gets the
				// indices base + 0, 3, 2, 1.
				const uint32_t own = first[turn], x = first[(turn + 1) % 3], y = first[(turn + 2) % 3];
				uint32_t other = 0;
				for (int b = 0; b < 3; ++b)
				{
					if (second[b] != x && second[b] != y) other = second[b];
				}
				const uint32_t q0 = std::min(own, other), q1 = std::max(own, other), s0 = std::min(x, y), s1 = std::max(x, y);
				// The copies keep the order q0, s0, q1, s1.
				const uint32_t base = result->CountVertices();
				auto copied = [&](uint32_t vertex)
				{
					return base + (vertex == q0 ? 0u : vertex == s0 ? 1u : vertex == q1 ? 2u : 3u);
				};
				// Each quad gets four vertices of its own, so neighbouring quads do not share any
				// in the result.
				for (uint32_t vertex : {q0, s0, q1, s1}) result->vertices.push_back(vertices[vertex]);
				result->AddPrimitive(copied(own), copied(y), copied(other), copied(x), 0);
			}
			result->UpdateBounds();
			result->Finalize();
		}
		else if (polygonvertices == 4 && polygonsize == 3)
		{
			result = CreateMesh(3, {}, {});
			result->vertices = vertices;
			result->indices.reserve(std::size_t(CountPrimitives()) * 6);
			const uint32_t count = CountPrimitives();
			for (uint32_t p = 0; p < count; ++p)
			{
				const uint32_t* quad = &indices[std::size_t(p) * 4];
				// The split runs along corners 0 and 2, and both halves reverse the quad's order
				// to keep its facing. If a quad repeats a corner, AddPrimitive refuses the half
				// that would contain it twice.
				result->AddPrimitive(quad[0], quad[2], quad[1], 0);
				result->AddPrimitive(quad[2], quad[0], quad[3], 0);
			}
		}
		if (!result) return nullptr;
		result->bounds = bounds;
		result->Finalize();
		return result;
	}

	// The target must be a different mesh, since growing a list while reading from it would
	// invalidate the iterators. Polygon attributes are not carried over.
	void Mesh::AppendTo(std::shared_ptr<Mesh> target)
	{
		MeshEditingRequireSameSize(*this, target);
		// Read before any vertex is added: with 10 vertices already in the target, index 3 becomes
		// 13.
		const uint32_t base = target->CountVertices();
		target->vertices.insert(target->vertices.end(), vertices.begin(), vertices.end());
		for (uint32_t index : indices) target->indices.push_back(index + base);
		target->bounds.Merge(bounds);
		target->ClearCollider();
		target->Finalize();
	}

	void Mesh::AppendTo(std::shared_ptr<Mesh> target, const Mat4& from, const Mat4& to)
	{
		MeshEditingRequireSameSize(*this, target);
		const uint32_t base = target->CountVertices();
		if (from == to)
		{
			target->vertices.insert(target->vertices.end(), vertices.begin(), vertices.end());
		}
		else
		{
			for (const Vertex& vertex : vertices)
			{
				const Vec3 p = TransformPoint(vertex.position, from, to);
				const uint32_t added = target->AddVertex(p, MeshEditingCarryNormal(vertex.normal, from, to), Vec2(), 1.0f);
				// Taken only after AddVertex returns, because growing the array can move its
				// contents. The placeholder texture coordinates and displacement passed to it are
				// overwritten below.
				Vertex& copy = target->vertices[added];
				copy.tangent = MeshEditingCarryNormal(vertex.tangent, from, to);
				copy.bitangent = MeshEditingCarryNormal(vertex.bitangent, from, to);
				MeshEditingCarryAttributes(vertex, copy);
			}
		}
		for (uint32_t index : indices) target->indices.push_back(index + base);
		target->ClearCollider();
	}

	void Mesh::AppendTo(std::shared_ptr<Mesh> target, const Mat4& from)
	{
		MeshEditingRequireSameSize(*this, target);
		const uint32_t base = target->CountVertices();
		for (const Vertex& vertex : vertices)
		{
			// Starting from a full copy keeps the fields that are not transformed, without naming
			// them one by one.
			Vertex copy = vertex;
			copy.position = TransformPoint(vertex.position, from, IdentityMat4);
			copy.normal = MeshEditingCarryNormal(vertex.normal, from, IdentityMat4);
			copy.tangent = MeshEditingCarryNormal(vertex.tangent, from, IdentityMat4);
			copy.bitangent = MeshEditingCarryNormal(vertex.bitangent, from, IdentityMat4);
			target->vertices.push_back(copy);
			target->GrowBounds(copy.position);
		}
		for (uint32_t index : indices) target->AddIndice(index + base);
		target->ClearCollider();
		target->Finalize();
	}

	void Mesh::AppendTo(std::shared_ptr<Mesh> target, const dMat4& from, const dMat4& to)
	{
		MeshEditingRequireSameSize(*this, target);
		const uint32_t base = target->CountVertices();
		if (from == to)
		{
			target->vertices.insert(target->vertices.end(), vertices.begin(), vertices.end());
		}
		else
		{
			for (const Vertex& vertex : vertices)
			{
				// The matrix work is done in double and rounded to float once at the end, which
				// preserves detail when the matrices hold large offsets.
				const dVec3 p = TransformPoint(dVec3(vertex.position), from, to);
				const dVec3 n = TransformVector(dVec3(vertex.normal), from, to).Normalize();
				const uint32_t added = target->AddVertex(MeshEditingNarrow(p), MeshEditingNarrow(n), Vec2(), 1.0f);
				Vertex& copy = target->vertices[added];
				copy.tangent = MeshEditingNarrow(TransformVector(dVec3(vertex.tangent).Normalize(), from, to));
				copy.bitangent = MeshEditingNarrow(TransformVector(dVec3(vertex.bitangent).Normalize(), from, to));
				MeshEditingCarryAttributes(vertex, copy);
			}
		}
		for (uint32_t index : indices) target->indices.push_back(index + base);
		target->ClearCollider();
	}

	void Mesh::AppendTo(std::shared_ptr<Mesh> target, const dMat4& from)
	{
		AppendTo(std::move(target), from, dMat4());
	}

	void Mesh::Translate(float x, float y, float z)
	{
		const Vec3 offset(x, y, z);
		for (Vertex& vertex : vertices) vertex.position += offset;
		bounds.min += offset;
		bounds.max += offset;
		// The center is moved by hand because the box is shifted rather than recomputed.
		bounds.center += offset;
		ClearCollider();
		Finalize();
	}

	void Mesh::Transform(const Mat4& matrix)
	{
		for (std::size_t n = 0; n < vertices.size(); ++n)
		{
			Vertex& vertex = vertices[n];
			vertex.position = TransformPoint(vertex.position, matrix, IdentityMat4);
			vertex.normal = TransformVector(vertex.normal, matrix, IdentityMat4);
			vertex.tangent = TransformVector(vertex.tangent, matrix, IdentityMat4);
			vertex.bitangent = TransformVector(vertex.bitangent, matrix, IdentityMat4);
			// The first vertex restarts the box, so nothing of the old extent survives. An empty
			// mesh keeps its old minimum and maximum.
			bounds.min = n == 0 ? vertex.position : Min(bounds.min, vertex.position);
			bounds.max = n == 0 ? vertex.position : Max(bounds.max, vertex.position);
		}
		bounds.Update();
		ClearCollider();
		Finalize();
	}

	// Turns about the mesh's origin, not the middle of its box; call Center first if that is
	// wanted.
	void Mesh::Rotate(float pitch, float yaw, float roll)
	{
		Mat4 matrix;
		matrix.SetRotation(pitch, yaw, roll);
		Transform(matrix);
	}

	void Mesh::Scale(float x, float y, float z)
	{
		Mat4 matrix;
		matrix.MakeScale(Vec3(x, y, z));
		Transform(matrix);
	}

	void Mesh::Center(bool x, bool y, bool z)
	{
		bounds.Update();
		// Translate moves the center along with the box, so each axis can be shifted on its own
		// without disturbing the next one. A center at x = 4 is moved by -4 and ends at 0.
		if (x) Translate(-bounds.center.x, 0.0f, 0.0f);
		if (y) Translate(0.0f, -bounds.center.y, 0.0f);
		if (z) Translate(0.0f, 0.0f, -bounds.center.z);
		bounds.Update();
	}
}
