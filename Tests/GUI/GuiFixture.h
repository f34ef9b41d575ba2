/*
 * Gives each test a fresh 800 x 600 window with an interface on it, and clears the event queue
 * after setting up and after tearing down so that no event leaks into the next test.
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <Orvex.h>
#include <Platform/EventPump.h>
#include <Platform/HeadlessDisplay.h>
#include <Classes/Pixmap/Pixmap.h>

// An interface on a window of a simulated desktop, with a clock the test moves.
class GuiFixture : public testing::Test
{
protected:
	Orvex::Platform::HeadlessDisplayBackend* desktop = nullptr;
	std::shared_ptr<Orvex::Window> window;
	std::shared_ptr<Orvex::Interface> ui;
	std::shared_ptr<uint64_t> now = std::make_shared<uint64_t>(1000);

	void SetUp() override
	{
		auto backend = Orvex::Platform::CreateHeadlessDisplayBackend();
		// Taken before the move below, which hands ownership to the engine; this pointer owns
		// nothing.
		desktop = backend.get();
		Orvex::GetGameEngine()->SetDisplayBackend(std::move(backend));
		window = Orvex::CreateWindow(u"GUI", 0, 0, 800, 600, std::shared_ptr<Orvex::Display>(), 0);
		ASSERT_NE(window, nullptr);
		ui = Orvex::CreateInterface(window);
		ASSERT_NE(ui, nullptr);
		// The lambda keeps its own reference to the counter, so a test moves time by writing to
		// *now.
		auto clock = now;
		ui->clock = [clock] { return *clock; };
		Drain();
	}

	void TearDown() override
	{
		ui.reset();
		window.reset();
		Drain();
	}

	std::vector<Orvex::Event> Drain()
	{
		std::vector<Orvex::Event> events;
		while (Orvex::PeekEvent()) events.push_back(Orvex::WaitEvent());
		return events;
	}

	std::shared_ptr<Orvex::Panel> Root()
	{
		return std::static_pointer_cast<Orvex::Panel>(ui->root);
	}
};
