#include <lua.hpp>

#include <Classes/Scripting/ScriptConvert.h>
#include <Classes/Scripting/ScriptState.h>
#include <Classes/Scripting/ScriptingMessages.h>

#include "GuiFixture.h"

using namespace Orvex;

namespace
{
	// The script type a value carries: getmetatable answers false to scripts, so read it here.
	int TypeName(lua_State* L)
	{
		if (!lua_getmetatable(L, 1)) return 0;
		lua_getfield(L, -1, "__name");
		return 1;
	}

	// Scripts that build an interface of their own on the fixture's simulated desktop.
	class WidgetScriptTest : public GuiFixture
	{
	protected:
		lua_State* L = nullptr;

		void SetUp() override
		{
			GuiFixture::SetUp();
			InitLuaState();
			L = GetScriptState();
			lua_pushcfunction(L, &TypeName);
			lua_setglobal(L, "TypeName");
			Run("win = CreateWindow('Widgets', 0, 0, 640, 480, GetDisplays()[1]) ui = CreateInterface(win) root = ui.root");
		}

		void TearDown() override
		{
			CloseLuaState();
			GuiFixture::TearDown();
		}

		std::string Eval(const std::string& code)
		{
			if (luaL_dostring(L, ("return tostring(" + code + ")").c_str()) != 0)
			{
				std::string error = lua_tostring(L, -1);
				lua_pop(L, 1);
				return "error: " + error;
			}
			std::string value = lua_tostring(L, -1);
			lua_pop(L, 1);
			return value;
		}

		template <typename T>
		std::shared_ptr<T> Global(const char* name)
		{
			lua_getglobal(L, name);
			auto object = Script::ObjectShared<T>(L, -1);
			lua_pop(L, 1);
			return object;
		}

		void Run(const std::string& code)
		{
			ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
		}
	};
}

TEST_F(WidgetScriptTest, EveryKindIsCreatedUnderItsOwnTypeName)
{
	// Each Create function in both forms; every member of the widget type reaches every kind.
	Run(R"(
		made = {
			{CreateButton('OK', 0, 0, 80, 30, root), ButtonClass},
			{CreateButton('OK', 0, 0, 80, 30, root, BUTTON_CHECKBOX), ButtonClass},
			{CreateLabel('L', 0, 40, 80, 20, root), LabelClass},
			{CreateLabel('L', 0, 40, 80, 20, root, LABEL_CENTER), LabelClass},
			{CreatePanel(0, 60, 80, 80, root), PanelClass},
			{CreatePanel(0, 60, 80, 80, root, PANEL_BORDER), PanelClass},
			{CreateProgressBar(0, 150, 80, 20, root), ProgressBarClass},
			{CreateSlider(0, 180, 80, 20, root), SliderClass},
			{CreateSlider(0, 180, 20, 80, root, SLIDER_SCROLLBAR + SLIDER_VERTICAL), SliderClass},
			{CreateTabber(100, 0, 200, 100, root), Tabberlass},
			{CreateTextField(100, 110, 200, 24, root), TextFieldClass},
			{CreateTextArea(100, 140, 200, 100, root, TEXTAREA_WORDWRAP), TextAreaClass},
			{CreateListBox(320, 0, 100, 100, root), ListBoxClass},
			{CreateComboBox(320, 110, 100, 24, root), ComboBoxClass},
			{CreateTreeView(320, 140, 100, 100, root, TREEVIEW_MULTISELECT), TreeViewClass},
		}
		for n, pair in ipairs(made) do
			assert(pair[1] ~= nil, 'nothing made at ' .. n)
			assert(TypeName(pair[1]) == TypeName(pair[2]()), 'wrong type at ' .. n)
			assert(pair[1]:GetSize().x > 0)
			pair[1]:SetHidden(true)
			assert(pair[1]:GetHidden(true))
		end
	)");
	EXPECT_EQ(Eval("TabberClass"), "nil");
	// A widget made by its constructor alone belongs to no interface but answers every member.
	EXPECT_EQ(Eval("#WidgetClass().kids .. ButtonClass():GetText() .. WidgetItemClass().text"), "0");
	EXPECT_EQ(Eval("#root.kids"), "15");
	EXPECT_EQ(Eval("TypeName(CreateMenu('File', root))"), "MenuClass");
	EXPECT_EQ(Eval("TypeName(made[10][1]) .. ' ' .. TypeName(Tabberlass())"), "Tabberlass Tabberlass");
	EXPECT_EQ(Eval("Widget(made[5][1]) == made[5][1]"), "true");
	EXPECT_EQ(Eval("Widget(win)"), "nil");
	EXPECT_EQ(Eval("made[11][1].style"), "24");
	EXPECT_EQ(Eval("made[2][1].style"), "4");
	// A parent that is no widget is no parent.
	EXPECT_EQ(Eval("CreatePanel(0, 0, 10, 10, win)"), "nil");
	EXPECT_EQ(Eval("WIDGET_OK .. WIDGET_CANCEL .. TEXTFIELD_READ_ONLY .. TEXTFIELD_PASSWORD .. SLIDER_STEPPER .. TEXT_BOTTOM .. LABEL_BORDER"), "12164264128");
}

TEST_F(WidgetScriptTest, ItemsCountFromOneAndZeroClears)
{
	Run("tabs = CreateTabber(0, 0, 300, 200, root)");
	EXPECT_EQ(Eval("tabs:AddItem('First')"), "0");
	EXPECT_EQ(Eval("tabs:AddItem('Second', true)"), "1");
	EXPECT_EQ(Eval("tabs:GetSelectedItem()"), "2");
	Run("tabs:SelectItem(1)");
	EXPECT_EQ(Eval("tabs:GetSelectedItem()"), "1");
	EXPECT_EQ(Eval("tabs.items[2].text"), "Second");
	EXPECT_EQ(Eval("#tabs.items"), "2");
	Run("tabs:SelectItem(0)");
	EXPECT_EQ(Eval("tabs:GetSelectedItem()"), "0");
	// Past the end is the widget's own error, as a script error.
	EXPECT_NE(Eval("select(2, pcall(tabs.SelectItem, tabs, 3))").find("Index out of range."), std::string::npos);
}

TEST_F(WidgetScriptTest, CallsNoFormAcceptsAreRejectedWithTheBindingMessage)
{
	const std::string message = ScriptingMessages::NoMatchingFunction;
	for (const char* call : {"CreateButton('OK', 0, 0, 80, 30)", "CreatePanel(0, 0, 10, 10, root, 0, 0)", "root:SetColor(1, 0)",
			 "root:SelectItem('one')", "CreateLabel(0, 0, 10, 10, root)",
			 "CreateComboBox(0, 0, 10, 10, root, 0)"})
	{
		SCOPED_TRACE(call);
		EXPECT_NE(Eval(std::string("select(2, pcall(function() return ") + call + " end))").find(message), std::string::npos);
	}
}

TEST_F(WidgetScriptTest, FieldWritesNeitherClampNorRedrawWhileMethodsDo)
{
	Run("slider = CreateSlider(0, 0, 200, 20, root) slider:SetRange(0, 100) slider:SetValue(80)");
	Run("slider.range = dVec2(0, 10)");
	EXPECT_EQ(Eval("slider:GetValue()"), "80");
	EXPECT_EQ(Eval("slider.range.y"), "10");
	Run("slider:SetRange(0, 50)");
	EXPECT_EQ(Eval("slider:GetValue()"), "50");
	// The style field is the flag word itself: written raw, read back raw.
	Run("slider.style = SLIDER_VERTICAL");
	EXPECT_EQ(Eval("slider.style"), "4");
}

TEST_F(WidgetScriptTest, TextCrossesAsUtf8BothWays)
{
	Run("label = CreateLabel('Caf\xc3\xa9', 0, 0, 200, 20, root)");
	EXPECT_EQ(Eval("label:GetText()"), "Caf\xc3\xa9");
	Run("label.text = '\xe2\x82\xac 5 \xf0\x9f\x98\x80'");
	EXPECT_EQ(Eval("label.text"), "\xe2\x82\xac 5 \xf0\x9f\x98\x80");
	Run("field = CreateTextField(0, 30, 200, 24, root) field.text = 'plain'");
	EXPECT_EQ(Eval("field:GetText()"), "plain");
	Run("tabs = CreateTabber(0, 60, 200, 100, root) tabs:AddItem('\xc3\x9c' .. 'ber')");
	EXPECT_EQ(Eval("tabs.items[1].text"), "\xc3\x9c" "ber");
}

TEST_F(WidgetScriptTest, ColoursAndPixmapsSetFromScripts)
{
	Run("panel = CreatePanel(0, 0, 100, 100, root) panel:SetColor(1, 0, 0)");
	auto panel = Global<Panel>("panel");
	ASSERT_NE(panel, nullptr);
	EXPECT_TRUE(panel->HasOwnColors());
	// At once: no transition is left running.
	EXPECT_FALSE(panel->IsColorChanging(0));
	EXPECT_EQ(panel->GetColor(0).x, 1.0f);
	EXPECT_EQ(panel->GetColor(0).y, 0.0f);
	EXPECT_EQ(panel->GetColor(0).w, 1.0f);
	Run("image = CreatePixmap(8, 8) panel.pixmap = image");
	EXPECT_EQ(Eval("panel.pixmap == image"), "true");
	EXPECT_EQ(Eval("panel:GetPixmap() == image"), "true");
	// An object that is not a pixmap clears the image.
	Run("panel.pixmap = win");
	EXPECT_EQ(Eval("panel.pixmap"), "nil");
	Run("panel:SetPixmap(image, 0, 1)");
	EXPECT_EQ(Eval("panel.pixmap == image"), "true");
}

TEST_F(WidgetScriptTest, BlocksAreCopiesOfWhatTheWidgetDraws)
{
	Run("button = CreateButton('Go', 10, 10, 80, 30, root)");
	auto button = Global<Button>("button");
	ASSERT_NE(button, nullptr);
	// What a paint of the window would run first.
	button->Draw(0, 0, 80, 30);
	Run("blocks = button.blocks");
	const auto& drawn = button->GetBlocks();
	ASSERT_FALSE(drawn.empty());
	EXPECT_EQ(Eval("#blocks"), std::to_string(drawn.size()));
	// Find the caption among the blocks and compare every bound field with the widget's own.
	std::size_t caption = 0;
	while (caption < drawn.size() && !drawn[caption].istext) ++caption;
	ASSERT_LT(caption, drawn.size());
	const std::string b = "blocks[" + std::to_string(caption + 1) + "]";
	EXPECT_EQ(Eval(b + ".text"), "Go");
	EXPECT_EQ(Eval(b + ".position.x .. ',' .. " + b + ".size.y"), std::to_string(drawn[caption].position.x) + "," + std::to_string(drawn[caption].size.y));
	EXPECT_EQ(Eval(b + ".hidden"), drawn[caption].hidden ? "true" : "false");
	EXPECT_EQ(Eval(b + ".color.w"), "1");
	// Writes change the copy, never the widget's list.
	Run(b + ".hidden = true " + b + ".position.x = 500 " + b + ".text = 'Changed' " + b + ".radius = 3");
	EXPECT_EQ(Eval(b + ".position.x .. " + b + ".text .. " + b + ".radius .. tostring(" + b + ".hidden)"), "500Changed3true");
	EXPECT_EQ(drawn[caption].text, WString(u"Go"));
	EXPECT_NE(drawn[caption].position.x, 500);
	// A block made by a script: setting text makes it a text block.
	EXPECT_EQ(Eval("WidgetBlock().hidden"), "true");
	Run("made = WidgetBlock() made.text = 'T\xc3\xa9'");
	EXPECT_EQ(Eval("made.text"), "T\xc3\xa9");
}

TEST_F(WidgetScriptTest, InterfaceFontIsAFontScriptsCanLoad)
{
	EXPECT_EQ(Eval("ui.font"), "nil");
	EXPECT_EQ(Eval("LoadFont('/nonexistent/font.ttf')"), "nil");
	const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	Run("font = LoadFont('" + path + "', 4) ui.font = font");
	EXPECT_EQ(Eval("ui.font == font"), "true");
	// The height is the line over 96 rather than 64: one and a half of it make a line.
	EXPECT_EQ(Eval("font:GetHeight(20) * 1.5 > 20 and font:GetHeight(20) * 1.5 < 30"), "true");
	EXPECT_EQ(Eval("font:GetHeight(0)"), "0");
	EXPECT_NE(Eval("select(2, pcall(function() return font:GetHeight() end))").find(ScriptingMessages::NoMatchingFunction), std::string::npos);
}
