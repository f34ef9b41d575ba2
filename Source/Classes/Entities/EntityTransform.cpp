/*
 * Places entities in the world and in their hierarchy, keeping the local position, rotation,
 * quaternion and scale in step with the global m_matrix. Setters such as SetPosition change the
 * local values and, unless updateLock is held, call UpdateMatrix, which rebuilds the global matrix
 * from the parent's and carries the change to kids, bounds, octree, navigation and speakers.
 * SetMatrix and SetParent can go the other way and derive the local values through
 * UpdateLocalFromGlobal. Static entities ignore the transform setters. Render and physics nodes
 * are told through dirty marks and queued commands.
 */
#include <cmath>

#include "../../Platform/Threads.h"
#include "../../Platform/Audio.h"
#include "../Assets/Speaker.h"
#include "../Files/Print.h"
#include "../Physics/PhysicsNode.h"
#include "../Physics/PhysicsThreadManager.h"
#include "../Rendering/Render/RenderNode.h"
#include "Entity.h"
#include "EntityTransformFunctions.h"
#include "EntitiesMessages.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		// Degrees in one radian: atan2 answers in radians, while the angles passed to SetRotation
		// are degrees.
		constexpr float EntityTransformDegrees = 57.29578f;

		// The parent's global matrix, or the identity for a root.
		Mat4 EntityTransformParentSpace(const std::shared_ptr<Entity>& parent)
		{
			return parent ? parent->matrix : IdentityMat4;
		}
	}

	std::shared_ptr<Entity> Entity::GetParent() const
	{
		return m_parent.lock();
	}

	// A null parent makes the entity a root. With global true it keeps its place in the world and
	// its local values are recomputed; with false the local values stand and it moves with its new
	// parent. All checks come before the first change, so a refused parent leaves the tree as it
	// was.
	void Entity::SetParent(const std::shared_ptr<Entity>& parent, bool global)
	{
		const std::shared_ptr<Entity> old = GetParent();
		if (parent == old) return;
		if (parent.get() == this) RuntimeError(EntitiesMessages::ParentToItself);
		if (parent)
		{
			if (GetWorld() != parent->GetWorld()) RuntimeError(EntitiesMessages::ParentAcrossWorlds);
			// Counts the parent and everything above it, and meets this entity on the way if the
			// move would close a loop. If MAXDEPTH were 10, a parent with two ancestors would give
			// 3 and leave 7 levels for the kids. The first comparison also keeps a negative limit
			// from reaching CountKidLevels.
			int32_t above = 0;
			for (std::shared_ptr<Entity> up = parent; up; up = up->GetParent())
			{
				if (up.get() == this) RuntimeError(EntitiesMessages::ParentToSubhierarchy);
				++above;
			}
			if (above > MAXDEPTH || CountKidLevels(MAXDEPTH - above) > MAXDEPTH - above) RuntimeError(EntitiesMessages::HierarchyTooDeep);
		}
		if (old)
		{
			// The old parent gives back the counts it held for this subtree, and the new one
			// receives the same numbers below. Both steps are needed for the totals up the tree to
			// stay right.
			if (lightCount > 0) old->AdjustLightCount(-lightCount);
			old->AdjustRenderableCount(-renderableCount);
			old->InvalidateRecursiveBounds();
			std::erase_if(old->m_kids, [this](const std::shared_ptr<Entity>& kid) { return kid.get() == this; });
			// Cut before the recompute, so the entity passes through the state of a root: with
			// global true its local values become its global ones, and the new parent starts from
			// there.
			m_parent.reset();
			if (global)
				UpdateLocalFromGlobal();
			else
				UpdateGlobalMatrix(false);
		}
		m_parent = parent;
		if (parent)
		{
			RemoveFromOctree();
			if (lightCount > 0) parent->AdjustLightCount(lightCount);
			parent->AdjustRenderableCount(renderableCount);
			parent->InvalidateRecursiveBounds();
			parent->m_kids.push_back(CastTo<Entity>());
			if (global)
				UpdateLocalFromGlobal();
			else
				UpdateGlobalMatrix(false);
		}
		if (renderNode)
		{
			// The parent's render node is made first so that there is one to attach to. The lambda
			// holds its own copies of both pointers and does not reach back into the entities when
			// it runs.
			if (parent) parent->CreateRenderNode();
			PostRender([node = renderNode, up = parent ? parent->renderNode : nullptr] { node->SetParent(up); });
		}
		UpdateKids();
		// Kept in the parent's space, the entity moved: its box follows.
		if (!global) UpdateBounds(BOUNDS_GLOBAL);
		UpdateOctree(false);
	}

	Vec3 Entity::GetPosition(bool global) const
	{
		return global ? m_matrix.GetPosition() : m_position;
	}

	Vec3 Entity::GetRotation(bool global) const
	{
		// A root answers with the angles it stores, even for global. Taken from the matrix they
		// could come back as another triple for the same orientation, such as a yaw of -90 for
		// 270.
		return global && GetParent() ? m_matrix.GetRotation() : m_rotation;
	}

	Quat Entity::GetQuaternion(bool global) const
	{
		return global ? m_matrix.GetQuaternion() : m_quaternion;
	}

	Vec3 Entity::GetScale(bool global) const
	{
		return global ? m_matrix.GetScale() : m_scale;
	}

	Mat4 Entity::GetMatrix(bool global) const
	{
		return global ? m_matrix : Mat4(m_position, m_quaternion, m_scale);
	}

	float Entity::GetDistance(const std::shared_ptr<Entity>& other) const
	{
		// No entity gives 0, the same answer as an entity in the same place.
		if (!other) return 0.0f;
		return GetDistance(other->GetPosition(true));
	}

	float Entity::GetDistance(const Vec3& point) const
	{
		return GetPosition(true).DistanceToPoint(point);
	}

	float Entity::GetDistance(float x, float y, float z) const
	{
		return GetDistance(Vec3(x, y, z));
	}

	void Entity::SetPosition(float x, float y, float z, bool global)
	{
		if (isStatic) return;
		const Vec3 p(x, y, z);
		if (global)
		{
			if (p == m_matrix.GetPosition()) return;
			// The world point is brought into the parent's space: under an unturned, unscaled
			// parent at (3, 0, 0), the point (5, 0, 0) is stored as (2, 0, 0).
			m_position = TransformPoint(p, IdentityMat4, EntityTransformParentSpace(GetParent()));
		}
		else
		{
			if (p == m_position) return;
			m_position = p;
		}
		// While updateLock is held only the local value changes, and the matrix waits for
		// EndUpdate.
		if (updateLock == 0) UpdateMatrix();
	}

	void Entity::SetPosition(const Vec3& p, bool global)
	{
		SetPosition(p.x, p.y, p.z, global);
	}

	void Entity::SetPosition(float x, float y)
	{
		SetPosition(x, y, m_position.z, false);
	}

	void Entity::SetRotation(float pitch, float yaw, float roll, bool global)
	{
		if (isStatic) return;
		const Vec3 angles(pitch, yaw, roll);
		const std::shared_ptr<Entity> parent = GetParent();
		if (global && parent)
		{
			// Under a parent the stored angles are derived from the converted quaternion, so they
			// differ from the world angles passed in when the parent is turned.
			m_quaternion = TransformRotation(Quat(angles), IdentityMat4, parent->matrix);
			m_rotation = m_quaternion.ToEuler();
		}
		else
		{
			if (!global && angles == m_rotation) return;
			m_rotation = angles;
			m_quaternion = Quat(angles);
		}
		if (updateLock == 0) UpdateMatrix();
	}

	void Entity::SetRotation(const Vec3& angles, bool global)
	{
		SetRotation(angles.x, angles.y, angles.z, global);
	}

	void Entity::SetRotation(const Quat& q, bool global)
	{
		if (isStatic) return;
		const std::shared_ptr<Entity> parent = GetParent();
		if (global && parent)
			m_quaternion = TransformRotation(q, IdentityMat4, parent->matrix);
		else
		{
			if (q == m_quaternion) return;
			m_quaternion = q;
		}
		m_rotation = m_quaternion.ToEuler();
		if (updateLock == 0) UpdateMatrix();
	}

	void Entity::SetRotation(float roll)
	{
		SetRotation(m_rotation.x, m_rotation.y, roll, false);
	}

	void Entity::SetScale(float x, float y, float z)
	{
		if (isStatic) return;
		m_scale = Vec3(x, y, z);
		if (updateLock == 0) UpdateMatrix();
	}

	void Entity::SetScale(const Vec3& s)
	{
		SetScale(s.x, s.y, s.z);
	}

	void Entity::SetScale(float s)
	{
		SetScale(s, s, s);
	}

	// With global true the matrix is taken as it is and the local values follow from it. Otherwise
	// it is split into position, rotation and scale, and the global matrix is composed again under
	// the parent.
	void Entity::SetMatrix(const Mat4& m, bool global)
	{
		if (isStatic) return;
		QueueShadowUpdate();
		m_matrix = m;
		if (global)
			UpdateLocalFromGlobal();
		else
		{
			m_position = m.GetPosition();
			m_quaternion = m.GetQuaternion();
			m_rotation = m_quaternion.ToEuler();
			m_scale = m.GetScale();
			UpdateGlobalMatrix(false);
		}
		MarkRenderDirty();
		if (physicsNode) SyncBodyMatrix();
		UpdateKids();
		UpdateBounds(BOUNDS_GLOBAL);
		InvalidateRecursiveBounds();
		if (!GetParent()) UpdateOctree(false);
		if (navigationMode) RefreshNavigation();
		UpdateSpeakers();
	}

	// Moves along the entity's own axes by a distance in world units: Move(0, 0, 2) goes 2 units
	// the way its z axis points, even at a scale of 5.
	void Entity::Move(float x, float y, float z)
	{
		const Vec3 offset(x, y, z);
		if (isStatic || offset == Vec3()) return;
		const float distance = offset.Length();
		// The entity's own direction, unit length whatever its scale (zero for a singular matrix).
		const Vec3 along = TransformVector(offset.Normalize(), m_matrix, IdentityMat4).Normalize();
		m_matrix.t = Vec4(m_matrix.GetPosition() + along * distance, m_matrix.t.w);
		// The local position has to follow, because UpdateMatrix composes m_matrix anew from the
		// local values.
		m_position = TransformPoint(m_matrix.GetPosition(), IdentityMat4, EntityTransformParentSpace(GetParent()));
		UpdateMatrix();
	}

	void Entity::Move(const Vec3& offset)
	{
		Move(offset.x, offset.y, offset.z);
	}

	void Entity::Turn(float x, float y, float z, bool global)
	{
		const Vec3 angles(x, y, z);
		if (isStatic || angles == Vec3()) return;
		const Quat turn(angles);
		const std::shared_ptr<Entity> parent = GetParent();
		// Both branches end in a world orientation, about the world's axes or the entity's own,
		// and one conversion then brings it into the parent's space.
		Quat world;
		if (global)
		{
			Mat4 r;
			r.MakeRotation(turn);
			// The entity's own rotation first, then the turn about the world axes.
			world = (r * m_matrix.Normalize()).GetQuaternion();
		}
		else
			world = (turn * m_matrix.GetQuaternion()).Normalize();
		m_quaternion = parent ? TransformRotation(world, IdentityMat4, parent->matrix) : world;
		m_rotation = m_quaternion.ToEuler();
		if (updateLock == 0) UpdateMatrix();
	}

	void Entity::Turn(const Vec3& angles, bool global)
	{
		Turn(angles.x, angles.y, angles.z, global);
	}

	void Entity::Turn(float z)
	{
		Turn(0.0f, 0.0f, z, false);
	}

	// Adds to the position in the world's or the parent's axes, not along the entity's own as Move
	// does. Under a parent scaled by 2, a local offset of 1 covers 2 world units.
	void Entity::Translate(float x, float y, float z, bool global)
	{
		if (isStatic || (x == 0.0f && y == 0.0f && z == 0.0f)) return;
		SetPosition(GetPosition(global) + Vec3(x, y, z), global);
	}

	void Entity::Translate(const Vec3& offset, bool global)
	{
		Translate(offset.x, offset.y, offset.z, global);
	}

	// Turns the entity so that axis 0, 1 or 2 (x, y or z) lies along the direction, then rolls it
	// about that axis. Scale and position are set aside first and put back at the end. A zero
	// direction does nothing, having no orientation to offer.
	void Entity::AlignToVector(float x, float y, float z, int32_t axis, float rate, float roll)
	{
		const Vec3 direction(x, y, z);
		if (direction.Length() == 0.0f || isStatic) return;
		const Vec3 n = direction.Normalize();
		Mat4 m = m_matrix;
		const Quat before = m.GetQuaternion();
		const Vec3 s = m.GetScale();
		const Vec4 t = m.t;
		// The helper must not run parallel to n, or the cross products below vanish. For n = (0,
		// 1, 0) the dot product is 1 and x is taken; for (0, 0, 1) it is 0 and y is taken.
		const Vec3 up = std::fabs(n.Dot(Vec3(0, 1, 0))) < 0.5f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
		// The derived axes are made unit length: the rows are scaled back by s below, and a short
		// axis would shrink the entity.
		const Mat4 unit = m.Normalize();
		Vec3 rx = unit.i.xyz(), ry = unit.j.xyz(), rz = unit.k.xyz();
		switch (axis)
		{
		case 2:
			// For n = (0, 0, 1) and up = (0, 1, 0) this gives rx = (1, 0, 0) and ry = (0, 1, 0),
			// the unturned basis.
			rz = n;
			rx = -rz.Cross(up).Normalize();
			ry = rz.Cross(rx);
			break;
		case 1:
			ry = n;
			rz = -ry.Cross(up).Normalize();
			if (rz.z < 0.0f) rz = -rz;
			rx = ry.Cross(rz);
			break;
		case 0:
			rx = n;
			rz = -rx.Cross(up).Normalize();
			// Of the two possible signs the one facing positive z is kept. For n = (1, 0, 0) the
			// cross product first gives (0, 0, -1), the flip makes it (0, 0, 1), and ry becomes
			// (0, 1, 0).
			if (rz.z < 0.0f) rz = -rz;
			ry = -rx.Cross(rz);
			break;
		default:
			break;
		}
		m = Mat4(rx, ry, rz, Vec3());
		if (axis >= 0 && axis <= 2 && roll != 0.0f)
		{
			Mat4 turn;
			if (axis == 0) turn.MakeRotationX(roll);
			else if (axis == 1) turn.MakeRotationY(roll);
			else turn.MakeRotationZ(roll);
			// The basis turns about the aligned axis: the roll first, then the rows.
			m = m * turn;
		}
		// Blends from the present orientation: 0.25 goes a quarter of the way, and at 1 the blend
		// would only repeat the basis, so it is skipped.
		if (rate != 1.0f) m.MakeRotation(before.Slerp(m.GetQuaternion(), rate));
		// SetMatrix reads the scale from the length of the rows, so the unit rows get their old
		// lengths back.
		m.i = Vec4(m.i.xyz() * s.x, 0.0f);
		m.j = Vec4(m.j.xyz() * s.y, 0.0f);
		m.k = Vec4(m.k.xyz() * s.z, 0.0f);
		m.t = t;
		SetMatrix(m, true);
	}

	void Entity::AlignToVector(const Vec3& direction, int32_t axis, float rate, float roll)
	{
		AlignToVector(direction.x, direction.y, direction.z, axis, rate, roll);
	}

	namespace
	{
		// Puts the chosen axis in the place of z, or back: each permutation is its own inverse.
		Mat4 EntityTransformSwapAxis(const Mat4& m, int32_t axis)
		{
			// Swapping two rows alone would mirror the basis. Negating the third keeps it a
			// rotation, which a quaternion can express.
			const Vec3 x = m.i.xyz(), y = m.j.xyz(), z = m.k.xyz();
			if (axis == 1) return Mat4(-x, z, y, m.t.xyz());
			if (axis == 0) return Mat4(z, -y, x, m.t.xyz());
			return m;
		}
	}

	// Aims the chosen axis at a world point. A target along positive x gives pitch 0 and yaw 90;
	// one straight above gives pitch -90 and yaw 0.
	void Entity::Point(const Vec3& target, int32_t axis, float rate, float roll)
	{
		if (isStatic) return;
		const Vec3 v = (target - GetPosition(true)).Normalize();
		const float pitch = -std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)) * EntityTransformDegrees;
		const float yaw = std::atan2(v.x, v.z) * EntityTransformDegrees;
		// The angles describe where z points, so for the z axis without a blend they are already
		// the answer.
		if (rate == 1.0f && axis == 2)
		{
			SetRotation(pitch, yaw, roll, true);
			return;
		}
		// For x or y the chosen axis is first swapped into the place of z, the blend runs as if z
		// were aimed, and the second swap below returns the axis to its own row.
		const Mat4 turned = EntityTransformSwapAxis(m_matrix.Normalize(), axis);
		const Quat q = turned.GetQuaternion().Slerp(Quat(Vec3(pitch, yaw, roll)), rate);
		SetRotation(q.ToEuler(), true);
		if (axis != 0 && axis != 1) return;
		Mat4 back = EntityTransformSwapAxis(m_matrix.Normalize(), axis);
		// Negating both other rows is a half turn about x, so the aim stays while z faces forward
		// again.
		if (axis == 0 && back.k.z < 0.0f)
		{
			back.j = -back.j;
			back.k = -back.k;
		}
		const std::shared_ptr<Entity> parent = GetParent();
		m_quaternion = TransformRotation(back.GetQuaternion(), IdentityMat4, EntityTransformParentSpace(parent));
		m_rotation = m_quaternion.ToEuler();
		if (updateLock == 0) UpdateMatrix();
	}

	void Entity::Point(float x, float y, float z, int32_t axis, float rate, float roll)
	{
		Point(Vec3(x, y, z), axis, rate, roll);
	}

	void Entity::Point(const std::shared_ptr<Entity>& target, int32_t axis, float rate, float roll)
	{
		if (target) Point(target->GetPosition(true), axis, rate, roll);
	}

	void Entity::BeginUpdate()
	{
		++updateLock;
	}

	// Calls nest: after two BeginUpdate calls the first EndUpdate only lowers the count. At zero,
	// mode 1 runs the full update, mode 2 rebuilds matrices down the tree without bounds or
	// octree, and other values rebuild nothing.
	void Entity::EndUpdate(int32_t mode)
	{
		// An extra call leaves the count at 0: below it no setter would ever update again.
		if (updateLock == 0) return;
		if (--updateLock != 0) return;
		if (mode == 1)
			UpdateMatrix();
		else if (mode == 2)
			UpdateGlobalMatrix(true);
	}

	// Reaches the whole subtree. From here on the transform setters and UpdateMatrix return at
	// once for these entities.
	void Entity::MakeStatic()
	{
		isStatic = true;
		MarkRenderDirty();
		for (const std::shared_ptr<Entity>& kid : m_kids) kid->MakeStatic();
	}

	// Moves the scale into the kids' positions and resets it to 1: at scale 2, a kid at local (3,
	// 0, 0) goes to (6, 0, 0). The kids' own scales are reset the same way.
	void Entity::ApplyScale()
	{
		// The local scale: under a scaled parent the global one would also carry the ancestors'.
		const Vec3 s = m_scale;
		const std::vector<std::shared_ptr<Entity>> list = m_kids;
		for (const std::shared_ptr<Entity>& kid : list)
		{
			kid->ApplyScale();
			kid->SetPosition(kid->GetPosition(false) * s, false);
		}
		SetScale(1.0f, 1.0f, 1.0f);
	}

	// The range runs from the start of the object to the end of m_seenRaw, so a field declared
	// after that one is not covered. Being a hint, it affects speed and not results.
	void Entity::PrefetchFrameFields() const
	{
		Platform::PrefetchRangeForWrite(this, reinterpret_cast<const char*>(&m_seenRaw) + sizeof(m_seenRaw));
	}

	// Works from the raw pointer, since copying the shared one would itself write the counts being
	// fetched.
	void Entity::PrefetchRenderCounts() const
	{
		// A node made by make_shared keeps its reference counts just ahead of itself.
		if (const Render::RenderNode* node = renderNode.get()) Platform::PrefetchForWrite(reinterpret_cast<const char*>(node) - 2 * sizeof(void*));
	}

	void Entity::UpdateMatrix()
	{
		if (isStatic) return;
		// The render node is not asked for: a move's bounds name it by address.
		PrefetchFrameFields();
		QueueShadowUpdate();
		// The entity's own matrix comes before the kids, because each of them multiplies by it.
		UpdateGlobalMatrix(false);
		UpdateKids();
		UpdateBounds(BOUNDS_GLOBAL);
		InvalidateRecursiveBounds();
		if (m_parent.expired()) UpdateOctree(false);
		if (navigationMode) RefreshNavigation();
		UpdateSpeakers();
	}

	// With recursive set it reaches every kid, massive ones included, unlike UpdateKids. It leaves
	// bounds, octree and speakers to the caller.
	void Entity::UpdateGlobalMatrix(bool recursive)
	{
		m_matrix = Mat4(m_position, m_quaternion, m_scale);
		// Ours transforms by the right operand first: the local matrix, then the parent's. A
		// root takes no reference to learn that it has no parent.
		if (!m_parent.expired())
		{
			// The lock can still come back empty if the parent goes away in between; the local
			// matrix then stands as the global one.
			if (const std::shared_ptr<Entity> parent = m_parent.lock()) m_matrix = parent->m_matrix * m_matrix;
		}
		MarkRenderDirty();
		if (physicsNode) SyncBodyMatrix();
		if (recursive)
		{
			for (const std::shared_ptr<Entity>& kid : m_kids) kid->UpdateGlobalMatrix(true);
		}
	}

	// The reverse of UpdateGlobalMatrix: m_matrix is the source and the local values follow. For a
	// root the parent space is the identity, so both agree.
	void Entity::UpdateLocalFromGlobal()
	{
		if (isStatic) return;
		const Mat4 parent = EntityTransformParentSpace(GetParent());
		m_position = TransformPoint(m_matrix.GetPosition(), IdentityMat4, parent);
		m_quaternion = TransformRotation(m_matrix.GetQuaternion(), IdentityMat4, parent);
		m_rotation = m_quaternion.ToEuler();
		m_scale = m_matrix.GetScale();
		// Divided axis by axis: a global scale of 6 under a parent of 2 leaves a local 3.
		if (GetParent()) m_scale = m_scale / parent.GetScale();
	}

	void Entity::UpdateKids()
	{
		if (m_kids.empty()) return;
		const World* const owner = LiveWorld();
		const bool all = owner && owner->massiveKidsFollow;
		// Walking a copy lets m_kids change during the updates without breaking the loop.
		const std::vector<std::shared_ptr<Entity>> list = m_kids;
		for (const std::shared_ptr<Entity>& kid : list)
		{
			// A massive kid otherwise keeps the global matrix its body drives.
			if (all || kid->GetMass() == 0.0f) kid->UpdateMatrix();
		}
	}

	void Entity::SyncBodyMatrix()
	{
		World* const owner = LiveWorld();
		if (owner == nullptr || !owner->physicsManager) return;
		// One past the steps counted so far: at 41 the stamp is 42.
		physicsStamp = owner->physicsSteps + 1;
		auto node = physicsNode;
		// Copied so that the queued command carries the matrix of this moment, whatever the entity
		// does before it runs.
		const Mat4 global = m_matrix;
		owner->physicsManager->AddCommand([node, global] { node->SetMatrix(global); });
	}

	void Entity::UpdateSpeakers()
	{
		if (speakers.empty()) return;
		const Vec3 where = GetPosition(true);
		for (const std::shared_ptr<Speaker>& speaker : speakers) speaker->SetPosition(where);
		// A speaker keeps the state last commanded, so a one-shot sound that ran out still reads
		// "playing": its source tells. Without this an entity that emits sounds would keep every
		// speaker (and its source) it ever made.
		std::erase_if(speakers, [](const std::shared_ptr<Speaker>& speaker)
		{
			const int32_t state = speaker->GetState();
			// Paused and looping speakers stay, as does one marked playing that has no source yet.
			// A one-shot goes once its source has fallen silent.
			return state == SPEAKER_STOPPED ||
				(state == SPEAKER_PLAYING && !speaker->looping && speaker->source != 0 && !Platform::Audio::IsSourcePlaying(speaker->source));
		});
	}
}
