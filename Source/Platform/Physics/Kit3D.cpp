/*
 * Wraps Bullet as a world of rigid bodies and as shared collision shapes that can also be tested
 * on their own. A Collision owns its Bullet shape, and a body holds that Collision for as long as
 * it uses it. Step cuts time into substeps: PreTick first adds joint drives and forces,
 * NearCallback then filters pairs and reports their contacts before Bullet solves them, and after
 * the last substep the moved bodies are announced. Changes of shape, centre or mass take the body
 * out of Bullet's world and put it back. Casts and overlap tests place temporary objects, answer
 * simple cases in closed form and leave the rest to Bullet.
 */
#include "Kit3D.h"
#include "Kit3DState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

namespace Orvex::Platform
{
	// Empties the pair's contact manifolds but leaves its algorithm in place, so the pair can
	// collide again as soon as the overlap callback lets it.
	void Kit3D::State::DropContacts(btBroadphasePair& pair)
	{
		// A pair that has not reached the narrow phase has no algorithm yet, and so no points to
		// clear.
		if (!pair.m_algorithm) return;
		btManifoldArray manifolds;
		pair.m_algorithm->getAllContactManifolds(manifolds);
		for (int n = 0; n < manifolds.size(); ++n) manifolds[n]->clearManifold();
	}

	// Bullet calls this for each pair whose bounds overlap. Being a plain function it finds its
	// State through the dispatcher. The order matters: the overlap callback may refuse the pair,
	// then Bullet computes the contact points, and only then are they reported, still ahead of the
	// solver, so that changes made through Contact count in this same substep.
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
		// This has to follow the default callback, which is what creates the algorithm for a new
		// pair. Objects without a Body are collided but not reported.
		if (!state->contact || !first || !second || !pair.m_algorithm) return;
		btManifoldArray manifolds;
		pair.m_algorithm->getAllContactManifolds(manifolds);
		for (int n = 0; n < manifolds.size(); ++n) state->Report(manifolds[n], first, second);
	}

	// Turns Bullet's contact points into the kit's Contact, seen from first and second. The
	// manifold may hold the two bodies the other way round, so normal, position and face index are
	// picked by swapped.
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
			// The velocity of a point on a turning body is its linear velocity plus the spin
			// crossed with the arm from the centre of mass.
			const btVector3 relative = (v1 + w1.cross(position - first->rigid->getCenterOfMassPosition())) -
				(v2 + w2.cross(position - second->rigid->getCenterOfMassPosition()));
			// The normal points from second to first, so along is negative while they close in.
			// With first moving at (2, -3, 0) over a still floor whose normal is (0, 1, 0), along
			// is -3, normalSpeed 3 and tangentSpeed 2.
			const btScalar along = relative.dot(normal);
			Contact contact;
			contact.position = Kit3DVec3(position);
			contact.normal = Kit3DVec3(normal);
			contact.normalSpeed = -along;
			contact.tangentSpeed = (relative - normal * along).length();
			// Bullet's distance is negative in an overlap, so penetration is positive there and
			// negative for points that are still a little apart.
			contact.penetration = -point.getDistance();
			// The face of whichever body has faces: a mesh or height field may come first or second.
			contact.face = Kit3DFaceOf(second, swapped ? point.m_index0 : point.m_index1, position);
			if (contact.face == 0)
			{
				// The second body gave no face, so the first is asked with its own triangle index
				// and the point on its own surface.
				contact.face = Kit3DFaceOf(first, swapped ? point.m_index1 : point.m_index0, swapped ? point.getPositionWorldOnB() : point.getPositionWorldOnA());
			}
			// This points into the manifold, so SetElasticity and SetFriction write straight to
			// what the solver reads. A Contact must not be kept beyond the callback, since Bullet
			// refreshes and replaces these points.
			contact.point = &point;
			// The local contact hides the member of the same name, hence this.
			this->contact(first, second, contact, 0);
		}
	}

	// Registered as the pre-tick callback, so it runs at the start of each substep with the
	// substep's length. Joints are driven before the bodies' own force callbacks.
	void Kit3D::State::PreTick(btDynamicsWorld* world, btScalar timestep)
	{
		State* state = static_cast<State*>(world->getWorldUserInfo());
		state->DriveJoints(timestep);
		for (const std::unique_ptr<Body>& body : state->bodies)
		{
			// Static, kinematic and sleeping bodies are skipped, so a force callback cannot wake
			// its own sleeping body. The callback must not create or destroy bodies, because that
			// changes the list being walked here.
			if (body->force && !body->kinematic && body->mass > 0 && body->rigid->isActive()) body->force(body.get(), timestep, 0);
		}
	}

	void Kit3D::Contact::SetElasticity(float value)
	{
		// Replaces, for this one point, the restitution Bullet combined from the two bodies.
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
		// The factories below give each new Shape to exactly one Collision, which frees it here
		// together with the Bullet shape and its hold on the parts of a compound.
		delete shape;
	}

	namespace
	{
		// Takes ownership of the raw Bullet shape; the caller must not delete it or wrap it a
		// second time.
		std::shared_ptr<Kit3D::Collision> Kit3DWrap(btCollisionShape* bt)
		{
			auto* shape = new Kit3D::Shape;
			shape->bt.reset(bt);
			return std::make_shared<Kit3D::Collision>(shape);
		}

		// Volume, centre and inertia per unit of mass about that centre of a shape of even density.
		struct Kit3DMass
		{
			// A volume of zero stands for a shape without solid mass, such as a mesh, a height
			// field or a flat hull; centre and inertia are then zero as well.
			btScalar volume = 0;
			btVector3 centre{0, 0, 0};
			btMatrix3x3 inertia{0, 0, 0, 0, 0, 0, 0, 0, 0};
		};

		btMatrix3x3 Kit3DDiagonal(const btVector3& v)
		{
			return btMatrix3x3(v.x(), 0, 0, 0, v.y(), 0, 0, 0, v.z());
		}

		// The matrix a b', whose entry in row r and column c is a[r] * b[c]. With a equal to b it
		// is the building block of second moments and of the shift between axes.
		btMatrix3x3 Kit3DOuter(const btVector3& a, const btVector3& b)
		{
			return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(), a.y() * b.z(), a.z() * b.x(), a.z() * b.y(),
				a.z() * b.z());
		}

		// A scale of -1 makes this a subtraction, which is how most callers below turn second
		// moments into inertia.
		btMatrix3x3 Kit3DAdd(const btMatrix3x3& a, const btMatrix3x3& b, btScalar scale = 1)
		{
			btMatrix3x3 out;
			for (int r = 0; r < 3; ++r) out[r] = a[r] + b[r] * scale;
			return out;
		}

		// Summed over tetrahedra from an inner point to each face's triangles: the second moment of
		// a tetrahedron (0, a, b, c) is det/120 (aa' + bb' + cc' + (a+b+c)(a+b+c)').
		Kit3DMass Kit3DHullMass(const btConvexHullShape& hull)
		{
			Kit3DMass mass;
			btConvexHullComputer computer;
			const btVector3* points = hull.getUnscaledPoints();
			// Fewer than four points enclose nothing. The stride is a whole btVector3 because each
			// point carries a padding float after its three coordinates.
			if (hull.getNumPoints() < 4 || computer.compute(points->m_floats, sizeof(btVector3), hull.getNumPoints(), 0, 0) < 0) return mass;
			btVector3 origin(0, 0, 0);
			// The mean of the hull's corners lies inside it, so the tetrahedra built from it share
			// one sign, and a hull far from its origin does not lose precision to large
			// coordinates.
			for (int n = 0; n < computer.vertices.size(); ++n) origin += computer.vertices[n];
			origin /= btScalar(std::max(computer.vertices.size(), 1));
			btScalar sixfold = 0;
			btVector3 moment(0, 0, 0);
			btMatrix3x3 second(0, 0, 0, 0, 0, 0, 0, 0, 0);
			for (int f = 0; f < computer.faces.size(); ++f)
			{
				const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[f]];
				const btVector3 a = computer.vertices[first->getSourceVertex()] - origin;
				btVector3 b = computer.vertices[first->getTargetVertex()] - origin;
				// Fans the face from its first corner. A face p0 p1 p2 p3 gives (p0, p1, p2) and
				// (p0, p2, p3); the closing edge back to p0 makes c equal to a, whose determinant
				// is zero and adds nothing.
				for (const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace(); edge != first; edge = edge->getNextEdgeOfFace())
				{
					const btVector3 c = computer.vertices[edge->getTargetVertex()] - origin;
					// Six times the signed volume of the tetrahedron.
					const btScalar det = a.dot(b.cross(c));
					sixfold += det;
					// The centroid is (a + b + c) / 4 and the volume det / 6, hence det / 24 for
					// their product.
					moment += (a + b + c) * (det / 24);
					const btVector3 sum = a + b + c;
					second = Kit3DAdd(second, Kit3DAdd(Kit3DAdd(Kit3DAdd(Kit3DOuter(a, a), Kit3DOuter(b, b)), Kit3DOuter(c, c)), Kit3DOuter(sum, sum)), det / 120);
					b = c;
				}
			}
			// Faces wound either way round: the signs of every sum agree.
			if (sixfold < 0)
			{
				sixfold = -sixfold;
				moment = -moment;
				second = Kit3DAdd(Kit3DDiagonal(btVector3(0, 0, 0)), second, -1);
			}
			mass.volume = sixfold / 6;
			if (mass.volume <= 0) return Kit3DMass{};
			const btVector3 centre = moment / mass.volume;
			// Moves the second moment from the inner point to the centre of mass by taking away
			// volume times the outer product of the offset.
			second = Kit3DAdd(second, Kit3DOuter(centre, centre), -mass.volume);
			const btScalar trace = second[0][0] + second[1][1] + second[2][2];
			// Inertia is the trace on the diagonal less the second moment. Up to here the density
			// is one, so the mass equals the volume, and the division below leaves inertia per
			// unit of mass.
			mass.inertia = Kit3DAdd(Kit3DDiagonal(btVector3(trace, trace, trace)), second, -1);
			for (int r = 0; r < 3; ++r) mass.inertia[r] /= mass.volume;
			// The sums were taken around the inner point, so it is added back to give the centre
			// in the shape's own coordinates.
			mass.centre = origin + centre;
			return mass;
		}

		// Picks a formula by Bullet's shape type; compounds call it again for their parts. Types
		// without a case come back with zero mass.
		Kit3DMass Kit3DMassOf(const Kit3D::Shape* shape)
		{
			Kit3DMass mass;
			const btCollisionShape* bt = shape->bt.get();
			// A height field is held in a compound, so it is known by its field member here and
			// not by its shape type.
			if (shape->field || shape->mesh) return mass;
			btVector3 inertia(0, 0, 0);
			switch (bt->getShapeType())
			{
			case BOX_SHAPE_PROXYTYPE:
			{
				// Bullet keeps a box as a smaller core plus a margin, so the extents with the
				// margin give the true size. A box of 2 by 4 by 6 has halves 1, 2 and 3, and 8 * 1
				// * 2 * 3 is 48.
				const btVector3 half = static_cast<const btBoxShape*>(bt)->getHalfExtentsWithMargin();
				mass.volume = 8 * half.x() * half.y() * half.z();
				bt->calculateLocalInertia(1, inertia);
				mass.inertia = Kit3DDiagonal(inertia);
				return mass;
			}
			case SPHERE_SHAPE_PROXYTYPE:
			{
				const btScalar r = static_cast<const btSphereShape*>(bt)->getRadius();
				mass.volume = SIMD_PI * 4 / 3 * r * r * r;
				mass.inertia = Kit3DDiagonal(btVector3(1, 1, 1) * (0.4f * r * r));
				return mass;
			}
			case CYLINDER_SHAPE_PROXYTYPE:
			{
				// Along X: half the height in x, the radius in y.
				const btVector3 half = static_cast<const btCylinderShape*>(bt)->getHalfExtentsWithMargin();
				const btScalar r = half.y(), h = half.x() * 2;
				mass.volume = SIMD_PI * r * r * h;
				// With radius 1 and height 2 this is 0.5 about the axis, and 0.25 + 4 / 12, about
				// 0.583, across it.
				mass.inertia = Kit3DDiagonal(btVector3(r * r / 2, r * r / 4 + h * h / 12, r * r / 4 + h * h / 12));
				return mass;
			}
			case CONE_SHAPE_PROXYTYPE:
			{
				// Along X, tip at +h/2: the centre lies a quarter of the height above the base.
				const auto* cone = static_cast<const btConeShape*>(bt);
				const btScalar r = cone->getRadius(), h = cone->getHeight();
				mass.volume = SIMD_PI * r * r * h / 3;
				// Bullet puts a cone's origin halfway up. With a height of 4 the base is at -2,
				// and a quarter of the height above it is -1, which is -h / 4.
				mass.centre = btVector3(-h / 4, 0, 0);
				// This is about the cone's centre of mass, not its origin. A radius of 2 and a
				// height of 4 give 0.6 + 0.6, or 1.2.
				const btScalar across = 3 * r * r / 20 + 3 * h * h / 80;
				mass.inertia = Kit3DDiagonal(btVector3(3 * r * r / 10, across, across));
				return mass;
			}
			case CONVEX_HULL_SHAPE_PROXYTYPE:
				return Kit3DHullMass(*static_cast<const btConvexHullShape*>(bt));
			case COMPOUND_SHAPE_PROXYTYPE:
			{
				// Each part weighed by its volume, its inertia turned onto our axes and moved to the
				// common centre.
				const auto* compound = static_cast<const btCompoundShape*>(bt);
				std::vector<Kit3DMass> parts;
				// Child n of the Bullet compound and parts[n] are the same part; Compound adds
				// both in the same order.
				for (int n = 0; n < compound->getNumChildShapes() && size_t(n) < shape->parts.size(); ++n)
				{
					Kit3DMass part = Kit3DMassOf(shape->parts[size_t(n)]->shape);
					const btTransform& place = compound->getChildTransform(n);
					part.centre = place(part.centre);
					// A tensor is turned from both sides, by the part's rotation and by its
					// transpose.
					part.inertia = place.getBasis() * part.inertia * place.getBasis().transpose();
					mass.volume += part.volume;
					mass.centre += part.centre * part.volume;
					parts.push_back(part);
				}
				// None of the parts has a volume, for example a compound of meshes only; the
				// division below would fail.
				if (mass.volume <= 0) return Kit3DMass{};
				mass.centre /= mass.volume;
				for (const Kit3DMass& part : parts)
				{
					const btVector3 d = part.centre - mass.centre;
					// The parallel axis rule per unit of mass. Two spheres of radius 1 at x = 2
					// and x = -2 each have d of length 2, so the shift is (0, 4, 4); added to
					// their own 0.4 and weighed by half each, the whole has (0.4, 4.4, 4.4).
					const btMatrix3x3 shift = Kit3DAdd(Kit3DDiagonal(btVector3(1, 1, 1) * d.length2()), Kit3DOuter(d, d), -1);
					mass.inertia = Kit3DAdd(mass.inertia, Kit3DAdd(part.inertia, shift), part.volume / mass.volume);
				}
				return mass;
			}
			default:
				return mass;
			}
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
		// Bullet takes half extents, with the axis along X: half the height first, then the radius
		// twice.
		return Kit3DWrap(new btCylinderShapeX(btVector3(height * 0.5f, radius, radius)));
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::ConvexHull(const std::vector<Vec3>& points)
	{
		// Null for fewer than four points, which cannot enclose a volume.
		if (points.size() < 4) return nullptr;
		auto* hull = new btConvexHullShape;
		// False puts off the bounds, which are worked out once after the last point instead of
		// after each one.
		for (const Vec3& p : points) hull->addPoint(Kit3DVector(p), false);
		hull->recalcLocalAabb();
		return Kit3DWrap(hull);
	}

	// Reads three corners per triangle and ignores an unfinished one at the end, so seven corners
	// give two triangles. Triangles beyond the end of faces get attribute 0. The result is null
	// when no triangle has any area.
	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::TriangleMesh(const std::vector<Vec3>& corners, const std::vector<int32_t>& faces)
	{
		TreeBuilder builder;
		for (size_t n = 0; n + 2 < corners.size(); n += 3) builder.AddFace(&corners[n], 3, n / 3 < faces.size() ? faces[n / 3] : 0);
		return builder.End(false);
	}

	// Joins placed shapes into one. A null part makes the whole result null, while an empty list
	// gives an empty compound.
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
		// Bullet's compound only points at its children, so these references keep them alive for
		// as long as the compound exists.
		for (const auto& part : parts) shape->parts.push_back(part.first);
		return std::make_shared<Collision>(shape);
	}

	// Builds a terrain of width by depth vertices with a 16-bit height and an attribute at each.
	// Short input is filled up with zeros and surplus input is ignored, so both arrays hold
	// exactly width * depth entries.
	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::HeightField(int width, int depth, const std::vector<uint16_t>& elevations,
		const std::vector<uint8_t>& attributes, float vertical, const Vec2& horizontal)
	{
		// A single row or column of vertices has no cell between them.
		if (width < 2 || depth < 2) return nullptr;
		auto* shape = new Shape;
		auto collision = std::make_shared<Collision>(shape);
		const size_t count = size_t(width) * size_t(depth);
		shape->width = width;
		shape->depth = depth;
		shape->elevations.assign(count, 0);
		std::copy_n(elevations.begin(), std::min(count, elevations.size()), shape->elevations.begin());
		shape->attributes.assign(count, 0);
		std::copy_n(attributes.begin(), std::min(count, attributes.size()), shape->attributes.begin());
		shape->cell = btVector3(horizontal.x, 1, horizontal.y);
		// The field gets the address of shape->elevations, so that vector must have its final size
		// before this line and must not be resized afterwards.
		shape->field = std::make_unique<Kit3DHeightField>(width, depth, shape->elevations.data(), vertical);
		shape->field->setLocalScaling(shape->cell);
		// The kit centres its grid on its bounds; shifted back, vertex (0, 0) at height 0 is the origin.
		auto compound = std::make_unique<btCompoundShape>();
		// Half the extent of the grid on each axis. With 5 vertices spaced 2 apart, x is 4 * 0.5 *
		// 2 = 4; with a vertical step of 0.01, y is half of 655.35. The vertical step is not part
		// of the local scaling, whose y is 1.
		const btVector3 shift(btScalar(width - 1) * 0.5f * horizontal.x, vertical * 65535.0f * 0.5f, btScalar(depth - 1) * 0.5f * horizontal.y);
		compound->addChildShape(btTransform(btMatrix3x3::getIdentity(), shift), shape->field.get());
		shape->bt = std::move(compound);
		return collision;
	}

	// A compound with one child, marked so that SetPlacement may move that child and queries may
	// look through to the shape inside. The original is shared, not copied.
	std::shared_ptr<Kit3D::Collision> Kit3D::Collision::Instance(const std::shared_ptr<Collision>& collision, const Mat4& matrix)
	{
		if (!collision) return nullptr;
		auto instance = Compound({{collision, matrix}});
		instance->shape->instance = true;
		instance->shape->CacheConvex();
		return instance;
	}

	// Moves the child of an instance and does nothing for other shapes. The cast relies on the
	// instance flag, which is set only on a compound with one part.
	void Kit3D::Collision::SetPlacement(const Mat4& matrix)
	{
		if (!shape->instance) return;
		static_cast<btCompoundShape*>(shape->bt.get())->updateChildTransform(0, Kit3DTransform(matrix), true);
		// Kit3DConvexOf prefers the cached shape and placement, so the cache has to follow each
		// move.
		shape->CacheConvex();
	}

	Mat4 Kit3D::Collision::GetPlacement() const
	{
		if (!shape->instance) return Mat4();
		return Kit3DMat4(static_cast<const btCompoundShape*>(shape->bt.get())->getChildTransform(0));
	}

	std::span<uint16_t> Kit3D::Collision::Elevations()
	{
		// A writable view of the array the height field was built over; it is empty for other
		// shapes and ends with the Collision.
		return shape->elevations;
	}

	std::span<uint8_t> Kit3D::Collision::Attributes()
	{
		return shape->attributes;
	}

	void Kit3D::Collision::GetBounds(const Mat4& matrix, Vec3& lower, Vec3& upper) const
	{
		btVector3 low, high;
		shape->bt->getAabb(Kit3DTransform(matrix), low, high);
		lower = Kit3DVec3(low);
		upper = Kit3DVec3(high);
	}

	// The diagonal of the inertia per unit of mass about the shape's centre; SetMass multiplies it
	// by the mass. Entries off the diagonal are left out, and shapes without a volume give zero.
	Vec3 Kit3D::Collision::GetInertia() const
	{
		const Kit3DMass mass = Kit3DMassOf(shape);
		return {mass.inertia[0][0], mass.inertia[1][1], mass.inertia[2][2]};
	}

	Vec3 Kit3D::Collision::GetCentre() const
	{
		return Kit3DVec3(Kit3DMassOf(shape).centre);
	}

	namespace
	{
		// The convex shape to sweep and where it sits in the collision: itself, or the part of an
		// instance, however deep.
		const btConvexShape* Kit3DConvexOf(const Kit3D::Shape* shape, btTransform& placement)
		{
			if (shape->convex != nullptr)
			{
				placement = shape->convexPlacement;
				return shape->convex;
			}
			placement.setIdentity();
			// Walks inwards through nested instances, multiplying the outer placement by the inner
			// one, so the result maps the innermost shape into the outermost frame.
			while (shape->instance)
			{
				placement = placement * static_cast<const btCompoundShape*>(shape->bt.get())->getChildTransform(0);
				shape = shape->parts[0]->shape;
			}
			// Null tells the caller there is no single convex shape, as for a mesh or an ordinary
			// compound.
			return shape->bt->isConvex() ? static_cast<const btConvexShape*>(shape->bt.get()) : nullptr;
		}

		// The kit shape a query places at the frame, and its frame: an instance of a convex shape is
		// that shape where the instance sits. The kit meets the same surfaces either way, but a
		// compound makes it build and drop a pair algorithm for each of its parts at every test.
		const btCollisionShape* Kit3DQueryShape(const Kit3D::Shape* shape, const btTransform& frame, btTransform& placed)
		{
			btTransform placement;
			const btConvexShape* convex = shape->instance ? Kit3DConvexOf(shape, placement) : nullptr;
			if (convex == nullptr)
			{
				placed = frame;
				return shape->bt.get();
			}
			// The inner placement is applied first, then the frame of the query.
			placed = frame * placement;
			return convex;
		}

		// Ericson's region test: the point of triangle abc nearest to p.
		btVector3 Kit3DNearestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c)
		{
			// Tests the corners, then the edges, then takes the face. For a (0, 0, 0), b (4, 0,
			// 0), c (0, 4, 0) and p (1, 1, 5), both d1 and d2 are 4, vc and vb are 64 and va is
			// 128. No corner or edge claims the point, and a quarter of each side gives (1, 1, 0).
			const btVector3 ab = b - a, ac = c - a, ap = p - a;
			const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
			if (d1 <= 0 && d2 <= 0) return a;
			const btVector3 bp = p - b;
			const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
			if (d3 >= 0 && d4 <= d3) return b;
			const btScalar vc = d1 * d4 - d3 * d2;
			// The point lies outside edge ab and projects onto it, at the share d1 / (d1 - d3) of
			// the way from a. The other two edges work alike.
			if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
			const btVector3 cp = p - c;
			const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
			if (d6 >= 0 && d5 <= d6) return c;
			const btScalar vb = d5 * d2 - d1 * d6;
			if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
			const btScalar va = d3 * d6 - d5 * d4;
			if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
			// The three parts add up to the squared length of the cross product of ab and ac,
			// which is above zero for a triangle with area. Dividing by it turns them into weights
			// of the corners.
			const btScalar denominator = 1 / (va + vb + vc);
			return a + ab * (vb * denominator) + ac * (vc * denominator);
		}

		// The best surface point found so far over the parts of a shape. Inside is kept apart from
		// it, since being inside one convex part outweighs a distance measured to another.
		struct Kit3DNearest
		{
			bool found = false;
			bool inside = false;
			btScalar distance = std::numeric_limits<btScalar>::max();
			btVector3 point{0, 0, 0};

			void Offer(const btVector3& candidate, btScalar d)
			{
				if (d >= distance) return;
				found = true;
				distance = d;
				point = candidate;
			}
		};

		// Adds the shape's nearest surface point to nearest, going down through compounds with the
		// placements multiplied on the way. Meshes and height fields go triangle by triangle,
		// convex shapes through Bullet's distance solver.
		void Kit3DNearestOf(const btCollisionShape* shape, const btTransform& placement, const btVector3& point, Kit3DNearest& nearest)
		{
			if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
			{
				const auto* compound = static_cast<const btCompoundShape*>(shape);
				for (int n = 0; n < compound->getNumChildShapes(); ++n)
				{
					Kit3DNearestOf(compound->getChildShape(n), placement * compound->getChildTransform(n), point, nearest);
				}
				return;
			}
			if (shape->isConcave())
			{
				// Surfaces only: the point is never inside a mesh or a height field.
				struct Triangles : btTriangleCallback
				{
					btVector3 local;
					btVector3 best{0, 0, 0};
					btScalar distance = std::numeric_limits<btScalar>::max();
					void processTriangle(btVector3* corners, int, int) override
					{
						const btVector3 candidate = Kit3DNearestOnTriangle(local, corners[0], corners[1], corners[2]);
						const btScalar d = candidate.distance(local);
						if (d < distance)
						{
							distance = d;
							best = candidate;
						}
					}
				} triangles;
				// Triangles come in the shape's own coordinates, so the point is brought there;
				// placements do not scale, so distances stay the same.
				triangles.local = placement.invXform(point);
				btVector3 low, high;
				shape->getAabb(btTransform::getIdentity(), low, high);
				// Only triangles meeting a box around the point are visited, the box growing until
				// one is found. A triangle nearer than the best found meets the box of that reach,
				// so one more pass at that reach settles it.
				const btVector3 inside = triangles.local;
				const btVector3 clamped(std::clamp(inside.x(), low.x(), high.x()), std::clamp(inside.y(), low.y(), high.y()),
					std::clamp(inside.z(), low.z(), high.z()));
				// A box of this reach covers the whole shape from wherever the point is, which
				// guarantees that the loop ends even when no triangle exists.
				const btScalar whole = clamped.distance(inside) + (high - low).length() + 1;
				// Starts just past the nearest part of the bounds. For a point 10 away from bounds
				// with a diagonal of 256, reach is 11 and whole is 267.
				btScalar reach = clamped.distance(inside) + std::max((high - low).length() / 256, btScalar(0.01f));
				const auto* concave = static_cast<const btConcaveShape*>(shape);
				for (;;)
				{
					const btVector3 box(reach, reach, reach);
					concave->processAllTriangles(&triangles, inside - box, inside + box);
					if (triangles.distance <= reach || reach >= whole) break;
					// Following on from a reach of 11: nothing found makes it 44. If that box
					// meets a triangle 50 away, near one of its corners, something closer than 50
					// may still lie outside it, so the next pass uses exactly 50 and is the last.
					reach = triangles.distance < std::numeric_limits<btScalar>::max() ? triangles.distance : reach * 4;
				}
				if (triangles.distance < std::numeric_limits<btScalar>::max()) nearest.Offer(placement(triangles.best), triangles.distance);
				return;
			}
			if (!shape->isConvex()) return;
			// Measured to the shape with its rounded margin; negative inside.
			btGjkEpaSolver2::sResults result;
			const btScalar distance = btGjkEpaSolver2::SignedDistance(point, 0, static_cast<const btConvexShape*>(shape), placement, result);
			// A point exactly on the surface counts as inside as well.
			if (distance <= 0)
			{
				nearest.inside = true;
				return;
			}
			nearest.Offer(result.witnesses[0], distance);
		}
	}

	bool Kit3D::Collision::IsConvex() const
	{
		btTransform placement;
		return Kit3DConvexOf(shape, placement) != nullptr;
	}

	// Gives the nearest surface point and the unit direction from it to the given point. False,
	// with the outputs left alone, when the point is inside or on a convex part or when there is
	// no surface to measure.
	bool Kit3D::Collision::ClosestPoint(const Mat4& matrix, const Vec3& point, Vec3& closest, Vec3& normal) const
	{
		Kit3DNearest nearest;
		const btVector3 p = Kit3DVector(point);
		Kit3DNearestOf(shape->bt.get(), Kit3DTransform(matrix), p, nearest);
		if (nearest.inside || !nearest.found) return false;
		closest = Kit3DVec3(nearest.point);
		const btVector3 away = p - nearest.point;
		// A point lying exactly on a mesh has no direction away from it, so the normal falls back
		// to the default vector instead of a division by zero.
		normal = away.length2() > 0 ? Kit3DVec3(away.normalized()) : Vec3();
		return true;
	}

	Kit3D::TreeBuilder::TreeBuilder() = default;
	Kit3D::TreeBuilder::~TreeBuilder() = default;

	// Cuts a polygon into a fan from its first point: four points give (0, 1, 2) and (0, 2, 3).
	// This fits convex polygons. Each triangle carries the polygon's attribute.
	void Kit3D::TreeBuilder::AddFace(const Vec3* points, int count, int32_t attribute)
	{
		for (int n = 1; n + 1 < count; ++n)
		{
			const Vec3 a = points[0], b = points[n], c = points[n + 1];
			// A triangle without area is left out along with its attribute, so corners keeps
			// exactly three entries for each entry of faces.
			if (Kit3DVector(b - a).cross(Kit3DVector(c - a)).length2() <= 0) continue;
			corners.insert(corners.end(), {a, b, c});
			faces.push_back(attribute);
		}
	}

	// Turns the gathered triangles into a mesh and leaves the builder empty for the next one. Both
	// ways add triangles in the order gathered, so faces[n] stays the attribute of triangle n.
	// Null when nothing was gathered.
	std::shared_ptr<Kit3D::Collision> Kit3D::TreeBuilder::End(bool optimise)
	{
		if (faces.empty()) return nullptr;
		auto* shape = new Shape;
		auto collision = std::make_shared<Collision>(shape);
		shape->mesh = std::make_unique<btTriangleMesh>();
		if (optimise)
		{
			struct Key
			{
				uint32_t x, y, z;
				bool operator==(const Key&) const = default;
			};
			struct Hash
			{
				size_t operator()(const Key& k) const { return (size_t(k.x) * 73856093u) ^ (size_t(k.y) * 19349663u) ^ (size_t(k.z) * 83492791u); }
			};
			// Merges corners whose coordinates agree bit for bit; close ones stay apart, and so do
			// 0 and -0. A square of two triangles has six corners but stores four vertices.
			std::unordered_map<Key, int, Hash> index;
			int shared[3] = {};
			for (size_t n = 0; n < corners.size(); ++n)
			{
				Key key;
				std::memcpy(&key.x, &corners[n].x, 4);
				std::memcpy(&key.y, &corners[n].y, 4);
				std::memcpy(&key.z, &corners[n].z, 4);
				const auto [at, added] = index.try_emplace(key, 0);
				// False tells Bullet not to search its own list for a match, as the map has done
				// so already; the vertex is appended and its index returned.
				if (added) at->second = shape->mesh->findOrAddVertex(Kit3DVector(corners[n]), false);
				shared[n % 3] = at->second;
				if (n % 3 == 2) shape->mesh->addTriangleIndices(shared[0], shared[1], shared[2]);
			}
		}
		else
		{
			for (size_t n = 0; n < corners.size(); n += 3)
			{
				shape->mesh->addTriangle(Kit3DVector(corners[n]), Kit3DVector(corners[n + 1]), Kit3DVector(corners[n + 2]));
			}
		}
		shape->faces = std::move(faces);
		// The tree is built from the triangles here, so the mesh must be complete by now. Bullet
		// keeps only a reference to it, which is why the Shape owns the mesh too.
		shape->bt = std::make_unique<btBvhTriangleMeshShape>(shape->mesh.get(), true);
		corners.clear();
		// A vector that has been moved from may hold anything, so it is cleared explicitly.
		faces.clear();
		return collision;
	}

	// World

	Kit3D::Kit3D() : state(std::make_unique<State>())
	{
		state->dispatcher.state = state.get();
		state->dispatcher.setNearCallback(&State::NearCallback);
		// Gravity is each body's own force, added in its force callback.
		state->world.setGravity(btVector3(0, 0, 0));
		// True asks for the call before each substep rather than after it; the state pointer is
		// what PreTick reads back as the world's user info.
		state->world.setInternalTickCallback(&State::PreTick, state.get(), true);
	}

	Kit3D::~Kit3D()
	{
		// Joints are dealt with before the bodies, and the bodies leave the world while it still
		// exists, ahead of the state's own destruction.
		state->RemoveJointsOf(nullptr);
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
		// At least one, since Step divides by it.
		state->substeps = std::max(count, 1);
	}

	// Advances the world by timestep in equal substeps, so 1/60 with four substeps runs four of
	// 1/240. Transform callbacks follow after the last one, at most once per body and with the
	// final place.
	void Kit3D::Step(float timestep)
	{
		// Written this way round so that a NaN is turned away along with zero and negative times.
		if (!(timestep > 0)) return;
		const float substep = timestep / float(state->substeps);
		// One fixed step per call: no interpolation, and forces cleared after every substep.
		for (int n = 0; n < state->substeps; ++n) state->world.stepSimulation(substep, 0, substep);
		for (const std::unique_ptr<Body>& body : state->bodies)
		{
			if (!body->motion.moved) continue;
			body->motion.moved = false;
			// The callback receives the body's own frame, not the transform at the centre of mass
			// that Bullet works with.
			if (body->transform) body->transform(body.get(), Kit3DMat4(Kit3DFrame(body.get())), 0);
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
		// The body starts without mass and so stands still as a static one until SetMass or
		// SetMassMatrix is called, unless it is kinematic.
		if (!collision) return nullptr;
		auto body = std::make_unique<Body>();
		body->world = this;
		body->collision = collision;
		body->kinematic = kinematic;
		// Set before the rigid body is made, because Bullet reads the starting place from the
		// motion state.
		body->motion.transform = Kit3DTransform(matrix);
		btRigidBody::btRigidBodyConstructionInfo info(0.0f, &body->motion, collision->shape->bt.get());
		body->rigid = std::make_unique<btRigidBody>(info);
		body->rigid->setUserPointer(body.get());
		if (kinematic)
		{
			body->rigid->setCollisionFlags(body->rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
			// A kinematic body is moved from outside and must not fall asleep in between.
			body->rigid->setActivationState(DISABLE_DEACTIVATION);
		}
		state->world.addRigidBody(body->rigid.get());
		// The body's position in the list, taken before the push. DestroyBody relies on it to find
		// the entry without a search.
		body->index = state->bodies.size();
		state->bodies.push_back(std::move(body));
		return state->bodies.back().get();
	}

	// Removes joints first, then the rigid body, then the Body itself, after which the pointer is
	// dead. Null and bodies of another world are ignored.
	void Kit3D::DestroyBody(Body* body)
	{
		if (!body || body->world != this) return;
		state->RemoveJointsOf(body);
		state->world.removeRigidBody(body->rigid.get());
		const size_t index = body->index;
		// Swaps with the last entry so that nothing else shifts. Destroying A in [A, B, C] gives
		// [C, B, A], C gets index 0 and A is popped, so the order of bodies is not kept.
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

	// Makes Bullet sweep a sphere along the path of a fast body so it does not skip through thin
	// things. With a bounding radius of 2, moves longer than 1 in a substep are swept with a
	// sphere of radius 1; a threshold of 0 turns it off. The size comes from the present
	// collision, so call this again after SetCollision.
	void Kit3D::SetContinuous(Body* body, bool on)
	{
		btVector3 centre;
		btScalar radius = 0;
		body->collision->shape->bt->getBoundingSphere(centre, radius);
		body->rigid->setCcdMotionThreshold(on ? radius * 0.5f : 0.0f);
		body->rigid->setCcdSweptSphereRadius(on ? radius * 0.5f : 0.0f);
	}

	// Bullet clears forces after each substep, so a force added outside the force callback acts
	// during the first substep only. It does not wake a sleeping body.
	void Kit3D::AddForce(Body* body, const Vec3& force)
	{
		body->rigid->applyCentralForce(Kit3DVector(force));
	}

	void Kit3D::AddTorque(Body* body, const Vec3& torque)
	{
		body->rigid->applyTorque(Kit3DVector(torque));
	}

	// Places the body at once, without passing through anything on the way. Bullet's transform,
	// its interpolation copy and the motion state are set together; a kinematic body is read back
	// from its motion state, so a stale one would return it to the old place.
	void Kit3D::SetMatrix(Body* body, const Mat4& matrix)
	{
		const btTransform transform = Kit3DAtCentre(body, Kit3DTransform(matrix));
		body->rigid->setWorldTransform(transform);
		body->rigid->setInterpolationWorldTransform(transform);
		body->motion.transform = transform;
		// Refreshes the broad phase now, so that queries made before the next step find the body
		// in its new place.
		state->world.updateSingleAabb(body->rigid.get());
		if (!body->kinematic) body->rigid->activate(true);
	}

	Mat4 Kit3D::GetMatrix(const Body* body)
	{
		return Kit3DMat4(Kit3DFrame(body));
	}

	// Gives the rigid body its shape. Bullet takes a body's origin as its centre of mass, so for
	// another centre the shape is wrapped in a compound of one child moved the opposite way: a
	// centre of (0, 1, 0) puts the child at (0, -1, 0).
	void Kit3D::State::Attach(Body* body)
	{
		btCollisionShape* shape = body->collision->shape->bt.get();
		body->shifted.reset();
		if (!body->centre.isZero())
		{
			body->shifted = std::make_unique<btCompoundShape>(false, 1);
			body->shifted->addChildShape(btTransform(btMatrix3x3::getIdentity(), -body->centre), shape);
			shape = body->shifted.get();
		}
		body->rigid->setCollisionShape(shape);
	}

	void Kit3D::SetCollision(Body* body, const std::shared_ptr<Collision>& collision)
	{
		if (!collision) return;
		// Out of the world and back, so no pair keeps contacts of the old shape.
		state->world.removeRigidBody(body->rigid.get());
		body->collision = collision;
		state->Attach(body);
		state->world.addRigidBody(body->rigid.get());
		// The inertia depends on the shape, so it is worked out again for the same mass. This
		// replaces an inertia given earlier through SetMassMatrix.
		SetMass(body, body->mass);
	}

	void Kit3D::SetCentreOfMass(Body* body, const Vec3& centre)
	{
		if (Kit3DVector(centre) == body->centre) return;
		// Read before the centre changes, since the transform Bullet holds is tied to the old
		// centre. Placing the body from this frame again keeps its surfaces where they were while
		// Bullet's origin moves to the new centre. Mass and inertia are left as they are.
		const btTransform frame = Kit3DFrame(body);
		btRigidBody* rigid = body->rigid.get();
		state->world.removeRigidBody(rigid);
		body->centre = Kit3DVector(centre);
		state->Attach(body);
		const btTransform at = Kit3DAtCentre(body, frame);
		rigid->setWorldTransform(at);
		rigid->setInterpolationWorldTransform(at);
		body->motion.transform = at;
		state->world.addRigidBody(rigid);
	}

	Vec3 Kit3D::GetCentreOfMass(const Body* body)
	{
		return Kit3DVec3(body->centre);
	}

	std::shared_ptr<Kit3D::Collision> Kit3D::GetCollision(const Body* body)
	{
		return body->collision;
	}

	// Scales the shape's inertia per unit of mass, so a sphere of radius 1 with mass 10 gets 4
	// about each axis. A negative mass counts as zero.
	void Kit3D::SetMass(Body* body, float mass)
	{
		SetMassMatrix(body, mass, body->collision->GetInertia() * std::max(mass, 0.0f));
	}

	// Sets mass and inertia and, with them, whether the body is static. Bullet sorts a body into
	// static or moving only when it is added to the world, hence the removal and return around the
	// change.
	void Kit3D::SetMassMatrix(Body* body, float mass, const Vec3& inertia)
	{
		btRigidBody* rigid = body->rigid.get();
		state->world.removeRigidBody(rigid);
		body->mass = std::max(mass, 0.0f);
		const bool moving = body->mass > 0 && !body->kinematic;
		// A kinematic body remembers its mass for GetMass, but Bullet is given zero so that
		// nothing can push it.
		rigid->setMassProps(moving ? body->mass : 0.0f, moving ? Kit3DVector(inertia) : btVector3(0, 0, 0));
		rigid->updateInertiaTensor();
		// Bullet marks a body of zero mass as static by itself. The flag is cleared and set again
		// only for bodies that are not kinematic, which must not carry both.
		int flags = rigid->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
		if (!moving && !body->kinematic) flags |= btCollisionObject::CF_STATIC_OBJECT;
		rigid->setCollisionFlags(flags);
		if (moving)
		{
			// Bullet puts a static body to sleep when it is added, so one that gains a mass has to
			// be woken to start falling.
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
		// Bullet stores the inverse: 0.25 reads back as 4, and 0, meaning an axis the body cannot
		// turn about, reads back as 0.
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
		// The point is given in world coordinates; Bullet expects the arm from the centre of mass.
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
		// Only bounds are compared, so visit may also get bodies whose actual shape misses the
		// box.
		state->broadphase.aabbTest(Kit3DVector(lower), Kit3DVector(upper), visitor);
	}

	namespace
	{
		// An upright cylinder (the kit's cylinder along X turned onto Y) and a box lying along the
		// world's axes: a character's foot and the tiles, steps and floors under it, met in closed
		// form where the kit would run its distance searches. Both shapes are their inner cores
		// grown by their margins, so they touch where the cores come within the sum of the
		// margins.
		struct Kit3DUprightBox
		{
			// Height is half the height of the cylinder's core and radius is that core's radius,
			// both without the margin. Reach is the sum of the two margins.
			btScalar height = 0, radius = 0, reach = 0, boxMargin = 0;
			btVector3 centre, half;
			// Across: the point of the box core's outline nearest the cylinder's axis, the way
			// from there to the axis and the gap between the core's rim and that point.
			btScalar x = 0, z = 0, dx = 0, dz = 0, across = 0, gap = 0;

			// False when the pair is not an upright cylinder and a box along the axes.
			bool Set(const btConvexShape* cast, const btTransform& frame, const btCollisionShape* shape, const btTransform& place)
			{
				if (cast->getShapeType() != CYLINDER_SHAPE_PROXYTYPE || static_cast<const btCylinderShape*>(cast)->getUpAxis() != 0) return false;
				// The cylinder's own axis must point straight up or straight down; either will do,
				// as its two ends are alike.
				if (std::fabs(frame.getBasis().getColumn(0).y()) < btScalar(1) - btScalar(1e-6)) return false;
				if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE || place.getBasis() != btMatrix3x3::getIdentity()) return false;
				const auto* cylinder = static_cast<const btCylinderShape*>(cast);
				height = cylinder->getImplicitShapeDimensions().x();
				radius = cylinder->getImplicitShapeDimensions().y();
				half = static_cast<const btBoxShape*>(shape)->getImplicitShapeDimensions();
				boxMargin = shape->getMargin();
				reach = cylinder->getMargin() + boxMargin;
				centre = place.getOrigin();
				const btVector3& axis = frame.getOrigin();
				// The axis is clamped to the box's outline. For a core reaching from -1 to 1 and
				// an axis at x = 3 with radius 0.5, x is 1, across is 2 and gap is 1.5. An axis
				// above the box gives 0 for both.
				x = std::clamp(axis.x(), centre.x() - half.x(), centre.x() + half.x());
				z = std::clamp(axis.z(), centre.z() - half.z(), centre.z() + half.z());
				dx = axis.x() - x;
				dz = axis.z() - z;
				across = std::sqrt(dx * dx + dz * dz);
				gap = std::max(across - radius, btScalar(0));
				return true;
			}

			// The unit way from the box core to the cylinder core, given the gaps across and up.
			btVector3 Normal(btScalar up, btScalar distance) const
			{
				// With no gap across, the way is purely vertical; this also avoids dividing by an
				// across of zero.
				if (gap <= 0) return btVector3(0, up >= 0 ? btScalar(1) : btScalar(-1), 0);
				// Distance must be the length of gap and up together, or the result is no unit
				// vector. A gap of 0.3 along x and an up of 0.4 have a distance of 0.5 and give
				// (0.6, 0.8, 0).
				return btVector3(dx / across * gap, up, dz / across * gap) / distance;
			}
		};

		// The kit's own sweep of a convex shape through the world, but an upright cylinder
		// dropping straight down onto a box along the axes is met in closed form: the kit's answer
		// there costs a handful of distance searches, run for every tile under a character's feet
		// at every sub-move. Every other pair is swept by the kit as before.
		struct Kit3DSweep : btBroadphaseRayCallback
		{
			const btConvexShape* cast = nullptr;
			btTransform from, to;
			btCollisionWorld::ConvexResultCallback* result = nullptr;
			// Set for a shape moving straight down without turning.
			bool dropping = false;

			bool process(const btBroadphaseProxy* proxy) override
			{
				if (result->m_closestHitFraction == btScalar(0)) return false;
				auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
				if (!result->needsCollision(object->getBroadphaseHandle())) return true;
				if (!dropping || !Drop(object))
					btCollisionWorld::objectQuerySingle(cast, from, to, object, object->getCollisionShape(), object->getWorldTransform(), *result, 0);
				return true;
			}

			// False when the pair is not one the closed form answers, which the kit then sweeps.
			bool Drop(const btCollisionObject* object) const
			{
				Kit3DUprightBox pair;
				if (!pair.Set(cast, from, object->getCollisionShape(), object->getWorldTransform())) return false;
				// The cylinder falls past the box without touching. True means the pair is
				// settled, here without a hit.
				if (pair.gap >= pair.reach) return true;
				// The height of the cylinder core's bottom above the box core's top at which they touch.
				const btScalar above = pair.gap > 0 ? std::sqrt(pair.reach * pair.reach - pair.gap * pair.gap) : pair.reach;
				const btScalar top = pair.centre.y() + pair.half.y();
				const btScalar start = from.getOrigin().y() - pair.height - top;
				// Already beside or inside the box: not a drop onto its top.
				if (start < above) return false;
				// The divisor is positive because dropping requires a downward move. With above
				// 0.08, a start of 1.08 and a drop of 2, the cores have 1 to go and the fraction
				// is 0.5.
				const btScalar fraction = (start - above) / (from.getOrigin().y() - to.getOrigin().y());
				// The touch comes after the end of the sweep or behind a hit that already limits
				// it.
				if (fraction >= result->m_closestHitFraction) return true;
				const btVector3 normal = pair.Normal(above, pair.reach);
				const btVector3 point = btVector3(pair.x, top, pair.z) + normal * pair.boxMargin;
				btCollisionWorld::LocalConvexResult hit(object, nullptr, normal, point, fraction);
				result->addSingleResult(hit, true);
				return true;
			}
		};

		// The contact of an upright cylinder with a box along the axes whose cores stay apart: none
		// beyond the margins' reach, else one, pushing the cylinder off the box, at the box's
		// surface. False when the cores overlap, which the kit's penetration search answers.
		bool Kit3DUprightContact(const Kit3DUprightBox& pair, const btTransform& frame, std::vector<Kit3D::ShapeContact>& contacts)
		{
			const btScalar bottom = frame.getOrigin().y() - pair.height, top = frame.getOrigin().y() + pair.height;
			const btScalar boxTop = pair.centre.y() + pair.half.y(), boxBottom = pair.centre.y() - pair.half.y();
			// Up (positive) or down between the cores, zero while their heights overlap.
			const btScalar up = bottom > boxTop ? bottom - boxTop : top < boxBottom ? top - boxBottom : btScalar(0);
			// The cores' distance follows from the gap across and the gap in height, which are at
			// right angles.
			const btScalar distance = std::sqrt(pair.gap * pair.gap + up * up);
			if (distance <= 0) return false;
			// Too far apart to touch: settled, with no contact added.
			if (distance > pair.reach) return true;
			const btVector3 normal = pair.Normal(up, distance);
			// Where the heights overlap the faces meet along a band; its middle stands for it.
			const btScalar y = up > 0 ? boxTop : up < 0 ? boxBottom : (std::max(bottom, boxBottom) + std::min(top, boxTop)) / 2;
			Kit3D::ShapeContact contact;
			contact.normal = Kit3DVec3(normal);
			contact.point = Kit3DVec3(btVector3(pair.x, y, pair.z) + normal * pair.boxMargin);
			// A cylinder core 0.05 above the box core with a reach of 0.08 is 0.03 deep.
			contact.penetration = pair.reach - distance;
			contacts.push_back(contact);
			return true;
		}

		void Kit3DSweepWorld(btBroadphaseInterface& broadphase, const btConvexShape* cast, const btTransform& from, const btTransform& to,
			btCollisionWorld::ConvexResultCallback& result)
		{
			Kit3DSweep sweep;
			sweep.cast = cast;
			sweep.from = from;
			sweep.to = to;
			sweep.result = &result;
			const btVector3 move = to.getOrigin() - from.getOrigin();
			// The closed form holds only for an exactly vertical fall without turning, so the
			// comparisons are exact and everything else goes to Bullet.
			sweep.dropping = move.x() == 0 && move.z() == 0 && move.y() < 0 && from.getBasis() == to.getBasis();
			// The bounds and the ray the kit's own sweep walks the broad phase with.
			btVector3 linear, angular, low, high;
			btTransformUtil::calculateVelocity(from, to, 1, linear, angular);
			btTransform turned = btTransform::getIdentity();
			turned.setRotation(from.getRotation());
			// Bounds of the shape around its own origin, widened for its turning but not its
			// travel; the ray supplies the travel.
			cast->calculateTemporalAabb(turned, btVector3(0, 0, 0), angular, 1, low, high);
			const btVector3 direction = move.fuzzyZero() ? btVector3(0, 0, 0) : move.normalized();
			for (int i = 0; i < 3; ++i)
			{
				// An axis without movement gets a huge inverse in place of a division by zero.
				sweep.m_rayDirectionInverse[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / direction[i];
				sweep.m_signs[i] = sweep.m_rayDirectionInverse[i] < 0;
			}
			sweep.m_lambda_max = direction.dot(move);
			broadphase.rayTest(from.getOrigin(), to.getOrigin(), sweep, low, high);
		}
	}

	// Sweeps a convex shape from matrix to target without turning it and returns at most count
	// hits, nearest first. Bodies already overlapped at the start come at the front with fraction
	// 0 and their depth. Empty for a shape that is not convex.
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
				// For now this is the triangle index; it is exchanged for the face's attribute
				// once the sweep is over.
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
		btTransform placement;
		const btConvexShape* convex = Kit3DConvexOf(collision->shape, placement);
		Kit3DSweepWorld(state->broadphase, convex, from * placement, to * placement, sweep);
		for (CastHit& hit : hits)
		{
			if (hit.body) hit.id = Kit3DFaceOf(hit.body, hit.id, Kit3DVector(hit.point));
		}
		// A sweep starting inside a body finds it unreliably and never says how deep: bodies the
		// shape overlaps where it starts are hit at once, with their deepest contact.
		std::vector<CastHit> overlapping;
		for (const ShapeContact& contact : Collide(collision, matrix, prefilter))
		{
			if (!contact.body) continue;
			auto same = std::find_if(overlapping.begin(), overlapping.end(), [&](const CastHit& h) { return h.body == contact.body; });
			// The depth starts at -1 so that the first contact is taken even when it only touches
			// with depth 0. Later contacts of the same body replace it only when deeper.
			if (same == overlapping.end()) same = overlapping.insert(overlapping.end(), CastHit{contact.point, contact.normal, contact.body, 0.0f, -1.0f, 0});
			if (contact.penetration <= same->penetration) continue;
			same->point = contact.point;
			same->normal = contact.normal;
			same->penetration = contact.penetration;
			same->id = contact.face;
		}
		// What the sweep reported for an overlapped body is dropped in favour of its overlap
		// entry.
		std::erase_if(hits, [&](const CastHit& hit) {
			return std::any_of(overlapping.begin(), overlapping.end(), [&](const CastHit& o) { return o.body == hit.body; });
		});
		hits.insert(hits.begin(), overlapping.begin(), overlapping.end());
		std::stable_sort(hits.begin(), hits.end(), [](const CastHit& a, const CastHit& b) { return a.fraction < b.fraction; });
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
			// Two placed shapes: the second, whose faces the contacts carry, and the first's.
			const Kit3D::Shape* other = nullptr;
			btTransform otherFrame;
			const Kit3D::Shape* first = nullptr;
			btTransform firstFrame;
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
				// The kit also offers points of shapes near each other that do not touch.
				if (contacts.size() >= limit || point.getDistance() > 0) return 0;
				// Bullet may hand over the pair in either order. From here on the normal points
				// from the other object to the placed one, and the point lies on the other's
				// surface.
				const bool swapped = wrap0->getCollisionObject() != placed;
				const btCollisionObject* other = swapped ? wrap0->getCollisionObject() : wrap1->getCollisionObject();
				Kit3D::ShapeContact contact;
				contact.normal = Kit3DVec3(swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
				contact.point = Kit3DVec3(swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
				contact.penetration = -point.getDistance();
				contact.body = Kit3DBodyOf(other);
				const int index = swapped ? index0 : index1;
				const btVector3 at = swapped ? point.getPositionWorldOnA() : point.getPositionWorldOnB();
				if (contact.body) contact.face = Kit3DFaceOf(contact.body, index, at);
				// A bare pair has no bodies to ask, so the face comes from the second shape, with
				// the point brought into that shape's own frame.
				if (this->other) contact.face = this->other->Face(index, otherFrame.invXform(at));
				if (first && first->HasFaces())
				{
					const btVector3 own = swapped ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
					contact.firstFace = first->Face(swapped ? index1 : index0, firstFrame.invXform(own));
				}
				contacts.push_back(contact);
				return 0;
			}
		};
	}

	// Tests a shape against the world through a temporary object that is not added to it. An empty
	// prefilter accepts every body.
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
		// A member is not moved out by a plain return, so the move is spelled out to save a copy.
		return std::move(result.contacts);
	}

	// Contacts between two placed shapes, at most count of them, cheapest test first: bounds, then
	// the closed form for a cylinder over a box, then Bullet. The normals push the first shape off
	// the second.
	std::vector<Kit3D::ShapeContact> Kit3D::Collide(const std::shared_ptr<Collision>& first, const Mat4& firstMatrix,
		const std::shared_ptr<Collision>& second, const Mat4& secondMatrix, int count) const
	{
		if (!first || !second || count <= 0) return {};
		const btTransform firstFrame = Kit3DTransform(firstMatrix);
		const btTransform secondFrame = Kit3DTransform(secondMatrix);
		// Both sides unwrapped, or the kit would test a wrapped and an unwrapped part the other way
		// round.
		btTransform placedFrame, otherFrame;
		const btCollisionShape* placedShape = Kit3DQueryShape(first->shape, firstFrame, placedFrame);
		const btCollisionShape* otherShape = Kit3DQueryShape(second->shape, secondFrame, otherFrame);
		// Shapes whose bounds (margins included) stay apart have no contact to give: most pairs a
		// character tests each sub-move are the tiles and walls beside it.
		btVector3 lowA, highA, lowB, highB;
		placedShape->getAabb(placedFrame, lowA, highA);
		otherShape->getAabb(otherFrame, lowB, highB);
		if (!TestAabbAgainstAabb2(lowA, highA, lowB, highB)) return {};
		// Primitive shapes both, so the contact carries no face attributes.
		if (placedShape->isConvex())
		{
			Kit3DUprightBox pair;
			std::vector<ShapeContact> contacts;
			if (pair.Set(static_cast<const btConvexShape*>(placedShape), placedFrame, otherShape, otherFrame) && Kit3DUprightContact(pair, placedFrame, contacts))
				return contacts;
		}
		btCollisionObject a, b;
		a.setCollisionShape(const_cast<btCollisionShape*>(placedShape));
		a.setWorldTransform(placedFrame);
		b.setCollisionShape(const_cast<btCollisionShape*>(otherShape));
		b.setWorldTransform(otherFrame);
		Kit3DContacts result;
		result.placed = &a;
		result.limit = size_t(count);
		result.other = second->shape;
		// Faces are looked up in the frame of the whole collision, not in that of the part
		// Kit3DQueryShape may have unwrapped.
		result.otherFrame = secondFrame;
		result.first = first->shape;
		result.firstFrame = firstFrame;
		state->world.contactPairTest(&a, &b, result);
		return std::move(result.contacts);
	}

	bool Kit3D::Intersect(const std::shared_ptr<Collision>& first, const Mat4& firstMatrix, const std::shared_ptr<Collision>& second,
		const Mat4& secondMatrix) const
	{
		// One contact is enough, and shapes that just touch count as well.
		return !Collide(first, firstMatrix, second, secondMatrix, 1).empty();
	}

	// Queries of the collider asset

	bool Kit3D::Collision::RayCast(const Mat4& matrix, const Vec3& start, const Vec3& end, float& fraction, Vec3& normal, int32_t& face) const
	{
		struct Nearest : btCollisionWorld::RayResultCallback
		{
			btVector3 normal{0, 0, 0};
			int triangle = -1;
			btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
			{
				// Returning the fraction shortens the ray, so later hits are offered only if they
				// are nearer.
				m_closestHitFraction = result.m_hitFraction;
				m_collisionObject = result.m_collisionObject;
				normal = normalInWorldSpace ? result.m_hitNormalLocal : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
				triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
				return result.m_hitFraction;
			}
		} nearest;
		const btTransform placement = Kit3DTransform(matrix);
		btCollisionObject object;
		object.setCollisionShape(shape->bt.get());
		object.setWorldTransform(placement);
		btTransform from, to;
		from.setIdentity();
		to.setIdentity();
		from.setOrigin(Kit3DVector(start));
		to.setOrigin(Kit3DVector(end));
		btCollisionWorld::rayTestSingle(from, to, &object, shape->bt.get(), placement, nearest);
		if (!nearest.hasHit()) return false;
		fraction = nearest.m_closestHitFraction;
		normal = Kit3DVec3(nearest.normal.length2() > 0 ? nearest.normal.normalized() : nearest.normal);
		// The hit point, needed to look up a face by place. From (0, 5, 0) to (0, -5, 0), a
		// fraction of 0.4 is (0, 1, 0).
		const btVector3 at = Kit3DVector(start).lerp(Kit3DVector(end), fraction);
		face = shape->HasFaces() ? shape->Face(nearest.triangle, placement.invXform(at)) : 0;
		return true;
	}

	namespace
	{
		// The narrowest gap found so far. Touching ends the search, as no pair can be closer; a
		// and b lie on the first and second shape as the caller named them.
		struct Kit3DGap
		{
			bool found = false;
			bool touching = false;
			btScalar distance = std::numeric_limits<btScalar>::max();
			btVector3 a{0, 0, 0}, b{0, 0, 0};
		};

		// Declared ahead because the two functions call each other.
		void Kit3DGapOf(const btCollisionShape* first, const btTransform& at, const btCollisionShape* second, const btTransform& bt, bool swapped, Kit3DGap& gap);

		// Each triangle of a mesh or height field stands in for it as a convex piece.
		void Kit3DGapOfTriangles(const btConcaveShape* concave, const btTransform& at, const btCollisionShape* other, const btTransform& ot, bool swapped,
			Kit3DGap& gap)
		{
			struct Pieces : btTriangleCallback
			{
				const btCollisionShape* other = nullptr;
				btTransform at, ot;
				bool swapped = false;
				Kit3DGap* gap = nullptr;
				void processTriangle(btVector3* corners, int, int) override
				{
					if (gap->touching) return;
					btTriangleShape triangle(corners[0], corners[1], corners[2]);
					// A triangle shape starts with a margin of its own, which would be subtracted
					// from the gap.
					triangle.setMargin(0);
					Kit3DGapOf(&triangle, at, other, ot, swapped, *gap);
				}
			} pieces;
			pieces.other = other;
			pieces.at = at;
			pieces.ot = ot;
			pieces.swapped = swapped;
			pieces.gap = &gap;
			btVector3 low, high;
			concave->getAabb(btTransform::getIdentity(), low, high);
			const btVector3 slack(1, 1, 1);
			concave->processAllTriangles(&pieces, low - slack, high + slack);
		}

		// Breaks two shapes down until a pair of convex pieces is left and measures those.
		// Compounds split into children, meshes and height fields into triangles.
		void Kit3DGapOf(const btCollisionShape* first, const btTransform& at, const btCollisionShape* second, const btTransform& bt, bool swapped, Kit3DGap& gap)
		{
			if (gap.touching) return;
			if (first->getShapeType() == COMPOUND_SHAPE_PROXYTYPE)
			{
				const auto* compound = static_cast<const btCompoundShape*>(first);
				for (int n = 0; n < compound->getNumChildShapes(); ++n) Kit3DGapOf(compound->getChildShape(n), at * compound->getChildTransform(n), second, bt, swapped, gap);
				return;
			}
			if (second->getShapeType() == COMPOUND_SHAPE_PROXYTYPE || (first->isConvex() && second->isConcave()))
			{
				// The rest of the function splits only the first shape, so the pair is turned
				// round and swapped remembers it. For a sphere against a compound holding a mesh,
				// the compound comes first, then its mesh child, and each triangle meets the
				// sphere with swapped still set.
				Kit3DGapOf(second, bt, first, at, !swapped, gap);
				return;
			}
			if (first->isConcave())
			{
				Kit3DGapOfTriangles(static_cast<const btConcaveShape*>(first), at, second, bt, swapped, gap);
				return;
			}
			if (!first->isConvex() || !second->isConvex()) return;
			btGjkEpaSolver2::sResults result;
			// False means the cores themselves overlap, so no gap is left to measure.
			if (!btGjkEpaSolver2::Distance(static_cast<const btConvexShape*>(first), at, static_cast<const btConvexShape*>(second), bt, btVector3(1, 0, 0), result))
			{
				gap.touching = true;
				return;
			}
			// The solver measures the shapes without their rounded margins; the normal points from
			// the second to the first.
			const btScalar m0 = first->getMargin(), m1 = second->getMargin();
			const btScalar distance = result.distance - m0 - m1;
			if (distance <= 0)
			{
				gap.touching = true;
				return;
			}
			if (distance >= gap.distance) return;
			gap.found = true;
			gap.distance = distance;
			// Moves each point from its core out to the rounded surface, towards the other shape.
			// Cores 1 apart with margins of 0.04 leave a gap of 0.92.
			const btVector3 a = result.witnesses[0] - result.normal * m0, b = result.witnesses[1] + result.normal * m1;
			gap.a = swapped ? b : a;
			gap.b = swapped ? a : b;
		}
	}

	// Gives the nearest pair of surface points, whose separation is the distance. False, with both
	// points left alone, when the shapes touch or nothing could be measured.
	bool Kit3D::Collision::Distance(const Mat4& matrix, const Collision& other, const Mat4& otherMatrix, Vec3& point, Vec3& otherPoint) const
	{
		Kit3DGap gap;
		Kit3DGapOf(shape->bt.get(), Kit3DTransform(matrix), other.shape->bt.get(), Kit3DTransform(otherMatrix), false, gap);
		if (gap.touching || !gap.found) return false;
		point = Kit3DVec3(gap.a);
		otherPoint = Kit3DVec3(gap.b);
		return true;
	}

	namespace
	{
		// The matrix moved for time seconds: turned about its own position by the angular
		// velocity and carried by the velocity.
		Mat4 Kit3DMoved(const Mat4& matrix, const Vec3& velocity, const Vec3& omega, float time)
		{
			const btTransform start = Kit3DTransform(matrix);
			btTransform moved(start);
			const btVector3 w = Kit3DVector(omega);
			const btScalar speed = w.length();
			// The turn is multiplied on the left, so omega is taken along the world's axes. At 2
			// radians per second, half a second turns it by 1 radian. A zero omega has no axis to
			// divide out.
			if (speed > 0) moved.setBasis(btMatrix3x3(btQuaternion(w / speed, speed * time)) * start.getBasis());
			moved.setOrigin(start.getOrigin() + Kit3DVector(velocity) * time);
			return Kit3DMat4(moved);
		}
	}

	// Finds when two shapes in steady motion first touch within timestep, and the contacts at that
	// moment. Time is written only when there are contacts; it is 0 when they touch already.
	std::vector<Kit3D::ShapeContact> Kit3D::CollideContinuous(const std::shared_ptr<Collision>& first, const Mat4& firstMatrix, const Vec3& firstVelocity,
		const Vec3& firstOmega, const std::shared_ptr<Collision>& second, const Mat4& secondMatrix, const Vec3& secondVelocity, const Vec3& secondOmega,
		float timestep, int count, float& time) const
	{
		if (!first || !second || count <= 0) return {};
		const auto at = [&](float t) {
			return Collide(first, Kit3DMoved(firstMatrix, firstVelocity, firstOmega, t), second, Kit3DMoved(secondMatrix, secondVelocity, secondOmega, t), count);
		};
		std::vector<ShapeContact> contacts = at(0.0f);
		if (!contacts.empty() || timestep <= 0)
		{
			if (!contacts.empty()) time = 0.0f;
			return contacts;
		}
		// March in small steps to the first one that touches, then narrow down to when it began;
		// a step is short enough that thin shapes are not passed over at the speeds of one frame.
		constexpr int Kit3DMarch = 64;
		// Before is the last time known to be free of contact and after the first known to have
		// one, with -1 for none yet. For a timestep of 0.64 the march goes in steps of 0.01.
		float before = 0.0f, after = -1.0f;
		for (int n = 1; n <= Kit3DMarch; ++n)
		{
			const float t = timestep * float(n) / float(Kit3DMarch);
			contacts = at(t);
			if (!contacts.empty())
			{
				after = t;
				break;
			}
			before = t;
		}
		if (after < 0) return {};
		// Halves the span between the two twenty times, leaving about a millionth of a march step.
		for (int n = 0; n < 20; ++n)
		{
			const float middle = (before + after) * 0.5f;
			auto found = at(middle);
			if (found.empty()) before = middle;
			else
			{
				after = middle;
				// Contacts always belong to after, so the time returned below is one at which the
				// shapes do touch.
				contacts = std::move(found);
			}
		}
		time = after;
		return contacts;
	}
}
