#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "../../Platform/Physics/Kit3D.h"
#include "../Assets/Asset.h"
#include "../Math/Aabb.h"
#include "../Math/Vec2.h"

struct lua_State;

namespace Orvex
{
	class Collision;
	class Mesh;
	class MeshCollider;
	class Model;
	struct PickInfo;

	namespace Physics
	{
		class PhysicsShape;
	}

	// The kinds of collider; the planar ones are shaped in the XY plane.
	enum ColliderKind : int32_t
	{
		COLLIDER_NONE = 0,
		COLLIDER_BOX = 1,
		COLLIDER_CYLINDER = 2,
		COLLIDER_CONE = 3,
		COLLIDER_SPHERE = 4,
		COLLIDER_CONVEXHULL = 5,
		COLLIDER_MESH = 6,
		COLLIDER_COMPOUND = 7,
		COLLIDER_HEIGHTFIELD = 8,
		COLLIDER_BOX2D = 11,
		COLLIDER_CIRCLE2D = 12,
		COLLIDER_POLYGON2D = 13
	};

	// A planar shape as the collider answers queries with it, in the 2-D kit's units (a tenth of
	// the world's): a box from lower to upper, a circle, or a convex outline of 3 to 8 points.
	struct ColliderShape2D
	{
		int32_t kind = COLLIDER_NONE;
		Vec2 lower;
		Vec2 upper;
		Vec2 centre;
		float radius = 0.0f;
		std::vector<Vec2> outline;

		// The box around the shape under the identity transform.
		void GetBounds(Vec2& lowerOut, Vec2& upperOut) const;
		bool TestPoint(const Vec2& point) const;
	};

	// A collision shape an entity takes, in the entity's own space. It keeps the shape twice: in
	// its own fields, from which the main thread answers queries through a kit collision built on
	// first need, and in a description the physics thread builds its bodies from. Main thread only.
	class Collider : public Asset
	{
	public:
		using KitCollision = Platform::Kit3D::Collision;

		std::unique_ptr<ColliderShape2D> shape2D;
		// Planar outlines only: the prism picks run against, made at the first pick.
		std::shared_ptr<Mesh> outlineMesh;
		Aabb bounds;
		Vec3 size;
		// The centre of the shape in the entity's space.
		Vec3 offset;
		// Euler degrees.
		Vec3 rotation;
		Vec3 scale{1.0f, 1.0f, 1.0f};
		bool boundsValid = false;
		int32_t kind = COLLIDER_NONE;
		// The geometry the shape was made from, for the navigation builder.
		std::vector<std::shared_ptr<Mesh>> meshes;
		// Hull: x, y, z per point; mesh: nine per triangle; planar outline: x, y per point.
		std::vector<float> points;
		std::vector<std::shared_ptr<Collider>> subShapes;
		std::shared_ptr<Physics::PhysicsShape> physicsShape;
		std::shared_ptr<KitCollision> kitCollision;

		Collider();
		~Collider() override;

		// Kind 0 and a fresh, empty description; size, offset, rotation and scale stay.
		void Reset() override;
		// Reads the ".phy" file at the asset's path ("Loading collider" and the read failure are
		// printed unless LOAD_QUIET). A load that fails leaves the collider as it was.
		bool Reload(int32_t flags) override;
		// Either form from the stream's position: binary when it starts with "PHY" and a zero
		// byte, else JSON text whose root object has a "collider" object. Counts that do not fit
		// the bytes left, and triangle indices naming no vertex, fail the read.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// A JSON description: always a compound of the entries of "subShapes" (none when it is
		// missing). Vertex data given as an offset is read from the companion, which must hold it
		// all. False for a value that is not an object or a bad vertex reference; the members read
		// before it stay.
		virtual bool ReadJson(const nlohmann::json& value, const std::shared_ptr<Stream>& companion, int32_t flags);
		// Fills value's "subShapes": one entry for a plain collider, one per member of a compound.
		// Hull and mesh points go into the companion at its position (their count as
		// "vertexCount") unless it is null or flags hold SAVE_ASCII.
		virtual bool WriteJson(nlohmann::json& value, const std::shared_ptr<Stream>& companion, int32_t flags);
		// A JSON ".phy" file, points inline.
		bool Save(const WString& path, int32_t flags) override;
		// A new, empty collider.
		std::shared_ptr<Asset> Copy() override;

		// The planar shape of kinds 11 to 13, made anew at every call; null for the other kinds
		// and for an outline the 2-D kit cannot take.
		virtual ColliderShape2D* GetShape2D();
		// Built once and kept; kinds without a kit shape answer the kit's null shape.
		virtual std::shared_ptr<KitCollision> GetKitCollision();
		// The segment against the shape, in the collider's space; radius swells only the planar
		// kinds. Fills the pick's normal, face, distance (the fraction) and position on a hit.
		virtual bool Pick(const Vec3& start, const Vec3& end, float radius, PickInfo& pick);
		virtual bool IntersectsPoint(float x, float y, float z);
		virtual bool IntersectsPoint(const Vec3& point);
		// A point inside the shape, or the nearest on it to a random point of its bounds.
		virtual Vec3 GetRandomPoint();
		// The nearest points of the two placed shapes; false when they overlap.
		virtual bool GetClosestPoints(const std::shared_ptr<Collider>& other, const Mat4& placement, const Mat4& otherPlacement, Vec3& point,
			Vec3& otherPoint);
		// The nearest point of the surface; a point inside answers itself.
		virtual Vec3 GetClosestPoint(float x, float y, float z);
		virtual Vec3 GetClosestPoint(const Vec3& point);
		// The contacts of the two shapes moving for timestep seconds, into the records given; the
		// kit's count is returned, which may exceed the records.
		virtual int32_t CollideContinuous(const std::shared_ptr<Collider>& other, const Mat4& placement, const Mat4& otherPlacement,
			const Vec3& velocity, const Vec3& otherVelocity, const Vec3& omega, const Vec3& otherOmega, float timestep,
			std::vector<Collision>& records);
		// The contacts of the two placed shapes, at most as many as records (at least 1, at most
		// 1024); the kit's count is returned.
		virtual int32_t Collide(const std::shared_ptr<Collider>& other, const Mat4& placement, const Mat4& otherPlacement,
			std::vector<Collision>& records);
		virtual Aabb GetBounds();

		// The kit shape of colliders that have none to offer: one for the process, never released.
		static const std::shared_ptr<KitCollision>& NullShape();

		// "Collider", and the global factories of the script API.
		static void BindClass(lua_State* L);

		// The most contacts a query seeks.
		static constexpr int32_t MAXCONTACTS = 1024;
	};

	// The collider of a ".phy" file, shared through the asset cache unless LOAD_UNMANAGED; null,
	// with "Error: Failed to load collider" and the path unless LOAD_QUIET, when it cannot be read,
	// and null without a word when another kind of asset is cached under the path.
	std::shared_ptr<Collider> LoadCollider(const WString& path, int32_t flags = 0);

	std::shared_ptr<Collider> CreateBoxCollider(float width, float height, float depth, float x = 0.0f, float y = 0.0f, float z = 0.0f,
		float pitch = 0.0f, float yaw = 0.0f, float roll = 0.0f);
	std::shared_ptr<Collider> CreateBoxCollider(const Vec3& size, const Vec3& offset = Vec3(), const Vec3& rotation = Vec3());
	// Standing along the local Y axis.
	std::shared_ptr<Collider> CreateCylinderCollider(float radius, float height, float x = 0.0f, float y = 0.0f, float z = 0.0f,
		float pitch = 0.0f, float yaw = 0.0f, float roll = 0.0f);
	std::shared_ptr<Collider> CreateCylinderCollider(float radius, float height, const Vec3& offset, const Vec3& rotation = Vec3());
	std::shared_ptr<Collider> CreateConeCollider(float radius, float height, float x = 0.0f, float y = 0.0f, float z = 0.0f, float pitch = 0.0f,
		float yaw = 0.0f, float roll = 0.0f);
	std::shared_ptr<Collider> CreateConeCollider(float radius, float height, const Vec3& offset, const Vec3& rotation = Vec3());
	std::shared_ptr<Collider> CreateSphereCollider(float radius, float x = 0.0f, float y = 0.0f, float z = 0.0f);
	std::shared_ptr<Collider> CreateSphereCollider(float radius, const Vec3& offset);
	// Null for a mesh without vertices.
	std::shared_ptr<Collider> CreateConvexHullCollider(const std::shared_ptr<Mesh>& mesh);
	// From the last level of detail; null without a mesh there or with 3 vertices or fewer.
	std::shared_ptr<Collider> CreateConvexHullCollider(const std::shared_ptr<Model>& model);
	// Null for 3 points or fewer.
	std::shared_ptr<Collider> CreateConvexHullCollider(const std::vector<Vec3>& points);
	// Null unless the mesh holds triangles or quads, at least one.
	std::shared_ptr<Collider> CreateMeshCollider(const std::shared_ptr<Mesh>& mesh);
	// From the last level of detail, merged; null without a mesh there.
	std::shared_ptr<Collider> CreateMeshCollider(const std::shared_ptr<Model>& model);
	// Compounds among the members give their own members instead.
	std::shared_ptr<Collider> CreateCompoundCollider(const std::vector<std::shared_ptr<Collider>>& colliders);
	// The physics thread builds the grid from the source; size is (columns, 1, rows).
	std::shared_ptr<Collider> CreateHeightfieldCollider(const std::shared_ptr<void>& heightSource, const Vec3& size);
	// Planar kinds. A box from offset to offset + size in the XY plane.
	std::shared_ptr<Collider> CreateBox2DCollider(const Vec2& size, const Vec2& offset = Vec2());
	// A circle whose box starts at offset.
	std::shared_ptr<Collider> CreateCircleCollider(float radius, const Vec2& offset = Vec2());
	// A convex outline; the 2-D kit takes 3 to 8 points.
	std::shared_ptr<Collider> CreatePolygonCollider(const std::vector<Vec2>& outline);
}
