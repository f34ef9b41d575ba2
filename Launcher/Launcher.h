#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ClientSettings.h"
#include "Classes/Core/String.h"
#include "FileService.h"
#include "LauncherSettings.h"
#include "UserData.h"
#include "WebClient.h"

namespace Orvex
{
	class Display;
	class Interface;
	class Object;
	class Panel;
	class Plugin;
	class Window;
	struct Event;
}

namespace Orvex::Hub
{
	class CommunityPanel;
	class DownloadsPanel;
	class InstallPanel;
	class LearnPanel;
	class LoginPanel;
	class ProjectsPanel;
	class SettingsPanel;
	class SidePanel;

	// The launcher's run and the objects its pages share. main makes one, and Run owns the whole
	// run on the main thread: the version check, a single launcher per desktop, the files, the
	// window with its page frame, and the event loop until the window closes. Pages reach
	// everything here through the reference they are made with.
	//
	// Page frame (pixels before the interface's scale; h and W the root's height and width):
	//   sign-in form      0, 0, 300, h            root   visible (hidden while signing in)
	//   background panel  300, 0, W - 300, h      root   visible, "background.jpg" covering it
	//   side navigation   0, 0, 240, h            root   hidden until signed in
	//   content area      260, 0, client size     root   hidden until signed in; its children
	//                     are the pages in build order: 0 projects, 1 updates, 2 community,
	//                     3 learn, 4 settings; one shown at a time
	//   shade panel       0, 0, W, h              root   hidden; holds dialogs, a click on it
	//                     (not on a dialog) hides it
	// Frame panels follow the window on every side.
	class Launcher
	{
	public:
		// Compared with the versions the web service still supports; shown by the navigation.
		static constexpr char ClientVersion[] = "1.01";

		// Where the web services are and the keys used with them (Orvex.json's "launcher").
		LauncherSettings launchersettings;
		ClientSettings clientsettings;
		UserData userdata;
		WebClient webclient;
		// The engine file service below the app-data endpoint, with the settings' time-outs.
		FileService fileservice;
		// The channel the updates page falls back to; from the application information.
		String defaultchannel;

		// The texture reader for the pages' pictures; start-up goes on without it.
		std::shared_ptr<Plugin> textureplugin;
		std::vector<std::shared_ptr<Display>> displays;
		std::shared_ptr<Window> window;
		std::shared_ptr<Interface> ui;
		std::shared_ptr<Panel> background;
		std::shared_ptr<Panel> content;
		std::shared_ptr<Panel> shade;

		// One of each, made in this order before any widget exists.
		std::shared_ptr<ProjectsPanel> projectspanel;
		std::shared_ptr<SidePanel> sidepanel;
		std::shared_ptr<LearnPanel> learnpanel;
		std::shared_ptr<CommunityPanel> communitypanel;
		std::shared_ptr<SettingsPanel> settingspanel;
		std::shared_ptr<InstallPanel> installpanel;
		std::shared_ptr<DownloadsPanel> downloadspanel;
		std::shared_ptr<LoginPanel> loginpanel;

		// The launcher settings from the engine's settings file.
		Launcher();
		explicit Launcher(const LauncherSettings& settings);
		~Launcher();
		Launcher(const Launcher&) = delete;
		Launcher& operator=(const Launcher&) = delete;

		// The process's exit code: 0 after the loop or for an unsupported version, 1 when
		// another launcher runs (it is brought to the front), -1 without a display.
		int Run();

		// Start-up up to the shown window, on the display backend in place (X11 when a
		// display opens). False when the run ends there, with the exit code.
		bool Start(int& exitcode);
		// The loop's reaction to one event taken from the queue; false when the loop ends.
		bool Dispatch(const Event& event);
		// The end of a run: hides the window and writes the settings and the user data.
		void Finish();
		// Back to the sign-in form: the running update stops, the stored token goes, and the
		// form shows the account's name with the password to type again.
		void SignOut();

		// Whether the web site can be reached: a network other than loopback is up, or the site
		// lies on this machine and loopback is up.
		bool IsOnline() const;
		// The same test for a site address, callable from any thread.
		static bool IsOnline(const String& website);
		// Reads the application information reply: takes its default channel, and answers
		// false only when it lists the supported versions and this one is not among them.
		bool ApplyAppInfo(const String& reply);

		// The display-scale listener: extra is the interface. Rescales it and takes the window
		// rectangle the desktop suggests.
		static bool OnScaleChanged(const Event& event, std::shared_ptr<Object> extra);
	};
}
