#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "../Core/String.h"
#include "../Files/Json.h"
#include "../Files/Print.h"
#include "GUIMessages.h"
#include "Interface.h"
#include "Widget.h"

// Interface layout snapshots (written by Save, applied by Load and SetScale) and colour-scheme files.

namespace Orvex
{
	namespace
	{
		using nlohmann::json;

		// Password text fields: their text never goes into a snapshot.
		constexpr int32_t INTERFACEFILES_TEXTFIELD_PASSWORD = 64;

		const json* Member(const json& value, const char* key)
		{
			if (!value.is_object()) return nullptr;
			auto found = value.find(key);
			return found == value.end() ? nullptr : &*found;
		}

		// Documents come from files: numbers are held to what pixel coordinates can be.
		constexpr double LIMIT = 1 << 24;

		int32_t Clamped(double value)
		{
			return std::isnan(value) ? 0 : int32_t(std::clamp(value, -LIMIT, LIMIT));
		}

		// A number a snapshot can hold: within the bound (what is no number counts as 0).
		bool WithinLimit(const json& element)
		{
			return !element.is_number() || std::fabs(element.get<double>()) <= LIMIT;
		}

		// Element i of an array of integers, or 0 where the document holds something else.
		int32_t IntAt(const json& array, std::size_t i)
		{
			const json& element = array[i];
			return element.is_number() ? Clamped(std::trunc(element.get<double>())) : 0;
		}

		// Nearest integer, halves away from zero.
		int32_t Scaled(int32_t value, double factor)
		{
			return Clamped(std::round(double(value) * factor));
		}
	}

	bool Widget::SaveJSON(json& value, int32_t flags)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		String kind = classname;
		for (char& c : kind) c = char(std::toupper(static_cast<unsigned char>(c)));
		value["type"] = std::string(kind);
		value["position"] = json::array({position.x, position.y});
		value["size"] = json::array({size.x, size.y});
		value["scale"] = owner ? owner->scale : 1.0f;
		value["style"] = style;
		value["alignment"] = json::array({layout[0], layout[1], layout[2], layout[3]});
		value["edgedistance"] = json::array({edges[0], edges[1], edges[2], edges[3]});
		const bool secret = classname == "TextField" && (style & INTERFACEFILES_TEXTFIELD_PASSWORD) != 0;
		if (!text.empty() && !secret) WStringToJson(value["text"], text);
		if (!items.empty())
		{
			json list = json::array();
			for (const WidgetItem& item : items)
			{
				// Items have no state of their own yet.
				json entry = json::object();
				entry["state"] = 0;
				if (!item.text.empty()) WStringToJson(entry["text"], item.text);
				list.push_back(std::move(entry));
			}
			value["items"] = std::move(list);
		}
		if (!kids.empty())
		{
			value["kids"] = json::array();
			for (const auto& kid : std::vector<std::shared_ptr<Widget>>(kids))
			{
				json entry;
				if (!kid->SaveJSON(entry, flags)) return false;
				value["kids"].push_back(std::move(entry));
			}
		}
		return true;
	}

	bool Widget::ApplyJSON(const json& value)
	{
		const json* distances = Member(value, "edgedistance");
		const json* extent = Member(value, "size");
		std::shared_ptr<Widget> up = parent.lock();
		if (up && distances && distances->is_array() && distances->size() > 3 && extent && extent->is_array() && extent->size() > 1)
		{
			const iVec2 client = up->ClientSize();
			std::shared_ptr<Interface> owner = ui.lock();
			// Numbers beyond what pixels can be, or a scale that is no positive number within the
			// same bound, were never written by Save: the document is refused, not bent into
			// shapes of negative or absurd size.
			for (std::size_t i = 0; i < 4; ++i)
			{
				if (!WithinLimit((*distances)[i])) return false;
			}
			if (!WithinLimit((*extent)[0]) || !WithinLimit((*extent)[1])) return false;
			double factor = 1;
			const json* saved = Member(value, "scale");
			if (saved && saved->is_number())
			{
				const double scale = saved->get<double>();
				if (!(scale >= 1 / LIMIT && scale <= LIMIT)) return false;
				if (owner) factor = double(owner->scale) / scale;
			}
			for (std::size_t i = 0; i < 4; ++i) edges[i] = IntAt(*distances, i);
			const int32_t width0 = IntAt(*extent, 0);
			const int32_t height0 = IntAt(*extent, 1);
			// One axis from the widget's own anchors (not the document's).
			auto place = [factor](int32_t nearanchor, int32_t faranchor, int32_t area, int32_t nearedge, int32_t faredge, int32_t length, int32_t& at, int32_t& extentout)
			{
				if (faranchor == 1 && nearanchor == 1)
				{
					at = Scaled(nearedge, factor);
					extentout = area - at - Scaled(faredge, factor);
				}
				else if (faranchor == 1)
				{
					extentout = Scaled(length, factor);
					at = area - extentout - Scaled(faredge, factor);
				}
				else
				{
					at = Scaled(nearedge, factor);
					extentout = Scaled(length, factor);
				}
			};
			int32_t x = 0, y = 0, width = 0, height = 0;
			place(layout[0], layout[1], client.x, edges[0], edges[1], width0, x, width);
			place(layout[2], layout[3], client.y, edges[2], edges[3], height0, y, height);
			// Distances kept from both sides of an area smaller than they are leave nothing between.
			width = std::max(width, 0);
			height = std::max(height, 0);
			// Counted as a change, so the shape is applied even where it is the same.
			position.x = x - 1;
			SetShape(x, y, width, height);
		}
		const json* list = Member(value, "kids");
		if (!list || !list->is_array()) return true;
		if (list->size() != kids.size())
		{
			Print(WString(GUIMessages::KidsMismatch));
			return false;
		}
		// Every kid is placed, and a mismatch anywhere below fails the whole application.
		const std::vector<std::shared_ptr<Widget>> current = kids;
		bool applied = true;
		for (std::size_t i = 0; i < current.size(); ++i) applied = current[i]->ApplyJSON((*list)[i]) && applied;
		return applied;
	}

	bool Interface::Save(json& document, int32_t flags)
	{
		if (document.is_null()) document = json::object();
		document["interface"] = json::object();
		json& body = document["interface"];
		body["widgets"] = json::array();
		body["scale"] = scale;
		for (const auto& widget : GetWidgets())
		{
			json entry;
			widget->SaveJSON(entry, flags);
			body["widgets"].push_back(std::move(entry));
		}
		return true;
	}

	bool Interface::Save(std::shared_ptr<Stream> stream, int32_t flags)
	{
		json document;
		if (!Save(document, flags)) return false;
		return SaveJson(document, std::move(stream));
	}

	bool Interface::Save(const WString& path, int32_t flags)
	{
		json document;
		if (!Save(document, flags)) return false;
		// Written whole to a temporary file and renamed, so a failed save leaves the old file.
		return SaveJson(document, path);
	}

	bool Interface::Load(const json& document)
	{
		// A document that is no object cannot be a snapshot.
		const json* body = Member(document, "interface");
		if (!body || !body->is_object()) return false;
		const json* list = Member(*body, "widgets");
		std::size_t n = 0;
		for (const auto& widget : GetWidgets())
		{
			if (!list || !list->is_array() || list->size() <= n) return false;
			if (!widget->ApplyJSON((*list)[n])) return false;
			++n;
		}
		return true;
	}

	bool Interface::LoadColorScheme(const WString& path)
	{
		const json document = LoadJson(path, LOAD_QUIET);
		const json* scheme = Member(document, "colorScheme");
		if (!scheme || !scheme->is_object()) return false;
		constexpr float TOUNIT = 0.003921569f;
		for (int32_t i = 0; i < COLORCOUNT; ++i)
		{
			const json* entry = Member(*scheme, COLORNAMES[std::size_t(i)]);
			if (!entry || !entry->is_string()) continue;
			const uint64_t v = String(entry->get<std::string>()).ParseHex();
			colors[std::size_t(i)] = Vec4(float((v >> 16) & 255) * TOUNIT, float((v >> 8) & 255) * TOUNIT, float(v & 255) * TOUNIT, 1);
		}
		if (root)
		{
			root->ApplySchemeColors(-1);
			root->Redraw();
		}
		return true;
	}
}
