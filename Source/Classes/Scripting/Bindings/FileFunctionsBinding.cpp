/*
 * Gives scripts the directory and file queries, and lets CreateDir be called with the path alone,
 * in which case its second argument is false.
 */
#include "Bindings.h"

#include "../../Files/FileSystem.h"
#include "../../Files/Path.h"
#include "../ScriptBinding.h"

namespace Orvex::Script
{
	namespace
	{
		bool CreateDirectory(const WString& path)
		{
			return CreateDir(path, false);
		}
	}

	void BindFileFunctions(lua_State* L)
	{
		SetFunction<&CurrentDir>(L, "CurrentDir");
		SetFunction<&AppDir>(L, "AppDir");
		SetFunction<&CreateDirectory, &CreateDir>(L, "CreateDir");
		SetFunction<&FileType>(L, "FileType");
		SetFunction<&FileTime>(L, "FileTime");
	}
}
