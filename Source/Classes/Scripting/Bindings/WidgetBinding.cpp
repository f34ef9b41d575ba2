/*
 * Exposes the widget classes, their creation functions and constants, and the interface that hosts
 * them to scripts. Small adapters sit between script calls and the widgets: they fill in arguments
 * a script leaves out, turn parents of any object type into widgets, and shift the selected item's
 * number between counting from 1 and from 0. Widget::BindClass registers the item type, the base
 * class, the kinds of widget and the Create functions; BindInterface adds the interface and the
 * block type. A script makes an interface for a window, takes its root as the first parent, and
 * builds widgets below it.
 */
#include <lua.hpp>

#include "../../Assets/Font.h"
#include "../../GUI/Button.h"
#include "../../GUI/ComboBox.h"
#include "../../GUI/Interface.h"
#include "../../GUI/Label.h"
#include "../../GUI/ListBox.h"
#include "../../GUI/Menu.h"
#include "../../GUI/Panel.h"
#include "../../GUI/ProgressBar.h"
#include "../../GUI/Slider.h"
#include "../../GUI/Tabber.h"
#include "../../GUI/TextArea.h"
#include "../../GUI/TextField.h"
#include "../../GUI/TreeView.h"
#include "../../GUI/Widget.h"
#include "../../GUI/WidgetBlock.h"
#include "../../GUI/WidgetItem.h"
#include "../../Pixmap/Pixmap.h"
#include "../../Window/Event.h"
#include "../../Window/Window.h"
#include "../ScriptBinding.h"
#include "Bindings.h"

namespace Orvex
{
	namespace
	{
		// Scripts may pass any object as a parent; one that is not a widget is no parent.
		std::shared_ptr<Widget> AsWidget(std::shared_ptr<Object> object)
		{
			return std::dynamic_pointer_cast<Widget>(object);
		}

		WString ItemText(const WidgetItem& item)
		{
			return item.text;
		}

		// Backs both the text property and GetText, with the argument of Widget::GetText fixed at
		// false, so scripts cannot choose it.
		WString TextOf(const Widget& widget)
		{
			return widget.GetText(false);
		}

		void SetTextOf(Widget& widget, const WString& text)
		{
			widget.SetText(text);
		}

		// Takes a widget directly, without the AsWidget cast that the Create functions apply to
		// their parent.
		void SetParentAt(Widget& widget, std::shared_ptr<Widget> parent, int32_t index)
		{
			widget.SetParent(std::move(parent), index);
		}

		// Passes no index, which leaves the place among the kids to Widget::SetParent.
		void SetParentLast(Widget& widget, std::shared_ptr<Widget> parent)
		{
			widget.SetParent(std::move(parent));
		}

		// A property write has room for one value, so alignment and filter are fixed at 0 and 1;
		// SetPixmapAligned lets a script choose them. An object that is not a pixmap is cast to
		// null, and that null is handed to SetPixmap.
		void SetPixmapProperty(Widget& widget, std::shared_ptr<Object> object)
		{
			widget.SetPixmap(std::dynamic_pointer_cast<Pixmap>(object), 0, 1);
		}

		void SetPixmapAligned(Widget& widget, std::shared_ptr<Pixmap> pixmap, int32_t alignment, int32_t filter)
		{
			widget.SetPixmap(std::move(pixmap), alignment, filter);
		}

		void SetColorRGBA(Widget& widget, float r, float g, float b, float a)
		{
			widget.SetColor(r, g, b, a, 0, 0);
		}

		// Alpha is 1 in the three-number form; both forms fix the last two arguments of SetColor
		// at 0.
		void SetColorRGB(Widget& widget, float r, float g, float b)
		{
			widget.SetColor(r, g, b, 1.0f, 0, 0);
		}

		iVec2 PositionOf(const Widget& widget, bool global)
		{
			return widget.GetPosition(global);
		}

		// The form without an argument asks for the local position, the same as passing false.
		iVec2 LocalPositionOf(const Widget& widget)
		{
			return widget.GetPosition(false);
		}

		void SetShapeOf(Widget& widget, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			widget.SetShape(x, y, width, height);
		}

		int32_t AddItemText(Widget& widget, const WString& text)
		{
			return widget.AddItem(text, false);
		}

		int32_t AddItemSelected(Widget& widget, const WString& text, bool selected)
		{
			return widget.AddItem(text, selected);
		}

		bool HiddenOf(const Widget& widget, bool recursive)
		{
			return widget.GetHidden(recursive);
		}

		// Calling GetHidden without an argument equals passing false for recursive.
		bool OwnHiddenOf(const Widget& widget)
		{
			return widget.GetHidden(false);
		}

		// Items are handed out as copies: an item lives inside its widget's list, which moves.
		std::vector<std::shared_ptr<WidgetItem>> ItemsOf(const Widget& widget)
		{
			std::vector<std::shared_ptr<WidgetItem>> result;
			result.reserve(widget.GetItems().size());
			// Each copy is owned by the returned list and whoever keeps it, so changing one leaves
			// the widget's item as it was, and a copy taken earlier does not follow later changes.
			for (const WidgetItem& item : widget.GetItems()) result.push_back(std::make_shared<WidgetItem>(item));
			return result;
		}

		// Blocks too: a kind's Draw rebuilds the list, so a view into it would not outlive the next redraw.
		std::vector<WidgetBlock> BlocksOf(const Widget& widget)
		{
			// The by-value return copies the list, so SetBlockText on an element changes the
			// script's copy and not the widget's block.
			return widget.GetBlocks();
		}

		WString BlockText(const WidgetBlock& block)
		{
			return block.text;
		}

		void SetBlockText(WidgetBlock& block, const WString& text)
		{
			block.SetText(text);
		}

		// Unlike items and blocks, these are the widgets themselves, shared and not copied, so a
		// change to a kid reaches the real widget.
		std::vector<std::shared_ptr<Widget>> KidsOf(const Widget& widget)
		{
			return widget.GetKids();
		}

		// Scripts count items from 1 and use 0 for none; the widget counts from 0 and uses -1.
		int32_t SelectedItemOf(const Widget& widget)
		{
			// The widget's -1 becomes 0, and its first item, 0, becomes 1.
			return widget.GetSelectedItem() + 1;
		}

		void SelectItemOf(Widget& widget, int32_t index)
		{
			// The reverse shift: 3 selects index 2, and 0 passes -1, the widget's value for none.
			widget.SelectItem(index - 1);
		}

		// The parent goes through AsWidget, so CreateButton receives a null parent when the script
		// passes an object that is not a widget.
		std::shared_ptr<Button> ScriptButton(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> parent, int32_t style)
		{
			return CreateButton(text, x, y, width, height, AsWidget(std::move(parent)), style);
		}

		std::shared_ptr<Button> ScriptDefaultButton(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> parent)
		{
			return CreateButton(text, x, y, width, height, AsWidget(std::move(parent)), BUTTON_DEFAULT);
		}

		std::shared_ptr<Label> ScriptLabel(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> parent, int32_t style)
		{
			return CreateLabel(text, x, y, width, height, AsWidget(std::move(parent)), style);
		}

		std::shared_ptr<Label> ScriptDefaultLabel(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> parent)
		{
			return CreateLabel(text, x, y, width, height, AsWidget(std::move(parent)), LABEL_DEFAULT);
		}

		// Both forms take the same five arguments: a combo box has no style.
		std::shared_ptr<ComboBox> ScriptComboBox(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> parent)
		{
			return CreateComboBox(x, y, width, height, AsWidget(std::move(parent)));
		}

		std::shared_ptr<Menu> ScriptMenu(const WString& text, std::shared_ptr<Object> parent, int32_t style)
		{
			return CreateMenu(text, AsWidget(std::move(parent)), style);
		}

		std::shared_ptr<Menu> ScriptDefaultMenu(const WString& text, std::shared_ptr<Object> parent)
		{
			return CreateMenu(text, AsWidget(std::move(parent)), MENU_DEFAULT);
		}

		// The kinds made from a rectangle alone, each with and without a trailing style.
		template <typename K, std::shared_ptr<K> (*Make)(int32_t, int32_t, int32_t, int32_t, std::shared_ptr<Widget>, int32_t), int32_t DefaultStyle>
		struct RectKind
		{
			// Make is a template argument, so each alias below binds one creation function and one
			// default style at compile time, and these two bodies serve eight kinds.
			static std::shared_ptr<K> Styled(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> parent, int32_t style)
			{
				return Make(x, y, width, height, AsWidget(std::move(parent)), style);
			}

			static std::shared_ptr<K> Default(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> parent)
			{
				return Make(x, y, width, height, AsWidget(std::move(parent)), DefaultStyle);
			}
		};

		using PanelKind = RectKind<Panel, &CreatePanel, PANEL_DEFAULT>;
		using ProgressBarKind = RectKind<ProgressBar, &CreateProgressBar, PROGRESSBAR_DEFAULT>;
		using TabberKind = RectKind<Tabber, &CreateTabber, TABBER_DEFAULT>;
		using TextFieldKind = RectKind<TextField, &CreateTextField, TEXTFIELD_DEFAULT>;
		using TextAreaKind = RectKind<TextArea, &CreateTextArea, TEXTAREA_DEFAULT>;
		using ListBoxKind = RectKind<ListBox, &CreateListBox, LISTBOX_DEFAULT>;
		using TreeViewKind = RectKind<TreeView, &CreateTreeView, TREEVIEW_DEFAULT>;
		using SliderKind = RectKind<Slider, &CreateSlider, SLIDER_DEFAULT>;

		// lua_setglobal pops the pushed number, so the stack is left at the height it had.
		void WidgetSetInteger(lua_State* L, const char* name, int32_t value)
		{
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}

		// Registers one kind with both ancestors named, Widget and Object, and a constructor
		// without arguments. Members bound on the base class are not repeated here. The template
		// keyword is required because type depends on K.
		template <typename K>
		void BindKind(lua_State* L, const char* name)
		{
			Script::Usertype<K> type(L, name);
			type.template Base<Widget>();
			type.template Base<Object>();
			type.template Constructors<K()>();
		}

		// Behind the global Widget function: the same cast as AsWidget, giving null for an object
		// of another class.
		std::shared_ptr<Widget> CastToWidget(std::shared_ptr<Object> object)
		{
			return std::dynamic_pointer_cast<Widget>(object);
		}

		std::shared_ptr<Window> InterfaceWindow(const Interface& ui)
		{
			return ui.GetWindow();
		}

		std::shared_ptr<Widget> InterfaceRoot(const Interface& ui)
		{
			return ui.root;
		}

		void FocusOn(Interface& ui, std::shared_ptr<Widget> widget)
		{
			ui.SetFocus(std::move(widget));
		}

		// SetFocus without an argument passes null as the widget to focus.
		void ClearFocus(Interface& ui)
		{
			ui.SetFocus(nullptr);
		}

		void ProcessRecord(Interface& ui, const Event& event)
		{
			ui.ProcessEvent(event);
		}

		// The longest of the forms that spell an event out. The shorter ones below drop arguments
		// from the end and pass 0 for each, down to ProcessId, which also passes a null source.
		void ProcessRect(Interface& ui, int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			ui.ProcessEvent(id, std::move(source), data, x, y, width, height);
		}

		void ProcessPosition(Interface& ui, int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y)
		{
			ui.ProcessEvent(id, std::move(source), data, x, y, 0, 0);
		}

		void ProcessData(Interface& ui, int32_t id, std::shared_ptr<Object> source, int32_t data)
		{
			ui.ProcessEvent(id, std::move(source), data, 0, 0, 0, 0);
		}

		void ProcessSource(Interface& ui, int32_t id, std::shared_ptr<Object> source)
		{
			ui.ProcessEvent(id, std::move(source), 0, 0, 0, 0, 0);
		}

		void ProcessId(Interface& ui, int32_t id)
		{
			ui.ProcessEvent(id, nullptr, 0, 0, 0, 0, 0);
		}

		std::shared_ptr<Interface> ScriptInterface(std::shared_ptr<Window> window)
		{
			return CreateInterface(std::move(window));
		}
	}

	// Scripts need BindInterface as well: the fields of the blocks a widget hands out and the root
	// that serves as the top parent are registered there.
	void Widget::BindClass(lua_State* L)
	{
		Script::Usertype<WidgetItem> item(L, "WidgetItemClass");
		item.Base<Object>();
		item.Constructors<WidgetItem()>();
		// No setter is given, so an item's text is read-only to scripts.
		item.Property<&ItemText>("text");

		Script::Usertype<Widget> type(L, "WidgetClass");
		type.Base<Object>();
		type.Constructors<Widget()>();
		// Raw field writes: no clamping and no redraw, unlike the methods.
		type.Field<&Widget::style>("style");
		type.Property<&TextOf, &SetTextOf>("text");
		type.Method<&Widget::SetPadding>("SetPadding");
		type.Method<&SetParentAt, &SetParentLast>("SetParent");
		type.Property<&Widget::GetPixmap, &SetPixmapProperty>("pixmap");
		type.Method<&SetPixmapAligned>("SetPixmap");
		type.Method<&TextOf>("GetText");
		type.Method<&Widget::GetPixmap>("GetPixmap");
		type.Property<&BlocksOf>("blocks");
		type.Method<&SetColorRGBA, &SetColorRGB>("SetColor");
		type.Method<&PositionOf, &LocalPositionOf>("GetPosition");
		type.Method<&SetShapeOf>("SetShape");
		type.Method<&Widget::GetSize>("GetSize");
		type.Method<&Widget::SetLayout>("SetLayout");
		type.Method<&AddItemText, &AddItemSelected>("AddItem");
		type.Method<&Widget::SetHidden>("SetHidden");
		type.Method<&Widget::ClientSize>("ClientSize");
		type.Method<&Widget::Redraw>("Redraw");
		// Assigning range skips SetRange, as with style above.
		type.Field<&Widget::range>("range");
		type.Method<&Widget::SetRange>("SetRange");
		type.Method<&Widget::GetRange>("GetRange");
		type.Method<&Widget::Activate>("Activate");
		// Without a setter, items is read-only; scripts change the list through AddItem and choose
		// with SelectItem.
		type.Property<&ItemsOf>("items");
		type.Method<&Widget::SetValue>("SetValue");
		type.Method<&Widget::GetValue>("GetValue");
		type.Property<&KidsOf>("kids");
		type.Method<&SelectedItemOf>("GetSelectedItem");
		type.Method<&SelectItemOf>("SelectItem");
		type.Method<&HiddenOf, &OwnHiddenOf>("GetHidden");

		BindKind<Button>(L, "ButtonClass");
		BindKind<ComboBox>(L, "ComboBoxClass");
		BindKind<Label>(L, "LabelClass");
		BindKind<ListBox>(L, "ListBoxClass");
		BindKind<Menu>(L, "MenuClass");
		BindKind<Panel>(L, "PanelClass");
		BindKind<ProgressBar>(L, "ProgressBarClass");
		BindKind<Slider>(L, "SliderClass");
		// Scripts written for the engine look the tabber up under this name.
		BindKind<Tabber>(L, "Tabberlass");
		BindKind<TextArea>(L, "TextAreaClass");
		BindKind<TextField>(L, "TextFieldClass");
		BindKind<TreeView>(L, "TreeViewClass");

		WidgetSetInteger(L, "SLIDER_SCROLLBAR", SLIDER_SCROLLBAR);
		WidgetSetInteger(L, "SLIDER_TRACKBAR", SLIDER_TRACKBAR);
		WidgetSetInteger(L, "SLIDER_STEPPER", SLIDER_STEPPER);
		WidgetSetInteger(L, "SLIDER_HORIZONTAL", SLIDER_HORIZONTAL);
		WidgetSetInteger(L, "SLIDER_VERTICAL", SLIDER_VERTICAL);
		// The script name has an underscore that the C++ constant lacks; scripts depend on the
		// spelling here.
		WidgetSetInteger(L, "TEXTFIELD_READ_ONLY", TEXTFIELD_READONLY);
		WidgetSetInteger(L, "TEXTFIELD_PASSWORD", TEXTFIELD_PASSWORD);
		// A global function named Widget, apart from the class registered as WidgetClass.
		Script::SetFunction<&CastToWidget>(L, "Widget");
		WidgetSetInteger(L, "WIDGET_OK", WIDGET_OK);
		WidgetSetInteger(L, "WIDGET_CANCEL", WIDGET_CANCEL);

		// The two forms differ by the trailing style: seven arguments with it, six without.
		Script::SetFunction<&ScriptButton, &ScriptDefaultButton>(L, "CreateButton");
		Script::SetFunction<&ScriptComboBox, &ScriptComboBox>(L, "CreateComboBox");
		Script::SetFunction<&ScriptLabel, &ScriptDefaultLabel>(L, "CreateLabel");
		Script::SetFunction<&ListBoxKind::Styled, &ListBoxKind::Default>(L, "CreateListBox");
		Script::SetFunction<&ScriptMenu, &ScriptDefaultMenu>(L, "CreateMenu");
		Script::SetFunction<&PanelKind::Styled, &PanelKind::Default>(L, "CreatePanel");
		Script::SetFunction<&ProgressBarKind::Styled, &ProgressBarKind::Default>(L, "CreateProgressBar");
		Script::SetFunction<&TabberKind::Styled, &TabberKind::Default>(L, "CreateTabber");
		Script::SetFunction<&TextFieldKind::Styled, &TextFieldKind::Default>(L, "CreateTextField");
		Script::SetFunction<&TextAreaKind::Styled, &TextAreaKind::Default>(L, "CreateTextArea");
		Script::SetFunction<&TreeViewKind::Styled, &TreeViewKind::Default>(L, "CreateTreeView");
		Script::SetFunction<&SliderKind::Styled, &SliderKind::Default>(L, "CreateSlider");
	}

	namespace Script
	{
		void BindInterface(lua_State* L)
		{
			Usertype<Interface> type(L, "InterfaceClass");
			type.Base<Object>();
			type.Method<&FocusOn, &ClearFocus>("SetFocus");
			type.Method<&ProcessRecord, &ProcessRect, &ProcessPosition, &ProcessData, &ProcessSource, &ProcessId>("ProcessEvent");
			type.Method<&Interface::GetWidgetAtPoint>("GetWidgetAtPoint");
			type.Method<&Interface::GetScale>("GetScale");
			type.Field<&Interface::font>("font");
			// Both window and root are read-only to scripts, having a getter and no setter.
			type.Property<&InterfaceWindow>("window");
			// The widget every Create function needs as the top parent.
			type.Property<&InterfaceRoot>("root");
			SetFunction<&ScriptInterface>(L, "CreateInterface");

			// The element type of a widget's blocks. Its fields are plain writes to the copy a
			// script holds.
			Usertype<WidgetBlock> block(L, "WidgetBlock");
			block.Constructors<WidgetBlock()>();
			block.Field<&WidgetBlock::position>("position");
			block.Field<&WidgetBlock::size>("size");
			block.Field<&WidgetBlock::hidden>("hidden");
			block.Field<&WidgetBlock::radius>("radius");
			block.Field<&WidgetBlock::color>("color");
			// Setting the text makes the block a text block, as the widgets' own text blocks are.
			block.Property<&BlockText, &SetBlockText>("text");
		}

	}
}
