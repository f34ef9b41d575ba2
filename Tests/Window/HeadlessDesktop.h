#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <Orvex.h>
#include <Platform/HeadlessDisplay.h>

// A fresh simulated desktop per test, and a recorder of what windows emit.
class HeadlessDesktop : public testing::Test
{
protected:
	Orvex::Platform::HeadlessDisplayBackend* desktop = nullptr;
	std::vector<Orvex::Event> seen;

	void SetUp() override
	{
		auto backend = Orvex::Platform::CreateHeadlessDisplayBackend();
		desktop = backend.get();
		Orvex::GetGameEngine()->SetDisplayBackend(std::move(backend));
		Orvex::PeekEvent();
		Orvex::FlushEvents();
	}

	void TearDown() override
	{
		Orvex::PeekEvent();
		Orvex::FlushEvents();
	}

	// Dispatches what the desktop sent, then takes every queued event.
	std::vector<Orvex::Event> Drain()
	{
		std::vector<Orvex::Event> events;
		while (Orvex::PeekEvent()) events.push_back(Orvex::WaitEvent());
		return events;
	}

	// The ids of the drained events that have the window as source, in order.
	std::vector<int32_t> DrainIds(const std::shared_ptr<Orvex::Window>& window)
	{
		std::vector<int32_t> ids;
		for (const Orvex::Event& event : Drain())
		{
			if (event.source == window) ids.push_back(event.id);
		}
		return ids;
	}

	static std::shared_ptr<Orvex::Window> MakeWindow(int32_t style = Orvex::WINDOW_TITLEBAR)
	{
		return Orvex::CreateWindow(u"Test", 0, 0, 400, 300, std::shared_ptr<Orvex::Display>(), style);
	}
};
