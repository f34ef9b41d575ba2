#pragma once

#include <memory>
#include <string>

#include "Classes/Core/Object.h"
#include "Classes/Core/WString.h"

namespace Orvex
{
	class Mutex;
	class Thread;
}

namespace Orvex::Hub
{
	// One URL fetched to a file on a thread of its own. The page that started it polls
	// GetProgress on a timer and may Cancel; once the thread has ended (thread->GetState() is
	// Thread::FINISHED) Succeeded tells the result. The file appears at path only complete.
	class DownloadInfo : public Object
	{
	public:
		float progress = 0.0f;
		std::shared_ptr<Mutex> mutex;
		// Written once by the thread before it ends.
		bool succeeded = false;
		bool cancelled = false;
		std::shared_ptr<Thread> thread;
		WString url;
		WString path;
		// The certificates an https address is checked against in place of the system's (a system
		// path; empty for the system's), set before the thread starts.
		std::string cabundle;

		// False while the thread runs; afterwards the download's result.
		virtual bool Succeeded();
		// Stops a running transfer; a finished download stays as it is.
		virtual void Cancel();
		// The fraction received, 0 to 1; 0 while the size is unknown.
		virtual float GetProgress();
	};

	// Creates the record and starts its thread at once. cabundle as the record's.
	std::shared_ptr<DownloadInfo> StartDownload(const WString& url, const WString& path, const std::string& cabundle = std::string());
}
