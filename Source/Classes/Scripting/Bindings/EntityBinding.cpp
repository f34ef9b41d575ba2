/*
 * Gives Lua scripts the methods and properties shared by the entity kinds, under the class name
 * EntityClass. A script call reaches an adapter with one fixed argument list, which adds the
 * missing arguments and calls the entity; Entity::BindClass lists which adapters answer to which
 * name. Names that are no member go to the index fallbacks, which read and write script values on
 * the entity, and EntityBindingAttachScript uses that path to copy a script file's table onto it.
 * Short forms pass false for global in positions, rotations, scales, Translate and Turn, but true
 * for matrices, forces, torques, velocity and SetParent.
 */
#include <lua.hpp>

#include "../../Assets/Material.h"
#include "../../Assets/Sound.h"
#include "../../Assets/Speaker.h"
#include "../../Core/Unicode.h"
#include "../../Entities/Entity.h"
#include "../../Entities/World.h"
#include "../../Math/Quat.h"
#include "../../Math/Vec4.h"
#include "../../Models/Bone.h"
#include "../../Models/Model.h"
#include "../../Physics/Collider.h"
#include "../../Physics/NavAgent.h"
#include "../ScriptBinding.h"
#include "../ScriptingMessages.h"

// Every script form of an entity operation is a thin adapter that fills what the short form leaves
// out and calls the virtual operation, so a kind's override (a light's colour, a model's material)
// answers to the same script name.
namespace Orvex
{
	namespace
	{
		// Entities come back to scripts as their own kind, so a model's parent that is a model
		// offers the model's methods too.
		Script::Results EntityBindingPushEntity(lua_State* L, const std::shared_ptr<Entity>& entity)
		{
			// What the script receives is chosen by PushKind, not by the Entity pointer type used
			// here. One value is left on the stack, which the {1} below reports.
			Script::PushKind(L, entity);
			return {1};
		}

		// (self, key): names that are no member reach the entity's script values.
		int EntityBindingIndexImpl(lua_State* L)
		{
			Entity* entity = Script::ObjectPointer<Entity>(L, 1);
			// A missing entity or a key of another type reads as nil rather than raising an error.
			// lua_type is used because lua_isstring is also true for numbers, and lua_tolstring
			// would then turn the key on the stack into a string; a key of 1 thus gives nil here.
			if (entity == nullptr || lua_type(L, 2) != LUA_TSTRING)
			{
				lua_pushnil(L);
				return 1;
			}
			std::size_t size = 0;
			// Lua strings may contain zero bytes, so the length comes along and the view is built
			// from both; counting to the first zero would cut such a key short.
			const char* data = lua_tolstring(L, 2, &size);
			entity->GetScriptValue(L, String(std::string_view(data, size)));
			return 1;
		}

		// This wrapper is what BindClass registers, so that reads run inside Script::Protect; the
		// Impl should not be handed to Lua directly.
		int EntityBindingIndex(lua_State* L)
		{
			return Script::Protect(L, &EntityBindingIndexImpl);
		}

		// (self, key, value): any string key takes any value, functions becoming callable.
		int EntityBindingNewIndexImpl(lua_State* L)
		{
			Entity* entity = Script::ObjectPointer<Entity>(L, 1);
			// Writing is stricter than reading: the same two conditions that read as nil raise a
			// Lua error here, so an assignment with a key of 1 is reported and not silently
			// dropped.
			if (entity == nullptr || lua_type(L, 2) != LUA_TSTRING)
			{
				lua_pushstring(L, ScriptingMessages::NoNewIndex);
				// lua_error does not return; the return only satisfies the compiler. It is raised
				// before the String below is built, so no C++ object that needs a destructor is
				// left behind in this function if Lua unwinds with longjmp.
				return lua_error(L);
			}
			std::size_t size = 0;
			const char* data = lua_tolstring(L, 2, &size);
			// 3 is the stack slot of the value, which stays on the stack and is passed by
			// position, so a value of any Lua type goes through without conversion here.
			entity->SetScriptValue(L, String(std::string_view(data, size)), 3);
			return 0;
		}

		int EntityBindingNewIndex(lua_State* L)
		{
			return Script::Protect(L, &EntityBindingNewIndexImpl);
		}

		// (entity): every member of the global table "entity" that the attached file filled is
		// assigned to the entity, so functions become its callable script functions.
		int EntityBindingAttachScript(lua_State* L)
		{
			// Cuts extra arguments or pads a missing one with nil, so the global fetched next is
			// sure to sit in slot 2, which the loop below counts on.
			lua_settop(L, 1);
			lua_getglobal(L, "entity");
			// When the global is nil or anything else that is not a table, nothing is assigned and
			// no error is raised.
			if (!lua_istable(L, 2)) return 0;
			// A nil key makes lua_next start with the first entry; from then on it takes the
			// previous key off the stack and pushes the next key and value, until it pushes
			// nothing and returns 0. The order of entries is not defined, so no member may rely on
			// another having been assigned before it.
			lua_pushnil(L);
			while (lua_next(L, 2) != 0)
			{
				// lua_settable takes a key and a value away, yet lua_next needs the key again.
				// From key, value the copy gives key, value, key, and lua_insert turns that into
				// key, key, value, so one key remains after the assignment.
				lua_pushvalue(L, -2);
				lua_insert(L, -2);
				// This is not a raw write: it runs the entity's metamethods, so a string name that
				// is no member ends in EntityBindingNewIndex. The write goes to slot 1 and not to
				// the table in slot 2, because adding fields to a table while lua_next walks it is
				// not allowed.
				lua_settable(L, 1);
			}
			return 0;
		}

		void EntityBindingSetConstant(lua_State* L, const char* name, int32_t value)
		{
			luaL_checkstack(L, 1, "not enough space left on Lua stack for an integral number");
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}

		// Properties.
		WString EntityBindingName(const Entity& entity)
		{
			return entity.name;
		}

		void EntityBindingSetName(Entity& entity, const WString& name)
		{
			entity.name = name;
		}

		// Local, as is GetPosition without a flag; a script that needs the global position calls
		// that method with true, since a property has no room for a flag.
		Vec3 EntityBindingPosition(const Entity& entity)
		{
			return entity.GetPosition(false);
		}

		void EntityBindingSetPositionProperty(Entity& entity, const Vec3& value)
		{
			entity.SetPosition(value, false);
		}

		Vec3 EntityBindingRotation(const Entity& entity)
		{
			return entity.GetRotation(false);
		}

		void EntityBindingSetRotationProperty(Entity& entity, const Vec3& value)
		{
			entity.SetRotation(value, false);
		}

		Vec3 EntityBindingScale(const Entity& entity)
		{
			return entity.GetScale(false);
		}

		void EntityBindingSetScaleProperty(Entity& entity, const Vec3& value)
		{
			entity.SetScale(value);
		}

		// Unlike position, rotation and scale, the matrix property passes true for global, both
		// here and in its setter, so a matrix read from it can be written back unchanged.
		Mat4 EntityBindingMatrix(const Entity& entity)
		{
			return entity.GetMatrix(true);
		}

		void EntityBindingSetMatrixProperty(Entity& entity, const Mat4& value)
		{
			entity.SetMatrix(value, true);
		}

		// The stored world-space velocity as it is.
		Vec3 EntityBindingVelocity(const Entity& entity)
		{
			return entity.velocity;
		}

		// Reading takes the field directly while writing goes through SetVelocity, flagged as
		// global to match the world-space value that is read.
		void EntityBindingSetVelocityProperty(Entity& entity, const Vec3& value)
		{
			entity.SetVelocity(value, true);
		}

		// A property carries one value, so recursive is false here; the SetCollisionType method
		// takes the flag and has no form without it.
		void EntityBindingSetCollisionTypeProperty(Entity& entity, int32_t type)
		{
			entity.SetCollisionType(type, false);
		}

		void EntityBindingSetOcclusionCullingProperty(Entity& entity, bool on)
		{
			entity.SetOcclusionCulling(on, false);
		}

		// The SetColor method takes loose numbers and no Vec4, so a colour held as a vector is
		// assigned through this property. It is not recursive; that needs the method.
		void EntityBindingSetColorProperty(Entity& entity, const Vec4& color)
		{
			entity.SetColor(color, false);
		}

		// A fresh table of the kids at the time of reading: Lua 5.1 iterates only tables with ipairs.
		Script::Results EntityBindingKids(lua_State* L, const Entity& entity)
		{
			const auto& kids = entity.kids;
			luaL_checkstack(L, 3, nullptr);
			// Room for all kids is reserved at once. Without kids the script gets an empty table,
			// not nil, so a loop over it simply does nothing. As each read builds a new table, a
			// script that indexes it in a loop does better to keep it in a local first.
			lua_createtable(L, static_cast<int>(kids.size()), 0);
			for (std::size_t n = 0; n < kids.size(); ++n)
			{
				Script::PushKind(L, kids[n]);
				// Lua arrays count from 1, so kids[0] lands in field 1. The kid is on top and the
				// table below it, hence -2, and the call takes the kid off so that the table is on
				// top again for the next round.
				lua_rawseti(L, -2, static_cast<int>(n + 1));
			}
			return {1};
		}

		// Copies: writing to one changes nothing on the entity, which alone keeps its boxes and octree in step.
		Aabb EntityBindingBounds(const Entity& entity)
		{
			return entity.bounds;
		}

		Aabb EntityBindingRecursiveBounds(const Entity& entity)
		{
			return entity.recursivebounds;
		}

		// Transform.
		Vec3 EntityBindingGetPosition(const Entity& entity)
		{
			return entity.GetPosition(false);
		}

		Vec3 EntityBindingGetPositionG(const Entity& entity, bool global)
		{
			return entity.GetPosition(global);
		}

		Vec3 EntityBindingGetRotation(const Entity& entity)
		{
			return entity.GetRotation(false);
		}

		Vec3 EntityBindingGetRotationG(const Entity& entity, bool global)
		{
			return entity.GetRotation(global);
		}

		Quat EntityBindingGetQuaternion(const Entity& entity)
		{
			return entity.GetQuaternion(false);
		}

		Quat EntityBindingGetQuaternionG(const Entity& entity, bool global)
		{
			return entity.GetQuaternion(global);
		}

		Vec3 EntityBindingGetScale(const Entity& entity)
		{
			return entity.GetScale(false);
		}

		Vec3 EntityBindingGetScaleG(const Entity& entity, bool global)
		{
			return entity.GetScale(global);
		}

		// The matrix alone is global unless asked otherwise.
		Mat4 EntityBindingGetMatrix(const Entity& entity)
		{
			return entity.GetMatrix(true);
		}

		Mat4 EntityBindingGetMatrixG(const Entity& entity, bool global)
		{
			return entity.GetMatrix(global);
		}

		void EntityBindingSetPositionVG(Entity& entity, const Vec3& position, bool global)
		{
			entity.SetPosition(position, global);
		}

		void EntityBindingSetPositionV(Entity& entity, const Vec3& position)
		{
			entity.SetPosition(position, false);
		}

		void EntityBindingSetPosition3G(Entity& entity, float x, float y, float z, bool global)
		{
			entity.SetPosition(x, y, z, global);
		}

		void EntityBindingSetPosition3(Entity& entity, float x, float y, float z)
		{
			entity.SetPosition(x, y, z, false);
		}

		// A quaternion always comes with its flag: there is no short quaternion form.
		void EntityBindingSetRotationQG(Entity& entity, const Quat& rotation, bool global)
		{
			entity.SetRotation(rotation, global);
		}

		void EntityBindingSetRotationVG(Entity& entity, const Vec3& rotation, bool global)
		{
			entity.SetRotation(rotation, global);
		}

		void EntityBindingSetRotationV(Entity& entity, const Vec3& rotation)
		{
			entity.SetRotation(rotation, false);
		}

		void EntityBindingSetRotation3G(Entity& entity, float pitch, float yaw, float roll, bool global)
		{
			entity.SetRotation(pitch, yaw, roll, global);
		}

		void EntityBindingSetRotation3(Entity& entity, float pitch, float yaw, float roll)
		{
			entity.SetRotation(pitch, yaw, roll, false);
		}

		void EntityBindingSetScaleV(Entity& entity, const Vec3& scale)
		{
			entity.SetScale(scale);
		}

		void EntityBindingSetScale1(Entity& entity, float scale)
		{
			entity.SetScale(scale);
		}

		void EntityBindingSetScale3(Entity& entity, float x, float y, float z)
		{
			entity.SetScale(x, y, z);
		}

		void EntityBindingSetMatrixG(Entity& entity, const Mat4& matrix, bool global)
		{
			entity.SetMatrix(matrix, global);
		}

		void EntityBindingSetMatrix(Entity& entity, const Mat4& matrix)
		{
			entity.SetMatrix(matrix, true);
		}

		// Move takes no flag, so a script that wants to choose between local and global uses
		// Translate.
		void EntityBindingMove3(Entity& entity, float x, float y, float z)
		{
			entity.Move(x, y, z);
		}

		void EntityBindingMoveV(Entity& entity, const Vec3& offset)
		{
			entity.Move(offset);
		}

		void EntityBindingTranslate3G(Entity& entity, float x, float y, float z, bool global)
		{
			entity.Translate(x, y, z, global);
		}

		void EntityBindingTranslateVG(Entity& entity, const Vec3& offset, bool global)
		{
			entity.Translate(offset, global);
		}

		void EntityBindingTranslateV(Entity& entity, const Vec3& offset)
		{
			entity.Translate(offset, false);
		}

		void EntityBindingTranslate3(Entity& entity, float x, float y, float z)
		{
			entity.Translate(x, y, z, false);
		}

		void EntityBindingTurnVG(Entity& entity, const Vec3& angles, bool global)
		{
			entity.Turn(angles, global);
		}

		void EntityBindingTurn3G(Entity& entity, float x, float y, float z, bool global)
		{
			entity.Turn(x, y, z, global);
		}

		void EntityBindingTurnV(Entity& entity, const Vec3& angles)
		{
			entity.Turn(angles, false);
		}

		void EntityBindingTurn3(Entity& entity, float x, float y, float z)
		{
			entity.Turn(x, y, z, false);
		}

		// Defaults: the Z axis, full rate, no roll.
		void EntityBindingAlignV4(Entity& entity, const Vec3& direction, int32_t axis, float rate, float roll)
		{
			entity.AlignToVector(direction, axis, rate, roll);
		}

		void EntityBindingAlignV3(Entity& entity, const Vec3& direction, int32_t axis, float rate)
		{
			entity.AlignToVector(direction, axis, rate, 0.0f);
		}

		void EntityBindingAlignV2(Entity& entity, const Vec3& direction, int32_t axis)
		{
			entity.AlignToVector(direction, axis, 1.0f, 0.0f);
		}

		// A bare direction becomes axis 2, which is Z when X counts as 0, with rate 1 and roll 0.
		// The number form fills in the same: AlignToVector with 0, 1, 0 is passed on as 0, 1, 0,
		// 2, 1, 0.
		void EntityBindingAlignV1(Entity& entity, const Vec3& direction)
		{
			entity.AlignToVector(direction, 2, 1.0f, 0.0f);
		}

		void EntityBindingAlign6(Entity& entity, float x, float y, float z, int32_t axis, float rate, float roll)
		{
			entity.AlignToVector(x, y, z, axis, rate, roll);
		}

		void EntityBindingAlign5(Entity& entity, float x, float y, float z, int32_t axis, float rate)
		{
			entity.AlignToVector(x, y, z, axis, rate, 0.0f);
		}

		void EntityBindingAlign4(Entity& entity, float x, float y, float z, int32_t axis)
		{
			entity.AlignToVector(x, y, z, axis, 1.0f, 0.0f);
		}

		void EntityBindingAlign3(Entity& entity, float x, float y, float z)
		{
			entity.AlignToVector(x, y, z, 2, 1.0f, 0.0f);
		}

		// Point has this one form, with the axis, rate and roll that AlignToVector also falls back
		// to; a script that needs others has to work out the direction and call AlignToVector.
		void EntityBindingPoint(Entity& entity, std::shared_ptr<Entity> target)
		{
			entity.Point(target, 2, 1.0f, 0.0f);
		}

		// Hierarchy, identity and copies.
		Script::Results EntityBindingGetParent(lua_State* L, const Entity& entity)
		{
			return EntityBindingPushEntity(L, entity.GetParent());
		}

		void EntityBindingSetParentG(Entity& entity, std::shared_ptr<Entity> parent, bool global)
		{
			entity.SetParent(parent, global);
		}

		// Anything that is no entity, nil included, detaches.
		void EntityBindingSetParentAnyG(Entity& entity, std::shared_ptr<Object> parent, bool global)
		{
			// dynamic_pointer_cast gives null both for a null pointer and for an object of another
			// type, so the two cases need no test of their own and reach SetParent as a null
			// parent.
			entity.SetParent(std::dynamic_pointer_cast<Entity>(parent), global);
		}

		void EntityBindingSetParentAny(Entity& entity, std::shared_ptr<Object> parent)
		{
			entity.SetParent(std::dynamic_pointer_cast<Entity>(parent), true);
		}

		std::shared_ptr<World> EntityBindingGetWorld(const Entity& entity)
		{
			return entity.GetWorld();
		}

		// Without a world the choice of defaults is left to Entity::Copy itself, whereas the forms
		// below spell them out.
		Script::Results EntityBindingCopy0(lua_State* L, Entity& entity)
		{
			return EntityBindingPushEntity(L, entity.Copy());
		}

		// Recursive unless told otherwise. The last true is not offered to scripts in either form
		// with a world; EntityBindingInstantiate1 and EntityBindingInstantiate2 pass the same
		// values.
		Script::Results EntityBindingCopy1(lua_State* L, Entity& entity, std::shared_ptr<World> world)
		{
			return EntityBindingPushEntity(L, entity.Copy(world, true, true));
		}

		Script::Results EntityBindingCopy2(lua_State* L, Entity& entity, std::shared_ptr<World> world, bool recursive)
		{
			return EntityBindingPushEntity(L, entity.Copy(world, recursive, true));
		}

		Script::Results EntityBindingInstantiate0(lua_State* L, Entity& entity)
		{
			return EntityBindingPushEntity(L, entity.Instantiate());
		}

		Script::Results EntityBindingInstantiate1(lua_State* L, Entity& entity, std::shared_ptr<World> world)
		{
			return EntityBindingPushEntity(L, entity.Instantiate(world, true, true));
		}

		Script::Results EntityBindingInstantiate2(lua_State* L, Entity& entity, std::shared_ptr<World> world, bool recursive)
		{
			return EntityBindingPushEntity(L, entity.Instantiate(world, recursive, true));
		}

		// Three kinds of attachment share the script name Attach: one argument is a navigation
		// agent, two are a model with either a Bone or a name, told apart by the type of the
		// second. The entity's bool goes back to the script.
		bool EntityBindingAttachAgent(Entity& entity, std::shared_ptr<NavAgent> agent)
		{
			return entity.Attach(agent);
		}

		bool EntityBindingAttachBone(Entity& entity, std::shared_ptr<Model> model, std::shared_ptr<Bone> bone)
		{
			return entity.Attach(model, bone);
		}

		bool EntityBindingAttachBoneName(Entity& entity, std::shared_ptr<Model> model, const WString& name)
		{
			return entity.Attach(model, name);
		}

		void EntityBindingDetach(Entity& entity)
		{
			entity.Detach();
		}

		void EntityBindingSync(Entity& entity)
		{
			entity.Sync();
		}

		void EntityBindingSetHidden(Entity& entity, bool hidden)
		{
			entity.SetHidden(hidden);
		}

		// Physics and navigation.
		float EntityBindingGetMass(const Entity& entity)
		{
			return entity.GetMass();
		}

		void EntityBindingSetMass1(Entity& entity, float mass)
		{
			entity.SetMass(mass);
		}

		// There is no form between one and seven numbers, so a script that wants to set any of the
		// last six has to give them all.
		void EntityBindingSetMass7(Entity& entity, float mass, float cx, float cy, float cz, float ix, float iy, float iz)
		{
			entity.SetMass(mass, cx, cy, cz, ix, iy, iz);
		}

		// Forces and torques are global unless the flag says otherwise.
		void EntityBindingAddForce3G(Entity& entity, float x, float y, float z, bool global)
		{
			entity.AddForce(x, y, z, global);
		}

		void EntityBindingAddForceVG(Entity& entity, const Vec3& force, bool global)
		{
			entity.AddForce(force, global);
		}

		// Global by default, the opposite of Translate and Turn, so the same vector given to
		// AddForce and Translate without a flag can mean different directions on a turned entity.
		void EntityBindingAddForceV(Entity& entity, const Vec3& force)
		{
			entity.AddForce(force, true);
		}

		void EntityBindingAddForce3(Entity& entity, float x, float y, float z)
		{
			entity.AddForce(x, y, z, true);
		}

		void EntityBindingAddTorque3G(Entity& entity, float x, float y, float z, bool global)
		{
			entity.AddTorque(x, y, z, global);
		}

		void EntityBindingAddTorqueVG(Entity& entity, const Vec3& torque, bool global)
		{
			entity.AddTorque(torque, global);
		}

		void EntityBindingAddTorqueV(Entity& entity, const Vec3& torque)
		{
			entity.AddTorque(torque, true);
		}

		void EntityBindingAddTorque3(Entity& entity, float x, float y, float z)
		{
			entity.AddTorque(x, y, z, true);
		}

		void EntityBindingAddPointForce6G(Entity& entity, float fx, float fy, float fz, float px, float py, float pz, bool global)
		{
			entity.AddPointForce(fx, fy, fz, px, py, pz, global);
		}

		void EntityBindingAddPointForceVG(Entity& entity, const Vec3& force, const Vec3& point, bool global)
		{
			entity.AddPointForce(force, point, global);
		}

		void EntityBindingAddPointForce6(Entity& entity, float fx, float fy, float fz, float px, float py, float pz)
		{
			entity.AddPointForce(fx, fy, fz, px, py, pz, true);
		}

		void EntityBindingAddPointForceV(Entity& entity, const Vec3& force, const Vec3& point)
		{
			entity.AddPointForce(force, point, true);
		}

		Vec3 EntityBindingGetVelocity(const Entity& entity)
		{
			return entity.GetVelocity(true);
		}

		Vec3 EntityBindingGetVelocityG(const Entity& entity, bool global)
		{
			return entity.GetVelocity(global);
		}

		Vec2 EntityBindingGetDamping(const Entity& entity)
		{
			return entity.GetDamping();
		}

		void EntityBindingSetDamping(Entity& entity, float linear, float angular)
		{
			entity.SetDamping(linear, angular);
		}

		bool EntityBindingGetGravityMode(const Entity& entity)
		{
			return entity.GetGravityMode();
		}

		void EntityBindingSetGravityMode(Entity& entity, bool enabled)
		{
			entity.SetGravityMode(enabled);
		}

		// The number goes on unchecked; scripts can use the PHYSICS_ constants, for instance
		// PHYSICS_PLAYER, which is 2.
		void EntityBindingSetPhysicsMode(Entity& entity, int32_t mode)
		{
			entity.SetPhysicsMode(mode);
		}

		// Anything that is no collider, nil included, removes the entity's.
		void EntityBindingSetCollider(Entity& entity, std::shared_ptr<Object> collider)
		{
			entity.SetCollider(std::dynamic_pointer_cast<Collider>(collider));
		}

		int32_t EntityBindingGetCollisionType(const Entity& entity)
		{
			return entity.GetCollisionType();
		}

		void EntityBindingSetCollisionType(Entity& entity, int32_t type, bool recursive)
		{
			entity.SetCollisionType(type, recursive);
		}

		bool EntityBindingGetAirborne(const Entity& entity)
		{
			return entity.GetAirborne();
		}

		void EntityBindingAssignWorldReference(Entity& entity)
		{
			entity.AssignWorldReference();
		}

		void EntityBindingSetInput(Entity& entity, float angle, float move, float strafe, float jump, bool crouch, float maxAcceleration,
			float maxDeceleration)
		{
			entity.SetInput(angle, move, strafe, jump, crouch, maxAcceleration, maxDeceleration);
		}

		void EntityBindingSetNavigationMode(Entity& entity, bool enabled)
		{
			entity.SetNavigationMode(enabled);
		}

		bool EntityBindingGetNavigationMode(const Entity& entity)
		{
			return entity.GetNavigationMode();
		}

		// Appearance, bounds, picking and sound.
		Aabb EntityBindingGetBoundsMode(Entity& entity, int32_t mode)
		{
			return entity.GetBounds(mode);
		}

		Aabb EntityBindingGetBounds(Entity& entity)
		{
			return entity.GetBounds(BOUNDS_GLOBAL);
		}

		void EntityBindingUpdateBoundsFlags(Entity& entity, int32_t flags)
		{
			entity.UpdateBounds(flags);
		}

		// Here the BOUNDS_ numbers are joined as flags, so the call without arguments asks for all
		// three boxes; GetBounds without arguments, in contrast, asks for the global one alone.
		void EntityBindingUpdateBounds(Entity& entity)
		{
			entity.UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		}

		Vec4 EntityBindingGetColor(const Entity& entity)
		{
			return entity.GetColor();
		}

		// The flag follows alpha, so a script that wants recursion for a colour must give alpha as
		// well; only grey has a shorter flagged form.
		void EntityBindingSetColor4R(Entity& entity, float r, float g, float b, float a, bool recursive)
		{
			entity.SetColor(r, g, b, a, recursive);
		}

		// One value is grey: red, green and blue take it, alpha is 1.
		void EntityBindingSetColor1R(Entity& entity, float value, bool recursive)
		{
			entity.SetColor(value, value, value, 1.0f, recursive);
		}

		void EntityBindingSetColor4(Entity& entity, float r, float g, float b, float a)
		{
			entity.SetColor(r, g, b, a, false);
		}

		void EntityBindingSetColor3(Entity& entity, float r, float g, float b)
		{
			entity.SetColor(r, g, b, 1.0f, false);
		}

		void EntityBindingSetColor1(Entity& entity, float value)
		{
			entity.SetColor(value, value, value, 1.0f, false);
		}

		void EntityBindingSetMaterialR(Entity& entity, std::shared_ptr<Material> material, bool recursive)
		{
			entity.SetMaterial(material, recursive);
		}

		// Anything that is no material, nil included, clears it.
		void EntityBindingSetMaterial(Entity& entity, std::shared_ptr<Object> material)
		{
			entity.SetMaterial(std::dynamic_pointer_cast<Material>(material), false);
		}

		void EntityBindingSetShadows(Entity& entity, bool enabled)
		{
			entity.SetShadows(enabled);
		}

		bool EntityBindingGetShadows(const Entity& entity)
		{
			return entity.GetShadows();
		}

		void EntityBindingSetPickMode(Entity& entity, int32_t mode, bool recursive)
		{
			entity.SetPickMode(mode, recursive);
		}

		// Defaults: range 50, volume 1, pitch 1, no loop, skipped out of range.
		std::shared_ptr<Speaker> EntityBindingEmit6(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume, float pitch, bool loop, bool cull)
		{
			return entity.EmitSound(sound, range, volume, pitch, loop, cull);
		}

		// Arguments are filled in from the right, so a script that wants a looping sound has to
		// give range, volume and pitch as well.
		std::shared_ptr<Speaker> EntityBindingEmit5(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume, float pitch, bool loop)
		{
			return entity.EmitSound(sound, range, volume, pitch, loop, true);
		}

		std::shared_ptr<Speaker> EntityBindingEmit4(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume, float pitch)
		{
			return entity.EmitSound(sound, range, volume, pitch, false, true);
		}

		std::shared_ptr<Speaker> EntityBindingEmit3(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume)
		{
			return entity.EmitSound(sound, range, volume, 1.0f, false, true);
		}

		std::shared_ptr<Speaker> EntityBindingEmit2(Entity& entity, std::shared_ptr<Sound> sound, float range)
		{
			// A sound with range 20 arrives as range 20, volume 1, pitch 1, no loop, cull on.
			return entity.EmitSound(sound, range, 1.0f, 1.0f, false, true);
		}

		std::shared_ptr<Speaker> EntityBindingEmit1(Entity& entity, std::shared_ptr<Sound> sound)
		{
			return entity.EmitSound(sound, 50.0f, 1.0f, 1.0f, false, true);
		}

		// Scripts and flowgraph.
		bool EntityBindingAddComponent(Entity& entity, const WString& path)
		{
			return entity.AttachScript(path, true);
		}

		void EntityBindingConnect(Entity& entity, const String& output, const String& method, std::shared_ptr<Entity> target)
		{
			entity.Connect(output, method, target);
		}

		void EntityBindingFireOutputs(Entity& entity, const String& output)
		{
			entity.FireOutputs(output);
		}

		Script::Results EntityBindingDebug(lua_State* L, const Entity& entity)
		{
			// The call is given the Lua stack itself and must leave one value on top, since {1}
			// announces exactly one result.
			entity.debug(L);
			return {1};
		}
	}

	// Ties the adapters to their script names. Several functions in one Method are the forms of a
	// single name; a Property lists its getter first and then its setter, and world, kids, bounds
	// and recursivebounds have no setter. A new adapter stays out of reach for scripts until it is
	// listed here.
	void Entity::BindClass(lua_State* L)
	{
		EntityBindingSetConstant(L, "BOUNDS_LOCAL", BOUNDS_LOCAL);
		EntityBindingSetConstant(L, "BOUNDS_GLOBAL", BOUNDS_GLOBAL);
		EntityBindingSetConstant(L, "BOUNDS_RECURSIVE", BOUNDS_RECURSIVE);

		// The script face every entity kind shares; the kinds name it as their base.
		Script::Usertype<Entity> type(L, "EntityClass");
		type.Base<Object>();
		// The two fallbacks let scripts keep fields of their own on an entity;
		// EntityBindingAttachScript depends on the second, as names that are no member would
		// otherwise have nowhere to go.
		type.SetIndexFallback(&EntityBindingIndex);
		type.SetNewIndexFallback(&EntityBindingNewIndex);
		type.Method<&EntityBindingGetBoundsMode, &EntityBindingGetBounds>("GetBounds");
		type.Method<&EntityBindingUpdateBoundsFlags, &EntityBindingUpdateBounds>("UpdateBounds");
		type.Method<&EntityBindingDebug>("debug");
		type.Method<&EntityBindingDetach>("Detach");
		type.Method<&EntityBindingAttachAgent, &EntityBindingAttachBone, &EntityBindingAttachBoneName>("Attach");
		type.Method<&EntityBindingAddComponent>("AddComponent");
		type.Method<&EntityBindingConnect>("Connect");
		type.Method<&EntityBindingGetVelocityG, &EntityBindingGetVelocity>("GetVelocity");
		type.Method<&EntityBindingGetGravityMode>("GetGravityMode");
		type.Method<&EntityBindingGetDamping>("GetDamping");
		type.Method<&EntityBindingSetDamping>("SetDamping");
		type.Method<&EntityBindingFireOutputs>("FireOutputs");
		type.Property<&EntityBindingName, &EntityBindingSetName>("name");
		type.Property<&EntityBindingPosition, &EntityBindingSetPositionProperty>("position");
		type.Property<&EntityBindingGetWorld>("world");
		type.Property<&EntityBindingVelocity, &EntityBindingSetVelocityProperty>("velocity");
		type.Property<&EntityBindingRotation, &EntityBindingSetRotationProperty>("rotation");
		type.Property<&EntityBindingScale, &EntityBindingSetScaleProperty>("scale");
		type.Property<&EntityBindingMatrix, &EntityBindingSetMatrixProperty>("matrix");
		type.Property<&EntityBindingGetCollisionType, &EntityBindingSetCollisionTypeProperty>("collisiontype");
		type.Property<&EntityBindingGetMass, &EntityBindingSetMass1>("mass");
		type.Property<&Entity::GetOcclusionCulling, &EntityBindingSetOcclusionCullingProperty>("occlusionculling");
		type.Property<&EntityBindingGetColor, &EntityBindingSetColorProperty>("color");
		type.Method<&EntityBindingSetPickMode>("SetPickMode");
		// Read-only: a script writing the list or the boxes would bypass the octree.
		type.Property<&EntityBindingKids>("kids");
		type.Method<&EntityBindingGetWorld>("GetWorld");
		type.Method<&EntityBindingSync>("Sync");
		type.Method<&EntityBindingGetAirborne>("GetAirborne");
		type.Method<&EntityBindingSetInput>("SetInput");
		type.Method<&EntityBindingSetCollider>("SetCollider");
		type.Method<&EntityBindingSetShadows>("SetShadows");
		type.Method<&EntityBindingGetShadows>("GetShadows");
		type.Method<&EntityBindingGetMass>("GetMass");
		type.Method<&EntityBindingSetMass1, &EntityBindingSetMass7>("SetMass");
		type.Method<&EntityBindingAddForce3G, &EntityBindingAddForceVG, &EntityBindingAddForceV, &EntityBindingAddForce3>("AddForce");
		type.Method<&EntityBindingAddTorque3G, &EntityBindingAddTorqueVG, &EntityBindingAddTorqueV, &EntityBindingAddTorque3>("AddTorque");
		type.Method<&EntityBindingAddPointForce6G, &EntityBindingAddPointForceVG, &EntityBindingAddPointForce6, &EntityBindingAddPointForceV>(
			"AddPointForce");
		type.Method<&EntityBindingCopy0, &EntityBindingCopy1, &EntityBindingCopy2>("Copy");
		type.Method<&EntityBindingInstantiate0, &EntityBindingInstantiate1, &EntityBindingInstantiate2>("Instantiate");
		type.Method<&EntityBindingSetMaterialR, &EntityBindingSetMaterial>("SetMaterial");
		type.Method<&EntityBindingGetCollisionType>("GetCollisionType");
		type.Method<&EntityBindingSetCollisionType>("SetCollisionType");
		type.Method<&EntityBindingGetColor>("GetColor");
		type.Method<&EntityBindingSetHidden>("SetHidden");
		type.Method<&EntityBindingEmit1, &EntityBindingEmit2, &EntityBindingEmit3, &EntityBindingEmit4, &EntityBindingEmit5, &EntityBindingEmit6>(
			"EmitSound");
		// Makes the entity the one its world's sounds are heard from.
		type.Method<&EntityBindingAssignWorldReference>("AssignWorldReference");
		type.Property<&EntityBindingBounds>("bounds");
		type.Property<&EntityBindingRecursiveBounds>("recursivebounds");
		type.Method<&EntityBindingSetPhysicsMode>("SetPhysicsMode");
		type.Method<&EntityBindingSetGravityMode>("SetGravityMode");
		type.Method<&EntityBindingGetPosition, &EntityBindingGetPositionG>("GetPosition");
		type.Method<&EntityBindingGetRotation, &EntityBindingGetRotationG>("GetRotation");
		type.Method<&EntityBindingGetQuaternion, &EntityBindingGetQuaternionG>("GetQuaternion");
		type.Method<&EntityBindingGetScale, &EntityBindingGetScaleG>("GetScale");
		type.Method<&EntityBindingGetMatrix, &EntityBindingGetMatrixG>("GetMatrix");
		// The forms take five, two, four, three and one arguments, so the count alone is enough to
		// tell them apart.
		type.Method<&EntityBindingSetColor4R, &EntityBindingSetColor1R, &EntityBindingSetColor4, &EntityBindingSetColor3, &EntityBindingSetColor1>(
			"SetColor");
		type.Method<&EntityBindingSetPositionVG, &EntityBindingSetPositionV, &EntityBindingSetPosition3G, &EntityBindingSetPosition3>("SetPosition");
		// QG and VG both take two arguments, told apart by whether the first is a Quat or a Vec3.
		// Four arguments are three angles and a flag.
		type.Method<&EntityBindingSetRotationQG, &EntityBindingSetRotationVG, &EntityBindingSetRotationV, &EntityBindingSetRotation3G,
			&EntityBindingSetRotation3>("SetRotation");
		type.Method<&EntityBindingSetScaleV, &EntityBindingSetScale1, &EntityBindingSetScale3>("SetScale");
		type.Method<&EntityBindingSetMatrixG, &EntityBindingSetMatrix>("SetMatrix");
		type.Method<&EntityBindingTurnVG, &EntityBindingTurn3G, &EntityBindingTurnV, &EntityBindingTurn3>("Turn");
		type.Method<&EntityBindingMove3, &EntityBindingMoveV>("Move");
		type.Method<&EntityBindingPoint>("Point");
		type.Method<&EntityBindingSetNavigationMode>("SetNavigationMode");
		type.Method<&EntityBindingGetNavigationMode>("GetNavigationMode");
		type.Method<&EntityBindingTranslate3G, &EntityBindingTranslateVG, &EntityBindingTranslateV, &EntityBindingTranslate3>("Translate");
		// Argument counts overlap here: four may be a vector with axis, rate and roll or three
		// numbers with an axis, and three may be a vector with axis and rate or three bare
		// numbers. The type of the first argument makes the difference.
		type.Method<&EntityBindingAlignV4, &EntityBindingAlign6, &EntityBindingAlignV3, &EntityBindingAlign5, &EntityBindingAlignV2, &EntityBindingAlign4,
			&EntityBindingAlignV1, &EntityBindingAlign3>("AlignToVector");
		type.Method<&EntityBindingSetParentG, &EntityBindingSetParentAnyG, &EntityBindingSetParentAny>("SetParent");
		type.Method<&EntityBindingGetParent>("GetParent");

		// A plain global function and not a method, so the entity arrives as its first argument in
		// slot 1.
		Script::SetGlobalFunction(L, ScriptingMessages::AttachFunction, &EntityBindingAttachScript);
	}
}
