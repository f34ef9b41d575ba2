/*
 * Registers the script class that entity kinds share, plus a global function that copies a script
 * file's results onto an entity. BindEntityScripts does the registration in one pass: small
 * wrappers convert strings or offer shorter argument lists, and members that need no change are
 * bound directly. EntityScriptBindingAttach works on the raw Lua stack instead and reads the
 * global table "entity" when it is called, so that table must be filled before the call.
 */
#include <lua.hpp>

#include "../../Assets/Sound.h"
#include "../../Assets/Speaker.h"
#include "../../Core/Unicode.h"
#include "../../Entities/Entity.h"
#include "../../Models/Bone.h"
#include "../../Models/Model.h"
#include "../../Physics/NavAgent.h"
#include "../../Scripting/Connection.h"
#include "../ScriptBinding.h"
#include "../ScriptingMessages.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		// (entity): every member of the global table "entity" that the attached file filled is
		// assigned to the entity, so functions become its callable script functions.
		int EntityScriptBindingAttach(lua_State* L)
		{
			// Leaves exactly one argument, so the global pushed next is sure to land at index 2,
			// which the calls below rely on.
			lua_settop(L, 1);
			lua_getglobal(L, "entity");
			// A global that is absent or no table leaves the entity as it was and raises no error.
			if (!lua_istable(L, 2)) return 0;
			lua_pushnil(L);
			while (lua_next(L, 2) != 0)
			{
				// The stack holds key, value here. Copying the key and moving the copy below the
				// value gives key, key, value; the assignment then pops the last two and leaves
				// the first key, which lua_next needs to go on.
				lua_pushvalue(L, -2);
				lua_insert(L, -2);
				// Not a raw set: the assignment goes through the entity's metatable, so its own
				// handling of new members applies.
				lua_settable(L, 1);
			}
			return 0;
		}

		bool EntityScriptBindingAddComponent(Entity& entity, const std::string& path)
		{
			// The script's string is taken as UTF-8, while AttachScript is given UTF-16.
			return entity.AttachScript(Utf8ToUtf16(path), true);
		}

		void EntityScriptBindingConnect(Entity& entity, const std::string& output, const std::string& method, std::shared_ptr<Entity> target)
		{
			entity.Connect(output, method, target);
		}

		void EntityScriptBindingFireOutputs(Entity& entity, const std::string& output)
		{
			entity.FireOutputs(output);
		}

		bool EntityScriptBindingAttachAgent(Entity& entity, std::shared_ptr<NavAgent> agent)
		{
			return entity.Attach(agent);
		}

		bool EntityScriptBindingAttachBone(Entity& entity, std::shared_ptr<Model> model, std::shared_ptr<Bone> bone)
		{
			return entity.Attach(model, bone);
		}

		bool EntityScriptBindingAttachBoneName(Entity& entity, std::shared_ptr<Model> model, const std::string& name)
		{
			return entity.Attach(model, Utf8ToUtf16(name));
		}

		// The short forms take the defaults of the full one.
		std::shared_ptr<Speaker> EntityScriptBindingEmit6(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume, float pitch, bool loop, bool cull)
		{
			return entity.EmitSound(sound, range, volume, pitch, loop, cull);
		}

		std::shared_ptr<Speaker> EntityScriptBindingEmit5(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume, float pitch, bool loop)
		{
			return entity.EmitSound(sound, range, volume, pitch, loop);
		}

		std::shared_ptr<Speaker> EntityScriptBindingEmit4(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume, float pitch)
		{
			return entity.EmitSound(sound, range, volume, pitch);
		}

		std::shared_ptr<Speaker> EntityScriptBindingEmit3(Entity& entity, std::shared_ptr<Sound> sound, float range, float volume)
		{
			return entity.EmitSound(sound, range, volume);
		}

		std::shared_ptr<Speaker> EntityScriptBindingEmit2(Entity& entity, std::shared_ptr<Sound> sound, float range)
		{
			return entity.EmitSound(sound, range);
		}

		std::shared_ptr<Speaker> EntityScriptBindingEmit1(Entity& entity, std::shared_ptr<Sound> sound)
		{
			return entity.EmitSound(sound);
		}
	}

	void BindEntityScripts(lua_State* L)
	{
		// The script face every entity kind shares; the kinds name it as their base.
		Usertype<Entity> type(L, "EntityClass");
		type.Base<Object>();
		type.Method<&EntityScriptBindingAddComponent>("AddComponent");
		type.Method<&EntityScriptBindingConnect>("Connect");
		type.Method<&EntityScriptBindingFireOutputs>("FireOutputs");
		type.Method<&Entity::SetInput>("SetInput");
		type.Method<&Entity::GetAirborne>("GetAirborne");
		// One name for three forms: an agent, a model with a bone, or a model with a string. The
		// last two differ only in the type of their second argument.
		type.Method<&EntityScriptBindingAttachAgent, &EntityScriptBindingAttachBone, &EntityScriptBindingAttachBoneName>("Attach");
		type.Method<&Entity::Detach>("Detach");
		// A function pointer carries no default arguments, so each argument count from one to six
		// needs a wrapper of its own.
		type.Method<&EntityScriptBindingEmit1, &EntityScriptBindingEmit2, &EntityScriptBindingEmit3, &EntityScriptBindingEmit4, &EntityScriptBindingEmit5,
			&EntityScriptBindingEmit6>("EmitSound");
		Connection::BindClass(L);
		SetGlobalFunction(L, ScriptingMessages::AttachFunction, &EntityScriptBindingAttach);
	}
}
