#pragma once

// The 3-D kit's own records, shared by its sources only: nothing outside Source/Platform/Physics
// includes this.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "Kit3D.h"

namespace Orvex::Platform
{
	// Below this sliding speed a contact holds with its static friction.
	inline constexpr float Kit3DStickSpeed = 0.01f;

	inline btVector3 Kit3DVector(const Vec3& v) { return {v.x, v.y, v.z}; }
	inline Vec3 Kit3DVec3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

	// Our rows are the images of the axes, the kit's basis holds them as columns; scale is
	// taken out, since the kit only moves rigid frames.
	inline btTransform Kit3DTransform(const Mat4& m)
	{
		btVector3 axes[3] = {Kit3DVector(m.i.xyz()), Kit3DVector(m.j.xyz()), Kit3DVector(m.k.xyz())};
		for (btVector3& axis : axes)
		{
			const btScalar length = axis.length();
			if (length > 0) axis /= length;
		}
		btMatrix3x3 basis(axes[0].x(), axes[1].x(), axes[2].x(), axes[0].y(), axes[1].y(), axes[2].y(), axes[0].z(), axes[1].z(), axes[2].z());
		return btTransform(basis, Kit3DVector(m.t.xyz()));
	}

	inline Mat4 Kit3DMat4(const btTransform& t)
	{
		const btMatrix3x3& b = t.getBasis();
		return Mat4(Kit3DVec3(b.getColumn(0)), Kit3DVec3(b.getColumn(1)), Kit3DVec3(b.getColumn(2)), Kit3DVec3(t.getOrigin()));
	}

	// The kit's grid reads signed 16-bit heights; ours are unsigned, read straight from the
	// shape's own array so edits in place take effect at once.
	class Kit3DHeightField : public btHeightfieldTerrainShape
	{
	public:
		Kit3DHeightField(int width, int depth, const uint16_t* data, btScalar vertical)
			: btHeightfieldTerrainShape(width, depth, reinterpret_cast<const short*>(data), vertical, 0, vertical * 65535.0f, 1, false), data(data)
		{
		}

	protected:
		btScalar getRawHeightFieldValue(int x, int z) const override { return btScalar(data[size_t(z) * size_t(m_heightStickWidth) + size_t(x)]) * m_heightScale; }

	private:
		const uint16_t* data;
	};

	struct Kit3D::Shape
	{
		// Declared before bt, which points into them and goes first.
		std::unique_ptr<btTriangleMesh> mesh;
		std::unique_ptr<Kit3DHeightField> field;
		std::vector<uint16_t> elevations;
		std::vector<uint8_t> attributes;
		int width = 0, depth = 0;
		btVector3 cell{1, 1, 1};
		// Kept alive for a compound's children.
		std::vector<std::shared_ptr<Collision>> parts;
		std::unique_ptr<btCollisionShape> bt;
		// The attribute of each triangle of a mesh.
		std::vector<int32_t> faces;
		// A compound of one part whose placement may change.
		bool instance = false;
		// An instance whose part is a convex shape of its own: that shape and where it sits,
		// refreshed with the placement, so queries place it without unwrapping the compound.
		const btConvexShape* convex = nullptr;
		btTransform convexPlacement = btTransform::getIdentity();

		void CacheConvex()
		{
			convex = nullptr;
			if (!instance || parts.empty() || parts[0]->shape->instance || !parts[0]->shape->bt->isConvex()) return;
			convex = static_cast<const btConvexShape*>(parts[0]->shape->bt.get());
			convexPlacement = static_cast<const btCompoundShape*>(bt.get())->getChildTransform(0);
		}

		// Whether any contact with this shape can touch a face with an attribute.
		bool HasFaces() const { return field || !faces.empty() || !parts.empty(); }

		// The attribute of the face a contact at the local point (in this shape's space) touched,
		// index being the triangle the kit reports.
		int32_t Face(int index, const btVector3& local) const
		{
			if (field)
			{
				const int x = std::clamp(int(std::floor(local.x() / cell.x())), 0, width - 1);
				const int z = std::clamp(int(std::floor(local.z() / cell.z())), 0, depth - 1);
				return attributes[size_t(z) * size_t(width) + size_t(x)];
			}
			if (!faces.empty()) return index >= 0 && size_t(index) < faces.size() ? faces[size_t(index)] : 0;
			if (parts.empty()) return 0;
			// The part whose bounds hold the point answers.
			const auto* compound = static_cast<const btCompoundShape*>(bt.get());
			for (int n = 0; n < compound->getNumChildShapes() && size_t(n) < parts.size(); ++n)
			{
				const btVector3 inside = compound->getChildTransform(n).invXform(local);
				btVector3 low, high;
				compound->getChildShape(n)->getAabb(btTransform::getIdentity(), low, high);
				const btVector3 slack(0.05f, 0.05f, 0.05f);
				low -= slack;
				high += slack;
				if (inside.x() >= low.x() && inside.y() >= low.y() && inside.z() >= low.z() && inside.x() <= high.x() && inside.y() <= high.y() &&
					inside.z() <= high.z())
				{
					return parts[size_t(n)]->shape->Face(index, inside);
				}
			}
			return 0;
		}
	};

	// Tells the world which bodies the step moved.
	struct Kit3DMotion : btMotionState
	{
		btTransform transform;
		bool moved = false;

		void getWorldTransform(btTransform& out) const override { out = transform; }
		void setWorldTransform(const btTransform& in) override
		{
			transform = in;
			moved = true;
		}
	};

	struct Kit3D::Body
	{
		Kit3D* world = nullptr;
		std::shared_ptr<Collision> collision;
		Kit3DMotion motion;
		// The kit turns a body about its frame's origin, so a body whose centre of mass lies
		// elsewhere carries its collision shifted by it: the kit's frame sits at the centre.
		btVector3 centre{0, 0, 0};
		std::unique_ptr<btCompoundShape> shifted;
		std::unique_ptr<btRigidBody> rigid;
		void* user = nullptr;
		ForceCallback force;
		TransformCallback transform;
		float mass = 0.0f;
		bool kinematic = false;
		size_t index = 0;
	};

	inline Kit3D::Body* Kit3DBodyOf(const btCollisionObject* object)
	{
		return object ? static_cast<Kit3D::Body*>(object->getUserPointer()) : nullptr;
	}

	// The body's own frame, from the kit's frame at its centre of mass.
	inline btTransform Kit3DFrame(const Kit3D::Body* body)
	{
		const btTransform& at = body->rigid->getWorldTransform();
		return btTransform(at.getBasis(), at(-body->centre));
	}

	inline btTransform Kit3DAtCentre(const Kit3D::Body* body, const btTransform& frame)
	{
		return btTransform(frame.getBasis(), frame(body->centre));
	}

	// The face a contact at a world point touched on a body.
	inline int32_t Kit3DFaceOf(const Kit3D::Body* body, int index, const btVector3& point)
	{
		const Kit3D::Shape* shape = body->collision->shape;
		return shape->HasFaces() ? shape->Face(index, Kit3DFrame(body).invXform(point)) : 0;
	}

	struct Kit3DDispatcher : btCollisionDispatcher
	{
		using btCollisionDispatcher::btCollisionDispatcher;
		Kit3D::State* state = nullptr;
	};

	struct Kit3D::Joint
	{
		enum class Kind
		{
			BALL,
			HINGE,
			SLIDER,
			KINEMATIC,
			PLANE
		};
		Kind kind = Kind::BALL;
		Kit3D* world = nullptr;
		Body* parent = nullptr;
		// Null for a joint to the world.
		Body* child = nullptr;
		std::unique_ptr<btTypedConstraint> constraint;
		void* user = nullptr;
		JointDestroyed destroyed;
		// Hinges and sliders: the range, the drive and what resists motion.
		float low = 0.0f, high = 0.0f;
		bool limits = false;
		float target = 0.0f, rate = 0.0f, effort = 0.0f, friction = 0.0f;
		bool spring = false;
		float springiness = 0.0f, damper = 0.0f;
		size_t index = 0;
	};

	struct Kit3D::State
	{
		btDefaultCollisionConfiguration configuration;
		Kit3DDispatcher dispatcher{&configuration};
		btDbvtBroadphase broadphase;
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
		std::vector<std::unique_ptr<Body>> bodies;
		std::vector<std::unique_ptr<Joint>> joints;
		OverlapCallback overlap;
		ContactCallback contact;
		std::mutex critical;
		int substeps = 1;

		static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
		static void PreTick(btDynamicsWorld* world, btScalar timestep);
		void Report(btPersistentManifold* manifold, Body* first, Body* second);
		// Gives the body's rigid its collision, shifted when its centre of mass is off its origin.
		void Attach(Body* body);
		void DropContacts(btBroadphasePair& pair);
		// Adds the joint's constraint to the world and keeps the joint.
		Joint* AddJoint(std::unique_ptr<Joint> joint);
		// Takes the joint's constraint out of the world and forgets the joint; with tell, its
		// destroyed callback hears of it first.
		void RemoveJoint(Joint* joint, bool tell);
		// The joints of a body about to go, or of the whole world, go first, told.
		void RemoveJointsOf(const Body* body);
		// Before each substep: drives, friction and springs of hinges and sliders.
		void DriveJoints(btScalar timestep);
	};
}
