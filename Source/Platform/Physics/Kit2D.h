#pragma once

#include <functional>
#include <memory>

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

		Body* CreateBody(BodyType type, const Vec2& position, float angle);
		void DestroyBody(Body* body);
		// Shapes on the body, centred on it.
		static void AddBox(Body* body, const Vec2& halfSize, float density, float friction, float restitution);
		static void AddCircle(Body* body, float radius, float density, float friction, float restitution);
		// Every shape of the body; a sensor reports contacts without pushing.
		static void SetSensor(Body* body, bool on);
		static bool IsSensor(const Body* body);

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

		// In the kit's list order.
		void ForEachBody(const std::function<void(Body*)>& visit) const;
		// Touching contacts only, in the kit's list order.
		void ForEachContact(const std::function<void(Body* first, Body* second, const Contact& contact)>& visit) const;

		struct State;

	private:
		std::unique_ptr<State> state;
	};
}
