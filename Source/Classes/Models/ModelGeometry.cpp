/*
 * Edits the vertex data of a whole model: bakes in the scale, rebuilds normals, tangents and edge
 * flags, and moves, turns or scales the geometry itself. Two helpers do the walking, one over the
 * distinct meshes of a model, the other over the model and its model kids, and the methods hand
 * them a small step to run. Edits that move vertices end with a bounds update, because the old
 * bounds no longer fit.
 */
#include <set>

#include "../Physics/Collider.h"
#include "Lod.h"
#include "Mesh.h"
#include "Model.h"
#include "ModelBase.h"

namespace Orvex
{
	namespace
	{
		// Every mesh of every level once, in level order, however often it is listed.
		template <typename Call>
		void ModelGeometryEachMesh(Model& model, Call call)
		{
			std::set<Mesh*> seen;
			for (const std::shared_ptr<Lod>& lod : model.lods)
			{
				if (!lod) continue;
				for (const std::shared_ptr<Mesh>& mesh : lod->meshes)
				{
					// insert reports whether the pointer is new. Without this a mesh listed in
					// levels 0 and 1 would be edited twice: a scale of 2 would come out as 4.
					if (mesh && seen.insert(mesh.get()).second) call(*mesh);
				}
			}
		}

		// The operation on this model and, with recursive, on every kid that is a model, down
		// through models only.
		template <typename Call>
		void ModelGeometryEachModel(Model& model, bool recursive, Call call)
		{
			call(model);
			if (!recursive) return;
			// A copy, so the loop and its kids stay valid even if the call changes the list of
			// kids.
			const std::vector<std::shared_ptr<Entity>> list = model.kids;
			for (const std::shared_ptr<Entity>& kid : list)
			{
				if (const auto child = std::dynamic_pointer_cast<Model>(kid)) ModelGeometryEachModel(*child, true, call);
			}
		}
	}

	void Model::ApplyScale()
	{
		const Vec3 s = scale;
		// A scale of one skips the vertex work only; the bounds update and the entity's own step
		// still run.
		if (s != Vec3(1.0f))
		{
			ModelGeometryEachMesh(*this, [&](Mesh& mesh) {
				for (Vertex& vertex : mesh.vertices) vertex.position *= s;
				mesh.ClearCollider();
				mesh.UpdateBounds();
				mesh.Finalize();
			});
		}
		// Resets the scale, which refreshes the global bounds from the new local ones.
		UpdateBounds(BOUNDS_LOCAL);
		Entity::ApplyScale();
	}

	void Model::SetColliderKind(int32_t kind)
	{
		// Kind 0 removes the collider; 1 and 2 ask the base for one, passing false and true. With
		// another kind, without a base, or when the base has none to give, the present collider
		// stays.
		if (kind == 0)
		{
			SetCollider(nullptr);
			return;
		}
		if ((kind != 1 && kind != 2) || !base) return;
		if (const std::shared_ptr<Collider> made = base->GetCollider(kind == 2)) SetCollider(made);
	}

	void Model::UpdateNormals(bool recursive)
	{
		ModelGeometryEachModel(*this, recursive, [](Model& model) {
			ModelGeometryEachMesh(model, [](Mesh& mesh) {
				mesh.UpdateNormals();
				mesh.Finalize();
			});
		});
	}

	void Model::UpdateTangents(bool recursive)
	{
		ModelGeometryEachModel(*this, recursive, [](Model& model) {
			ModelGeometryEachMesh(model, [](Mesh& mesh) {
				mesh.UpdateTangents();
				mesh.Finalize();
			});
		});
	}

	void Model::UpdateEdgeFlags(bool recursive)
	{
		ModelGeometryEachModel(*this, recursive, [](Model& model) {
			ModelGeometryEachMesh(model, [](Mesh& mesh) {
				// Leaves this mesh only, the walk goes on to the next. Points and lines are
				// neither analysed nor finalized.
				if (mesh.polygonvertices != 3 && mesh.polygonvertices != 4) return;
				mesh.UpdateEdgeFlags(0.01f);
				mesh.Finalize();
			});
		});
	}

	void Model::TranslateGeometry(float x, float y, float z)
	{
		ModelGeometryEachMesh(*this, [&](Mesh& mesh) { mesh.Translate(x, y, z); });
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
		UpdateOctree(false);
	}

	void Model::RotateGeometry(float pitch, float yaw, float roll)
	{
		ModelGeometryEachMesh(*this, [&](Mesh& mesh) { mesh.Rotate(pitch, yaw, roll); });
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
		UpdateOctree(false);
	}

	void Model::ScaleGeometry(float x, float y, float z)
	{
		ModelGeometryEachMesh(*this, [&](Mesh& mesh) { mesh.Scale(x, y, z); });
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
		UpdateOctree(false);
	}
}
