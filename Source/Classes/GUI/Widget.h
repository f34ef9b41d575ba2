#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Core/Object.h"
#include "../Core/WString.h"
#include "../Math/Vec4.h"
#include "../Math/dVec2.h"
#include "../Math/iVec2.h"
#include "../Math/iVec4.h"
#include "WidgetBlock.h"
#include "WidgetItem.h"

namespace Orvex
{
	class Font;
	class Icon;
	class Interface;
	class Pixmap;
	class Sprite;
	class Texture;
	class Timer;

	inline constexpr int32_t WIDGET_OK = 1;
	inline constexpr int32_t WIDGET_CANCEL = 2;
	inline constexpr int32_t WIDGETCOLORS = 13;

	// The base of every GUI element: its place in the tree under an Interface, geometry and
	// layout, text, 13 colours with timed transitions, an image, items, a value with a range,
	// state flags and the blocks it draws. Main thread only; always held by shared pointers.
	// A parent holds its kids; a kid refers to its parent weakly; every widget holds its interface.
	class Widget : public Object
	{
	public:
		Widget();
		~Widget() override;

		// Linking: a top-level widget of an interface, or the last kid of a parent. False (and
		// nothing linked) when the interface or parent is null.
		virtual bool Initialize(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Interface> ui, int32_t style);
		virtual bool Initialize(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style);

		virtual void UpdateClipRegion();
		virtual void DrawRegion(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void UpdateScale();
		virtual bool HandleEnterKey();
		virtual bool HandleEscapeKey();
		virtual void ApplySchemeColors(int32_t index);
		virtual void Hide();
		virtual void Show();
		// Kinds rebuild their blocks here.
		virtual void Draw(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void ClosePopup();
		virtual void MouseMove(int32_t x, int32_t y);
		virtual void MouseEnter(int32_t x, int32_t y);
		virtual void MouseLeave(int32_t x, int32_t y);
		virtual void MouseDown(int32_t button, int32_t x, int32_t y);
		virtual void MouseUp(int32_t button, int32_t x, int32_t y);
		virtual void LoseFocus();
		virtual void DoubleClick(int32_t button, int32_t x, int32_t y);
		virtual void TripleClick(int32_t button, int32_t x, int32_t y);
		virtual void GainFocus();
		virtual void KeyDown(int32_t key);
		virtual void KeyUp(int32_t key);
		virtual void KeyChar(int32_t character);
		virtual void MouseWheel(int32_t delta, int32_t x, int32_t y);
		virtual bool FireOKButton();
		virtual bool FireCancelButton();
		virtual int32_t AddBlock(const WString& text, const iVec2& position, const iVec2& size, const Vec4& color, int32_t alignment);
		virtual int32_t AddBlock(const iVec2& position, const iVec2& size, const Vec4& color, bool wireframe, float radius, float opacity);
		virtual int32_t AddBlock(std::shared_ptr<Pixmap> pixmap, const iVec2& position, const Vec4& color);
		// The icon rasterised at scale times the interface's scale; it follows later scale changes.
		virtual int32_t AddBlock(std::shared_ptr<Icon> icon, const iVec2& position, float scale, const Vec4& color);
		// Enters the widget (with recursive, its subtree) into its 3-D interface's dirty set.
		virtual void MarkDirty(bool recursive);
		// Brings the widget's sprites in line with its blocks (3-D interfaces).
		virtual void UpdateSprites();
		// Gives the blocks' sprites their depth in tree order (3-D interfaces).
		virtual void UpdateBlockDepth(bool recursive);
		virtual WString GetJSONText();
		// The layout snapshot of the widget and its kids (kind, geometry, layout, style, text,
		// items); the flags go to the kids unchanged. A password field's text is left out.
		virtual bool SaveJSON(nlohmann::json& value, int32_t flags);
		// Places the widget from a snapshot for the interface's current scale (kept anchors,
		// stretched or moved as its layout says), then its kids; false when the kids differ in
		// number. Top-level widgets keep their shape.
		virtual bool ApplyJSON(const nlohmann::json& value);
		virtual void SetPadding(int32_t left, int32_t right, int32_t top, int32_t bottom);
		// (left, right, top, bottom)
		virtual iVec4 GetPadding() const;
		virtual void Activate();
		virtual void SetDraggable(bool draggable);
		virtual void ResetColors();
		// The first kid whose text equals the text, ignoring case; with recursive, then each
		// kid's own search in order.
		virtual std::shared_ptr<Widget> FindWidget(const WString& text, bool recursive);
		// Refused when the parent is the widget itself or one of its descendants.
		virtual void SetParent(std::shared_ptr<Widget> parent, int32_t index);
		virtual void SetParent(std::shared_ptr<Widget> parent);
		virtual void SetItemText(int32_t index, const WString& text);
		virtual WString GetItemText(int32_t index) const;
		virtual void SetItemExtra(int32_t index, std::shared_ptr<Object> extra);
		virtual std::shared_ptr<Object> GetItemExtra(int32_t index) const;
		virtual void SetItemIcon(int32_t index, std::shared_ptr<Icon> icon, float scale);
		virtual void SetItemPixmap(int32_t index, std::shared_ptr<Pixmap> pixmap);
		virtual void SetInteractive(bool interactive);
		virtual bool GetInteractive() const;
		virtual void SetCornerRadius(int32_t radius);
		virtual int32_t GetCornerRadius() const;
		virtual void SetCursor(int32_t cursor);
		virtual void SetFilter(const WString& text);
		virtual std::shared_ptr<Widget> GetNextSibling() const;
		virtual std::shared_ptr<Widget> GetPreviousSibling() const;
		virtual void ModifyItemText(int32_t index, const WString& text);
		virtual void UpdateItems();
		virtual void RedrawRect(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void SetDialogResult(int32_t result);
		virtual void SetHidden(bool hidden);
		virtual bool GetHidden(bool recursive = false) const;
		virtual void SetFontScale(float scale);
		virtual void SetFontBold(bool bold);
		virtual void LockRedraw();
		virtual void UnlockRedraw();
		virtual void Expand();
		virtual void Collapse();
		virtual bool GetCollapsed() const;
		virtual Vec4 GetColor(int32_t index) const;
		virtual void SetColor(const Vec4& color, int32_t index = 0, int32_t time = 0);
		virtual void SetColor(float r, float g, float b, float a, int32_t index = 0, int32_t time = 0);
		virtual void SetState(bool state);
		virtual void SetState(int32_t state);
		virtual int32_t GetState() const;
		// The icon rasterised at scale times the interface's scale becomes the pixmap, drawn
		// nearest; it is rasterised again when the interface's scale changes.
		virtual void SetIcon(std::shared_ptr<Icon> icon, int32_t alignment = 0, float scale = 1.0f);
		virtual void SetPixmap(std::shared_ptr<Pixmap> pixmap, int32_t alignment = 0, int32_t filter = 1);
		// 3-D interfaces only; a window interface prints an error and keeps its image.
		virtual void SetTexture(std::shared_ptr<Texture> texture, int32_t alignment = 0);
		std::shared_ptr<Texture> GetTexture() const { return texture; }
		virtual std::shared_ptr<Pixmap> GetPixmap() const;
		virtual std::shared_ptr<Font> GetFont() const;
		virtual void Enable();
		virtual void Disable();
		virtual bool GetDisabled() const;
		virtual void SetRange(double minimum, double maximum);
		virtual void SetValue(double value);
		virtual double GetValue() const;
		virtual dVec2 GetRange() const;
		virtual int32_t GetSelectedItem() const;
		virtual void SelectItem(int32_t index);
		virtual int32_t AddItem(const WString& text, bool selected = false);
		virtual std::shared_ptr<Widget> GetParent() const;
		virtual void SetText(const WString& text);
		virtual int32_t CountItems() const;
		virtual void ClearItems();
		virtual void RemoveItem(int32_t index);
		virtual void SetProgress(double progress);
		virtual double GetProgress() const;
		virtual void SetTag(int32_t tag);
		virtual void AddText(const WString& text);
		virtual void Redraw();
		virtual iVec2 GetPosition(bool global = false) const;
		virtual iVec2 GetSize() const;
		// Editing shortcuts the interface passes to the focused widget; text fields answer them.
		virtual void Cut();
		virtual void Copy();
		virtual void Paste();
		virtual void Undo();
		virtual iVec2 ClientSize() const;
		virtual std::shared_ptr<Interface> GetInterface() const;
		virtual WString GetText(bool selection = false) const;
		virtual void SetLayout(int32_t left, int32_t right, int32_t top, int32_t bottom);
		virtual void SetShape(const iVec2& position, const iVec2& size);
		virtual void SetShape(int32_t x, int32_t y, int32_t width, int32_t height);
		// The deepest shown widget at a point of the interface that lies in this widget.
		virtual std::shared_ptr<Widget> GetWidgetAtPoint(int32_t x, int32_t y);
		virtual void UpdateLayout();

		// Read-only views for the kinds and the interface.
		// The script faces of widgets and their kinds, the widget constants and the Create functions.
		static void BindClass(lua_State* L);

		const std::vector<std::shared_ptr<Widget>>& GetKids() const { return kids; }
		const std::vector<WidgetItem>& GetItems() const { return items; }
		const std::vector<WidgetItem>& GetFilteredItems() const { return filtereditems; }
		const std::vector<WidgetBlock>& GetBlocks() const { return blocks; }
		// For the renderers, which keep icon rasters in step with the scale.
		std::vector<WidgetBlock>& GetBlocks() { return blocks; }
		iVec4 GetVisibleRect() const { return visiblerect; }
		// A 3-D interface's sprites, entry i for block i (null where a block has none).
		const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites; }
		float GetFirstBlockDepth() const { return firstblockdepth; }
		int32_t GetStyle() const { return style; }
		std::shared_ptr<Icon> GetIcon() const { return icon; }
		float GetIconScale() const { return iconscale; }
		int32_t GetImageAlignment() const { return imagealignment; }
		int32_t GetImageFilter() const { return imagefilter; }
		int32_t GetCursor() const { return cursor; }
		int32_t GetTag() const { return tag; }
		int32_t GetDialogResult() const { return dialogresult; }
		bool GetFontBold() const { return bold; }
		float GetFontScale() const { return fontscale; }
		bool HasOwnColors() const { return owncolors; }
		// The widget's own disabled flag, without its ancestors'.
		bool GetOwnDisabled() const { return disabled; }
		int32_t GetRedrawLockCount() const { return redrawlock; }
		// Writes a colour without making it the widget's own, so the scheme still replaces it.
		void SetSchemeColor(int32_t index, const Vec4& color);
		// Whether a colour's transition is running.
		bool IsColorChanging(int32_t index) const;

		// An object the application attaches; the toolkit never reads it.
		std::shared_ptr<Object> extra;
		// Called with each typed character (and charfilterextra) before the widget sees it;
		// false drops the character.
		bool (*charfilter)(int32_t character, std::shared_ptr<Object> extra) = nullptr;
		std::shared_ptr<Object> charfilterextra;

	protected:
		iVec4 visiblerect;
		bool draggable = true;
		bool expanded = false;
		bool owncolors = false;
		int32_t imagealignment = 0;
		int32_t imagefilter = 1;
		int32_t cursor = 1;
		WString text;
		bool interactive = true;
		std::shared_ptr<Icon> icon;
		float iconscale = 1.0f;
		float fontscale = 1.0f;
		std::vector<WidgetItem> items;
		std::array<Vec4, WIDGETCOLORS> colors{};
		std::array<Vec4, WIDGETCOLORS> transitionstart{};
		std::array<Vec4, WIDGETCOLORS> transitiontarget{};
		std::array<uint64_t, WIDGETCOLORS> transitiontime{};
		std::array<uint64_t, WIDGETCOLORS> transitionduration{};
		std::array<std::shared_ptr<Timer>, WIDGETCOLORS> transitiontimers{};
		bool hidden = false;
		int32_t cornerradius = 0;
		dVec2 range = dVec2(0, 9);
		int32_t selecteditem = -1;
		iVec2 position;
		iVec2 size;
		// Anchors (left, right, top, bottom) and the distances they keep.
		std::array<int32_t, 4> layout{1, 0, 1, 0};
		std::array<int32_t, 4> edges{0, 0, 0, 0};
		std::weak_ptr<Widget> parent;
		std::vector<std::shared_ptr<Widget>> kids;
		std::vector<WidgetItem> filtereditems;
		// (left, right, top, bottom)
		iVec4 padding;
		int32_t tag = 0;
		double progress = 0;
		double value = 0;
		bool disabled = false;
		std::shared_ptr<Font> font;
		int32_t state = 0;
		bool collapsed = false;
		std::vector<WidgetBlock> blocks;
		int32_t dialogresult = 0;
		std::shared_ptr<Pixmap> pixmap;
		int32_t style = 0;
		bool redrawpending = false;
		int32_t redrawlock = 0;
		WString filtertext;
		bool bold = false;
		std::shared_ptr<Texture> texture;
		// Entered in the interface's dirty set and not yet updated.
		bool markeddirty = false;
		// Depth of the first block's sprite.
		float firstblockdepth = 0;
		std::vector<std::shared_ptr<Sprite>> sprites;
		// Weak: the interface is kept by its window and its users, so the tree under it never
		// keeps it (or, through its root, itself) alive.
		std::weak_ptr<Interface> ui;

		void EmitWidgetEvent(int32_t id, int32_t data, int32_t x, int32_t y);
		// Client size of the area the widget is laid out in, and whether there is one.
		bool LayoutArea(iVec2& area, iVec4& areapadding) const;
		void TickColor(int32_t index);
		void CheckItem(int32_t index) const;

		friend class Interface;
		friend std::shared_ptr<Interface> CreateInterface(std::shared_ptr<class Window> window);
		friend std::shared_ptr<Interface> CreateInterface(std::shared_ptr<class World> world, std::shared_ptr<Font> font, const iVec2& size);
	};
}
