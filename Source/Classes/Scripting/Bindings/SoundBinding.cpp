/*
 * Gives Lua sounds and speakers through two binders, one for each class, that can run separately.
 * LoadSound and CreateSpeaker each have a shorter form for a script that leaves out the flags or
 * the sound. The speaker's binder is a class member in the outer namespace, so it reaches the
 * helpers here through the Script prefix.
 */
#include <lua.hpp>

#include "../../Assets/Sound.h"
#include "../../Assets/Speaker.h"
#include "../../Files/LoadFlags.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		std::shared_ptr<Sound> LoadSoundScript(const WString& path)
		{
			return LoadSound(path, LOAD_DEFAULT);
		}

		std::shared_ptr<Sound> LoadSoundWithFlags(const WString& path, int32_t flags)
		{
			return LoadSound(path, flags);
		}

		std::shared_ptr<Sound> CopySoundScript(Sound& sound)
		{
			// The cast is not checked at run time: it holds as long as copying a Sound yields a
			// Sound.
			return std::static_pointer_cast<Sound>(sound.Copy());
		}

		std::shared_ptr<Speaker> CreateSpeakerScript()
		{
			return CreateSpeaker();
		}

		std::shared_ptr<Speaker> CreateSpeakerWithSound(std::shared_ptr<Sound> sound)
		{
			// The pointer came by value, so it is moved on and its reference count is not raised
			// again.
			return CreateSpeaker(std::move(sound));
		}

		void SoundBindingConstant(lua_State* L, const char* name, int32_t value)
		{
			// lua_setglobal pops the pushed number, so the stack is left as it was.
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}
	}

	void BindSound(lua_State* L)
	{
		// Sounds come only from files: the type has no constructor of its own.
		Usertype<Sound> sound(L, "Sound");
		// Object is the one base named for a sound here, and Speaker names the same one.
		sound.Base<Object>();
		sound.Method<&CopySoundScript>("Copy");
		sound.Method<&Sound::Play>("Play");
		sound.Method<&Sound::Length>("Length");
		SetFunction<&LoadSoundWithFlags, &LoadSoundScript>(L, "LoadSound");
	}
}

namespace Orvex
{
	void Speaker::BindClass(lua_State* L)
	{
		Script::Usertype<Speaker> speaker(L, "Speaker");
		speaker.Base<Object>();
		speaker.Method<&Speaker::Copy>("Copy");
		speaker.Method<&Speaker::Stop>("Stop");
		speaker.Method<&Speaker::Resume>("Resume");
		speaker.Method<&Speaker::Pause>("Pause");
		speaker.Method<&Speaker::SetRange>("SetRange");
		speaker.Method<&Speaker::Play>("Play");
		speaker.Method<&Speaker::GetState>("GetState");
		speaker.Method<&Speaker::SetLooping>("SetLooping");
		speaker.Method<&Speaker::SetPitch>("SetPitch");
		speaker.Method<&Speaker::SetVolume>("SetVolume");
		speaker.Method<&Speaker::SetPosition>("SetPosition");
		speaker.Method<&Speaker::SetSound>("SetSound");
		Script::SetFunction<&Script::CreateSpeakerWithSound, &Script::CreateSpeakerScript>(L, "CreateSpeaker");
		// The state names become plain Lua globals with their C++ values, so scripts need not
		// write the numbers themselves.
		Script::SoundBindingConstant(L, "SPEAKER_STOPPED", SPEAKER_STOPPED);
		Script::SoundBindingConstant(L, "SPEAKER_PLAYING", SPEAKER_PLAYING);
		Script::SoundBindingConstant(L, "SPEAKER_PAUSED", SPEAKER_PAUSED);
	}
}
