/*
 * Keeps a convex polygon as indices into its hull's vertices and turns its mapping planes into
 * texture coordinates. AddVertex fills the corner list and the reverse vertex map; UpdatePlane,
 * Orient and BuildMesh then work from those, and BuildMesh ends in UpdateTexCoords. The hull is
 * held weakly, so methods that need it lock it first and raise when it is gone. A face's vertices
 * can live in three meshes: its own, the hull's mesh of shown faces at meshoffset, and a material
 * mesh at groupoffset. Edits to a corner have to reach the copies that exist.
 */
#include "Face.h"

#include <algorithm>
#include <cmath>

#include "../Assets/Material.h"
#include "../Files/Print.h"
#include "../Math/ConvexHull.h"
#include "../Math/Mat4.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Models/Mesh.h"
#include "SceneObjectsMessages.h"

namespace Orvex
{
	namespace
	{
		// The face's mapping axes turned by the rotation in degrees: U' = cU + sV, V' = -sU + cV on
		// the normals; the d terms stay.
		void FaceRotateMapping(Plane& u, Plane& v, float degrees)
		{
			const float c = Cos(degrees);
			const float s = Sin(degrees);
			// Both normals are read before either plane is overwritten, since each result mixes
			// the two. At 90 degrees U takes V's normal and V takes U's negated.
			const Vec3 a = u.GetNormal();
			const Vec3 b = v.GetNormal();
			const Vec3 ru = a * c + b * s;
			const Vec3 rv = a * -s + b * c;
			u = Plane(ru.x, ru.y, ru.z, u.d);
			v = Plane(rv.x, rv.y, rv.z, v.d);
		}

		// Divides d along with the normal, so the whole coordinate shrinks: by 2, a value of 4
		// becomes 2. An offset that must not be scaled therefore has to be added afterwards.
		Plane FaceDividePlane(const Plane& plane, float by)
		{
			return Plane(plane.x / by, plane.y / by, plane.z / by, plane.d / by);
		}
	}

	std::shared_ptr<Core::ConvexHull> Face::LockHull() const
	{
		// The returned pointer keeps the hull alive for as long as the caller works on it.
		auto owner = hull.lock();
		if (!owner) RuntimeError(SceneObjectsMessages::AssertFailed);
		return owner;
	}

	void Face::SetMaterial(const std::shared_ptr<Material>& value)
	{
		// Setting the same material again returns here, which spares the hull a rebuild of its
		// material meshes.
		if (value == material) return;
		material = value;
		if (mesh) mesh->SetMaterial(value);
		// Locked without raising, so a face whose hull is gone can still change its material.
		if (const auto owner = hull.lock()) owner->ClearMaterialMeshes();
	}

	std::shared_ptr<Material> Face::GetMaterial() const
	{
		return material;
	}

	std::shared_ptr<Face> Face::Copy() const
	{
		auto copy = std::make_shared<Face>();
		copy->plane = plane;
		copy->vertexmap = vertexmap;
		copy->corners = corners;
		copy->mappinginitialised = mappinginitialised;
		copy->mappingU = mappingU;
		copy->mappingV = mappingV;
		copy->baseU = baseU;
		copy->baseV = baseV;
		copy->textureoffset = textureoffset;
		copy->texturescale = texturescale;
		copy->texturerotation = texturerotation;
		// The copy points at the same hull but is not put in its face list, so GetIndex, which
		// compares addresses, does not find it there.
		copy->hull = hull;
		copy->groupindex = groupindex;
		copy->groupoffset = groupoffset;
		copy->meshoffset = meshoffset;
		copy->group = group;
		copy->visible = visible;
		copy->storedtexcoords = storedtexcoords;
		// Set directly: through SetMaterial the copy, still linked to this face's hull, would make
		// that hull drop its material meshes.
		copy->material = material;
		if (mesh) copy->mesh = mesh->Copy();
		return copy;
	}

	void* Face::GetUserPointer(int32_t index) const
	{
		if (index < 0 || index > 1) RuntimeError(SceneObjectsMessages::AssertFailed);
		return userpointers[index];
	}

	void Face::Reserved() {}

	Vec2 Face::GetTexCoords(int32_t corner, uint32_t set) const
	{
		if (set > 1) RuntimeError(SceneObjectsMessages::IndexOutOfRange);
		// A corner number is also a vertex number in the face mesh, because BuildMesh adds one
		// vertex per corner in order. The mesh is tested first, as the last test reads it.
		if (!mesh || corner < 0 || corner >= int32_t(mesh->CountVertices())) RuntimeError(SceneObjectsMessages::AssertFailed);
		return mesh->GetVertexTexCoords(uint32_t(corner), int32_t(set));
	}

	void Face::SetTexCoords(int32_t corner, float u, float v, uint32_t set)
	{
		if (set > 1) RuntimeError(SceneObjectsMessages::IndexOutOfRange);
		if (!mesh || corner < 0 || corner >= int32_t(mesh->CountVertices())) RuntimeError(SceneObjectsMessages::AssertFailed);
		// Locked before the first write, so a missing hull raises while the meshes are still
		// unchanged.
		const auto owner = LockHull();
		const auto write = [&](const std::shared_ptr<Mesh>& target, int64_t at) {
			// A mesh that is absent or too short for the position is skipped without an error; the
			// other meshes are still written.
			if (!target || at < 0 || at >= int64_t(target->vertices.size())) return;
			Vec4& coords = target->vertices[std::size_t(at)].texcoords;
			// One Vec4 holds both sets: set 0 in x and y, set 1 in z and w.
			if (set == 0)
			{
				coords.x = u;
				coords.y = v;
			}
			else
			{
				coords.z = u;
				coords.w = v;
			}
			target->Finalize();
		};
		write(mesh, corner);
		// With meshoffset 12, corner 2 is vertex 14 of the hull's mesh.
		if (meshoffset >= 0) write(owner->facemesh, int64_t(meshoffset) + corner);
		if (groupindex >= 0 && groupindex < int32_t(owner->materialgroups.size()))
			write(owner->materialgroups[std::size_t(groupindex)], int64_t(groupoffset) + corner);
	}

	void Face::SetMarked(bool value)
	{
		// Keeps the hull's count exact: marking a face twice adds one, not two.
		if (value == counted) return;
		// The hull is locked before the flag changes, so a failure cannot leave the flag and the
		// count apart.
		const auto owner = LockHull();
		counted = value;
		owner->countedfaces += value ? 1 : -1;
	}

	bool Face::GetMarked() const
	{
		return counted;
	}

	bool Face::GetHidden() const
	{
		return !visible;
	}

	void Face::Hide()
	{
		visible = false;
	}

	void Face::Show()
	{
		visible = true;
	}

	void Face::SetVertexNormal(uint32_t corner, float x, float y, float z)
	{
		if (!mesh || corner >= mesh->CountVertices()) RuntimeError(SceneObjectsMessages::AssertFailed);
		const auto owner = LockHull();
		mesh->SetVertexNormal(corner, x, y, z);
		if (meshoffset >= 0 && owner->facemesh)
		{
			const uint32_t at = uint32_t(meshoffset) + corner;
			if (at < owner->facemesh->CountVertices()) owner->facemesh->SetVertexNormal(at, x, y, z);
		}
		// The offset is tested before the cast to unsigned: -1 would wrap, and adding corner 1
		// would bring it round to vertex 0, which belongs to another place in the mesh.
		if (groupindex >= 0 && groupindex < int32_t(owner->materialgroups.size()) && groupoffset >= 0)
		{
			const auto& target = owner->materialgroups[std::size_t(groupindex)];
			const uint32_t at = uint32_t(groupoffset) + corner;
			if (at < target->CountVertices()) target->SetVertexNormal(at, x, y, z);
		}
	}

	void Face::SetSmoothGroups(int32_t mask)
	{
		// Stores the mask only; normals already in the meshes stay as they are.
		group = mask;
	}

	int32_t Face::GetSmoothGroups() const
	{
		return group;
	}

	void Face::Orient()
	{
		const auto owner = LockHull();
		for (std::size_t n = 0; n < owner->vertices.size(); ++n)
		{
			// The face's own corners lie on its plane and say nothing about its side. In a convex
			// hull the remaining vertices are all on one side, so the first one clearly in front
			// settles it.
			if (CornerOf(int32_t(n)) >= 0) continue;
			if (double(plane.DistanceToPoint(owner->vertices[n])) > 0.001)
			{
				Flip();
				return;
			}
		}
	}

	void Face::BuildMesh(const Mat4& matrix)
	{
		const auto owner = LockHull();
		mesh = CreateMesh(3, {}, {});
		for (std::size_t i = 0; i < corners.size(); ++i)
		{
			const Vec3& p = owner->vertices[std::size_t(corners[i])];
			mesh->AddVertex(p, plane.GetNormal(), Vec2(), 1.0f);
			// Four corners give the triangles (0, 2, 1) and (0, 3, 2); fewer than three corners
			// give none.
			if (i > 1) mesh->AddPrimitive(0, uint32_t(i), uint32_t(i - 1), 0);
		}
		mesh->SetMaterial(material);
		UpdateTexCoords(matrix);
	}

	void Face::UpdateTexCoords(const Mat4& matrix)
	{
		// The projection axis is chosen once. Later calls with another matrix keep the base
		// planes, so the texture does not jump to another axis when the hull turns.
		if (!mappinginitialised)
		{
			mappinginitialised = true;
			const Vec3 n = TransformPlane(plane, matrix, IdentityMat4).GetNormal();
			const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
			Vec3 u, v(0.0f, -1.0f, 0.0f);
			// The comparisons are strict, so a tie between x and y goes to y and a tie with z goes
			// to z. U takes its sign from the normal, which makes U cross V point along the chosen
			// axis on the normal's side; opposite faces are thus not mirrored. A normal of (0, 1,
			// 0) gives U (1, 0, 0) and V (0, 0, -1).
			if (ax > ay && ax > az)
				u = Vec3(0.0f, 0.0f, n.x >= 0.0f ? 1.0f : -1.0f);
			else if (ay > az)
			{
				u = Vec3(n.y >= 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
				v = Vec3(0.0f, 0.0f, -1.0f);
			}
			else
				u = Vec3(n.z >= 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
			baseU = Plane(u.x, u.y, u.z, 0.0f);
			baseV = Plane(v.x, v.y, v.z, 0.0f);
		}
		// Any plane given to SetTextureMapping is replaced here; a mapping that must last belongs
		// in the base planes with mappinginitialised set.
		mappingU = baseU;
		mappingV = baseV;
		Plane u = baseU, v = baseV;
		if (texturerotation != 0.0f) FaceRotateMapping(u, v, texturerotation);
		rotatedU = u;
		rotatedV = v;
		texturesizefactor = Vec2(1.0f, 1.0f);
		if (material)
		{
			const iVec3 size = material->GetTextureSize();
			const Vec3 mapping = material->GetMappingScale();
			// A 512 wide texture with mapping scale 1 gives 0.5, so at texture scale 1 a
			// coordinate of 3 becomes 6.
			texturesizefactor = Vec2(float(size.x) * mapping.x / 1024.0f, float(size.y) * mapping.y / 1024.0f);
		}
		u = FaceDividePlane(u, texturesizefactor.x * texturescale.x);
		v = FaceDividePlane(v, texturesizefactor.y * texturescale.y);
		scaledU = u;
		scaledV = v;
		// Added after rotation and division, so an offset of 0.25 shifts u by 0.25 whatever the
		// scale.
		u.d += textureoffset.x;
		v.d += textureoffset.y;
		mappedU = u;
		mappedV = v;
		if (!mesh) return;
		// Locked without raising: without a hull the face's own mesh is still updated.
		const auto owner = hull.lock();
		std::shared_ptr<Mesh> group;
		if (owner && groupindex >= 0 && groupindex < int32_t(owner->materialgroups.size()) && groupoffset >= 0)
			group = owner->materialgroups[std::size_t(groupindex)];
		for (uint32_t i = 0; i < mesh->CountVertices(); ++i)
		{
			// Points go through the same matrix as the normal that chose the projection, so both
			// are measured in one space.
			const Vec3 p = TransformPoint(mesh->vertices[i].position, matrix, IdentityMat4);
			const Vec2 coords(u.DistanceToPoint(p), v.DistanceToPoint(p));
			mesh->SetVertexTexCoords(i, coords);
			// With a groupoffset of -1 this value is meaningless, but group is null then and it
			// goes unused.
			const uint32_t at = uint32_t(groupoffset) + i;
			if (group && at < group->CountVertices()) group->SetVertexTexCoords(at, coords);
		}
		mesh->UpdateTangents();
		if (!group) return;
		// The material mesh can hold other faces too, so just this face's range gets a tangent,
		// taken from the U direction.
		for (uint32_t i = 0; i < mesh->CountVertices(); ++i)
		{
			const uint32_t at = uint32_t(groupoffset) + i;
			if (at < group->CountVertices()) group->vertices[at].tangent = u.GetNormal();
		}
	}

	void Face::Flip()
	{
		const int32_t count = int32_t(corners.size());
		for (int32_t c = 0; c < count; ++c)
		{
			const std::size_t vertex = std::size_t(corners[std::size_t(c)]);
			// Mirrors each position to match the reversed list: in a triangle 0 becomes 2, 1 stays
			// and 2 becomes 0. The face mesh keeps its old winding and normals until BuildMesh
			// runs.
			if (vertex < vertexmap.size()) vertexmap[vertex] = count - 1 - vertexmap[vertex];
		}
		plane.Flip();
		std::reverse(corners.begin(), corners.end());
	}

	void Face::UpdatePlane()
	{
		const auto owner = LockHull();
		if (corners.size() < 3)
		{
			plane = Plane();
			return;
		}
		// The corner order decides which side is the front, and the first three corners must not
		// lie on one line.
		plane = Plane(owner->vertices[std::size_t(corners[0])], owner->vertices[std::size_t(corners[1])], owner->vertices[std::size_t(corners[2])]);
	}

	int32_t Face::FindVertex(int32_t vertex) const
	{
		const auto owner = LockHull();
		if (vertex < 0 || vertex >= int32_t(owner->vertices.size())) RuntimeError(SceneObjectsMessages::AssertFailed);
		return CornerOf(vertex);
	}

	int32_t Face::CornerOf(int32_t vertex) const
	{
		if (vertex < 0 || vertex >= int32_t(vertexmap.size())) return -1;
		return vertexmap[std::size_t(vertex)];
	}

	int32_t Face::CountVertices() const
	{
		return int32_t(corners.size());
	}

	int32_t Face::GetIndex() const
	{
		const auto owner = hull.lock();
		if (!owner) return -1;
		for (std::size_t n = 0; n < owner->faces.size(); ++n)
		{
			if (owner->faces[n].get() == this) return int32_t(n);
		}
		return -1;
	}

	int32_t Face::GetVertex(int32_t corner) const
	{
		if (corner < 0 || corner >= int32_t(corners.size())) RuntimeError(SceneObjectsMessages::AssertFailed);
		return corners[std::size_t(corner)];
	}

	int32_t Face::AddVertex(int32_t vertex)
	{
		const auto owner = LockHull();
		if (vertex < 0 || vertex >= int32_t(owner->vertices.size())) RuntimeError(SceneObjectsMessages::AssertFailed);
		// New entries start at -1, meaning no corner, and the existing ones are kept.
		if (vertexmap.size() < owner->vertices.size()) vertexmap.resize(owner->vertices.size(), -1);
		// Taken before the push, so the third corner is stored as position 2 while the call
		// returns 3.
		vertexmap[std::size_t(vertex)] = int32_t(corners.size());
		corners.push_back(vertex);
		return int32_t(corners.size());
	}

	Vec2 Face::GetTextureOffset() const
	{
		return textureoffset;
	}

	Vec2 Face::GetTextureRotation() const
	{
		return Vec2(texturerotation, texturerotation);
	}

	Vec2 Face::GetTextureScale() const
	{
		return texturescale;
	}

	Plane Face::GetTextureMapping(int32_t index) const
	{
		if (index < 0 || index > 1) RuntimeError(SceneObjectsMessages::AssertFailed);
		return index == 0 ? mappingU : mappingV;
	}

	void Face::SetTextureOffset(float x, float y)
	{
		// Like the rotation and scale setters this only stores the value; the texture coordinates
		// follow at the next UpdateTexCoords.
		textureoffset = Vec2(x, y);
	}

	void Face::SetTextureRotation(float degrees)
	{
		texturerotation = degrees;
	}

	void Face::SetTextureScale(float x, float y)
	{
		texturescale = Vec2(x, y);
	}

	void Face::SetTextureMapping(const Plane& value, int32_t index)
	{
		if (index == 0)
			mappingU = value;
		else if (index == 1)
			mappingV = value;
		else
			RuntimeError(SceneObjectsMessages::MappingIndexOutOfRange);
	}
}
