#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Core/Object.h"
#include "../Math/Aabb.h"
#include "Primitive.h"
#include "Vertex.h"

namespace Orvex
{
	class Material;
	class MeshCollider;
	class Scene;
	class Stream;
	struct Mat4;
	struct PickInfo;
	struct dMat4;

	namespace Render
	{
		class RenderMesh;
	}

	// Renderable geometry: vertices and an index list read in polygons of polygonvertices corners
	// (1 point, 2 line, 3 triangle, 4 quad), a record per polygon, bounds and a material. Its
	// render twin owns the GPU copy: an edit that ends in Finalize queues the mesh once, and the
	// next rendered frame submits it. Main thread only.
	class Mesh : public Object
	{
	public:
		// Registers the script type.
		static void BindClass(lua_State* L);

		// Fixed by CreateMesh.
		int32_t polygonvertices = 3;
		// Set by every Submit.
		bool submitted = false;
		std::vector<Vertex> vertices;
		// Corner c of polygon p is indices[p * polygonvertices + c].
		std::vector<uint32_t> indices;
		Aabb bounds;
		// Made with the bounds: per bone that weighs on some vertex, the box of those vertices
		// as they rest, so a posed skeleton's reach can be found without the vertices.
		std::vector<std::pair<int32_t, Aabb>> bonebounds;
		// The collision mesh picking builds on demand; every change of positions or indices drops it.
		std::shared_ptr<MeshCollider> collider;
		// May be shorter than the polygon count; grown where a record is needed.
		std::vector<Primitive> primitives;
		// Made with the mesh and kept for its whole life; reached only through posted commands.
		std::shared_ptr<Render::RenderMesh> rendermesh;
		std::shared_ptr<Material> material;
		bool skinned = false;

		// Use CreateMesh.
		Mesh();
		// Drops what the twin still has queued, on the render thread.
		~Mesh() override;

		virtual void ClearCollider();
		// A new collision mesh from the triangles or quads; false, with none kept, when it cannot
		// be built.
		virtual bool BuildCollider();
		// An ellipsoid of the per-axis radius swept from start to end against the triangles or
		// quads, building the collision mesh first when needed; the face is the polygon hit, and
		// the pick's mesh this one. False for points and lines.
		virtual bool Pick(const Vec3& start, const Vec3& end, PickInfo& pick, const Vec3& radius, bool closest);
		// Packs the geometry and posts it to the twin. Indices that name no vertex (or do not
		// make whole polygons) are never sent: the line of Validate is printed and the GPU copy
		// stays as it was.
		virtual void Submit();
		// Reverses the winding of every polygon (corners 0 and 2 swap) and negates every normal.
		// Does not finalise.
		virtual void Flip();
		// Prints the first fault found and answers false.
		virtual bool Validate();
		// Queues the mesh for the next frame's upload, once however often it is called.
		virtual void Finalize();
		virtual void SetPrimitiveVertex(uint32_t primitive, int32_t corner, uint32_t vertex);
		// Does not finalise. The value must name a vertex.
		virtual void SetIndice(uint32_t position, uint32_t value);
		// The position of the new index. Does not finalise.
		virtual uint32_t AddIndice(uint32_t vertex);
		// The first vertex within 0.01 of the position whose normal is within 0.99 (dot product)
		// of the normal; a new vertex when there is none.
		virtual uint32_t FindOrAddVertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords);
		virtual Vec3 GetVertexTangent(uint32_t vertex);
		virtual uint32_t CountVertices() const;
		// Do not finalise.
		virtual void SetPrimitiveAttributes(uint32_t primitive, int32_t value);
		virtual int32_t GetPrimitiveAttributes(uint32_t primitive);
		virtual void SetSkinned(bool mode);
		virtual std::shared_ptr<Mesh> Copy();

		// Append this mesh's vertices and indices (offset past the target's vertices) to a target
		// of the same polygon size; "Mesh polygon vertices do not match." otherwise. The matrix
		// forms carry the vertices from the space of from into the space of to.
		virtual void AppendTo(std::shared_ptr<Mesh> target, const dMat4& from, const dMat4& to);
		virtual void AppendTo(std::shared_ptr<Mesh> target, const dMat4& from);
		virtual void AppendTo(std::shared_ptr<Mesh> target, const Mat4& from, const Mat4& to);
		virtual void AppendTo(std::shared_ptr<Mesh> target, const Mat4& from);
		virtual void AppendTo(std::shared_ptr<Mesh> target);

		virtual void SetMaterial(std::shared_ptr<Material> material);
		virtual std::shared_ptr<Material> GetMaterial() const;
		virtual uint32_t AddVertex(const Vec3& position, const Vec3& normal, const Vec2& texcoords, float displacement);
		// The index of the new vertex; the bounds grow to hold it.
		virtual uint32_t AddVertex(float x, float y, float z, float nx = 0.0f, float ny = 0.0f, float nz = 0.0f, float u = 0.0f, float v = 0.0f, float displacement = 1.0f);
		// Leaves the bounds to the next Submit.
		virtual void SetVertexPosition(uint32_t vertex, float x, float y, float z);
		virtual void SetVertexPosition(uint32_t vertex, const Vec3& position);
		virtual void SetVertexNormal(uint32_t vertex, float x, float y, float z);
		virtual void SetVertexNormal(uint32_t vertex, const Vec3& normal);
		// The first set only. Does not finalise.
		virtual void SetVertexTexCoords(uint32_t vertex, float u, float v);
		virtual void SetVertexTexCoords(uint32_t vertex, const Vec2& texcoords);
		virtual Vec3 GetVertexPosition(uint32_t vertex);
		virtual Vec3 GetVertexNormal(uint32_t vertex);
		// Set 0 or 1; "Index out of range" for any other.
		virtual Vec2 GetVertexTexCoords(uint32_t vertex, int32_t set);
		// The box of the vertex positions (all zero without vertices, and then not finalised).
		virtual void UpdateBounds();

		// Derived data. The face normal of a polygon: zero for points, the unit direction from
		// corner 1 to corner 0 for lines, the normal of corners 0, 1, 2 for triangles; a quad is
		// triangle 0 (corners 0, 3, 1) and triangle 1 (corners 1, 3, 2), any other number zero.
		virtual Vec3 GetPrimitiveNormal(uint32_t primitive, int32_t triangle = 0);
		// Each vertex's normal becomes its current normal plus the face normals of the polygons
		// using it, made unit length. Nothing for points and lines.
		virtual void UpdateNormals();
		// Per vertex, the sum of the face normals (triangle 0 of a quad) of the polygons using it.
		std::vector<Vec3> SumFaceNormals();
		// Tangents from positions and the first texture set, the first polygon reaching a vertex
		// winning; false, changing nothing, for points and lines.
		virtual bool UpdateTangents();
		// Displacement 1 on the vertices of edges shared by polygons, 0 elsewhere, so split seams
		// and open borders stay in place. Does not finalise. "Assert failed." for points and lines
		// with polygons.
		virtual void UpdateDisplacement();
		// Bounds, tangents and displacement, then Finalize.
		virtual void Update();
		// Marks crease edges and the seams across split vertices in the polygon records, writes
		// the seam normals and the flat bit. Triangles and quads only; does not finalise.
		virtual void UpdateEdgeFlags(float threshold);
		// The mean of the longest edge of each group of three indices; 0 for fewer than three.
		virtual float GetAverageEdgeLength();
		bool IsCreaseEdge(uint32_t a, uint32_t b, float threshold);
		bool IsCurvedPrimitive(uint32_t primitive, float threshold);
		bool IsFlatShaded(uint32_t primitive);
		bool TouchesCurvedPrimitive(uint32_t vertex, float threshold);
		virtual Aabb GetBounds() const;
		// Moves the mesh so its bounds' centre is at the origin on the chosen axes.
		virtual void Center(bool x, bool y, bool z);
		virtual void Transform(const Mat4& matrix);
		virtual void Translate(float x, float y, float z);
		// Degrees.
		virtual void Rotate(float pitch, float yaw, float roll);
		virtual void Scale(float x, float y, float z);
		// Overwrite from the first entry; the counts never change ("Indice array too big",
		// "Vertex array too big"). Indices past a shorter array become 0.
		virtual void SetIndices(const std::vector<uint32_t>& values);
		virtual void SetVertices(const std::vector<Vertex>& values);

		// The mesh's scene record: its material (a file's relative path, else the scene's table
		// position, 0 for none) and polygon size, with the arrays raw in the companion at the
		// offsets recorded, or inline without one. False when the material cannot be written.
		virtual bool Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags);
		// Reads a record the scene has checked; false (the mesh then left out) for binary arrays
		// without counts or companion, or of another vertex or index size.
		virtual bool Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags);

		// Append one polygon after checking every corner: the index of the new polygon, or
		// 0xFFFFFFFF (with a printed line, the mesh unchanged) when a corner repeats. The form
		// must match polygonvertices ("Wrong number of polygon indices.").
		uint32_t AddPrimitive(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int32_t attributes);
		uint32_t AddPrimitive(uint32_t a, uint32_t b, uint32_t c, int32_t attributes);
		uint32_t AddPrimitive(uint32_t a, uint32_t b, int32_t attributes);
		// A new mesh of triangles made quads (pairs sharing an edge) or quads made triangles;
		// null for any other pair of sizes.
		std::shared_ptr<Mesh> ConvertPolygons(int32_t polygonsize);
		uint32_t CountPrimitives() const;
		uint32_t GetPrimitiveVertex(uint32_t primitive, int32_t corner) const;

	private:
		// The index count is whole polygons and every index names a vertex; prints the fault.
		bool CheckIndexRange() const;
		void GrowBounds(const Vec3& position);
		uint32_t AddCheckedPrimitive(const uint32_t* corners, int32_t count, int32_t attributes);
	};

	// Null, without a message, when the index count is no multiple of n or an index names no
	// vertex. The mesh is finalised when both arrays hold something.
	std::shared_ptr<Mesh> CreateMesh(int32_t polygonvertices, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices);

	// Submits every live mesh changed since the last call, once each, and empties the engine's
	// set of changed meshes. The world renderer calls it once per frame.
	void SubmitChangedMeshes();
}
