#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/WString.h"
#include "Page.h"

namespace Orvex
{
	class Label;
	class Pixmap;
}

namespace Orvex::Hub
{
	// The side navigation: the signed-in account (round photo, name, account kind), the items
	// that choose which page of the content area is shown (item i shows child i), and the client
	// version at the bottom. Its column is the page's panel: transparent, following the left, top
	// and bottom edges, hidden until a sign-in succeeds.
	class SidePanel : public Page
	{
	public:
		// The items' captions, in content-area order; each icon is "Icons/" + caption + ".svg".
		static constexpr int32_t ItemCount = 5;
		static const char16_t* const Captions[ItemCount];

		int32_t selectedIndex = 0;
		std::shared_ptr<Panel> photo;
		std::shared_ptr<Label> nameLabel;
		std::shared_ptr<Label> accountLabel;
		std::vector<std::shared_ptr<Panel>> items;
		std::vector<std::shared_ptr<Panel>> selectionBars;
		// Opened in the browser by a click on the photo; empty until a profile gives one.
		WString profileUrl;

		using Page::Page;

		// x and y are not used: the column sits at the parent's top left corner.
		void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent) override;
		bool HandleEvent(const Event& event) override;
		// Shows a profile reply; null clears the photo and leaves the texts.
		virtual void SetUserInfo(const nlohmann::json& profile);

		// "Admin account", "Staff account", "Partner account" or "Personal account".
		static WString AccountKind(int64_t group);
		// The centred square of a picture (the picture itself when it is square already).
		static std::shared_ptr<Pixmap> CentredSquare(std::shared_ptr<Pixmap> picture);

	private:
		// Whether the updates page has an update to offer: its item's bar then stays lit.
		bool UpdateAvailable() const;
	};
}
