/*
 * Gives Lua the skeleton and bone classes. Most functions are thin wrappers that fix a default for
 * an omitted argument or shift an index, and the forms of one operation are registered together
 * under one name. Some bone setters serve twice, as the short form of a method and as the setter
 * of a property, so changing their default changes both. The debug wrappers let the member make
 * the table and then add fields to it.
 */
#include <lua.hpp>

#include "../../Models/Bone.h"
#include "../../Models/Sequence.h"
#include "../../Models/Skeleton.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		// Script indices count from 1.
		std::shared_ptr<Bone> SkeletonBindingGetBone(const Skeleton& skeleton, int32_t index)
		{
			// Script bone 1 is bone 0 in the skeleton.
			return skeleton.GetBone(index - 1);
		}

		Mat4 SkeletonBindingGetBoneMatrix(const Skeleton& skeleton, int32_t index)
		{
			// Uses the same shift as GetBone, so one script index means the same bone in both
			// calls.
			return skeleton.GetBoneMatrix(index - 1);
		}

		std::shared_ptr<Bone> SkeletonBindingFindBone(const Skeleton& skeleton, const WString& name)
		{
			// The second argument is fixed at false; scripts have no form that passes it.
			return skeleton.FindBone(name, false);
		}

		int32_t SkeletonBindingCountBones(const Skeleton& skeleton)
		{
			return skeleton.CountBones();
		}

		std::shared_ptr<Bone> SkeletonBindingRoot(const Skeleton& skeleton)
		{
			return skeleton.root;
		}

		std::vector<std::shared_ptr<Bone>> SkeletonBindingBones(const Skeleton& skeleton)
		{
			// The vector is returned by value but its pointers are shared: changing a bone reaches
			// the skeleton, changing the list does not.
			return skeleton.bones;
		}

		Script::Results SkeletonBindingDebug(lua_State* L, const Skeleton& skeleton)
		{
			skeleton.debug(L);
			// A skeleton may have no root. Nil is pushed then, because lua_setfield below needs a
			// value to pop; storing nil leaves the key absent from the table.
			if (skeleton.root)
				Script::PushShared(L, skeleton.root);
			else
				lua_pushnil(L);
			lua_setfield(L, -2, "root");
			return {1};
		}

		// The bone setters: (x, y, z [, global]) and (v [, global]), global false unless given.
		void BoneBindingSetPosition3(Bone& bone, float x, float y, float z)
		{
			bone.SetPosition(x, y, z, false);
		}

		void BoneBindingSetPosition4(Bone& bone, float x, float y, float z, bool global)
		{
			bone.SetPosition(x, y, z, global);
		}

		void BoneBindingSetPositionV(Bone& bone, const Vec3& v)
		{
			// Also the setter of the position property, so bone.position = v sets the local
			// position, the same as SetPosition(v).
			bone.SetPosition(v, false);
		}

		void BoneBindingSetPositionVG(Bone& bone, const Vec3& v, bool global)
		{
			bone.SetPosition(v, global);
		}

		void BoneBindingSetRotation3(Bone& bone, float x, float y, float z)
		{
			bone.SetRotation(x, y, z, false);
		}

		void BoneBindingSetRotation4(Bone& bone, float x, float y, float z, bool global)
		{
			bone.SetRotation(x, y, z, global);
		}

		void BoneBindingSetRotationV(Bone& bone, const Vec3& v)
		{
			// Serves the rotation property too; true here would make an assignment global while
			// the property still reads the local value.
			bone.SetRotation(v, false);
		}

		void BoneBindingSetRotationVG(Bone& bone, const Vec3& v, bool global)
		{
			bone.SetRotation(v, global);
		}

		void BoneBindingTurn3(Bone& bone, float x, float y, float z)
		{
			bone.Turn(x, y, z, false);
		}

		void BoneBindingTurn4(Bone& bone, float x, float y, float z, bool global)
		{
			bone.Turn(x, y, z, global);
		}

		void BoneBindingTurnV(Bone& bone, const Vec3& v)
		{
			bone.Turn(v, false);
		}

		void BoneBindingTurnVG(Bone& bone, const Vec3& v, bool global)
		{
			bone.Turn(v, global);
		}

		void BoneBindingSetQuaternion(Bone& bone, const Quat& q)
		{
			// Doubles as the setter of the quaternion property, which reads the local value.
			bone.SetQuaternion(q, false);
		}

		void BoneBindingSetQuaternionG(Bone& bone, const Quat& q, bool global)
		{
			bone.SetQuaternion(q, global);
		}

		// SetMatrix and GetMatrix default to the global matrix.
		void BoneBindingSetMatrix(Bone& bone, const Mat4& m)
		{
			// Also the setter of the matrix property. It has to stay in the space that the
			// property reads, or bone.matrix = bone.matrix would move a bone under a parent.
			bone.SetMatrix(m, true);
		}

		void BoneBindingSetMatrixG(Bone& bone, const Mat4& m, bool global)
		{
			bone.SetMatrix(m, global);
		}

		void BoneBindingSetScale(Bone& bone, float s)
		{
			// Scale has no global form, so there is a single setter for both the method and the
			// property.
			bone.SetScale(s);
		}

		Vec3 BoneBindingGetPosition(const Bone& bone)
		{
			// Matches the default of SetPosition, so a position read and written back without the
			// flag stays local.
			return bone.GetPosition(false);
		}

		Vec3 BoneBindingGetPositionG(const Bone& bone, bool global)
		{
			return bone.GetPosition(global);
		}

		Vec3 BoneBindingGetRotation(const Bone& bone)
		{
			return bone.GetRotation(false);
		}

		Vec3 BoneBindingGetRotationG(const Bone& bone, bool global)
		{
			return bone.GetRotation(global);
		}

		Quat BoneBindingGetQuaternion(const Bone& bone)
		{
			return bone.GetQuaternion(false);
		}

		Quat BoneBindingGetQuaternionG(const Bone& bone, bool global)
		{
			return bone.GetQuaternion(global);
		}

		Mat4 BoneBindingGetMatrix(const Bone& bone)
		{
			// Matches the default of SetMatrix, so reading and writing back without the flag stays
			// global.
			return bone.GetMatrix(true);
		}

		Mat4 BoneBindingGetMatrixG(const Bone& bone, bool global)
		{
			return bone.GetMatrix(global);
		}

		float BoneBindingGetScale(const Bone& bone)
		{
			return bone.GetScale();
		}

		// The properties read the local values (the matrix the global one) and assign through the
		// setters, so records and kids follow.
		Vec3 BoneBindingPosition(const Bone& bone)
		{
			return bone.position;
		}

		Vec3 BoneBindingRotation(const Bone& bone)
		{
			return bone.rotation;
		}

		Quat BoneBindingQuaternion(const Bone& bone)
		{
			return bone.quaternion;
		}

		float BoneBindingScale(const Bone& bone)
		{
			return bone.scale;
		}

		Mat4 BoneBindingMatrix(const Bone& bone)
		{
			return bone.matrix;
		}

		std::vector<std::shared_ptr<Bone>> BoneBindingKids(const Bone& bone)
		{
			// Returned by value, so a script that edits the list leaves the bone's own list of
			// kids as it was.
			return bone.kids;
		}

		std::vector<std::shared_ptr<Sequence>> BoneBindingAnimations(const Bone& bone)
		{
			return bone.animations;
		}

		Script::Results BoneBindingDebug(lua_State* L, const Bone& bone)
		{
			// Leaves the table that receives the fields below. Each push puts one value above it
			// and each lua_setfield pops that value, so the table is on top again at the end.
			bone.debug(L);
			// The one global entry here; position, rotation, quaternion and scale are local
			// values.
			Script::PushValue(L, bone.matrix);
			lua_setfield(L, -2, "matrix");
			Script::PushValue(L, bone.position);
			lua_setfield(L, -2, "position");
			Script::PushValue(L, bone.rotation);
			lua_setfield(L, -2, "rotation");
			Script::PushValue(L, bone.quaternion);
			lua_setfield(L, -2, "quaternion");
			lua_pushnumber(L, bone.scale);
			lua_setfield(L, -2, "scale");
			Script::Converter<std::vector<std::shared_ptr<Bone>>>::Push(L, bone.kids);
			lua_setfield(L, -2, "kids");
			lua_pushinteger(L, bone.id);
			lua_setfield(L, -2, "id");
			Script::Converter<std::vector<std::shared_ptr<Sequence>>>::Push(L, bone.animations);
			lua_setfield(L, -2, "animations");
			return {1};
		}
	}

	void Skeleton::BindClass(lua_State* L)
	{
		// Skeletons come from the model readers: the type has no constructor.
		Script::Usertype<Skeleton> type(L, "SkeletonClass");
		type.Base<Object>();
		type.Method<&SkeletonBindingGetBone>("GetBone");
		type.Method<&SkeletonBindingCountBones>("CountBones");
		type.Method<&SkeletonBindingGetBoneMatrix>("GetBoneMatrix");
		type.Method<&SkeletonBindingFindBone>("FindBone");
		type.Method<&SkeletonBindingDebug>("debug");
		type.Property<&SkeletonBindingRoot>("root");
		type.Property<&SkeletonBindingBones>("bones");
		// A plain Lua global with the value of MAXBONES: a script that assigns it changes its own
		// number and not the limit in C++.
		lua_pushinteger(L, MAXBONES);
		lua_setglobal(L, "MAX_SKELETON_BONES");
	}

	void Bone::BindClass(lua_State* L)
	{
		Script::Usertype<Bone> type(L, "BoneClass");
		type.Base<Object>();
		// The getter comes first and the setter second. The setters are the forms without a flag,
		// as an assignment carries just one value.
		type.Property<&BoneBindingPosition, &BoneBindingSetPositionV>("position");
		type.Property<&BoneBindingRotation, &BoneBindingSetRotationV>("rotation");
		type.Property<&BoneBindingQuaternion, &BoneBindingSetQuaternion>("quaternion");
		type.Property<&BoneBindingScale, &BoneBindingSetScale>("scale");
		type.Property<&BoneBindingMatrix, &BoneBindingSetMatrix>("matrix");
		// Kids and animations have a getter and no setter, so they cannot be assigned from a
		// script.
		type.Property<&BoneBindingKids>("kids");
		type.Property<&BoneBindingAnimations>("animations");
		type.Method<&BoneBindingDebug>("debug");
		// Four forms under one name: three numbers or a vector, each with or without the boolean.
		// SetPosition(1, 2, 3) and SetPosition(v) are local, and a trailing true makes either
		// global.
		type.Method<&BoneBindingSetPosition3, &BoneBindingSetPosition4, &BoneBindingSetPositionV, &BoneBindingSetPositionVG>("SetPosition");
		type.Method<&BoneBindingSetRotation3, &BoneBindingSetRotation4, &BoneBindingSetRotationV, &BoneBindingSetRotationVG>("SetRotation");
		type.Method<&BoneBindingTurn3, &BoneBindingTurn4, &BoneBindingTurnV, &BoneBindingTurnVG>("Turn");
		type.Method<&BoneBindingSetQuaternion, &BoneBindingSetQuaternionG>("SetQuaternion");
		type.Method<&BoneBindingSetMatrix, &BoneBindingSetMatrixG>("SetMatrix");
		type.Method<&BoneBindingSetScale>("SetScale");
		type.Method<&BoneBindingGetPosition, &BoneBindingGetPositionG>("GetPosition");
		type.Method<&BoneBindingGetRotation, &BoneBindingGetRotationG>("GetRotation");
		type.Method<&BoneBindingGetQuaternion, &BoneBindingGetQuaternionG>("GetQuaternion");
		// Unlike the getters above, the form without a flag returns the global value.
		type.Method<&BoneBindingGetMatrix, &BoneBindingGetMatrixG>("GetMatrix");
		type.Method<&BoneBindingGetScale>("GetScale");
	}
}
