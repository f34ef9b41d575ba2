/*
 * Implements an editable convex solid whose shape lives in a hull of vertices and faces, with
 * meshes kept beside it for drawing. Edits go to the hull in the brush's local space; adding a
 * face or updating texture coordinates drops the meshes, and Build is called once the vertices and
 * faces of a box or a full copy are in place. Picking and bounds read the hull through the
 * entity's matrix, and results for drawing reach the render twin as posted commands.
 */
#include "Brush.h"

#include "../Core/GameEngine.h"
#include "../Core/PickInfo.h"
#include "../Entities/ActorBase.h"
#include "../Entities/World.h"
#include "../Files/Print.h"
#include "../Math/ConvexHull.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Models/Mesh.h"
#include "../Rendering/Culling/CullingModel.h"
#include "../Rendering/Render/RenderModel.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "Face.h"
#include "SceneObjectsMessages.h"

namespace Orvex
{
	Brush::Brush()
	{
		classname = "Brush";
		castShadows = true;
		navigationMode = true;
		pickMode = 2;
		isRenderable = true;
		renderableCount = 1;
		collisiontype = 2;
		auto twin = std::make_shared<Render::RenderModel>();
		// Written before any other thread has seen the twins.
		twin->twinValue = 1;
		twin->cullingOption = true;
		twin->cullingTwin->activeCount = 1;
		twin->cullingTwin->shadows = true;
		renderNode = std::move(twin);
	}

	Brush::~Brush()
	{
		ClearMeshes();
	}

	std::shared_ptr<Brush> CreateBrush(const std::shared_ptr<World>& world)
	{
		auto brush = std::make_shared<Brush>();
		brush->world = world;
		brush->hull = CreateConvexHull();
		// Without a world the brush still gets a hull and can be edited, but it joins no entity
		// list and its twin is given no world.
		if (!world) return brush;
		world->entities.push_back(brush);
		brush->UpdateOctree(false);
		const std::shared_ptr<Render::RenderModel> twin = brush->GetRenderModel();
		Core::GameEngine* engine = FindGameEngine();
		// The twin and render world are captured as shared pointers, so both outlive the wait in
		// the command queue.
		if (engine != nullptr && engine->renderingmanager)
			engine->renderingmanager->AddCommand(Core::Command([twin, renderworld = world->renderWorld] { twin->SetWorld(renderworld); }));
		return brush;
	}

	std::shared_ptr<Brush> CreateBoxBrush(const std::shared_ptr<World>& world, float width, float height, float depth)
	{
		auto brush = CreateBrush(world);
		const float hx = width / 2, hy = height / 2, hz = depth / 2;
		// Corners 0 to 3 go round the top and 4 to 7 lie directly below them, so corner n + 4 is
		// under corner n. The face {0, 1, 5, 4} is therefore the +z side.
		const Vec3 corners[] = {{hx, hy, hz}, {-hx, hy, hz}, {-hx, hy, -hz}, {hx, hy, -hz}, {hx, -hy, hz}, {-hx, -hy, hz}, {-hx, -hy, -hz}, {hx, -hy, -hz}};
		for (const Vec3& corner : corners) brush->AddVertex(corner);
		const int32_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 3, 7, 4}};
		for (const auto& corners : faces)
		{
			const auto face = brush->AddFace();
			for (int32_t vertex : corners) face->AddVertex(vertex);
		}
		brush->Build();
		return brush;
	}

	std::shared_ptr<Render::RenderModel> Brush::GetRenderModel() const
	{
		auto twin = std::dynamic_pointer_cast<Render::RenderModel>(renderNode);
		Assert(twin != nullptr);
		return twin;
	}

	void Brush::RequireHull() const
	{
		if (!hull) RuntimeError(SceneObjectsMessages::AssertFailed);
	}

	void Brush::PostToRenderModel(Core::Command command) const
	{
		// With no twin, engine or rendering manager the command is dropped silently, so callers
		// need no check of their own.
		Core::GameEngine* engine = FindGameEngine();
		if (!renderNode || engine == nullptr || !engine->renderingmanager) return;
		engine->renderingmanager->AddCommand(std::move(command));
	}

	void Brush::Remove()
	{
		ClearMeshes();
		Entity::Remove();
	}

	void Brush::SetMaterial(const std::shared_ptr<Material>& material, bool recursive)
	{
		if (hull)
		{
			// Both the faces and the existing meshes are changed, so the new material shows
			// without a rebuild.
			for (const auto& face : hull->faces) face->SetMaterial(material);
		}
		for (const auto& mesh : meshes) mesh->SetMaterial(material);
		Entity::SetMaterial(material, recursive);
	}

	bool Brush::Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
		std::shared_ptr<Object> extra)
	{
		// A refusal ends the pick before the base class is reached, so the kids are skipped along
		// with the brush.
		if (filter != nullptr && !filter(CastTo<Entity>(), extra)) return false;
		if (pickMode != 2 || !hull) return Entity::Pick(start, end, info, radius, closest, recursive, filter, extra);
		// The segment is taken into local space, where the hull's vertices are stored; the hit is
		// taken back to world space below.
		const Vec3 a = TransformPoint(start, IdentityMat4, matrix);
		const Vec3 b = TransformPoint(end, IdentityMat4, matrix);
		Vec3 reach;
		if (radius != 0.0f)
		{
			const Vec3 s = matrix.GetScale();
			// The radius is a world length, so each axis is divided by its scale: radius 1 with
			// scale (2, 1, 1) becomes (0.5, 1, 1), an ellipsoid in local space.
			reach = Vec3(radius / s.x, radius / s.y, radius / s.z);
		}
		PickInfo found;
		if (!hull->Pick(a, b, found, reach, false))
		{
			// The entity's own pick visits the kids.
			return Entity::Pick(start, end, info, radius, closest, recursive, nullptr, extra);
		}
		info.hit = true;
		info.entity = CastTo<Entity>();
		info.matrix = matrix;
		info.object = found.object;
		info.mesh.reset();
		const auto face = std::dynamic_pointer_cast<Face>(found.object.lock());
		info.face = face ? face->GetIndex() : -1;
		info.position = TransformPoint(found.position, matrix, IdentityMat4);
		info.normal = TransformNormal(found.normal, matrix, IdentityMat4);
		// Measured between world points, because a distance in local space would be wrong under
		// scaling.
		info.distance = (info.position - start).Length();
		// The kids are tried only as far as this hit, so a nearer one can overwrite info. The
		// result is ignored because the brush itself was already hit.
		if (closest) Entity::Pick(start, info.position, info, radius, closest, recursive, nullptr, extra);
		return true;
	}

	void Brush::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_LOCAL) != 0 && hull)
		{
			localBounds = hull->bounds;
			PostRender([node = renderNode, box = localBounds] { node->SetBounds(box, 2); });
		}
		if ((flags & BOUNDS_GLOBAL) != 0 && hull && !hull->vertices.empty())
		{
			InvalidateRecursiveBounds();
			// Each vertex is transformed rather than the corners of the local box, which keeps the
			// world box tight when the brush is rotated. A hull without vertices leaves the old
			// bounds in place.
			Vec3 low = matrix * hull->vertices[0];
			Vec3 high = low;
			for (const Vec3& vertex : hull->vertices)
			{
				const Vec3 p = matrix * vertex;
				low = Min(low, p);
				high = Max(high, p);
			}
			bounds.min = low;
			bounds.max = high;
			bounds.Update();
			PostRender([node = renderNode, box = bounds] { node->SetBounds(box, 0); });
		}
		// Local and global bounds are handled above, so the base class sees only what is left.
		// BOUNDS_GLOBAL alone leaves 0 and refreshes navigation here; adding BOUNDS_RECURSIVE
		// calls the base class instead.
		const int32_t rest = flags & ~(BOUNDS_LOCAL | BOUNDS_GLOBAL);
		if (rest != 0)
			Entity::UpdateBounds(rest);
		else if ((flags & (BOUNDS_LOCAL | BOUNDS_GLOBAL)) != 0 && navigationMode)
			RefreshNavigation();
	}

	void Brush::CopyGeometry(const std::shared_ptr<Brush>& target, int32_t mode)
	{
		Assert(target != nullptr && hull != nullptr);
		// The hull is copied in both modes, so moving the copy's vertices leaves the source hull
		// alone. Mode 1 then builds meshes for the target, while any other mode shares this
		// brush's mesh objects and adds their render meshes to the target's twin.
		target->hull = hull->Copy();
		if (mode == 1)
			target->Build();
		else
		{
			target->meshes = meshes;
			target->extraMeshes = extraMeshes;
			target->faces = faces;
			const auto twin = target->GetRenderModel();
			for (const auto& mesh : meshes)
				target->PostToRenderModel([twin, render = mesh->rendermesh] { twin->AddMesh(render, 0); });
		}
		std::shared_ptr<Entity> entity = target;
		CopyProperties(entity, mode == 1);
	}

	std::shared_ptr<Entity> Brush::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		const auto made = CreateBrush(where);
		CopyGeometry(made, 1);
		if (recursive) CopyKids(made, 1, callStart);
		if (callStart)
		{
			// Start runs after geometry and kids are in place, first as a named function and then
			// on the native actor if there is one.
			made->CallFunction("Start");
			if (const auto native = made->actor.lock()) native->Start();
		}
		return made;
	}

	std::shared_ptr<Entity> Brush::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		const auto made = CreateBrush(where);
		CopyGeometry(made, 0);
		if (recursive) CopyKids(made, 0, callStart);
		// CreateBrush placed the brush in the octree while its hull was still new, so it is placed
		// again now that the geometry is there.
		made->UpdateOctree(false);
		if (callStart)
		{
			made->CallFunction("Start");
			if (const auto native = made->actor.lock()) native->Start();
		}
		return made;
	}

	Vec3 Brush::GetVertex(int32_t index)
	{
		RequireHull();
		return hull->GetVertex(index);
	}

	int32_t Brush::FindOrAddVertex(const Vec3& position, float tolerance)
	{
		RequireHull();
		for (std::size_t n = 0; n < hull->vertices.size(); ++n)
		{
			// The first vertex within tolerance wins, not the nearest. The comparison is strict,
			// so a tolerance of 0 matches nothing and adds a vertex even at an identical position.
			if (hull->vertices[n].DistanceToPoint(position) < tolerance) return int32_t(n);
		}
		return AddVertex(position);
	}

	void Brush::UpdateTexCoords()
	{
		RequireHull();
		ClearMeshes();
		hull->UpdateTexCoords(matrix);
	}

	std::shared_ptr<Face> Brush::GetFace(int32_t index)
	{
		RequireHull();
		return hull->GetFace(index);
	}

	void Brush::Center()
	{
		RequireHull();
		// The vertices move back by this world offset and the position moves forward by it, so the
		// brush stays where it is. With an identity matrix, vertices at x 4 and 6 have centre 5:
		// they become -1 and 1, and the position becomes 5.
		const Vec3 offset = bounds.center - GetPosition(true);
		// Taken before SetPosition below, since the vertices must return to local space through
		// the matrix they were read with.
		const Mat4 inverse = matrix.Inverse();
		for (std::size_t n = 0; n < hull->vertices.size(); ++n)
		{
			const Vec3 moved = (matrix * hull->vertices[n]) - offset;
			const Vec3 local = inverse * moved;
			SetVertex(int32_t(n), local.x, local.y, local.z);
		}
		for (Aabb* box : {&hull->bounds, &localBounds})
		{
			box->min -= offset;
			box->max -= offset;
			box->center -= offset;
		}
		SetPosition(bounds.center, true);
		hull->Update();
	}

	void Brush::BakeTransform()
	{
		RequireHull();
		// Vertices take their world positions and the matrix then becomes identity, so the shape
		// stays put. The matrix must be reset last because every vertex is read through it.
		for (std::size_t n = 0; n < hull->vertices.size(); ++n) hull->SetVertex(int32_t(n), matrix * hull->vertices[n], true);
		for (const auto& face : hull->faces) face->UpdatePlane();
		SetMatrix(Mat4(), true);
	}

	void Brush::SetVertex(int32_t index, float x, float y, float z)
	{
		RequireHull();
		hull->SetVertex(index, x, y, z, true);
		if (navigationMode) RefreshNavigation();
	}

	int32_t Brush::AddVertex(const dVec3& position)
	{
		return AddVertex(float(position.x), float(position.y), float(position.z));
	}

	int32_t Brush::AddVertex(const Vec3& position)
	{
		return AddVertex(position.x, position.y, position.z);
	}

	int32_t Brush::AddVertex(float x, float y, float z)
	{
		RequireHull();
		return hull->AddVertex(x, y, z);
	}

	int32_t Brush::CountFaces()
	{
		RequireHull();
		return hull->CountFaces();
	}

	void Brush::ScaleAboutCenter(float x, float y, float z)
	{
		RequireHull();
		hull->Scale(x, y, z);
	}

	namespace
	{
		// Every vertex of the hull's material meshes, moved by the function.
		template <typename Move>
		void BrushMoveMaterialMeshes(Core::ConvexHull& hull, Move move)
		{
			for (const auto& mesh : hull.materialgroups)
			{
				for (Vertex& vertex : mesh->vertices) vertex.position = move(vertex.position);
				// Runs once per mesh, after its last vertex has moved.
				mesh->Finalize();
			}
		}
	}

	void Brush::TranslateVertices(float x, float y, float z)
	{
		RequireHull();
		const Vec3 offset(x, y, z);
		// The local box is shifted by hand and only BOUNDS_GLOBAL is requested below, so
		// UpdateBounds does not copy hull->bounds over it.
		localBounds.min += offset;
		localBounds.max += offset;
		localBounds.center += offset;
		for (std::size_t n = 0; n < hull->vertices.size(); ++n) hull->SetVertex(int32_t(n), hull->vertices[n] + offset, true);
		BrushMoveMaterialMeshes(*hull, [&](const Vec3& p) { return p + offset; });
		UpdateBounds(BOUNDS_GLOBAL);
		UpdateOctree(false);
	}

	void Brush::Reserved() {}

	void Brush::ScaleVertices(float x, float y, float z)
	{
		RequireHull();
		// Scales about the local origin, not the brush's centre: a factor of 2 takes a vertex at x
		// 3 to 6, so a brush lying off its origin also moves away from it.
		const auto scaled = [&](const Vec3& p) { return Vec3(p.x * x, p.y * y, p.z * z); };
		localBounds.min = scaled(localBounds.min);
		localBounds.max = scaled(localBounds.max);
		localBounds.center = scaled(localBounds.center);
		for (std::size_t n = 0; n < hull->vertices.size(); ++n) hull->SetVertex(int32_t(n), scaled(hull->vertices[n]), true);
		BrushMoveMaterialMeshes(*hull, scaled);
		UpdateBounds(BOUNDS_GLOBAL);
		UpdateOctree(false);
	}

	int32_t Brush::ApplyTextureRotation()
	{
		RequireHull();
		for (const auto& face : hull->faces)
		{
			// The rotated axes become the base axes and the angle returns to 0, so the same
			// rotation is not applied a second time.
			face->baseU = face->rotatedU;
			face->baseV = face->rotatedV;
			face->texturerotation = 0.0f;
		}
		return CountFaces();
	}

	int32_t Brush::TransformTextureMapping(const Mat4& from, const Mat4& to)
	{
		RequireHull();
		for (const auto& face : hull->faces)
		{
			// Both axes are carried by the same pair of matrices, which keeps U and V consistent
			// with each other.
			face->baseU = TransformPlane(face->baseU, from, to);
			face->baseV = TransformPlane(face->baseV, from, to);
		}
		return CountFaces();
	}

	// Adjusts the mapping for a move (kind 0) or a rotation about x, y or z (kinds 1 to 3). Any
	// other kind changes nothing, yet the face count is still returned.
	int32_t Brush::TextureLock(float x, float y, float z, int32_t kind, bool local, float px, float py, float pz)
	{
		RequireHull();
		if (kind == 0)
		{
			const Vec3 move(x, y, z);
			for (const auto& face : hull->faces)
			{
				const Plane* scaled[2] = {&face->scaledU, &face->scaledV};
				for (int j = 0; j < 2; ++j)
				{
					Plane plane = *scaled[j];
					// A face without mapping has nothing to keep in place.
					if (plane.GetNormal().Length() == 0.0f) continue;
					plane.Normalize();
					// The move along the texture axis is turned into texture units: an axis of (1,
					// 0, 0), a move of 2 in x, a size factor of 4 and a scale of 0.5 lower the
					// offset by 2 / (4 * 0.5) = 1.
					face->textureoffset[j] -= plane.GetNormal().Dot(move) / (face->texturesizefactor[j] * face->texturescale[j]);
				}
			}
		}
		else if (kind >= 1 && kind <= 3)
		{
			Mat4 rotation;
			if (kind == 1)
				rotation.MakeRotationX(x);
			else if (kind == 2)
				rotation.MakeRotationY(-y);
			else
				rotation.MakeRotationZ(z);
			Mat4 pivot;
			if (local)
			{
				// The pivot is the given point, with axes aligned to the space of the face planes.
				rotation.t = Vec4(px, py, pz, 1.0f);
				pivot.t = Vec4(px, py, pz, 1.0f);
			}
			else
			{
				rotation = matrix * rotation;
				// The product's translation is replaced by the brush's own, so the turn is about
				// the brush's origin.
				rotation.t = matrix.t;
				pivot = matrix;
			}
			for (const auto& face : hull->faces)
			{
				// The plane goes into the pivot's space and comes back through the rotated one.
				// With an angle of 0 the two matrices are equal and the steps cancel, leaving the
				// mapping unchanged.
				face->baseU = TransformPlane(TransformPlane(face->baseU, IdentityMat4, pivot), rotation, IdentityMat4);
				face->baseV = TransformPlane(TransformPlane(face->baseV, IdentityMat4, pivot), rotation, IdentityMat4);
			}
		}
		return CountFaces();
	}

	std::shared_ptr<Face> Brush::AddFace()
	{
		RequireHull();
		// Existing meshes no longer match once the hull gains a face, so they are dropped first.
		ClearMeshes();
		auto face = hull->AddFace();
		faces.push_back(face);
		return face;
	}
}
