#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Entities/Entity.h"
#include "../Math/Plane.h"
#include "../Math/dVec3.h"

namespace Orvex
{
	class Face;
	class Material;
	class Mesh;
	class Model;
	class World;

	namespace Core
	{
		class ConvexHull;
	}

	namespace Render
	{
		class RenderModel;
	}

	// A block of static level geometry: an entity whose shape is a convex hull of vertices and planar
	// faces, in the entity's local space. It is drawn through a render model that holds one triangle
	// mesh per material, collides through a convex-hull collider and can be cut by a plane. Edits
	// leave meshes, planes and collider stale until Build. Main thread only; make brushes with
	// CreateBrush or CreateBoxBrush, never by the constructor alone (which gives no hull).
	class Brush : public Entity
	{
	public:
		using Entity::Copy;
		using Entity::Instantiate;

		// Every face added through AddFace, in order; an instance shares its source's.
		std::vector<std::shared_ptr<Face>> faces;
		// One triangle mesh per material, made by Build.
		std::vector<std::shared_ptr<Mesh>> meshes;
		// Degrees; UpdateNormals blends faces meeting at no more than this.
		float smoothAngle = 45.0f;
		// A legacy scene may merge the brush's shown faces into a static model.
		bool mergeStatic = true;
		std::shared_ptr<Core::ConvexHull> hull;
		// Made on demand by GetMaterialMesh and never drawn.
		std::vector<std::shared_ptr<Mesh>> extraMeshes;

		// Use CreateBrush.
		Brush();
		~Brush() override;

		void Remove() override;
		// Every face and mesh, then the entity's own material.
		void SetMaterial(const std::shared_ptr<Material>& material, bool recursive = false) override;
		// Against the hull (pick mode 2) with the radius scaled into the brush's space; else, and
		// when the hull is missed, the entity's own pick.
		bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
			std::shared_ptr<Object> extra) override;
		// The local bounds are the hull's, the global ones the box of its vertices in world space;
		// both go to the render twin.
		void UpdateBounds(int32_t flags) override;
		// A copy owns new geometry and is built; an instance shares its source's faces and meshes
		// and owns a copied hull.
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;

		// "Assert failed." for an index that names no vertex.
		virtual Vec3 GetVertex(int32_t index);
		// A face on target from unordered coplanar vertices of target, sorted by angle about the
		// plane's normal, taking the template's material and mapping. False, with no face, for
		// fewer than three indices; false, with the face left empty, for fewer than three angles.
		virtual bool AddFaceFromPoints(const Plane& plane, const std::vector<int32_t>& indices, const std::shared_ptr<Brush>& target,
			const std::shared_ptr<Face>& templateface);
		// The lowest vertex nearer than the tolerance, or a new one.
		virtual int32_t FindOrAddVertex(const Vec3& position, float tolerance);
		// Cuts the brush by a world plane into back (behind) and front parts, each closed by a cap
		// face on the plane and built; either part may be null. The plane comes back in the brush's
		// space. False, with the parts untouched, when the plane does not cut the hull by more than
		// the tolerance or both parts are null. This brush is left as it was.
		virtual bool Slice(Plane& plane, const std::shared_ptr<Brush>& back, const std::shared_ptr<Brush>& front,
			const std::shared_ptr<Face>& templateface, float tolerance);
		// Drops the meshes, then the faces' mapping and face meshes are refreshed at the world matrix.
		virtual void UpdateTexCoords();
		// The first extra mesh of that material, or a new empty one.
		virtual std::shared_ptr<Mesh> GetMaterialMesh(const std::shared_ptr<Material>& material);
		// "Face index out of range." for an index outside the face list.
		virtual std::shared_ptr<Face> GetFace(int32_t index);
		// Mode 1 copies (the target owns and builds new geometry), mode 0 instances (the target
		// shares faces and meshes); then the entity properties.
		virtual void CopyGeometry(const std::shared_ptr<Brush>& target, int32_t mode);
		// With a face of other: whether that face touches this brush; without one, whether the two
		// solids overlap.
		virtual bool IntersectsBrush(const std::shared_ptr<Brush>& other, const std::shared_ptr<Face>& face, float tolerance);
		// Whether a vertex or a triangle of the model's first level touches the hull.
		virtual bool IntersectsModel(const std::shared_ptr<Model>& model);
		// Moves the origin to the centre of the world bounds, leaving the geometry where it is.
		virtual void Center();
		// Puts the world transform into the vertices and planes; the matrix becomes the identity.
		virtual void BakeTransform();
		// Moves the vertex and its copies in the hull's meshes; navigation is told.
		virtual void SetVertex(int32_t index, float x, float y, float z);
		virtual int32_t AddVertex(const dVec3& position);
		virtual int32_t AddVertex(const Vec3& position);
		virtual int32_t AddVertex(float x, float y, float z);
		// Rebuilds planes and orientation, the drawing meshes, bounds, octree place and collider.
		virtual void Build();
		virtual int32_t CountFaces();
		// About the centre of the hull's bounds.
		virtual void ScaleAboutCenter(float x, float y, float z);
		// About the local origin, as TranslateVertices: vertices, the hull's mesh copies and the
		// bounds; planes, meshes and collider wait for Build.
		virtual void TranslateVertices(float x, float y, float z);
		virtual void Reserved();
		virtual void ScaleVertices(float x, float y, float z);
		// Blends the face meshes' normals across faces (of this brush and of brushes touching it)
		// that share a smoothing group and meet within the smoothing angle. Needs the face meshes.
		virtual void UpdateNormals();
		// A convex-hull collider from the hull's vertices; whether one was made.
		virtual bool UpdateCollider();
		// The texture-lock operations change the faces' base mapping and answer the face count.
		virtual int32_t ApplyTextureRotation();
		virtual int32_t TransformTextureMapping(const Mat4& from, const Mat4& to);
		// kind 0 follows a move by (x, y, z); 1, 2, 3 a rotation about x, y, z (about the pivot
		// (px, py, pz) in the brush's space when local).
		virtual int32_t TextureLock(float x, float y, float z, int32_t kind, bool local, float px, float py, float pz);
		// Empties meshes and extra meshes; the render twin drops its meshes.
		virtual void ClearMeshes();
		// Drops the meshes, then a new empty face on the hull, also listed in faces.
		virtual std::shared_ptr<Face> AddFace();
		// Whether the world position is within the tolerance of every face plane.
		virtual bool ContainsPoint(const Vec3& position, float tolerance);

		std::shared_ptr<Render::RenderModel> GetRenderModel() const;

	private:
		// "Assert failed." for a brush made by the constructor alone, which has no hull.
		void RequireHull() const;
		// Posts a command on the render model, when there is a render thread.
		void PostToRenderModel(Core::Command command) const;
	};

	// An empty brush in world (none when null), its render twin joined to the world's render side.
	std::shared_ptr<Brush> CreateBrush(const std::shared_ptr<World>& world);
	// A built box brush centred on its origin.
	std::shared_ptr<Brush> CreateBoxBrush(const std::shared_ptr<World>& world, float width, float height, float depth);
}
