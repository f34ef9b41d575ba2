/*
 * Times the software side of painting: whole frames of a fixed scene, and the measuring of a
 * single text. A Scene prepares its picture and labels once, then Paint draws one frame between
 * BeginPaint and EndPaint, with a bit mask choosing which groups of blocks are drawn. Repaint runs
 * that in the timing loop, and the small benchmark functions differ only in the mask they hand it.
 * The two text width benchmarks use a Painter of their own and differ in whether ScaleChanged is
 * called before each measurement.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <Orvex.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Platform/Bitmap.h>

using namespace Orvex;

// A full repaint of a 960 x 600 window holding 200 blocks, the way an interface paints a launcher
// page: 120 rectangles (plain, rounded, gradient, outlined), 60 one-line texts and 20 pictures.
// Each part is also timed alone so the frame time can be split up.
namespace
{
	constexpr int WIDTH = 960;
	constexpr int HEIGHT = 600;

	// Bits that Paint tests one by one, so they can be combined: 1 + 2 + 4 = 7 draws everything,
	// and 0 leaves just the cleared window.
	enum Parts
	{
		RECTANGLES = 1,
		TEXTS = 2,
		IMAGES = 4,
		ALL = 7
	};

	struct Scene
	{
		Painter painter;
		std::shared_ptr<Pixmap> pixmap;
		std::shared_ptr<Platform::Bitmap> bitmap;
		std::vector<WString> labels;

		Scene()
		{
			pixmap = CreatePixmap(64, 64, TEXTURE_RGBA);
			for (int y = 0; y < 64; ++y)
			{
				// Red and green rise by 4 a pixel, up to 63 * 4 = 252, so the values stay within a
				// byte.
				for (int x = 0; x < 64; ++x) pixmap->WritePixel(x, y, Rgba(x * 4, y * 4, 128, 255));
			}
			bitmap = pixmap->GetBitmap();
			for (int i = 0; i < 60; ++i) labels.push_back(WString(u"Project item ") + i);
			// Measure once, as widgets do when they lay out.
			for (const WString& label : labels) painter.GetTextWidth(nullptr, label, 1.0f, 0);
		}

		void Paint(int parts)
		{
			painter.BeginPaint(0, 0, WIDTH, HEIGHT, WIDTH, HEIGHT);
			painter.SetColor(32, 34, 38, 0);
			painter.Clear();
			if (parts & RECTANGLES)
			{
				for (int i = 0; i < 120; ++i)
				{
					// Twelve columns of 80 and ten rows of 60 fill the 960 x 600 window exactly;
					// block 13 lands at 80, 60.
					const int x = (i % 12) * 80, y = (i / 12) * 60;
					painter.SetColor(40 + i, 80, 160 - i, 0);
					painter.SetColor(20, 40 + i, 90, 1);
					// The style repeats every four blocks as 0, 0, 2, 1, while even blocks get a
					// corner radius of 6. Block 2 is thus style 2 and rounded, block 3 style 1 and
					// square.
					painter.DrawRect(x + 2, y + 2, 76, 56, i % 4 == 3 ? 1 : (i % 4 == 2 ? 2 : 0), i % 2 == 0 ? 6 : 0);
				}
			}
			if (parts & TEXTS)
			{
				painter.SetColor(230, 0);
				painter.SelectFont(nullptr, 1.0f, 0);
				for (int i = 0; i < 60; ++i)
				{
					// Six columns of 160 by ten rows of 60, so the 60 labels spread over the whole
					// window.
					const int x = (i % 6) * 160, y = (i / 6) * 60;
					painter.DrawText(labels[std::size_t(i)], x + 4, y + 4, 152, 24, TEXT_MIDDLE | (i % 2 ? TEXT_CENTER : TEXT_LEFT));
				}
			}
			if (parts & IMAGES)
			{
				const float white[4] = {1, 1, 1, 1};
				for (int i = 0; i < 20; ++i)
				{
					// Two rows of ten, at y 400 and 496. The largest picture ends at 496 + 8 + 80
					// = 584, inside the window.
					const int x = (i % 10) * 96, y = 400 + (i / 10) * 96;
					painter.DrawImage(*bitmap, x + 8, y + 8, i % 2 ? 64 : 80, i % 2 ? 64 : 80, white, false, i % 3 == 0 ? 8 : 0);
				}
			}
			painter.EndPaint();
			// Handing the pixels to the benchmark library keeps the compiler from treating the
			// drawing as unused.
			benchmark::DoNotOptimize(painter.GetCanvas().GetData());
		}
	};

	void Repaint(benchmark::State& state, int parts)
	{
		// Built before the loop, so creating the picture and labels is not timed, and one painter
		// serves all frames.
		Scene scene;
		for (auto _ : state) scene.Paint(parts);
		// A rate counter is divided by the measured time: 500 frames in 2 seconds shows as 250.
		state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	}
}

static void FullRepaint200Blocks(benchmark::State& state) { Repaint(state, ALL); }
static void RepaintRectanglesOnly(benchmark::State& state) { Repaint(state, RECTANGLES); }
static void RepaintTextsOnly(benchmark::State& state) { Repaint(state, TEXTS); }
static void RepaintImagesOnly(benchmark::State& state) { Repaint(state, IMAGES); }
// With no part chosen, what remains is beginning, clearing and ending a frame, the base cost
// contained in the other repaint timings.
static void RepaintClearOnly(benchmark::State& state) { Repaint(state, 0); }
BENCHMARK(FullRepaint200Blocks)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintRectanglesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintTextsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintImagesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintClearOnly)->Unit(benchmark::kMicrosecond);

// Measuring a text the window has measured before, and one it has not.
static void TextWidthCached(benchmark::State& state)
{
	Painter painter;
	const WString text = u"A label of ordinary length";
	// Measured once before timing, so even the first timed call asks for a text this painter has
	// already seen.
	painter.GetTextWidth(nullptr, text, 1.0f, 0);
	for (auto _ : state) benchmark::DoNotOptimize(painter.GetTextWidth(nullptr, text, 1.0f, 0));
}
BENCHMARK(TextWidthCached);

static void TextWidthMeasured(benchmark::State& state)
{
	Painter painter;
	const WString text = u"A label of ordinary length";
	for (auto _ : state)
	{
		// This call sits inside the loop, so its own cost is part of the reported time.
		painter.ScaleChanged();
		benchmark::DoNotOptimize(painter.GetTextWidth(nullptr, text, 1.0f, 0));
	}
}
BENCHMARK(TextWidthMeasured);
