#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "../../Classes/Math/Vec2.h"

namespace Orvex::Platform
{
	// The planar rigid-body kit. Its units are whatever the caller passes; callbacks run on the
	// stepping thread during Step. Angles are in radians, positive turning x towards y.
	class Kit2D
	{
	public:
		struct Body;
		enum class BodyType
		{
			STATIC,
			KINEMATIC,
			DYNAMIC
		};

		// A touching contact. A pair of sensors has no manifold points: hasPoint is false and
		// point and normal are zero.
		struct Contact
		{
			Vec2 point;
			// From the first body towards the second.
			Vec2 normal;
			bool hasPoint = false;
			float tangentSpeed = 0.0f;
		};

		// Whether two bodies' shapes may touch, asked once when their bounds first meet.
		using Filter = std::function<bool(Body* first, Body* second)>;
		using BeginContact = std::function<void(Body* first, Body* second, const Contact& contact)>;
		// A shape going with its body, told before it goes.
		using ShapeDestroyed = std::function<void(Body* body)>;

		explicit Kit2D(const Vec2& gravity);
		~Kit2D();
		Kit2D(const Kit2D&) = delete;
		Kit2D& operator=(const Kit2D&) = delete;

		void SetGravity(const Vec2& gravity);
		Vec2 GetGravity() const;
		void SetAllowSleeping(bool on);
		void Step(float timestep, int velocityIterations, int positionIterations);
		void SetFilter(Filter filter);
		void SetBeginContact(BeginContact callback);
		// Empty stops the telling.
		void SetDestructionListener(ShapeDestroyed callback);

		Body* CreateBody(BodyType type, const Vec2& position, float angle);
		void DestroyBody(Body* body);
		// Shapes on the body, centred on it.
		static void AddBox(Body* body, const Vec2& halfSize, float density, float friction, float restitution);
		static void AddCircle(Body* body, float radius, float density, float friction, float restitution);
		// Centred on a point of the body and, for a box, turned by angle.
		static void AddBox(Body* body, const Vec2& halfSize, const Vec2& centre, float angle, float density, float friction, float restitution);
		static void AddCircle(Body* body, float radius, const Vec2& centre, float density, float friction, float restitution);
		// The convex hull of the points, in the body's space. False, adding nothing, when the hull
		// has no area or more corners than the kit's polygons hold (MAXPOLYGON).
		static bool AddPolygon(Body* body, const std::vector<Vec2>& points, float density, float friction, float restitution);
		static constexpr int MAXPOLYGON = 8;
		// Every shape of the body.
		static void SetFriction(Body* body, float friction);
		static void SetRestitution(Body* body, float restitution);
		// The mass follows the new density.
		static void SetDensity(Body* body, float density);
		// Every shape of the body; a sensor reports contacts without pushing.
		static void SetSensor(Body* body, bool on);
		static bool IsSensor(const Body* body);

		// Static bodies stop; a dynamic body takes the mass of its shapes.
		static void SetType(Body* body, BodyType type);
		static BodyType GetType(const Body* body);
		// Dynamic bodies only. inertia is about the body's origin, as GetInertia gives it; one not
		// above mass x |centre|^2 (nothing left about the centre) keeps the body from turning.
		static void SetMassData(Body* body, float mass, const Vec2& centre, float inertia);
		// Back to the mass of the body's shapes.
		static void ResetMassData(Body* body);
		static float GetMass(const Body* body);
		// Rotational inertia about the body's origin.
		static float GetInertia(const Body* body);
		// The centre of mass in the body's space.
		static Vec2 GetLocalCentre(const Body* body);
		// Forces act in the next step; wake also wakes a sleeping body, else a sleeping one ignores them.
		static void ApplyForce(Body* body, const Vec2& force, const Vec2& point, bool wake);
		static void ApplyForceToCentre(Body* body, const Vec2& force, bool wake);
		static void ApplyTorque(Body* body, float torque, bool wake);
		static Vec2 GetPointVelocity(const Body* body, const Vec2& point);
		static void SetDamping(Body* body, float linear, float angular);
		static void SetGravityScale(Body* body, float scale);
		// Continuous collision against other moving bodies.
		static void SetBullet(Body* body, bool on);

		static void SetUserData(Body* body, void* data);
		static void* GetUserData(const Body* body);
		static Vec2 GetPosition(const Body* body);
		static float GetAngle(const Body* body);
		static void SetTransform(Body* body, const Vec2& position, float angle);
		static Vec2 GetVelocity(const Body* body);
		static void SetVelocity(Body* body, const Vec2& velocity);
		static float GetOmega(const Body* body);
		static void SetOmega(Body* body, float omega);
		static bool IsAwake(const Body* body);

		// A solid shape of a body as seen from outside: the particle solver's view of the world.
		// Valid until the next step or the body's destruction.
		struct Shape
		{
			const void* fixture = nullptr;
			Body* body = nullptr;
			// Its bounds in the world.
			Vec2 lower;
			Vec2 upper;
		};
		// Every shape that is not a sensor and whose bounds meet the box, appended to out.
		void QueryShapes(const Vec2& lower, const Vec2& upper, std::vector<Shape>& out) const;
		// The distance from the point to the shape's surface, negative inside, and the unit normal
		// pointing out of the shape at the nearest surface point. Circles and polygons; other
		// kinds answer a large distance.
		static float ShapeDistance(const Shape& shape, const Vec2& point, Vec2& normal);
		// Where the segment from outside first crosses the shape's surface: the fraction along it
		// and the outward normal there. False when it does not, or starts inside.
		static bool ShapeRayCast(const Shape& shape, const Vec2& from, const Vec2& to, float& fraction, Vec2& normal);
		// Changes the body's velocity at once, as a blow at the point would.
		static void ApplyImpulse(Body* body, const Vec2& impulse, const Vec2& point, bool wake);

		// In the kit's list order.
		void ForEachBody(const std::function<void(Body*)>& visit) const;
		// Touching contacts only, in the kit's list order.
		void ForEachContact(const std::function<void(Body* first, Body* second, const Contact& contact)>& visit) const;

		// Joints between two bodies, in the kit's units. Their bodies never collide with each other.
		// A joint goes with either body: the world's joint callback hears of it first.
		struct Joint;
		using JointDestroyed = std::function<void(Joint* joint)>;
		void SetJointDestroyed(JointDestroyed callback);
		// b turns about the anchor against a; limits and motor off.
		Joint* CreateRevolute(Body* a, Body* b, const Vec2& anchor);
		// b slides along the axis through the anchor against a, without turning; limits and motor off.
		Joint* CreatePrismatic(Body* a, Body* b, const Vec2& anchor, const Vec2& axis);
		// b's point at the anchor stays within maxLength of a's point there, however close.
		Joint* CreateRope(Body* a, Body* b, const Vec2& anchor, float maxLength);
		// Pulls b toward where it stands now against a (offset and turn), with at most the force
		// and torque; correction is the share of the error closed per step.
		Joint* CreateMotor(Body* a, Body* b, float maxForce, float maxTorque, float correction);
		// Without telling the joint callback.
		void DestroyJoint(Joint* joint);
		// In the kit's list order.
		void ForEachJoint(const std::function<void(Joint*)>& visit) const;
		static void SetJointUserData(Joint* joint, void* data);
		static void* GetJointUserData(const Joint* joint);
		static Body* GetJointBodyA(const Joint* joint);
		static Body* GetJointBodyB(const Joint* joint);
		// Revolute (radians) and prismatic (units) joints; others ignore these.
		static void EnableJointLimit(Joint* joint, bool on);
		static bool IsJointLimitEnabled(const Joint* joint);
		static void SetJointLimits(Joint* joint, float low, float high);
		static Vec2 GetJointLimits(const Joint* joint);
		static void SetJointMotorSpeed(Joint* joint, float speed);
		static float GetJointMotorSpeed(const Joint* joint);
		// Prismatic joints.
		static void SetJointMaxMotorForce(Joint* joint, float force);
		// Motor joints: b's place in a's frame and its turn against a, and the most they use.
		static void SetMotorLinearOffset(Joint* joint, const Vec2& offset);
		static Vec2 GetMotorLinearOffset(const Joint* joint);
		static void SetMotorAngularOffset(Joint* joint, float angle);
		static float GetMotorAngularOffset(const Joint* joint);
		static void SetMotorMaxForce(Joint* joint, float force);
		static float GetMotorMaxForce(const Joint* joint);
		static void SetMotorMaxTorque(Joint* joint, float torque);
		static float GetMotorMaxTorque(const Joint* joint);

		struct State;

	private:
		std::unique_ptr<State> state;
	};
}
