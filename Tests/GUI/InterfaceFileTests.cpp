/*
 * Saves an interface's widget tree to JSON, loads it back at the same or another scale, and reads
 * colour schemes from files. Loading does not create widgets: entries are matched by position with
 * the widgets that exist, and their shapes are applied from the parent down, so a failure further
 * down can leave the parent already changed. Printed messages are collected by a listener, which
 * lets a test check both that a failure is explained and that a success is silent.
 */
#include "GuiFixture.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include "TestPaths.h"

using namespace Orvex;
using nlohmann::json;

namespace
{
	class InterfaceFileTest : public GuiFixture
	{
	protected:
		std::shared_ptr<std::vector<WString>> printed = std::make_shared<std::vector<WString>>();

		void SetUp() override
		{
			GuiFixture::SetUp();
			// The listener shares the list itself and does not reach through the fixture object.
			auto lines = printed;
			ListenEvent(EVENT_PRINT, nullptr, EventFunction([lines](const Event& event) {
				lines->push_back(event.text);
				return true;
			}));
		}

		static std::string Path(const std::string& name) { return OrvexTest::BinaryDir() + "/" + name; }

		static std::string ReadText(const std::string& path)
		{
			// Binary mode keeps line ends as they are in the file, since the snapshot test
			// compares exact characters.
			std::ifstream in(path, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), {});
		}

		static void WriteText(const std::string& path, const std::string& text)
		{
			// The unnamed stream is destroyed at the end of the statement, which flushes and
			// closes the file before a test loads it.
			std::ofstream(path, std::ios::binary) << text;
		}
	};
}

TEST_F(InterfaceFileTest, SnapshotHoldsTheTreeInSortedKeys)
{
	auto panel = CreatePanel(10, 20, 400, 300, Root(), PANEL_BORDER);
	auto first = CreateLabel(u"First", 5, 6, 100, 20, panel, LABEL_CENTER);
	CreateProgressBar(5, 40, 100, 10, panel);
	first->AddItem(u"one");
	first->AddItem(u"");
	// A password field's text stays out of the file; a text beyond ASCII becomes its codes.
	auto secret = std::make_shared<Widget>();
	secret->classname = "TextField";
	ASSERT_TRUE(secret->Initialize(u"hunter2", 0, 0, 10, 10, Root(), 64));
	auto wide = CreateLabel(u"\u00e9t\u00e9", 0, 0, 10, 10, Root());

	json document;
	ASSERT_TRUE(ui->Save(document, 0));
	const json& widgets = document["interface"]["widgets"];
	// The one top-level entry is the root panel; everything the test made is among its kids, in
	// order of creation.
	ASSERT_EQ(widgets.size(), 1u);
	EXPECT_EQ(document["interface"]["scale"], 1.0);
	const json& rootjson = widgets[0];
	EXPECT_EQ(rootjson["type"], "PANEL");
	EXPECT_FALSE(rootjson.contains("text"));
	ASSERT_EQ(rootjson["kids"].size(), 3u);
	const json& paneljson = rootjson["kids"][0];
	EXPECT_EQ(paneljson["position"], json::array({10, 20}));
	EXPECT_EQ(paneljson["size"], json::array({400, 300}));
	EXPECT_EQ(paneljson["style"], PANEL_BORDER);
	EXPECT_EQ(paneljson["alignment"], json::array({1, 0, 1, 0}));
	// The order is left, right, top, bottom, as in alignment. The right edge is at 10 + 400 = 410,
	// which leaves 390 of the 800; the bottom one at 320 leaves 280 of the 600.
	EXPECT_EQ(paneljson["edgedistance"], json::array({10, 800 - 410, 20, 600 - 320}));
	ASSERT_EQ(paneljson["kids"].size(), 2u);
	EXPECT_EQ(paneljson["kids"][0]["type"], "LABEL");
	EXPECT_EQ(paneljson["kids"][0]["text"], "First");
	// An empty text is left out rather than written as an empty string.
	EXPECT_EQ(paneljson["kids"][0]["items"], json::parse(R"([{"state": 0, "text": "one"}, {"state": 0}])"));
	EXPECT_FALSE(paneljson["kids"][0].contains("kids"));
	EXPECT_EQ(paneljson["kids"][1]["type"], "PROGRESSBAR");
	EXPECT_FALSE(paneljson["kids"][1].contains("text"));
	EXPECT_EQ(rootjson["kids"][1]["type"], "TEXTFIELD");
	EXPECT_FALSE(rootjson["kids"][1].contains("text"));
	EXPECT_EQ(rootjson["kids"][2]["text"], json::array({0xe9, 't', 0xe9}));

	const std::string path = Path("snapshot.json");
	ASSERT_TRUE(ui->Save(WString(String(path)), 0));
	const std::string text = ReadText(path);
	// The first 28 characters fix the tab indentation, and that scale is sorted before widgets.
	EXPECT_EQ(text.substr(0, 28), "{\n\t\"interface\": {\n\t\t\"scale\":");
	const std::size_t at = text.find("\"alignment\"");
	ASSERT_NE(at, std::string::npos);
	std::size_t last = 0;
	// Each search starts at the same place, so a later key may be found in a nested kid. The order
	// still holds, because kids are written out before their parent's position and the keys after
	// it.
	for (const char* key : {"\"alignment\"", "\"edgedistance\"", "\"kids\"", "\"position\"", "\"scale\"", "\"size\"", "\"style\"", "\"type\""})
	{
		const std::size_t found = text.find(key, at);
		ASSERT_NE(found, std::string::npos) << key;
		EXPECT_GT(found, last) << key;
		last = found;
	}
	EXPECT_EQ(text.find("hunter2"), std::string::npos);
	EXPECT_FALSE(ui->Save(WString(u"/proc/no such folder/x.json"), 0));
}

TEST_F(InterfaceFileTest, ScaleTwoDoublesWhatWasSavedAtOne)
{
	auto parent = CreatePanel(0, 0, 500, 400, Root());
	// The padding is not scaled: the client is 500 - 100 = 400 wide at scale 1 and 1000 - 100 =
	// 900 at scale 2.
	parent->SetPadding(50, 50, 0, 0);
	auto leftkid = CreatePanel(10, 20, 100, 50, parent);
	auto rightkid = CreatePanel(290, 0, 100, 50, parent);
	// Anchors the kid right and top. Its right edge is at 290 + 100 = 390, so the distance saved
	// is 10.
	rightkid->SetLayout(0, 1, 1, 0);
	EXPECT_EQ(rightkid->GetPosition(), iVec2(290, 0));

	json document;
	ui->Save(document, 0);
	// The document was saved at 1, so loading it now multiplies its numbers by 2 / 1.
	ui->scale = 2.0f;
	ASSERT_TRUE(ui->Load(document));
	EXPECT_EQ(leftkid->GetPosition(), iVec2(20, 40));
	EXPECT_EQ(leftkid->GetSize(), iVec2(200, 100));
	// Anchored right in a client 400 wide: keeps its distance 10 (doubled) from the right edge.
	EXPECT_EQ(rightkid->GetSize(), iVec2(200, 100));
	// The parent was doubled first: its client is now 900 wide.
	EXPECT_EQ(rightkid->GetPosition(), iVec2(900 - 200 - 20, 0));
	// Shapes come from the document and not from the present ones, so going back leaves no trace
	// of the doubling: 400 - 100 - 10 = 290.
	ui->scale = 1.0f;
	ASSERT_TRUE(ui->Load(document));
	EXPECT_EQ(rightkid->GetPosition(), iVec2(290, 0));
	EXPECT_EQ(leftkid->GetSize(), iVec2(100, 50));

	// SetScale runs the same round trip and then rescales icons and text.
	ui->SetScale(2.0f);
	EXPECT_EQ(leftkid->GetPosition(), iVec2(20, 40));
	EXPECT_EQ(parent->GetSize(), iVec2(1000, 800));
	ui->SetScale(1.0f);
	EXPECT_EQ(leftkid->GetPosition(), iVec2(10, 20));
	EXPECT_EQ(parent->GetSize(), iVec2(500, 400));
	EXPECT_TRUE(printed->empty());
}

TEST_F(InterfaceFileTest, MismatchedDocumentsFailAndSayWhy)
{
	auto parent = CreatePanel(0, 0, 500, 400, Root());
	auto a = CreatePanel(10, 10, 50, 50, parent);
	auto b = CreatePanel(100, 10, 50, 50, parent);
	json document;
	ui->Save(document, 0);

	json fewer = document;
	// Takes b out of the parent's list, leaving one entry for two kids. The new size in the next
	// line shows whether the parent's own shape gets applied.
	fewer["interface"]["widgets"][0]["kids"][0]["kids"].erase(1);
	fewer["interface"]["widgets"][0]["kids"][0]["size"] = json::array({300, 200});
	// A shape unlike the saved 50 x 50, so that it would show if the load reached this kid.
	a->SetShape(1, 1, 5, 5);
	EXPECT_FALSE(ui->Load(fewer));
	ASSERT_EQ(printed->size(), 1u);
	EXPECT_EQ((*printed)[0], u"Error: kids list does not match");
	// The parent's own shape was applied before its kids were compared; they stay as they were.
	EXPECT_EQ(parent->GetSize(), iVec2(300, 200));
	EXPECT_EQ(a->GetSize(), iVec2(5, 5));

	// The widget on its own: its shape is applied, its kids are left alone.
	EXPECT_FALSE(parent->ApplyJSON(fewer["interface"]["widgets"][0]["kids"][0]));
	EXPECT_EQ(printed->size(), 2u);

	json more = document;
	// An entry too many at the top level is ignored, whereas the empty list further down, with
	// none for the root, fails.
	more["interface"]["widgets"].push_back(json::object());
	EXPECT_TRUE(ui->Load(more));
	EXPECT_EQ(a->GetSize(), iVec2(50, 50));
	json none = document;
	none["interface"]["widgets"] = json::array();
	EXPECT_FALSE(ui->Load(none));
	for (const char* bad : {"[]", "null", "{}", R"({"interface": 3})", R"({"interface": {"widgets": 3}})"}) EXPECT_FALSE(ui->Load(json::parse(bad))) << bad;

	// Numbers no pixel can have, and scales that are no positive number, refuse the document and
	// leave the widget as it was.
	const iVec2 before = parent->GetSize();
	// These entries have no kids list, which is no mismatch even though the parent has two kids,
	// so the numbers are what gets refused. The scale 1e-300 is positive, but dividing 5 by it
	// goes far beyond the bound.
	for (const char* kid : {R"({"size": [1e300, 5], "edgedistance": [0, 0, 0, 0]})", R"({"size": [5, 5], "edgedistance": [0, -1e300, 0, 0]})",
			 R"({"size": [5, 5], "scale": 1e-300, "edgedistance": [0, 0, 0, 0]})", R"({"size": [5, 5], "scale": -1, "edgedistance": [0, 0, 0, 0]})",
			 R"({"size": [5, 5], "scale": 0, "edgedistance": [0, 0, 0, 0]})"})
	{
		EXPECT_FALSE(ui->Load(json::parse(std::string(R"({"interface": {"widgets": [{"kids": [)") + kid + "]}]}}"))) << kid;
		EXPECT_EQ(parent->GetSize(), before) << kid;
	}
	// Within the bound no size comes out negative: a negative one, or distances from both sides
	// wider than the area, give 0.
	EXPECT_TRUE(ui->Load(json::parse(R"({"interface": {"widgets": [{"kids": [{"size": [-5, 7], "edgedistance": [1, 2, null, "a"]}]}]}})")));
	// The null and the "a" among the edge distances do not make the load fail.
	EXPECT_EQ(parent->GetSize(), iVec2(0, 7));
	// With all four sides anchored the width follows from the distances: 800 - 16000000 - 16000000
	// is below zero and becomes 0.
	parent->SetLayout(1, 1, 1, 1);
	EXPECT_TRUE(ui->Load(json::parse(R"({"interface": {"widgets": [{"kids": [{"size": [5, 5], "edgedistance": [16000000, 16000000, 0, 0]}]}]}})")));
	EXPECT_EQ(parent->GetSize().x, 0);
	EXPECT_GE(parent->GetSize().y, 0);
}

TEST_F(InterfaceFileTest, ColourSchemeFiles)
{
	auto plain = CreatePanel(0, 0, 10, 10, Root());
	const std::string path = Path("scheme.json");
	WriteText(path, R"({"colorScheme": {"background": "#FF8000", "border": 16744448, "popup": "0x10zz20", "nothing": "FFFFFF"}})");
	ASSERT_TRUE(ui->LoadColorScheme(WString(String(path))));
	// One step of an 8-bit channel, 1 / 255 as a float.
	const float unit = 0.003921569f;
	// FF8000 splits into FF = 255, 80 = 128 and 00 = 0, with alpha set to 1.
	EXPECT_EQ(ui->colors[0], Vec4(255 * unit, 128 * unit, 0, 1));
	EXPECT_NEAR(ui->colors[0].y, 0.5019608f, 1e-7);
	// The panel was made before the scheme was loaded, so loading recolours existing widgets too.
	EXPECT_EQ(plain->GetColor(0), ui->colors[0]);
	EXPECT_EQ(ui->colors[3], Vec4(0, 0, 0, 1));
	// Characters that are no digits count as zero digits.
	EXPECT_EQ(ui->colors[12], Vec4(0x10 * unit, 0, 0x20 * unit, 1));

	WriteText(path, R"({"colorScheme": 1})");
	EXPECT_FALSE(ui->LoadColorScheme(WString(String(path))));
	WriteText(path, "not json");
	EXPECT_FALSE(ui->LoadColorScheme(WString(String(path))));
	EXPECT_FALSE(ui->LoadColorScheme(u"no such scheme.json"));
	// The three failed loads left the colours of the first one in place, and printed nothing,
	// unlike a mismatched widget document.
	EXPECT_EQ(ui->colors[0], Vec4(255 * unit, 128 * unit, 0, 1));
	EXPECT_TRUE(printed->empty());
}
