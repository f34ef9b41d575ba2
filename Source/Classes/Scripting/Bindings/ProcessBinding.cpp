/*
 * Gives Lua the process class with Close and Wait, and CreateProcess, whose path-only form passes
 * an empty argument string. The class also has a default constructor, apart from CreateProcess.
 */
#include "../../Files/Process.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Process> CreateWithoutArguments(const WString& path)
		{
			return CreateProcess(path, WString());
		}

		std::shared_ptr<Process> CreateWithArguments(const WString& path, const WString& arguments)
		{
			return CreateProcess(path, arguments);
		}
	}

	void Process::BindClass(lua_State* L)
	{
		Script::Usertype<Process> type(L, "ProcessClass");
		type.Base<Object>();
		type.Constructors<Process()>();
		type.Method<&Process::Close>("Close");
		type.Method<&Process::Wait>("Wait");
		Script::SetFunction<&CreateWithoutArguments, &CreateWithArguments>(L, "CreateProcess");
	}
}
