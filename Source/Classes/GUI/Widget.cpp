/*
 * Implements the common behaviour of all widgets: linking into the tree, visibility, redraw
 * requests, colours with timed transitions, and the image. Initialize links a widget to an
 * interface or a parent and copies the interface's palette; SetParent later moves it within the
 * depth limit. Setters store a value and call Redraw, which draws at once on an interface without
 * a window and otherwise leaves the drawing to the next paint. LockRedraw and UnlockRedraw fold
 * several such requests into one. Pixmap, texture and icon share one image slot, with SetPixmap as
 * the common path, so setting one replaces the others.
 */
#include "Widget.h"

#include <algorithm>
#include <utility>

#include "../Assets/Texture.h"
#include "../Core/Timer.h"
#include "../Files/Print.h"
#include "../Models/Sprite.h"
#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "GUIMessages.h"
#include "Interface.h"

// The widget tree, text, flags, redrawing, colours and images.

namespace Orvex
{
	namespace
	{
		// Sets only how often a colour is recomputed. Progress is read from the interface's clock,
		// so late ticks do not lengthen a transition.
		constexpr int32_t TRANSITIONPERIOD = 16;
		// Levels a widget tree may have, its top-level widget included. Every walk over a tree
		// (drawing, layout, hit tests, teardown) recurses once a level, so linking a widget below
		// this depth is refused: Initialize answers false, SetParent leaves the widget where it is.
		constexpr int32_t MaxDepth = 1024;

		// Folds ASCII and the Latin-1 capitals, whose small letters lie 32 higher: 0xC0 becomes
		// 0xE0. 0xD7 is the multiplication sign in the middle of that range and stays as it is, as
		// do letters of other scripts.
		char16_t Lower(char16_t c)
		{
			if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
			if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
			return c;
		}

		bool SameIgnoringCase(const WString& a, const WString& b)
		{
			// Folding maps one code unit to one, so texts of different length can never match.
			if (a.size() != b.size()) return false;
			for (std::size_t i = 0; i < a.size(); ++i)
			{
				if (Lower(a[i]) != Lower(b[i])) return false;
			}
			return true;
		}

		// Stands for a texture given to a widget: its size and format, no pixels, and a texture
		// cache that answers with the texture for every option a 3-D block asks.
		class TexturePixmap : public Pixmap
		{
		public:
			explicit TexturePixmap(const std::shared_ptr<Texture>& texture)
			{
				// At least 1, as it divides below.
				const int32_t side = std::max(texture->blocksize, 1);
				m_size = iVec2(texture->GetWidth(), texture->GetHeight());
				m_blocksize = side;
				// Rounded up so a partly filled block counts: a width of 10 with blocks of 4 gives
				// (10 + 3) / 4 = 3.
				m_blocks = iVec2((m_size.x + side - 1) / side, (m_size.y + side - 1) / side);
				m_format = texture->GetFormat();
				for (const int32_t option : {0, 1, 1000015000}) textures[option] = texture;
			}
		};

		// Never returns, so callers use the index right after their check.
		[[noreturn]] void IndexError()
		{
			RuntimeError(WString(GUIMessages::IndexOutOfRange));
		}

		// Levels from the top of the tree, the widget's own included (1 for a top-level widget).
		int32_t DepthOf(const Widget& widget)
		{
			int32_t depth = 1;
			for (std::shared_ptr<Widget> up = widget.GetParent(); up; up = up->GetParent()) ++depth;
			return depth;
		}

		// Levels of the subtree under the widget, its own included; walked without recursion.
		int32_t HeightOf(const Widget& widget)
		{
			int32_t height = 0;
			std::vector<std::pair<const Widget*, int32_t>> pending{{&widget, 1}};
			while (!pending.empty())
			{
				const auto [at, level] = pending.back();
				pending.pop_back();
				height = std::max(height, level);
				for (const auto& kid : at->GetKids())
				{
					if (kid) pending.emplace_back(kid.get(), level + 1);
				}
			}
			return height;
		}

		bool IsAncestorOrSelf(const Widget* candidate, const Widget* widget)
		{
			// A null widget has no ancestors and gives false.
			for (const Widget* at = widget; at != nullptr;)
			{
				if (at == candidate) return true;
				std::shared_ptr<Widget> up = at->GetParent();
				at = up.get();
			}
			return false;
		}
	}

	Widget::Widget()
	{
		classname = "Widget";
		// Holds until Initialize copies the palette of the interface.
		colors = Interface::DEFAULTCOLORS;
	}

	// Kids go first, as the members are released in reverse order after this body.
	Widget::~Widget()
	{
		kids.clear();
	}

	// The widget must already be owned by a shared pointer, since the interface's list takes a
	// share of it. The fields are written directly rather than through the setters, so nothing is
	// redrawn while the widget is half set up.
	bool Widget::Initialize(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Interface> interface, int32_t style)
	{
		if (!interface) return false;
		this->text = text;
		position = iVec2(x, y);
		size = iVec2(width, height);
		this->style = style;
		edges[0] = x;
		edges[2] = y;
		interface->widgets.push_back(std::static_pointer_cast<Widget>(SharedFromThis()));
		// Must be set before UpdateScale, which reads the scale through it.
		ui = interface;
		colors = interface->colors;
		SetLayout(1, 0, 1, 0);
		UpdateScale();
		UpdateClipRegion();
		return true;
	}

	bool Widget::Initialize(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		// Tested before any field is touched, so a refusal leaves both widgets unchanged. A parent
		// at level 1023 still takes a kid at 1024; one at 1024 does not.
		if (!parent || DepthOf(*parent) >= MaxDepth) return false;
		this->text = text;
		position = iVec2(x, y);
		size = iVec2(width, height);
		this->style = style;
		edges[0] = x;
		edges[2] = y;
		this->parent = parent;
		ui = parent->ui;
		parent->kids.push_back(std::static_pointer_cast<Widget>(SharedFromThis()));
		// The palette comes from the interface, not the parent, so colours set on the parent alone
		// are not inherited.
		if (std::shared_ptr<Interface> owner = ui.lock()) colors = owner->colors;
		SetLayout(1, 0, 1, 0);
		UpdateScale();
		UpdateClipRegion();
		return true;
	}

	void Widget::UpdateScale()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float scale = owner ? owner->scale : 1.0f;
		if (icon)
		{
			// Cleared first, so the same icon, alignment and scale count as a change.
			std::shared_ptr<Icon> current = std::move(icon);
			SetIcon(current, imagealignment, iconscale);
		}
		for (WidgetBlock& block : blocks)
		{
			if (!block.icon) continue;
			// Icon scale times interface scale: an icon scale of 0.5 on an interface at 2 is
			// rasterised at 1. The block's size then follows the new raster, or becomes zero when
			// there is none.
			block.rasterscale = block.iconscale * scale;
			block.pixmap = block.icon->Rasterize(block.rasterscale);
			block.size = block.pixmap ? block.pixmap->size : iVec2(0, 0);
		}
		// Walks a copy, as an override may change the kids while they are visited; the other walks
		// that call into kids do the same.
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids)) kid->UpdateScale();
	}

	void Widget::Cut()
	{
	}

	void Widget::Copy()
	{
	}

	void Widget::Paste()
	{
	}

	void Widget::Undo()
	{
	}

	bool Widget::HandleEnterKey()
	{
		return false;
	}

	bool Widget::HandleEscapeKey()
	{
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids))
		{
			// The kid's own flag is enough here, because the walk never enters a hidden widget.
			// The first kid that handles the key ends the search.
			if (!kid->GetHidden(false) && kid->HandleEscapeKey()) return true;
		}
		return false;
	}

	void Widget::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
	}

	void Widget::ClosePopup()
	{
	}

	void Widget::LoseFocus()
	{
	}

	void Widget::GainFocus()
	{
	}

	bool Widget::FireOKButton()
	{
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids))
		{
			// Asks about the ancestors too, so nothing is fired inside a hidden branch even when
			// the call starts below the hidden widget.
			if (!kid->GetHidden(true) && kid->FireOKButton()) return true;
		}
		return false;
	}

	bool Widget::FireCancelButton()
	{
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids))
		{
			if (!kid->GetHidden(true) && kid->FireCancelButton()) return true;
		}
		return false;
	}

	WString Widget::GetJSONText()
	{
		return WString(u"{}");
	}

	void Widget::Activate()
	{
		if (std::shared_ptr<Interface> owner = ui.lock()) owner->SetFocus(std::static_pointer_cast<Widget>(SharedFromThis()));
	}

	void Widget::SetDraggable(bool draggable)
	{
		this->draggable = draggable;
	}

	std::shared_ptr<Widget> Widget::FindWidget(const WString& text, bool recursive)
	{
		for (const auto& kid : kids)
		{
			// The whole level is compared before any descent, so a direct kid wins over a deeper
			// match under an earlier sibling. Empty slots are passed over.
			if (kid && SameIgnoringCase(kid->text, text)) return kid;
		}
		if (!recursive) return nullptr;
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids))
		{
			if (!kid) continue;
			if (std::shared_ptr<Widget> found = kid->FindWidget(text, true)) return found;
		}
		return nullptr;
	}

	void Widget::SetParent(std::shared_ptr<Widget> newparent)
	{
		std::shared_ptr<Widget> current = parent.lock();
		// Also covers detaching a widget that has no parent.
		if (newparent == current || newparent.get() == this) return;
		if (newparent && IsAncestorOrSelf(this, newparent.get())) return;
		// The deepest level after the move is the parent's depth plus the height of the moved
		// subtree: a parent at level 1000 takes a subtree of 24 levels, not one of 25.
		if (newparent && DepthOf(*newparent) + HeightOf(*this) > MaxDepth) return;
		// Taken before the old parent lets go, as its list may hold the last other share of this
		// widget.
		std::shared_ptr<Widget> self = std::static_pointer_cast<Widget>(SharedFromThis());
		// Holds back the redraws that the new shape causes until the links are complete;
		// UnlockRedraw then makes them one.
		LockRedraw();
		if (current)
		{
			auto found = std::find(current->kids.begin(), current->kids.end(), self);
			if (found != current->kids.end()) current->kids.erase(found);
		}
		parent = newparent;
		if (newparent) newparent->kids.push_back(self);
		// Applied again although unchanged: invalidation, the kids' layout and the edge distances.
		position.x -= 1;
		SetShape(position.x + 1, position.y, size.x, size.y);
		UnlockRedraw();
	}

	// The index counts positions in the new parent's list as it stands before the move. Unlike the
	// other overload it accepts the current parent, which reorders the kids, and it neither lays
	// out nor redraws.
	void Widget::SetParent(std::shared_ptr<Widget> newparent, int32_t index)
	{
		if (!newparent || index < 0 || std::size_t(index) > newparent->kids.size()) IndexError();
		if (newparent.get() == this || IsAncestorOrSelf(this, newparent.get())) return;
		if (DepthOf(*newparent) + HeightOf(*this) > MaxDepth) return;
		std::shared_ptr<Widget> self = std::static_pointer_cast<Widget>(SharedFromThis());
		std::shared_ptr<Widget> current = parent.lock();
		if (current)
		{
			auto found = std::find(current->kids.begin(), current->kids.end(), self);
			// The slot is emptied, not erased, so the positions behind it do not shift before the
			// insertion. Moving A to index 2 in A, B, C gives empty, B, C, then empty, B, A, C,
			// and finally B, A, C.
			if (found != current->kids.end()) found->reset();
		}
		newparent->kids.insert(newparent->kids.begin() + index, self);
		parent = newparent;
		if (current)
		{
			// Finds the slot emptied above. It is searched for again because the insertion may
			// have moved it or invalidated the iterator.
			auto empty = std::find(current->kids.begin(), current->kids.end(), nullptr);
			if (empty != current->kids.end()) current->kids.erase(empty);
		}
	}

	void Widget::SetInteractive(bool interactive)
	{
		this->interactive = interactive;
	}

	bool Widget::GetInteractive() const
	{
		return interactive;
	}

	void Widget::SetCornerRadius(int32_t radius)
	{
		if (radius == cornerradius) return;
		cornerradius = radius;
		Redraw();
	}

	int32_t Widget::GetCornerRadius() const
	{
		// Limited when read, not when stored, so a widget that grows gets its full radius back. A
		// radius of 20 on a widget of 100 by 30 gives 15.
		return std::min({cornerradius, size.y / 2, size.x / 2});
	}

	void Widget::SetCursor(int32_t cursor)
	{
		this->cursor = cursor;
		std::shared_ptr<Interface> owner = ui.lock();
		// With the pointer already over the widget, the new shape shows at once instead of at the
		// next hover.
		if (owner && owner->GetHoverWidget().get() == this) owner->SetCursor(cursor);
	}

	std::shared_ptr<Widget> Widget::GetNextSibling() const
	{
		std::shared_ptr<Widget> up = parent.lock();
		// An only kid has no sibling; without this test the wrap-around below would return the
		// widget itself.
		if (!up || up->kids.size() < 2) return nullptr;
		auto at = std::find_if(up->kids.begin(), up->kids.end(), [this](const auto& kid) { return kid.get() == this; });
		if (at == up->kids.end()) return nullptr;
		++at;
		return at == up->kids.end() ? up->kids.front() : *at;
	}

	std::shared_ptr<Widget> Widget::GetPreviousSibling() const
	{
		std::shared_ptr<Widget> up = parent.lock();
		if (!up || up->kids.size() < 2) return nullptr;
		auto at = std::find_if(up->kids.begin(), up->kids.end(), [this](const auto& kid) { return kid.get() == this; });
		if (at == up->kids.end()) return nullptr;
		// Wraps from the first kid to the last, the mirror of GetNextSibling.
		return at == up->kids.begin() ? up->kids.back() : *(at - 1);
	}

	void Widget::SetDialogResult(int32_t result)
	{
		dialogresult = result;
	}

	void Widget::SetHidden(bool hide)
	{
		if (hide)
			Hide();
		else
			Show();
	}

	bool Widget::GetHidden(bool recursive) const
	{
		if (hidden) return true;
		if (!recursive) return false;
		for (std::shared_ptr<Widget> up = parent.lock(); up; up = up->parent.lock())
		{
			if (up->hidden) return true;
		}
		return false;
	}

	void Widget::Hide()
	{
		if (hidden) return;
		std::shared_ptr<Widget> self = std::static_pointer_cast<Widget>(SharedFromThis());
		std::shared_ptr<Interface> owner = ui.lock();
		if (owner)
		{
			const iVec2 at = GetPosition(true);
			std::shared_ptr<Widget> under;
			// Looked up before the hidden flag is set, since the search only returns shown
			// widgets. The leave call then goes to the deepest widget under the pointer, with
			// coordinates that lie outside any widget.
			if (owner->mouseposition.x >= at.x && owner->mouseposition.y >= at.y && owner->mouseposition.x < at.x + size.x && owner->mouseposition.y < at.y + size.y) under = GetWidgetAtPoint(owner->mouseposition.x, owner->mouseposition.y);
			(under ? under : self)->MouseLeave(INT32_MAX, INT32_MAX);
			if (owner->focus.lock() == self) LoseFocus();
		}
		hidden = true;
		if (owner)
		{
			// With the flag now set, the search finds whatever lies beneath, and the pointer takes
			// that widget's cursor.
			if (std::shared_ptr<Widget> hovered = owner->GetWidgetAtPoint(owner->mouseposition.x, owner->mouseposition.y)) owner->SetCursor(hovered->cursor);
			const iVec2 at = GetPosition(true);
			// Asked of the interface directly, because Redraw stops early on a hidden widget and
			// the uncovered area would keep its old picture.
			owner->Redraw(at.x, at.y, size.x, size.y);
		}
		// The whole subtree vanishes with this widget, so the kids are entered too.
		MarkDirty(true);
		std::shared_ptr<Widget> up = parent.lock();
		if (up && !up->GetHidden(true)) up->Redraw();
	}

	void Widget::Show()
	{
		if (!hidden) return;
		std::shared_ptr<Widget> self = std::static_pointer_cast<Widget>(SharedFromThis());
		if (std::shared_ptr<Interface> owner = ui.lock())
		{
			const iVec2 at = GetPosition(true);
			const iVec2 pointer(owner->mouseposition.x - at.x, owner->mouseposition.y - at.y);
			// The right and bottom edges are exclusive: a width of 100 covers 0 to 99.
			const bool inside = pointer.x >= 0 && pointer.y >= 0 && pointer.x < size.x && pointer.y < size.y;
			std::shared_ptr<Widget> under = inside ? GetWidgetAtPoint(owner->mouseposition.x, owner->mouseposition.y) : nullptr;
			if (!under) under = self;
			if (inside)
				under->MouseEnter(pointer.x, pointer.y);
			else
				under->MouseLeave(pointer.x, pointer.y);
			under->MouseMove(pointer.x, pointer.y);
		}
		// Cleared before the redraws below, which would otherwise skip this widget.
		hidden = false;
		if (std::shared_ptr<Widget> up = parent.lock()) up->Redraw();
		Redraw();
		MarkDirty(true);
	}

	void Widget::SetFontScale(float scale)
	{
		if (scale == fontscale) return;
		LockRedraw();
		const WString saved = GetText(false);
		// SetText returns early on an equal text, so the text is emptied first and then set again,
		// which makes the second call count as a change under the new scale.
		SetText(WString());
		fontscale = scale;
		SetText(saved);
		UnlockRedraw();
		// Needed for an empty text, where both SetText calls change nothing and leave no redraw
		// pending.
		Redraw();
	}

	void Widget::SetFontBold(bool bold)
	{
		if (bold == this->bold) return;
		this->bold = bold;
		Redraw();
	}

	void Widget::LockRedraw()
	{
		// Locks nest: each one needs its own UnlockRedraw, and only the last releases the redraw.
		++redrawlock;
	}

	void Widget::UnlockRedraw()
	{
		// A surplus unlock is ignored, so the count never goes below zero.
		if (redrawlock == 0) return;
		if (--redrawlock > 0) return;
		// A request made while hidden is dropped, as Show redraws anyway.
		if (redrawpending && !GetHidden(true)) Redraw();
		redrawpending = false;
	}

	void Widget::Expand()
	{
		collapsed = false;
	}

	void Widget::Collapse()
	{
		collapsed = true;
	}

	bool Widget::GetCollapsed() const
	{
		return !expanded;
	}

	void Widget::SetState(bool state)
	{
		SetState(int32_t(state ? 1 : 0));
	}

	void Widget::SetState(int32_t state)
	{
		if (state == this->state) return;
		this->state = state;
		Redraw();
	}

	int32_t Widget::GetState() const
	{
		return state;
	}

	std::shared_ptr<Font> Widget::GetFont() const
	{
		return font;
	}

	void Widget::Enable()
	{
		if (!disabled) return;
		disabled = false;
		Redraw();
	}

	void Widget::Disable()
	{
		if (disabled) return;
		disabled = true;
		Redraw();
	}

	bool Widget::GetDisabled() const
	{
		// Ancestors count without changing this widget's flag, so enabling a parent again brings
		// back each kid's own state.
		if (disabled) return true;
		for (std::shared_ptr<Widget> up = parent.lock(); up; up = up->parent.lock())
		{
			if (up->disabled) return true;
		}
		return false;
	}

	std::shared_ptr<Widget> Widget::GetParent() const
	{
		return parent.lock();
	}

	void Widget::SetText(const WString& text)
	{
		if (text == this->text) return;
		this->text = text;
		Redraw();
	}

	WString Widget::GetText(bool selection) const
	{
		// A plain widget has no selection, so asking for it gives an empty text.
		return selection ? WString() : text;
	}

	void Widget::AddText(const WString& more)
	{
		WString joined = GetText(false);
		joined += more;
		// Goes through the virtual SetText, so a derived kind sees added text as an ordinary
		// change.
		SetText(joined);
	}

	void Widget::SetTag(int32_t tag)
	{
		this->tag = tag;
	}

	std::shared_ptr<Interface> Widget::GetInterface() const
	{
		return ui.lock();
	}

	void Widget::Redraw()
	{
		if (redrawlock > 0)
		{
			// Only the fact is kept; UnlockRedraw turns it into one full redraw.
			redrawpending = true;
			return;
		}
		std::shared_ptr<Interface> owner = ui.lock();
		// A window interface rebuilds the blocks when it paints; one without a window does it now.
		if (owner && !owner->GetWindow()) Draw(0, 0, size.x, size.y);
		// Comes after the drawing, so on an interface without a window the blocks of a hidden
		// widget stay current, but nothing is marked or repainted.
		if (hidden) return;
		MarkDirty(false);
		if (owner && size.x > 0 && size.y > 0)
		{
			const iVec2 at = GetPosition(true);
			owner->Redraw(at.x, at.y, size.x, size.y);
		}
	}

	void Widget::RedrawRect(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (redrawlock > 0)
		{
			// The rectangle is not remembered; the widget is redrawn whole once unlocked.
			redrawpending = true;
			return;
		}
		std::shared_ptr<Interface> owner = ui.lock();
		if (owner && !owner->GetWindow()) Draw(0, 0, size.x, size.y);
		if (hidden) return;
		MarkDirty(false);
		if (owner && width > 0 && height > 0)
		{
			const iVec2 at = GetPosition(true);
			// The rectangle is given relative to the widget and shifted by its global position. It
			// is not cut to the widget's size here.
			owner->Redraw(at.x + x, at.y + y, width, height);
		}
	}

	void Widget::MarkDirty(bool recursive)
	{
		// A window interface repaints instead and never empties the set: it keeps none, so the
		// set cannot fill with widgets long gone.
		std::shared_ptr<Interface> owner = ui.lock();
		// The flag keeps a widget from entering the set twice, however often it changes before the
		// next update.
		if (owner && !markeddirty && !owner->GetWindow())
		{
			markeddirty = true;
			owner->dirty.push_back(std::static_pointer_cast<Widget>(SharedFromThis()));
		}
		if (!recursive) return;
		// Reached even when this widget was already marked, since its kids may not be.
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids)) kid->MarkDirty(true);
	}

	// Colours

	bool Widget::IsColorChanging(int32_t index) const
	{
		// An index out of range answers false here, where the other colour methods raise an error.
		return index >= 0 && index < WIDGETCOLORS && transitiontimers[index] != nullptr;
	}

	void Widget::SetSchemeColor(int32_t index, const Vec4& color)
	{
		if (index < 0 || index >= WIDGETCOLORS) IndexError();
		// Asks for no redraw; the caller does that once its colours are written.
		colors[std::size_t(index)] = color;
	}

	Vec4 Widget::GetColor(int32_t index) const
	{
		if (index < 0 || index >= WIDGETCOLORS) IndexError();
		// During a transition this is the colour being approached, not the blend on screen.
		return transitiontimers[index] ? transitiontarget[index] : colors[index];
	}

	void Widget::SetColor(const Vec4& color, int32_t index, int32_t time)
	{
		SetColor(color.x, color.y, color.z, color.w, index, time);
	}

	void Widget::SetColor(float r, float g, float b, float a, int32_t index, int32_t time)
	{
		if (index < 0 || index >= WIDGETCOLORS) IndexError();
		const Vec4 color(r, g, b, a);
		// Set even when the colour turns out unchanged, so from here on ApplySchemeColors leaves
		// this widget alone until ResetColors.
		owncolors = true;
		if (time <= 0)
		{
			// Ends a running transition first, or its next tick would overwrite the new colour.
			transitiontimers[index].reset();
			colors[index] = color;
			Redraw();
			return;
		}
		if (!transitiontimers[index] && colors[index] == color) return;
		// Already on the way there: the running transition goes on instead of starting over.
		if (transitiontimers[index] && transitiontarget[index] == color) return;
		std::shared_ptr<Interface> owner = ui.lock();
		// Starts from the colour now shown, so a new target given halfway causes no jump.
		transitionstart[index] = colors[index];
		transitiontarget[index] = color;
		transitiontime[index] = owner ? owner->Millisecs() : uint64_t(0);
		transitionduration[index] = uint64_t(time);
		std::shared_ptr<Timer> timer = CreateTimer(TRANSITIONPERIOD);
		// Replaces the timer of an earlier transition of this colour.
		transitiontimers[index] = timer;
		if (!timer) return;
		// The listener holds neither the widget nor the timer: a widget that goes away ends its
		// transitions, and the entry under the gone timer is swept from the listener table.
		std::weak_ptr<Widget> self = std::static_pointer_cast<Widget>(SharedFromThis());
		ListenEvent(EVENT_TIMERTICK, timer, EventFunction([self, index](const Event& event)
		{
			std::shared_ptr<Widget> widget = self.lock();
			// Comparing the source filters out ticks still arriving from a replaced timer, and the
			// null test those from a transition that has ended.
			if (widget && widget->transitiontimers[index] && widget->transitiontimers[index] == event.source) widget->TickColor(index);
			return false;
		}));
	}

	void Widget::TickColor(int32_t index)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		// Without an interface there is no clock, so the first tick counts as the end.
		const uint64_t now = owner ? owner->Millisecs() : transitiontime[index] + transitionduration[index];
		// The share of the duration that has passed: 125 of 500 gives 0.25, so a channel going
		// from 0 to 1 stands at 0.25. A duration of zero is complete at once.
		float t = transitionduration[index] == 0 ? 1.0f : float(double(now - transitiontime[index]) / double(transitionduration[index]));
		// The times are unsigned, so a clock behind the start would wrap to a huge share and end
		// the transition; it is held at the start instead.
		if (now < transitiontime[index]) t = 0;
		if (t >= 1.0f)
		{
			t = 1.0f;
			transitiontimers[index].reset();
		}
		const Vec4& from = transitionstart[index];
		const Vec4& to = transitiontarget[index];
		// The end takes the target itself rather than the blend, so rounding cannot leave it
		// slightly off and a later equality test in SetColor holds.
		colors[index] = t >= 1.0f ? to : Vec4(from.x * (1 - t) + to.x * t, from.y * (1 - t) + to.y * t, from.z * (1 - t) + to.z * t, from.w * (1 - t) + to.w * t);
		Redraw();
	}

	void Widget::ApplySchemeColors(int32_t index)
	{
		// Stops here for the whole branch: the kids of a widget with its own colours are not
		// visited either.
		if (owncolors) return;
		std::shared_ptr<Interface> owner = ui.lock();
		if (owner)
		{
			if (index == -1)
				colors = owner->colors;
			else if (index >= 0 && index < WIDGETCOLORS)
				colors[index] = owner->colors[index];
		}
		// Kids take the whole palette whatever the index was.
		for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids)) kid->ApplySchemeColors(-1);
	}

	void Widget::ResetColors()
	{
		owncolors = false;
		// Dropped before the colours are replaced, so that a late tick finds no timer and cannot
		// write an old blend over them.
		for (auto& timer : transitiontimers) timer.reset();
		if (std::shared_ptr<Interface> owner = ui.lock()) colors = owner->colors;
		else colors = Interface::DEFAULTCOLORS;
		Redraw();
	}

	void Widget::SetPixmap(std::shared_ptr<Pixmap> pixmap, int32_t alignment, int32_t filter)
	{
		if (pixmap == this->pixmap && alignment == imagealignment) return;
		std::shared_ptr<Interface> owner = ui.lock();
		// Textures of 3-D interfaces have no three-byte formats.
		if (pixmap && owner && !owner->GetWindow() && (pixmap->format == TEXTURE_RGB || pixmap->format == TEXTURE_BGR))
		{
			// If the conversion gives nothing, the pixmap is used as it came.
			if (std::shared_ptr<Pixmap> converted = pixmap->Convert(TEXTURE_RGBA)) pixmap = converted;
		}
		imagealignment = alignment;
		this->pixmap = std::move(pixmap);
		imagefilter = filter;
		// Otherwise the next scale change would put the old icon's raster in place of this pixmap.
		icon.reset();
		texture.reset();
		Redraw();
	}

	void Widget::SetTexture(std::shared_ptr<Texture> newtexture, int32_t alignment)
	{
		if (newtexture == texture && alignment == imagealignment) return;
		std::shared_ptr<Interface> owner = ui.lock();
		if (owner && owner->GetWindow())
		{
			Print(WString(GUIMessages::SetTextureWindow));
			return;
		}
		SetPixmap(newtexture ? std::make_shared<TexturePixmap>(newtexture) : nullptr, alignment, 1);
		// Set after SetPixmap, which clears the texture.
		texture = std::move(newtexture);
		Redraw();
	}

	void Widget::SetIcon(std::shared_ptr<Icon> newicon, int32_t alignment, float scale)
	{
		// The scale is compared exactly, and UpdateScale clears the icon beforehand to get past
		// this test.
		if (newicon == icon && alignment == imagealignment && scale == iconscale) return;
		iconscale = scale;
		std::shared_ptr<Interface> owner = ui.lock();
		const float rasterscale = scale * (owner ? owner->scale : 1.0f);
		std::shared_ptr<Pixmap> raster = newicon ? newicon->Rasterize(rasterscale) : nullptr;
		SetPixmap(raster, alignment, 0);
		// Must follow SetPixmap, which clears the icon; keeping it lets UpdateScale rasterise it
		// again.
		icon = std::move(newicon);
		// SetPixmap returns before storing the filter when raster and alignment are unchanged, so
		// it is set here as well.
		imagefilter = 0;
		Redraw();
	}

	std::shared_ptr<Pixmap> Widget::GetPixmap() const
	{
		return pixmap;
	}
}
