/*
 * Gives Lua the stream class together with the functions that open files, list a folder and take
 * paths apart. Wrappers stand where an argument is fixed for scripts; the other functions are
 * bound directly.
 */
#include "../../Files/File.h"
#include "../../Files/FileSystem.h"
#include "../../Files/Path.h"
#include "../../Files/Stream.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Stream> ReadFileAt(const WString& path)
		{
			// Scripts pass no load flags for ReadFile.
			return ReadFile(path, LOAD_DEFAULT);
		}

		// Names cross as UTF-8 like every other script text, so each one opens again as listed.
		std::vector<WString> LoadDirNames(const WString& path)
		{
			// Both flags are set, so files and folders come back in one list.
			return LoadDir(path, LOADDIR_FILES | LOADDIR_DIRS);
		}
	}

	void Stream::BindClass(lua_State* L)
	{
		Script::Usertype<Stream> type(L, "Stream");
		type.Base<Object>();
		type.Constructors<Stream()>();
		type.Method<&Stream::ReadInt>("ReadInt");
		type.Method<&Stream::ReadFloat>("ReadFloat");
		type.Method<&Stream::WriteInt>("WriteInt");
		type.Method<&Stream::WriteFloat>("WriteFloat");
		type.Method<&Stream::Eof>("Eof");
		type.Method<&Stream::GetSize>("GetSize");
		type.Method<&Stream::Seek>("Seek");
		type.Method<&Stream::Close>("Close");

		// The cast picks the String overload, since the address of an overloaded function is
		// ambiguous without a target type.
		Script::SetFunction<static_cast<String (*)(const String&)>(&ExtractExt)>(L, "ExtractExt");
		Script::SetFunction<static_cast<String (*)(const String&)>(&StripExt)>(L, "StripExt");
		Script::SetFunction<static_cast<String (*)(const String&)>(&StripDir)>(L, "StripDir");
		Script::SetFunction<&WriteFile>(L, "WriteFile");
		Script::SetFunction<&ReadFileAt>(L, "ReadFile");
		Script::SetFunction<&OpenFile>(L, "OpenFile");
		Script::SetFunction<&LoadDirNames>(L, "LoadDir");
	}
}
