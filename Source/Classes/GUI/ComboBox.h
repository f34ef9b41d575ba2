#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	class Interface;
	class ListBox;
	class Window;

	// A one-line box showing the selected item with a drop-down arrow. A left click opens the
	// items in a drop-down: a hidden popup window of its own (with its own interface, a bordered
	// panel and a ListBox that mirrors the items), placed below the box, or above it when the work
	// area has no room below. Choosing in the drop-down, the arrow keys and the wheel emit
	// EVENT_WIDGETSELECT with the combo box as source and the index as data.
	class ComboBox : public Widget
	{
	public:
		ComboBox();
		~ComboBox() override;

		void UpdateScale() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void ClosePopup() override;
		void MouseEnter(int32_t x, int32_t y) override;
		void MouseLeave(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;
		void LoseFocus() override;
		void GainFocus() override;
		void KeyDown(int32_t key) override;
		void MouseWheel(int32_t delta, int32_t x, int32_t y) override;
		void SetFilter(const WString& text) override;
		void SetFontScale(float scale) override;
		int32_t AddItem(const WString& text, bool selected = false) override;
		void ClearItems() override;
		// The drop-down keeps the same items as the box.
		void RemoveItem(int32_t index) override;
		void SetItemText(int32_t index, const WString& text) override;
		void ModifyItemText(int32_t index, const WString& text) override;
		void SetItemIcon(int32_t index, std::shared_ptr<Icon> icon, float scale) override;
		void SetItemPixmap(int32_t index, std::shared_ptr<Pixmap> pixmap) override;
		void SetItemExtra(int32_t index, std::shared_ptr<Object> extra) override;
		// The box only, as the base's.
		void SetColor(const Vec4& color, int32_t index = 0, int32_t time = 0) override;

		virtual void OpenDropDown();
		virtual void CloseDropDown();
		// Copies the interface's scheme into the drop-down's interface, list and scroll bar.
		virtual void ApplySchemeToDropDown();
		// Changes the colour on the drop-down's list and on the box at once, without a transition.
		// The base's six-number form (through a Widget) changes the box only.
		virtual void SetColor(float r, float g, float b, float a, int32_t index = 0);

		bool GetOpen() const { return open; }
		std::shared_ptr<Window> GetPopupWindow() const { return popupwindow; }
		std::shared_ptr<Interface> GetPopupInterface() const { return popupinterface; }
		std::shared_ptr<ListBox> GetList() const;

	private:
		bool open = false;
		int32_t itemheight = 22;
		int32_t textindent = 4;
		std::shared_ptr<Window> popupwindow;
		std::shared_ptr<Interface> popupinterface;
		std::shared_ptr<Widget> list;

		void ReleaseDropDown();
	};

	// Null without a parent.
	std::shared_ptr<ComboBox> CreateComboBox(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent);
}
