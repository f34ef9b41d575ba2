#include "Kit3D.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

namespace Orvex::Platform
{
	namespace
	{
		// Below this sliding speed a contact holds with its static friction.
		constexpr float Kit3DStickSpeed = 0.01f;

		btVector3 Kit3DVector(const Vec3& v) { return {v.x, v.y, v.z}; }
		Vec3 Kit3DVec3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

		// Our rows are the images of the axes, the kit's basis holds them as columns; scale is
		// taken out, since the kit only moves rigid frames.
		btTransform Kit3DTransform(const Mat4& m)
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

		Mat4 Kit3DMat4(const btTransform& t)
		{
			const btMatrix3x3& b = t.getBasis();
			return Mat4(Kit3DVec3(b.getColumn(0)), Kit3DVec3(b.getColumn(1)), Kit3DVec3(b.getColumn(2)), Kit3DVec3(t.getOrigin()));
		}
	}

	struct Kit3D::Shape
	{
		std::unique_ptr<btTriangleMesh> mesh;
		std::unique_ptr<btCollisionShape> bt;
		// Kept alive for a compound's children.
		std::vector<std::shared_ptr<Collision>> parts;
		// The attribute of each triangle of a mesh.
		std::vector<int32_t> faces;

		int32_t Face(int index) const { return index >= 0 && size_t(index) < faces.size() ? faces[size_t(index)] : 0; }
	};

	namespace
	{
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
	}

	struct Kit3D::Body
	{
		Kit3D* world = nullptr;
		std::shared_ptr<Collision> collision;
		Kit3DMotion motion;
		std::unique_ptr<btRigidBody> rigid;
		void* user = nullptr;
		ForceCallback force;
		TransformCallback transform;
		float mass = 0.0f;
		bool kinematic = false;
		size_t index = 0;
	};

	namespace
	{
		Kit3D::Body* Kit3DBodyOf(const btCollisionObject* object)
		{
			return object ? static_cast<Kit3D::Body*>(object->getUserPointer()) : nullptr;
		}

		struct Kit3DDispatcher : btCollisionDispatcher
		{
			using btCollisionDispatcher::btCollisionDispatcher;
			Kit3D::State* state = nullptr;
		};
	}

	struct Kit3D::State
	{
		btDefaultCollisionConfiguration configuration;
		Kit3DDispatcher dispatcher{&configuration};
		btDbvtBroadphase broadphase;
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
		std::vector<std::unique_ptr<Body>> bodies;
		OverlapCallback overlap;
		ContactCallback contact;
		std::mutex critical;
		int substeps = 1;

		static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
		static void PreTick(btDynamicsWorld* world, btScalar timestep);
		void Report(btPersistentManifold* manifold, Body* first, Body* second);
		void DropContacts(btBroadphasePair& pair);
	};

	void Kit3D::State::DropContacts(btBroadphasePair& pair)
	{
		if (!pair.m_algorithm) return;
		btManifoldArray manifolds;
		pair.m_algorithm->getAllContactManifolds(manifolds);
		for (int n = 0; n < manifolds.size(); ++n) manifolds[n]->clearManifold();
	}

	void Kit3D::State::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
	{
		State* state = static_cast<Kit3DDispatcher&>(dispatcher).state;
		auto* object0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
		auto* object1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
		if (!dispatcher.needsCollision(object0, object1)) return;
		Body* first = Kit3DBodyOf(object0);
		Body* second = Kit3DBodyOf(object1);
		// A pair turned away keeps no old contact points for the solver to push on.
		if (state->overlap && first && second && !state->overlap(first, second, 0))
		{
			state->DropContacts(pair);
			return;
		}
		btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
		if (!state->contact || !first || !second || !pair.m_algorithm) return;
		btManifoldArray manifolds;
		pair.m_algorithm->getAllContactManifolds(manifolds);
		for (int n = 0; n < manifolds.size(); ++n) state->Report(manifolds[n], first, second);
	}

	void Kit3D::State::Report(btPersistentManifold* manifold, Body* first, Body* second)
	{
		const bool swapped = manifold->getBody0() != first->rigid.get();
		const btVector3 v1 = first->rigid->getLinearVelocity(), w1 = first->rigid->getAngularVelocity();
		const btVector3 v2 = second->rigid->getLinearVelocity(), w2 = second->rigid->getAngularVelocity();
		for (int n = 0; n < manifold->getNumContacts(); ++n)
		{
			btManifoldPoint& point = manifold->getContactPoint(n);
			// The kit's normal pushes its first body off its second.
			const btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
			const btVector3 position = swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
			const btVector3 relative = (v1 + w1.cross(position - first->rigid->getCenterOfMassPosition())) -
				(v2 + w2.cross(position - second->rigid->getCenterOfMassPosition()));
			const btScalar along = relative.dot(normal);
			Contact contact;
			contact.position = Kit3DVec3(position);
			contact.normal = Kit3DVec3(normal);
			contact.normalSpeed = -along;
			contact.tangentSpeed = (relative - normal * along).length();
			contact.penetration = -point.getDistance();
			const Shape* shape = second->collision->shape;
			contact.face = shape->Face(swapped ? point.m_index0 : point.m_index1);
			contact.point = &point;
			this->contact(first, second, contact, 0);
		}
	}

	void Kit3D::State::PreTick(btDynamicsWorld* world, btScalar timestep)
	{
		State* state = static_cast<State*>(world->getWorldUserInfo());
		for (const std::unique_ptr<Body>& body : state->bodies)
		{
			if (body->force && !body->kinematic && body->mass > 0 && body->rigid->isActive()) body->force(body.get(), timestep, 0);
		}
	}

	void Kit3D::Contact::SetElasticity(float value)
	{
		static_cast<btManifoldPoint*>(point)->m_combinedRestitution = value;
	}

	void Kit3D::Contact::SetFriction(float staticFriction, float kineticFriction)
	{
		// The kit's solver has one coefficient, so the one that fits the contact's sliding now.
		static_cast<btManifoldPoint*>(point)->m_combinedFriction = tangentSpeed < Kit3DStickSpeed ? staticFriction : kineticFriction;
	}

	// Collisions

	Kit3D::Collision::~Collision()
	{
		delete shape;
	}

	namespace
	{
		std::shared_ptr<Kit3D::Collision> Kit3DWrap(btCollisionShape* bt)
		{
			auto* shape = new Kit3D::Shape;
			shape->bt.reset(bt);
			return std::make_shared<Kit3D::Collision>(shape);
		}
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::Box(const Vec3& size)
	{
		return Kit3DWrap(new btBoxShape(Kit3DVector(size * 0.5f)));
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::Sphere(float radius)
	{
		return Kit3DWrap(new btSphereShape(radius));
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::Cone(float radius, float height)
	{
		return Kit3DWrap(new btConeShapeX(radius, height));
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::Cylinder(float radius, float height)
	{
		return Kit3DWrap(new btCylinderShapeX(btVector3(height * 0.5f, radius, radius)));
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::ConvexHull(const std::vector<Vec3>& points)
	{
		if (points.size() < 4) return nullptr;
		auto* hull = new btConvexHullShape;
		for (const Vec3& p : points) hull->addPoint(Kit3DVector(p), false);
		hull->recalcLocalAabb();
		return Kit3DWrap(hull);
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::TriangleMesh(const std::vector<Vec3>& corners, const std::vector<int32_t>& faces)
	{
		const size_t count = corners.size() / 3;
		if (count == 0) return nullptr;
		auto* shape = new Shape;
		shape->mesh = std::make_unique<btTriangleMesh>();
		for (size_t n = 0; n < count; ++n)
		{
			shape->mesh->addTriangle(Kit3DVector(corners[n * 3]), Kit3DVector(corners[n * 3 + 1]), Kit3DVector(corners[n * 3 + 2]));
		}
		shape->faces = faces;
		shape->faces.resize(count, 0);
		shape->bt = std::make_unique<btBvhTriangleMeshShape>(shape->mesh.get(), true);
		return std::make_shared<Collision>(shape);
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::Compound(const std::vector<std::pair<std::shared_ptr<Collision>, Mat4>>& parts)
	{
		auto compound = std::make_unique<btCompoundShape>();
		for (const auto& [part, matrix] : parts)
		{
			if (!part) return nullptr;
			compound->addChildShape(Kit3DTransform(matrix), part->shape->bt.get());
		}
		auto* shape = new Shape;
		shape->bt = std::move(compound);
		shape->parts.reserve(parts.size());
		for (const auto& part : parts) shape->parts.push_back(part.first);
		return std::make_shared<Collision>(shape);
	}

	void Kit3D::Collision::GetBounds(const Mat4& matrix, Vec3& lower, Vec3& upper) const
	{
		btVector3 low, high;
		shape->bt->getAabb(Kit3DTransform(matrix), low, high);
		lower = Kit3DVec3(low);
		upper = Kit3DVec3(high);
	}

	Vec3 Kit3D::Collision::GetInertia() const
	{
		btVector3 inertia(0, 0, 0);
		if (shape->bt->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) shape->bt->calculateLocalInertia(1.0f, inertia);
		return Kit3DVec3(inertia);
	}

	bool Kit3D::Collision::IsConvex() const
	{
		return shape->bt->isConvex();
	}

	// World

	Kit3D::Kit3D() : state(std::make_unique<State>())
	{
		state->dispatcher.state = state.get();
		state->dispatcher.setNearCallback(&State::NearCallback);
		// Gravity is each body's own force, added in its force callback.
		state->world.setGravity(btVector3(0, 0, 0));
		state->world.setInternalTickCallback(&State::PreTick, state.get(), true);
	}

	Kit3D::~Kit3D()
	{
		for (const std::unique_ptr<Body>& body : state->bodies) state->world.removeRigidBody(body->rigid.get());
	}

	int Kit3D::GetMaxThreadCount() const
	{
		return 1;
	}

	int Kit3D::GetThreadCount() const
	{
		return 1;
	}

	void Kit3D::SetThreadCount(int count)
	{
		// The kit steps on the calling thread only.
	}

	int Kit3D::GetIterations() const
	{
		return state->world.getSolverInfo().m_numIterations;
	}

	void Kit3D::SetIterations(int count)
	{
		state->world.getSolverInfo().m_numIterations = std::max(count, 1);
	}

	int Kit3D::GetSubsteps() const
	{
		return state->substeps;
	}

	void Kit3D::SetSubsteps(int count)
	{
		state->substeps = std::max(count, 1);
	}

	void Kit3D::Step(float timestep)
	{
		if (!(timestep > 0)) return;
		const float substep = timestep / float(state->substeps);
		// One fixed step per call: no interpolation, and forces cleared after every substep.
		for (int n = 0; n < state->substeps; ++n) state->world.stepSimulation(substep, 0, substep);
		for (const std::unique_ptr<Body>& body : state->bodies)
		{
			if (!body->motion.moved) continue;
			body->motion.moved = false;
			if (body->transform) body->transform(body.get(), Kit3DMat4(body->rigid->getWorldTransform()), 0);
		}
	}

	void Kit3D::SetOverlapCallback(OverlapCallback callback)
	{
		state->overlap = std::move(callback);
	}

	void Kit3D::SetContactCallback(ContactCallback callback)
	{
		state->contact = std::move(callback);
	}

	void Kit3D::Critical(int thread, const std::function<void()>& f)
	{
		std::lock_guard lock(state->critical);
		f();
	}

	// Bodies

	Kit3D::Body* Kit3D::CreateBody(const std::shared_ptr<Collision>& collision, const Mat4& matrix, bool kinematic)
	{
		if (!collision) return nullptr;
		auto body = std::make_unique<Body>();
		body->world = this;
		body->collision = collision;
		body->kinematic = kinematic;
		body->motion.transform = Kit3DTransform(matrix);
		btRigidBody::btRigidBodyConstructionInfo info(0.0f, &body->motion, collision->shape->bt.get());
		body->rigid = std::make_unique<btRigidBody>(info);
		body->rigid->setUserPointer(body.get());
		if (kinematic)
		{
			body->rigid->setCollisionFlags(body->rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
			body->rigid->setActivationState(DISABLE_DEACTIVATION);
		}
		state->world.addRigidBody(body->rigid.get());
		body->index = state->bodies.size();
		state->bodies.push_back(std::move(body));
		return state->bodies.back().get();
	}

	void Kit3D::DestroyBody(Body* body)
	{
		if (!body || body->world != this) return;
		state->world.removeRigidBody(body->rigid.get());
		const size_t index = body->index;
		std::swap(state->bodies[index], state->bodies.back());
		state->bodies[index]->index = index;
		state->bodies.pop_back();
	}

	size_t Kit3D::GetBodyCount() const
	{
		return state->bodies.size();
	}

	void Kit3D::SetUserData(Body* body, void* data)
	{
		body->user = data;
	}

	void* Kit3D::GetUserData(const Body* body)
	{
		return body->user;
	}

	Kit3D* Kit3D::GetWorld(const Body* body)
	{
		return body->world;
	}

	void Kit3D::SetForceCallback(Body* body, ForceCallback callback)
	{
		body->force = std::move(callback);
	}

	void Kit3D::SetTransformCallback(Body* body, TransformCallback callback)
	{
		body->transform = std::move(callback);
	}

	void Kit3D::SetContinuous(Body* body, bool on)
	{
		btVector3 centre;
		btScalar radius = 0;
		body->collision->shape->bt->getBoundingSphere(centre, radius);
		body->rigid->setCcdMotionThreshold(on ? radius * 0.5f : 0.0f);
		body->rigid->setCcdSweptSphereRadius(on ? radius * 0.5f : 0.0f);
	}

	void Kit3D::AddForce(Body* body, const Vec3& force)
	{
		body->rigid->applyCentralForce(Kit3DVector(force));
	}

	void Kit3D::AddTorque(Body* body, const Vec3& torque)
	{
		body->rigid->applyTorque(Kit3DVector(torque));
	}

	void Kit3D::SetMatrix(Body* body, const Mat4& matrix)
	{
		const btTransform transform = Kit3DTransform(matrix);
		body->rigid->setWorldTransform(transform);
		body->rigid->setInterpolationWorldTransform(transform);
		body->motion.transform = transform;
		state->world.updateSingleAabb(body->rigid.get());
		if (!body->kinematic) body->rigid->activate(true);
	}

	Mat4 Kit3D::GetMatrix(const Body* body)
	{
		return Kit3DMat4(body->rigid->getWorldTransform());
	}

	void Kit3D::SetCollision(Body* body, const std::shared_ptr<Collision>& collision)
	{
		if (!collision) return;
		// Out of the world and back, so no pair keeps contacts of the old shape.
		state->world.removeRigidBody(body->rigid.get());
		body->collision = collision;
		body->rigid->setCollisionShape(collision->shape->bt.get());
		state->world.addRigidBody(body->rigid.get());
		SetMass(body, body->mass);
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::GetCollision(const Body* body)
	{
		return body->collision;
	}

	void Kit3D::SetMass(Body* body, float mass)
	{
		btRigidBody* rigid = body->rigid.get();
		state->world.removeRigidBody(rigid);
		body->mass = std::max(mass, 0.0f);
		const bool moving = body->mass > 0 && !body->kinematic;
		btVector3 inertia(0, 0, 0);
		if (moving) inertia = Kit3DVector(body->collision->GetInertia() * body->mass);
		rigid->setMassProps(moving ? body->mass : 0.0f, inertia);
		rigid->updateInertiaTensor();
		int flags = rigid->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
		if (!moving && !body->kinematic) flags |= btCollisionObject::CF_STATIC_OBJECT;
		rigid->setCollisionFlags(flags);
		if (moving)
		{
			rigid->setActivationState(ACTIVE_TAG);
			rigid->setDeactivationTime(0);
		}
		state->world.addRigidBody(rigid);
	}

	float Kit3D::GetMass(const Body* body)
	{
		return body->mass;
	}

	Vec3 Kit3D::GetInertia(const Body* body)
	{
		const btVector3 inverse = body->rigid->getInvInertiaDiagLocal();
		return {inverse.x() > 0 ? 1.0f / inverse.x() : 0.0f, inverse.y() > 0 ? 1.0f / inverse.y() : 0.0f, inverse.z() > 0 ? 1.0f / inverse.z() : 0.0f};
	}

	void Kit3D::SetVelocity(Body* body, const Vec3& velocity)
	{
		body->rigid->setLinearVelocity(Kit3DVector(velocity));
		if (!body->kinematic) body->rigid->activate(true);
	}

	Vec3 Kit3D::GetVelocity(const Body* body)
	{
		return Kit3DVec3(body->rigid->getLinearVelocity());
	}

	void Kit3D::SetOmega(Body* body, const Vec3& omega)
	{
		body->rigid->setAngularVelocity(Kit3DVector(omega));
		if (!body->kinematic) body->rigid->activate(true);
	}

	Vec3 Kit3D::GetOmega(const Body* body)
	{
		return Kit3DVec3(body->rigid->getAngularVelocity());
	}

	Vec3 Kit3D::GetPointVelocity(const Body* body, const Vec3& point)
	{
		return Kit3DVec3(body->rigid->getVelocityInLocalPoint(Kit3DVector(point) - body->rigid->getCenterOfMassPosition()));
	}

	void Kit3D::SetDamping(Body* body, float linear, float angular)
	{
		body->rigid->setDamping(linear, angular);
	}

	void Kit3D::Wake(Body* body)
	{
		if (!body->kinematic) body->rigid->activate(true);
	}

	bool Kit3D::IsSleeping(const Body* body)
	{
		return body->rigid->getActivationState() == ISLAND_SLEEPING;
	}

	// Queries

	void Kit3D::QueryBox(const Vec3& lower, const Vec3& upper, const std::function<void(Body*)>& visit) const
	{
		struct Visitor : btBroadphaseAabbCallback
		{
			const std::function<void(Body*)>* visit = nullptr;
			bool process(const btBroadphaseProxy* proxy) override
			{
				if (Body* body = Kit3DBodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject))) (*visit)(body);
				return true;
			}
		} visitor;
		visitor.visit = &visit;
		state->broadphase.aabbTest(Kit3DVector(lower), Kit3DVector(upper), visitor);
	}

	std::vector<Kit3D::CastHit> Kit3D::ConvexCast(const std::shared_ptr<Collision>& collision, const Mat4& matrix, const Vec3& target, int count,
		const Prefilter& prefilter) const
	{
		std::vector<CastHit> hits;
		if (!collision || !collision->IsConvex() || count <= 0) return hits;
		struct Sweep : btCollisionWorld::ConvexResultCallback
		{
			const Prefilter* prefilter = nullptr;
			std::vector<CastHit>* hits = nullptr;
			bool needsCollision(btBroadphaseProxy* proxy) const override
			{
				if (!ConvexResultCallback::needsCollision(proxy)) return false;
				Body* body = Kit3DBodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
				return body && (!*prefilter || (*prefilter)(body));
			}
			btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
			{
				CastHit hit;
				hit.body = Kit3DBodyOf(result.m_hitCollisionObject);
				hit.point = Kit3DVec3(result.m_hitPointLocal);
				const btVector3 normal =
					normalInWorldSpace ? result.m_hitNormalLocal : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
				hit.normal = Kit3DVec3(normal);
				hit.fraction = result.m_hitFraction;
				if (result.m_localShapeInfo) hit.id = result.m_localShapeInfo->m_triangleIndex;
				hits->push_back(hit);
				// Every hit along the way, not only the nearest.
				return m_closestHitFraction;
			}
		} sweep;
		sweep.prefilter = &prefilter;
		sweep.hits = &hits;
		const btTransform from = Kit3DTransform(matrix);
		btTransform to = from;
		to.setOrigin(Kit3DVector(target));
		state->world.convexSweepTest(static_cast<const btConvexShape*>(collision->shape->bt.get()), from, to, sweep);
		std::stable_sort(hits.begin(), hits.end(), [](const CastHit& a, const CastHit& b) { return a.fraction < b.fraction; });
		for (CastHit& hit : hits)
		{
			if (hit.body) hit.id = hit.body->collision->shape->Face(hit.id);
		}
		if (hits.size() > size_t(count)) hits.resize(size_t(count));
		return hits;
	}

	namespace
	{
		// Collects the contacts of the placed object given first, however the kit orders the pair.
		struct Kit3DContacts : btCollisionWorld::ContactResultCallback
		{
			const btCollisionObject* placed = nullptr;
			const Kit3D::Prefilter* prefilter = nullptr;
			std::vector<Kit3D::ShapeContact> contacts;
			size_t limit = SIZE_MAX;

			bool needsCollision(btBroadphaseProxy* proxy) const override
			{
				if (!ContactResultCallback::needsCollision(proxy)) return false;
				if (!prefilter) return true;
				Kit3D::Body* body = Kit3DBodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
				return body && (!*prefilter || (*prefilter)(body));
			}
			btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int index0, const btCollisionObjectWrapper* wrap1, int,
				int index1) override
			{
				if (contacts.size() >= limit) return 0;
				const bool swapped = wrap0->getCollisionObject() != placed;
				const btCollisionObject* other = swapped ? wrap0->getCollisionObject() : wrap1->getCollisionObject();
				Kit3D::ShapeContact contact;
				contact.normal = Kit3DVec3(swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
				contact.point = Kit3DVec3(swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
				contact.penetration = -point.getDistance();
				contact.body = Kit3DBodyOf(other);
				if (contact.body) contact.face = contact.body->collision->shape->Face(swapped ? index0 : index1);
				contacts.push_back(contact);
				return 0;
			}
		};
	}

	std::vector<Kit3D::ShapeContact> Kit3D::Collide(const std::shared_ptr<Collision>& collision, const Mat4& matrix, const Prefilter& prefilter) const
	{
		if (!collision) return {};
		btCollisionObject placed;
		placed.setCollisionShape(collision->shape->bt.get());
		placed.setWorldTransform(Kit3DTransform(matrix));
		Kit3DContacts result;
		result.placed = &placed;
		result.prefilter = &prefilter;
		state->world.contactTest(&placed, result);
		return std::move(result.contacts);
	}

	std::vector<Kit3D::ShapeContact> Kit3D::Collide(const std::shared_ptr<Collision>& first, const Mat4& firstMatrix,
		const std::shared_ptr<Collision>& second, const Mat4& secondMatrix, int count) const
	{
		if (!first || !second || count <= 0) return {};
		btCollisionObject a, b;
		a.setCollisionShape(first->shape->bt.get());
		a.setWorldTransform(Kit3DTransform(firstMatrix));
		b.setCollisionShape(second->shape->bt.get());
		b.setWorldTransform(Kit3DTransform(secondMatrix));
		Kit3DContacts result;
		result.placed = &a;
		result.limit = size_t(count);
		state->world.contactPairTest(&a, &b, result);
		return std::move(result.contacts);
	}
}
