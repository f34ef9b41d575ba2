#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Plane.h"
#include "../Math/Vec2.h"

namespace Orvex
{
	class Material;
	class Mesh;
	struct Mat4;

	namespace Core
	{
		class ConvexHull;
	}

	// A planar, convex polygon of a convex hull or brush: corners that index the hull's vertices, in
	// order, with its plane, material, texture mapping and smoothing groups. Positions and planes are
	// in the hull's local space. Only ConvexHull::AddFace and Copy make one. Operations that need the
	// hull raise "Assert failed." once it is gone (an instance's shared faces after its source died).
	class Face : public Object
	{
	public:
		std::vector<int32_t> corners;
		Plane plane;
		// The working texture mapping: u of a point is U evaluated at it, v likewise (before the
		// brush's rotation, size, scale and offset).
		Plane mappingU;
		Plane mappingV;
		// The unrotated mapping the working planes come from: the automatic projection or the
		// brush's texture lock.
		Plane baseU;
		Plane baseV;
		// What UpdateTexCoords derived last: rotated; then divided by texture size and scale; then
		// offset. The working planes stay equal to the base planes, so a later Build applies
		// rotation, size, scale and offset once.
		Plane rotatedU;
		Plane rotatedV;
		Plane scaledU;
		Plane scaledV;
		Plane mappedU;
		Plane mappedV;
		// One per corner as a legacy scene stored it; nothing reads it back.
		std::vector<Vec2> storedtexcoords;
		// One entry per hull vertex: its corner position in this face, -1 when it is none.
		std::vector<int32_t> vertexmap;
		Vec2 textureoffset;
		Vec2 texturescale{1.0f, 1.0f};
		float texturerotation = 0.0f; // degrees
		int32_t meshoffset = -1; // first vertex in the hull's mesh of all shown faces
		int32_t groupindex = -1; // material mesh of the hull
		int32_t groupoffset = -1; // first vertex in that material mesh
		int32_t group = 0; // smoothing groups, a bit mask; 0 is a flat face
		bool visible = true;
		bool counted = false; // the marked flag, whose count the hull keeps
		bool mappinginitialised = false;
		Vec2 texturesizefactor;
		void* userpointers[2] = {nullptr, nullptr};
		std::weak_ptr<Core::ConvexHull> hull;
		std::shared_ptr<Mesh> mesh; // its own triangles, one vertex per corner
		std::shared_ptr<Material> material;

		// Tells the hull to drop its material meshes when the material changes.
		virtual void SetMaterial(const std::shared_ptr<Material>& material);
		virtual std::shared_ptr<Material> GetMaterial() const;
		// The plane, corners, mapping, texture settings, groups, flags, material, hull link and a
		// copy of the face mesh; the derived planes, the marked flag and the size factor stay new.
		virtual std::shared_ptr<Face> Copy() const;
		// Index 0 or 1; "Assert failed." for any other.
		virtual void* GetUserPointer(int32_t index) const;
		virtual void Reserved();
		// Set 0 or 1 of a corner's vertex in the face mesh; "Index out of range." for a set above 1.
		virtual Vec2 GetTexCoords(int32_t corner, uint32_t set) const;
		// Also writes the corner's vertex in the hull's mesh of all faces and in its material mesh.
		virtual void SetTexCoords(int32_t corner, float u, float v, uint32_t set);
		// A change adds one to or takes one from the hull's count of marked faces.
		virtual void SetMarked(bool marked);
		virtual bool GetMarked() const;
		virtual bool GetHidden() const;
		virtual void Hide();
		virtual void Show();
		// The corner's vertex in the face mesh, the hull's mesh of all faces and its material mesh.
		virtual void SetVertexNormal(uint32_t corner, float x, float y, float z);
		virtual void SetSmoothGroups(int32_t mask);
		virtual int32_t GetSmoothGroups() const;
		// Turns outwards: flips when a hull vertex that is no corner lies more than 0.001 in front.
		virtual void Orient();
		// A new face mesh: a vertex per corner with the plane's normal, a fan of triangles that runs
		// opposite to the corner order; then UpdateTexCoords.
		virtual void BuildMesh(const Mat4& matrix);
		// Texture coordinates of the face mesh from the mapping (the first call projects along the
		// axis the world normal leans on most), rotation, texture size, scale and offset.
		virtual void UpdateTexCoords(const Mat4& matrix);
		virtual void Flip();
		// Through the first three corners; a zero plane with fewer.
		virtual void UpdatePlane();
		// The corner that uses the hull vertex, or -1; "Assert failed." for an index that names no
		// hull vertex.
		virtual int32_t FindVertex(int32_t vertex) const;
		virtual int32_t CountVertices() const;
		// Position in the hull's face list, -1 when not there.
		virtual int32_t GetIndex() const;
		// The hull vertex of a corner; "Assert failed." for a corner it does not have.
		virtual int32_t GetVertex(int32_t corner) const;
		// The new corner count; "Assert failed." when the index names no vertex of the hull.
		virtual int32_t AddVertex(int32_t vertex);
		virtual Vec2 GetTextureOffset() const;
		// Both components hold the rotation in degrees.
		virtual Vec2 GetTextureRotation() const;
		virtual Vec2 GetTextureScale() const;
		// The working plane U (0) or V (1); "Assert failed." for any other index.
		virtual Plane GetTextureMapping(int32_t index) const;
		virtual void SetTextureOffset(float x, float y);
		virtual void SetTextureRotation(float degrees);
		virtual void SetTextureScale(float x, float y);
		// Index 0 writes U, 1 writes V; "Index out of range" for any other.
		virtual void SetTextureMapping(const Plane& plane, int32_t index);

		// The names the hull's own code grew up with.
		int32_t AddCorner(int32_t vertex) { return AddVertex(vertex); }
		int32_t CountCorners() const { return CountVertices(); }
		int32_t GetCorner(int32_t position) const { return GetVertex(position); }
		// Unlike FindVertex, -1 for an index outside the corner map.
		int32_t CornerOf(int32_t vertex) const;
		int32_t IndexInHull() const { return GetIndex(); }
		void SetGroup(int32_t value) { SetSmoothGroups(value); }
		void SetCounted(bool value) { SetMarked(value); }

	private:
		// The owning hull; "Assert failed." when it is gone.
		std::shared_ptr<Core::ConvexHull> LockHull() const;
	};
}
