#include "InstallPanel.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <nlohmann/json.hpp>

#include "Classes/Core/Mutex.h"
#include "Classes/Core/Thread.h"
#include "Classes/Core/Timer.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/System.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/ComboBox.h"
#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/ProgressBar.h"
#include "Classes/Window/Event.h"
#include "Classes/Window/Window.h"
#include "Launcher.h"
#include "LauncherMessages.h"
#include "ProjectsPanel.h"
#include "SidePanel.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr int32_t CheckInterval = 3000;
		constexpr int32_t PollInterval = 60000;
		// However often the version timer ticks, polls start at least this far apart.
		constexpr uint64_t PollSpacing = 3000;
		// How long closing the window waits for a cancelled update to stop.
		constexpr int32_t QuitWait = 5000;
		constexpr float InstallTitleScale = 1.8f;

		std::shared_ptr<Widget> MakeChannelBox(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
		{
			return CreateComboBox(x, y, width, height, std::move(parent));
		}

		// A client setting, or null when the settings hold no such key.
		const nlohmann::json& InstallSetting(ClientSettings& settings, const char* key)
		{
			static const nlohmann::json none;
			const nlohmann::json& all = settings.Get();
			if (!all.is_object()) return none;
			const auto it = all.find(key);
			return it == all.end() ? none : *it;
		}

		// The stored token, or null when the user data holds none as text.
		const nlohmann::json* StoredToken(UserData& userdata)
		{
			const nlohmann::json& data = userdata.Get();
			if (!data.is_object()) return nullptr;
			const auto it = data.find("authenticationToken");
			return it != data.end() && it->is_string() ? &*it : nullptr;
		}
	}

	InstallPanel::~InstallPanel() = default;

	WString InstallPanel::GetInstallRecordPath()
	{
		return GetPath(PATH_APPDATA) + WString(u"/Orvex/uninstall.json");
	}

	bool InstallPanel::IsInstalled()
	{
		return FileType(GetInstallRecordPath()) == FILETYPE_FILE;
	}

	void InstallPanel::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		completing = false;
		mutex = CreateMutex();
		updateAvailable = false;
		lastPollTime = 0;

		// The page always fills its parent from the corner, wherever it is asked to go.
		page = CreatePanel(0, 0, width, height, parent);
		panel = page;
		if (!page) return;
		page->SetColor(0, 0, 0, 0, 0);
		page->SetLayout(1, 1, 1, 1);
		auto title = CreateLabel(LauncherMessages::UpdatesTitle, 0, 20, 200, 40, page);
		title->SetFontScale(InstallTitleScale);
		installPathLabel = CreateLabel(LauncherMessages::InstallPathCaption, 100, 100, 300, 28, page);
		installPathLabel->SetHidden(true);
		CreateLabel(LauncherMessages::ChannelCaption, 100, 130, 300, 28, page);
		channelBox = MakeChannelBox(100, 160, width - 200, 28, page);
		channelBox->SetLayout(1, 1, 1, 0);
		installButton = CreateButton(LauncherMessages::InstallAction, 100, 200, 110, 32, page);
		// Nothing to install until a channel is listed.
		installButton->Disable();
		versionsLabel = CreateLabel(LauncherMessages::VersionsUnreadable, 100, 244, width - 200, 28, page, LABEL_CENTER);
		versionsLabel->SetLayout(1, 1, 1, 0);
		versionsLabel->SetHidden(true);

		// Opaque over the install view, in the window's own colour.
		installedView = CreatePanel(0, 0, width, height, page);
		const auto ui = page->GetInterface();
		if (ui && ui->root) installedView->SetColor(ui->root->GetColor(0), 0);
		installedView->SetLayout(1, 1, 1, 1);
		installedView->SetHidden(true);
		title = CreateLabel(LauncherMessages::UpdatesTitle, 0, 20, 200, 40, installedView);
		title->SetFontScale(InstallTitleScale);
		statusLabel = CreateLabel(LauncherMessages::UpToDate, 100, 120, width - 200, 30, installedView, LABEL_CENTER);
		statusLabel->SetLayout(1, 1, 1, 0);
		channelLabel = CreateLabel(FileService::ReadText(InstallSetting(launcher.clientsettings, "installChannel")), 100, 160, width - 200, 30, installedView, LABEL_CENTER);
		channelLabel->SetLayout(1, 1, 1, 0);
		progressBar = CreateProgressBar(100, 160, width - 200, 18, installedView);
		progressBar->SetProgress(0.3);
		progressBar->SetLayout(1, 1, 1, 0);
		progressBar->SetHidden(true);
		const int32_t row = installButton->GetPosition().y;
		cancelButton = CreateButton(LauncherMessages::CancelAction, 240, row, 110, 32, installedView);
		cancelButton->SetHidden(true);
		updateButton = CreateButton(LauncherMessages::UpdateAction, 240, row, 120, 32, installedView);
		uninstallButton = CreateButton(LauncherMessages::UninstallAction, 250, row, 120, 32, installedView);

		// Shown until the first installed-state check knows better.
		if (FileType(AppDir()) == FILETYPE_DIR)
		{
			installedView->SetHidden(false);
			Layout();
		}
		page->SetHidden(true);

		checkTimer = CreateTimer(CheckInterval);
		versionTimer = CreateTimer(PollInterval);

		Listen(EVENT_QUIT, nullptr);
		Listen(EVENT_TIMERTICK, versionTimer);
		Listen(EVENT_WIDGETACTION, cancelButton);
		Listen(EVENT_TIMERTICK, checkTimer);
		Listen(EVENT_WIDGETACTION, installButton);
		Listen(EVENT_WIDGETACTION, updateButton);
		Listen(EVENT_WIDGETACTION, uninstallButton);
		Listen(EVENT_WINDOWSIZE, launcher.window);

		CheckVersions();
		Layout();
	}

	bool InstallPanel::HandleEvent(const Event& event)
	{
		const auto& source = event.source;
		const bool action = event.id == EVENT_WIDGETACTION && source != nullptr;
		const bool tick = event.id == EVENT_TIMERTICK && source != nullptr;
		// More than one branch may run for one event, in this order.
		if (event.id == EVENT_WINDOWSIZE && source != nullptr && source == launcher.window)
		{
			// Listeners hear of the new size before the interface lays its widgets out, and the
			// row is centred in the view's new width.
			if (launcher.ui && launcher.ui->root) launcher.ui->root->UpdateLayout();
			Layout();
		}
		if (event.id == EVENT_QUIT) Quit();
		if (action && source == cancelButton) CancelSequence();
		if (tick && source == checkTimer) ReapThreads();
		if (tick && source == checkTimer && !progressTimer)
		{
			CheckInstalled();
			return false;
		}
		if (action && source == uninstallButton)
		{
			Uninstall();
			return false;
		}
		if (tick && source == versionTimer)
		{
			PollStep();
			return false;
		}
		if (action && (source == installButton || source == updateButton))
		{
			StartUpdate(source == installButton);
			return false;
		}
		if (tick && progressTimer && source == progressTimer) return ProgressTick();
		return true;
	}

	void InstallPanel::CancelUpdate()
	{
		if (job)
		{
			MutexLock guard(*mutex);
			job->cancel = true;
			job.reset();
		}
		// Dropping the last reference to a thread waits for it, and a worker inside a stalled
		// transfer notices the flag late: it is kept aside until it has ended.
		if (updateThread) retired.push_back(std::move(updateThread));
		updateThread.reset();
	}

	void InstallPanel::ReapThreads()
	{
		std::erase_if(retired, [](const std::shared_ptr<Thread>& thread) { return thread->GetState() == Thread::FINISHED; });
	}

	void InstallPanel::Layout()
	{
		if (!cancelButton || !updateButton || !uninstallButton || !installButton) return;
		const auto area = cancelButton->GetParent();
		if (!area) return;
		const int32_t w = area->GetSize().x;
		const iVec2 size = cancelButton->GetSize();
		const int32_t row = cancelButton->GetPosition().y;
		const int32_t centred = (w - size.x) / 2;
		cancelButton->SetShape(centred, row, size.x, size.y);
		if (updateButton->GetHidden())
		{
			uninstallButton->SetShape(centred, row, size.x, size.y);
		}
		else
		{
			// Side by side, 8 pixels apart, the pair centred.
			updateButton->SetShape(w / 2 - size.x - 4, row, size.x, size.y);
			uninstallButton->SetShape(w / 2 + 4, row, size.x, size.y);
		}
		installButton->SetShape(centred, installButton->GetPosition().y, size.x, size.y);
	}

	std::shared_ptr<InstallPanel::GetChannelsInfo> InstallPanel::NewPoll()
	{
		const nlohmann::json* token = StoredToken(launcher.userdata);
		if (token == nullptr) return nullptr;
		auto info = std::make_shared<GetChannelsInfo>();
		info->authToken = token->get<std::string>();
		info->service = launcher.fileservice;
		return info;
	}

	bool InstallPanel::CheckVersions()
	{
		const auto info = NewPoll();
		if (!info) return false;
		PollVersions(info);
		ApplyVersions(info);
		return info->success;
	}

	std::shared_ptr<Object> InstallPanel::PollVersions(std::shared_ptr<Object> extra)
	{
		const auto info = extra ? extra->CastTo<GetChannelsInfo>() : nullptr;
		if (!info) return extra;
		info->success = false;
		info->channels.clear();
		try
		{
			const nlohmann::json reply = info->service.FetchJson(info->service.VersionsAddress(info->authToken));
			const auto results = reply.is_object() ? reply.find("results") : reply.end();
			if (results == reply.end() || !results->is_array()) return info;
			for (const nlohmann::json& entry : *results)
			{
				// Only an object can name a channel; anything else in the list is skipped.
				if (!entry.is_object()) continue;
				ChannelInfo channel;
				if (const auto name = entry.find("name"); name != entry.end()) channel.name = FileService::ReadText(*name);
				if (const auto time = entry.find("time"); time != entry.end()) channel.time = FileService::ReadNumber(*time);
				info->channels.push_back(std::move(channel));
			}
			info->success = true;
		}
		catch (const std::exception& error)
		{
			// A worker's failure stays on the worker: the poll just did not succeed.
			info->channels.clear();
			Print(std::string("Error: ") + error.what());
		}
		return info;
	}

	void InstallPanel::ApplyVersions(std::shared_ptr<GetChannelsInfo> info)
	{
		// A list that arrives while an update runs would change the channel under the job.
		if (!info || !progressBar || !progressBar->GetHidden()) return;
		if (info->success)
		{
			channels = info->channels;
			const int32_t selected = channelBox->GetSelectedItem();
			WString remembered = selected >= 0 && selected < channelBox->CountItems() ? channelBox->GetItemText(selected) : Utf8ToUtf16(launcher.defaultchannel);
			channelBox->ClearItems();
			if (IsInstalled()) remembered = FileService::ReadText(InstallSetting(launcher.clientsettings, "installChannel"));
			for (std::size_t n = 0; n < channels.size(); ++n)
			{
				channelBox->AddItem(channels[n].name, n == 0 || channels[n].name == remembered);
			}
			const WString installed = FileService::ReadText(InstallSetting(launcher.clientsettings, "installChannel"));
			const uint64_t lastupdate = FileService::ReadNumber(InstallSetting(launcher.clientsettings, "lastUpdateTime"));
			for (const ChannelInfo& channel : channels)
			{
				if (channel.name != installed) continue;
				if (channel.time > lastupdate)
				{
					updateButton->SetHidden(false);
					statusLabel->SetText(LauncherMessages::UpdateAvailable);
					updateAvailable = true;
					if (!IsInstalled())
					{
						RefreshProjects(true);
						installedView->SetHidden(true);
					}
					Layout();
					installButton->Enable();
					ShowUpdateMarker();
				}
				else
				{
					updateAvailable = false;
					updateButton->SetHidden(true);
					installedView->SetHidden(false);
					Layout();
					statusLabel->SetText(LauncherMessages::UpToDate);
					uninstallButton->SetHidden(!IsInstalled());
				}
			}
		}
		// Without a channel (none read yet, or an empty list) Install has nothing to act on,
		// and the page says why; a failed poll keeps an earlier list.
		versionsLabel->SetHidden(!channels.empty());
		if (channels.empty())
			installButton->Disable();
		else
			installButton->Enable();
		Layout();
	}

	void InstallPanel::PollStep()
	{
		if (versionThread && versionThread->GetState() == Thread::FINISHED)
		{
			const auto result = versionThread->GetResult();
			if (const auto info = result ? result->CastTo<GetChannelsInfo>() : nullptr) ApplyVersions(info);
			versionThread.reset();
		}
		if (versionThread) return;
		const uint64_t now = Millisecs();
		if (lastPollTime != 0 && now - lastPollTime < PollSpacing) return;
		lastPollTime = now;
		if (const auto info = NewPoll()) versionThread = CreateThread(&InstallPanel::PollVersions, info, true);
	}

	void InstallPanel::CheckInstalled()
	{
		if (completing || !progressBar->GetHidden(true)) return;
		if (!IsInstalled())
		{
			installedView->SetHidden(true);
		}
		else if (installedView->GetHidden() && !page->GetHidden())
		{
			CheckVersions();
			installedView->SetHidden(false);
			RefreshProjects(false);
		}
	}

	void InstallPanel::CancelSequence()
	{
		CancelUpdate();
		job.reset();
		progressTimer.reset();
		progressBar->SetHidden(true);
		updateButton->SetHidden(false);
		statusLabel->SetText(LauncherMessages::UpdateAvailable);
		cancelButton->SetHidden(true);
		channelLabel->SetHidden(false);
		uninstallButton->SetHidden(false);
		Layout();
		if (!IsInstalled()) installedView->SetHidden(true);
		updateThread.reset();
	}

	void InstallPanel::Quit()
	{
		if (updateThread)
		{
			const auto running = updateThread;
			CancelUpdate();
			running->Wait(QuitWait);
		}
		launcher.Finish();
		// A cancelled worker may still be inside a transfer: the process ends without running
		// destructors under it, and both files are already written.
		std::fflush(nullptr);
		std::_Exit(0);
	}

	void InstallPanel::ShowUpdateMarker()
	{
		const auto& bars = launcher.sidepanel ? launcher.sidepanel->selectionBars : std::vector<std::shared_ptr<Panel>>();
		if (bars.size() < 2 || !bars[1]->GetHidden()) return;
		bars[1]->SetColor(1, 0, 0, 1, 0);
		bars[1]->SetHidden(false);
	}

	void InstallPanel::RefreshProjects(bool hideicons)
	{
		const auto& projects = launcher.projectspanel;
		if (!projects) return;
		if (!hideicons)
		{
			projects->RebuildList();
			return;
		}
		for (const auto& project : projects->projects)
		{
			if (project.statusIcon) project.statusIcon->SetHidden(true);
		}
	}
}
