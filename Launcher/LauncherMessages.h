#pragma once

// Texts the launcher prints or shows, each kept once here.

namespace Orvex::Hub::LauncherMessages
{
	// User data
	inline constexpr char LoadUserDataFailed[] = "Error: Failed to load user data.";
	inline constexpr char16_t SaveUserDataFailed[] = u"Failed to save user data.";
	inline constexpr char16_t ErrorCaption[] = u"Error";
	// Start-up could not make the launcher's own folder the working folder.
	inline constexpr char AppDirFailed[] = "Error: Failed to change to the launcher's folder.";

	// Community web client. The first is followed by the library's text and a line feed.
	inline constexpr char RequestFailed[] = "curl_easy_perform() failed: ";
	// Followed by the service's message.
	inline constexpr char ErrorPrefix[] = "Error: ";

	// Mod installer: a download that would unpack to more than the disk should take. Each is
	// followed by the archive's path in double quotes and a full stop.
	inline constexpr char ModArchiveTooManyEntries[] = "Error: Too many entries to unpack in mod archive ";
	inline constexpr char ModArchiveTooLarge[] = "Error: Mod archive unpacks to more than allowed: ";
	inline constexpr char ModArchiveNoSpace[] = "Error: Not enough free disk space to unpack mod archive ";

	// Start-up. The title names the main window, finds a running launcher and captions the
	// unsupported-version box.
	inline constexpr char16_t ClientTitle[] = u"Orvex Client";
	inline constexpr char16_t UnsupportedVersion[] = u"This client version is no longer supported. Please download a newer version.";
	inline constexpr char16_t WebClientFailed[] = u"CURL failed to initialze.";

	// Projects page and project creation. The printed lines are followed by the names involved,
	// each in double quotes, and a full stop.
	inline constexpr char16_t NotInstalled[] = u"Application is not installed.";
	inline constexpr char16_t ProjectExists[] = u"A project already exists in this location.";
	inline constexpr char16_t CreateProjectFailed[] = u"Failed to create new project.";
	inline constexpr char16_t CreateFolderFailed[] = u"Error: Failed to create folder ";
	inline constexpr char16_t TemplateWriteFailed[] = u"Error: Failed to read file ";
	inline constexpr char16_t TemplateCopyFailed[] = u"Error: Failed to copy ";
	// Followed by the project file's path in double quotes.
	inline constexpr char16_t OutsideProject[] = u"Error: Not updating a file that leads out of the project: ";
	inline constexpr char16_t ProjectsTitle[] = u"Projects";
	inline constexpr char16_t CreateAction[] = u"Create";
	inline constexpr char16_t ImportAction[] = u"Import";
	inline constexpr char16_t NoProjects[] = u"No recent projects";
	inline constexpr char16_t RemoveProjectCaption[] = u"Remove Project";
	// Followed by the title in double quotes and "?".
	inline constexpr char16_t RemoveProjectQuestion[] = u"Are you sure you want to remove the project ";
	// "Project " + the path in double quotes + " is missing."
	inline constexpr char16_t ProjectMissing[] = u"Project ";
	inline constexpr char16_t ProjectMissingEnd[] = u" is missing.";
	inline constexpr char16_t ImportProjectTitle[] = u"Import Project";
	inline constexpr char16_t DefaultProjectsFolder[] = u"/Orvex/Projects";
	inline constexpr char16_t NewProjectName[] = u"New Project";
	inline constexpr char16_t CreateProjectTitle[] = u"Create new project";
	inline constexpr char16_t NameCaption[] = u"Name:";
	inline constexpr char16_t LocationCaption[] = u"Location:";
	inline constexpr char16_t BrowseAction[] = u"...";
	inline constexpr char16_t SubfolderOption[] = u"Create subfolder";
	inline constexpr char16_t BackAction[] = u"Back";
	inline constexpr char16_t NextAction[] = u"Next";
	inline constexpr char16_t ProjectLocationTitle[] = u"Project Location";

	// Updates page
	inline constexpr char16_t UpdatesTitle[] = u"Updates";
	inline constexpr char16_t InstallPathCaption[] = u"Install path:";
	inline constexpr char16_t ChannelCaption[] = u"Channel:";
	inline constexpr char16_t InstallAction[] = u"Install";
	inline constexpr char16_t CancelAction[] = u"Cancel";
	inline constexpr char16_t UpdateAction[] = u"Update";
	inline constexpr char16_t UninstallAction[] = u"Uninstall";
	inline constexpr char16_t UpToDate[] = u"Application is up to date";
	inline constexpr char16_t UpdateAvailable[] = u"An update is available";
	inline constexpr char16_t VersionsUnreadable[] = u"The list of versions could not be read. It is asked for again shortly.";

	// Sign-in failures, shown in a box with the caption.
	inline constexpr char16_t NoConnection[] = u"No Internet connection.";
	inline constexpr char16_t AuthenticationFailed[] = u"Authentication failed.";
	// No answer, a broken connection or an unreadable reply: the credentials were never judged.
	inline constexpr char16_t SiteUnreachable[] = u"The sign-in site could not be reached. Please check your connection and try again.";
	inline constexpr char16_t UserInfoFailed[] = u"Failed to retrieve user info.";
	inline constexpr char16_t ConnectionErrorCaption[] = u"Connection Error";

	// Settings page
	inline constexpr char16_t SettingsTitle[] = u"Settings";
	inline constexpr char16_t AnalyticsOption[] = u"Allow usage analytics";
	inline constexpr char16_t ManualScriptsOption[] = u"Run install scripts manually";
	inline constexpr char16_t DiffCommandCaption[] = u"Diff command:";
	inline constexpr char16_t ExtensionsCaption[] = u"Text file extensions:";
	inline constexpr char16_t RecopyCaption[] = u"Template files to re-copy when importing a project:";
	inline constexpr char16_t RecopyFiles[] = u"PropertySheet.props, Shaders/Compile Shaders.bat";
	inline constexpr char16_t NeverCopyCaption[] = u"Files that are never updated:";
	inline constexpr char16_t SignOutAction[] = u"Sign out";
	inline constexpr char16_t SignOutQuestion[] = u"Sign out of your account?";
	inline constexpr char16_t DefaultDiffCommand[] = u"code --diff \"$TEMPLATEFILE\" \"$PROJECTFILE\"";

	// Mods page. The install and uninstall buttons read as the updates page's.
	inline constexpr char16_t ModsTitle[] = u"Mods";
	inline constexpr char16_t MostRecent[] = u"Most Recent";
	inline constexpr char16_t HighestRated[] = u"Highest Rated";
	inline constexpr char16_t DownloadAction[] = u"Download";
	inline constexpr char16_t PlayAction[] = u"Play";
	inline constexpr char16_t ModInstallFailed[] = u"Mod failed to install.";
	inline constexpr char16_t UninstallModFailed[] = u"Failed to uninstall mod. Please remove files manually or reinstall the game.";
	inline constexpr char16_t DependenciesMissing[] = u"This mod requires additional files to be installed before it can be run.";
	inline constexpr char16_t DependenciesCaption[] = u"Additional Dependencies";

	// Community and learn pages
	inline constexpr char16_t CommunityTitle[] = u"Community";
	inline constexpr char16_t LearnTitle[] = u"Learn";
	inline constexpr char16_t ForumsTile[] = u"Forums";
	inline constexpr char16_t BlogsTile[] = u"Blogs";
	inline constexpr char16_t GalleryTile[] = u"Gallery";
	inline constexpr char16_t VideosTile[] = u"Videos";
	inline constexpr char16_t IntroductionTile[] = u"Introduction";
	inline constexpr char16_t EntitiesTile[] = u"Entities";
	inline constexpr char16_t EcsTile[] = u"Entity Component System";
	inline constexpr char16_t PluginsTile[] = u"Plugins";

	// Update worker, completion and removal
	inline constexpr char16_t Downloading[] = u"Downloading...";
	inline constexpr char16_t FileInfoFailed[] = u"Failed to retrieve file info.";
	// Followed by the folder in double quotes and a full stop.
	inline constexpr char16_t CreateDirFailed[] = u"Failed create directory ";
	// Followed by the path in double quotes.
	inline constexpr char16_t CreateFileFailed[] = u"Failed to create file ";
	// Followed by the file's name in double quotes.
	inline constexpr char16_t DownloadFailed[] = u"Failed to download file ";
	inline constexpr char16_t UpdateCanceled[] = u"Update canceled.";
	inline constexpr char16_t UpdateFailed[] = u"Update failed.";
	inline constexpr char16_t InstallFailed[] = u"Installation failed.";
	inline constexpr char16_t NoUninstallInfo[] = u"Uninstall info was not found for this application. Please manually delete its folder and shortcut.";
	inline constexpr char16_t TempFolderFailed[] = u"Failed to create temporary folder.";
	inline constexpr char16_t RemoveScriptFailed[] = u"Failed to create uninstall script.";
	// "Illegal character "c" detected in uninstall file(entry)".
	inline constexpr char16_t IllegalCharacter[] = u"Illegal character ";
	inline constexpr char16_t IllegalCharacterIn[] = u" detected in uninstall file(";
	inline constexpr char PatchReadme[] = "Run \"patch.sh\" as administrator to complete the installation. You should leave the contents of this folder as-is to minimize redundant downloads.";
	inline constexpr char RemoveReadme[] = "Run \"remove.sh\" as administrator to uninstall the installation. It's safe to delete this folder when you are done uninstalling the program.";
	inline constexpr char PkexecMissing[] = "Error: pkexec is not installed: the install folder is not writable and the script cannot be run with raised rights.";

	// Project update from templates (the "Sync Project" page)
	inline constexpr char16_t SyncProjectTitle[] = u"Sync Project";
	inline constexpr char16_t DiffAction[] = u"Diff";
	inline constexpr char16_t OKAction[] = u"OK";
	inline constexpr char16_t TemplateFileMissing[] = u"Could not locate template file.";
	inline constexpr char16_t UpdateProjectFailed[] = u"Failed to update project.";
	// Followed by the folder's absolute path in double quotes.
	inline constexpr char16_t CreateDirectoryFailed[] = u"Error: Failed to create directory ";
	// "Error: Failed to copy backup file "file" to "backup"".
	inline constexpr char16_t BackupCopyFailed[] = u"Error: Failed to copy backup file ";
	inline constexpr char16_t BackupCopyTo[] = u" to ";
}
