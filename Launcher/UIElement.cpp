/*
 * Routes subscribed events to the page passed along as extra and returns its HandleEvent answer,
 * or true when there is no page or it has stopped listening.
 */
#include "UIElement.h"

#include "Classes/Window/Event.h"

namespace Orvex::Hub
{
	bool UIElement::HandleEvent(const Event& event)
	{
		return true;
	}

	void UIElement::Listen(int32_t id, std::shared_ptr<Object> source)
	{
		ListenEvent(id, std::move(source), &UIElement::EventCallback, SharedFromThis());
	}

	bool UIElement::EventCallback(const Event& event, std::shared_ptr<Object> extra)
	{
		const auto page = std::dynamic_pointer_cast<UIElement>(extra);
		return page == nullptr || !page->listening || page->HandleEvent(event);
	}
}
