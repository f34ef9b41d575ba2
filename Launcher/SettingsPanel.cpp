/*
 * Shows the client settings as editable widgets and writes each edit back into the same in-memory
 * JSON. Build fills the fields from the stored values or the defaults, then sends the three stored
 * text fields through HandleEvent as if the user had typed them, which brings hand-edited values
 * into normal form. HandleEvent is where values enter the JSON; the static parsers turn field text
 * into lists and Join turns lists into field text. A changed extension list also refreshes the
 * projects page's Diff button.
 */
#include "SettingsPanel.h"

#include <set>

#include <nlohmann/json.hpp>

#include "Classes/Files/Json.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/TextField.h"
#include "Classes/Window/Event.h"
#include "Launcher.h"
#include "LauncherMessages.h"
#include "ProjectsPanel.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr float TitleScale = 1.8f;

		// A client setting, or null when the settings hold no such key. Every read goes through
		// here and then checks the type, so a hand-edited file can never end the launcher.
		const nlohmann::json& Setting(ClientSettings& settings, const char* key)
		{
			// Static, because the function returns a reference that has to outlive the call.
			static const nlohmann::json none;
			const nlohmann::json& all = settings.Get();
			if (!all.is_object()) return none;
			const auto it = all.find(key);
			return it == all.end() ? none : *it;
		}

		// Ordered by UTF-16 code unit, which is how std::u16string compares.
		std::vector<WString> Sorted(const std::set<std::u16string>& entries)
		{
			return std::vector<WString>(entries.begin(), entries.end());
		}

		// Only a value that is no array gives the fallback; a stored empty array stays empty, so a
		// list the user cleared does not return to the defaults. The set sorts and drops
		// duplicates: with lower, "TXT", " cpp" and "txt" become cpp, txt. For the never-copy
		// names this means the typed order lasts only until the next Build.
		std::vector<WString> StoredList(const nlohmann::json& value, bool lower, const std::vector<WString>& fallback)
		{
			if (!value.is_array()) return fallback;
			std::set<std::u16string> entries;
			for (const nlohmann::json& entry : value)
			{
				WString text = JsonToWString(entry).Trim();
				if (text.empty()) continue;
				entries.insert(lower ? text.Lower() : text);
			}
			return Sorted(entries);
		}

		std::shared_ptr<TextField> MakeField(int32_t y, int32_t width, const std::shared_ptr<Panel>& page)
		{
			auto field = CreateTextField(0, y, width - 20, 30, page, TEXTFIELD_DEFAULT);
			field->SetLayout(1, 1, 1, 0);
			return field;
		}
	}

	// Already in the form ParseExtensions yields (lower case, no dot, sorted), so storing the
	// defaults and reading them back changes nothing.
	const std::vector<WString>& SettingsPanel::DefaultExtensions()
	{
		static const std::vector<WString> list = {
			WString(u"bat"), WString(u"c"), WString(u"cpp"), WString(u"cs"), WString(u"csproj"), WString(u"filters"),
			WString(u"frag"), WString(u"geom"), WString(u"glsl"), WString(u"h"), WString(u"hpp"), WString(u"json"),
			WString(u"lua"), WString(u"makefile"), WString(u"pbxproj"), WString(u"props"), WString(u"sln"),
			WString(u"tesc"), WString(u"tese"), WString(u"txt"), WString(u"vcxproj"), WString(u"vert"),
			WString(u"xcodeproj")};
		return list;
	}

	// Kept in code unit order ("$" before capitals before small letters), the order StoredList
	// gives the names when they are read back.
	const std::vector<WString>& SettingsPanel::DefaultNeverCopyFiles()
	{
		static const std::vector<WString> list = {
			WString(u"$PROJECTNAME.props"), WString(u"$PROJECTNAME.sln"), WString(u"$PROJECTNAME.vcxproj"),
			WString(u"$PROJECTNAME.vcxproj.filters"), WString(u"ComponentSystem.h"), WString(u"main.cpp"),
			WString(u"projecticon.svg")};
		return list;
	}

	// The parsers split at "," and trim, so the space added here is lost again on the way back. An
	// entry must not hold a comma itself, or it would return as two.
	WString SettingsPanel::Join(const std::vector<WString>& entries)
	{
		std::u16string joined;
		for (std::size_t i = 0; i < entries.size(); ++i)
		{
			if (i != 0) joined += u", ";
			joined += entries[i];
		}
		return WString(joined);
	}

	std::vector<WString> SettingsPanel::ParseExtensions(const WString& text)
	{
		std::set<std::u16string> entries;
		for (const WString& part : text.Split(WString(u",")))
		{
			WString entry = part.Trim().Lower();
			// The second Trim handles a space after the dot, as in ". cpp". A lone "." becomes
			// empty and is skipped below; "..cpp" loses one dot only and stays ".cpp".
			if (!entry.empty() && entry[0] == u'.') entry = WString(entry.substr(1)).Trim();
			if (!entry.empty()) entries.insert(entry);
		}
		return Sorted(entries);
	}

	std::vector<WString> SettingsPanel::ParseNeverCopyFiles(const WString& text)
	{
		// A vector, not a set as for the extensions: "b, a, b" stays b, a, b. Case is kept as
		// well.
		std::vector<WString> entries;
		for (const WString& part : text.Split(WString(u","))) entries.push_back(part.Trim());
		return entries;
	}

	// Expects to run once the client settings are loaded, since the widgets take their values
	// here. x and y are not used: the page starts at 0, 0 of its parent.
	void SettingsPanel::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		ClientSettings& settings = launcher.clientsettings;
		panel = CreatePanel(0, 0, width, height, parent);
		panel->SetColor(0, 0, 0, 0, 0);
		panel->SetLayout(1, 1, 1, 1);
		auto title = CreateLabel(LauncherMessages::SettingsTitle, 0, 20, 200, 40, panel);
		title->SetFontScale(TitleScale);

		CreateLabel(LauncherMessages::DiffCommandCaption, 0, 160, 300, 24, panel);
		diffCommandField = MakeField(184, width, panel);
		// An empty stored command is no choice: the default comes back at the next start.
		const WString command = JsonToWString(Setting(settings, "diffCommand"));
		diffCommandField->SetText(command.empty() ? WString(LauncherMessages::DefaultDiffCommand) : command);
		Listen(EVENT_WIDGETACTION, diffCommandField);

		CreateLabel(LauncherMessages::ExtensionsCaption, 0, 224, 300, 24, panel);
		textFileExtensionsField = MakeField(248, width, panel);
		Listen(EVENT_WIDGETACTION, textFileExtensionsField);
		CreateLabel(LauncherMessages::RecopyCaption, 0, 288, width - 20, 24, panel);
		recopyField = MakeField(312, width, panel);
		recopyField->SetText(LauncherMessages::RecopyFiles);
		// HandleEvent has no branch for this field, so its edits fall through to the final return
		// and are not stored.
		Listen(EVENT_WIDGETACTION, recopyField);
		textFileExtensionsField->SetText(Join(StoredList(Setting(settings, "textFileExtensions"), true, DefaultExtensions())));

		CreateLabel(LauncherMessages::NeverCopyCaption, 0, 352, 300, 24, panel);
		neverCopyFilesField = MakeField(376, width, panel);
		Listen(EVENT_WIDGETACTION, neverCopyFilesField);
		neverCopyFilesField->SetText(Join(StoredList(Setting(settings, "neverCopyFiles"), false, DefaultNeverCopyFiles())));

		// Through the page's own handler, so the settings hold the normal forms (and the
		// defaults) from the first start on.
		for (const auto& field : {diffCommandField, textFileExtensionsField, neverCopyFilesField})
		{
			// The text goes along as the event's text, which HandleEvent parses. A stored ".TXT"
			// reaches the field as ".txt" and is stored from here as "txt", because StoredList
			// does not drop the dot.
			EmitEvent(EVENT_WIDGETACTION, field, 0, 0, 0, 0, 0, nullptr, field->GetText());
		}

		signOutButton = CreateButton(LauncherMessages::SignOutAction, 0, 416, 110, 32, panel);
		manualRunScriptsBox = CreateButton(LauncherMessages::ManualScriptsOption, 0, 120, 200, 30, panel, BUTTON_CHECKBOX);
		manualRunScriptsBox->SetColor(manualRunScriptsBox->GetColor(0), 1);
		manualRunScriptsBox->SetColor(1, 1, 1, 1, 3);
		analyticsBox = CreateButton(LauncherMessages::AnalyticsOption, 0, 80, 200, 30, panel, BUTTON_CHECKBOX);
		// On unless a stored boolean says otherwise. The check boxes are not part of the loop
		// above, so their keys enter the settings only with an event from the box.
		analyticsBox->SetState(true);
		analyticsBox->SetColor(1, 1, 1, 1, 3);

		const nlohmann::json& analytics = Setting(settings, "analyticsEnabled");
		if (analytics.is_boolean()) analyticsBox->SetState(analytics.get<bool>());
		const nlohmann::json& manual = Setting(settings, "manualRunScripts");
		if (manual.is_boolean()) manualRunScriptsBox->SetState(manual.get<bool>());

		panel->SetHidden(true);
		Listen(EVENT_WIDGETACTION, analyticsBox);
		Listen(EVENT_WIDGETACTION, manualRunScriptsBox);
	}

	// Returns false for the three stored text fields and true for all other events, the check
	// boxes included.
	bool SettingsPanel::HandleEvent(const Event& event)
	{
		ClientSettings& settings = launcher.clientsettings;
		// Indexing by key throws on JSON that is neither an object nor null, so a settings root of
		// another type is replaced by an empty object first.
		if (!settings.Get().is_object()) settings.Get() = nlohmann::json::object();
		nlohmann::json& all = settings.Get();
		// The test for a source keeps an event without one from matching a field that Build has
		// not made yet, as two null pointers compare equal.
		if (event.source && event.source == diffCommandField)
		{
			WStringToJson(all["diffCommand"], event.text);
			return false;
		}
		if (event.source && event.source == textFileExtensionsField)
		{
			// Made as an array from the start: with no entries it is stored as [], which
			// StoredList accepts, whereas a default JSON value would be null and bring the
			// defaults back.
			nlohmann::json list = nlohmann::json::array();
			for (const WString& entry : ParseExtensions(event.text))
			{
				nlohmann::json item;
				WStringToJson(item, entry);
				list.push_back(std::move(item));
			}
			all["textFileExtensions"] = std::move(list);
			// The projects page's Diff button depends on this list.
			if (launcher.projectspanel) launcher.projectspanel->UpdateDiffButton();
			return false;
		}
		if (event.source && event.source == neverCopyFilesField)
		{
			// The projects page reads each name as an array of UTF-16 code units.
			nlohmann::json list = nlohmann::json::array();
			for (const WString& entry : ParseNeverCopyFiles(event.text))
			{
				// "a.h" is stored as [97, 46, 104], and an empty name as [].
				nlohmann::json codes = nlohmann::json::array();
				for (const char16_t c : entry) codes.push_back(static_cast<int>(c));
				list.push_back(std::move(codes));
			}
			all["neverCopyFiles"] = std::move(list);
			return false;
		}
		if (event.source && event.source == manualRunScriptsBox) all["manualRunScripts"] = event.data == 1;
		if (event.source && event.source == analyticsBox) all["analyticsEnabled"] = event.data == 1;
		return true;
	}
}
