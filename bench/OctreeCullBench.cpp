// Culling 100,000 objects held in a six-level octree for one perspective camera, against a loop
// that tests every object's box against the same frustum planes.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Classes/Math/ConvexHull.h"
#include "Classes/Rendering/Culling/CameraVisibilityList.h"
#include "Classes/Rendering/Culling/CullingBuffer.h"
#include "Classes/Rendering/Culling/CullingCamera.h"
#include "Classes/Rendering/Culling/CullingOctreeNode.h"
#include "Classes/Rendering/Culling/CullingWorld.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Classes/SceneObjects/Face.h"

using namespace Orvex;

namespace
{
	constexpr int OBJECTS = 100000;
	constexpr int LEVELS = 6; // the root and five levels below it: 32,768 leaf cells
	constexpr float HALF = 512.0f; // the world spans 1024 units

	struct Scene
	{
		std::shared_ptr<Culling::CullingOctreeNode> root;
		std::vector<std::shared_ptr<Culling::CullingNode>> objects;
		std::shared_ptr<Render::RenderNode> twin = std::make_shared<Render::RenderNode>();
		std::shared_ptr<Culling::CullingWorld> world = std::make_shared<Culling::CullingWorld>();
		std::shared_ptr<Culling::CullingCamera> camera = std::make_shared<Culling::CullingCamera>();
		std::vector<std::vector<std::shared_ptr<Culling::CullingNode>>> leafobjects;
		std::vector<std::shared_ptr<Culling::CullingOctreeNode>> leaves;

		// Builds the cell for box and everything below it, depth first, and adds the subtree's
		// object counts to the caller's counts. Leaves take their lists out of leafobjects by
		// moving them, so the tree can be built only once from that data.
		std::shared_ptr<Culling::CullingOctreeNode> MakeCell(const Aabb& box, int level, std::array<int32_t, 8>& counts)
		{
			auto cell = std::make_shared<Culling::CullingOctreeNode>();
			cell->SetBounds(box);
			std::array<int32_t, 8> own{};
			std::array<std::vector<std::shared_ptr<Culling::CullingNode>>, Culling::CullingOctreeNode::CLASSES> lists;
			if (level == LEVELS - 1)
			{
				// Leaves are numbered in the order the box splits, so a point finds its leaf directly.
				lists[4] = std::move(leafobjects[leaves.size()]);
				own[4] = int32_t(lists[4].size());
				leaves.push_back(cell);
			}
			else
			{
				const Vec3 half = box.size * 0.5f;
				for (int x = 0; x < 2; ++x)
				{
					for (int y = 0; y < 2; ++y)
					{
						for (int z = 0; z < 2; ++z)
						{
							// The child's low corner: for the root, half is 512, so child 1, 0, 0
							// runs from (0, -512, -512) to (512, 0, 0).
							const Vec3 min = box.min + Vec3(half.x * float(x), half.y * float(y), half.z * float(z));
							// Passing own lets each child add its totals, so after the loops it
							// holds the sum over all eight. The x, y, z nesting fixes the order in
							// which leaves are numbered.
							cell->SetChild(x, y, z, MakeCell(Aabb(min, min + half), level + 1, own));
						}
					}
				}
			}
			// Has to wait for the children, because the counts of an inner cell are complete only
			// after they return.
			cell->SetContents(own, lists, {});
			for (int n = 0; n < 8; ++n) counts[size_t(n)] += own[size_t(n)];
			return cell;
		}

		Scene()
		{
			// Five splits give 32 cells along each axis, and 32 cubed is 32,768 leaves.
			const int cells = 1 << (LEVELS - 1);
			leafobjects.resize(size_t(cells) * cells * cells);
			std::mt19937 random(7);
			// Keeping centres 1 unit from the edge holds the unit boxes inside the world and the
			// cell indices within 0 to 31: 511 gives 1023 / 32, which truncates to 31.
			std::uniform_real_distribution<float> coordinate(-HALF + 1.0f, HALF - 1.0f);
			const float cellsize = 2.0f * HALF / float(cells);
			for (int n = 0; n < OBJECTS; ++n)
			{
				const Vec3 center(coordinate(random), coordinate(random), coordinate(random));
				auto object = std::make_shared<Culling::CullingNode>();
				object->renderNode = twin;
				object->renderId = n + 1;
				object->SetActiveCount(1);
				const Aabb box(center - Vec3(0.5f), center + Vec3(0.5f));
				// Both slots get the same box; BruteForceCull reads slot 1.
				object->SetBounds(box, 0);
				object->SetBounds(box, 1);
				objects.push_back(object);
				// The leaf index follows the split order: x bits, then y, then z at each level.
				const int ix = int((center.x + HALF) / cellsize), iy = int((center.y + HALF) / cellsize), iz = int((center.z + HALF) / cellsize);
				size_t leaf = 0;
				for (int bit = LEVELS - 2; bit >= 0; --bit)
				{
					// Takes one bit of each index per level, highest first, as a base-8 digit.
					// Cell (1, 0, 0) becomes leaf 4, and cell (16, 0, 0) becomes 4 x 4096 =
					// 16,384, the first leaf in the upper half of x.
					leaf = leaf * 8 + size_t(((ix >> bit) & 1) * 4 + ((iy >> bit) & 1) * 2 + ((iz >> bit) & 1));
				}
				leafobjects[leaf].push_back(object);
			}
			std::array<int32_t, 8> total{};
			// Runs after the loop above, since the leaves take over the lists it filled.
			root = MakeCell(Aabb(Vec3(-HALF), Vec3(HALF)), 0, total);
			camera->SetRange(1.0f, 400.0f);
			// The zoom is one over the tangent of half the view angle, so 35 degrees here means a
			// 70 degree view and a zoom of about 1.43.
			camera->SetZoom(1.0f / std::tan(35.0f * 3.14159265f / 180.0f));
			auto buffer = std::make_shared<Culling::CullingBuffer>();
			buffer->SetSize(1280, 720);
			// Range, zoom and buffer size are set beforehand, so the frustum is built from them.
			// Its face planes are also what BruteForceCull tests against.
			camera->UpdateFrustum(buffer);
		}
	};

	Scene& GetScene()
	{
		static Scene scene;
		return scene;
	}

	void OctreeCull(benchmark::State& state)
	{
		Scene& scene = GetScene();
		auto list = std::make_shared<Culling::CameraVisibilityList>();
		for (auto _ : state)
		{
			// Without this the nodes of every iteration would pile up and the visible counter
			// would be wrong.
			list->visibleNodes.clear();
			scene.root->Cull(list, list->surfaceMaps, scene.world, nullptr, scene.camera, nullptr, scene.camera->position,
				scene.camera->projectionMode, true, true, -1);
			benchmark::DoNotOptimize(list->visibleNodes.size());
		}
		state.counters["visible"] = double(list->visibleNodes.size());
	}
	BENCHMARK(OctreeCull)->Unit(benchmark::kMicrosecond);

	// Every object's box against every face plane of the frustum: out when wholly in front of one.
	void BruteForceCull(benchmark::State& state)
	{
		Scene& scene = GetScene();
		std::vector<Plane> planes;
		// The planes are copied out before timing, so the loop reads a flat array and does not
		// follow a pointer per face.
		for (const auto& face : scene.camera->frustum->faces) planes.push_back(face->plane);
		std::vector<Culling::CullingNode*> visible;
		visible.reserve(scene.objects.size());
		for (auto _ : state)
		{
			visible.clear();
			for (const auto& object : scene.objects)
			{
				const Aabb& box = object->bounds[1];
				const Vec3 half = box.size * 0.5f;
				bool inside = true;
				for (const Plane& plane : planes)
				{
					// How far the box extends along the plane's normal. With half sizes of 0.5 and
					// a normal of (0.6, 0, 0.8) it is 0.3 + 0.4 = 0.7.
					const float reach = std::abs(plane.x) * half.x + std::abs(plane.y) * half.y + std::abs(plane.z) * half.z;
					// With a reach of 0.7, a centre 0.8 in front of the plane puts the whole box
					// outside, while one at 0.6 still crosses it and stays. A box near a frustum
					// corner can pass every plane without being in view, so the test errs towards
					// keeping.
					if (plane.DistanceToPoint(box.center) > reach)
					{
						inside = false;
						break;
					}
				}
				if (inside) visible.push_back(object.get());
			}
			benchmark::DoNotOptimize(visible.size());
		}
		// To be read beside the visible counter of OctreeCull, which culls the same objects for
		// the same camera.
		state.counters["visible"] = double(visible.size());
	}
	BENCHMARK(BruteForceCull)->Unit(benchmark::kMicrosecond);
}
