/*
 * Checks that the launcher's settings page, the settings held in memory and the file on disk
 * agree: with no file yet, with unusable values, with values needing tidying, and after edits. A
 * test that needs stored values writes the JSON file first, then starts a launcher, which fills
 * the page's fields and puts the lists back into the settings in a fixed form. Edits are simulated
 * by events on the page's widgets and read back from the launcher's live settings. A test that
 * starts several launchers needs a new desktop before each further one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "SettingsPanel.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;

namespace
{
	// The launcher started on a simulated desktop (as in LauncherTests) with the settings file
	// the test writes first.
	class SettingsPanelTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer server;
		Hub::LauncherSettings settings;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			Platform::SetInteractive(false);
			NewDesktop();
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {404, "{}"}; };
		}

		void TearDown() override
		{
			// The launchers are locals of the test bodies and are already destroyed here; pumping
			// now keeps their leftover events out of the next test.
			PeekEvent();
			FlushEvents();
			TempHomeTest::TearDown();
		}

		// A desktop of its own for each start, so no earlier launcher window is found there.
		void NewDesktop()
		{
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			// The engine takes ownership and `backend` is empty afterwards, so the frame sizes
			// have to be set before this.
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
		}

		// Takes raw text instead of a JSON value, so a test can store a file whose root is not
		// even an object. Call it before the launcher is constructed.
		void WriteSettings(const std::string& text)
		{
			WriteText(home / ".local/share/Orvex/clientsettings.json", text);
		}

		nlohmann::json SavedSettings()
		{
			return nlohmann::json::parse(ReadText(home / ".local/share/Orvex/clientsettings.json"));
		}

		static std::string Text(const std::shared_ptr<TextField>& field)
		{
			return field->GetText().ToString();
		}

		// No flush follows, so the checks right after an `Act` rely on the page handling the event
		// inside EmitEvent. For a check box, `data` carries the new state.
		static void Act(const std::shared_ptr<Widget>& source, const char16_t* text, int32_t data = 0)
		{
			EmitEvent(EVENT_WIDGETACTION, source, data, 0, 0, 0, 0, nullptr, WString(text));
		}
	};

	const char* const DefaultExtensionsText = "bat, c, cpp, cs, csproj, filters, frag, geom, glsl, h, hpp, json, lua, makefile, pbxproj, props, sln, tesc, tese, txt, vcxproj, vert, xcodeproj";
	const char* const DefaultNeverCopyText = "$PROJECTNAME.props, $PROJECTNAME.sln, $PROJECTNAME.vcxproj, $PROJECTNAME.vcxproj.filters, ComponentSystem.h, main.cpp, projecticon.svg";

	// Never-copy names are stored as arrays of character codes, not as strings: "a" becomes [97].
	// Starting from an explicit array makes empty text give [] and not null.
	nlohmann::json Codes(const std::string& text)
	{
		nlohmann::json codes = nlohmann::json::array();
		for (const unsigned char c : text) codes.push_back(int(c));
		return codes;
	}
}

TEST_F(SettingsPanelTest, FirstStartStoresTheDefaultsButNoOptions)
{
	{
		Hub::Launcher launcher(settings);
		int exitcode = 99;
		ASSERT_TRUE(launcher.Start(exitcode));
		const auto& page = *launcher.settingspanel;
		EXPECT_EQ(Text(page.diffCommandField), "code --diff \"$TEMPLATEFILE\" \"$PROJECTFILE\"");
		EXPECT_EQ(Text(page.textFileExtensionsField), DefaultExtensionsText);
		EXPECT_EQ(Text(page.neverCopyFilesField), DefaultNeverCopyText);
		EXPECT_EQ(Text(page.recopyField), "PropertySheet.props, Shaders/Compile Shaders.bat");
		EXPECT_EQ(page.analyticsBox->GetState(), 1);
		EXPECT_EQ(page.manualRunScriptsBox->GetState(), 0);
		EXPECT_TRUE(page.panel->GetHidden());
		launcher.Finish();
	}
	// Read after Finish and after the launcher's destruction at the end of the block, so this sees
	// what reached the disk.
	const nlohmann::json saved = SavedSettings();
	EXPECT_EQ(saved["diffCommand"], "code --diff \"$TEMPLATEFILE\" \"$PROJECTFILE\"");
	const nlohmann::json extensions = {"bat", "c", "cpp", "cs", "csproj", "filters", "frag", "geom", "glsl", "h", "hpp", "json", "lua", "makefile", "pbxproj", "props", "sln", "tesc", "tese", "txt", "vcxproj", "vert", "xcodeproj"};
	EXPECT_EQ(saved["textFileExtensions"], extensions);
	const nlohmann::json never = {Codes("$PROJECTNAME.props"), Codes("$PROJECTNAME.sln"), Codes("$PROJECTNAME.vcxproj"), Codes("$PROJECTNAME.vcxproj.filters"), Codes("ComponentSystem.h"), Codes("main.cpp"), Codes("projecticon.svg")};
	EXPECT_EQ(saved["neverCopyFiles"], never);
	// The boxes showed 1 and 0 above without stored keys: a missing option means its default and
	// is not written out.
	EXPECT_FALSE(saved.contains("analyticsEnabled"));
	EXPECT_FALSE(saved.contains("manualRunScripts"));
}

// Covers wrong types key by key, then a file whose root is an array. An empty command counts as
// unusable here too and brings back the default.
TEST_F(SettingsPanelTest, WrongTypedKeysShowTheDefaults)
{
	// Each key of a type the page does not expect, and list entries that are no text.
	for (const std::string& file : {
			 std::string(R"({"diffCommand": 5, "textFileExtensions": "cpp", "neverCopyFiles": {"a": 1}, "analyticsEnabled": "no", "manualRunScripts": 1})"),
			 std::string(R"({"diffCommand": [1.5, "x"], "textFileExtensions": null, "neverCopyFiles": 7, "analyticsEnabled": null, "manualRunScripts": [true]})"),
			 std::string(R"({"diffCommand": "", "textFileExtensions": [{}, [], 3.5, null], "neverCopyFiles": [true, "  "], "analyticsEnabled": {}, "manualRunScripts": "yes"})"),
			 std::string(R"([1, 2])")})
	{
		SCOPED_TRACE(file);
		WriteSettings(file);
		NewDesktop();
		Hub::Launcher launcher(settings);
		int exitcode = 99;
		ASSERT_TRUE(launcher.Start(exitcode));
		const auto& page = *launcher.settingspanel;
		EXPECT_EQ(Text(page.diffCommandField), "code --diff \"$TEMPLATEFILE\" \"$PROJECTFILE\"");
		// Only the third file contains "[{}". Changing that text in the file would silently select
		// the other expectation.
		const bool listsOfNothing = file.find("[{}") != std::string::npos;
		// A list of entries that are all unreadable is still a list: it holds nothing.
		EXPECT_EQ(Text(page.textFileExtensionsField), listsOfNothing ? "" : DefaultExtensionsText);
		EXPECT_EQ(Text(page.neverCopyFilesField), listsOfNothing ? "" : DefaultNeverCopyText);
		// Only real booleans count: "no" does not switch analytics off, and neither 1 nor "yes"
		// switches manual scripts on.
		EXPECT_EQ(page.analyticsBox->GetState(), 1);
		EXPECT_EQ(page.manualRunScriptsBox->GetState(), 0);
		// The lists and the command are stored again in their normal form at once.
		const nlohmann::json& stored = launcher.clientsettings.Get();
		EXPECT_EQ(stored["diffCommand"], "code --diff \"$TEMPLATEFILE\" \"$PROJECTFILE\"");
		EXPECT_TRUE(stored["textFileExtensions"].is_array());
		EXPECT_TRUE(stored["neverCopyFiles"].is_array());
	}
}

TEST_F(SettingsPanelTest, StoredValuesAreShownInNormalForm)
{
	// Both lists accept strings and code arrays. Extensions are trimmed, lowercased, sorted and
	// freed of blanks and repeats, with [122] read as "z", giving h, lua, z. In the other list []
	// drops out, and "b" and [98] are the same name, leaving a, b.
	WriteSettings(R"({"diffCommand": "meld $TEMPLATEFILE $PROJECTFILE", "textFileExtensions": ["Lua", " H ", "lua", "", [122]], "neverCopyFiles": [[97], [], "b", [98]], "analyticsEnabled": false, "manualRunScripts": true})");
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	ASSERT_TRUE(launcher.Start(exitcode));
	const auto& page = *launcher.settingspanel;
	EXPECT_EQ(Text(page.diffCommandField), "meld $TEMPLATEFILE $PROJECTFILE");
	EXPECT_EQ(Text(page.textFileExtensionsField), "h, lua, z");
	EXPECT_EQ(Text(page.neverCopyFilesField), "a, b");
	EXPECT_EQ(page.analyticsBox->GetState(), 0);
	EXPECT_EQ(page.manualRunScriptsBox->GetState(), 1);
	const nlohmann::json& stored = launcher.clientsettings.Get();
	EXPECT_EQ(stored["textFileExtensions"], (nlohmann::json{"h", "lua", "z"}));
	EXPECT_EQ(stored["neverCopyFiles"], (nlohmann::json{Codes("a"), Codes("b")}));
}

TEST_F(SettingsPanelTest, EditsGoIntoTheSettingsInNormalForm)
{
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	ASSERT_TRUE(launcher.Start(exitcode));
	auto& page = *launcher.settingspanel;
	// A reference to the live settings, so the checks below see each edit without fetching them
	// again.
	nlohmann::json& stored = launcher.clientsettings.Get();

	struct Case
	{
		const char16_t* typed;
		nlohmann::json extensions;
		nlohmann::json never;
	};
	// Extensions lose one leading dot as well: ". x" becomes "x", "." vanishes and "..y" becomes
	// ".y". Never-copy names are only trimmed, keeping order, case and dots. A blank between
	// commas stays there as an empty name, but nothing is added after a trailing comma.
	const Case cases[] = {
		{u" .CPP, h , .lua, cpp", {"cpp", "h", "lua"}, {Codes(".CPP"), Codes("h"), Codes(".lua"), Codes("cpp")}},
		{u"a, ,b,", {"a", "b"}, {Codes("a"), Codes(""), Codes("b")}},
		{u". x ,.,..y", {".y", "x"}, {Codes(". x"), Codes(".") , Codes("..y")}},
		{u"", nlohmann::json::array(), nlohmann::json::array()},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(WString(c.typed).ToString());
		page.textFileExtensionsField->SetText(WString(c.typed));
		Act(page.textFileExtensionsField, c.typed);
		// This field's own text is never set, so the stored list must come from the text in the
		// event.
		Act(page.neverCopyFilesField, c.typed);
		EXPECT_EQ(stored["textFileExtensions"], c.extensions);
		EXPECT_EQ(stored["neverCopyFiles"], c.never);
		// The field keeps what was typed until the next start.
		EXPECT_EQ(page.textFileExtensionsField->GetText(), WString(c.typed));
	}

	// Typing nothing stores an empty command; the default comes back only when a launcher starts
	// on that value.
	Act(page.diffCommandField, u"");
	EXPECT_EQ(stored["diffCommand"], "");
	// Must be a copy: `stored` would follow a change and the comparison would prove nothing. The
	// recopy field has no setting behind it.
	const nlohmann::json before = stored;
	Act(page.recopyField, u"other.txt");
	EXPECT_EQ(stored, before);

	Act(page.analyticsBox, u"", 0);
	Act(page.manualRunScriptsBox, u"", 1);
	EXPECT_EQ(stored["analyticsEnabled"], false);
	EXPECT_EQ(stored["manualRunScripts"], true);
	// Unticking stores false; it does not remove the key.
	Act(page.manualRunScriptsBox, u"", 0);
	EXPECT_EQ(stored["manualRunScripts"], false);
}
