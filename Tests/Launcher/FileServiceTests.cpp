/*
 * Runs Hub::FileService and InstallPanel::PollVersions against an HTTP server on loopback. The
 * fixture points the service at that server, whose handler answers from appdata until a test
 * replaces it, and the requests it received are read back to check what was sent. The tests cover
 * escaping in addresses, reading the version list, failed polls, and downloads that must leave an
 * existing target alone when they fail. The last test calls the static value readers directly and
 * needs no server.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Core/Object.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/Print.h"
#include "FileService.h"
#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "LauncherSettings.h"
#include "LauncherTestSupport.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;

namespace
{
	using Poll = Hub::InstallPanel::GetChannelsInfo;

	// The file service on loopback with short time-outs.
	class FileServiceTest : public LauncherTest::TempHomeTest
	{
	protected:
		// The handler reads this at each request, so a test can change versions between two polls
		// without setting a new handler.
		HttpTestServer::FileService appdata;
		// Only a placeholder until SetUp, which builds the real one from the address of the
		// running server.
		Hub::FileService service;
		// Last, so it is destroyed first: a handler may still be using the members above when the test ends.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			SetPrintEnabled(true);
			Hub::LauncherSettings settings;
			settings.website = server.Base();
			settings.connectseconds = 2;
			// Bounds the tests with a stalled reply: each should give up soon after a second
			// without data.
			settings.stallseconds = 1;
			service = Hub::FileService(settings);
			appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000000}, {"name": "beta", "time": 1700000100}])");
			appdata.files["stable"] = {{"common/Bin/a #1 & b+c.txt", 1600000000, "first file"}, {"common/Bin/empty.txt", 1600000000, ""}};
			appdata.files["b\xc3\xaata"] = {{"common/x.txt", 5, "x"}};
			server.handler = [this](const HttpTestServer::Request& request) { return appdata.Answer(request); };
		}

		// The record starts with success set and a left-over channel, so a poll that forgets to
		// write either one is noticed. It takes the service as it is at the call, so a changed
		// endpoint applies to the next poll.
		std::shared_ptr<Poll> RunPoll(const std::string& token)
		{
			auto info = std::make_shared<Poll>();
			info->authToken = token;
			info->service = service;
			info->success = true;
			info->channels.push_back({u"left over", 9});
			const std::shared_ptr<Object> result = Hub::InstallPanel::PollVersions(info);
			EXPECT_EQ(result, info);
			return info;
		}
	};
}

TEST_F(FileServiceTest, RequestsCarryEveryValueWhole)
{
	// Ordinary values give the plain addresses.
	EXPECT_EQ(service.VersionsAddress("tok-1_2.3~"), server.Base() + "appdata/orvex/?action=getversions&authtoken=tok-1_2.3~&clientversion=1.01");
	EXPECT_EQ(service.FileListAddress(u"stable", "t"), server.Base() + "appdata/orvex/?action=listfiles&version=stable&authtoken=t&clientversion=1.01");
	// The slashes of the file name are escaped as %2F, and unlike the other two addresses this one
	// has no clientversion.
	EXPECT_EQ(service.DownloadAddress("common/Bin/a.txt", u"stable", "t"), server.Base() + "appdata/orvex/?action=download&file=common%2FBin%2Fa.txt&version=stable&authtoken=t");

	// "&", "=", "#", "+" and blanks would cut or bend the query; non-ASCII goes as UTF-8.
	const std::string token = "a&b c=d#e+f";
	EXPECT_FALSE(service.FetchJson(service.VersionsAddress(token)).is_null());
	EXPECT_FALSE(service.FetchJson(service.FileListAddress(u"b\u00eata", token)).is_null());
	const auto requests = server.Requests();
	ASSERT_EQ(requests.size(), 2u);
	auto query = HttpTestServer::Query(requests[0].target);
	// Exactly action, authtoken and clientversion. Sent unescaped, the token would end at "a", "b
	// c" would become a parameter of its own, and "#" would cut off the clientversion.
	EXPECT_EQ(query.size(), 3u);
	EXPECT_EQ(query["authtoken"], token);
	EXPECT_EQ(query["clientversion"], "1.01");
	query = HttpTestServer::Query(requests[1].target);
	EXPECT_EQ(query["version"], "b\xc3\xaata");
	EXPECT_EQ(query["authtoken"], token);
	// The decoded value cannot show how it was written, so the raw target is searched for the
	// escaped bytes.
	EXPECT_NE(requests[1].target.find("version=b%C3%AAta&"), std::string::npos) << requests[1].target;
}

TEST_F(FileServiceTest, PollReadsTheVersionList)
{
	auto info = RunPoll("tok");
	EXPECT_TRUE(info->success);
	ASSERT_EQ(info->channels.size(), 2u);
	EXPECT_EQ(info->channels[0].name, u"stable");
	EXPECT_EQ(info->channels[0].time, 1700000000u);
	EXPECT_EQ(info->channels[1].name, u"beta");
	EXPECT_EQ(server.Requests().at(0).target, "/appdata/orvex/?action=getversions&authtoken=tok&clientversion=1.01");

	// Entries of every shape: a fraction truncates, a time that is no number reads 0 and the
	// name stays, names may come as UTF-8 or as character codes, no object is no channel.
	appdata.versions = nlohmann::json::parse(R"([{"name": "a", "time": 1.5}, {"name": "b", "time": "12"}, {"name": "b\u00eata", "time": -1},
		{"name": [98, 234], "time": 18446744073709551615}, 5, "c", null, [1], {"time": 3}])");
	info = RunPoll("tok");
	EXPECT_TRUE(info->success);
	// Five of the nine entries are objects and become channels in their order; the other four are
	// skipped without failing the poll.
	ASSERT_EQ(info->channels.size(), 5u);
	EXPECT_EQ(info->channels[0].name, u"a");
	EXPECT_EQ(info->channels[0].time, 1u);
	EXPECT_EQ(info->channels[1].name, u"b");
	EXPECT_EQ(info->channels[1].time, 0u);
	EXPECT_EQ(info->channels[2].name, u"b\u00eata");
	// -1 wraps round to 2^64 - 1, the same number that the next entry spells out in full.
	EXPECT_EQ(info->channels[2].time, std::numeric_limits<uint64_t>::max());
	EXPECT_EQ(info->channels[3].name, u"b\u00ea");
	EXPECT_EQ(info->channels[3].time, std::numeric_limits<uint64_t>::max());
	// An object without a name is still a channel, with an empty name and its time kept.
	EXPECT_EQ(info->channels[4].name, u"");
	EXPECT_EQ(info->channels[4].time, 3u);

	// An empty list is a successful poll.
	appdata.versions = nlohmann::json::array();
	info = RunPoll("tok");
	EXPECT_TRUE(info->success);
	// The left-over channel from RunPoll must be gone too; success is what tells this from a
	// failed poll.
	EXPECT_TRUE(info->channels.empty());
}

TEST_F(FileServiceTest, AFailedPollHasNoChannels)
{
	struct Case
	{
		int status;
		std::string body;
	};
	// A list that is missing, of the wrong type or not inside an object fails the poll, unlike an
	// empty one. The last two replies carry a proper list, so there the status alone must fail it.
	const std::vector<Case> cases = {
		{200, R"({"results": {"name": "stable", "time": 1}})"},
		{200, R"({"results": "stable"})"},
		{200, R"({"error": "Invalid token"})"},
		{200, R"([{"results": []}])"},
		{200, "not json"},
		{200, ""},
		{500, R"({"results": [{"name": "stable", "time": 1}]})"},
		{404, R"({"results": []})"},
	};
	for (const Case& c : cases)
	{
		// Capturing c by reference is sound because it refers to an element of cases, which
		// outlives the requests made in this loop.
		server.handler = [&c](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {c.status, c.body}; };
		const auto info = RunPoll("tok");
		EXPECT_FALSE(info->success) << c.status << " " << c.body;
		EXPECT_TRUE(info->channels.empty()) << c.status << " " << c.body;
	}

	// No server at all, and one that stalls half-way through its reply.
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply {
		return {200, R"({"results": [{"name": "stable", "time": 1}]})", true, 10};
	};
	const auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(RunPoll("tok")->success);
	// A wide limit that leaves room for a slow machine, yet still catches a poll that waits
	// without end.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
	// Nothing is expected to listen on port 1, so the connection itself fails and no reply is ever
	// read.
	service.endpoint = "http://127.0.0.1:1/appdata/orvex/";
	EXPECT_FALSE(RunPoll("tok")->success);
	// A record of another kind is handed back untouched.
	EXPECT_EQ(Hub::InstallPanel::PollVersions(nullptr), nullptr);
	// A plain Object is not a poll record, so it must come back as the same pointer, as null does
	// above.
	const auto other = std::make_shared<Object>();
	EXPECT_EQ(Hub::InstallPanel::PollVersions(other), other);
}

TEST_F(FileServiceTest, DownloadsWriteTheFileOnlyWhenComplete)
{
	const auto folder = home / "Update";
	std::filesystem::create_directories(folder);
	const WString target = Utf8ToUtf16((folder / "a.txt").string());
	std::vector<float> fractions;
	// Returning true lets the download go on; the stop callback further down returns false to end
	// it.
	const DownloadProgressCallback record = [&fractions](float fraction, std::shared_ptr<Object>) {
		fractions.push_back(fraction);
		return true;
	};
	EXPECT_TRUE(service.Download(service.DownloadAddress("common/Bin/a #1 & b+c.txt", u"stable", "t k"), target, record, nullptr));
	EXPECT_EQ(LauncherTest::ReadText(folder / "a.txt"), "first file");
	// Guards the call to back(), which is undefined on an empty vector. The last report must be
	// the whole, 1.0.
	ASSERT_FALSE(fractions.empty());
	EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
	auto query = HttpTestServer::Query(server.Requests().back().target);
	EXPECT_EQ(query["file"], "common/Bin/a #1 & b+c.txt");
	EXPECT_EQ(query["authtoken"], "t k");
	EXPECT_EQ(query.count("clientversion"), 0u);

	// An empty file, a file the service does not have, a download stopped by its callback and a
	// reply that stalls: the target keeps what it had and nothing is left beside it.
	EXPECT_TRUE(service.Download(service.DownloadAddress("common/Bin/empty.txt", u"stable", "t"), Utf8ToUtf16((folder / "empty.txt").string()), nullptr, nullptr));
	// No data arrives here, yet the download counts as complete and the file must be created.
	EXPECT_EQ(std::filesystem::file_size(folder / "empty.txt"), 0u);
	// The target still holds "first file" from the first download. This and the next two failures
	// all aim at it, and its text is checked once after them.
	EXPECT_FALSE(service.Download(service.DownloadAddress("common/Bin/none.txt", u"stable", "t"), target, nullptr, nullptr));
	const auto extra = std::make_shared<Object>();
	std::shared_ptr<Object> seen;
	const DownloadProgressCallback stop = [&seen](float, std::shared_ptr<Object> given) {
		seen = given;
		return false;
	};
	EXPECT_FALSE(service.Download(service.DownloadAddress("common/Bin/a #1 & b+c.txt", u"stable", "t"), target, stop, extra));
	// The last argument of Download reaches the callback as its second one, as the same object.
	EXPECT_EQ(seen, extra);
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {200, "0123456789", true, 4}; };
	EXPECT_FALSE(service.Download(service.DownloadAddress("common/Bin/a.txt", u"stable", "t"), target, nullptr, nullptr));
	// The stalled body is as long as "first file", so the text is compared and not merely the
	// size.
	EXPECT_EQ(LauncherTest::ReadText(folder / "a.txt"), "first file");
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
	// The directory iterator gives names in no fixed order. Any partial or temporary file left
	// behind would show up as a third name.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "empty.txt"}));
}

TEST(FileServiceReadTest, NumbersAndNamesOfEveryShape)
{
	struct Case
	{
		const char* json;
		uint64_t number;
	};
	// Fractions are cut towards zero before a negative number wraps: -2.5 becomes -2 and then 2^64
	// - 2, while -0.5 becomes 0. Floating values out of range are clamped: 1e30 gives the largest
	// uint64_t, and -1e30 the lowest int64_t, which reads as 2^63 unsigned. Anything that is not a
	// JSON number gives 0, even a string of digits or true.
	const Case cases[] = {
		{"1700000000", 1700000000u},
		{"1.5", 1u},
		{"1.9999", 1u},
		{"-0.5", 0u},
		{"-1", std::numeric_limits<uint64_t>::max()},
		{"-2.5", std::numeric_limits<uint64_t>::max() - 1},
		{"18446744073709551615", std::numeric_limits<uint64_t>::max()},
		{"1e30", std::numeric_limits<uint64_t>::max()},
		{"-1e30", uint64_t(1) << 63},
		{"\"12\"", 0u},
		{"true", 0u},
		{"null", 0u},
		{"[1]", 0u},
		{"{}", 0u},
	};
	for (const Case& c : cases) EXPECT_EQ(Hub::FileService::ReadNumber(nlohmann::json::parse(c.json)), c.number) << c.json;

	EXPECT_EQ(Hub::FileService::ReadText("stable"), u"stable");
	EXPECT_EQ(Hub::FileService::ReadText("b\xc3\xaata"), u"b\u00eata");
	// The array holds character codes: 98 is "b" and 234 is U+00EA.
	EXPECT_EQ(Hub::FileService::ReadText(nlohmann::json::parse("[98, 234]")), u"b\u00ea");
	// One element that is no number empties the whole name; the "b" before it is not kept.
	EXPECT_EQ(Hub::FileService::ReadText(nlohmann::json::parse("[98, \"x\"]")), u"");
	EXPECT_EQ(Hub::FileService::ReadText(5), u"");
}
