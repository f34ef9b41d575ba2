#include "GuiFixture.h"

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	class WidgetColorTest : public GuiFixture
	{
	protected:
		// Pumps until a tick of some transition timer has been handled. The waits here end on the
		// event; their deadlines only keep a broken pump from hanging the suite, and are long because
		// under the sanitizers on a loaded machine a hundred transitions took more than two seconds.
		void NextTick(const std::shared_ptr<Widget>& widget, int32_t index, const Vec4& before)
		{
			const auto deadline = std::chrono::steady_clock::now() + 60s;
			while (std::chrono::steady_clock::now() < deadline)
			{
				GetGameEngine()->GetPump().Pump(20);
				if (!widget->IsColorChanging(index) || Current(widget, index) != before) return;
			}
		}

		static Vec4 Current(const std::shared_ptr<Widget>& widget, int32_t index)
		{
			// GetColor answers the target during a transition; the shown colour is in the first block.
			widget->Draw(0, 0, 0, 0);
			return widget->GetBlocks()[0].color;
		}
	};
}

TEST_F(WidgetColorTest, TransitionMovesLinearlyAndEndsOnTheTarget)
{
	auto panel = CreatePanel(0, 0, 20, 20, Root());
	const Vec4 start = panel->GetColor(0);
	const Vec4 target(1, 0.5f, 0, 0.5f);
	panel->SetColor(target, 0, 160);
	EXPECT_TRUE(panel->IsColorChanging(0));
	EXPECT_EQ(panel->GetColor(0), target);
	EXPECT_EQ(Current(panel, 0), start);

	for (int step = 1; step <= 3; ++step)
	{
		*now += 40;
		const Vec4 before = Current(panel, 0);
		NextTick(panel, 0, before);
		const float t = 40.0f * step / 160.0f;
		const Vec4 shown = Current(panel, 0);
		EXPECT_NEAR(shown.x, start.x * (1 - t) + target.x * t, 1e-5) << step;
		EXPECT_NEAR(shown.y, start.y * (1 - t) + target.y * t, 1e-5) << step;
		EXPECT_NEAR(shown.w, start.w * (1 - t) + target.w * t, 1e-5) << step;
		EXPECT_TRUE(panel->IsColorChanging(0));
	}
	*now += 100;
	NextTick(panel, 0, Current(panel, 0));
	EXPECT_FALSE(panel->IsColorChanging(0));
	EXPECT_EQ(Current(panel, 0), target);
	for (const Event& event : Drain()) EXPECT_NE(event.id, EVENT_TIMERTICK) << "ticks are consumed";
}

TEST_F(WidgetColorTest, SameColourAndTimeZeroShortcuts)
{
	auto panel = CreatePanel(0, 0, 20, 20, Root());
	panel->SetColor(panel->GetColor(2), 2, 100);
	EXPECT_FALSE(panel->IsColorChanging(2));
	panel->SetColor(Vec4(0, 1, 0, 1), 2, 100);
	EXPECT_TRUE(panel->IsColorChanging(2));
	panel->SetColor(Vec4(0, 0, 1, 1), 2, 0);
	EXPECT_FALSE(panel->IsColorChanging(2));
	EXPECT_EQ(panel->GetColor(2), Vec4(0, 0, 1, 1));
	EXPECT_THROW(panel->SetColor(Vec4(1), 13, 0), RuntimeErrorException);
}

TEST_F(WidgetColorTest, ThousandTransitionsLeaveTheListenerTableSmall)
{
	std::weak_ptr<Widget> last;
	for (int batch = 0; batch < 10; ++batch)
	{
		std::vector<std::shared_ptr<Panel>> panels;
		for (int i = 0; i < 100; ++i)
		{
			auto panel = CreatePanel(0, 0, 5, 5, Root());
			panel->SetColor(Vec4(float(i) / 100, 0, 0, 1), 0, 16);
			panels.push_back(panel);
		}
		*now += 100;
		const auto deadline = std::chrono::steady_clock::now() + 60s;
		while (std::any_of(panels.begin(), panels.end(), [](const auto& p) { return p->IsColorChanging(0); }) && std::chrono::steady_clock::now() < deadline) GetGameEngine()->GetPump().Pump(20);
		for (const auto& panel : panels) EXPECT_FALSE(panel->IsColorChanging(0));
		last = panels.back();
		for (const auto& panel : panels) panel->SetParent(nullptr);
	}
	// Nothing keeps a finished widget alive.
	EXPECT_TRUE(last.expired());
	std::size_t entries = 0;
	for (const auto& [id, sources] : GetGameEngine()->listeners)
	{
		for (const auto& [source, list] : sources) entries += list.size();
	}
	EXPECT_LT(entries, 400u);
}
