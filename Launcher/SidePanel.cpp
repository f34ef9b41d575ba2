/*
 * Builds the launcher's left column of account details and page items, and turns mouse events on
 * it into page switches. Build makes the widgets and subscribes the photo and the items;
 * HandleEvent finds the item an event came from and fades its colour or selects it, showing the
 * content child of the same index and hiding the rest. items and selectionBars run in parallel,
 * and selectedIndex ties the hover colours to the last click. SetUserInfo fills the account
 * widgets from a JSON profile, so Build has to come first.
 */
#include "SidePanel.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/System.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/Pixmap/Icon.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Window/Event.h"
#include "InstallPanel.h"
#include "Launcher.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr int32_t BackgroundColor = 0;
		constexpr int32_t SideForegroundColor = 4;
		constexpr int32_t SideSelectionColor = 5;
		constexpr int32_t HighlightColor = 6;
		constexpr int32_t SideHandCursor = 2;
		constexpr int32_t ItemLeft = 30;
		constexpr int32_t ItemTop = 100;
		constexpr int32_t ItemHeight = 36;
		constexpr int32_t ItemWidth = 210;
		// Position of "Updates" in Captions; the two must change together, or the update highlight
		// lands on another item's bar.
		constexpr int32_t UpdatesItem = 1;
		// Cover the panel, centred.
		constexpr int32_t PixmapCover = 2;
		// Hover fades are short enough to follow the pointer.
		constexpr int32_t FadeMs = 50;
		const Vec4 ItemRest(0.2f, 0.2f, 0.2f, 0.0f);
		const Vec4 ItemSelected(0.2f, 0.2f, 0.2f, 0.5f);
		const Vec4 ItemHover(0.2f, 0.2f, 0.2f, 1.0f);
		// Brighter than at build, so the selected item still stands out after a hover.
		const Vec4 ItemSelectedLeft(0.2f, 0.2f, 0.2f, 0.75f);
		const Vec4 VersionColor(0.6f, 0.6f, 0.6f, 1.0f);
	}

	const char16_t* const SidePanel::Captions[ItemCount] = {u"Projects", u"Updates", u"Community", u"Learn", u"Settings"};

	void SidePanel::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		// Matches the loop below, which paints item 0 as selected and leaves its bar alone
		// visible.
		selectedIndex = 0;
		panel = CreatePanel(0, 0, width, height, parent);
		if (!panel) return;
		panel->SetColor(0, 0, 0, 0);
		panel->SetLayout(1, 0, 1, 1);

		photo = CreatePanel(20, 20, 50, 50, panel, PANEL_BORDER);
		photo->SetCornerRadius(25);
		photo->SetCursor(SideHandCursor);
		Listen(EVENT_MOUSEDOWN, photo);

		nameLabel = CreateLabel(WString(), 80, 20, 100, 40, panel, LABEL_ELLIPSIS);
		nameLabel->SetFontScale(1.5f);
		nameLabel->SetFontBold(true);
		accountLabel = CreateLabel(WString(), 80, 50, 150, 40, panel, LABEL_DEFAULT);
		accountLabel->SetFontScale(1.1f);

		const Vec4 parentcolor = parent->GetColor(BackgroundColor);
		items.clear();
		selectionBars.clear();
		for (int32_t i = 0; i < ItemCount; ++i)
		{
			const WString caption(Captions[i]);
			// Rows follow without a gap: the tops are 100, 136, 172, 208 and 244.
			const int32_t top = ItemTop + ItemHeight * i;
			auto item = CreatePanel(ItemLeft, top, ItemWidth, ItemHeight, panel);
			auto icon = CreatePanel(0, 0, ItemHeight, ItemHeight, item);
			// Icon and label take no mouse input, so events carry the item itself as their source,
			// which is what HandleEvent compares.
			icon->SetInteractive(false);
			icon->SetIcon(LoadIcon(WString(u"Icons/") + caption + WString(u".svg")), 0, 1.0f);
			icon->SetColor(0, 0, 0, 0);
			auto label = CreateLabel(caption, 40, 0, item->GetSize().x, item->GetSize().y, item, LABEL_MIDDLE);
			label->SetInteractive(false);
			label->SetFontScale(1.1f);
			item->SetColor(i == 0 ? ItemSelected : parentcolor, BackgroundColor);
			items.push_back(item);

			auto bar = CreatePanel(ItemLeft - 4, top, 4, ItemHeight, panel);
			bar->SetColor(bar->GetColor(SideSelectionColor), BackgroundColor);
			bar->SetHidden(i != 0);
			selectionBars.push_back(bar);

			Listen(EVENT_MOUSEDOWN, item);
			Listen(EVENT_MOUSEENTER, item);
			Listen(EVENT_MOUSELEAVE, item);
		}

		auto version = CreateLabel(WString(u"Client v") + Utf8ToUtf16(Launcher::ClientVersion), 4, height - 16, width - 4, 20, panel, LABEL_DEFAULT);
		version->SetLayout(1, 0, 0, 1);
		version->SetColor(VersionColor, SideForegroundColor);
		version->SetFontScale(0.8f);

		panel->SetHidden(true);
	}

	WString SidePanel::AccountKind(int64_t group)
	{
		switch (group)
		{
		case 4:
			return WString(u"Admin account");
		case 23:
			return WString(u"Staff account");
		case 25:
			return WString(u"Partner account");
		default:
			return WString(u"Personal account");
		}
	}

	std::shared_ptr<Pixmap> SidePanel::CentredSquare(std::shared_ptr<Pixmap> picture)
	{
		if (!picture || picture->size.x == picture->size.y) return picture;
		const int32_t side = std::min(picture->size.x, picture->size.y);
		auto square = CreatePixmap(side, side, picture->format);
		if (!square) return nullptr;
		// lround takes a half upwards here: a 101 by 50 picture gives side 50 and left 26, from
		// 25.5, and columns 26 to 75 still lie inside. The shorter axis gets offset 0.
		const int32_t left = static_cast<int32_t>(std::lround((picture->size.x - side) / 2.0));
		const int32_t top = static_cast<int32_t>(std::lround((picture->size.y - side) / 2.0));
		picture->CopyRect(left, top, side, side, square, 0, 0);
		return square;
	}

	void SidePanel::SetUserInfo(const nlohmann::json& profile)
	{
		// Null until Build has made the photo; the two labels come from the same run, so this one
		// check covers all three.
		if (!photo) return;
		if (!profile.is_object())
		{
			photo->SetPixmap(nullptr, PixmapCover);
			return;
		}
		const auto name = profile.find("name");
		// A missing or differently typed field leaves the label as it was. The type test comes
		// first because get would throw on a mismatch.
		if (name != profile.end() && name->is_string()) nameLabel->SetText(Utf8ToUtf16(name->get<std::string>()));

		std::shared_ptr<Pixmap> picture;
		const auto address = profile.find("photoUrl");
		if (address != profile.end() && address->is_string())
		{
			const std::string& url = address->get_ref<const std::string&>();
			// Only addresses relative to the scheme are the site's own pictures, fetched over
			// HTTPS; anything else could point anywhere and is replaced by the default photo.
			if (url.rfind("//", 0) == 0) picture = CentredSquare(LoadPixmap(Utf8ToUtf16("https:" + url)));
			else picture = LoadPixmap(u"Icons/defaultphoto.png");
		}
		// Also reached without a photoUrl string: picture is then null, and the previous photo is
		// taken away.
		photo->SetPixmap(picture, PixmapCover);

		const auto profileaddress = profile.find("profileUrl");
		if (profileaddress != profile.end() && profileaddress->is_string()) profileUrl = Utf8ToUtf16(profileaddress->get<std::string>());

		const auto group = profile.find("primaryGroup");
		if (group != profile.end() && group->is_object())
		{
			const auto id = group->find("id");
			if (id != group->end() && id->is_number()) accountLabel->SetText(AccountKind(id->get<int64_t>()));
		}
	}

	bool SidePanel::UpdateAvailable() const
	{
		return launcher.installpanel && launcher.installpanel->updateAvailable;
	}

	bool SidePanel::HandleEvent(const Event& event)
	{
		if (event.id == EVENT_MOUSEDOWN && photo && event.source == photo)
		{
			if (!profileUrl.empty()) RunFile(profileUrl);
			return false;
		}
		int32_t index = -1;
		for (std::size_t i = 0; i < items.size(); ++i)
		{
			if (event.source == items[i]) index = static_cast<int32_t>(i);
		}
		if (index < 0) return true;
		const std::shared_ptr<Panel>& item = items[static_cast<std::size_t>(index)];
		switch (event.id)
		{
		case EVENT_MOUSEENTER:
			item->SetColor(ItemHover, BackgroundColor, FadeMs);
			break;
		case EVENT_MOUSELEAVE:
			// selectedIndex already names a clicked item when the pointer leaves it, so that item
			// settles at alpha 0.75 and the others at 0.
			item->SetColor(index == selectedIndex ? ItemSelectedLeft : ItemRest, BackgroundColor, FadeMs);
			break;
		case EVENT_MOUSEDOWN:
		{
			// No path between this and UnlockRedraw leaves the case early; a return added there
			// would skip the unlock.
			panel->LockRedraw();
			selectedIndex = index;
			// The conditional makes a temporary vector whose life the reference extends, so pages
			// is a snapshot of the children, empty without a content area.
			const auto& pages = launcher.content ? launcher.content->GetKids() : std::vector<std::shared_ptr<Widget>>();
			if (static_cast<std::size_t>(index) < pages.size()) pages[static_cast<std::size_t>(index)]->SetHidden(false);
			// The updates bar may still wear the highlight from the loop below, so the selection
			// colour is put back before it shows.
			selectionBars[static_cast<std::size_t>(index)]->SetColor(panel->GetColor(SideSelectionColor), BackgroundColor);
			selectionBars[static_cast<std::size_t>(index)]->SetHidden(false);
			for (int32_t j = 0; j < static_cast<int32_t>(items.size()); ++j)
			{
				if (j == index) continue;
				items[static_cast<std::size_t>(j)]->SetColor(ItemRest, BackgroundColor);
				const auto& bar = selectionBars[static_cast<std::size_t>(j)];
				// Decided anew at each click on an item, not at the moment the update flag
				// changes.
				if (j == UpdatesItem && UpdateAvailable())
				{
					bar->SetColor(panel->GetColor(HighlightColor), BackgroundColor);
					bar->SetHidden(false);
				}
				else
				{
					bar->SetHidden(true);
				}
			}
			for (std::size_t j = 0; j < pages.size(); ++j)
			{
				// Children past the last item are hidden too. With index 4 and three pages,
				// nothing was shown above and all three are hidden here.
				if (static_cast<int32_t>(j) != index) pages[j]->SetHidden(true);
			}
			panel->UnlockRedraw();
			break;
		}
		default:
			break;
		}
		return false;
	}
}
