/*
 * Runs one tree of widgets in either of two settings: on a window, which measures text and takes
 * repaint requests, or without one, where the interface's own font and size serve and changed
 * widgets wait in a list until Update refreshes their sprites. Methods that depend on the setting
 * lock the weak window pointer and branch on the result. Both CreateInterface functions make the
 * interface first and then the root panel, which refers back to it. Repainting and Update share
 * one lock counter: above zero, repaint requests are dropped and the list is kept, and the last
 * unlock redraws the top-level widgets.
 */
#include "Interface.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "../Assets/Font.h"
#include "../Assets/Material.h"
#include "../Assets/ShaderFamily.h"
#include "../Entities/World.h"
#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/Print.h"
#include "../Files/System.h"
#include "../Pixmap/Icon.h"
#include "../Window/Event.h"
#include "../Window/Window.h"
#include "GUIMessages.h"
#include "Panel.h"
#include "Widget.h"

namespace Orvex
{
	// A colour's index is its position here, so this table and the defaults below must keep the
	// same order: selection is index 5, and its default is the sixth entry.
	const std::array<const char*, Interface::COLORCOUNT> Interface::COLORNAMES = {
		"background", "sunken", "raised", "border", "foreground", "selection", "highlight", "selectedText",
		"sliderArrow", "sliderTrack", "sliderTrackHovered", "menuBorder", "popup"};

	// The hovered track is the track times 1.5, alpha included; the menu border is the background.
	const std::array<Vec4, Interface::COLORCOUNT> Interface::DEFAULTCOLORS = {
		Vec4(0.2f, 0.2f, 0.2f, 1), Vec4(0.15f, 0.15f, 0.15f, 1), Vec4(0.23f, 0.23f, 0.23f, 1), Vec4(0, 0, 0, 1),
		Vec4(1, 1, 1, 1), Vec4(0.16f, 0.4737255f, 1, 1), Vec4(0.36f, 0.36f, 0.36f, 1), Vec4(1, 1, 1, 1),
		Vec4(0.407f, 0.407f, 0.407f, 1), Vec4(0.4f, 0.4f, 0.4f, 1), Vec4(0.4f * 1.5f, 0.4f * 1.5f, 0.4f * 1.5f, 1.5f),
		Vec4(0.2f, 0.2f, 0.2f, 1), Vec4(0.1f, 0.1f, 0.1f, 1)};

	Interface::Interface()
	{
		classname = "Interface";
	}

	Interface::~Interface() = default;

	uint64_t Interface::Millisecs() const
	{
		return clock ? clock() : uint64_t(Orvex::Millisecs());
	}

	namespace
	{
		// Pixel size of 3-D text: the font scale times 14 at the interface's scale.
		int32_t WorldTextPixels(float size, float scale)
		{
			// Halves round away from zero: size 1 at scale 1.25 is 17.5 and gives 18 pixels, at
			// scale 1.5 exactly 21.
			return int32_t(std::lround(double(size) * 14.0 * double(scale)));
		}

		// Single white polygons; each view box is the icon's size at scale 1.
		struct BuiltinIcon
		{
			// A pointer to member, so that one loop can fill a different field of the interface
			// for each table row.
			std::shared_ptr<Icon> Interface::*field;
			std::string_view svg;
		};

		constexpr std::string_view CHECK = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"><polygon fill="#fff" points="14.223,5.228 12.689,3.694 6.333,10.051 3.31,7.027 1.777,8.561 6.319,13.102 6.333,13.088 6.348,13.102"/></svg>)";
		constexpr std::string_view DOWN = R"(<svg xmlns="http://www.w3.org/2000/svg" width="13" height="10" viewBox="0 0 13 10"><polygon fill="#fff" points="0.5,2.477 6.499,8.633 12.5,2.477"/></svg>)";
		constexpr std::string_view UP = R"(<svg xmlns="http://www.w3.org/2000/svg" width="13" height="10" viewBox="0 0 13 10"><polygon fill="#fff" points="12.5,8.633 6.501,2.477 0.5,8.633"/></svg>)";
		constexpr std::string_view RIGHT = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="13" viewBox="0 0 10 13"><polygon fill="#fff" points="1.922,12.5 8.078,6.501 1.922,0.5"/></svg>)";
		constexpr std::string_view LEFT = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="13" viewBox="0 0 10 13"><polygon fill="#fff" points="8.078,0.498 1.922,6.497 8.078,12.498"/></svg>)";
		constexpr std::string_view CORNER = R"(<svg xmlns="http://www.w3.org/2000/svg" width="13" height="13" viewBox="0 0 13 13"><polygon fill="#fff" points="2.202,10.781 10.797,10.797 10.797,2.203"/></svg>)";
		constexpr std::string_view VERTICALKNOB = R"(<svg xmlns="http://www.w3.org/2000/svg" width="18" height="9" viewBox="0 0 18 9"><polygon fill="#fff" points="13.549,0 17.727,4.5 13.549,9 0,9 0,0"/></svg>)";
		constexpr std::string_view HORIZONTALKNOB = R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="18" viewBox="0 0 9 18"><polygon fill="#fff" points="9,13.549 4.5,17.728 0,13.549 0,0 9,0"/></svg>)";

		// DOWN and RIGHT each serve two rows; the loader still runs once per row, from a fresh
		// buffer.
		const BuiltinIcon BUILTINICONS[] = {
			{&Interface::checkicon, CHECK},
			{&Interface::dropdownicon, DOWN},
			{&Interface::rightarrowicon, RIGHT},
			{&Interface::leftarrowicon, LEFT},
			{&Interface::uparrowicon, UP},
			{&Interface::downarrowicon, DOWN},
			{&Interface::expandedicon, CORNER},
			{&Interface::collapsedicon, RIGHT},
			{&Interface::verticalknobicon, VERTICALKNOB},
			{&Interface::horizontalknobicon, HORIZONTALKNOB},
		};
	}

	bool Interface::LoadBuiltinIcons()
	{
		bool loaded = true;
		for (const BuiltinIcon& builtin : BUILTINICONS)
		{
			auto buffer = CreateBuffer(builtin.svg.size());
			buffer->PokeMem(0, builtin.svg.data(), builtin.svg.size());
			this->*builtin.field = LoadIcon(CreateBufferStream(buffer), LOAD_QUIET);
			// The load above has run whatever the flag holds, so an icon that fails leaves its own
			// field null without stopping the rest, and the result stays false from then on.
			loaded = loaded && this->*builtin.field != nullptr;
		}
		return loaded;
	}

	int32_t Interface::GetTextHeight(const std::shared_ptr<Font>& textfont, float size, int32_t style)
	{
		if (std::shared_ptr<Window> owner = GetWindow()) return owner->GetTextHeight(textfont, float(std::lround(double(size) * double(scale))), style);
		// Without a window a null font falls back to the interface's own; with neither, the height
		// is 0.
		const std::shared_ptr<Font>& used = textfont ? textfont : font;
		if (!used) return 0;
		// The font height grows by half and loses its fraction: 19 gives 28.
		return int32_t(used->GetHeight(WorldTextPixels(size, scale)) * 1.5f);
	}

	int32_t Interface::GetLineHeight(const std::shared_ptr<Font>& textfont, float size, int32_t style)
	{
		if (std::shared_ptr<Window> owner = GetWindow()) return owner->GetLineHeight(textfont, size * scale, style);
		const std::shared_ptr<Font>& used = textfont ? textfont : font;
		if (!used) return 0;
		return int32_t(used->GetHeight(WorldTextPixels(size, scale)) * 1.5f);
	}

	// The two settings take different units: the window gets the font scale times the interface's
	// scale, while the font itself is asked with a pixel size from WorldTextPixels.
	int32_t Interface::GetTextWidth(const std::shared_ptr<Font>& textfont, float size, const WString& text, int32_t style)
	{
		if (std::shared_ptr<Window> owner = GetWindow()) return owner->GetTextWidth(textfont, text, size * scale, style);
		const std::shared_ptr<Font>& used = textfont ? textfont : font;
		if (!used) return 0;
		return used->GetTextWidth(text, WorldTextPixels(size, scale));
	}

	iVec2 Interface::MeasureText(const std::shared_ptr<Font>& textfont, float size, const WString& text, bool bold)
	{
		return iVec2(GetTextWidth(textfont, size, text, bold ? 1 : 0), GetTextHeight(textfont, size, bold ? 1 : 0));
	}

	void Interface::SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (std::shared_ptr<Window> owner = GetWindow()) owner->SetClipRect(x, y, width, height);
	}

	// Hands out strong references in a separate list, so a caller's loop stays valid when a
	// widget's handler links or drops widgets meanwhile. Expired entries are skipped but stay in
	// the member list.
	std::vector<std::shared_ptr<Widget>> Interface::GetWidgets() const
	{
		std::vector<std::shared_ptr<Widget>> living;
		for (const auto& entry : widgets)
		{
			if (std::shared_ptr<Widget> widget = entry.lock()) living.push_back(std::move(widget));
		}
		return living;
	}

	void Interface::SetColor(const Vec4& color, int32_t index)
	{
		if (index < 0 || index >= COLORCOUNT) RuntimeError(WString(GUIMessages::IndexOutOfRange));
		colors[std::size_t(index)] = color;
		// The colour is stored even before a root exists. Widgets hold copies of the scheme, so an
		// existing tree must be handed the new colour before it is redrawn.
		if (root)
		{
			root->ApplySchemeColors(index);
			root->Redraw();
		}
	}

	void Interface::SetSize(const iVec2& newsize)
	{
		if (GetWindow() || newsize == size) return;
		size = newsize;
		if (!root) return;
		// The shape comes first, because the layout that follows works from the root's new size.
		root->SetShape(0, 0, size.x, size.y);
		root->UpdateLayout();
		root->MarkDirty(false);
	}

	void Interface::Update()
	{
		// Under a lock the list is left as it is, so the marks last until the first Update after
		// the unlock.
		if (redrawlock >= 1 || dirty.empty()) return;
		// Taken first: updating a widget may mark others.
		std::vector<std::weak_ptr<Widget>> pending;
		pending.swap(dirty);
		for (const auto& entry : pending)
		{
			if (std::shared_ptr<Widget> widget = entry.lock())
			{
				// Lowered before the call: clearing it afterwards would wipe out a mark the widget
				// sets on itself while it updates.
				widget->markeddirty = false;
				widget->UpdateSprites();
			}
		}
		if (!GetWindow()) UpdateSpriteOrder();
	}

	std::shared_ptr<Material> Interface::GetBlockMaterial(const std::shared_ptr<Texture>& texture, bool transparent)
	{
		// The weak key does not keep the texture alive. A null texture gives the empty key, so
		// plain blocks share one pair of slots. An expired slot is filled again below.
		std::weak_ptr<Material>& cached = materials[texture][transparent ? 1 : 0];
		if (std::shared_ptr<Material> material = cached.lock()) return material;
		std::shared_ptr<Material> material = CreateMaterial();
		material->SetShaderFamily(LoadShaderFamily(u"Shaders/WidgetBlock.json"));
		if (texture) material->SetTexture(texture, 0);
		material->SetTransparent(transparent);
		material->SetSortOrder(0);
		cached = material;
		return material;
	}

	void Interface::UpdateSpriteOrder()
	{
		// Starting from zero each time makes a sprite's depth depend on its place in the tree, not
		// on how often this has run.
		spritecounter = 0;
		for (const auto& widget : GetWidgets()) widget->UpdateBlockDepth(true);
	}

	void Interface::SetRenderLayers(int32_t layers)
	{
		renderlayers = layers;
	}

	void Interface::LockRedraw()
	{
		++redrawlock;
	}

	// Locks nest: after two LockRedraw calls the first unlock only lowers the count to 1, and the
	// second redraws. An unlock without a lock is ignored, so it cannot push the count below zero.
	void Interface::UnlockRedraw()
	{
		if (redrawlock <= 0) return;
		if (--redrawlock > 0) return;
		for (const auto& widget : GetWidgets()) widget->Redraw();
	}

	void Interface::Enable()
	{
		enabled = true;
	}

	void Interface::Disable()
	{
		enabled = false;
	}

	iVec3 Interface::GetMousePosition() const
	{
		return iVec3(mouseposition.x, mouseposition.y, 0);
	}

	void Interface::SetFocus(std::shared_ptr<Widget> widget)
	{
		std::shared_ptr<Widget> old = focus.lock();
		if (old == widget) return;
		// Stored before the callbacks, so a handler that asks for the focus already sees the new
		// widget. The old widget is told first, then the new one; either may be null.
		focus = widget;
		if (old)
		{
			old->LoseFocus();
			old->Redraw();
			EmitEvent(EVENT_WIDGETLOSEFOCUS, old);
		}
		if (widget)
		{
			widget->GainFocus();
			widget->Redraw();
			EmitEvent(EVENT_WIDGETGAINFOCUS, widget);
		}
	}

	std::shared_ptr<Widget> Interface::GetFocus()
	{
		std::shared_ptr<Widget> widget = focus.lock();
		if (widget && widget->GetHidden(true))
		{
			// Dropped silently: unlike SetFocus(nullptr), this neither calls LoseFocus nor emits
			// an event.
			focus.reset();
			return nullptr;
		}
		return widget;
	}

	void Interface::SetScale(float newscale)
	{
		if (newscale == scale) return;
		// Keeps the half-converted tree from being repainted. The unlock at the end redraws it
		// once, unless a caller holds a lock of its own.
		LockRedraw();
		nlohmann::json document;
		// Must run before the new scale is stored, because the document records the scale along
		// with the widgets.
		Save(document, 0);
		scale = newscale;
		if (std::shared_ptr<Window> owner = GetWindow())
		{
			const iVec2 client = owner->ClientSize();
			Redraw(0, 0, client.x, client.y);
		}
		else
			Redraw(0, 0, size.x, size.y);
		// Every widget placed again for the new scale from the snapshot taken at the old one.
		if (!Load(document)) Print(WString(GUIMessages::ReloadFailed));
		for (const auto& widget : GetWidgets()) widget->UpdateScale();
		scale = newscale;
		UnlockRedraw();
	}

	float Interface::GetScale() const
	{
		return scale;
	}

	void Interface::Redraw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Requests made under a lock are not remembered; UnlockRedraw makes up for them by
		// redrawing the top-level widgets.
		if (redrawlock > 0) return;
		std::shared_ptr<Window> owner = GetWindow();
		if (!owner || width <= 0 || height <= 0) return;
		GetDisplayBackend().Invalidate(owner->GetHandle(), {x, y, width, height});
	}

	void Interface::SetHidden(bool hide)
	{
		if (hide == hidden) return;
		hidden = hide;
		if (!hidden)
		{
			for (const auto& widget : GetWidgets()) widget->Redraw();
		}
	}

	bool Interface::GetHidden() const
	{
		return hidden;
	}

	bool Interface::KeyDown(int32_t key)
	{
		std::shared_ptr<Window> owner = GetWindow();
		// The range check protects the array access; a key code outside it, or an interface
		// without a window, reads as not pressed.
		return owner && key >= 0 && key < Window::KEYCOUNT && owner->keydown[std::size_t(key)] != 0;
	}

	void Interface::SetCursor(int32_t cursor)
	{
		if (std::shared_ptr<Window> owner = GetWindow()) owner->SetCursor(cursor);
	}

	void Interface::UpdateLayout()
	{
		if (std::shared_ptr<Window> owner = GetWindow())
		{
			// Not GetSize: that refreshes the size the window compares its next size message
			// with, and a layout run while a resize is handled would hide the resize.
			const iVec2 client = owner->ClientSize();
			// With no width or no height to lay out in, the widgets keep the shapes they have.
			if (client.x == 0 || client.y == 0) return;
		}
		else if (world && (size.x == 0 || size.y == 0))
			return;
		for (const auto& widget : GetWidgets()) widget->UpdateLayout();
	}

	std::shared_ptr<Widget> Interface::GetHoverWidget() const
	{
		return hover.lock();
	}

	std::shared_ptr<Window> Interface::GetWindow() const
	{
		return window.lock();
	}

	std::shared_ptr<Widget> Interface::GetWidgetAtPoint(int32_t x, int32_t y)
	{
		const auto living = GetWidgets();
		for (auto widget = living.begin(); widget != living.end(); ++widget)
		{
			if ((*widget)->GetHidden(false)) continue;
			const iVec2 at = (*widget)->GetPosition(true);
			const iVec2 extent = (*widget)->GetSize();
			// The right and bottom edges are outside: a widget at x 10 with width 20 covers 10 to
			// 29, so neighbours that touch do not both claim a point.
			if (x < at.x || y < at.y || x >= at.x + extent.x || y >= at.y + extent.y) continue;
			// A widget may contain the point and still return null; the search then goes on with
			// the next one.
			if (std::shared_ptr<Widget> found = (*widget)->GetWidgetAtPoint(x, y)) return found;
		}
		return nullptr;
	}

	std::shared_ptr<Interface> CreateInterface(std::shared_ptr<Window> window)
	{
		if (!window) return nullptr;
		auto ui = std::make_shared<Interface>();
		window->SetDoubleBuffered(true);
		// Set before the panel is made, since the Redraw call below reaches the window through
		// this pointer.
		ui->window = window;
		ui->LoadBuiltinIcons();
		window->interfaces.push_back(ui);
		const iVec2 client = window->ClientSize();
		auto panel = std::make_shared<Panel>();
		panel->Initialize(WString(), 0, 0, client.x, client.y, ui, 0);
		// Position and size are written directly, so the root covers the client area exactly,
		// whatever Initialize made of the numbers.
		panel->position = iVec2(0, 0);
		panel->size = client;
		panel->edges = {0, 0, 0, 0};
		panel->MarkDirty(false);
		ui->Redraw(0, 0, client.x, client.y);
		panel->SetLayout(1, 1, 1, 1);
		// Until here the root is null, a state SetColor and SetSize allow for.
		ui->root = panel;
		return ui;
	}

	std::shared_ptr<Interface> CreateInterface(std::shared_ptr<World> world, std::shared_ptr<Font> font, const iVec2& size)
	{
		auto ui = std::make_shared<Interface>();
		ui->LoadBuiltinIcons();
		// Must come before the next line, which moves the world pointer away and leaves the
		// parameter null.
		if (world) world->interfaces.push_back(ui);
		ui->world = std::move(world);
		ui->size = size;
		ui->font = std::move(font);
		auto panel = std::make_shared<Panel>();
		panel->Initialize(WString(), 0, 0, size.x, size.y, ui, 0);
		panel->position = iVec2(0, 0);
		panel->size = size;
		panel->edges = {0, 0, 0, 0};
		panel->MarkDirty(false);
		panel->SetLayout(1, 1, 1, 1);
		ui->root = panel;
		return ui;
	}
}
