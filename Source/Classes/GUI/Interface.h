#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../Core/Object.h"
#include "../Core/WString.h"
#include "../Math/Vec4.h"
#include "../Math/iVec2.h"
#include "../Math/iVec3.h"

namespace Orvex
{
	struct Event;
	class Font;
	class Icon;
	class Material;
	class Stream;
	class Texture;
	class Widget;
	class Window;
	class World;

	// The root of one GUI on a window: the root panel every widget hangs under, the colour
	// scheme the widgets copy, the scale, the keyboard focus and the widget under the pointer.
	// The window holds its interfaces; widgets refer to their interface weakly.
	class Interface : public Object
	{
	public:
		static constexpr int32_t COLORCOUNT = 13;
		// The scheme's keys, in index order.
		static const std::array<const char*, COLORCOUNT> COLORNAMES;
		static const std::array<Vec4, COLORCOUNT> DEFAULTCOLORS;

		iVec2 mouseposition;
		std::shared_ptr<Widget> root;
		int32_t redrawlock = 0;
		std::weak_ptr<Widget> hover;
		std::weak_ptr<Widget> focus;
		std::weak_ptr<Window> window;
		// The font and size of an interface without a window (a 3-D one).
		std::shared_ptr<Font> font;
		iVec2 size;
		// The world a 3-D interface's sprites live in.
		std::shared_ptr<World> world;
		// Widgets whose look changed since the last Update, each entered once; only an interface
		// without a window keeps them (a window repaints instead).
		std::vector<std::weak_ptr<Widget>> dirty;
		// Counts sprites in tree order while UpdateSpriteOrder gives them their depth.
		int64_t spritecounter = 0;
		std::array<Vec4, COLORCOUNT> colors = DEFAULTCOLORS;
		bool hidden = false;
		float scale = 1.0f;
		std::string fontpath = "Fonts/Arial.ttf";
		// Top-level widgets in the order they were linked.
		std::vector<std::weak_ptr<Widget>> widgets;
		bool enabled = true;
		int32_t renderlayers = 1;
		// The materials the sprites of a 3-D interface share, per texture (none for plain
		// blocks): [0] opaque, [1] transparent. Weak: a material lives while a sprite shows it.
		std::map<std::weak_ptr<Texture>, std::array<std::weak_ptr<Material>, 2>, std::owner_less<std::weak_ptr<Texture>>> materials;
		// Milliseconds for colour transitions; the system clock unless a test puts in its own.
		std::function<uint64_t()> clock;
		// The built-in white icons the kinds draw (check marks, arrows, knobs), made on creation.
		std::shared_ptr<Icon> checkicon;
		std::shared_ptr<Icon> dropdownicon;
		std::shared_ptr<Icon> rightarrowicon;
		std::shared_ptr<Icon> leftarrowicon;
		std::shared_ptr<Icon> uparrowicon;
		std::shared_ptr<Icon> downarrowicon;
		std::shared_ptr<Icon> expandedicon;
		std::shared_ptr<Icon> collapsedicon;
		std::shared_ptr<Icon> verticalknobicon;
		std::shared_ptr<Icon> horizontalknobicon;

		Interface();
		~Interface() override;

		// Without a window only: the root panel takes the size and is laid out again.
		virtual void SetSize(const iVec2& size);
		virtual void SetColor(const Vec4& color, int32_t index);
		virtual void SetRenderLayers(int32_t layers);
		virtual void LockRedraw();
		virtual void UnlockRedraw();
		virtual void Enable();
		virtual void Disable();
		virtual iVec3 GetMousePosition() const;
		// What the world's renders call: the dirty widgets bring their sprites in line with
		// their blocks (unless redrawing is locked), then the sprites are put in tree order.
		virtual void UpdateSpriteOrder();
		virtual void Update();
		virtual void SetFocus(std::shared_ptr<Widget> widget);
		// Null (and the focus dropped) when the focused widget is hidden.
		virtual std::shared_ptr<Widget> GetFocus();
		virtual void SetScale(float scale);
		virtual float GetScale() const;
		// Asks the window to repaint a rectangle of its client area.
		virtual void Redraw(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void SetHidden(bool hidden);
		virtual bool GetHidden() const;
		virtual bool KeyDown(int32_t key);
		virtual void SetCursor(int32_t cursor);
		virtual void UpdateLayout();
		virtual std::shared_ptr<Widget> GetHoverWidget() const;
		virtual std::shared_ptr<Window> GetWindow() const;
		// The deepest widget at a point: the shown top-level widgets in the order they were linked.
		virtual std::shared_ptr<Widget> GetWidgetAtPoint(int32_t x, int32_t y);

		// Text metrics for a widget's font scale (size) and boldness (style), in pixels at the
		// interface's scale; a null font is the window's default one.
		virtual int32_t GetLineHeight(const std::shared_ptr<Font>& font, float size, int32_t style);
		virtual int32_t GetTextHeight(const std::shared_ptr<Font>& font, float size, int32_t style);
		virtual int32_t GetTextWidth(const std::shared_ptr<Font>& font, float size, const WString& text, int32_t style);
		// Width and height of a text, as the two metrics above.
		iVec2 MeasureText(const std::shared_ptr<Font>& font, float size, const WString& text, bool bold);
		// The window's clip rectangle; nothing without a window.
		virtual void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height);
		// The widget tree as a layout snapshot: {"interface": {"widgets": [...], "scale": s}}.
		// Files are written with one tab per level and sorted keys.
		virtual bool Save(nlohmann::json& document, int32_t flags);
		virtual bool Save(std::shared_ptr<Stream> stream, int32_t flags);
		virtual bool Save(const WString& path, int32_t flags);
		// Applies a snapshot to the same tree, placing every widget for the current scale; false
		// for a document that is no such snapshot or does not match the tree.
		virtual bool Load(const nlohmann::json& document);
		// Reads {"colorScheme": {"background": "RRGGBB", ...}} into the scheme; false when the
		// file is no such document. Keys that are missing or no strings leave their colour.
		virtual bool LoadColorScheme(const WString& path);
		// Window input and painting for the widgets: hit testing, hover, focus and the widgets'
		// input operations; paint rebuilds and draws the widget blocks. Events whose source is
		// no window are ignored.
		virtual void ProcessEvent(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height);
		void ProcessEvent(const Event& event);
		// No operation of the toolkit holds a widget: always null.
		virtual std::shared_ptr<Widget> GetHeldWidget() const;
		// The material for blocks with the texture (null for none), opaque or transparent: the
		// living one, or a new one of the widget-block family.
		std::shared_ptr<Material> GetBlockMaterial(const std::shared_ptr<Texture>& texture, bool transparent);
		// The ten built-in icons; false when one does not load.
		bool LoadBuiltinIcons();

		uint64_t Millisecs() const;
		// The living top-level widgets, in order.
		std::vector<std::shared_ptr<Widget>> GetWidgets() const;
	};

	// An interface on a window with a root panel the size of the client area that follows the
	// window on every side; null without a window.
	std::shared_ptr<Interface> CreateInterface(std::shared_ptr<Window> window);
	// An interface without a window, of a size in pixels, whose text uses the font: a 3-D
	// interface when it has a world (which may be null until worlds render interfaces).
	std::shared_ptr<Interface> CreateInterface(std::shared_ptr<World> world, std::shared_ptr<Font> font, const iVec2& size);
}
