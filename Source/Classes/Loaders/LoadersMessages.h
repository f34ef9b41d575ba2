#pragma once

// Texts the loaders and plug-ins print, each kept once here. Paths follow in double quotes where
// a text ends with one.

namespace Orvex::LoadersMessages
{
	// An exception stopped at a loader's boundary: this, then its text.
	inline constexpr char16_t ErrorPrefix[] = u"Error: ";

	// Plug-ins
	inline constexpr char16_t LoadingPlugin[] = u"Loading plugin \"";
	// Followed by the shown path and "\".".
	inline constexpr char16_t UnloadingPlugin[] = u"Unloading plugin \"";
	inline constexpr char16_t CannotReload[] = u"Error: Plugins cannot be reloaded.";
	inline constexpr char16_t FolderDoesNotExist[] = u"Folder does not exist.";
	// Followed by the path, "\" (error ", the system's reason and ")".
	inline constexpr char16_t SystemLoadFailed[] = u"Failed to load plugin \"";
	// Followed by the path and "\".".
	inline constexpr char16_t FailedToLoadLibrary[] = u"Error: Failed to load library \"";
	inline constexpr char16_t ReadStreamMissing[] = u"Error: Required plugin function ReadStream is missing.";
	inline constexpr char16_t FreePackageMissing[] = u"Error: Required plugin function FreePackage is missing.";
	inline constexpr char16_t InfoFunctionMissing[] = u"Error: Plugin info function not found.";
	inline constexpr char16_t InvalidPluginInfo[] = u"Warning: Invalid plugin information.";
	// Followed by the path and "\"".
	inline constexpr char16_t FailedToLoadPlugin[] = u"Error: Failed to load plugin \"";
}
