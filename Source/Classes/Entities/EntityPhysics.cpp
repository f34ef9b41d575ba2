/*
 * Gives an entity its physics body and keeps the two in step. Setters store the value on the
 * entity and, when there is a node, queue a command that passes it to the node on the physics
 * thread; forces, torques and controller input are only queued. Bodies are made on demand by
 * CreateBody, which SetMass, SetCollider and SetPhysicsMode call, and which copies the stored
 * settings into the new node. Colliders can also be built from the entity's own model or brush
 * geometry, with or without that of its kids.
 */
#include <algorithm>

#include "../Assets/Material.h"
#include "../Math/ConvexHull.h"
#include "../Math/TransformPoint.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Physics/Collider.h"
#include "../Physics/PhysicsNode.h"
#include "../Physics/PhysicsPlayer.h"
#include "../Physics/PhysicsShape.h"
#include "../Physics/PhysicsThreadManager.h"
#include "../SceneObjects/Brush.h"
#include "../SceneObjects/Face.h"
#include "Entity.h"
#include "EntityTransformFunctions.h"
#include "World.h"

namespace Orvex
{
	// Null without a node, a world or a physics manager. A non-null result therefore also tells
	// the caller that physicsNode is set, which is why the commands below use it unchecked.
	std::shared_ptr<Physics::PhysicsThreadManager> Entity::GetPhysicsPoster() const
	{
		if (!physicsNode) return nullptr;
		const auto owner = GetWorld();
		return owner ? owner->physicsManager : nullptr;
	}

	void Entity::DropBody()
	{
		if (!physicsNode) return;
		// Moved out first, so the entity counts as having no body from here on, even while the old
		// one still waits to be destroyed. CreateBody can then make a new node at once.
		auto node = std::move(physicsNode);
		physicsNode.reset();
		const auto owner = GetWorld();
		// The physics thread may be stepping the body: it goes there, after what is queued for it.
		if (owner && owner->physicsManager) owner->physicsManager->AddCommand([node = std::move(node)]() mutable {
			// The body is destroyed before the command gives up its reference to the node, and
			// both happen where the command runs.
			node->DestroyBody();
			node.reset();
		});
	}

	// Does nothing more than start the world's physics when a node exists, so callers may call it
	// freely before posting. Without a world or manager the node is still made and filled, but
	// nothing is queued.
	void Entity::CreateBody()
	{
		const auto owner = GetWorld();
		if (owner) owner->StartPhysics();
		if (physicsNode) return;
		// Asking for a body switches physics on: an entity in mode 0 that is given a mass ends up
		// in mode 1, and GetPhysicsMode reports that.
		if (physicsMode == 0) physicsMode = 1;
		if (physicsMode == 2)
		{
			CreatePlayerBody();
			return;
		}
		if (physicsMode != 1 && physicsMode != 4 && physicsMode != 6) return;
		auto node = std::make_shared<Physics::PhysicsNode>();
		physicsNode = node;
		node->entity = CastTo<Entity>();
		Mat4 placed = m_matrix.Normalize();
		// The position is taken from m_matrix again after Normalize; the scale travels separately
		// in node->scale.
		placed.t = m_matrix.t;
		node->matrix = placed;
		// The fields can be written directly here because no command has yet handed the node to
		// the physics thread. After that, changes must go through the queue.
		node->staticfriction = staticFriction;
		node->kineticfriction = kineticFriction;
		node->elasticity = elasticity;
		node->mass = mass;
		node->collisiontype = collisiontype;
		node->continuous = sweptCollision;
		// The scale the body's SetMatrix will find in the global matrix, so the first move does not
		// rebuild the shape.
		node->scale = m_matrix.GetScale();
		node->gravitymode = gravityMode;
		node->damping = damping;
		if (owner && owner->physicsManager)
		{
			node->world = owner->physicsManager->world;
			const auto manager = owner->physicsManager;
			// CreateBody goes in first, so that the shape, mass and continuous collision commands
			// queued after it find the body made. Each command holds its own reference to the
			// node.
			manager->AddCommand([node] { node->CreateBody(); });
			if (m_collider && m_collider->physicsShape)
				manager->AddCommand([node, shape = m_collider->physicsShape] { node->SetShape(shape); });
			manager->AddCommand([node, value = mass] { node->SetMass(value); });
			if (sweptCollision) manager->AddCommand([node] { node->SetContinuousCollision(true); });
		}
		// The setting may date from before this node, or from one since dropped, so it is sent
		// again to the new node.
		if (collisionReporting)
		{
			collisionReporting = false;
			SetCollisionReporting(true);
		}
	}

	// The controller form of CreateBody, which calls it in mode 2 after starting physics and
	// checking that there is no node. Friction, elasticity and the collider are not passed on;
	// size comes from the character height, radius and step height.
	void Entity::CreatePlayerBody()
	{
		auto player = std::make_shared<Physics::PhysicsPlayer>();
		physicsNode = player;
		player->height = characterHeight;
		player->radius = characterRadius;
		player->stepheight = characterStepHeight;
		player->playermass = mass;
		player->mass = mass;
		player->gravitymode = gravityMode;
		player->collisiontype = collisiontype;
		player->entity = CastTo<Entity>();
		player->damping = damping;
		// The point between the feet, upright: the controller keeps its own heading.
		Mat4 placed;
		placed.t = m_matrix.t;
		player->SetMatrix(placed);
		const auto owner = GetWorld();
		if (owner && owner->physicsManager)
		{
			player->world = owner->physicsManager->world;
			const auto manager = owner->physicsManager;
			manager->AddCommand([player] { player->CreateBody(); });
			manager->AddCommand([player, value = mass] { player->SetMass(value); });
		}
		if (collisionReporting)
		{
			collisionReporting = false;
			SetCollisionReporting(true);
		}
	}

	void Entity::SetInput(float angle, float move, float strafe, float jump, bool crouch, float maxAcceleration, float maxDeceleration)
	{
		if (physicsMode != 2) return;
		const auto player = std::dynamic_pointer_cast<Physics::PhysicsPlayer>(physicsNode);
		const auto poster = GetPhysicsPoster();
		if (!player || !poster) return;
		Physics::PhysicsPlayer::ControllerInput input;
		input.angle = angle;
		input.strafe = strafe;
		input.move = move;
		input.jump = jump;
		input.crouch = crouch;
		input.maxacceleration = maxAcceleration;
		input.maxdeceleration = maxDeceleration;
		// The whole input travels in one command, so the physics thread cannot see a new angle
		// with an old move.
		poster->AddCommand([player, input] { player->SetInput(input); });
	}

	bool Entity::GetAirborne() const
	{
		// The flag counts only for a controller; a value left over from mode 2 is ignored after a
		// change of mode.
		return physicsMode == 2 && airborne;
	}

	void Entity::SetCollisionReporting(bool on)
	{
		collisionReporting = on;
		// The node is captured by value: if the entity drops its body before the command runs, the
		// command still has a live node to call. The setters below rely on the same.
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, on] { node->SetCollisionReporting(on); });
	}

	void Entity::AddForce(const Vec3& force, bool global)
	{
		AddForce(force.x, force.y, force.z, global);
	}

	void Entity::AddForce(float x, float y, float z, bool global)
	{
		const auto poster = GetPhysicsPoster();
		if (!poster) return;
		// A local force is turned to global space now, with the matrix as it stands at the call,
		// because this overload of the node's function takes no space flag. Without a body the
		// force is lost, not kept for later.
		const Vec3 f = global ? Vec3(x, y, z) : TransformVector(Vec3(x, y, z), m_matrix, IdentityMat4);
		poster->AddCommand([node = physicsNode, f] { node->AddForce(f.x, f.y, f.z); });
	}

	void Entity::AddTorque(const Vec3& torque, bool global)
	{
		AddTorque(torque.x, torque.y, torque.z, global);
	}

	void Entity::AddTorque(float x, float y, float z, bool global)
	{
		const auto poster = GetPhysicsPoster();
		if (!poster) return;
		const Vec3 t = global ? Vec3(x, y, z) : TransformVector(Vec3(x, y, z), m_matrix, IdentityMat4);
		poster->AddCommand([node = physicsNode, t] { node->AddTorque(t.x, t.y, t.z); });
	}

	void Entity::AddPointForce(const Vec3& force, const Vec3& point, bool global)
	{
		AddPointForce(force.x, force.y, force.z, point.x, point.y, point.z, global);
	}

	void Entity::AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global)
	{
		// The node reads both in the body's own space when global is false.
		if (const auto poster = GetPhysicsPoster())
			poster->AddCommand([node = physicsNode, fx, fy, fz, px, py, pz, global] { node->AddPointForce(fx, fy, fz, px, py, pz, global); });
	}

	void Entity::SetVelocity(const Vec3& value, bool global)
	{
		SetVelocity(value.x, value.y, value.z, global);
	}

	void Entity::SetVelocity(float x, float y, float z, bool global)
	{
		// Kept in global space whichever space the caller used, and stored at once, so GetVelocity
		// returns the new value before the physics thread has run the command. SetOmega does the
		// same.
		m_velocity = global ? Vec3(x, y, z) : TransformVector(Vec3(x, y, z), m_matrix, IdentityMat4);
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, v = m_velocity] { node->SetVelocity(v.x, v.y, v.z); });
	}

	void Entity::SetOmega(const Vec3& value, bool global)
	{
		SetOmega(value.x, value.y, value.z, global);
	}

	void Entity::SetOmega(float x, float y, float z, bool global)
	{
		m_omega = global ? Vec3(x, y, z) : TransformVector(Vec3(x, y, z), m_matrix, IdentityMat4);
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, w = m_omega] { node->SetOmega(w.x, w.y, w.z); });
	}

	Vec3 Entity::GetVelocity(bool global) const
	{
		if (global) return m_velocity;
		// The reverse of the conversion in SetVelocity: from global space into the entity's.
		return TransformVector(m_velocity, IdentityMat4, m_matrix);
	}

	Vec3 Entity::GetOmega(bool global) const
	{
		if (global) return m_omega;
		return TransformVector(m_omega, IdentityMat4, m_matrix);
	}

	Vec3 Entity::GetPointVelocity(const Vec3& point) const
	{
		const Vec3 r = point - m_matrix.t.xyz();
		// The same as velocity plus omega cross r, with the product's order swapped and its sign
		// turned. At rest with omega (0, 1, 0), a point at r = (1, 0, 0) gives r cross omega = (0,
		// 0, 1), so it moves at (0, 0, -1).
		return m_velocity - r.Cross(m_omega);
	}

	Vec3 Entity::GetPointVelocity(float x, float y, float z) const
	{
		return GetPointVelocity(Vec3(x, y, z));
	}

	float Entity::GetMass() const
	{
		return mass;
	}

	void Entity::SetMass(float value)
	{
		if (value == mass) return;
		// Negative values become 0. The field is set before CreateBody, which copies it into a new
		// node; a node that was already there gets it from the command below.
		mass = std::max(value, 0.0f);
		customMassProperties = false;
		CreateBody();
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, m = mass] { node->SetMass(m); });
	}

	void Entity::SetMass(float value, float cx, float cy, float cz, float ix, float iy, float iz)
	{
		mass = value;
		centerOfMass = Vec3(cx, cy, cz);
		inertia = Vec3(ix, iy, iz);
		customMassProperties = true;
	}

	void Entity::SetFriction(float kinetic, float staticValue)
	{
		if (kinetic == kineticFriction && staticValue == staticFriction) return;
		kineticFriction = kinetic;
		staticFriction = staticValue;
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, kinetic, staticValue] { node->SetFriction(kinetic, staticValue); });
	}

	Vec2 Entity::GetFriction() const
	{
		// Static comes first here, while SetFriction takes kinetic first: SetFriction(0.3, 0.5)
		// reads back as (0.5, 0.3).
		return {staticFriction, kineticFriction};
	}

	void Entity::SetElasticity(float value)
	{
		if (value == elasticity) return;
		elasticity = value;
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, value] { node->SetElasticity(value); });
	}

	float Entity::GetElasticity() const
	{
		return elasticity;
	}

	void Entity::SetDamping(float linear, float angular)
	{
		if (linear == damping.x && angular == damping.y) return;
		damping = Vec2(linear, angular);
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, linear, angular] { node->SetDamping(linear, angular); });
	}

	Vec2 Entity::GetDamping() const
	{
		return damping;
	}

	void Entity::SetGravityMode(bool on)
	{
		if (on == gravityMode) return;
		gravityMode = on;
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, on] { node->SetGravityMode(on); });
	}

	bool Entity::GetGravityMode() const
	{
		return gravityMode;
	}

	void Entity::SetSweptCollision(bool on)
	{
		if (on == sweptCollision) return;
		sweptCollision = on;
		if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, on] { node->SetContinuousCollision(on); });
	}

	bool Entity::GetSweptCollision() const
	{
		return sweptCollision;
	}

	void Entity::SetCollisionType(int32_t type, bool recursive)
	{
		if (type != collisiontype)
		{
			collisiontype = type;
			// Even this plain field is written by a command, so that it changes in turn with the
			// other work queued for the node.
			if (const auto poster = GetPhysicsPoster()) poster->AddCommand([node = physicsNode, type] { node->collisiontype = type; });
		}
		if (!recursive) return;
		// Kids are visited even when this entity had the type already, since theirs may differ.
		for (const auto& kid : m_kids) kid->SetCollisionType(type, true);
	}

	int32_t Entity::GetCollisionType() const
	{
		return collisiontype;
	}

	void Entity::SetPhysicsMode(int32_t mode)
	{
		if (mode == physicsMode) return;
		// Set before CreateBody, which chooses between a controller and an ordinary node by it.
		physicsMode = mode;
		if (mode == 1 || mode == 2 || mode == 6)
		{
			// A new mode is a new peer.
			DropBody();
			CreateBody();
		}
		else if (mode == 0)
		{
			DropBody();
		}
	}

	int32_t Entity::GetPhysicsMode() const
	{
		return physicsMode;
	}

	std::shared_ptr<Collider> Entity::GetCollider() const
	{
		return m_collider;
	}

	void Entity::SetCollider(const std::shared_ptr<Collider>& shape)
	{
		if (shape == m_collider) return;
		m_collider = shape;
		if (shape)
		{
			if (physicsMode == 0)
			{
				// Circle and box shapes marked 2d put an entity without physics into mode 6, other
				// shapes into mode 1.
				const bool planar = shape->physicsShape && (shape->physicsShape->circle2d || shape->physicsShape->box2d);
				SetPhysicsMode(planar ? 6 : 1);
			}
			// Needed when the mode was already set but no node exists; after the switch above it
			// finds the node and leaves it.
			CreateBody();
			if (const auto poster = GetPhysicsPoster())
				poster->AddCommand([node = physicsNode, description = shape->physicsShape] { node->SetShape(description); });
			return;
		}
		// An entity with mass keeps its body without a collider; one of zero mass gives it up.
		if (mass == 0.0f) DropBody();
	}

	void Entity::ClearCollider(int32_t)
	{
		SetCollider(nullptr);
	}

	// With convex, each source mesh or brush becomes its own hull; otherwise all geometry is
	// merged into one mesh. Two meshes here and one on a kid give three parts or one. Either way
	// the parts are wrapped in a compound, and when no part results the present collider stays.
	bool Entity::BuildCollider(bool convex, bool recursive)
	{
		std::vector<std::shared_ptr<Mesh>> meshes;
		// The merged form needs this mesh in place first: the collector appends to meshes[0] and
		// adds nothing to an empty list.
		if (!convex) meshes.push_back(CreateMesh(3, {}, {}));
		const auto self = CastTo<Entity>();
		CollectCollisionMeshes(meshes, self, convex, recursive);
		std::vector<std::shared_ptr<Collider>> parts;
		for (const auto& mesh : meshes)
		{
			auto part = convex ? CreateConvexHullCollider(mesh) : CreateMeshCollider(mesh);
			if (part) parts.push_back(std::move(part));
		}
		if (parts.empty()) return false;
		SetCollider(CreateCompoundCollider(parts));
		return true;
	}

	// Geometry goes from each entity's own matrix into root's space. The recursion hands on the
	// same root, so kids' parts line up with it; with a null root a default matrix is used.
	void Entity::CollectCollisionMeshes(std::vector<std::shared_ptr<Mesh>>& meshes, const std::shared_ptr<Entity>& root, bool separate, bool recursive)
	{
		if (const auto model = CastTo<Model>(); model && !model->lods.empty() && model->lods[0])
		{
			const Mat4 to = root ? root->GetMatrix(true) : Mat4();
			for (const auto& source : model->lods[0]->meshes)
			{
				if (!source) continue;
				// Meshes whose material has picking off are left out of collision too; a mesh
				// without a material is kept.
				if (source->material && !source->material->GetPickMode()) continue;
				// Collision geometry is triangles: quads are split, points and lines have no surface.
				std::shared_ptr<Mesh> triangles = source;
				if (source->polygonvertices == 4) triangles = source->ConvertPolygons(3);
				if (!triangles || triangles->polygonvertices != 3) continue;
				if (separate)
				{
					auto mesh = CreateMesh(3, {}, {});
					triangles->AppendTo(mesh, m_matrix, to);
					meshes.push_back(mesh);
				}
				else if (!meshes.empty())
				{
					triangles->AppendTo(meshes[0], m_matrix, to);
				}
			}
		}
		else if (const auto brush = CastTo<Brush>(); brush && brush->hull)
		{
			const Mat4 to = root ? root->GetMatrix(true) : Mat4();
			const Core::ConvexHull& hull = *brush->hull;
			if (separate)
			{
				// Bare points: a convex hull is made of them.
				auto mesh = CreateMesh(3, {}, {});
				for (const Vec3& vertex : hull.vertices) mesh->AddVertex(TransformPoint(vertex, m_matrix, to), Vec3(), Vec2(), 1.0f);
				meshes.push_back(mesh);
			}
			else if (!meshes.empty())
			{
				for (const auto& face : hull.faces)
				{
					if (face->material && !face->material->GetPickMode()) continue;
					if (face->corners.size() < 3) continue;
					// The face's own mesh when it has one, else the same fan made from its corners.
					std::shared_ptr<Mesh> triangles = face->mesh;
					if (!triangles)
					{
						triangles = CreateMesh(3, {}, {});
						for (std::size_t i = 0; i < face->corners.size(); ++i)
						{
							triangles->AddVertex(hull.vertices[std::size_t(face->corners[i])], face->plane.GetNormal(), Vec2(), 1.0f);
							// A fan around corner 0, starting once three corners are in: four
							// corners give 0, 2, 1 and then 0, 3, 2.
							if (i > 1) triangles->AddPrimitive(0, uint32_t(i), uint32_t(i - 1), 0);
						}
					}
					triangles->AppendTo(meshes[0], m_matrix, to);
				}
			}
		}
		// Reached for entities that are neither model nor brush as well, so a plain parent still
		// passes the search on to its kids.
		if (!recursive) return;
		for (const auto& kid : m_kids) kid->CollectCollisionMeshes(meshes, root, separate, true);
	}
}
