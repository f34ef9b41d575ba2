#include "Interface.h"

#include <algorithm>

#include "../Files/Print.h"
#include "../Files/System.h"
#include "../Window/Event.h"
#include "../Window/Window.h"
#include "GUIMessages.h"
#include "Panel.h"
#include "Widget.h"

namespace Orvex
{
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

	iVec2 Interface::MeasureText(const std::shared_ptr<Font>& font, float size, const WString& text, bool bold)
	{
		// Text is measured by the window's painter, which this build does not have yet.
		return iVec2(0, 0);
	}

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
		if (root)
		{
			root->ApplySchemeColors(index);
			root->Redraw();
		}
	}

	void Interface::SetRenderLayers(int32_t layers)
	{
		renderlayers = layers;
	}

	void Interface::LockRedraw()
	{
		++redrawlock;
	}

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
			focus.reset();
			return nullptr;
		}
		return widget;
	}

	void Interface::SetScale(float newscale)
	{
		if (newscale == scale) return;
		LockRedraw();
		scale = newscale;
		if (std::shared_ptr<Window> owner = GetWindow())
		{
			const iVec2 client = owner->ClientSize();
			Redraw(0, 0, client.x, client.y);
		}
		else
			Redraw(0, 0, size.x, size.y);
		for (const auto& widget : GetWidgets()) widget->UpdateScale();
		UnlockRedraw();
	}

	float Interface::GetScale() const
	{
		return scale;
	}

	void Interface::Redraw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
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
			const iVec2 outer = owner->GetSize();
			if (outer.x == 0 || outer.y == 0) return;
		}
		else if (size.x == 0 || size.y == 0)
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
		for (auto widget = living.rbegin(); widget != living.rend(); ++widget)
		{
			if ((*widget)->GetHidden(false)) continue;
			const iVec2 at = (*widget)->GetPosition(true);
			const iVec2 extent = (*widget)->GetSize();
			if (x < at.x || y < at.y || x >= at.x + extent.x || y >= at.y + extent.y) continue;
			if (std::shared_ptr<Widget> found = (*widget)->GetWidgetAtPoint(x, y)) return found;
		}
		return nullptr;
	}

	std::shared_ptr<Interface> CreateInterface(std::shared_ptr<Window> window)
	{
		if (!window) return nullptr;
		auto ui = std::make_shared<Interface>();
		ui->window = window;
		window->interfaces.push_back(ui);
		const iVec2 client = window->ClientSize();
		auto panel = std::make_shared<Panel>();
		panel->Initialize(WString(), 0, 0, client.x, client.y, ui, 0);
		panel->position = iVec2(0, 0);
		panel->size = client;
		panel->edges = {0, 0, 0, 0};
		panel->MarkDirty(false);
		ui->Redraw(0, 0, client.x, client.y);
		panel->SetLayout(1, 1, 1, 1);
		ui->root = panel;
		return ui;
	}
}
