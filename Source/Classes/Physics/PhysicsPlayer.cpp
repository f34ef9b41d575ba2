/*
 * Moves a walking character by its own rules instead of the kit's forces, with upright cylinders
 * tested against the bodies around it. SetInput stores the wish and settles the posture; Update
 * then turns it into a velocity, walks it in small sub-moves that each look for ground and push
 * out of obstacles, and derives the real velocity from the distance covered. The position is kept
 * in double precision in exact, while matrix follows it with climbs smoothed. The raw owner
 * pointer is set only for the length of a call that holds the world, and the collision checks
 * depend on it. A settled character skips Update until something wakes it.
 */
#include "PhysicsPlayer.h"

#include <algorithm>
#include <cmath>

#include "PhysicsWorld.h"

namespace Orvex::Physics
{
	using Kit = Platform::Kit3D;

	namespace
	{
		constexpr float PhysicsPlayerRadians = 0.017453292f;
		constexpr float PhysicsPlayerDegrees = 57.29578f;
		constexpr int PhysicsPlayerSubmoves = 8;

		// A cylinder standing along Y with its centre at that height.
		std::shared_ptr<Kit::Collision> PhysicsPlayerCylinder(float radius, float height, float centre)
		{
			Mat4 placement;
			// The kit's cylinder lies along X, so a quarter turn about Z stands it up.
			placement.MakeRotationZ(90.0f);
			placement.t = Vec4(0.0f, centre, 0.0f, 1.0f);
			// The height is kept at 0.01 or more, because the crouch and step heights can come out
			// as zero or negative.
			return Kit::Collision::Instance(Kit::Collision::Cylinder(radius, std::max(height, 0.01f)), placement);
		}

		Vec3 PhysicsPlayerFlat(const Vec3& v)
		{
			return {v.x, 0.0f, v.z};
		}

		// The slope of a surface with this unit normal, degrees from level.
		float PhysicsPlayerSlope(const Vec3& normal)
		{
			// A normal straight up gives 0, a wall 90 and a ceiling 180. The clamp keeps a normal
			// slightly longer than 1 from making the arcsine NaN.
			return 90.0f - std::asin(std::clamp(normal.y, -1.0f, 1.0f)) * PhysicsPlayerDegrees;
		}
	}

	PhysicsPlayer::PhysicsPlayer()
	{
		classname = "PhysicsPlayer";
		character = true;
	}

	// No rotation is given: the cylinders are round about Y, so facing makes no difference to
	// them.
	Mat4 PhysicsPlayer::At(const Vec3& position)
	{
		Mat4 m;
		m.t = Vec4(position, 1.0f);
		return m;
	}

	void PhysicsPlayer::CreateBody()
	{
		const auto held = world.lock();
		if (body || !held || held->kind != PhysicsWorld::SPATIAL || !held->kit3d) return;
		owner = held.get();
		owner->characters.push_back(std::static_pointer_cast<PhysicsPlayer>(SharedFromThis()));
		// With height 2 and step height 0.5, the standing shape spans 0.5 to 2, the crouching one
		// 0.5 to 1, and the foot fills 0 to 0.5 below either. Keeping the upper shapes off the
		// ground is what lets low edges reach the foot alone and be climbed.
		crouchheight = height * 0.5f - stepheight;
		standingshape = PhysicsPlayerCylinder(radius, height - stepheight, (height - stepheight) * 0.5f + stepheight);
		crouchingshape = PhysicsPlayerCylinder(radius, crouchheight, crouchheight * 0.5f + stepheight);
		bodyshape = PhysicsPlayerCylinder(radius, height, height * 0.5f);
		crouchbodyshape = PhysicsPlayerCylinder(radius, crouchheight, crouchheight * 0.5f);
		// Slightly narrower than the body, so that a wall the body touches is not also met by the
		// foot cast.
		footshape = PhysicsPlayerCylinder(radius * 0.9f, stepheight, stepheight * 0.5f);
		kit3d = owner->kit3d.get();
		collision = bodyshape;
		// Where the entity put it, so other bodies meet it there before its first step.
		body = kit3d->CreateBody(bodyshape, At(currentmatrix.t.xyz()), true);
		Kit::SetUserData(body, this);
		// The pointer is valid only while the world is held in this call.
		owner = nullptr;
	}

	bool PhysicsPlayer::GetAirborne() const
	{
		return airborne;
	}

	bool PhysicsPlayer::GetCrouched() const
	{
		return crouched;
	}

	float PhysicsPlayer::GetMass() const
	{
		return playermass;
	}

	void PhysicsPlayer::SetMass(float value)
	{
		playermass = value;
	}

	void PhysicsPlayer::Wake()
	{
		settled = false;
	}

	// Relative to the ground: standing still on a platform moving at 2 reports 0, though velocity
	// itself is 2.
	Vec3 PhysicsPlayer::GetVelocity() const
	{
		return velocity - groundvelocity;
	}

	Vec3 PhysicsPlayer::GetOmega() const
	{
		return {};
	}

	// Replaces the position outright, current and previous alike, so the next step does not treat
	// the jump as movement from the old place. The kit body gets the position only, never the
	// rotation.
	void PhysicsPlayer::SetMatrix(const Mat4& value)
	{
		previousmatrix = value;
		currentmatrix = value;
		matrix = value;
		exact = value.t.xyz();
		if (body) kit3d->SetMatrix(body, At(value.t.xyz()));
	}

	// The cylinders come from radius, height and step height, so a shape given from outside is
	// ignored.
	void PhysicsPlayer::SetShape(const std::shared_ptr<PhysicsShape>&) {}

	void PhysicsPlayer::SetVelocity(float x, float y, float z)
	{
		velocity = Vec3(x, y, z);
		if (velocity != Vec3()) settled = false;
	}

	void PhysicsPlayer::ApplyForce(const Vec3& force)
	{
		if (playermass <= 0.0f || force == Vec3()) return;
		// Changes the velocity at once and takes no account of time: a force of 100 on a mass of
		// 10 adds 10.
		velocity += force / playermass;
		settled = false;
	}

	// Takes the velocity from the way actually covered, so whatever a wall held back is lost.
	// timescale counts sixtieths of a second and must not be 0: moving 0.1 gives 6 at timescale 1
	// and 3 at timescale 2.
	void PhysicsPlayer::UpdateVelocity(float timescale)
	{
		const dVec3 moved = (exact - exactprevious) * (60.0 / double(timescale));
		velocity = Vec3(float(moved.x), float(moved.y), float(moved.z));
		exactprevious = exact;
		previousposition = Position();
	}

	// Filters casts to bodies that block. Without an owner it refuses all of them, so a cast made
	// outside SetInput or Update would find nothing.
	bool PhysicsPlayer::Considers(Kit::Body* other) const
	{
		const auto* node = static_cast<const PhysicsNode*>(Kit::GetUserData(other));
		return node && node != this && owner && owner->GetCollisionResponse(collisiontype, node->collisiontype) == 1;
	}

	void PhysicsPlayer::SetInput(const ControllerInput& value)
	{
		const auto held = world.lock();
		// Needed by Considers in the cast below.
		owner = held.get();
		input = value;
		angle = value.angle;
		movement = Vec3(value.strafe, value.jump, value.move);
		if (movement != Vec3()) settled = false;
		if (crouched && !value.crouch && standingshape && kit3d)
		{
			// Standing up needs the room to stand in.
			const auto hits = kit3d->ConvexCast(standingshape, At(Position()), Position(), 1, [this](Kit::Body* b) { return Considers(b); });
			// The crouch is held on, and each later input without crouch tries again until there
			// is room.
			if (!hits.empty()) input.crouch = true;
		}
		// A change of posture has to be looked at by Update even when nobody is walking.
		if (crouched != input.crouch) settled = false;
		crouched = input.crouch;
		owner = nullptr;
	}

	// Collects bodies within 1 unit around the cylinder once per update, and the sub-moves all
	// reuse the list. The pointers are plain ones, so the list is emptied before Update ends.
	void PhysicsPlayer::GatherNearby()
	{
		nearby.clear();
		nearbymoving = false;
		if (!kit3d) return;
		const Vec3 p = Position();
		kit3d->QueryBox(Vec3(p.x - radius - 1.0f, p.y - 1.0f, p.z - radius - 1.0f), Vec3(p.x + radius + 1.0f, p.y + height + 1.0f, p.z + radius + 1.0f),
			[this](Kit::Body* other) {
				auto* node = static_cast<PhysicsNode*>(Kit::GetUserData(other));
				if (!node || node == this) return;
				nearby.push_back(node);
				if (node->GetVelocity() != Vec3() || node->GetOmega() != Vec3()) nearbymoving = true;
			});
	}

	bool PhysicsPlayer::SelectGround(const std::vector<Kit::CastHit>& hits, float low, float high, Ground& ground)
	{
		bool found = false;
		for (const Kit::CastHit& hit : hits)
		{
			// Only upward-facing hits between the end and the start of the cast count as ground.
			if (hit.point.y < low || hit.point.y > high || hit.normal.y < 0.0f) continue;
			if (PhysicsPlayerSlope(hit.normal.Normalize()) > maxslope) continue;
			// The highest wins; the first of equals.
			if (found && hit.point.y <= ground.point.y) continue;
			found = true;
			ground.node = static_cast<PhysicsNode*>(Kit::GetUserData(hit.body));
			ground.point = hit.point;
			ground.normal = hit.normal.Normalize();
			ground.penetration = hit.penetration;
			ground.face = hit.id;
		}
		return found;
	}

	bool PhysicsPlayer::CastGround(const Vec3& start, const Vec3& end, Ground& ground)
	{
		if (!kit3d || !footshape) return false;
		const auto hits = kit3d->ConvexCast(footshape, At(start), end, 100, [this](Kit::Body* b) { return Considers(b); });
		return SelectGround(hits, end.y, start.y, ground);
	}

	bool PhysicsPlayer::CheckGround()
	{
		const Vec3 position = Position();
		// The cast starts a step above the higher of the present and the previous height, so a
		// floor passed during a fall is still found. At 9.7, coming from 10 with a step height of
		// 0.5, it runs from 10.5 down to 9.7.
		const Vec3 start(position.x, std::max(position.y, previousmatrix.t.y) + stepheight, position.z);
		Ground ground;
		if (!CastGround(start, position, ground)) return false;
		airborne = false;
		groundnormal = ground.normal;
		const Vec3 pointvelocity = ground.node ? ground.node->GetPointVelocity(ground.point) : Vec3();
		if (ground.point.y >= position.y)
		{
			groundvelocity = pointvelocity;
			MoveTo(dVec3(exact.x, ground.point.y, exact.z));
			const float falling = velocity.y;
			// Landing stops the fall but leaves a faster upward speed alone; the falling speed was
			// saved first, because the push on the ground needs it.
			velocity.y = std::max(velocity.y, pointvelocity.y);
			if (ground.node && ground.node->GetMass() > 0.0f && falling < 0.0f)
				ground.node->AddPointForce(0.0f, playermass * falling / 60.0f, 0.0f, ground.point.x, ground.point.y, ground.point.z, true);
		}
		if (ground.node && owner)
		{
			const float speed = std::fabs(velocity.y - pointvelocity.y) * std::max(ground.normal.y, 0.0f);
			owner->AddCollision(this, ground.node, ground.point, ground.normal * -1.0f, speed, std::max(ground.face, 0), 0);
		}
		return true;
	}

	// Pushes the controller out of each nearby body in turn and returns the number of wall
	// contacts. Each body is tested from where the one before left the controller.
	int PhysicsPlayer::Collide()
	{
		int walls = 0;
		if (!kit3d || !owner) return 0;
		for (PhysicsNode* other : nearby)
		{
			// A node in the list may have no 3-D body.
			if (!other->body) continue;
			const int32_t response = owner->GetCollisionResponse(collisiontype, other->collisiontype);
			if (response == 0) continue;
			const Mat4 otherMatrix = Kit::GetMatrix(other->body);
			const auto otherCollision = Kit::GetCollision(other->body);
			const auto& upper = crouched ? crouchingshape : standingshape;
			if (response == PhysicsWorld::RESPONSE_REPORT)
			{
				// Reporting bodies are only noted, never pushed against. The flag keeps the
				// controller from settling inside one, which would end the reports.
				if (kit3d->Intersect(upper, At(Position()), otherCollision, otherMatrix))
				{
					owner->AddCollision(this, other, Vec3(), Vec3(), 0.0f, 0, 0);
					touchingtrigger = true;
				}
				continue;
			}
			// The upper shape goes first, then the foot. The position is read again for each pass.
			for (int pass = 0; pass < 2; ++pass)
			{
				const bool foot = pass == 1;
				const Vec3 feet = Position();
				// Contacts behind where the controller is measured from do not push it.
				const Vec3 from = foot ? matrix.t.xyz() : feet;
				for (const Kit::ShapeContact& contact : kit3d->Collide(foot ? footshape : upper, At(feet), otherCollision, otherMatrix, 10))
				{
					if (contact.penetration == 0.0f) continue;
					// Limits how far one contact can throw the controller when it is deep inside a
					// body.
					const float p = std::min(contact.penetration, penetrationlimit);
					// Pushes the controller off the body.
					Vec3 n = contact.normal;
					float slope = PhysicsPlayerSlope(n);
					if (Vec3(contact.point.x - from.x, 0.0f, contact.point.z - from.z).Dot(PhysicsPlayerFlat(n)) > 0.0f && !foot) continue;
					// Steep ground acts as an upright wall, so walking into it does not lift the
					// controller. A normal of (0.8, 0.6, 0) has a slope of about 53 degrees and
					// becomes (1, 0, 0).
					if (slope > 45.0f && slope < 90.0f)
					{
						n.y = 0.0f;
						n = n.Normalize();
						slope = 90.0f;
					}
					bool standing = false;
					if (foot)
					{
						if (contact.point.y > feet.y + stepheight)
						{
							// Above the step the full push holds.
						}
						else if (slope > maxslope)
						{
							// The side of a step: the kit rounds the edges of shapes a little, so
							// the ground cast meets a step's top only once the foot is well over
							// it. Just past the side, the top within the step is stood on.
							Ground top;
							const Vec3 nudge = PhysicsPlayerFlat(n * -1.0f).Normalize() * penetrationlimit;
							// The top has to lie above the feet by more than a hair, or the floor
							// already stood on would count as a step.
							if (nudge != Vec3() && CastGround(Vec3(feet.x, feet.y + stepheight, feet.z) + nudge, feet + nudge, top) && top.point.y > feet.y + 1e-4f)
							{
								airborne = false;
								groundnormal = top.normal;
								MoveTo(dVec3(exact.x, top.point.y, exact.z));
								// Once on top, the remaining foot contacts with this body are out
								// of date.
								break;
							}
							n.y = 0.0f;
							n = n.Normalize();
						}
						else if (n.y >= 0.001f)
						{
							standing = true;
						}
					}
					else if (slope < maxslope && contact.point.y > feet.y + stepheight)
					{
						// A floor above the step is the foot's to find.
						continue;
					}
					if (response == 1 && other->GetMass() > 0.0f)
					{
						// The overlap is what this sub-move walked into the body; as a speed (per step
						// of the world) times the controller's mass it is the force the body feels.
						// Taken as it stands, a metre times a mass, it could not move a box of 1
						// against its friction.
						const Vec3 push = n * (-p * playermass * 60.0f);
						// The body gets the opposite of the controller's push: an overlap of 0.01
						// at mass 10 gives a force of 6.
						other->AddPointForce(push.x, push.y, push.z, contact.point.x, contact.point.y, contact.point.z, true);
					}
					if (standing)
					{
						airborne = false;
						groundnormal = n;
						// Takes over the body's vertical speed, so a lift carries the controller
						// along.
						velocity.y = other->GetPointVelocity(contact.point).y;
						MoveTo(dVec3(exact.x, std::max(feet.y, contact.point.y), exact.z));
						continue;
					}
					// A vertical normal that was flattened has no sideways direction left to push
					// in.
					if (n == Vec3()) continue;
					const Vec3 push = n * p;
					if (slope > 45.0f && slope < 135.0f) ++walls;
					if (response == 1)
					{
						// Keeps the extremes per axis, both starting from zero. Pushes of 0.02 and
						// 0.05 along X move the controller 0.05, not 0.07; -0.03 and 0.05 leave
						// 0.02.
						pushmin = Vec3(std::min(pushmin.x, push.x), std::min(pushmin.y, push.y), std::min(pushmin.z, push.z));
						pushmax = Vec3(std::max(pushmax.x, push.x), std::max(pushmax.y, push.y), std::max(pushmax.z, push.z));
					}
					const Vec3 relative = other->GetPointVelocity(contact.point) - velocity;
					const float length = relative.Length();
					const float speed = length > 0.0f ? length * std::max(-(relative / length).Dot(push.Normalize()), 0.0f) : 0.0f;
					owner->AddCollision(this, other, contact.point, push.Normalize(), speed, contact.face, 0);
				}
			}
			// The largest push each way, not the sum of all of them.
			MoveTo(exact + dVec3(pushmin + pushmax));
			// Cleared for each body, or the next one would repeat this push.
			pushmin = Vec3();
			pushmax = Vec3();
		}
		return walls;
	}

	void PhysicsPlayer::Update(float timescale)
	{
		if (settled && movement == Vec3()) return;
		const auto held = world.lock();
		owner = held.get();
		touchingtrigger = false;
		GatherNearby();
		previousmatrix = currentmatrix;
		previousrotation = rotation;

		const float a = angle * PhysicsPlayerRadians;
		// Turns the input from the character's heading into world directions: at 0 degrees,
		// forward is +Z; at 90 degrees, it is +X.
		Vec3 target(std::cos(-a) * movement.x + movement.z * std::sin(a), 0.0f, std::sin(-a) * movement.x + movement.z * std::cos(a));
		// This is still the outcome of the last update. With a wish of 4 and a speed of 2 the
		// target becomes 0.2 + 1.9 = 2.1.
		if (airborne)
		{
			// Little control in the air.
			target.x = target.x * 0.05f + velocity.x * 0.95f;
			target.z = target.z * 0.05f + velocity.z * 0.95f;
		}
		target += PhysicsPlayerFlat(groundvelocity);
		// Cleared after it was added, so the speed of the ground just left still counts in the
		// first step off it.
		if (airborne) groundvelocity = Vec3();

		if (playermass > 0.0f)
		{
			// Limits are given per second and used per step: 30 allows a change of 0.5.
			float most = input.maxacceleration / 60.0f;
			deceleration = input.maxdeceleration / 60.0f;
			acceleration = most;
			if (airborne)
			{
				deceleration = 0.0f;
				most *= 0.25f;
			}
			const float wanted = PhysicsPlayerFlat(target).Length();
			const float current = PhysicsPlayerFlat(velocity).Length();
			// Slowing down uses the deceleration limit instead.
			if (wanted < current) most = deceleration;
			Vec3 change = PhysicsPlayerFlat(target - velocity);
			if (change.Length() > most) change = change.Normalize() * most;
			velocity += change;
			const float speed = PhysicsPlayerFlat(velocity).Length();
			// The target speed, moved toward the speed now by at most the acceleration.
			const float settledSpeed = std::fabs(wanted - speed) < acceleration ? speed : wanted + (speed > wanted ? acceleration : -acceleration);
			// Given a wish, the velocity turns to its direction at once and only the speed lags:
			// wanted 4, speed 1 and acceleration 0.5 give 3.5. Without one there is no direction
			// to divide out, and only the change above applies.
			if (wanted > 0.0f)
			{
				const Vec3 along = PhysicsPlayerFlat(target) / wanted * settledSpeed;
				velocity = Vec3(along.x, velocity.y, along.z);
			}
			if (gravitymode && owner) velocity += owner->gravity / 60.0f;
			// A jump replaces the vertical speed instead of adding to it, so gravity and falling
			// do not weaken it. The ground's own rise is added, so jumping from a lift works the
			// same.
			if (movement.y > 0.0f) velocity.y = movement.y / timescale + groundvelocity.y;
			if (!airborne && groundnormal != Vec3())
			{
				// Walking follows the slope: up it, never down into it.
				const float roll = -std::asin(std::clamp(groundnormal.x, -1.0f, 1.0f));
				// Going at 2 towards +X with a ground normal of about (-0.5, 0.87, 0), the roll of
				// 30 degrees gives 1.73 along and 1 up. The pitch does the same for Z.
				const float pitch = std::asin(std::clamp(groundnormal.z, -1.0f, 1.0f));
				Vec3 v = PhysicsPlayerFlat(velocity);
				v = Vec3(v.x * std::cos(roll) - v.y * std::sin(roll), v.x * std::sin(roll) + v.y * std::cos(roll), v.z);
				v = Vec3(v.x, v.y * std::cos(pitch) - v.z * std::sin(pitch), v.y * std::sin(pitch) + v.z * std::cos(pitch));
				v.y = std::max(v.y, 0.0f);
				velocity = v + Vec3(0.0f, velocity.y, 0.0f);
			}
			// Assumed until a sub-move finds ground; CheckGround or Collide takes it back.
			airborne = true;
			previousposition = Position();
			exactprevious = exact;

			// At speed 6 and timescale 1 each sub-move covers 0.0125, short enough that thin
			// obstacles are met rather than jumped over.
			Vec3 step = velocity / 60.0f * timescale / float(PhysicsPlayerSubmoves);
			for (int n = 0; n < PhysicsPlayerSubmoves; ++n)
			{
				const dVec3 before = exact;
				MoveTo(exact + dVec3(step));
				// Ground comes before the pushes, so obstacles are tested at the corrected height.
				CheckGround();
				Collide();
				if (n == PhysicsPlayerSubmoves - 1) continue;
				// Blocked part of the way, keep the pace along where the controller could go.
				const float planned = PhysicsPlayerFlat(step).Length();
				const dVec3 shift = exact - before;
				const Vec3 moved(float(shift.x), 0.0f, float(shift.z));
				const float went = moved.Length();
				const Vec3 heading = PhysicsPlayerFlat(velocity);
				if (went <= 0.0f || heading == Vec3()) continue;
				const float along = heading.Normalize().Dot(moved / went);
				if (planned > went && along > 0.0f)
				{
					// Sliding along a wall for 0.01 of a planned 0.0125 gives a scale of 1.25,
					// which restores the pace. The cap and the fade below 0.01 keep a nearly
					// head-on contact from turning into a sideways leap.
					float scale = std::min(planned / went, 100.0f);
					if (along < 0.01f) scale *= along * 100.0f;
					step = Vec3(moved.x * scale, step.y, moved.z * scale);
				}
			}
			// Has to run before the smoothing below changes exact.
			UpdateVelocity(timescale);
			// The lift from climbing a step is not a jump; kept as speed, it would throw the
			// controller upward.
			if (!airborne) velocity.y = std::min(velocity.y, 0.0f);
			nearby.clear();
			// A jump is used once.
			movement.y = 0.0f;
			rotation = Quat(Vec3(0.0f, angle, 0.0f));
		}
		nearby.clear();

		// Sideways the body follows at once, and down; up it climbs a quarter of the way a step.
		Mat4 placed = matrix;
		placed.MakeRotation(rotation);
		const Vec3 to = Position();
		// From 1.6 towards 2.0 the height goes to 1.7 in this step.
		const float y = to.y < matrix.t.y ? to.y : matrix.t.y + (to.y - matrix.t.y) * 0.25f;
		placed.t = Vec4(to.x, y, to.z, 1.0f);
		const bool still = std::fabs(placed.t.x - to.x) <= 0.01f && std::fabs(placed.t.y - to.y) <= 0.01f && std::fabs(placed.t.z - to.z) <= 0.01f;
		// Unlike ordinary bodies, the controller has no transform callback, so it enters itself in
		// the list of moved bodies.
		if (owner) owner->movedbodies[0].push_back(this);
		// SetMatrix overwrites exact from single-precision values, so the finer position is saved
		// first.
		const dVec3 kept = exact;
		SetMatrix(placed);
		// Across the body follows exactly; upward it starts from the smoothed height.
		exact = dVec3(kept.x, placed.t.y == to.y ? kept.y : double(placed.t.y), kept.z);
		// Resting requires solid ground, almost no speed, no trigger contact and a finished climb;
		// stopping earlier would freeze the body partway up a step.
		settled = !touchingtrigger && !airborne && velocity.Length() < 0.01f && still;
		owner = nullptr;
	}
}
