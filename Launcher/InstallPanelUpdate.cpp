/*
 * Carries an install, update or removal from the button press to the page's final state.
 * StartUpdate copies channel, token and service into a job and starts UpdateThread, where
 * RunUpdate filters the service's list, fills the download cache and composes the script in
 * memory. ProgressTick watches for the thread's end; Complete then saves and runs the script and
 * merges the job's files into the install record, which Uninstall later turns into a deletion
 * script. While the worker runs, progress is exchanged under the mutex; the job's error, script
 * and files are read back only after the thread has finished. The lastUpdateTime setting links one
 * run to the next.
 */
#include "InstallPanel.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Classes/Core/Mutex.h"
#include "Classes/Core/Thread.h"
#include "Classes/Core/Timer.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/File.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/System.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/ProgressBar.h"
#include "Classes/Window/Event.h"
#include "Platform/Process.h"
#include "Launcher.h"
#include "LauncherMessages.h"

// Installing, updating and removing the engine: the job, its worker and its completion.
//
// The worker downloads into the update files folder and writes a POSIX sh script that moves the
// files into the engine folder and unpacks the archives with bsdtar; only the script needs rights
// on the engine folder, so only it is run through pkexec when that folder is not writable. Every
// path in a script is quoted ("$INSTALLPATH"/'R'), so no character of a listed name reaches the
// shell as syntax.

namespace Orvex::Hub
{
	namespace
	{
		// The file groups this build installs: the shared files and this system's own.
		constexpr char CommonGroup[] = "common";
		// Compared with the part of a listed name before its first slash, so "linux/bin/tool" is
		// installed and a name under another group is not.
		constexpr char SystemGroup[] = "linux";
		// Characters a listed or recorded path may hold; the removal accepts the same.
		constexpr char16_t AllowedCharacters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./_-+#()$ ";
		constexpr int32_t ProgressInterval = 100;
		// Waits before the second, third and fourth attempt of a download.
		constexpr int32_t RetryWaits[] = {1000, 2000, 4000};

		// Carries the worker's outcome through the thread's Object result. The type is local to
		// this file, so code elsewhere reads it through ThreadResultText.
		class ThreadResult : public Object
		{
		public:
			String text;
		};

		// Looks a key up without creating it, which operator[] on the settings would do. A missing
		// key, or settings that are no JSON object, give a shared null value, so callers must test
		// the type. The reference points into the settings themselves and must not be kept across
		// a change to them.
		const nlohmann::json& UpdateSetting(ClientSettings& settings, const char* key)
		{
			static const nlohmann::json none;
			const nlohmann::json& all = settings.Get();
			if (!all.is_object()) return none;
			const auto it = all.find(key);
			return it == all.end() ? none : *it;
		}

		// True only for a stored boolean true. In manual mode the scripts are written and shown to
		// the user, who runs them; the page then gets no exit code back.
		bool ManualMode(ClientSettings& settings)
		{
			const nlohmann::json& manual = UpdateSetting(settings, "manualRunScripts");
			return manual.is_boolean() && manual.get<bool>();
		}

		// Single quotes keep every character literal; a quote inside ends the quoting, adds an
		// escaped quote and starts it again.
		String Quote(const String& text)
		{
			// For example it's becomes 'it'\''s', which the shell reads back as the four
			// characters of the original.
			String quoted = "'";
			for (const char c : text)
			{
				if (c == '\'')
					quoted += "'\\''";
				else
					quoted += c;
			}
			return quoted + "'";
		}

		// A path below a variable of the script: "$NAME" alone, or "$NAME"/'relative'.
		String Below(const char* variable, const String& relative)
		{
			// The variable stands in double quotes so that spaces in its value do not split the
			// path. With INSTALLPATH and "Maps/a b.map" the result is "$INSTALLPATH"/'Maps/a
			// b.map'; an empty relative path names the folder itself.
			String path = String("\"$") + variable + "\"";
			if (!relative.empty()) path += "/" + Quote(relative);
			return path;
		}

		// Ends the line with byte 10, a bare line feed, which sh needs: a carriage return would
		// become part of the command.
		void Line(Stream& script, const String& text)
		{
			script.Write(text.data(), text.size());
			script.WriteByte(10);
		}

		// A command whose failure makes the script's exit status non-zero; the rest still runs.
		void Command(Stream& script, const String& text)
		{
			// The script's last line exits with this status, so one failed step among many still
			// reaches RunScript as exit code 1.
			Line(script, text + " || status=1");
		}

		// An empty path passes, so callers test for emptiness themselves.
		bool Allowed(const WString& path)
		{
			for (const char16_t c : path)
			{
				if (WString(AllowedCharacters).find(c) == WString::npos) return false;
			}
			return true;
		}

		// The dot must come after the last slash, or a folder name could supply the extension: in
		// "Data.zip/readme" the dot is at 4 and the slash at 8, so it is no archive. The
		// comparison is case-sensitive; "A.ZIP" is handled as a plain file.
		bool IsArchive(const String& relative)
		{
			const std::size_t dot = relative.rfind('.');
			const std::size_t slash = relative.rfind('/');
			return dot != String::npos && (slash == String::npos || dot > slash) && relative.substr(dot + 1) == "zip";
		}

		// "a/b/c.txt" gives "a/b", and "c.txt" gives an empty string, which Below turns into the
		// engine folder. Applied repeatedly it climbs to the top and ends at empty, which
		// Uninstall's loop relies on.
		String FolderOf(const String& relative)
		{
			const std::size_t slash = relative.rfind('/');
			return slash == String::npos ? String() : relative.substr(0, slash);
		}

		// "common/Scripts/a.lua" becomes "Scripts/a.lua", the path below the engine folder. A name
		// without a slash is returned whole.
		String WithoutGroup(const String& name)
		{
			const std::size_t slash = name.find('/');
			return slash == String::npos ? name : String(name.substr(slash + 1));
		}

		// Without a slash, find gives npos and the whole name counts as the group.
		String GroupOf(const String& name)
		{
			return name.substr(0, name.find('/'));
		}

		// A program on PATH, or empty.
		std::string FindProgram(const std::string& name)
		{
			const char* path = std::getenv("PATH");
			const std::string folders = path ? path : "/usr/bin:/bin";
			std::size_t at = 0;
			// The bound is inclusive so that a trailing colon still yields its empty component. An
			// empty component means the current directory: "/usr/bin:" is tried as "/usr/bin/NAME"
			// and then "./NAME".
			while (at <= folders.size())
			{
				std::size_t end = folders.find(':', at);
				if (end == std::string::npos) end = folders.size();
				const std::string candidate = (end > at ? folders.substr(at, end - at) : std::string(".")) + "/" + name;
				if (::access(candidate.c_str(), X_OK) == 0) return candidate;
				at = end + 1;
			}
			return std::string();
		}

		// The archive's entries as bsdtar lists them; false when the listing failed.
		bool ListArchive(const WString& path, std::vector<String>& entries)
		{
			const std::string program = FindProgram("bsdtar");
			if (program.empty()) return false;
			Platform::ChildProcess child;
			// The program is started from an argument list, not through a shell, so the archive
			// path needs no quoting here.
			if (!Platform::StartChild({program, "-tf", Utf16ToUtf8(path)}, child)) return false;
			Platform::ClosePipe(child.input);
			String output;
			char chunk[4096];
			// Both pipes are emptied while the child runs, because a child that fills a pipe
			// blocks on its next write and would never exit. Error output is read for that reason
			// alone and dropped.
			const auto drain = [&]() {
				for (const int fd : {child.output, child.error})
				{
					const uint64_t waiting = Platform::PipeBytesWaiting(fd);
					if (waiting == 0) continue;
					const int64_t got = Platform::ReadPipe(fd, chunk, std::min<uint64_t>(waiting, sizeof(chunk)));
					if (got > 0 && fd == child.output) output.append(chunk, static_cast<std::size_t>(got));
				}
			};
			Platform::WaitForChild(child, drain);
			// The child may write its last lines after the final drain, so what is left is read up
			// to the end of the pipe before it is closed.
			for (;;)
			{
				const int64_t got = Platform::ReadPipe(child.output, chunk, sizeof(chunk));
				if (got <= 0) break;
				output.append(chunk, static_cast<std::size_t>(got));
			}
			Platform::ClosePipe(child.output);
			Platform::ClosePipe(child.error);
			// The entries are filled only after a zero exit status, so a listing that broke off
			// halfway adds nothing.
			if (Platform::ReapChild(child.pid, false) != 0) return false;
			std::size_t at = 0;
			while (at < output.size())
			{
				std::size_t end = output.find('\n', at);
				if (end == String::npos) end = output.size();
				String line = output.substr(at, end - at);
				if (!line.empty() && line.back() == '\r') line.pop_back();
				// No empty line is passed on; RunUpdate calls back() on each entry and depends on
				// that.
				if (!line.empty()) entries.push_back(line);
				at = end + 1;
			}
			return true;
		}

		bool WriteReadme(const WString& folder, const char* text)
		{
			auto stream = WriteFile(folder + u"/README.txt");
			if (!stream) return false;
			Line(*stream, text);
			stream->Close();
			return true;
		}

		// The cast is unchecked: the script must be the stream RunUpdate got from
		// CreateBufferStream. Lines added after this call do not reach the saved file.
		bool SaveScript(const std::shared_ptr<Stream>& script, const WString& path)
		{
			const auto buffer = std::static_pointer_cast<BufferStream>(script)->GetBuffer();
			return buffer && buffer->Save(path);
		}

		// A recorded path's components without empty and "." ones; empty when it names the
		// engine folder itself.
		WString Normalised(const WString& entry)
		{
			// "./a//b/" becomes "a/b", and "." or "/" becomes empty. A ".." component is kept as
			// it is, so the caller has to refuse those first.
			WString result;
			std::size_t at = 0;
			while (at <= entry.size())
			{
				std::size_t end = entry.find(u'/', at);
				if (end == WString::npos) end = entry.size();
				const WString part = entry.substr(at, end - at);
				if (!part.empty() && part != u".")
				{
					if (!result.empty()) result += u'/';
					result += part;
				}
				at = end + 1;
			}
			return result;
		}
	}

	WString InstallPanel::GetUpdateFolder()
	{
		return GetPath(PATH_APPDATA) + WString(u"/Orvex/Temp/Update");
	}

	WString InstallPanel::GetUpdateFilesFolder()
	{
		return GetUpdateFolder() + WString(u"/Files");
	}

	WString InstallPanel::GetRemoveFolder()
	{
		return GetPath(PATH_APPDATA) + WString(u"/Orvex/Temp/Remove");
	}

	String InstallPanel::ThreadResultText(std::shared_ptr<Object> result)
	{
		// A missing result or one of another type gives an empty text, which callers comparing
		// with "success" take as a failure.
		const auto text = result ? result->CastTo<ThreadResult>() : nullptr;
		return text ? text->text : String();
	}

	// Builds the job on the main thread, then switches the page to its updating state and starts
	// the worker. With install set, lastUpdateTime is zeroed first, so the job's since is 0 and an
	// archive of any later time is unpacked. Nothing is started when the channel box has no valid
	// selection.
	void InstallPanel::StartUpdate(bool install)
	{
		if (install)
		{
			// Every file is checked and every archive unpacked again.
			launcher.clientsettings.Get()["lastUpdateTime"] = 0;
			launcher.clientsettings.Save();
		}
		// An earlier worker still held by the page has to end first: it uses the same download
		// folder and writes the same progress field.
		if (updateThread) updateThread->Wait();
		// The same folder RunScript tests as "." when it decides whether to go through pkexec, so
		// the working directory must not change while a job runs.
		const WString installpath = CurrentDir();
		const int32_t selected = channelBox->GetSelectedItem();
		if (selected < 0 || selected >= channelBox->CountItems()) return;
		progress = 0.0f;
		// An update keeps the installed channel.
		const WString channel = channelLabel->GetHidden(true) ? channelBox->GetItemText(selected) : channelLabel->GetText();
		job = std::make_shared<DownloadInfo>();
		job->installPath = installpath;
		job->version = channel;
		// The job keeps the page alive for the worker, while the page holds the job. That is a
		// cycle of shared pointers, broken when the page lets go of its job.
		job->panel = std::static_pointer_cast<InstallPanel>(shared_from_this());
		job->cancel = false;
		const nlohmann::json& since = UpdateSetting(launcher.clientsettings, "lastUpdateTime");
		// A missing setting counts as 0, which makes archives due as on a first install.
		job->since = since.is_number() ? FileService::ReadNumber(since) : 0;
		const nlohmann::json& data = launcher.userdata.Get();
		if (data.is_object())
		{
			const auto token = data.find("authenticationToken");
			if (token != data.end() && token->is_string()) job->token = token->get<std::string>();
		}
		job->service = launcher.fileservice;
		progressTimer = CreateTimer(ProgressInterval);
		cancelButton->SetHidden(false);
		statusLabel->SetText(LauncherMessages::Downloading);
		updateButton->SetHidden(true);
		channelLabel->SetHidden(true);
		uninstallButton->SetHidden(true);
		progressBar->SetProgress(0);
		progressBar->SetHidden(false);
		installedView->SetHidden(false);
		updateThread = CreateThread(&InstallPanel::UpdateThread, job, true);
		Listen(EVENT_TIMERTICK, progressTimer);
		Layout();
	}

	std::shared_ptr<Object> InstallPanel::UpdateThread(std::shared_ptr<Object> extra)
	{
		auto result = std::make_shared<ThreadResult>();
		// Preset so that each early return and a caught exception report a failure. An exception
		// leaves no text of its own in the job, so Complete then shows its general message
		// instead.
		result->text = "fail";
		const auto job = extra ? extra->CastTo<DownloadInfo>() : nullptr;
		if (!job || !job->panel) return result;
		try
		{
			if (job->panel->RunUpdate(job->installPath, job->version, job)) result->text = "success";
		}
		catch (const std::exception& error)
		{
			Print(std::string("Error: ") + error.what());
		}
		return result;
	}

	bool InstallPanel::DownloadProgress(float fraction, std::shared_ptr<Object> extra)
	{
		const auto job = extra ? extra->CastTo<DownloadInfo>() : nullptr;
		// Without a job there is nothing to cancel and the transfer goes on. The fraction plays no
		// part in the answer: progress advances by whole files in RunUpdate.
		return !job || !job->cancel;
	}

	// Works in three passes: filter the list into the files to fetch, write the mkdir commands for
	// their folders, then download each file and append its mv or bsdtar command. The engine
	// folder is only read here; changes to it happen when the script runs. The script is left
	// without its exit line, which Complete adds. Files already downloaded stay in the cache after
	// a failure, so the next attempt can reuse them.
	bool InstallPanel::RunUpdate(const WString& installPath, const WString& version, std::shared_ptr<DownloadInfo> job)
	{
		const WString files = GetUpdateFilesFolder();
		CreateDir(files, true);
		const nlohmann::json reply = job->service.FetchJson(job->service.FileListAddress(version, job->token));
		const auto results = reply.is_object() ? reply.find("results") : reply.end();
		if (results == reply.end() || !results->is_array())
		{
			if (reply.is_object())
			{
				// The service's own error text is preferred; the general message stands in when
				// there is none or it is empty.
				if (const auto error = reply.find("error"); error != reply.end()) job->error = FileService::ReadText(*error);
			}
			if (job->error.empty()) job->error = LauncherMessages::FileInfoFailed;
			return false;
		}

		job->script = CreateBufferStream();
		Stream& script = *job->script;
		Line(script, "#!/bin/sh");
		Line(script, "# Directory where program will be installed");
		Line(script, "INSTALLPATH=" + Quote(Utf16ToUtf8(installPath)));
		Line(script, "");
		Line(script, "# Directory where temporary files are stored");
		Line(script, "TEMPPATH=" + Quote(Utf16ToUtf8(files)));
		Line(script, "");
		Line(script, "status=0");
		Line(script, "# Create directory structure");

		struct Entry
		{
			String name;
			String relative;
			uint64_t time = 0;
			uint64_t size = 0;
		};
		std::vector<Entry> fetch;
		uint64_t total = 0;
		for (const nlohmann::json& item : *results)
		{
			if (!item.is_object()) continue;
			const auto type = item.find("type");
			if (type == item.end() || !type->is_number() || FileService::ReadNumber(*type) != 1) continue;
			Entry entry;
			const auto name = item.find("name");
			const WString wname = name == item.end() ? WString() : FileService::ReadText(*name);
			const auto time = item.find("time");
			entry.time = time == item.end() ? 0 : FileService::ReadNumber(*time);
			const WString relative = WithoutGroup(Utf16ToUtf8(wname)).empty() ? WString() : Utf8ToUtf16(WithoutGroup(Utf16ToUtf8(wname)));
			// A name that could climb out of the engine folder, or that the removal would refuse,
			// is not installed at all.
			if (relative.empty() || relative.find(u"..") != WString::npos || !Allowed(relative)) continue;
			entry.name = Utf16ToUtf8(wname);
			entry.relative = Utf16ToUtf8(relative);
			const WString installed = installPath + u"/" + relative;
			// An installed file at least as new as the listed one needs no work. This holds across
			// runs because downloads are stamped with the listed time and mv keeps it: listed
			// 1000, installed 1000, skipped. Archives are unpacked rather than moved into place,
			// so for them the job's since decides.
			if (FileType(installed) == FILETYPE_FILE && static_cast<uint64_t>(FileTime(installed)) >= entry.time) continue;
			const auto size = item.find("size");
			// Without a size a download could not be checked for completeness, so the entry is
			// passed over.
			if (size == item.end() || !size->is_number()) continue;
			entry.size = FileService::ReadNumber(*size);
			total += entry.size;
			const String group = GroupOf(entry.name);
			if (group == CommonGroup || group == SystemGroup) fetch.push_back(std::move(entry));
		}

		// A set, so a folder holding many files gets one mkdir. Archives that will not be unpacked
		// ask for no folder; the condition mirrors the one in front of the bsdtar command and has
		// to change with it.
		std::set<String> folders;
		for (const Entry& entry : fetch)
		{
			if (IsArchive(entry.relative) && entry.time <= job->since) continue;
			folders.insert(FolderOf(entry.relative));
		}
		for (const String& folder : folders) Command(script, "mkdir -p -- " + Below("INSTALLPATH", folder));
		Line(script, "");
		Line(script, "# Move and extract files");

		uint64_t done = 0;
		const auto canceled = [&]() {
			MutexLock guard(*mutex);
			return job->cancel.load();
		};
		for (const Entry& entry : fetch)
		{
			const WString relative = Utf8ToUtf16(entry.relative);
			const WString path = files + u"/" + relative;
			const bool archive = IsArchive(entry.relative);
			if (FileType(files) != FILETYPE_DIR && !CreateDir(files, true))
			{
				job->error = WString(LauncherMessages::CreateDirFailed) + u"\"" + files + u"\".";
				return false;
			}
			// The cached copy counts only when it is as new as listed and whole.
			const bool current = FileType(path) == FILETYPE_FILE && static_cast<uint64_t>(FileTime(path)) >= entry.time && static_cast<uint64_t>(FileSize(path)) == entry.size;
			// Listed names may hold subfolders, and the cache mirrors them, so the target's folder
			// must exist before the file is created or downloaded.
			CreateDir(ExtractDir(path), true);
			if (canceled())
			{
				job->error = LauncherMessages::UpdateCanceled;
				return false;
			}
			// A file listed with 0 bytes is created on the spot, with no request to the service.
			if (entry.size == 0)
			{
				if (!CreateEmptyFile(path))
				{
					job->error = WString(LauncherMessages::CreateFileFailed) + u"\"" + path + u"\"";
					return false;
				}
			}
			else if (!current)
			{
				const String address = job->service.DownloadAddress(entry.name, version, job->token);
				// A reply that ends early yet matches its own Content-Length still is not the
				// file listed: only the listed size counts as whole, and nothing short stays.
				const auto download = [&]() {
					if (!job->service.Download(address, path, &InstallPanel::DownloadProgress, job)) return false;
					if (static_cast<uint64_t>(FileSize(path)) == entry.size) return true;
					DeleteFile(path);
					return false;
				};
				bool downloaded = download();
				// At most four attempts with 7000 of waiting between them. The flag is tested
				// before each wait, so a cancelled transfer is not mistaken for a failed one and
				// tried again.
				for (const int32_t wait : RetryWaits)
				{
					if (downloaded || job->cancel) break;
					Sleep(wait);
					downloaded = download();
				}
				if (!downloaded)
				{
					if (job->cancel)
						job->error = LauncherMessages::UpdateCanceled;
					else
						job->error = WString(LauncherMessages::DownloadFailed) + u"\"" + StripDir(relative) + u"\"";
					return false;
				}
			}
			// Replaces the local download time with the service's, so later comparisons against
			// the list do not depend on this machine's clock.
			SetFileTime(path, static_cast<int64_t>(entry.time));
			done += entry.size;
			{
				MutexLock guard(*mutex);
				// With only empty files the total is 0, and the test avoids dividing zero by zero.
				// The division is done in double because byte counts of large updates exceed what
				// a float holds exactly.
				progress = total == 0 ? 1.0f : static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
				if (job->cancel)
				{
					job->error = LauncherMessages::UpdateCanceled;
					return false;
				}
			}
			if (!archive)
			{
				// Recorded at the path the file will have below the engine folder, the form
				// Uninstall expects in the install record.
				job->files.insert(entry.relative);
				Command(script, "mv -f -- " + Below("TEMPPATH", entry.relative) + " " + Below("INSTALLPATH", entry.relative));
			}
			else if (entry.time > job->since)
			{
				const String folder = FolderOf(entry.relative);
				std::vector<String> listed;
				if (ListArchive(path, listed))
				{
					for (const String& line : listed)
					{
						// Folder entries end in a slash and are left out, since Uninstall derives
						// folders from the paths of the files. For an archive at the top level the
						// folder is empty and the entry reads "/a.txt"; Normalised drops that
						// slash when the record is used.
						if (line.back() != '/') job->files.insert(folder + "/" + line);
					}
				}
				// Templates keep their archive times so projects can tell which files changed.
				const char* flags = entry.relative.starts_with("Templates/") ? "-xf" : "-xmf";
				// With -m bsdtar leaves the time of extraction on the files; without it they get
				// the times stored in the archive.
				Command(script, String("bsdtar ") + flags + " " + Below("TEMPPATH", entry.relative) + " -C " + Below("INSTALLPATH", folder));
			}
		}
		return true;
	}

	bool InstallPanel::ProgressTick()
	{
		{
			MutexLock guard(*mutex);
			progressBar->SetProgress(progress);
		}
		if (updateThread && updateThread->GetState() == Thread::FINISHED && !completing)
		{
			// Worked out before Complete, which releases both the job and the thread. It is true
			// only for a failure without an error text; one with a text returns true like a
			// success.
			const bool failed = job && job->error.empty() && ThreadResultText(updateThread->GetResult()) != "success";
			Complete();
			if (failed) return false;
		}
		return true;
	}

	// Uninstall is offered according to the install record, not the failure: a script that stopped
	// partway has already had its files recorded, so they can still be removed.
	void InstallPanel::ResetAfterFailure(bool cancel)
	{
		if (cancel) CancelSequence();
		completing = false;
		updateThread.reset();
		progressTimer.reset();
		cancelButton->SetHidden(true);
		progressBar->SetHidden(true);
		updateButton->SetHidden(false);
		channelLabel->SetHidden(false);
		statusLabel->SetText(LauncherMessages::UpdateAvailable);
		uninstallButton->SetHidden(!IsInstalled());
		Layout();
	}

	// Ends the job in one of three ways: the worker left an error text, the worker failed without
	// one, or the script is ready to be saved and run. The script runs on the calling thread,
	// which waits for it. While completing is set, ProgressTick does not call this method again.
	void InstallPanel::Complete()
	{
		// A local reference, because the member may be released by the steps below while the
		// script and file list are still needed.
		const auto current = job;
		if (!current) return;
		if (!current->error.empty())
		{
			progressTimer.reset();
			Notify(current->error, LauncherMessages::ErrorCaption, true);
			if (!IsInstalled()) installedView->SetHidden(true);
			progressBar->SetHidden(true);
			cancelButton->SetHidden(true);
			updateButton->SetHidden(false);
			uninstallButton->SetHidden(false);
			channelLabel->SetHidden(false);
			statusLabel->SetText(LauncherMessages::UpdateAvailable);
			completing = false;
			updateThread.reset();
			progressTimer.reset();
			job.reset();
			Layout();
			return;
		}
		completing = true;
		channelLabel->SetText(current->version);
		WStringToJson(launcher.clientsettings.Get()["installChannel"], current->version);
		if (ThreadResultText(updateThread->GetResult()) != "success")
		{
			Notify(LauncherMessages::UpdateFailed, LauncherMessages::ErrorCaption, true);
			if (!IsInstalled()) installedView->SetHidden(true);
			progressBar->SetHidden(true);
			cancelButton->SetHidden(true);
			updateButton->SetHidden(false);
			uninstallButton->SetHidden(false);
			channelLabel->SetHidden(false);
			statusLabel->SetText(LauncherMessages::UpdateAvailable);
			completing = false;
			updateThread.reset();
			progressTimer.reset();
			job.reset();
			Layout();
			return;
		}

		const WString folder = GetUpdateFolder();
		const WString scriptpath = folder + u"/patch.sh";
		const bool manual = ManualMode(launcher.clientsettings);
		bool saved = WriteReadme(folder, LauncherMessages::PatchReadme);
		if (manual)
		{
			Line(*current->script, "");
			Line(*current->script, "# Wait for user");
			Line(*current->script, "printf 'Press Enter to continue...'; read -r _");
		}
		// Has to be the last line written, after the optional pause, so that the pause is not
		// skipped and the collected status is what the script returns.
		Line(*current->script, "exit \"$status\"");
		// SaveScript stands first so the script is written even when the readme failed. A failure
		// of either leaves saved false, and the script is then not run.
		saved = SaveScript(current->script, scriptpath) && saved;

		// The record grows only once the script is under way (or in the user's hands).
		const auto mergerecord = [&]() {
			const WString recordpath = GetInstallRecordPath();
			nlohmann::json record = LoadJson(recordpath);
			if (!record.is_object()) record = nlohmann::json::object();
			nlohmann::json& list = record["files"];
			if (!list.is_array()) list = nlohmann::json::array();
			// The union is taken because an update lists only what it touched: a record of a and b
			// merged with an update of b and c gives a, b, c. The set also removes duplicates. An
			// unreadable record is replaced by a new one.
			std::set<String> all = current->files;
			for (const nlohmann::json& item : list)
			{
				if (item.is_string()) all.insert(item.get<std::string>());
			}
			list = nlohmann::json::array();
			for (const String& path : all) list.push_back(path);
			SaveJson(record, recordpath);
		};
		// Stores the build time of the selected channel, which becomes the next job's since: with
		// 500 stored, an archive of time 500 is not unpacked again but one of 501 is. The box's
		// index is used directly on channels, so both must keep the same order.
		const auto recordtime = [&]() {
			const int32_t selected = channelBox->GetSelectedItem();
			if (selected < 0 || selected >= static_cast<int32_t>(channels.size())) return;
			launcher.clientsettings.Get()["lastUpdateTime"] = channels[selected].time;
			launcher.clientsettings.Save();
		};

		// No exit code will come back from a script the user runs, so the files are recorded right
		// away.
		if (manual && saved)
		{
			mergerecord();
			OpenDir(scriptpath);
			CancelSequence();
			completing = false;
			updateThread.reset();
			progressTimer.reset();
			cancelButton->SetHidden(true);
			progressBar->SetHidden(true);
			updateButton->SetHidden(true);
			channelLabel->SetHidden(false);
			uninstallButton->SetHidden(!IsInstalled());
			Layout();
			recordtime();
			return;
		}

		const int code = saved ? RunScript(scriptpath) : -1;
		// -1 means the script did not run, and the record stays as it was. A positive code means
		// some commands failed while others may have put files in place, so the files are recorded
		// even though the install is reported as failed.
		if (code >= 0) mergerecord();
		if (code != 0)
		{
			Notify(LauncherMessages::InstallFailed, LauncherMessages::ErrorCaption, true);
			ResetAfterFailure(true);
			return;
		}
		// Refreshes channels before recordtime reads them. lastUpdateTime still holds the old
		// value during this call, so the buttons, the flag and the status are set afterwards.
		CheckVersions();
		cancelButton->SetHidden(true);
		updateButton->SetHidden(true);
		progressBar->SetHidden(true);
		uninstallButton->SetHidden(false);
		updateAvailable = false;
		recordtime();
		WStringToJson(launcher.clientsettings.Get()["editorInstallPath"], CurrentDir());
		statusLabel->SetText(LauncherMessages::UpToDate);
		updateThread.reset();
		progressTimer.reset();
		job.reset();
		channelLabel->SetHidden(false);
		uninstallButton->SetHidden(!IsInstalled());
		Layout();
		RefreshProjects(false);
		ShowUpdateMarker();
		completing = false;
		RefreshProjects(false);
	}

	// Tries it out by creating and deleting a file, which also covers read-only mounts that
	// permission bits do not show. The name must be free so that no file of the user is
	// overwritten: if test1.txt exists, test2.txt is tried. A folder that cannot be resolved
	// counts as not writable.
	bool InstallPanel::IsFolderWritable(const WString& folder)
	{
		const WString real = RealPath(folder);
		if (real.empty()) return false;
		for (int n = 1;; ++n)
		{
			const WString test = real + u"/test" + Utf8ToUtf16(std::to_string(n)) + u".txt";
			if (FileType(test) != FILETYPE_NONE) continue;
			if (!CreateEmptyFile(test)) return false;
			DeleteFile(test);
			return true;
		}
	}

	int InstallPanel::RunScript(const WString& script)
	{
		std::vector<std::string> arguments = {"/bin/sh", Utf16ToUtf8(script)};
		const bool elevate = !IsFolderWritable(u".");
		if (elevate)
		{
			const std::string pkexec = FindProgram("pkexec");
			if (pkexec.empty())
			{
				Print(LauncherMessages::PkexecMissing);
				return -1;
			}
			// The command becomes pkexec /bin/sh SCRIPT, so the whole script runs with the raised
			// rights after a single authorisation.
			arguments.insert(arguments.begin(), pkexec);
		}
		// patch.sh logs to patch.log and remove.sh to remove.log in the same folder. The log is
		// opened by this process, so it needs no raised rights.
		const String logpath = Utf16ToUtf8(ExtractDir(script) + u"/" + StripExt(StripDir(script)) + u".log");
		std::FILE* log = std::fopen(logpath.c_str(), "wb");
		Platform::ChildProcess child;
		if (!Platform::StartChild(arguments, child))
		{
			if (log) std::fclose(log);
			return -1;
		}
		Platform::ClosePipe(child.input);
		char chunk[4096];
		// Reads even when the log could not be opened: the pipes have to be emptied either way, or
		// the script would block on its output.
		const auto copy = [&](int fd, uint64_t count) {
			const int64_t got = Platform::ReadPipe(fd, chunk, std::min<uint64_t>(count, sizeof(chunk)));
			if (got > 0 && log) std::fwrite(chunk, 1, static_cast<std::size_t>(got), log);
			return got;
		};
		Platform::WaitForChild(child, [&]() {
			for (const int fd : {child.output, child.error})
			{
				if (const uint64_t waiting = Platform::PipeBytesWaiting(fd)) copy(fd, waiting);
			}
		});
		// Collects what the script wrote just before it ended, then closes each pipe.
		for (const int fd : {child.output, child.error})
		{
			while (copy(fd, sizeof(chunk)) > 0) {}
			Platform::ClosePipe(fd);
		}
		if (log) std::fclose(log);
		const int code = Platform::ReapChild(child.pid, false);
		// pkexec answers 126 when the user declined and 127 when authorisation failed: the
		// script never ran.
		if (elevate && (code == 126 || code == 127)) return -1;
		return code < 0 ? -1 : code;
	}

	// Removes the folder's contents but keeps the folder. Later updates then find no cached copy
	// and download what they need again.
	void InstallPanel::ClearUpdateFiles()
	{
		const WString folder = GetUpdateFilesFolder();
		for (const WString& name : LoadDir(folder, 0))
		{
			const WString path = folder + u"/" + name;
			if (FileType(path) == FILETYPE_DIR)
				DeleteDir(path, true);
			else
				DeleteFile(path);
		}
	}

	// Turns the install record into remove.sh, then runs it or, in manual mode, hands it to the
	// user. Without a usable record nothing is deleted; the engine folder is opened instead so the
	// user can do it by hand. Entries are checked here again, since the record is a file on disk
	// that may have been edited.
	void InstallPanel::Uninstall()
	{
		const WString recordpath = GetInstallRecordPath();
		const nlohmann::json record = LoadJson(recordpath);
		const auto list = record.is_object() ? record.find("files") : record.end();
		if (list == record.end() || !list->is_array())
		{
			Notify(LauncherMessages::NoUninstallInfo, LauncherMessages::ErrorCaption, true);
			OpenDir(CurrentDir() + u"/");
			return;
		}
		const WString folder = GetRemoveFolder();
		if (FileType(folder) != FILETYPE_DIR && !CreateDir(folder, true))
		{
			Notify(LauncherMessages::TempFolderFailed, LauncherMessages::ErrorCaption, true);
			return;
		}
		const WString scriptpath = folder + u"/remove.sh";
		auto script = WriteFile(scriptpath);
		if (!script)
		{
			Notify(LauncherMessages::RemoveScriptFailed, LauncherMessages::ErrorCaption, true);
			return;
		}
		const WString installpath = CurrentDir();
		const bool manual = ManualMode(launcher.clientsettings);
		Line(*script, "#!/bin/sh");
		Line(*script, "# Directory where program is installed");
		Line(*script, "INSTALLPATH=" + Quote(Utf16ToUtf8(installpath)));
		Line(*script, "");
		Line(*script, "status=0");
		Line(*script, "# Delete installed files");
		std::set<String> emptied;
		for (const nlohmann::json& item : *list)
		{
			const WString entry = JsonToWString(item);
			if (entry.find(u"..") != WString::npos) continue;
			bool legal = true;
			for (const char16_t c : entry)
			{
				if (WString(AllowedCharacters).find(c) != WString::npos) continue;
				Notify(WString(LauncherMessages::IllegalCharacter) + u"\"" + WString(std::u16string(1, c)) + u"\"" + LauncherMessages::IllegalCharacterIn + entry + u")", LauncherMessages::ErrorCaption, true);
				// One message per entry, for its first illegal character; the entry is skipped and
				// the rest of the record is still processed.
				legal = false;
				break;
			}
			if (!legal) continue;
			// The engine folder itself is never a recorded file.
			const WString relative = Normalised(entry);
			// An entry such as "." would otherwise make the target the engine folder, and the find
			// commands below would empty it along with files that were never installed.
			if (relative.empty()) continue;
			// Looked up when the script is written: entries already gone produce no command, and
			// their folders are not put up for removal.
			const int type = FileType(installpath + u"/" + relative);
			const String target = Below("INSTALLPATH", Utf16ToUtf8(relative));
			if (type == FILETYPE_FILE)
			{
				Command(*script, "rm -f -- " + target);
			}
			else if (type == FILETYPE_DIR)
			{
				// Files go first, then the folders that have become empty, deepest first. Anything
				// that is not a regular file stays, and so do the folders that hold it.
				Command(*script, "find " + target + " -type f -exec rm -f -- {} +");
				Command(*script, "find " + target + " -depth -type d -empty -delete");
			}
			else
			{
				continue;
			}
			// The folders holding what goes, up to the engine folder, may be left empty by it.
			String folder = FolderOf(Utf16ToUtf8(relative));
			// For "a/b/c.txt" this adds "a/b" and then "a". The engine folder is the empty string
			// and ends the loop, so it is never listed for removal.
			while (!folder.empty())
			{
				emptied.insert(folder);
				folder = FolderOf(folder);
			}
		}
		Line(*script, "");
		// Only folders the deletions emptied: an engine folder shared with the user's own (a
		// home folder, say) keeps its empty folders. A child sorts after its parent, so the
		// reverse order empties children first.
		Line(*script, "# Remove the folders the deletions left empty:");
		for (auto folder = emptied.rbegin(); folder != emptied.rend(); ++folder)
		{
			// Written with Line, not Command: rmdir refuses a folder that still holds something,
			// which is the wanted outcome for the user's own files and must not set the status.
			Line(*script, "rmdir -- " + Below("INSTALLPATH", *folder) + " 2>/dev/null");
		}
		if (manual)
		{
			Line(*script, "");
			Line(*script, "# Wait for user");
			Line(*script, "printf 'Press Enter to continue...'; read -r _");
		}
		Line(*script, "exit \"$status\"");
		// Closed before the script is run or shown, so that buffered lines are on disk by then.
		script->Close();
		WriteReadme(folder, LauncherMessages::RemoveReadme);
		ClearUpdateFiles();
		if (manual)
		{
			OpenDir(scriptpath);
			progressBar->SetHidden(true);
			cancelButton->SetHidden(true);
			DeleteFile(recordpath);
			launcher.clientsettings.Get()["lastUpdateTime"] = 0;
			return;
		}
		// After a negative code the install record is kept, so the removal can be tried again. The
		// status is worked out anew from the selected channel: a build of time 500 against a
		// lastUpdateTime of 400 shows the update as available.
		if (RunScript(scriptpath) < 0)
		{
			progressBar->SetHidden(true);
			cancelButton->SetHidden(true);
			const int32_t selected = channelBox->GetSelectedItem();
			if (selected >= 0 && selected < channelBox->CountItems() && selected < static_cast<int32_t>(channels.size()))
			{
				const bool newer = channels[selected].time > FileService::ReadNumber(UpdateSetting(launcher.clientsettings, "lastUpdateTime"));
				statusLabel->SetText(newer ? LauncherMessages::UpdateAvailable : LauncherMessages::UpToDate);
				updateButton->SetHidden(!newer);
			}
			return;
		}
		CheckVersions();
		RefreshProjects(true);
		// Back to 0, so a later install unpacks the archives again instead of taking them for
		// current.
		launcher.clientsettings.Get()["lastUpdateTime"] = 0;
		installedView->SetHidden(true);
		DeleteFile(recordpath);
		// erase by key throws on a JSON value that is not an object, hence the test.
		if (launcher.clientsettings.Get().is_object()) launcher.clientsettings.Get().erase("editorInstallPath");
	}
}
