/*
 * Runs single downloads against a loopback server and checks the three ends they can have:
 * complete, failed and cancelled. Start hands the address and target file to a download with its
 * own thread. The test sets the server's handler first, waits for the thread to end, then checks
 * success, progress and what is left on disk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Classes/Core/Thread.h"
#include "Classes/Core/Unicode.h"
#include "DownloadInfo.h"
#include "HttpTestServer.h"
#include "LauncherTestSupport.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
namespace fs = std::filesystem;

namespace
{
	class DownloadInfoTest : public LauncherTest::TempHomeTest
	{
	protected:
		// Declared last so it is destroyed first: a stalled reply's handler must not outlive us.
		HttpTestServer server;

		std::shared_ptr<Hub::DownloadInfo> Start(const std::string& name, const fs::path& target)
		{
			// Base ends in a slash, so the name is added without one: "mod.zip" is requested as
			// "/mod.zip".
			return Hub::StartDownload(Utf8ToUtf16(server.Base() + name), Utf8ToUtf16(target.string()));
		}

		static void WaitUntilEnded(const std::shared_ptr<Hub::DownloadInfo>& download)
		{
			// Success and the file are final only once the thread has ended, so tests come through
			// here before checking them.
			download->thread->Wait();
			ASSERT_EQ(download->thread->GetState(), Thread::FINISHED);
		}
	};
}

TEST_F(DownloadInfoTest, CompleteDownloadWritesTheFileAndReportsAll)
{
	const std::string body(100000, 'x');
	server.handler = [&](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target == "/mod.zip") return {200, body};
		return {404, "{}"};
	};
	const fs::path target = home / "mod.zip";
	auto download = Start("mod.zip", target);
	WaitUntilEnded(download);
	EXPECT_TRUE(download->Succeeded());
	EXPECT_FLOAT_EQ(download->GetProgress(), 1.0f);
	EXPECT_EQ(LauncherTest::ReadText(target), body);
	// Cancelling a finished download changes nothing.
	download->Cancel();
	EXPECT_TRUE(download->Succeeded());
	EXPECT_TRUE(fs::exists(target));
}

TEST_F(DownloadInfoTest, FailuresLeaveNoFile)
{
	struct Case
	{
		const char* name;
		HttpTestServer::Reply reply;
		float progress;
	};
	const Case cases[] = {
		{"missing", {404, "{}"}, 0.0f},
		// A body of 0 bytes has no fraction to report; it succeeds but stays at 0 throughout.
		{"empty", {200, ""}, 0.0f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The handler refers to c of this pass. That holds because the download is waited for
		// before the loop moves on.
		server.handler = [&](const HttpTestServer::Request&) { return c.reply; };
		const fs::path target = home / c.name;
		auto download = Start(c.name, target);
		WaitUntilEnded(download);
		EXPECT_EQ(download->GetProgress(), c.progress);
		EXPECT_EQ(download->Succeeded(), c.reply.status == 200);
		EXPECT_EQ(fs::exists(target), c.reply.status == 200);
	}
}

TEST_F(DownloadInfoTest, CancelAtHalfStopsTheTransferAndLeavesNoFile)
{
	HttpTestServer::Reply reply{200, std::string(200000, 'y')};
	// The server sends 100000 of 200000 bytes and then holds the reply open, so progress stops at
	// exactly 0.5 and the cancel meets a transfer still running.
	reply.stall = true;
	reply.sent = 100000;
	server.handler = [&](const HttpTestServer::Request&) { return reply; };
	const fs::path target = home / "half.zip";
	auto download = Start("half.zip", target);
	// A download that has not ended does not count as succeeded.
	EXPECT_FALSE(download->Succeeded());
	// The limit keeps a transfer that never reaches half from hanging the test; the checks after
	// the loop then fail.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (download->GetProgress() < 0.5f && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_FLOAT_EQ(download->GetProgress(), 0.5f);
	EXPECT_EQ(download->thread->GetState(), Thread::RUNNING);
	download->Cancel();
	WaitUntilEnded(download);
	EXPECT_FALSE(download->Succeeded());
	EXPECT_FALSE(fs::exists(target));
	// The whole home must be empty, so a partial file under some other name would fail the test
	// too.
	EXPECT_TRUE(fs::is_empty(home));
}
