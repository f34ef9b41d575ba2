#include "Launcher.h"

#include <nlohmann/json.hpp>

#include "Classes/Core/GameEngine.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/Download.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/System.h"
#include "Classes/Files/WebCache.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/TextField.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Window/Display.h"
#include "Classes/Window/Event.h"
#include "Classes/Window/Window.h"
#include "CommunityPanel.h"
#include "DownloadsPanel.h"
#include "InstallPanel.h"
#include "LauncherMessages.h"
#include "LearnPanel.h"
#include "LoginPanel.h"
#include "Platform/Display.h"
#include "Platform/HeadlessDisplay.h"
#include "Platform/Http.h"
#include "ProjectsPanel.h"
#include "SettingsPanel.h"
#include "SidePanel.h"

namespace Orvex::Hub
{
	namespace
	{
		// Title bar, resizable, hidden until the page frame is built, centred on the display.
		constexpr int32_t WindowStyle = WINDOW_TITLEBAR | WINDOW_RESIZABLE | WINDOW_HIDDEN | WINDOW_CENTER;
		constexpr int32_t WindowWidth = 960;
		constexpr int32_t WindowHeight = 600;
		constexpr int32_t FormWidth = 300;
		constexpr int32_t NavigationWidth = 240;
		constexpr int32_t ContentLeft = 260;
		const Vec4 Dark(0.12f, 0.12f, 0.12f, 1.0f);
		// The window waits on the application information: a site that takes the connection
		// and never answers may hold it back this long at most.
		constexpr long AppInfoSeconds = 5;

		// The host of an http or https address: "[::1]" gives "::1".
		std::string HostOf(const std::string& address)
		{
			const std::size_t scheme = address.find("://");
			if (scheme == std::string::npos) return std::string();
			std::string rest = address.substr(scheme + 3);
			rest = rest.substr(0, rest.find_first_of("/?#"));
			const std::size_t at = rest.rfind('@');
			if (at != std::string::npos) rest = rest.substr(at + 1);
			if (!rest.empty() && rest.front() == '[') return rest.substr(1, rest.find(']') - 1);
			return rest.substr(0, rest.find(':'));
		}

		bool IsLoopbackHost(const std::string& host)
		{
			return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
		}

		// X11 when a display opens. Without one the launcher has no desktop to show on: an empty
		// headless desktop makes start-up end at the display check.
		void ChooseDisplayBackend()
		{
			Core::GameEngine* engine = GetGameEngine();
			if (engine->HasDisplayBackend()) return;
			if (auto x11 = Platform::CreateX11DisplayBackend())
			{
				engine->SetDisplayBackend(std::move(x11));
				return;
			}
			auto none = Platform::CreateHeadlessDisplayBackend();
			none->SetMonitors({});
			engine->SetDisplayBackend(std::move(none));
		}
	}

	Launcher::Launcher() : Launcher(LoadLauncherSettings(GetGameEngine()->GetSettings())) {}

	Launcher::Launcher(const LauncherSettings& settings) : launchersettings(settings), userdata(settings.userdatakey), fileservice(settings) {}

	Launcher::~Launcher()
	{
		// The listener table keeps the pages for the rest of the process, and each refers back
		// to this launcher: they must not react once it is gone (a test starts several).
		const std::shared_ptr<UIElement> pages[] = {projectspanel, sidepanel, learnpanel, communitypanel, settingspanel, installpanel, downloadspanel, loginpanel};
		for (const auto& page : pages)
		{
			if (page) page->listening = false;
		}
	}

	bool Launcher::IsOnline() const
	{
		return IsOnline(launchersettings.website);
	}

	bool Launcher::IsOnline(const String& website)
	{
		if (Orvex::IsOnline()) return true;
		return IsLoopbackHost(HostOf(website)) && Platform::IsLoopbackUp();
	}

	bool Launcher::ApplyAppInfo(const String& reply)
	{
		const nlohmann::json document = ParseJson(reply);
		if (!document.is_object()) return true;
		const auto info = document.find("appInfo");
		if (info == document.end() || !info->is_object()) return true;
		const auto channel = info->find("defaultChannel");
		if (channel != info->end() && channel->is_string()) defaultchannel = channel->get<std::string>();
		const auto versions = info->find("clientVersions");
		if (versions == info->end() || !versions->is_array()) return true;
		for (const auto& version : *versions)
		{
			// Byte for byte: "1.01 " and the number 1.01 are other versions.
			if (version.is_string() && version.get_ref<const std::string&>() == ClientVersion) return true;
		}
		return false;
	}

	bool Launcher::Start(int& exitcode)
	{
		exitcode = 0;
		const WString title(LauncherMessages::ClientTitle);

		// The site's pictures (account photos) come through the web cache: it trusts what the
		// launcher's requests trust.
		Core::SetWebCacheCertificates(launchersettings.cabundle);

		Platform::HttpLimits appinfolimits;
		appinfolimits.connectseconds = AppInfoSeconds;
		appinfolimits.stallseconds = AppInfoSeconds;
		appinfolimits.totalseconds = AppInfoSeconds;
		appinfolimits.cabundle = launchersettings.cabundle;
		std::string appinfo;
		if (IsOnline() && Platform::HttpFetch(launchersettings.AppDataEndpoint() + String("appinfo.json"), appinfo, appinfolimits) && !ApplyAppInfo(String(std::move(appinfo))))
		{
			Notify(WString(LauncherMessages::UnsupportedVersion), title, true);
			return false;
		}

		// One launcher per desktop: the running one comes to the front instead.
		if (GetDisplayBackend().ActivateWindowByTitle(Utf16ToUtf8(title)))
		{
			exitcode = 1;
			return false;
		}

		textureplugin = LoadPlugin(u"Plugins/FITextureLoader", 0);

		projectspanel = std::make_shared<ProjectsPanel>(*this);
		sidepanel = std::make_shared<SidePanel>(*this);
		learnpanel = std::make_shared<LearnPanel>(*this);
		communitypanel = std::make_shared<CommunityPanel>(*this);
		settingspanel = std::make_shared<SettingsPanel>(*this);
		installpanel = std::make_shared<InstallPanel>(*this);
		downloadspanel = std::make_shared<DownloadsPanel>(*this);

		clientsettings.Load();
		// A first start has no user data yet, which is nothing to report; a file that is there and
		// cannot be used is.
		const bool hasuserdata = FileType(UserData::GetFilePath()) != FILETYPE_NONE;
		if (!userdata.Load() && hasuserdata) Print(LauncherMessages::LoadUserDataFailed);

		displays = GetDisplays();
		if (displays.empty())
		{
			exitcode = -1;
			return false;
		}

		if (!webclient.Init(launchersettings.CommunityAddress(), launchersettings.oauthclientid, launchersettings))
		{
			Notify(WString(LauncherMessages::WebClientFailed), WString(LauncherMessages::ErrorCaption), true);
		}

		window = CreateWindow(title, 0, 0, WindowWidth, WindowHeight, displays.front(), WindowStyle);
		if (!window)
		{
			exitcode = -1;
			return false;
		}
		window->SetMinSize(window->GetSize().x, window->GetSize().y);
		GetDisplayBackend().SetDarkFrame(window->GetHandle(), true);

		ui = CreateInterface(window);
		ui->root->SetColor(Dark, 0);
		const iVec2 rootsize = ui->root->GetSize();

		loginpanel = std::make_shared<LoginPanel>(*this);
		loginpanel->Build(0, 0, FormWidth, rootsize.y, ui->root);

		background = CreatePanel(FormWidth, 0, rootsize.x - FormWidth, rootsize.y, ui->root);
		background->SetLayout(1, 1, 1, 1);
		background->SetColor(0, 0, 0, 1);
		// Scaled to cover the panel, centred; without the picture the panel stays black.
		background->SetPixmap(LoadPixmap(u"background.jpg"), 2);

		sidepanel->Build(0, 0, NavigationWidth, rootsize.y, ui->root);

		const iVec2 client = window->ClientSize();
		content = CreatePanel(ContentLeft, 0, client.x - ContentLeft, client.y, ui->root);
		content->SetLayout(1, 1, 1, 1);
		content->SetColor(Dark, 0);
		content->SetHidden(true);

		// Build order is the content area's child order, which the navigation relies on.
		const iVec2 area = content->GetSize();
		projectspanel->Build(0, 0, area.x, area.y, content);
		installpanel->Build(0, 0, area.x, area.y, content);
		communitypanel->Build(0, 0, area.x, area.y, content);
		learnpanel->Build(0, 0, area.x, area.y, content);
		settingspanel->Build(0, 0, area.x, area.y, content);
		projectspanel->RebuildList();

		const float scale = displays.front()->GetScale();
		if (scale != 1.0f)
		{
			ui->SetScale(scale);
			const iVec2 outer = window->GetSize();
			const int32_t width = static_cast<int32_t>(outer.x * scale);
			const int32_t height = static_cast<int32_t>(outer.y * scale);
			const iVec2 screen = displays.front()->GetSize();
			window->SetShape((screen.x - width) / 2, (screen.y - height) / 2, width, height);
			window->SetMinSize(static_cast<int32_t>(width * 0.75f), static_cast<int32_t>(height * 0.75f));
		}
		ListenEvent(EVENT_WINDOWDPICHANGED, window, &Launcher::OnScaleChanged, ui);

		// A stored token signs in again at once; the window opens on the busy overlay.
		const nlohmann::json& account = userdata.Get();
		if (account.is_object() && account.contains("authenticationToken") && account["authenticationToken"].is_string() && IsOnline())
		{
			loginpanel->StartLogin();
		}

		const iVec2 full = ui->root->GetSize();
		shade = CreatePanel(0, 0, full.x, full.y, ui->root);
		shade->SetLayout(1, 1, 1, 1);
		shade->SetColor(0, 0, 0, 0);
		shade->SetHidden(true);

		window->SetHidden(false);
		window->Activate();
		if (loginpanel->panel && !loginpanel->panel->GetHidden(true)) loginpanel->usernameField->Activate();
		return true;
	}

	bool Launcher::Dispatch(const Event& event)
	{
		switch (event.id)
		{
		case EVENT_WINDOWCLOSE:
			// Listeners see the quit first (the updates page stops its work on it).
			if (event.source == window) EmitEvent(EVENT_QUIT);
			break;
		case EVENT_QUIT:
			return false;
		case EVENT_MOUSEDOWN:
			if (shade && event.source == shade) shade->SetHidden(true);
			break;
		case EVENT_WIDGETACTION:
			if (settingspanel && settingspanel->signOutButton && event.source == settingspanel->signOutButton &&
				Confirm(WString(LauncherMessages::SignOutQuestion), WString(LauncherMessages::SignOutAction), false))
			{
				SignOut();
			}
			break;
		default:
			break;
		}
		return true;
	}

	void Launcher::SignOut()
	{
		if (installpanel)
		{
			// The page's own Cancel, so its view does not stay on a progress bar that no longer
			// moves; then the stop itself, which also covers a job the view does not show.
			if (installpanel->job && installpanel->cancelButton && !installpanel->cancelButton->GetHidden())
			{
				EmitEvent(EVENT_WIDGETACTION, installpanel->cancelButton);
			}
			installpanel->CancelUpdate();
		}

		nlohmann::json& account = userdata.Get();
		if (account.is_object()) account.erase("authenticationToken");
		userdata.Save();

		if (loginpanel && loginpanel->usernameField && loginpanel->passwordField)
		{
			const WString name = sidepanel && sidepanel->nameLabel ? sidepanel->nameLabel->GetText() : WString();
			// Set directly, without a text-change event: the Log in button keeps its state.
			loginpanel->usernameField->SetText(name.Trim().Lower());
			loginpanel->usernameField->SelectText(0, 0);
			loginpanel->passwordField->SetText(WString());
		}
		if (loginpanel && loginpanel->panel) loginpanel->panel->SetHidden(false);
		if (background) background->SetHidden(false);
		if (sidepanel && sidepanel->panel) sidepanel->panel->SetHidden(true);
		if (content) content->SetHidden(true);
		if (loginpanel && loginpanel->passwordField) loginpanel->passwordField->Activate();
	}

	void Launcher::Finish()
	{
		if (window) window->SetHidden(true);
		clientsettings.Save();
		userdata.Save();
	}

	int Launcher::Run()
	{
		// The engine folder is the launcher's own: its pictures, plug-in and the engine it
		// installs and removes live there, wherever the desktop or a terminal started it.
		if (const WString folder = AppDir(); !folder.empty() && !ChangeDir(folder)) Print(LauncherMessages::AppDirFailed);
		ChooseDisplayBackend();
		int exitcode = 0;
		if (!Start(exitcode)) return exitcode;
		// WaitEvent sleeps in the pump until the desktop, a timer or a worker has something.
		while (Dispatch(WaitEvent()))
		{
		}
		Finish();
		ui.reset();
		displays.clear();
		textureplugin.reset();
		return 0;
	}

	bool Launcher::OnScaleChanged(const Event& event, std::shared_ptr<Object> extra)
	{
		const auto ui = std::dynamic_pointer_cast<Interface>(extra);
		const auto window = std::dynamic_pointer_cast<Window>(event.source);
		if (ui) ui->SetScale(float(event.data) * 0.01f);
		if (window) window->SetShape(event.position.x, event.position.y, event.size.x, event.size.y);
		return true;
	}
}
