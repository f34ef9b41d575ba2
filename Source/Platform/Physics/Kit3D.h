#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "../../Classes/Math/Mat4.h"
#include "../../Classes/Math/Vec2.h"

namespace Orvex::Platform
{
	// The 3-D rigid-body kit the physics thread drives. Everything here runs on the thread that owns
	// the world; callbacks run inside Step only and carry the index of the kit thread calling them.
	// The kit runs its steps on the calling thread alone, so that index is always 0.
	class Kit3D
	{
	public:
		struct Shape;
		struct Body;

		// A collision shape. Bodies and queries hold it by shared reference, so a shape stays alive
		// while any body of any world uses it.
		class Collision
		{
		public:
			// Takes over the kit's shape.
			explicit Collision(Shape* shape) : shape(shape) {}
			~Collision();
			Collision(const Collision&) = delete;
			Collision& operator=(const Collision&) = delete;
			static std::shared_ptr<Collision> Box(const Vec3& size);
			static std::shared_ptr<Collision> Sphere(float radius);
			// Along the X axis, tip at +X.
			static std::shared_ptr<Collision> Cone(float radius, float height);
			// Along the X axis.
			static std::shared_ptr<Collision> Cylinder(float radius, float height);
			// Null for fewer than four points.
			static std::shared_ptr<Collision> ConvexHull(const std::vector<Vec3>& points);
			// Triangles of a static mesh, three points each; face is each triangle's attribute.
			static std::shared_ptr<Collision> TriangleMesh(const std::vector<Vec3>& corners, const std::vector<int32_t>& faces);
			// Children placed by their matrices; null if any child is null.
			static std::shared_ptr<Collision> Compound(const std::vector<std::pair<std::shared_ptr<Collision>, Mat4>>& parts);
			// A grid of width x depth vertices, row by row along X then Z, vertex (0, 0) at the origin:
			// vertex (x, z) stands at (x * horizontal.x, elevation * vertical, z * horizontal.y). A cell
			// answers contacts with the attribute of its lowest corner. The grid keeps its own copy of
			// both arrays (missing values are 0), which Elevations and Attributes change in place; its
			// bounds take in the whole 16-bit range, so no edit lifts it out of them. Null for fewer
			// than 2 x 2 vertices.
			static std::shared_ptr<Collision> HeightField(int width, int depth, const std::vector<uint16_t>& elevations, const std::vector<uint8_t>& attributes,
				float vertical, const Vec2& horizontal);
			// The collision placed by the matrix, sharing it: one shape may sit differently in two
			// bodies. Null for a null collision.
			static std::shared_ptr<Collision> Instance(const std::shared_ptr<Collision>& collision, const Mat4& matrix);

			// An instance's placement; bodies using the instance follow it. Other collisions ignore it.
			void SetPlacement(const Mat4& matrix);
			Mat4 GetPlacement() const;
			// A height field's arrays, row by row, written straight into the grid the kit reads; empty
			// for other collisions.
			std::span<uint16_t> Elevations();
			std::span<uint8_t> Attributes();

			// World bounds at the matrix.
			void GetBounds(const Mat4& matrix, Vec3& lower, Vec3& upper) const;
			// Inertia per unit of mass about the centre, on the collision's own axes, for an even
			// density; zero for meshes, height fields and empty collisions, which enclose no volume.
			Vec3 GetInertia() const;
			// The centre of that mass in the collision's own space.
			Vec3 GetCentre() const;
			// Whether the collision can be swept by ConvexCast: a convex shape, or an instance of one.
			bool IsConvex() const;
			// The point of the collision placed by the matrix nearest to the point, and the unit
			// direction from there to the point. False, with nothing written, for a point inside a
			// solid shape or a collision with no surface.
			bool ClosestPoint(const Mat4& matrix, const Vec3& point, Vec3& closest, Vec3& normal) const;
			// The segment from start to end against the collision placed by the matrix: the part of
			// the way to the first hit, the surface normal there and the face attribute hit. False
			// when the segment misses, also when it starts inside a solid shape.
			bool RayCast(const Mat4& matrix, const Vec3& start, const Vec3& end, float& fraction, Vec3& normal, int32_t& face) const;
			// The nearest points of this collision and the other, each placed by its matrix. False,
			// with nothing written, when they touch or overlap or either has no surface.
			bool Distance(const Mat4& matrix, const Collision& other, const Mat4& otherMatrix, Vec3& point, Vec3& otherPoint) const;

			// The kit's own shape, with what it needs kept alive.
			Shape* shape = nullptr;
		};

		// Builds a static mesh face by face. Each face is a polygon cut into a fan of triangles that
		// all carry its attribute; faces without area are left out.
		class TreeBuilder
		{
		public:
			TreeBuilder();
			~TreeBuilder();
			TreeBuilder(const TreeBuilder&) = delete;
			TreeBuilder& operator=(const TreeBuilder&) = delete;
			void AddFace(const Vec3* corners, int count, int32_t attribute);
			// Null when no face was kept. Optimised, corners at the same place are shared, which
			// keeps the mesh small and lets shapes slide across the seams. The builder is empty after.
			std::shared_ptr<Collision> End(bool optimise);

		private:
			std::vector<Vec3> corners;
			std::vector<int32_t> faces;
		};

		// One contact point of a touching pair, seen from the first body: the normal pushes it off
		// the second. The setters change how the solver treats this point in this step.
		class Contact
		{
		public:
			Vec3 position;
			Vec3 normal;
			// Speed along the normal at which the bodies approach (positive) or part.
			float normalSpeed = 0.0f;
			// Speed across the normal, which picks static or kinetic friction.
			float tangentSpeed = 0.0f;
			// Negative distance of the surfaces, positive when they overlap.
			float penetration = 0.0f;
			int32_t face = 0;

			void SetElasticity(float value);
			// Static friction holds while the surfaces stick, kinetic once they slide.
			void SetFriction(float staticFriction, float kineticFriction);

			void* point = nullptr;
		};

		// Whether a pair whose bounds meet goes on to touch: false skips the contact test.
		using OverlapCallback = std::function<bool(Body* first, Body* second, int thread)>;
		// Every contact point of a touching pair, before the solver uses it.
		using ContactCallback = std::function<void(Body* first, Body* second, Contact& contact, int thread)>;
		// Before each substep, for every awake dynamic body: add forces that act in that substep.
		using ForceCallback = std::function<void(Body* body, float timestep, int thread)>;
		// After a step, once for every body the step moved.
		using TransformCallback = std::function<void(Body* body, const Mat4& matrix, int thread)>;

		// A hit of a convex cast, nearest first.
		struct CastHit
		{
			Vec3 point;
			Vec3 normal;
			Body* body = nullptr;
			// Part of the way from start to target at which the shape touches.
			float fraction = 0.0f;
			float penetration = 0.0f;
			int32_t id = 0;
		};
		// A contact of two placed shapes, or of a placed shape with a body of the world.
		struct ShapeContact
		{
			Vec3 point;
			// Pushes the first shape off the second.
			Vec3 normal;
			float penetration = 0.0f;
			Body* body = nullptr;
			int32_t face = 0;
			// Two placed shapes: the face attribute on the first.
			int32_t firstFace = 0;
		};
		// Answers whether a body takes part in a query.
		using Prefilter = std::function<bool(Body* body)>;

		Kit3D();
		virtual ~Kit3D();
		Kit3D(const Kit3D&) = delete;
		Kit3D& operator=(const Kit3D&) = delete;

		// The worker threads a step may use. Virtual so that a kit of several threads can stand in.
		virtual int GetMaxThreadCount() const;
		virtual int GetThreadCount() const;
		virtual void SetThreadCount(int count);
		int GetIterations() const;
		// At least 1.
		void SetIterations(int count);
		int GetSubsteps() const;
		// At least 1.
		void SetSubsteps(int count);
		// Advances by timestep seconds in the set number of substeps.
		void Step(float timestep);

		void SetOverlapCallback(OverlapCallback callback);
		void SetContactCallback(ContactCallback callback);
		// Runs f inside the world's critical section for a kit thread.
		void Critical(int thread, const std::function<void()>& f);

		// A body at the matrix (scale taken out). Dynamic bodies start with mass 0, which holds them
		// still; kinematic ones are moved only by SetMatrix and SetVelocity.
		Body* CreateBody(const std::shared_ptr<Collision>& collision, const Mat4& matrix, bool kinematic);
		void DestroyBody(Body* body);
		size_t GetBodyCount() const;

		static void SetUserData(Body* body, void* data);
		static void* GetUserData(const Body* body);
		static Kit3D* GetWorld(const Body* body);
		static void SetForceCallback(Body* body, ForceCallback callback);
		static void SetTransformCallback(Body* body, TransformCallback callback);
		// Stops fast bodies passing through thin ones.
		static void SetContinuous(Body* body, bool on);
		// Inside a force callback these act in that substep only.
		static void AddForce(Body* body, const Vec3& force);
		static void AddTorque(Body* body, const Vec3& torque);
		void SetMatrix(Body* body, const Mat4& matrix);
		static Mat4 GetMatrix(const Body* body);
		void SetCollision(Body* body, const std::shared_ptr<Collision>& collision);
		static std::shared_ptr<Collision> GetCollision(const Body* body);
		// Mass 0 makes a dynamic body static; the inertia is per the body's shape.
		void SetMass(Body* body, float mass);
		// The mass and the inertia about the centre of mass along the body's axes.
		void SetMassMatrix(Body* body, float mass, const Vec3& inertia);
		static float GetMass(const Body* body);
		static Vec3 GetInertia(const Body* body);
		// The point in the body's own space about which it turns; the body's matrix stays where
		// it is.
		void SetCentreOfMass(Body* body, const Vec3& centre);
		static Vec3 GetCentreOfMass(const Body* body);
		static void SetVelocity(Body* body, const Vec3& velocity);
		static Vec3 GetVelocity(const Body* body);
		static void SetOmega(Body* body, const Vec3& omega);
		static Vec3 GetOmega(const Body* body);
		static Vec3 GetPointVelocity(const Body* body, const Vec3& point);
		static void SetDamping(Body* body, float linear, float angular);
		static void Wake(Body* body);
		static bool IsSleeping(const Body* body);

		// Every body whose bounds meet the box.
		void QueryBox(const Vec3& lower, const Vec3& upper, const std::function<void(Body*)>& visit) const;
		// Sweeps a convex shape from its matrix to the target position; at most count hits. A body
		// the shape already overlaps at its matrix is hit at fraction 0, with the deepest contact
		// there and its penetration.
		std::vector<CastHit> ConvexCast(const std::shared_ptr<Collision>& collision, const Mat4& matrix, const Vec3& target, int count,
			const Prefilter& prefilter = {}) const;
		// The contacts of a placed shape with the world's bodies.
		std::vector<ShapeContact> Collide(const std::shared_ptr<Collision>& collision, const Mat4& matrix, const Prefilter& prefilter = {}) const;
		// The contacts of two placed shapes, at most count; faces are the second shape's.
		std::vector<ShapeContact> Collide(const std::shared_ptr<Collision>& first, const Mat4& firstMatrix, const std::shared_ptr<Collision>& second,
			const Mat4& secondMatrix, int count) const;
		// The contacts of two shapes moving from their matrices for timestep seconds, each with a
		// world velocity and angular velocity (radians per second): those at the first time within
		// the step at which they touch, at most count, with that time (seconds from the start).
		// Empty, time untouched, when they stay apart.
		std::vector<ShapeContact> CollideContinuous(const std::shared_ptr<Collision>& first, const Mat4& firstMatrix, const Vec3& firstVelocity,
			const Vec3& firstOmega, const std::shared_ptr<Collision>& second, const Mat4& secondMatrix, const Vec3& secondVelocity,
			const Vec3& secondOmega, float timestep, int count, float& time) const;
		// Whether two placed shapes touch or overlap.
		bool Intersect(const std::shared_ptr<Collision>& first, const Mat4& firstMatrix, const std::shared_ptr<Collision>& second,
			const Mat4& secondMatrix) const;

		// Constraints. Each ties a parent body to a child body, or to the world without a child.
		// A frame is a world matrix whose first row is the joint's axis and whose fourth row is its
		// anchor. A joint goes with either of its bodies or with the world: the kit then tells its
		// destroyed callback, after which the joint is gone.
		struct Joint;
		using JointDestroyed = std::function<void(Joint* joint)>;
		// Turns freely about the anchor; the axis is the one the twist is measured about.
		Joint* CreateBall(Body* parent, Body* child, const Mat4& frame);
		// Turns about the axis through the anchor, free until limited or driven.
		Joint* CreateHinge(Body* parent, Body* child, const Mat4& frame);
		// Slides along the axis through the anchor, without turning.
		Joint* CreateSlider(Body* parent, Body* child, const Mat4& frame);
		// Holds the body's point at the attachment, and the body's heading, where they are, pulling
		// with at most the maximum frictions; a target moves what it pulls toward.
		Joint* CreateKinematic(Body* body, const Vec3& attachment);
		// Keeps the parent's pivot in the plane through it with the normal, turning about the
		// normal only.
		Joint* CreatePlane(Body* parent, Body* child, const Vec3& pivot, const Vec3& normal);
		// Without telling the destroyed callback.
		void DestroyJoint(Joint* joint);
		size_t GetJointCount() const;
		static void SetJointUserData(Joint* joint, void* data);
		static void* GetJointUserData(const Joint* joint);
		static void SetJointDestroyed(Joint* joint, JointDestroyed callback);
		// Hinges and sliders: how far the parent has turned (radians, right-handed about the axis)
		// or slid (units along the axis) from where it was built, against the child or the world.
		static float GetJointPosition(const Joint* joint);
		// The range the drive's target is held to, and where the joint stops while its limits are
		// on. Hinges start with -pi to pi, sliders with -100000 to 100000.
		static void SetJointRange(Joint* joint, float low, float high);
		static void SetJointLimits(Joint* joint, bool on);
		// The drive turns or slides the joint toward the target at up to rate (per second) with at
		// most maxEffort (torque or force); a rate or an effort of 0 leaves it free. A target
		// moved by more than 0.001 wakes the bodies.
		static void SetJointTarget(Joint* joint, float target);
		static void SetJointRate(Joint* joint, float rate);
		static void SetJointMaxEffort(Joint* joint, float maxEffort);
		// Torque or force resisting motion while the joint is not driven.
		static void SetJointFriction(Joint* joint, float effort);
		// A spring toward where the joint was built, with a damper; relaxation (0 to 0.99) softens
		// how hard the joint's own rows hold.
		static void SetJointSpring(Joint* joint, bool on, float spring, float damper, float relaxation);
		// How hard the joint corrects its error each step, 0 to 1.
		static void SetJointStiffness(Joint* joint, float value);
		// Ball joints: the cone the axis stays within (radians from its start, at most 120
		// degrees), and the twist about it within plus or minus twist; off leaves each free.
		static void SetBallLimits(Joint* joint, bool cone, float coneAngle, bool twist, float twistAngle);
		// Kinematic joints: the frame the attachment point and heading are pulled to (its
		// rotation is the body's), and the most force and torque the pull uses.
		static void SetKinematicTarget(Joint* joint, const Mat4& target);
		static void SetKinematicFriction(Joint* joint, float linear, float angular);

		struct State;

	private:
		std::unique_ptr<State> state;
	};
}
