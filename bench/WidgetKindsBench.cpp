#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <Orvex.h>
#include <Platform/HeadlessDisplay.h>

using namespace Orvex;

// Text-heavy widget kinds on a window of the simulated desktop: laying out a text area of many
// lines (each line measured), appending one line to a long one (the whole text is laid out
// again, as a log window would do on every line), and typing into a text field whose text is
// wider than the box (every character measures the text to keep the caret in view).
namespace
{
	struct Scene
	{
		std::shared_ptr<Window> window;
		std::shared_ptr<Interface> ui;

		Scene()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Bench", 0, 0, 960, 600, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			ui = CreateInterface(window);
		}
	};

	Scene& TheScene()
	{
		static Scene scene;
		return scene;
	}

	WString Text(int64_t lines)
	{
		WString text;
		for (int64_t i = 0; i < lines; ++i)
		{
			text += WString(String("Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog"));
			if (i + 1 < lines) text += u"\n";
		}
		return text;
	}

	void BM_TextAreaSetText(benchmark::State& state)
	{
		Scene& scene = TheScene();
		auto area = CreateTextArea(0, 0, 600, 400, scene.ui->root, int32_t(state.range(1)));
		const WString text = Text(state.range(0));
		for (auto _ : state)
		{
			area->SetText(u"");
			area->SetText(text);
		}
		area->SetParent(nullptr);
		FlushEvents();
		state.SetItemsProcessed(state.iterations() * state.range(0));
	}
	BENCHMARK(BM_TextAreaSetText)->Args({100, TEXTAREA_DEFAULT})->Args({1000, TEXTAREA_DEFAULT})->Args({1000, TEXTAREA_WORDWRAP})->Unit(benchmark::kMillisecond);

	void BM_TextAreaAddLine(benchmark::State& state)
	{
		Scene& scene = TheScene();
		auto area = CreateTextArea(0, 0, 600, 400, scene.ui->root);
		const WString text = Text(state.range(0));
		for (auto _ : state)
		{
			state.PauseTiming();
			area->SetText(text);
			state.ResumeTiming();
			area->AddText(u"\none more line");
		}
		area->SetParent(nullptr);
		FlushEvents();
	}
	BENCHMARK(BM_TextAreaAddLine)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

	void BM_TextFieldTyping(benchmark::State& state)
	{
		Scene& scene = TheScene();
		auto field = CreateTextField(0, 0, 200, 24, scene.ui->root);
		for (auto _ : state)
		{
			field->SetText(u"");
			field->SelectText(0, 0);
			for (int i = 0; i < 200; ++i) field->KeyChar(u'a' + i % 26);
		}
		field->SetParent(nullptr);
		FlushEvents();
		state.SetItemsProcessed(state.iterations() * 200);
	}
	BENCHMARK(BM_TextFieldTyping)->Unit(benchmark::kMillisecond);
}
