/*
 * Builds the meshes, textures and shaders the render side draws with, and hands over their render
 * twins by queued command. InitWorldRenderResources runs when a world renders its frame 0;
 * InitEngineRenderResources is called at each render that has a target, and a flag lets only the
 * first call do work. The mesh makers fill in vertices and primitives only: the caller must
 * finalize or submit a mesh before its twin is posted.
 */
#include "WorldRenderResources.h"

#include <cmath>
#include <utility>

#include "../Assets/PostEffect.h"
#include "../Assets/Shader.h"
#include "../Assets/ShaderModule.h"
#include "../Assets/Texture.h"
#include "../Core/GameEngine.h"
#include "../Files/LoadFlags.h"
#include "../Math/Vec2.h"
#include "../Math/Vec3.h"
#include "../Models/Mesh.h"
#include "../Pixmap/Pixmap.h"
#include "../Pixmap/TextureFormat.h"
#include "../Rendering/Render/RenderWorld.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		// The lighting table's texture: linear filtering, clamped, no mipmaps.
		constexpr int32_t WorldRenderResourcesLutFlags = 140;
		// Tied to the 5.625 degrees in CreateUnitSphereMesh: 64 * 5.625 = 360. Changing the count
		// alone would leave a gap or an overlap.
		constexpr int32_t WorldRenderResourcesSegments = 64;
		constexpr int32_t WorldRenderResourcesStacks = 32;

		template <typename Call>
		void WorldRenderResourcesPost(Call&& call)
		{
			Core::GameEngine* engine = FindGameEngine();
			if (engine == nullptr || !engine->renderingmanager) return;
			engine->renderingmanager->AddCommand(Core::Command(std::forward<Call>(call)));
		}

		// A point of the sphere: theta around the vertical axis, phi down from the top pole.
		Vec3 WorldRenderResourcesSpherePoint(double theta, double phi)
		{
			// The radius is 0.5. With phi 0 the point is the top pole (0, 0.5, 0) whatever theta
			// is; with both angles at 90 degrees it is (0, 0, 0.5).
			return Vec3(float(-0.5 * std::sin(phi) * std::cos(theta)), float(0.5 * std::cos(phi)), float(0.5 * std::sin(phi) * std::sin(theta)));
		}
	}

	std::shared_ptr<Mesh> CreateScreenQuadMesh()
	{
		auto quad = CreateMesh(3, {}, {});
		for (int corner = 0; corner < 4; ++corner) quad->AddVertex(Vec3(0.0f), Vec3(0.0f), Vec2(0.0f), 1.0f);
		// Both triangles wind the same way around the corners. As all positions are equal, a
		// corner is known only by its number, so this order matters.
		quad->AddPrimitive(0, 2, 1, 0);
		quad->AddPrimitive(3, 2, 0, 0);
		return quad;
	}

	std::shared_ptr<Mesh> CreateUnitCubeMesh()
	{
		struct Face
		{
			Vec3 corners[4];
			Vec3 normal;
			// Faces seen from outside wind one way or the other depending on the corner order.
			bool reversed;
		};
		// The flag is set where (corner 1 - corner 0) x (corner 2 - corner 0) points into the
		// cube. For the face at z = 0.5 that is (0, 1, 0) x (1, 1, 0) = (0, 0, -1), against its
		// normal, so it is reversed. A new corner order needs its flag worked out again.
		const Face faces[6] = {
			{{Vec3(-0.5f, -0.5f, -0.5f), Vec3(-0.5f, 0.5f, -0.5f), Vec3(0.5f, 0.5f, -0.5f), Vec3(0.5f, -0.5f, -0.5f)}, Vec3(0.0f, 0.0f, -1.0f), false},
			{{Vec3(-0.5f, -0.5f, 0.5f), Vec3(-0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, -0.5f, 0.5f)}, Vec3(0.0f, 0.0f, 1.0f), true},
			{{Vec3(-0.5f, -0.5f, -0.5f), Vec3(-0.5f, 0.5f, -0.5f), Vec3(-0.5f, 0.5f, 0.5f), Vec3(-0.5f, -0.5f, 0.5f)}, Vec3(-1.0f, 0.0f, 0.0f), true},
			{{Vec3(0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, -0.5f, 0.5f)}, Vec3(1.0f, 0.0f, 0.0f), false},
			{{Vec3(-0.5f, -0.5f, -0.5f), Vec3(-0.5f, -0.5f, 0.5f), Vec3(0.5f, -0.5f, 0.5f), Vec3(0.5f, -0.5f, -0.5f)}, Vec3(0.0f, -1.0f, 0.0f), true},
			{{Vec3(-0.5f, 0.5f, -0.5f), Vec3(-0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, -0.5f)}, Vec3(0.0f, 1.0f, 0.0f), false},
		};
		const Vec2 texcoords[4] = {Vec2(0.0f, 0.0f), Vec2(0.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(1.0f, 0.0f)};
		auto cube = CreateMesh(3, {}, {});
		for (const Face& face : faces)
		{
			// Corners are not shared between faces, since each face has its own normal: 24
			// vertices in all. The third face starts at 8 and, being reversed, gives the triangles
			// 10, 9, 8 and 11, 10, 8.
			const uint32_t base = cube->CountVertices();
			for (int corner = 0; corner < 4; ++corner) cube->AddVertex(face.corners[corner], face.normal, texcoords[corner], 1.0f);
			if (face.reversed)
			{
				cube->AddPrimitive(base + 2, base + 1, base, 0);
				cube->AddPrimitive(base + 3, base + 2, base, 0);
			}
			else
			{
				cube->AddPrimitive(base, base + 1, base + 2, 0);
				cube->AddPrimitive(base, base + 2, base + 3, 0);
			}
		}
		return cube;
	}

	// Each segment is a strip from pole to pole: one triangle at either cap and 30 quads between
	// them, so 126 vertices and 62 triangles. The whole sphere has 8064 vertices and 3968
	// triangles, wound to face outward.
	std::shared_ptr<Mesh> CreateUnitSphereMesh()
	{
		constexpr double pi = 3.14159265358979323846;
		constexpr int32_t segments = WorldRenderResourcesSegments;
		constexpr int32_t stacks = WorldRenderResourcesStacks;
		const auto theta = [](int32_t k) { return (90.0 + 5.625 * k) * pi / 180.0; };
		const auto phi = [](int32_t j) { return j * pi / stacks; };
		// Runs from 1 at k = 0 down to 0 at k = 64. Both ends lie at the same angle, but the
		// vertices are separate, so the last segment does not run back across the whole texture.
		const auto u = [](int32_t k) { return float(1.0 - double(k) / segments); };
		const auto v = [](int32_t j) { return float(double(j) / stacks); };
		const Vec3 none(0.0f);
		auto sphere = CreateMesh(3, {}, {});
		for (int32_t k = 0; k < segments; ++k)
		{
			// A pole has no single u, so each segment's pole vertices take the middle of its two
			// edges: for k = 0, between 1 and 0.984375, that is 0.9921875.
			const float pole = u(k) - 1.0f / float(segments * 2);
			const uint32_t top = sphere->AddVertex(Vec3(0.0f, 0.5f, 0.0f), none, Vec2(pole, 0.0f), 1.0f);
			const uint32_t bottom = sphere->AddVertex(Vec3(0.0f, -0.5f, 0.0f), none, Vec2(pole, 1.0f), 1.0f);
			const uint32_t a = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k), phi(1)), none, Vec2(u(k), v(1)), 1.0f);
			const uint32_t b = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k), phi(stacks - 1)), none, Vec2(u(k), v(stacks - 1)), 1.0f);
			const uint32_t c = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k + 1), phi(1)), none, Vec2(u(k + 1), v(1)), 1.0f);
			const uint32_t d = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k + 1), phi(stacks - 1)), none, Vec2(u(k + 1), v(stacks - 1)), 1.0f);
			sphere->AddPrimitive(top, a, c, 0);
			sphere->AddPrimitive(d, b, bottom, 0);
			// The caps cover the first and last stacks, so the quads join rings 1 to 31.
			for (int32_t j = 1; j <= stacks - 2; ++j)
			{
				const uint32_t A = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k), phi(j)), none, Vec2(u(k), v(j)), 1.0f);
				const uint32_t B = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k), phi(j + 1)), none, Vec2(u(k), v(j + 1)), 1.0f);
				const uint32_t C = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k + 1), phi(j)), none, Vec2(u(k + 1), v(j)), 1.0f);
				const uint32_t D = sphere->AddVertex(WorldRenderResourcesSpherePoint(theta(k + 1), phi(j + 1)), none, Vec2(u(k + 1), v(j + 1)), 1.0f);
				sphere->AddPrimitive(C, A, B, 0);
				sphere->AddPrimitive(D, C, B, 0);
			}
		}
		// The centre is the origin, so a normalized position is the normal. Vertices repeated at
		// one place get the same normal, which keeps the shading smooth across segments.
		for (uint32_t n = 0; n < sphere->CountVertices(); ++n) sphere->SetVertexNormal(n, sphere->GetVertexPosition(n).Normalize());
		return sphere;
	}

	void InitWorldRenderResources(World& world)
	{
		world.InitEnvironment();
		Core::GameEngine* engine = GetGameEngine();
		// Shared by all worlds: the first one to render makes it, and the engine keeps it.
		if (!engine->screenquad)
		{
			auto quad = CreateScreenQuadMesh();
			quad->Submit();
			engine->screenquad = quad;
			// A plain pointer: a shared one inside a command would let the manager's own queue
			// keep the manager alive.
			const auto manager = engine->renderingmanager.get();
			WorldRenderResourcesPost([manager, twin = quad->rendermesh] { manager->screenQuadMesh = twin; });
		}

		if (const auto pixmap = LoadPixmap(u"Materials/BRDF/lut_ggx.dds", 0, 0, LOAD_QUIET))
		{
			const auto table = CreateTexture(TEXTURE_2D, pixmap->size.x, pixmap->size.y, pixmap->format, {pixmap}, 1, WorldRenderResourcesLutFlags, 1, 0);
			// Slot 3 takes a 2D texture because the cubemap check covers slots up to 2 only. If
			// the table does not load, the slot stays as it was.
			if (table) world.SetEnvironmentMap(table, 3);
		}

		// Unlike the sphere, the cube mesh is kept by the world, so its twin can stay in it.
		world.cubeMesh = CreateUnitCubeMesh();
		world.cubeMesh->Finalize();
		WorldRenderResourcesPost([twin = world.renderWorld, mesh = world.cubeMesh->rendermesh] { twin->SetCubeMesh(mesh); });

		const auto sphere = CreateUnitSphereMesh();
		sphere->Submit();
		// Only the render side keeps the sphere. Its twin is taken out of the mesh first: a mesh
		// that goes drops the geometry its twin has not uploaded yet, which would leave the
		// render world an empty sphere.
		auto twin = std::move(sphere->rendermesh);
		WorldRenderResourcesPost([world = world.renderWorld, twin = std::move(twin)] { world->SetSphereMesh(twin); });
	}

	void InitEngineRenderResources()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine->renderresourcescreated) return;
		// Set before anything loads, so a missing file is not looked for again at each frame.
		engine->renderresourcescreated = true;
		const auto manager = engine->renderingmanager.get();

		if (auto effect = LoadPostEffect(u"Shaders/PostEffects/Refraction.json", LOAD_QUIET))
		{
			engine->refractioneffect = effect;
			WorldRenderResourcesPost([manager, twin = effect->renderEffect] { manager->SetRefractionEffect(twin); });
		}

		auto shader = CreateShader();
		shader->SetModule(LoadShaderModule(u"Shaders/PostEffect.vert.spv", LOAD_QUIET), 0);
		shader->SetModule(LoadShaderModule(u"Shaders/IBLFilter.frag.spv", LOAD_QUIET), 4);
		// The manager is given the filter only when both modules loaded; the engine keeps the
		// shader object either way.
		if (shader->modules[0] && shader->modules[4])
		{
			WorldRenderResourcesPost([manager, twin = shader->GetRenderShader()] { manager->filterShader = twin; });
		}
		engine->filtershader = std::move(shader);
	}
}
