#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <Orvex.h>
#include <Platform/HeadlessDisplay.h>

using namespace Orvex;

// An interface of 500 widgets on a 960 x 600 window of the simulated desktop: 50 bordered
// panels in a 10 x 5 grid, each holding 5 labels, 3 progress bars and a small panel.
// Times the dispatch of 10,000 injected pointer moves (hit testing, hover changes and the
// widget events they emit) and a full repaint (blocks rebuilt and drawn).
namespace
{
	struct Scene
	{
		std::shared_ptr<Window> window;
		std::shared_ptr<Interface> ui;
		int32_t widgets = 0;

		Scene()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Bench", 0, 0, 960, 600, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			ui = CreateInterface(window);
			for (int i = 0; i < 50; ++i)
			{
				auto panel = CreatePanel((i % 10) * 96, (i / 10) * 120, 94, 118, ui->root, PANEL_BORDER);
				++widgets;
				for (int k = 0; k < 5; ++k, ++widgets) CreateLabel(WString(u"Label ") + (i * 5 + k), 4, 4 + k * 16, 84, 14, panel, k % 2 == 0 ? LABEL_CENTER : LABEL_ELLIPSIS);
				for (int k = 0; k < 3; ++k, ++widgets) CreateProgressBar(4, 86 + k * 8, 84, 6, panel)->SetProgress(0.3 * k);
				CreatePanel(70, 4, 16, 16, panel);
				++widgets;
			}
			window->Paint(0, 0, 960, 600);
			Drain();
		}

		static void Drain()
		{
			FlushEvents();
		}
	};

	Scene& TheScene()
	{
		static Scene scene;
		return scene;
	}

	void BM_DispatchMouseMoves(benchmark::State& state)
	{
		Scene& scene = TheScene();
		for (auto _ : state)
		{
			for (int i = 0; i < 10000; ++i)
			{
				// A sweep across the whole window, row after row, so the hover widget keeps changing.
				const int32_t x = (i * 7) % 960;
				const int32_t y = ((i * 7) / 960 * 13) % 600;
				scene.ui->ProcessEvent(EVENT_MOUSEMOVE, scene.window, 0, x, y, 0, 0);
			}
			state.PauseTiming();
			Scene::Drain();
			state.ResumeTiming();
		}
		state.counters["widgets"] = scene.widgets;
		state.counters["moves/s"] = benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_DispatchMouseMoves)->Unit(benchmark::kMillisecond);

	void BM_FullRedraw(benchmark::State& state)
	{
		Scene& scene = TheScene();
		for (auto _ : state) scene.window->Paint(0, 0, 960, 600);
		state.counters["widgets"] = scene.widgets;
	}
	BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);
}
