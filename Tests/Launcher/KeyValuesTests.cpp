/*
 * Checks the key-value parser on text held in memory and on files in a temporary home that pull in
 * others through #base and #include. Flatten turns a parsed tree into one line, so a whole
 * document is compared with a single string. Failure is tested as all or nothing: an error, even
 * in an included file, has to leave the document empty. Further tests hold the parser to bounds on
 * nesting, on the number of includes and on their total bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LauncherTestSupport.h"
#include "Platform/KeyValues.h"

using namespace Orvex::Platform;
namespace fs = std::filesystem;

namespace
{
	// The document written back as one line: objects as name{...}, attributes as key=value;
	// "!" when the parse failed.
	void Flatten(const KeyValueObject& object, std::string& out)
	{
		// Attributes go out before children, so the order between the two kinds is lost: "o { } n
		// m" gives n=m;o{}. Order within each kind stays.
		for (const auto& [key, value] : object.attributes) out += key + "=" + value + ";";
		for (const auto& child : object.children)
		{
			out += child->name + "{";
			Flatten(*child, out);
			out += "}";
		}
	}

	std::string Parsed(const std::string& text, const std::string& folder = "")
	{
		KeyValueObject document;
		if (!ParseKeyValues(text, folder, document))
		{
			EXPECT_TRUE(document.attributes.empty() && document.children.empty());
			return "!";
		}
		std::string out;
		Flatten(document, out);
		return out;
	}

	struct Case
	{
		const char* text;
		const char* expected;
	};

	TEST(KeyValuesTest, ParsesTokensCommentsEscapesAndConditions)
	{
		// Conditions are judged as on Linux: $LINUX and $POSIX hold, $WIN32, $OSX and $X360 do
		// not. So $WIN32||($LINUX&&!$X360) is false or (true and true), and the pair stays. An
		// unknown escape such as \q keeps its backslash.
		const std::vector<Case> cases = {
			{"", ""},
			{"\"a\" \"b\"", "a=b;"},
			{"a b", "a=b;"},
			{"\"root\"\n{\n\t\"k\"\t\t\"v\"\n}\n", "root{k=v;}"},
			{"root{k v}", "root{k=v;}"},
			{"a{b{c{d e}}}", "a{b{c{d=e;}}}"},
			{"// heading\n\"a\" \"b\" // trailing\n// last", "a=b;"},
			{"\"a\" \"http://x\"", "a=http://x;"},
			{"\"p\" \"C:\\\\Games\\\\Steam\"", "p=C:\\Games\\Steam;"},
			{"\"q\" \"say \\\"hi\\\"\\tnow\\n\"", "q=say \"hi\"\tnow\n;"},
			{"\"u\" \"a\\qb\"", "u=a\\qb;"},
			{"\"\" \"\"", "=;"},
			{"\"k\" \"one\" \"k\" \"two\"", "k=one;k=two;"},
			{"\"w\" \"x\" [$WIN32]", ""},
			{"\"w\" \"x\" [!$WIN32]", "w=x;"},
			{"\"l\" \"x\" [$LINUX]", "l=x;"},
			{"\"l\" \"x\" [$POSIX&&!$OSX]", "l=x;"},
			{"\"l\" \"x\" [$WIN32||$OSX]", ""},
			{"\"l\" \"x\" [$WIN32||($LINUX&&!$X360)]", "l=x;"},
			{"\"o\" [$WIN32] { \"a\" \"b\" } \"n\" \"m\"", "n=m;"},
			{"\"o\" [$LINUX] { \"a\" \"b\" }", "o{a=b;}"},
			// Errors: nothing at all comes back.
			{"\"a\"", "!"},
			{"\"a\" \"b\" \"c\"", "!"},
			{"\"a\" \"unterminated", "!"},
			{"a { b c", "!"},
			{"a b }", "!"},
			{"{ a b }", "!"},
			{"\"a\" \"b\" [$WIN32", "!"},
			{"\"a\" \"b\" [WIN32]", "!"},
			{"\"a\" \"b\" [$LINUX &&]", "!"},
			{"\"a\" \"b\" [$]", "!"},
			{"good { k v } bad {", "!"},
		};
		for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.expected) << c.text;
	}

	TEST(KeyValuesTest, DeepNestingFailsInsteadOfOverflowing)
	{
		// The missing closing braces are an error in any case; what matters is that the parser
		// returns at all and does not use up the stack on 100000 levels.
		std::string endless;
		for (int i = 0; i < 100000; ++i) endless += "k { ";
		EXPECT_EQ(Parsed(endless), "!");
		std::string text;
		for (int i = 0; i < 100; ++i) text += "b { ";
		text += "c d";
		for (int i = 0; i < 100; ++i) text += " }";
		EXPECT_NE(Parsed(text), "!");
		// An even number of negations leaves $LINUX true, so without a limit on the condition's
		// depth this would parse as a=b; and not fail.
		EXPECT_EQ(Parsed("a b [" + std::string(100000, '!') + "$LINUX]"), "!");
	}

	TEST(KeyValuesTest, AttributeMatchesExactlyAndFirstWins)
	{
		KeyValueObject document;
		ASSERT_TRUE(ParseKeyValues("\"Path\" \"upper\" \"path\" \"first\" \"path\" \"second\"", "", document));
		ASSERT_NE(document.Attribute("path"), nullptr);
		EXPECT_EQ(*document.Attribute("path"), "first");
		EXPECT_EQ(*document.Attribute("Path"), "upper");
		EXPECT_EQ(document.Attribute("PATH"), nullptr);
	}

	class KeyValuesFileTest : public LauncherTest::TempHomeTest
	{
	};

	TEST_F(KeyValuesFileTest, IncludesAreReadRelativeToTheIncludingFile)
	{
		LauncherTest::WriteText(home / "cfg/main.vdf", "#base \"parts/base.vdf\"\n\"main\" { \"k\" \"v\" }\n#include \"parts/extra.vdf\"\n");
		// deeper.vdf lies beside base.vdf in parts, so it is found only if the nested include
		// starts from that folder and not from main.vdf's.
		LauncherTest::WriteText(home / "cfg/parts/base.vdf", "\"base\" { \"b\" \"1\" }\n#include \"deeper.vdf\"");
		LauncherTest::WriteText(home / "cfg/parts/deeper.vdf", "\"deep\" \"yes\"");
		LauncherTest::WriteText(home / "cfg/parts/extra.vdf", "\"extra\" { }");

		// Read from elsewhere so the working directory cannot be what finds the files.
		const fs::path previous = fs::current_path();
		fs::current_path("/");
		KeyValueObject document;
		const bool loaded = LoadKeyValues((home / "cfg/main.vdf").string(), document);
		// Put back before the fatal check, which would leave the test with the whole process still
		// in /.
		fs::current_path(previous);
		ASSERT_TRUE(loaded);
		std::string out;
		Flatten(document, out);
		// deep comes from the innermost file yet leads the line because Flatten writes attributes
		// first; the objects keep the order in which the includes stand around main.
		EXPECT_EQ(out, "deep=yes;base{b=1;}main{k=v;}extra{}");
	}

	TEST_F(KeyValuesFileTest, MissingBrokenOrEndlessIncludesFailTheWholeFile)
	{
		LauncherTest::WriteText(home / "missing.vdf", "\"a\" { }\n#include \"nothere.vdf\"");
		LauncherTest::WriteText(home / "broken.vdf", "\"a\" { }\n#include \"bad.vdf\"");
		LauncherTest::WriteText(home / "bad.vdf", "\"x\"");
		LauncherTest::WriteText(home / "self.vdf", "\"a\" \"b\"\n#include \"self.vdf\"");
		// Endless, and a folder: neither is read.
		LauncherTest::WriteText(home / "device.vdf", "\"a\" \"b\"\n#include \"/dev/zero\"");
		LauncherTest::WriteText(home / "folder.vdf", "\"a\" \"b\"\n#include \"/\"");
		// A file whose reading fails halfway (its size says 0, reading gives an I/O error).
		LauncherTest::WriteText(home / "unreadable.vdf", "\"a\" \"b\"\n#include \"/proc/self/mem\"");
		// Each level names the next twice: 2 + 4 + ... + 256 reads, more than a document may make.
		for (int level = 0; level < 8; ++level)
		{
			// Only eight steps deep, but the reads double at each one and add up to 510, so a
			// bound on depth alone would not stop it.
			const std::string next = "\"level" + std::to_string(level + 1) + ".vdf\"";
			LauncherTest::WriteText(home / ("level" + std::to_string(level) + ".vdf"), "\"k\" \"v\"\n#include " + next + "\n#include " + next + "\n");
		}
		LauncherTest::WriteText(home / "level8.vdf", "\"k\" \"v\"");
		for (const char* name : {"missing.vdf", "broken.vdf", "self.vdf", "absent.vdf", "device.vdf", "folder.vdf", "unreadable.vdf", "level0.vdf"})
		{
			KeyValueObject document;
			// Gives the load something to clear, so the check below has a meaning even for
			// absent.vdf, which does not exist.
			document.name = "stale";
			EXPECT_FALSE(LoadKeyValues((home / name).string(), document)) << name;
			EXPECT_TRUE(document.name.empty() && document.attributes.empty() && document.children.empty()) << name;
		}
	}

	TEST_F(KeyValuesFileTest, IncludedFilesShareOneBudgetOfBytes)
	{
		// A quarter of the budget less a little, named four times, fits; named five times it does not.
		LauncherTest::WriteText(home / "quarter.vdf", "\"k\" \"" + std::string(std::size_t(KeyValueIncludeBytes / 4 - 64), 'x') + "\"");
		// The key and the quotes add 6 bytes, so quarter.vdf ends 58 short of a quarter of the
		// budget. Four of them leave at least 232 bytes, enough for the 92 of four.vdf's own lines
		// as well.
		std::string four, five;
		for (int n = 0; n < 4; ++n) four += "#include \"quarter.vdf\"\n";
		five = four + "#include \"quarter.vdf\"\n";
		LauncherTest::WriteText(home / "four.vdf", four);
		LauncherTest::WriteText(home / "five.vdf", five);
		// The budget counts across depths too: each of two files names two quarters, then a fifth.
		LauncherTest::WriteText(home / "half.vdf", "#include \"quarter.vdf\"\n#include \"quarter.vdf\"\n");
		LauncherTest::WriteText(home / "nested.vdf", "#include \"half.vdf\"\n#include \"half.vdf\"\n#include \"quarter.vdf\"\n");
		KeyValueObject document;
		ASSERT_TRUE(LoadKeyValues((home / "four.vdf").string(), document));
		EXPECT_EQ(document.attributes.size(), 4u);
		// The document still holds the four attributes of the load before, so the empty list
		// afterwards shows that a failed load clears it.
		EXPECT_FALSE(LoadKeyValues((home / "five.vdf").string(), document));
		EXPECT_TRUE(document.attributes.empty());
		EXPECT_FALSE(LoadKeyValues((home / "nested.vdf").string(), document));
	}
}
