// Cutting convex solids in two by a plane: the engine's brush slice (both parts capped and built
// into drawing meshes, bounds and a collider) against CGAL's plane clip of the same solid, run once
// per side with the cut closed (clip_volume), on a copy of a triangulated surface mesh since the
// clip edits the mesh in place and wants triangles. The solids are prisms of 4 to 62 sides, so 6 to
// 64 faces; the plane is tilted and passes near, not through, the middle.

#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <vector>

#include <Classes/Core/GameEngine.h>
#include <Classes/Files/Print.h>
#include <Classes/Math/ConvexHull.h>
#include <Classes/Rendering/Culling/CullingThreadManager.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>
#include <Classes/SceneObjects/Brush.h>
#include <Classes/SceneObjects/Face.h>

namespace
{
	using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
	using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;

	// Corners of a prism of n sides, radius 1 and height 2: the bottom ring, then the top ring.
	std::vector<Orvex::Vec3> BrushSliceBenchCorners(int sides)
	{
		std::vector<Orvex::Vec3> corners;
		for (float y : {-1.0f, 1.0f})
		{
			for (int i = 0; i < sides; ++i)
			{
				const float angle = 6.2831853f * float(i) / float(sides);
				corners.emplace_back(std::cos(angle), y, std::sin(angle));
			}
		}
		return corners;
	}

	// The faces as corner lists, each wound counter-clockwise seen from outside.
	std::vector<std::vector<int>> BrushSliceBenchFaces(int sides)
	{
		std::vector<std::vector<int>> faces;
		std::vector<int> bottom, top;
		for (int i = 0; i < sides; ++i)
		{
			bottom.push_back(i);
			top.push_back(2 * sides - 1 - i);
			const int next = (i + 1) % sides;
			faces.push_back({i, sides + i, sides + next, next});
		}
		faces.push_back(bottom);
		faces.push_back(top);
		return faces;
	}

	const float BrushSliceBenchNormal[3] = {0.8f, 0.5f, 0.33166248f};
	constexpr float BrushSliceBenchD = -0.05f;

	std::shared_ptr<Orvex::Brush> BrushSliceBenchBrush(int sides)
	{
		auto brush = Orvex::CreateBrush(nullptr);
		for (const Orvex::Vec3& p : BrushSliceBenchCorners(sides)) brush->AddVertex(p);
		for (const auto& corners : BrushSliceBenchFaces(sides))
		{
			auto face = brush->AddFace();
			for (int v : corners) face->AddVertex(v);
		}
		brush->Build();
		return brush;
	}

	SurfaceMesh BrushSliceBenchMesh(int sides)
	{
		SurfaceMesh mesh;
		std::vector<SurfaceMesh::Vertex_index> vertices;
		for (const Orvex::Vec3& p : BrushSliceBenchCorners(sides)) vertices.push_back(mesh.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
		for (const auto& corners : BrushSliceBenchFaces(sides))
		{
			for (std::size_t k = 2; k < corners.size(); ++k) mesh.add_face(vertices[corners[0]], vertices[corners[k - 1]], vertices[corners[k]]);
		}
		return mesh;
	}

	void BrushSliceEngine(benchmark::State& state)
	{
		Orvex::SetPrintEnabled(false);
		// What the parts post runs on this thread every 256 cuts, untimed, as frames would run it.
		Orvex::Core::GameEngine* engine = Orvex::GetGameEngine();
		engine->renderingmanager->singlethreaded = true;
		engine->cullingmanager->singlethreaded = true;
		const int sides = int(state.range(0)) - 2;
		const auto source = BrushSliceBenchBrush(sides);
		int64_t count = 0;
		for (auto _ : state)
		{
			if (++count % 256 == 0)
			{
				state.PauseTiming();
				engine->changedmeshes.clear();
				engine->renderingmanager->Submit();
				engine->cullingmanager->Submit();
				state.ResumeTiming();
			}
			auto back = Orvex::CreateBrush(nullptr);
			auto front = Orvex::CreateBrush(nullptr);
			Orvex::Plane plane(BrushSliceBenchNormal[0], BrushSliceBenchNormal[1], BrushSliceBenchNormal[2], BrushSliceBenchD);
			const bool cut = source->Slice(plane, back, front, nullptr, 0.001f);
			benchmark::DoNotOptimize(cut);
			if (!cut || back->CountFaces() < 4 || front->CountFaces() < 4) state.SkipWithError("no cut");
		}
		state.counters["faces"] = double(source->CountFaces());
	}

	void BrushSliceCGAL(benchmark::State& state)
	{
		const int sides = int(state.range(0)) - 2;
		const SurfaceMesh source = BrushSliceBenchMesh(sides);
		const Kernel::Plane_3 plane(BrushSliceBenchNormal[0], BrushSliceBenchNormal[1], BrushSliceBenchNormal[2], BrushSliceBenchD);
		for (auto _ : state)
		{
			SurfaceMesh back = source;
			SurfaceMesh front = source;
			const bool a = CGAL::Polygon_mesh_processing::clip(back, plane, CGAL::parameters::clip_volume(true));
			const bool b = CGAL::Polygon_mesh_processing::clip(front, plane.opposite(), CGAL::parameters::clip_volume(true));
			benchmark::DoNotOptimize(back);
			benchmark::DoNotOptimize(front);
			if (!a || !b || back.number_of_faces() == 0 || front.number_of_faces() == 0) state.SkipWithError("no cut");
		}
	}
}

BENCHMARK(BrushSliceCGAL)->Arg(6)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BrushSliceEngine)->Arg(6)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
