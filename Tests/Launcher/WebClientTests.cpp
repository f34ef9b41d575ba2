/*
 * Runs the launcher's web client against an HTTP server inside the test process and checks both
 * ends: the requests that arrived and what the client returned or printed. The fixture points the
 * settings at that server, initialises the client and installs a handler with fixed replies, which
 * a test may replace midway. Output is captured from the end of the set-up, so a fixture test
 * finishes with Printed(), which ends the capture and checks that no secret was printed. The last
 * test needs no server: it checks which values the launcher settings accept from JSON and which
 * fall back to the defaults.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "Classes/Files/Print.h"
#include "HttpTestServer.h"
#include "LauncherSettings.h"
#include "WebClient.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;

namespace
{
	// Sent raw, the & and = would split the form into extra fields, so this password shows whether
	// the client escapes it.
	constexpr char Password[] = "a&b=c";
	constexpr char WebClientToken[] = "tok-Secret-123";

	class WebClientTest : public ::testing::Test
	{
	protected:
		HttpTestServer server;
		Hub::LauncherSettings settings;
		Hub::WebClient client;

		void SetUp() override
		{
			// The tests search the printed text, so with printing off the check for secrets would
			// have nothing to look at.
			SetPrintEnabled(true);
			settings.website = server.Base();
			settings.stallseconds = 1;
			settings.connectseconds = 2;
			// Needs the website set above, as the community address is built from it. A failed
			// assertion here keeps the test body from running.
			ASSERT_TRUE(client.Init(settings.CommunityAddress(), settings.oauthclientid, settings));
			// Targets are compared whole, query included, so a wrong path or query falls through
			// to the 404 whose message a test expects to see printed.
			server.handler = [](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/community/oauth/token/") return {200, std::string(R"({"access_token": ")") + WebClientToken + R"(", "token_type": "Bearer"})"};
				if (request.target == "/community/api/core/me") return {200, R"({"id": 5, "primaryGroup": {"id": 3}})"};
				if (request.target == "/community/api/downloads/files?sortBy=popular") return {200, R"({"results": []})"};
				return {404, R"({"errorCode": "1S290/1", "errorMessage": "INVALID_ENDPOINT"})"};
			};
			// Starts last, so nothing from the set-up is in the text. GoogleTest allows one
			// capture of a stream at a time, so a test must not start another before Printed().
			testing::internal::CaptureStdout();
			testing::internal::CaptureStderr();
		}

		// What the calls printed; neither secret may be in it.
		std::string Printed()
		{
			// Fetching the text also ends both captures, so this can run just once per test.
			const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
			EXPECT_EQ(out.find(Password), std::string::npos);
			EXPECT_EQ(out.find(WebClientToken), std::string::npos);
			return out;
		}
	};
}

TEST_F(WebClientTest, TheTokenRequestPostsTheEscapedForm)
{
	// The é becomes its two UTF-8 bytes, %C3%A9, the space %20 and not a plus sign, and a&b=c
	// arrives as a%26b%3Dc.
	EXPECT_EQ(client.RequestAccessToken(u"\u00e9 x", WString(std::string(Password)), "profile"), WebClientToken);
	const auto requests = server.Requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].method, "POST");
	// at() throws when the header is missing, which GoogleTest reports as a failure.
	EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
	EXPECT_EQ(requests[0].body, "username=%C3%A9%20x&password=a%26b%3Dc&client_id=" + std::string(settings.oauthclientid) + "&grant_type=password&scope=profile");

	// A reply without a token as text, or an error status, gives no token.
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {200, R"({"access_token": 5})"}; };
	EXPECT_EQ(client.RequestAccessToken(u"u", u"p", "profile"), "");
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {401, R"({"error": "invalid_grant"})"}; };
	EXPECT_EQ(client.RequestAccessToken(u"u", u"p", "profile"), "");
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {200, "not json"}; };
	// A body that does not parse must also end in an empty token, not in an exception.
	EXPECT_EQ(client.RequestAccessToken(u"u", u"p", "profile"), "");
	Printed();
}

TEST_F(WebClientTest, RestRequestsCarryTheBearerAndTheQuery)
{
	const nlohmann::json me = client.CommunityGet("/core/me", WebClientToken, "");
	EXPECT_EQ(me, nlohmann::json::parse(R"({"id": 5, "primaryGroup": {"id": 3}})"));
	// The query is handed over without its question mark; the client joins it to the path.
	const nlohmann::json files = client.CommunityGet("/downloads/files", WebClientToken, "sortBy=popular");
	EXPECT_TRUE(files.is_object());
	const auto requests = server.Requests();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].method, "GET");
	EXPECT_EQ(requests[0].target, "/community/api/core/me");
	EXPECT_EQ(requests[0].headers.at("authorization"), std::string("Bearer ") + WebClientToken);
	EXPECT_EQ(requests[1].target, "/community/api/downloads/files?sortBy=popular");

	// An error reply is printed and gives null; a token that would break the header is not sent.
	EXPECT_TRUE(client.CommunityGet("/nothing", WebClientToken, "").is_null());
	EXPECT_TRUE(client.CommunityGet("/core/me", "x\r\nX-Injected: 1", "").is_null());
	// Two requests from above and the one for /nothing; the call with the line break in its token
	// must not have added a fourth.
	EXPECT_EQ(server.Requests().size(), 3u);
	const std::string printed = Printed();
	EXPECT_NE(printed.find("Error: INVALID_ENDPOINT\n"), std::string::npos) << printed;
}

TEST_F(WebClientTest, AServerThatNeverAnswersEndsInTheStallTime)
{
	// Both calls below have to give up by themselves, after the one second set as the stall time.
	server.silent = true;
	EXPECT_EQ(client.RequestAccessToken(u"user", WString(std::string(Password)), "profile"), "");
	EXPECT_TRUE(client.CommunityGet("/core/me", WebClientToken, "").is_null());
	const std::string printed = Printed();
	EXPECT_NE(printed.find("curl_easy_perform() failed: Timeout was reached\n"), std::string::npos) << printed;
}

TEST(LauncherSettingsTest, TheEngineSettingsFileOverridesTheDefaults)
{
	const Hub::LauncherSettings defaults;
	// The parts are joined without a separator, so the default website has to end in a slash.
	EXPECT_EQ(defaults.CommunityAddress(), defaults.website + String("community/"));
	EXPECT_EQ(defaults.AppDataEndpoint(), defaults.website + String("appdata/orvex/"));
	EXPECT_EQ(defaults.userdatakey.size(), 32u);
	EXPECT_EQ(defaults.oauthclientid.size(), 32u);

	const auto good = Hub::LoadLauncherSettings(nlohmann::json::parse(R"({"launcher": {"webSite": "https://other.example/",
		"oauthClientId": "0123456789abcdef0123456789abcdef", "userDataKey": "abcdefghijklmnopqrstuvwxyz012345", "stallTimeout": 5}})"));
	EXPECT_EQ(good.website, "https://other.example/");
	EXPECT_EQ(good.oauthclientid, "0123456789abcdef0123456789abcdef");
	EXPECT_EQ(good.userdatakey, "abcdefghijklmnopqrstuvwxyz012345");
	EXPECT_EQ(good.stallseconds, 5);

	// Wrong forms keep the defaults: no trailing slash, short or empty keys, upper-case hex.
	const auto bad = Hub::LoadLauncherSettings(nlohmann::json::parse(R"({"launcher": {"webSite": "https://other.example",
		"oauthClientId": "0123456789ABCDEF0123456789ABCDEF", "userDataKey": "", "stallTimeout": "5"}})"));
	EXPECT_EQ(bad.website, defaults.website);
	EXPECT_EQ(bad.oauthclientid, defaults.oauthclientid);
	EXPECT_EQ(bad.userdatakey, defaults.userdatakey);
	// The time was given as the text "5", which is not taken as the number 5.
	EXPECT_EQ(bad.stallseconds, defaults.stallseconds);
}
