#include <lua.hpp>

#include "../../Entities/World.h"
#include "../../Models/Lod.h"
#include "../../Models/Model.h"
#include "../../Models/ModelBuilders.h"
#include "../../Models/Skeleton.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Model> ModelBindingCreateIn(std::shared_ptr<World> world)
		{
			return CreateModel(world);
		}

		std::shared_ptr<Model> ModelBindingCreate()
		{
			return CreateModel(nullptr);
		}

		// Nil for anything that is no model.
		std::shared_ptr<Model> ModelBindingCast(std::shared_ptr<Object> object)
		{
			return std::dynamic_pointer_cast<Model>(object);
		}

		void ModelBindingCollapse(Model& model)
		{
			model.Collapse();
		}

		void ModelBindingClear(Model& model)
		{
			model.Clear();
		}

		// The object's table plus the levels and the skeleton.
		Script::Results ModelBindingDebug(lua_State* L, const Model& model)
		{
			model.debug(L);
			Script::Converter<std::vector<std::shared_ptr<Lod>>>::Push(L, model.lods);
			lua_setfield(L, -2, "lods");
			if (model.skeleton)
				Script::PushShared(L, model.skeleton);
			else
				lua_pushnil(L);
			lua_setfield(L, -2, "skeleton");
			return {1};
		}

		// Anything that is no skeleton detaches the model's.
		void ModelBindingSetSkeleton(Model& model, std::shared_ptr<Object> object)
		{
			model.SetSkeleton(std::dynamic_pointer_cast<Skeleton>(object));
		}

		std::shared_ptr<Skeleton> ModelBindingGetSkeleton(const Model& model)
		{
			return model.skeleton;
		}

		// Omitted arguments: sequence 0, speed 1, blend 250, ANIMATION_LOOP.
		void ModelBindingAnimate0(Model& model)
		{
			model.Animate(0);
		}

		void ModelBindingAnimate1(Model& model, int32_t sequence)
		{
			model.Animate(sequence);
		}

		void ModelBindingAnimate2(Model& model, int32_t sequence, float speed)
		{
			model.Animate(sequence, speed);
		}

		void ModelBindingAnimate3(Model& model, int32_t sequence, float speed, int32_t blend)
		{
			model.Animate(sequence, speed, blend);
		}

		void ModelBindingAnimate4(Model& model, int32_t sequence, float speed, int32_t blend, int32_t mode)
		{
			model.Animate(sequence, speed, blend, mode);
		}

		bool ModelBindingAnimateName1(Model& model, const WString& name)
		{
			return model.Animate(name);
		}

		bool ModelBindingAnimateName2(Model& model, const WString& name, float speed)
		{
			return model.Animate(name, speed);
		}

		bool ModelBindingAnimateName3(Model& model, const WString& name, float speed, int32_t blend)
		{
			return model.Animate(name, speed, blend);
		}

		bool ModelBindingAnimateName4(Model& model, const WString& name, float speed, int32_t blend, int32_t mode)
		{
			return model.Animate(name, speed, blend, mode);
		}

		int32_t ModelBindingFindAnimation(const Model& model, const WString& name)
		{
			return model.FindAnimation(name);
		}

		int32_t ModelBindingCountAnimations(const Model& model)
		{
			return model.CountAnimations();
		}

		// The shape builders' script forms; what a form leaves out takes the builder's default.
		using ModelBindingWorld = std::shared_ptr<World>;

		std::shared_ptr<Model> ModelBindingBox8(ModelBindingWorld world, float w, float h, float d, int32_t xs, int32_t ys, int32_t zs, int32_t polygon)
		{
			return CreateBox(world, w, h, d, xs, ys, zs, polygon);
		}

		std::shared_ptr<Model> ModelBindingBox4(ModelBindingWorld world, float w, float h, float d)
		{
			return CreateBox(world, w, h, d);
		}

		std::shared_ptr<Model> ModelBindingBox2(ModelBindingWorld world, float size)
		{
			return CreateBox(world, size);
		}

		std::shared_ptr<Model> ModelBindingBox1(ModelBindingWorld world)
		{
			return CreateBox(world);
		}

		std::shared_ptr<Model> ModelBindingPlane6(ModelBindingWorld world, float w, float d, int32_t xs, int32_t zs, int32_t polygon)
		{
			return CreatePlane(world, w, d, xs, zs, polygon);
		}

		std::shared_ptr<Model> ModelBindingPlane5(ModelBindingWorld world, float w, float d, int32_t xs, int32_t zs)
		{
			return CreatePlane(world, w, d, xs, zs);
		}

		std::shared_ptr<Model> ModelBindingPlane3(ModelBindingWorld world, float w, float d)
		{
			return CreatePlane(world, w, d);
		}

		std::shared_ptr<Model> ModelBindingPlane1(ModelBindingWorld world)
		{
			return CreatePlane(world);
		}

		std::shared_ptr<Model> ModelBindingCone6(ModelBindingWorld world, float radius, float height, int32_t sides, int32_t segments, int32_t caps)
		{
			return CreateCone(world, radius, height, sides, segments, caps);
		}

		std::shared_ptr<Model> ModelBindingCone1(ModelBindingWorld world)
		{
			return CreateCone(world);
		}

		std::shared_ptr<Model> ModelBindingSphere3(ModelBindingWorld world, float radius, int32_t segments)
		{
			return CreateSphere(world, radius, segments);
		}

		std::shared_ptr<Model> ModelBindingSphere2(ModelBindingWorld world, float radius)
		{
			return CreateSphere(world, radius);
		}

		std::shared_ptr<Model> ModelBindingSphere1(ModelBindingWorld world)
		{
			return CreateSphere(world);
		}

		std::shared_ptr<Model> ModelBindingCubeSphere4(ModelBindingWorld world, float radius, int32_t segments, int32_t polygon)
		{
			return CreateCubeSphere(world, radius, segments, polygon);
		}

		std::shared_ptr<Model> ModelBindingCubeSphere3(ModelBindingWorld world, float radius, int32_t segments)
		{
			return CreateCubeSphere(world, radius, segments);
		}

		std::shared_ptr<Model> ModelBindingCubeSphere2(ModelBindingWorld world, float radius)
		{
			return CreateCubeSphere(world, radius);
		}

		std::shared_ptr<Model> ModelBindingCubeSphere1(ModelBindingWorld world)
		{
			return CreateCubeSphere(world);
		}

		// The file type follows the extension: "gltf", "glb", "obj" or a saving plug-in's.
		bool ModelBindingSave(Model& model, const WString& path)
		{
			return model.Save(path, 0);
		}

		bool ModelBindingSaveFlags(Model& model, const WString& path, int32_t flags)
		{
			return model.Save(path, flags);
		}

		void ModelBindingConstant(lua_State* L, const char* name, int32_t value)
		{
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}
	}

	void Model::BindClass(lua_State* L)
	{
		// Models come from CreateModel only: the type has no constructor.
		Script::Usertype<Model> type(L, "ModelClass");
		type.Base<Entity>().Base<Object>();
		type.Method<&ModelBindingCollapse>("Collapse");
		type.Method<&ModelBindingClear>("Clear");
		type.Method<&ModelBindingDebug>("debug");
		type.Field<&Model::lods>("lods");
		type.Property<&ModelBindingGetSkeleton, &ModelBindingSetSkeleton>("skeleton");
		type.Method<&ModelBindingSetSkeleton>("SetSkeleton");
		type.Method<&ModelBindingAnimate0, &ModelBindingAnimate1, &ModelBindingAnimate2, &ModelBindingAnimate3, &ModelBindingAnimate4,
			&ModelBindingAnimateName1, &ModelBindingAnimateName2, &ModelBindingAnimateName3, &ModelBindingAnimateName4>("Animate");
		type.Method<&ModelBindingFindAnimation>("FindAnimation");
		type.Method<&ModelBindingCountAnimations>("CountAnimations");
		type.Method<&ModelBindingSave, &ModelBindingSaveFlags>("Save");
		Script::SetFunction<&ModelBindingCreateIn, &ModelBindingCreate>(L, "CreateModel");
		Script::SetFunction<&ModelBindingCast>(L, "Model");
		Script::SetFunction<&ModelBindingPlane6, &ModelBindingPlane5, &ModelBindingPlane3, &ModelBindingPlane1>(L, "CreatePlane");
		ModelBindingConstant(L, "ANIMATION_LOOP", 0);
		ModelBindingConstant(L, "ANIMATION_ONCE", 1);
		ModelBindingConstant(L, "ANIMATION_STOP", 2);
	}

	namespace Script
	{
		void BindShapeFactories(lua_State* L)
		{
			SetFunction<&ModelBindingCone6, &ModelBindingCone1>(L, "CreateCone");
			SetFunction<&ModelBindingSphere3, &ModelBindingSphere2, &ModelBindingSphere1>(L, "CreateSphere");
			SetFunction<&ModelBindingCubeSphere4, &ModelBindingCubeSphere3, &ModelBindingCubeSphere2, &ModelBindingCubeSphere1>(L, "CreateCubeSphere");
			SetFunction<&ModelBindingBox8, &ModelBindingBox4, &ModelBindingBox2, &ModelBindingBox1>(L, "CreateBox");
		}
	}
}
