/*
 * Checks how language files become a Language and how its lookups behave. The failure cases expect
 * a null pointer for unusable input, whether it comes from a path or a stream. The later cases pin
 * which dictionary entries survive loading, how a slash in a key is treated, and what is printed
 * while loading. The last case looks at the process-wide current language and who owns it. Files
 * written here are removed as soon as they have been loaded.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <Orvex.h>
#include <Classes/Core/Language.h>
#include <Classes/Files/BufferStream.h>
#include <Classes/Files/Path.h>

using namespace Orvex;

namespace
{
	// The process id keeps two test programs running at once from overwriting each other's files.
	std::string TempPath(const char* name)
	{
		return std::string("/tmp/orvex-language-") + std::to_string(getpid()) + "-" + name;
	}

	std::shared_ptr<Language> FromText(const std::string& text)
	{
		// One fixed name is enough because the file is gone again before this function returns.
		const std::string path = TempPath("file.json");
		// The temporary stream is destroyed at the end of this statement, which flushes and closes
		// the file before it is loaded.
		std::ofstream(path, std::ios::binary) << text;
		testing::internal::CaptureStdout();
		std::shared_ptr<Language> language = LoadLanguage(Utf8ToUtf16(path));
		testing::internal::GetCapturedStdout();
		std::remove(path.c_str());
		return language;
	}
}

TEST(Language, FilesThatGiveNothing)
{
	// Each entry breaks one rule: a root that is an array, no "language", a "language" that is an
	// array, no "characterSet", a numeric "characterSet", no "dictionary", and a "dictionary" that
	// is an array.
	const char* invalid[] = {
		R"([1, 2])",
		R"({"dictionary": {"a": "b"}})",
		R"({"language": []})",
		R"({"language": {"dictionary": {"Open": "Öffnen"}}})",
		R"({"language": {"characterSet": 1252, "dictionary": {}}})",
		R"({"language": {"characterSet": "utf-8"}})",
		R"({"language": {"characterSet": "utf-8", "dictionary": ["Open", "Öffnen"]}})",
	};
	for (const char* text : invalid) EXPECT_EQ(FromText(text), nullptr) << text;
	EXPECT_EQ(LoadLanguage(Utf8ToUtf16(TempPath("missing.json"))), nullptr);
	EXPECT_EQ(LoadLanguage(std::shared_ptr<Stream>()), nullptr);
}

TEST(Language, MalformedJsonPrintsTheParserMessage)
{
	const std::string path = TempPath("broken.json");
	std::ofstream(path, std::ios::binary) << R"({"language": {"characterSet": "utf-8",)";
	testing::internal::CaptureStdout();
	EXPECT_EQ(LoadLanguage(Utf8ToUtf16(path)), nullptr);
	const std::string printed = testing::internal::GetCapturedStdout();
	std::remove(path.c_str());
	// The parser's complaint goes to standard output, and the caller sees just the null pointer.
	EXPECT_NE(printed.find("parse error"), std::string::npos) << printed;
	// Nesting beyond what the engine reads anywhere is refused, not recursed into.
	EXPECT_EQ(FromText(std::string(100000, '[') + std::string(100000, ']')), nullptr);
}

TEST(Language, EntriesKeysAndTranslation)
{
	std::shared_ptr<Language> language = FromText(R"({"language": {"characterSet": "windows-1252", "dictionary": {
		"Open": "Öffnen", "Count": 3, "File/Close": "Datei schließen", "A/B": "slashed", "AB": "plain", "Nothing": null}}})");
	ASSERT_NE(language, nullptr);
	EXPECT_EQ(language->characterset, WString(u"windows-1252"));
	// Six entries leave three: the number and the null are dropped, and "A/B" and "AB" share the
	// key "AB", beside "Open" and "FileClose".
	EXPECT_EQ(language->dictionary.size(), 3u);
	EXPECT_EQ(language->Translate(WString(u"Open")), WString(u"Öffnen"));
	EXPECT_EQ(language->Translate(std::string("Open")), WString(u"Öffnen"));
	EXPECT_EQ(language->Translate(WString(u"FileClose")), WString(u"Datei schließen"));
	// Slashes are removed from keys while loading but not from the text looked up, so this finds
	// nothing and comes back unchanged.
	EXPECT_EQ(language->Translate(WString(u"File/Close")), WString(u"File/Close"));
	// "/" sorts before letters, so AB comes later and wins.
	EXPECT_EQ(language->Translate(WString(u"AB")), WString(u"plain"));
	EXPECT_EQ(language->Translate(WString(u"Count")), WString(u"Count"));
	language->Set(u"Count", u"Anzahl");
	EXPECT_EQ(language->Translate(WString(u"Count")), WString(u"Anzahl"));
}

TEST(Language, FromAStreamAndThroughTheLoadingLine)
{
	const std::string text = R"({"language": {"characterSet": "utf-8", "dictionary": {"Yes": "Ja"}}})";
	auto stream = CreateBufferStream();
	stream->Write(text.data(), text.size());
	// Writing leaves the position at the end, so loading has to start from a rewound stream.
	stream->Seek(0);
	std::shared_ptr<Language> language = LoadLanguage(stream);
	ASSERT_NE(language, nullptr);
	EXPECT_EQ(language->Translate(WString(u"Yes")), WString(u"Ja"));

	// A file beside the program is named without the program's folder.
	const WString beside = AppDir() + u"/orvex-language-test.json";
	std::ofstream(Utf16ToUtf8(beside), std::ios::binary) << text;
	testing::internal::CaptureStdout();
	language = LoadLanguage(beside);
	const std::string printed = testing::internal::GetCapturedStdout();
	std::remove(Utf16ToUtf8(beside).c_str());
	EXPECT_NE(language, nullptr);
	EXPECT_EQ(printed, "Loading language \"orvex-language-test.json\"\n");
}

TEST(Language, TheCurrentLanguageIsNotKeptAlive)
{
	auto language = std::make_shared<Language>();
	SetLanguage(language);
	EXPECT_EQ(GetLanguage(), language);
	SetLanguage(nullptr);
	EXPECT_EQ(GetLanguage(), nullptr);
	SetLanguage(language);
	// The local pointer was the sole owner, so dropping it must also empty the current language.
	language.reset();
	EXPECT_EQ(GetLanguage(), nullptr);
}
