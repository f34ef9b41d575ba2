#include "DownloadInfo.h"

#include "Classes/Core/Mutex.h"
#include "Classes/Core/Thread.h"
#include "Classes/Files/Download.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Path.h"

namespace Orvex::Hub
{
	namespace
	{
		bool ReportProgress(float fraction, std::shared_ptr<Object> extra)
		{
			auto record = extra ? extra->CastTo<DownloadInfo>() : nullptr;
			if (!record) return true;
			MutexLock hold(*record->mutex);
			record->progress = fraction;
			return !record->cancelled;
		}

		std::shared_ptr<Object> Download(std::shared_ptr<Object> argument)
		{
			auto record = argument ? argument->CastTo<DownloadInfo>() : nullptr;
			if (!record) return nullptr;
			// The page's site may be vouched for by the launcher's own authority, not the system's.
			bool ok = !record->path.empty() && Core::DownloadUrl(record->url, Core::ResolvePath(record->path), &ReportProgress, record, record->cabundle);
			bool cancelled = false;
			{
				MutexLock hold(*record->mutex);
				cancelled = record->cancelled;
			}
			// The transfer writes beside the path and renames only when complete, so a stopped one
			// has left nothing there. A cancel that came after the last byte still wins: the caller
			// was told the download is stopped and must not find the file.
			if (cancelled && ok)
			{
				DeleteFile(record->path);
				ok = false;
			}
			record->succeeded = ok;
			return nullptr;
		}
	}

	bool DownloadInfo::Succeeded()
	{
		if (!thread || thread->GetState() != Thread::FINISHED) return false;
		return succeeded;
	}

	void DownloadInfo::Cancel()
	{
		MutexLock hold(*mutex);
		cancelled = true;
	}

	float DownloadInfo::GetProgress()
	{
		MutexLock hold(*mutex);
		return progress;
	}

	std::shared_ptr<DownloadInfo> StartDownload(const WString& url, const WString& path, const std::string& cabundle)
	{
		auto record = std::make_shared<DownloadInfo>();
		record->url = url;
		record->path = path;
		record->cabundle = cabundle;
		record->mutex = CreateMutex();
		record->thread = CreateThread(&Download, record, true);
		return record;
	}
}
