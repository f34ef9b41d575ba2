/*
 * Builds models, fills copies and instances of them, and works out their local bounds. A
 * constructed model already has its render twin and one level; CreateModel then enters it in a
 * world and queues the command that joins the twin to the render side. Copy and Instantiate take
 * the same path through CreateModel and CopyInto, the deep flag deciding whether meshes are
 * duplicated or shared, and bring in kids and Start calls only once the new model is filled.
 */
#include "Model.h"

#include "../Core/GameEngine.h"
#include "../Entities/ActorBase.h"
#include "../Entities/World.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Rendering/Culling/CullingModel.h"
#include "../Rendering/Render/RenderModel.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "Bone.h"
#include "Lod.h"
#include "Mesh.h"
#include "Skeleton.h"

namespace Orvex
{
	namespace
	{
		// A skinned mesh's box as its skeleton poses it now: each bone's resting box moved by the
		// bone's record (its pose after the inverse bind). A vertex lies between the places its
		// bones would take it, so the boxes enclose it. Other meshes keep their own box.
		Aabb ModelPosedBounds(const Mesh& mesh, const Skeleton* skeleton)
		{
			if (!mesh.skinned || skeleton == nullptr || mesh.bonebounds.empty()) return mesh.bounds;
			Aabb posed;
			bool first = true;
			for (const auto& [index, box] : mesh.bonebounds)
			{
				// An index past the skeleton's bones, or an empty slot, gives no bone, and the box
				// then counts where it rests.
				const Bone* bone = size_t(index) < skeleton->bones.size() ? skeleton->bones[size_t(index)].get() : nullptr;
				// While a bone stands in its bind pose the product is the identity and the box
				// stays put; a bone shifted 3 along y from there carries a box spanning 0 to 1 in
				// y to 3 to 4.
				const Aabb moved = bone != nullptr ? TransformAABB(box, bone->matrix * bone->inverseBind, IdentityMat4, true) : box;
				// The first box is taken whole, so the starting values of posed never enter the
				// union.
				posed.min = first ? moved.min : Min(posed.min, moved.min);
				posed.max = first ? moved.max : Max(posed.max, moved.max);
				first = false;
			}
			posed.Update();
			return posed;
		}
	}

	Model::Model()
	{
		classname = "Model";
		castShadows = true;
		navigationMode = true;
		pickMode = 2;
		isRenderable = true;
		renderableCount = 1;
		collisiontype = 1;
		auto twin = std::make_shared<Render::RenderModel>();
		// Written before any other thread has seen the twins.
		twin->twinValue = 1;
		twin->cullingOption = true;
		twin->cullingTwin->activeCount = 1;
		twin->cullingTwin->shadows = true;
		renderNode = std::move(twin);
		// Level 0 exists from here on, empty, so a fresh model takes the entity's local bounds
		// until a mesh arrives.
		AddLod();
	}

	Model::~Model() = default;

	std::shared_ptr<Model> CreateModel(const std::shared_ptr<World>& world)
	{
		auto model = std::make_shared<Model>();
		model->world = world;
		// Without a world the model is in no entity list and its twin joins no render world, which
		// is how template hierarchies are made.
		if (!world) return model;
		world->entities.push_back(model);
		model->UpdateOctree(false);
		const std::shared_ptr<Render::RenderModel> twin = model->GetRenderModel();
		Core::GameEngine* engine = FindGameEngine();
		// The command holds the twin and the render world by shared pointer, so both outlive the
		// wait even if the model is dropped first.
		if (engine != nullptr && engine->renderingmanager)
			engine->renderingmanager->AddCommand(Core::Command([twin, renderworld = world->renderWorld] { twin->SetWorld(renderworld); }));
		return model;
	}

	std::shared_ptr<Render::RenderModel> Model::GetRenderModel() const
	{
		auto twin = std::dynamic_pointer_cast<Render::RenderModel>(renderNode);
		Assert(twin != nullptr);
		return twin;
	}

	std::shared_ptr<ModelBase> Model::GetBase() const
	{
		return base;
	}

	void Model::UpdateBounds(int32_t flags)
	{
		if ((flags & BOUNDS_LOCAL) != 0)
		{
			if (lods.empty() || lods[0]->meshes.empty())
				Entity::UpdateBounds(BOUNDS_LOCAL);
			else
			{
				const std::vector<std::shared_ptr<Mesh>>& meshes = lods[0]->meshes;
				localBounds = ModelPosedBounds(*meshes[0], skeleton.get());
				for (size_t n = 1; n < meshes.size(); ++n)
				{
					const Aabb box = ModelPosedBounds(*meshes[n], skeleton.get());
					localBounds.min = Min(localBounds.min, box.min);
					localBounds.max = Max(localBounds.max, box.max);
				}
				localBounds.Update();
				// The lambda carries its own copy of the box and a hold on the twin, so later
				// changes to localBounds cannot reach it.
				PostRender([node = renderNode, box = localBounds] { node->SetBounds(box, 2); });
			}
		}
		// The local bit is stripped because that work is done above: local plus global passes on
		// global alone.
		if (flags > BOUNDS_LOCAL) Entity::UpdateBounds(flags & ~BOUNDS_LOCAL);
	}

	void Model::SetMaterial(const std::shared_ptr<Material>& material, bool recursive)
	{
		// Instances share their meshes, so the new material shows in every model that holds the
		// same mesh.
		for (const std::shared_ptr<Lod>& lod : lods)
			for (const std::shared_ptr<Mesh>& mesh : lod->meshes) mesh->SetMaterial(material);
		Entity::SetMaterial(material, recursive);
	}

	void Model::CopyInto(const std::shared_ptr<Model>& target, bool deep)
	{
		if (!deep) target->base = base;
		for (size_t level = 0; level < lods.size(); ++level)
		{
			// AddMesh creates missing levels: a mesh from level 2 given to a fresh target first
			// adds levels 1 and 2.
			for (const std::shared_ptr<Mesh>& mesh : lods[level]->meshes) target->AddMesh(deep ? mesh->Copy() : mesh, int32_t(level));
		}
		target->SetLodDistance(loddistance);
		// Copies and instances animate on their own.
		if (skeleton && !skeleton->boneData.empty()) target->SetSkeleton(skeleton->Copy());
		std::shared_ptr<Entity> entity = target;
		CopyProperties(entity, deep);
	}

	std::shared_ptr<Entity> Model::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		const std::shared_ptr<Model> made = CreateModel(where);
		CopyInto(made, true);
		if (recursive) CopyKids(made, 1, callStart);
		if (callStart)
		{
			// The kids are in place by now, so a Start function can find them.
			made->CallFunction("Start");
			if (const auto native = made->actor.lock()) native->Start();
		}
		return made;
	}

	std::shared_ptr<Entity> Model::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		const std::shared_ptr<Model> made = CreateModel(where);
		CopyInto(made, false);
		if (recursive) CopyKids(made, 0, callStart);
		if (callStart) made->CallFunction("Start");
		made->QueueShadowUpdate();
		return made;
	}
}
