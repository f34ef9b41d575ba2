#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <Orvex.h>
#include <Platform/HeadlessDisplay.h>

using namespace Orvex;

// A tree view of 100,000 nodes (1,000 top-level nodes of 99 kids each), every node expanded,
// in a 400 x 600 view on the simulated desktop. Times what a user feels: listing the rows again
// after a change (the rebuild a paint runs), scrolling to the middle, and a key moving the
// selection, each ending with the rebuild.
namespace
{
	struct Scene
	{
		std::shared_ptr<Window> window;
		std::shared_ptr<Interface> ui;
		std::shared_ptr<TreeView> tree;
		std::shared_ptr<TreeViewNode> middle;

		Scene()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Bench", 0, 0, 420, 620, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			ui = CreateInterface(window);
			tree = CreateTreeView(10, 10, 400, 600, ui->root);
			for (int i = 0; i < 1000; ++i)
			{
				auto top = tree->root->AddNode(WString(u"Folder ") + i);
				for (int k = 0; k < 99; ++k)
				{
					auto leaf = top->AddNode(WString(u"Item ") + k);
					if (i == 500 && k == 0) middle = leaf;
				}
				top->Expand();
			}
			Paint();
			FlushEvents();
		}

		void Paint()
		{
			tree->Draw(0, 0, 400, 600);
		}
	};

	Scene& TheScene()
	{
		static Scene scene;
		return scene;
	}

	void BM_RebuildRows(benchmark::State& state)
	{
		Scene& scene = TheScene();
		for (auto _ : state)
		{
			scene.tree->RefreshColors();
			scene.Paint();
		}
		state.counters["rows"] = scene.tree->GetRowCount();
	}
	BENCHMARK(BM_RebuildRows)->Unit(benchmark::kMillisecond);

	void BM_SelectInTheMiddle(benchmark::State& state)
	{
		Scene& scene = TheScene();
		for (auto _ : state)
		{
			scene.tree->SelectNode(nullptr);
			scene.tree->SelectNode(scene.middle);
			scene.Paint();
		}
		state.counters["blocks"] = double(scene.tree->GetBlocks().size());
		FlushEvents();
	}
	BENCHMARK(BM_SelectInTheMiddle)->Unit(benchmark::kMillisecond);

	void BM_KeyDown(benchmark::State& state)
	{
		Scene& scene = TheScene();
		scene.tree->SelectNode(scene.middle);
		for (auto _ : state)
		{
			scene.tree->KeyDown(KEY_DOWN);
			scene.Paint();
		}
		FlushEvents();
	}
	BENCHMARK(BM_KeyDown)->Unit(benchmark::kMillisecond);
}
