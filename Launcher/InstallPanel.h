#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "Classes/Core/Object.h"
#include "Classes/Core/String.h"
#include "Classes/Core/WString.h"
#include "FileService.h"
#include "Page.h"

namespace Orvex
{
	class Button;
	class Label;
	class Mutex;
	class Panel;
	class ProgressBar;
	class Stream;
	class Thread;
	class Timer;
	class Widget;
}

namespace Orvex::Hub
{
	// One version channel of the file service: its name as the service spells it and the time
	// of its newest build (seconds since 1970 UTC).
	struct ChannelInfo
	{
		WString name;
		uint64_t time = 0;
	};

	// The updates page: whether an engine is installed in the working directory, from which
	// channel, and whether that channel has a newer build; installing, updating, cancelling and
	// removing it. The version list is polled on a worker once a minute and applied on the next
	// tick of the version timer, so widgets are only ever touched on the main thread.
	//
	// Views (pixels before the scale; w the page's width):
	//   page            0, 0, full size, transparent; "Updates", "Channel:", the channel box at
	//                   100, 160, w - 200 by 28 and "Install" at 100, 200: the install view
	//   installedView   over it, opaque, hidden while nothing is installed: "Updates", the
	//                   status at 100, 120 and the channel at 100, 160 (both centred, w - 200
	//                   wide), the progress bar over the channel while updating, and Cancel,
	//                   Update and Uninstall on the Install button's row
	// Layout keeps the row's buttons centred at the Cancel button's size, Update and Uninstall
	// 8 pixels apart.
	class InstallPanel : public Page
	{
	public:
		// A version poll handed between threads: the GUI thread fills in the token and the
		// service, the poll the rest; read back only once the poll has finished.
		class GetChannelsInfo : public Object
		{
		public:
			String authToken;
			FileService service;
			bool success = false;
			std::vector<ChannelInfo> channels;
		};

		// A running install or update, shared by the page and the update thread.
		class DownloadInfo : public Object
		{
		public:
			std::set<String> files;
			WString error;
			std::shared_ptr<Stream> script;
			WString installPath;
			WString version;
			// Set by the page; read by the worker between files and by the download's callback.
			std::atomic<bool> cancel{false};
			std::shared_ptr<InstallPanel> panel;
			uint64_t since = 0;
			// Copied when the job starts: the worker never reads the user data or the settings.
			String token;
			FileService service;
		};

		bool completing = false;
		std::shared_ptr<DownloadInfo> job;
		// Millisecs when the last poll started; 0 before the first.
		uint64_t lastPollTime = 0;
		std::shared_ptr<Thread> updateThread;
		// Exists exactly while an update runs.
		std::shared_ptr<Timer> progressTimer;
		// Read by the side navigation.
		bool updateAvailable = false;
		std::shared_ptr<Thread> versionThread;
		std::shared_ptr<Timer> versionTimer;
		std::shared_ptr<Timer> checkTimer;
		std::shared_ptr<Label> channelLabel;
		std::shared_ptr<Button> cancelButton;
		std::shared_ptr<ProgressBar> progressBar;
		std::shared_ptr<Label> installPathLabel;
		std::shared_ptr<Label> statusLabel;
		std::shared_ptr<Button> updateButton;
		std::shared_ptr<Panel> installedView;
		std::shared_ptr<Panel> page;
		std::shared_ptr<Button> installButton;
		// Under the install button while no channel could be read; Install stays disabled then.
		std::shared_ptr<Label> versionsLabel;
		// A combo box; only the item calls are used (AddItem, ClearItems, SelectItem,
		// GetSelectedItem, GetItemText, CountItems).
		std::shared_ptr<Widget> channelBox;
		std::shared_ptr<Button> uninstallButton;
		std::vector<ChannelInfo> channels;
		// Fraction of the update's bytes done; the worker writes it under mutex.
		float progress = 0.0f;
		std::shared_ptr<Mutex> mutex;

		using Page::Page;
		~InstallPanel() override;

		bool HandleEvent(const Event& event) override;

		// Whether the install record exists.
		virtual bool IsInstalled();
		// Flags the running job to stop and lets go of it and of the update thread, which runs on
		// until it notices.
		virtual void CancelUpdate();
		virtual void Layout();
		// Fetches the version list on the calling thread and applies it; the poll's success.
		// Without a stored token nothing is requested and the answer is false. The sign-in page
		// calls it once a sign-in succeeds.
		virtual bool CheckVersions();
		void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent) override;

		// Makes the page's state follow a finished poll.
		void ApplyVersions(std::shared_ptr<GetChannelsInfo> info);
		// The poll's thread entry, also run directly: fills the GetChannelsInfo it is given and
		// returns it.
		static std::shared_ptr<Object> PollVersions(std::shared_ptr<Object> extra);

		// The install record: "Orvex/uninstall.json" in the application-data folder.
		static WString GetInstallRecordPath();
		// "Orvex/Temp/Update" in the application-data folder, where patch.sh goes, and its
		// "Files" folder, the downloads (kept between updates as a cache).
		static WString GetUpdateFolder();
		static WString GetUpdateFilesFolder();
		static WString GetRemoveFolder();

		// The update worker: fetches the file list, downloads what is missing or stale and writes
		// the install script into the job. False with the job's error set on failure.
		virtual bool RunUpdate(const WString& installPath, const WString& version, std::shared_ptr<DownloadInfo> job);
		// Empties the update files folder.
		virtual void ClearUpdateFiles();
		// The update thread's entry: the job in, a result whose text is "success" or "fail" out.
		static std::shared_ptr<Object> UpdateThread(std::shared_ptr<Object> extra);
		// The download callback: false stops the transfer once the job is cancelled.
		static bool DownloadProgress(float fraction, std::shared_ptr<Object> extra);
		// Whether a file can be created in the folder.
		static bool IsFolderWritable(const WString& folder);
		// Runs a script with /bin/sh (through pkexec when the working folder is not writable),
		// waits for it and logs its output beside it as NAME.log. The exit code, or -1 when it did
		// not start (pkexec missing, declined or not authorised included).
		static int RunScript(const WString& script);
		// The text the thread entry returns ("success" or "fail").
		static String ThreadResultText(std::shared_ptr<Object> result);

	private:
		// Cancelled update threads that may still be running; released once they have ended.
		std::vector<std::shared_ptr<Thread>> retired;

		void ReapThreads();
		// A poll for the stored token, or null when none is stored.
		std::shared_ptr<GetChannelsInfo> NewPoll();
		void PollStep();
		void CheckInstalled();
		void CancelSequence();
		void Quit();
		// The update's own steps: a job started by Install (install true) or Update, the removal,
		// and a tick of the progress timer (its answer is HandleEvent's).
		void StartUpdate(bool install);
		void Uninstall();
		bool ProgressTick();
		void Complete();
		// Buttons back after a failed or declined install.
		void ResetAfterFailure(bool cancel);
		// Where the navigation and the projects page learn of the engine's state.
		void ShowUpdateMarker();
		void RefreshProjects(bool hideicons);
	};
}
