/*
 * Makes colliders from dimensions, meshes, models and point lists, and turns them into kit shapes
 * when a query needs one. Each factory fills the description for the physics thread first and then
 * sets the collider's own fields, so both must stay in step. Solid kinds go through
 * GetKitCollision, which keeps what it builds, while planar kinds go through GetShape2D, which
 * works in a tenth of world units and builds afresh. GetBounds picks between these two paths by
 * kind and keeps its answer until boundsValid is cleared.
 */
#include "Collider.h"

#include <algorithm>
#include <cmath>

#include "../../Platform/Physics/Kit2D.h"
#include "../Files/Print.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "PhysicsMessages.h"
#include "PhysicsShape.h"

namespace Orvex
{
	using ColliderKit = Platform::Kit3D;

	namespace
	{
		// Heron's formula: what decides whether a triangle reaches the kit.
		float ColliderTriangleArea(const Vec3& a, const Vec3& b, const Vec3& c)
		{
			// Sides 3, 4 and 5 give s = 6 and q = 6 * 3 * 2 * 1 = 36, an area of 6. Rounding can
			// push q below zero for nearly flat triangles, and then the answer is 0 instead of the
			// root of a negative number.
			const double x = (b - a).Length(), y = (c - b).Length(), z = (a - c).Length();
			const double s = (x + y + z) * 0.5;
			const double q = s * (s - x) * (s - y) * (s - z);
			return q > 0 ? float(std::sqrt(q)) : 0.0f;
		}

		// Every factory starts alike: a fresh description with the kind's flag.
		std::shared_ptr<Collider> ColliderMake(int32_t kind)
		{
			auto collider = std::make_shared<Collider>();
			collider->physicsShape = std::make_shared<Physics::PhysicsShape>();
			Physics::PhysicsShape& shape = *collider->physicsShape;
			// Exactly one flag is raised per kind, and an unlisted kind leaves them as the
			// description's constructor set them. The kind is stored on the collider as well,
			// since the queries here switch on it and not on the flags.
			switch (kind)
			{
			case COLLIDER_BOX: shape.box = true; break;
			case COLLIDER_CYLINDER: shape.cylinder = true; break;
			case COLLIDER_CONE: shape.cone = true; break;
			case COLLIDER_SPHERE: shape.sphere = true; break;
			case COLLIDER_CONVEXHULL: shape.hull = true; break;
			case COLLIDER_MESH: shape.mesh = true; break;
			case COLLIDER_COMPOUND: shape.compound = true; break;
			case COLLIDER_HEIGHTFIELD: shape.heightfield = true; break;
			case COLLIDER_BOX2D: shape.box2d = true; break;
			case COLLIDER_CIRCLE2D: shape.circle2d = true; break;
			case COLLIDER_POLYGON2D: shape.polygon2d = true; break;
			default: break;
			}
			collider->kind = kind;
			return collider;
		}

		// The collider's own fields follow the description's.
		void ColliderCopyPlacement(Collider& collider)
		{
			// Call this only after the description is complete, because later changes to it do not
			// reach the collider.
			collider.size = collider.physicsShape->size;
			collider.offset = collider.physicsShape->offset;
			collider.rotation = collider.physicsShape->rotation;
			collider.points = collider.physicsShape->points;
		}

		// Builds a box centred on the origin, four vertices to a face, so that every face has its
		// own flat normal. Each face function maps k and i, both 0 or 1, to a corner of the unit
		// cube, and size then stretches it.
		std::shared_ptr<Mesh> ColliderBoxMesh(const Vec3& size)
		{
			struct Face
			{
				Vec3 normal;
				Vec3 (*point)(float k, float i);
			};
			static const Face faces[6] = {
				{Vec3(1, 0, 0), [](float k, float i) { return Vec3(0.5f, i - 0.5f, k - 0.5f); }},
				{Vec3(-1, 0, 0), [](float k, float i) { return Vec3(-0.5f, i - 0.5f, 0.5f - k); }},
				{Vec3(0, -1, 0), [](float k, float i) { return Vec3(0.5f - k, -0.5f, i - 0.5f); }},
				{Vec3(0, 1, 0), [](float k, float i) { return Vec3(k - 0.5f, 0.5f, i - 0.5f); }},
				{Vec3(0, 0, 1), [](float k, float i) { return Vec3(0.5f - k, i - 0.5f, 0.5f); }},
				{Vec3(0, 0, -1), [](float k, float i) { return Vec3(k - 0.5f, i - 0.5f, -0.5f); }},
			};
			auto mesh = CreateMesh(3, {}, {});
			for (const Face& face : faces)
			{
				for (int i = 0; i < 2; ++i)
				{
					for (int k = 0; k < 2; ++k)
					{
						const Vec3 p = face.point(float(k), float(i)) * size;
						mesh->AddVertex(p.x, p.y, p.z, face.normal.x, face.normal.y, face.normal.z, 0.0f, 0.0f);
					}
				}
				// n is the last of the four vertices just added. For the first face n is 3, which
				// gives the triangles 2, 3, 0 and 0, 3, 1; they share the diagonal from 0 to 3.
				const uint32_t n = uint32_t(mesh->vertices.size()) - 1;
				mesh->AddPrimitive(n - 1, n, n - 3, 0);
				mesh->AddPrimitive(n - 3, n, n - 2, 0);
			}
			return mesh;
		}

		// The last level of a model merged into one mesh of the first mesh's polygon size; a
		// skinned model is collapsed on a copy first. convert turns other sizes over (the hull
		// builder); without it they raise the mesh's own error.
		std::shared_ptr<Mesh> ColliderModelMesh(std::shared_ptr<Model> model, bool convert)
		{
			if (!model) return nullptr;
			if (model->skeleton)
			{
				// Collapse changes the model it is called on, so it runs on the copy and the
				// caller's model keeps its skeleton and meshes.
				auto copy = std::dynamic_pointer_cast<Model>(model->Copy(nullptr, true, false));
				if (!copy) return nullptr;
				copy->Collapse();
				model = copy;
			}
			if (model->lods.empty() || !model->lods.back() || model->lods.back()->meshes.empty()) return nullptr;
			const auto& meshes = model->lods.back()->meshes;
			// A single mesh is handed back itself, not a copy, so a collider made from it shares
			// it with the model.
			if (meshes.size() == 1) return meshes[0];
			auto merged = CreateMesh(meshes[0]->polygonvertices, {}, {});
			for (const auto& mesh : meshes)
			{
				if (!mesh) continue;
				if (convert && mesh->polygonvertices != merged->polygonvertices)
				{
					const auto converted = mesh->ConvertPolygons(merged->polygonvertices);
					if (converted) converted->AppendTo(merged);
					continue;
				}
				mesh->AppendTo(merged);
			}
			return merged;
		}
	}

	// The answer is in the 2-D kit's units. An outline without points gives an empty box at the
	// origin.
	void ColliderShape2D::GetBounds(Vec2& lowerOut, Vec2& upperOut) const
	{
		switch (kind)
		{
		case COLLIDER_BOX2D:
			lowerOut = lower;
			upperOut = upper;
			break;
		case COLLIDER_CIRCLE2D:
			lowerOut = centre - Vec2(radius, radius);
			upperOut = centre + Vec2(radius, radius);
			break;
		default:
			// Starting from the first point and not from zero keeps the origin out of the box.
			// Points (5, 5) and (7, 6) give 5, 5 to 7, 6.
			lowerOut = upperOut = outline.empty() ? Vec2() : outline[0];
			for (const Vec2& p : outline)
			{
				lowerOut = Vec2(std::min(lowerOut.x, p.x), std::min(lowerOut.y, p.y));
				upperOut = Vec2(std::max(upperOut.x, p.x), std::max(upperOut.y, p.y));
			}
			break;
		}
	}

	// Points exactly on the border of a box or a circle count as inside.
	bool ColliderShape2D::TestPoint(const Vec2& p) const
	{
		switch (kind)
		{
		case COLLIDER_BOX2D: return p.x >= lower.x && p.x <= upper.x && p.y >= lower.y && p.y <= upper.y;
		case COLLIDER_CIRCLE2D: return (p - centre).Length() <= radius;
		default:
		{
			// Inside a convex outline of either winding: on one side of every edge.
			int sign = 0;
			// The last edge runs from the final point back to the first, by the remainder. In the
			// square (0, 0), (1, 0), (1, 1), (0, 1) the point (2, 0.5) gives 0.5 for the first
			// edge and -1 for the second, so it lies outside.
			for (size_t n = 0; n < outline.size(); ++n)
			{
				const Vec2 a = outline[n], b = outline[(n + 1) % outline.size()];
				const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
				const int s = cross > 0.0f ? 1 : cross < 0.0f ? -1 : 0;
				// A point on the line through an edge is on neither side of it, so that edge has
				// no say and the others decide.
				if (s == 0) continue;
				if (sign != 0 && s != sign) return false;
				sign = s;
			}
			return !outline.empty();
		}
		}
	}

	const std::shared_ptr<Collider::KitCollision>& Collider::NullShape()
	{
		// Made on the first call and shared by every caller afterwards, so nobody may change it.
		static const std::shared_ptr<KitCollision> empty = Physics::PhysicsShape::EmptyCollision();
		return empty;
	}

	Collider::Collider()
	{
		classname = "Collider";
	}

	Collider::~Collider() = default;

	void Collider::Reset()
	{
		// Everything derived from the shape is dropped with it, otherwise the next query would
		// answer from the old geometry.
		shape2D.reset();
		outlineMesh.reset();
		kitCollision.reset();
		boundsValid = false;
		kind = COLLIDER_NONE;
		meshes.clear();
		points.clear();
		subShapes.clear();
		// A body that still holds the old description keeps it as it was.
		physicsShape = std::make_shared<Physics::PhysicsShape>();
	}

	std::shared_ptr<Asset> Collider::Copy()
	{
		return std::make_shared<Collider>();
	}

	// The collider owns the result, and the next call destroys it, including the one GetBounds
	// makes, so don't keep the pointer. Rotation and scale play no part in it. When the answer is
	// null, shape2D is left empty too.
	ColliderShape2D* Collider::GetShape2D()
	{
		shape2D.reset();
		auto shape = std::make_unique<ColliderShape2D>();
		shape->kind = kind;
		switch (kind)
		{
		case COLLIDER_BOX2D:
			shape->lower = Vec2(offset.x, offset.y) * 0.1f;
			shape->upper = Vec2(offset.x + size.x, offset.y + size.y) * 0.1f;
			break;
		case COLLIDER_CIRCLE2D:
			// size.x is the diameter in world units, so the factor is a half times a tenth. A
			// circle of radius 10 at offset 0, 0 has size 20, which gives radius 1 and centre (1,
			// 1): the offset is the corner of its box, not its middle.
			shape->radius = size.x * 0.05f;
			shape->centre = Vec2(offset.x * 0.1f + shape->radius, offset.y * 0.1f + shape->radius);
			break;
		case COLLIDER_POLYGON2D:
		{
			const size_t count = points.size() / 2;
			// Two floats make a point. The limit is checked before the outline is built, so a
			// longer one is refused whole, not cut short.
			if (count < 3 || count > size_t(Platform::Kit2D::MAXPOLYGON)) return nullptr;
			float area = 0.0f;
			for (size_t n = 0; n < count; ++n)
			{
				const Vec2 p(points[n * 2] * 0.1f, points[n * 2 + 1] * 0.1f);
				shape->outline.push_back(p);
			}
			for (size_t n = 0; n < count; ++n)
			{
				const Vec2 a = shape->outline[n], b = shape->outline[(n + 1) % count];
				// The shoelace sum is twice the signed area, its sign depending on the winding,
				// which is why the test below takes the absolute value and halves it. The limit is
				// in kit units: 1e-6 there is 1e-4 square world units.
				area += a.x * b.y - b.x * a.y;
			}
			// The kit refuses outlines that enclose nothing.
			if (std::fabs(area) * 0.5f <= 1e-6f) return nullptr;
			break;
		}
		default: return nullptr;
		}
		shape2D = std::move(shape);
		return shape2D.get();
	}

	std::shared_ptr<Collider::KitCollision> Collider::GetKitCollision()
	{
		// The first shape built stays, so a change to size, offset, rotation, scale or points has
		// no effect on queries until kitCollision is reset. boundsValid has to be cleared along
		// with it, because GetBounds keeps its own result.
		if (kitCollision) return kitCollision;
		// The kit's cylinders and cones lie along X; these stand along Y before their rotation.
		Mat4 placement(Vec3(), rotation, Vec3(1.0f));
		if (kind == COLLIDER_CYLINDER || kind == COLLIDER_CONE)
		{
			Mat4 upright;
			upright.MakeRotationZ(90.0f);
			placement = placement * upright;
		}
		// The translation is set last, after the rotations are combined, so the offset is scaled
		// along with the shape but not turned by the collider's rotation.
		placement.t = Vec4(offset * scale, 1.0f);
		// A shape that needs no placement is used directly, without an instance wrapped around it.
		const auto place = [&](const std::shared_ptr<KitCollision>& c) { return placement != Mat4() ? KitCollision::Instance(c, placement) : c; };

		std::shared_ptr<KitCollision> built;
		switch (kind)
		{
		case COLLIDER_BOX: built = place(KitCollision::Box(size * scale)); break;
		// The round kinds read the radius from the x axis alone. Size (2, 3, 2) under scale (2, 1,
		// 5) gives radius 2 and height 3, and the 5 is not used.
		case COLLIDER_CYLINDER: built = place(KitCollision::Cylinder(size.x * 0.5f * scale.x, size.y * scale.y)); break;
		case COLLIDER_CONE: built = place(KitCollision::Cone(size.x * 0.5f * scale.x, size.y * scale.y)); break;
		case COLLIDER_SPHERE: built = place(KitCollision::Sphere(size.x * 0.5f * scale.x)); break;
		case COLLIDER_CONVEXHULL:
			// Twelve floats are four points, the fewest that can enclose a volume. With fewer,
			// built stays null and the null shape is the answer. Offset and rotation are not
			// applied here, as the points are taken to be in the entity's space already.
			if (points.size() >= 12)
			{
				std::vector<Vec3> corners;
				corners.reserve(points.size() / 3);
				for (size_t n = 0; n + 2 < points.size(); n += 3) corners.push_back(Vec3(points[n], points[n + 1], points[n + 2]) * scale);
				built = KitCollision::ConvexHull(corners);
			}
			break;
		case COLLIDER_MESH:
			// Nine floats are one triangle, and floats beyond the last whole triangle are ignored.
			// As with hulls, only scale is applied to the points.
			if (points.size() >= 9)
			{
				ColliderKit::TreeBuilder builder;
				for (size_t t = 0; t < points.size() / 9; ++t)
				{
					Vec3 corners[3];
					for (size_t c = 0; c < 3; ++c)
					{
						const float* p = &points[t * 9 + c * 3];
						corners[c] = Vec3(p[0], p[1], p[2]) * scale;
					}
					// The area is measured after scaling, so the same mesh can keep different
					// triangles at different scales. Legs of 0.04 at a right angle give 0.0008 and
					// are dropped, but at scale 2 they give 0.0032 and stay.
					if (ColliderTriangleArea(corners[0], corners[1], corners[2]) < 0.001f) continue;
					// The face carries the triangle's number in points, not a running count, so
					// the numbers still match the points when slivers before it were skipped.
					builder.AddFace(corners, 3, int32_t(t));
				}
				built = builder.End(false);
			}
			break;
		case COLLIDER_COMPOUND:
			if (subShapes.size() == 1 && subShapes[0])
			{
				// Shared by reference: releasing either collider leaves it to the other.
				built = subShapes[0]->GetKitCollision();
			}
			else if (subShapes.size() > 1)
			{
				std::vector<std::pair<std::shared_ptr<KitCollision>, Mat4>> parts;
				for (const auto& member : subShapes)
				{
					// Members go in under the identity because each one's own kit shape already
					// holds its offset, rotation and scale. The compound's own placement fields
					// are not applied.
					if (member) parts.emplace_back(member->GetKitCollision(), Mat4());
				}
				built = KitCollision::Compound(parts);
			}
			break;
		// Kinds without a case, such as the planar ones and the heightfield, leave here without
		// setting kitCollision, so the shared null shape never becomes this collider's own.
		default: return NullShape();
		}
		// A failed build is not remembered either, so the next call tries again, for instance
		// after points have been filled in.
		if (!built) return NullShape();
		kitCollision = built;
		return kitCollision;
	}

	Aabb Collider::GetBounds()
	{
		// Planar bounds and solid bounds share this one flag, so any code that changes the shape
		// must clear it.
		if (boundsValid) return bounds;
		boundsValid = true;
		if (kind == COLLIDER_BOX2D || kind == COLLIDER_CIRCLE2D || kind == COLLIDER_POLYGON2D)
		{
			Vec2 lower, upper;
			// Without a usable planar shape, lower and upper keep their zero defaults and the
			// bounds shrink to the origin. The factor 10 below turns kit units back into world
			// units: a kit radius of 1 spans 20.
			if (const ColliderShape2D* shape = GetShape2D()) shape->GetBounds(lower, upper);
			bounds.min = Vec3(lower.x * 10.0f, lower.y * 10.0f, 0.0f);
			bounds.max = Vec3(upper.x * 10.0f, upper.y * 10.0f, 0.0f);
		}
		else
		{
			Vec3 lower, upper;
			// The identity is right here because offset, rotation and scale are already part of
			// the kit shape.
			GetKitCollision()->GetBounds(Mat4(), lower, upper);
			bounds.min = lower;
			bounds.max = upper;
		}
		bounds.Update();
		return bounds;
	}

	std::shared_ptr<Collider> CreateBoxCollider(float width, float height, float depth, float x, float y, float z, float pitch, float yaw, float roll)
	{
		return CreateBoxCollider(Vec3(width, height, depth), Vec3(x, y, z), Vec3(pitch, yaw, roll));
	}

	std::shared_ptr<Collider> CreateBoxCollider(const Vec3& size, const Vec3& offset, const Vec3& rotation)
	{
		auto collider = ColliderMake(COLLIDER_BOX);
		collider->physicsShape->size = size;
		collider->physicsShape->offset = offset;
		collider->physicsShape->rotation = rotation;
		ColliderCopyPlacement(*collider);
		// The mesh has the box's size only. Offset and rotation stay in the placement fields and
		// are not worked into its vertices.
		collider->meshes.push_back(ColliderBoxMesh(size));
		return collider;
	}

	namespace
	{
		// Shared by cylinders and cones. Radius 2 and height 5 are stored as size (4, 5, 4), and
		// GetKitCollision halves size.x again to get the radius.
		std::shared_ptr<Collider> ColliderRound(int32_t kind, float radius, float height, const Vec3& offset, const Vec3& rotation)
		{
			auto collider = ColliderMake(kind);
			collider->physicsShape->size = Vec3(radius * 2.0f, height, radius * 2.0f);
			collider->physicsShape->offset = offset;
			collider->physicsShape->rotation = rotation;
			ColliderCopyPlacement(*collider);
			return collider;
		}
	}

	std::shared_ptr<Collider> CreateCylinderCollider(float radius, float height, float x, float y, float z, float pitch, float yaw, float roll)
	{
		return ColliderRound(COLLIDER_CYLINDER, radius, height, Vec3(x, y, z), Vec3(pitch, yaw, roll));
	}

	std::shared_ptr<Collider> CreateCylinderCollider(float radius, float height, const Vec3& offset, const Vec3& rotation)
	{
		return ColliderRound(COLLIDER_CYLINDER, radius, height, offset, rotation);
	}

	std::shared_ptr<Collider> CreateConeCollider(float radius, float height, float x, float y, float z, float pitch, float yaw, float roll)
	{
		return ColliderRound(COLLIDER_CONE, radius, height, Vec3(x, y, z), Vec3(pitch, yaw, roll));
	}

	std::shared_ptr<Collider> CreateConeCollider(float radius, float height, const Vec3& offset, const Vec3& rotation)
	{
		return ColliderRound(COLLIDER_CONE, radius, height, offset, rotation);
	}

	std::shared_ptr<Collider> CreateSphereCollider(float radius, float x, float y, float z)
	{
		return CreateSphereCollider(radius, Vec3(x, y, z));
	}

	std::shared_ptr<Collider> CreateSphereCollider(float radius, const Vec3& offset)
	{
		auto collider = ColliderMake(COLLIDER_SPHERE);
		// The diameter is stored on all three axes. No rotation is taken, since turning a sphere
		// about its centre changes nothing.
		collider->physicsShape->size = Vec3(radius * 2.0f);
		collider->physicsShape->offset = offset;
		ColliderCopyPlacement(*collider);
		return collider;
	}

	std::shared_ptr<Collider> CreateConvexHullCollider(const std::shared_ptr<Mesh>& mesh)
	{
		// Only a mesh without vertices is refused. One with 1 to 3 vertices still gives a
		// collider, but its points fall short of the twelve floats GetKitCollision asks for, so it
		// collides as the null shape.
		if (!mesh || mesh->vertices.empty()) return nullptr;
		auto collider = ColliderMake(COLLIDER_CONVEXHULL);
		auto& points = collider->physicsShape->points;
		points.reserve(mesh->vertices.size() * 3);
		for (const Vertex& vertex : mesh->vertices)
		{
			points.push_back(vertex.position.x);
			points.push_back(vertex.position.y);
			points.push_back(vertex.position.z);
		}
		// The mesh is shared while its positions are copied, so moving its vertices later changes
		// the mesh but not the hull.
		collider->meshes.push_back(mesh);
		collider->points = points;
		return collider;
	}

	std::shared_ptr<Collider> CreateConvexHullCollider(const std::shared_ptr<Model>& model)
	{
		const auto mesh = ColliderModelMesh(model, true);
		// Stricter than the mesh form below: a hull from a model needs at least four vertices,
		// counted after merging.
		if (!mesh || mesh->vertices.size() <= 3) return nullptr;
		return CreateConvexHullCollider(mesh);
	}

	std::shared_ptr<Collider> CreateConvexHullCollider(const std::vector<Vec3>& corners)
	{
		if (corners.size() <= 3) return nullptr;
		auto collider = ColliderMake(COLLIDER_CONVEXHULL);
		auto& points = collider->physicsShape->points;
		for (const Vec3& p : corners)
		{
			points.push_back(p.x);
			points.push_back(p.y);
			points.push_back(p.z);
		}
		// No mesh is attached here, so meshes stays empty for hulls made from bare points.
		collider->points = points;
		return collider;
	}

	std::shared_ptr<Collider> CreateMeshCollider(const std::shared_ptr<Mesh>& mesh)
	{
		if (!mesh || (mesh->polygonvertices != 3 && mesh->polygonvertices != 4) || mesh->CountPrimitives() == 0) return nullptr;
		auto collider = ColliderMake(COLLIDER_MESH);
		collider->meshes.push_back(mesh);
		auto& points = collider->physicsShape->points;
		const uint32_t size = uint32_t(mesh->polygonvertices);
		// A quad becomes the triangles 0, 1, 2 and 2, 3, 0. A triangle uses only the first three
		// entries, which are its own corners in order, so one table serves both sizes.
		static const int ColliderQuadCorners[6] = {0, 1, 2, 2, 3, 0};
		const int used = size == 4 ? 6 : 3;
		for (uint32_t p = 0; p < mesh->CountPrimitives(); ++p)
		{
			for (int c = 0; c < used; ++c)
			{
				// Primitives lie one after another in the index list, size entries each. For quad
				// 2 and c = 4 the table gives corner 3, so index 2 * 4 + 3 = 11 is read.
				const uint32_t index = mesh->indices[p * size + uint32_t(ColliderQuadCorners[c])];
				// An index naming no vertex is taken as the origin rather than read past the array.
				const Vec3 position = index < mesh->vertices.size() ? mesh->vertices[index].position : Vec3();
				points.push_back(position.x);
				points.push_back(position.y);
				points.push_back(position.z);
			}
		}
		collider->points = points;
		return collider;
	}

	std::shared_ptr<Collider> CreateMeshCollider(const std::shared_ptr<Model>& model)
	{
		// Nothing is converted here, so the first mesh of the level decides the polygon size, and
		// the mesh form then refuses all but 3 and 4.
		const auto mesh = ColliderModelMesh(model, false);
		if (!mesh) return nullptr;
		return CreateMeshCollider(mesh);
	}

	std::shared_ptr<Collider> CreateCompoundCollider(const std::vector<std::shared_ptr<Collider>>& colliders)
	{
		const std::vector<Mat4> placements(colliders.size(), Mat4());
		if (placements.size() != colliders.size()) RuntimeError(PhysicsMessages::SubshapeCountMismatch);
		auto collider = ColliderMake(COLLIDER_COMPOUND);
		collider->physicsShape->matrices = placements;
		for (const auto& member : colliders)
		{
			if (!member) continue;
			// Compounds are opened up so that the result stays one level deep: a box and a
			// compound of two spheres give three members. The inner colliders are shared with the
			// old compound, not copied, and subShapes and subshapes grow together in the same
			// order.
			if (member->kind == COLLIDER_COMPOUND)
			{
				for (const auto& inner : member->subShapes)
				{
					collider->subShapes.push_back(inner);
					collider->physicsShape->subshapes.push_back(inner->physicsShape);
				}
				continue;
			}
			collider->subShapes.push_back(member);
			collider->physicsShape->subshapes.push_back(member->physicsShape);
		}
		return collider;
	}

	std::shared_ptr<Collider> CreateHeightfieldCollider(const std::shared_ptr<void>& heightSource, const Vec3& size)
	{
		auto collider = ColliderMake(COLLIDER_HEIGHTFIELD);
		// The grid lives in the description alone. No points are made from it, so on the main
		// thread GetKitCollision answers the null shape for this kind.
		collider->physicsShape->heightsource = heightSource;
		collider->physicsShape->size = size;
		// Rounding to the nearest whole number matters because size holds floats: 128.9999 becomes
		// 129 columns, where a plain cast would give 128.
		collider->physicsShape->columns = int32_t(std::lround(size.x));
		collider->physicsShape->rows = int32_t(std::lround(size.z));
		return collider;
	}

	std::shared_ptr<Collider> CreateBox2DCollider(const Vec2& size, const Vec2& offset)
	{
		auto collider = ColliderMake(COLLIDER_BOX2D);
		collider->physicsShape->size = Vec3(size.x, size.y, 0.0f);
		collider->physicsShape->offset = Vec3(offset.x, offset.y, 0.0f);
		ColliderCopyPlacement(*collider);
		return collider;
	}

	std::shared_ptr<Collider> CreateCircleCollider(float radius, const Vec2& offset)
	{
		auto collider = ColliderMake(COLLIDER_CIRCLE2D);
		// The diameter is stored, and GetShape2D halves it again while changing units, so radius 5
		// is kept as 10 and ends as 0.5 in the kit.
		collider->physicsShape->size = Vec3(radius * 2.0f, radius * 2.0f, 0.0f);
		collider->physicsShape->offset = Vec3(offset.x, offset.y, 0.0f);
		ColliderCopyPlacement(*collider);
		return collider;
	}

	std::shared_ptr<Collider> CreatePolygonCollider(const std::vector<Vec2>& outline)
	{
		// Any number of points is accepted here. Too few, too many or a flat outline only show
		// later, when GetShape2D answers null.
		auto collider = ColliderMake(COLLIDER_POLYGON2D);
		for (const Vec2& p : outline)
		{
			collider->physicsShape->points.push_back(p.x);
			collider->physicsShape->points.push_back(p.y);
		}
		ColliderCopyPlacement(*collider);
		return collider;
	}
}
