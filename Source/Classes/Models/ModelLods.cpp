/*
 * Keeps the levels of a model, each a list of shared meshes, in step with the model's render twin.
 * Changes are made to the lists here and posted as commands to the twin, so meshes should enter
 * through AddMesh and leave through Clear. ConvertPolygons and Collapse build on that pair: they
 * put the old meshes aside, clear, and add the results level by level. Collapse also draws in the
 * kids, each of which appends its meshes to the target through CollapseInto.
 */
#include <cmath>
#include <utility>

#include "../Files/Print.h"
#include "../Rendering/Render/RenderModel.h"
#include "Lod.h"
#include "Mesh.h"
#include "Model.h"
#include "ModelsMessages.h"

// A model's levels of detail and the operations on all of their meshes.
namespace Orvex
{
	namespace
	{
		// The mesh of target's level that takes source's polygons: one of the same material,
		// polygon size and skinned flag, made when there is none.
		std::shared_ptr<Mesh> ModelLodsMergeTarget(Model& target, const Mesh& source, int32_t level)
		{
			std::shared_ptr<Mesh> found = target.FindMesh(source.material, level, source.polygonvertices, source.skinned);
			if (found) return found;
			// Counts on a source with 1 to 4 vertices per polygon and a level of zero or more, the
			// range in which AddMesh returns a mesh.
			found = target.AddMesh(source.polygonvertices, level);
			found->SetMaterial(source.material);
			found->SetSkinned(source.skinned);
			return found;
		}
	}

	int32_t Model::AddLod()
	{
		lods.push_back(std::make_shared<Lod>());
		return int32_t(lods.size()) - 1;
	}

	int32_t Model::AddLod(const std::shared_ptr<Model>& lodmodel)
	{
		Assert(lodmodel != nullptr);
		if (lodmodel->lods.empty())
		{
			Print(ModelsMessages::LodModelEmpty);
			return -1;
		}
		if (lodmodel->kids.size() != kids.size())
		{
			Print(ModelsMessages::LodHierarchyMismatch);
			return -1;
		}
		// Kids are paired by position, and pairs that are not both models are passed over. This
		// model gets its own level only after the pairs have succeeded.
		for (size_t n = 0; n < kids.size(); ++n)
		{
			const auto own = std::dynamic_pointer_cast<Model>(kids[n]);
			const auto other = std::dynamic_pointer_cast<Model>(lodmodel->kids[n]);
			if (own && other && own->AddLod(other) == -1) return -1;
		}
		const int32_t level = AddLod();
		// A copy of the list: lodmodel may be this model.
		const std::vector<std::shared_ptr<Mesh>> meshes = lodmodel->lods[0]->meshes;
		// The meshes of lodmodel's level 0 are shared, not copied: a later edit of one shows in
		// both models.
		for (const std::shared_ptr<Mesh>& mesh : meshes) AddMesh(mesh, level);
		return level;
	}

	void Model::AddMesh(const std::shared_ptr<Mesh>& mesh, int32_t lod)
	{
		if (lod < 0 || !mesh) return;
		// The twin is taken first: mesh may be an entry of this very list, which the push_back
		// can move elsewhere, leaving the reference pointing at freed storage.
		std::shared_ptr<Render::RenderMesh> rendermesh = mesh->rendermesh;
		while (int32_t(lods.size()) <= lod) AddLod();
		// Missing levels have been filled in by now: adding to level 2 of a model without levels
		// makes 0, 1 and 2, the first two empty.
		lods[lod]->meshes.push_back(mesh);
		// The command carries its own handles to the twin and the render mesh, so it does not
		// reach back into this model when it runs.
		PostRender([twin = GetRenderModel(), rendermesh = std::move(rendermesh), lod] { twin->AddMesh(rendermesh, lod); });
	}

	std::shared_ptr<Mesh> Model::AddMesh(int32_t polygonsize, int32_t lod)
	{
		if (lod < 0 || polygonsize < 1 || polygonsize > 4) return nullptr;
		std::shared_ptr<Mesh> mesh = CreateMesh(polygonsize, {}, {});
		AddMesh(mesh, lod);
		return mesh;
	}

	std::shared_ptr<Mesh> Model::FindMesh(const std::shared_ptr<Material>& material, int32_t lod, int32_t polygonsize, bool skinned)
	{
		if (lod < 0 || lod >= int32_t(lods.size())) return nullptr;
		for (const std::shared_ptr<Mesh>& mesh : lods[lod]->meshes)
		{
			// Materials are compared by pointer, so two separate materials with equal settings do
			// not match. The first match in the list wins.
			if (mesh->material == material && mesh->polygonvertices == polygonsize && mesh->skinned == skinned) return mesh;
		}
		return nullptr;
	}

	void Model::Clear()
	{
		lods.clear();
		PostRender([twin = GetRenderModel()] { twin->ClearMeshes(); });
		// A cleared model still has one empty level, so level 0 exists for the code that refills
		// it.
		AddLod();
	}

	void Model::Flip()
	{
		for (const std::shared_ptr<Lod>& lod : lods)
			for (const std::shared_ptr<Mesh>& mesh : lod->meshes) mesh->Flip();
	}

	void Model::ConvertPolygons(int32_t polygonsize, bool recursive)
	{
		// The results are gathered before Clear, which drops the very lists being read. AddMesh
		// then makes the levels again as far as the last one that holds a mesh.
		std::vector<std::vector<std::shared_ptr<Mesh>>> kept(lods.size());
		for (size_t level = 0; level < lods.size(); ++level)
		{
			for (const std::shared_ptr<Mesh>& mesh : lods[level]->meshes)
			{
				std::shared_ptr<Mesh> converted = mesh->ConvertPolygons(polygonsize);
				// A null result means there is no converted mesh; the original is kept so that its
				// geometry is not lost.
				kept[level].push_back(converted ? converted : mesh);
			}
		}
		Clear();
		for (size_t level = 0; level < kept.size(); ++level)
			for (const std::shared_ptr<Mesh>& mesh : kept[level]) AddMesh(mesh, int32_t(level));
		if (!recursive) return;
		for (const std::shared_ptr<Entity>& kid : kids)
		{
			if (const auto model = std::dynamic_pointer_cast<Model>(kid)) model->ConvertPolygons(polygonsize, true);
		}
	}

	void Model::Collapse()
	{
		// Holds the old levels and their meshes alive while Clear empties the model, since they
		// are the source of the merge below.
		const std::vector<std::shared_ptr<Lod>> previous = lods;
		Clear();
		for (size_t level = 0; level < previous.size(); ++level)
		{
			for (const std::shared_ptr<Mesh>& mesh : previous[level]->meshes) mesh->AppendTo(ModelLodsMergeTarget(*this, *mesh, int32_t(level)));
		}
		const std::shared_ptr<Model> self = CastTo<Model>();
		const std::vector<std::shared_ptr<Entity>> list = kids;
		// The kids' geometry is taken in while they are still attached, and only then are they
		// detached. The loops use a copied list because detaching changes kids.
		for (const std::shared_ptr<Entity>& kid : list) kid->CollapseInto(self);
		for (const std::shared_ptr<Entity>& kid : list) kid->SetParent(nullptr, true);
		// Finalized once here, after the last append, as several sources may have gone into the
		// same mesh.
		for (const std::shared_ptr<Lod>& lod : lods)
			for (const std::shared_ptr<Mesh>& mesh : lod->meshes) mesh->Finalize();
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
	}

	// Appends each level to the same level of target. For example, with no rotation or scale, a
	// vertex at x = 1 in a model at world x = 5 lies at 6 in the world, and at 3 in a target
	// standing at x = 3.
	void Model::CollapseInto(const std::shared_ptr<Model>& target)
	{
		Assert(target != nullptr);
		// Out of this model's space into the world, then into target's (the right-hand matrix
		// applies first, as in parent * local).
		const Mat4 carry = target->GetMatrix(true).Inverse() * GetMatrix(true);
		for (size_t level = 0; level < lods.size(); ++level)
		{
			// A copy: target may hold this level's list.
			const std::vector<std::shared_ptr<Mesh>> meshes = lods[level]->meshes;
			for (const std::shared_ptr<Mesh>& mesh : meshes) mesh->AppendTo(ModelLodsMergeTarget(*target, *mesh, int32_t(level)), carry);
		}
		Entity::CollapseInto(target);
	}

	void Model::SetLodDistance(float distance)
	{
		// An unchanged distance also ends the walk, so the kids are not visited. NaN needs its own
		// tests because it compares unequal even to itself.
		if (distance == loddistance || std::isnan(distance) || std::isnan(loddistance)) return;
		loddistance = distance;
		PostRender([twin = GetRenderModel(), distance] { twin->SetLodDistance(0, distance); });
		for (const std::shared_ptr<Entity>& kid : kids)
		{
			if (const auto model = std::dynamic_pointer_cast<Model>(kid)) model->SetLodDistance(distance);
		}
	}

	float Model::GetLodDistance() const
	{
		return loddistance;
	}
}
