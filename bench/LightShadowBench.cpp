// Shadow maps at 1280x720 on the render device (lavapipe here), headless. Through the engine: a
// lit floor with a grid of 36 boxes, eight shadowed spot lights (512 maps) around it and a sun whose
// camera light fits four box-light cascades (2048 maps) to the camera; the render cycle culls,
// makes the maps and records the frame, which is then submitted, presented and waited for. Timed:
// the whole frame, the frame recorded again each time, only the shadow passes (the engine's own
// shadow recording as the frame) and a frame recording nothing (what any frame costs besides its
// passes). Against the shadow passes a small program of our own on raw Vulkan fills the same twelve
// depth maps with the same boxes and view matrices: depth-only pipeline, one instanced draw per map,
// recorded once, submitted and waited for.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <Orvex.h>
#include "Classes/Assets/Material.h"
#include "Classes/Assets/ShaderFamily.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Culling/VisibilityList.h"
#include "Classes/Rendering/Render/GPUGeometry.h"
#include "Classes/Rendering/Render/RenderCamera.h"
#include "Classes/Rendering/Render/RenderLight.h"
#include "Classes/Rendering/Render/RenderMaterial.h"
#include "Classes/Rendering/Render/RenderMesh.h"
#include "Classes/Rendering/Render/RenderModel.h"
#include "Classes/Rendering/Render/RenderOctreeNode.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Vulkan/GPUBuffer.h"
#include "Classes/Rendering/Vulkan/GPUCommandBuffer.h"
#include "Classes/Rendering/Vulkan/GPUDevice.h"
#include "Classes/Rendering/Vulkan/GPUMemoryAllocator.h"
#include "Classes/Rendering/Vulkan/RenderContext.h"
#include "Classes/Rendering/Vulkan/RenderTexture.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/HeadlessDisplay.h"
#include "RawVulkan.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	constexpr int32_t LightShadowWidth = 1280;
	constexpr int32_t LightShadowHeight = 720;
	constexpr int32_t LightShadowSpots = 8;
	constexpr int32_t LightShadowCascades = 4;
	// Edge lengths in texels of square maps. At 4 bytes a texel a spot map takes 1 MiB and a
	// cascade map 16 MiB, so the twelve together hold 72 MiB.
	constexpr int32_t LightShadowSpotSize = 512;
	constexpr int32_t LightShadowCascadeSize = 2048;

	// The render cycle's clocks, moved by the set-up: culling never waits out its 30 ms.
	uint64_t lightShadowMicroseconds = 5'000'000;
	uint64_t LightShadowMicros()
	{
		// The value changes only where the set-up adds to it, so time stands still within a cycle
		// and while the benchmarks run.
		return lightShadowMicroseconds;
	}
	uint64_t LightShadowMillis()
	{
		// Derived from the same counter as the microsecond clock, so the two can't drift apart:
		// 5,000,000 microseconds read as 5000 ms.
		return lightShadowMicroseconds / 1000;
	}
	// Returns at once. The culling manager gets it together with the clock, so a wait there costs
	// no real time.
	void LightShadowNoSleep(uint32_t) {}

	struct LightShadowBox
	{
		// The centre of the box, not a corner; the size below is the full edge length per axis, so
		// users halve it to get bounds.
		Vec3 position;
		Vec3 size;
	};

	// The floor and a 6 x 6 grid of boxes of three heights on it.
	std::vector<LightShadowBox> LightShadowBoxes()
	{
		// The floor is 0.2 thick and centred at -0.1, which puts its top at y = 0, where the other
		// boxes stand. With it the list has 37 entries, and both the engine and the raw program
		// draw this same list.
		std::vector<LightShadowBox> boxes{{Vec3(0.0f, -0.1f, 0.0f), Vec3(40.0f, 0.2f, 40.0f)}};
		for (int32_t row = 0; row < 6; ++row)
		{
			for (int32_t column = 0; column < 6; ++column)
			{
				// Heights run through 1, 2 and 3 along the diagonals: row 1, column 1 gives 1 + 2
				// % 3 = 3.
				const float height = float(1 + (row + column) % 3);
				// Columns 0 to 5 land at x = -10, -6, -2, 2, 6 and 10, and rows likewise in z.
				// Half the height as y rests the box on the floor.
				boxes.push_back({Vec3((float(column) - 2.5f) * 4.0f, height * 0.5f, (float(row) - 2.5f) * 4.0f), Vec3(1.0f, height, 1.0f)});
			}
		}
		return boxes;
	}

	// The engine's unit cube with a normal per face, wound as the engine's meshes are.
	void LightShadowCube(std::vector<GPUVertex>& vertices, std::vector<uint32_t>& indices)
	{
		// A row holds the face normal and then the two axes that span the face. The cross product
		// of the second and third vector is the normal in all six rows, which gives the faces one
		// common winding. Swapping two axes in a row would turn that face over, and back-face
		// culling would then drop it from the wrong side.
		const float faces[6][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
			{{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
		const int8_t frames[6][4] = {{0, 90, 0, 90}, {0, -90, 0, 90}, {-90, 0, 0, 90}, {90, 0, 0, 90}, {0, 0, 0, 127}, {0, 127, 0, 0}};
		for (int f = 0; f < 6; ++f)
		{
			// Faces share no vertices, because a corner needs a different normal on each of its
			// three faces. The cube ends up with 24 vertices and 36 indices.
			const uint32_t base = uint32_t(vertices.size());
			for (int corner = 0; corner < 4; ++corner)
			{
				// The corners go round the square: (-,-), (+,-), (+,+), (-,+) along the two
				// spanning axes. The triangles below depend on this order.
				const float a = corner == 1 || corner == 2 ? 0.5f : -0.5f;
				const float b = corner >= 2 ? 0.5f : -0.5f;
				GPUVertex vertex;
				// Half the normal moves the face out from the centre, a and b pick the corner.
				// Face 0, corner 2 gives (0.5, 0.5, 0.5).
				for (int axis = 0; axis < 3; ++axis) vertex.position[axis] = faces[f][0][axis] * 0.5f + faces[f][1][axis] * a + faces[f][2][axis] * b;
				std::copy(std::begin(frames[f]), std::end(frames[f]), vertex.tangentframe);
				vertices.push_back(vertex);
			}
			// Two triangles that share the diagonal from corner 0 to corner 2. Face 1 starts at
			// vertex 4 and adds 4, 5, 6 and 4, 6, 7.
			for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + index);
		}
	}

	void LightShadowPlace(RenderNode& node, const Vec3& position, const Vec3& rotation, const Vec3& scale = Vec3(1.0f, 1.0f, 1.0f),
		const Vec4& colour = Vec4(1.0f, 1.0f, 1.0f, 1.0f))
	{
		// The rotation goes in both as part of the matrix and on its own, built from the same
		// angles, so the node's matrix and its separate parts agree.
		const Quat turn(rotation);
		node.SetMatrix(Mat4(position, turn, scale), position, turn, scale, colour, Vec3(), Vec3());
	}

	// Depth texels nearer than the cleared far plane, in 32-bit float depth data: the same count on
	// both sides says both filled the same maps.
	int64_t LightShadowCovered(const std::vector<uint8_t>& bytes)
	{
		int64_t count = 0;
		// Steps one 4-byte texel at a time and stops before an incomplete one; empty data gives 0.
		for (size_t i = 0; i + 3 < bytes.size(); i += 4)
		{
			// Copied rather than read through a cast pointer, as the bytes carry no promise of
			// being a float object.
			float depth = 1.0f;
			std::memcpy(&depth, &bytes[i], 4);
			// The maps are cleared to 1.0. A surface drawn at 0.999 or farther counts as uncovered
			// too, on the engine's side and the raw side alike, so the two counts stay comparable.
			if (depth < 0.999f) ++count;
		}
		return count;
	}

	// What a world posts for the scene, on the engine's render and culling managers run on this
	// thread.
	struct LightShadowEngine
	{
		std::shared_ptr<RenderingThreadManager> manager;
		std::shared_ptr<Culling::CullingThreadManager> culling;
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<RenderContext> context;
		std::shared_ptr<RenderWorld> world;
		std::shared_ptr<RenderOctreeNode> root;
		std::shared_ptr<RenderCamera> camera;
		std::shared_ptr<Material> material;
		std::shared_ptr<RenderMesh> cube;
		// Boxes and shadowed lights, kept alive here for the life of the engine scene. AddBox and
		// AddLight append to this list and to the one below together, so equal indices belong to
		// the same object. The sun is in neither.
		std::vector<std::shared_ptr<RenderNode>> nodes;
		std::vector<std::shared_ptr<Culling::CullingNode>> contents;
		std::vector<std::shared_ptr<RenderLight>> spots;
		std::shared_ptr<RenderLight> sun;
		std::vector<std::shared_ptr<RenderLight>> cascades;
		// Set as the last step of the constructor. An early return leaves it false, and the
		// benchmarks then skip instead of running on a half-built scene.
		bool ready = false;
		int32_t shadows = 0;
		int64_t covered = 0;

		LightShadowEngine()
		{
			// The backend has to be in place before the window is created further down, since that
			// window is to live on the simulated desktop.
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			Core::GameEngine* engine = GetGameEngine();
			manager = engine->renderingmanager;
			culling = engine->cullingmanager;
			// Both managers are switched before the first Submit, so the commands queued below run
			// on the calling thread and their effects can be read right after Submit returns.
			manager->singlethreaded = true;
			culling->singlethreaded = true;
			manager->SetTimeSource(&LightShadowMillis);
			culling->SetTimeSource(&LightShadowMillis, &LightShadowNoSleep);
			window = CreateWindow(u"Shadows", 0, 0, LightShadowWidth, LightShadowHeight, std::shared_ptr<Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, LightShadowWidth, LightShadowHeight, false);
			// Without a surface or a device nothing below can work; ready stays false.
			if (!context->ready || !manager->device) return;

			world = std::make_shared<RenderWorld>();
			world->SetTimeSource(&LightShadowMicros);
			// The world starts at the clock's present value, in both its forms: 5,000,000
			// microseconds become 5000.0 here and 5000 in the whole milliseconds below. Leaving
			// them at another start would make the first cycle see a jump in time.
			world->createdTime = world->now = double(lightShadowMicroseconds) * 0.001;
			world->createdMilliseconds = world->nowMilliseconds = lightShadowMicroseconds / 1000;
			root = std::make_shared<RenderOctreeNode>();
			root->Initialize();
			// The floor reaches 20 units from the origin and the spots stand 12 out, so the
			// objects of the scene lie well inside these bounds.
			root->SetBounds(Aabb(Vec3(-64.0f), Vec3(64.0f)));
			world->SetOctree(root);
			world->SetAmbientLight(Vec3(0.05f, 0.05f, 0.05f));
			camera = std::make_shared<RenderCamera>();
			camera->Initialize(world, nullptr);
			camera->clearColor = Vec4(0.1f, 0.1f, 0.15f, 1.0f);
			camera->SetRange(0.1f, 100.0f);
			const Vec3 eye(0.0f, 12.0f, -24.0f);
			// Used twice, for the camera here and for the view matrix that the cascades are fitted
			// to. The two have to stay equal, or the cascades would cover a region the camera does
			// not look at.
			const float pitch = 30.0f;
			LightShadowPlace(*camera, eye, Vec3(pitch, 0.0f, 0.0f));

			material = CreateMaterial();
			material->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
			material->SetShaderFamily(LoadShaderFamily(u"Shaders/PBR.json"));
			manager->Submit();
			// One unit cube serves all the boxes; a box gets its dimensions from the scale of its
			// model.
			cube = std::make_shared<RenderMesh>(manager);
			cube->Initialize();
			cube->SetMaterial(material->GetRenderMaterial());
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			LightShadowCube(vertices, indices);
			// The bounds passed are those of the unit cube that LightShadowCube builds, half a
			// unit to either side of the origin.
			cube->SubmitGeometry(vertices, indices, Vec3(-0.5f), Vec3(0.5f), {});
			manager->FlushMeshUploads();
			culling->Submit();
			for (const LightShadowBox& box : LightShadowBoxes()) AddBox(box);

			// The spots on a ring above the grid, each turned toward its middle.
			for (int32_t k = 0; k < LightShadowSpots; ++k)
			{
				// Eight equal steps round the circle. Spot 2 has an angle of a quarter turn and
				// stands at about (12, 8, 0).
				const float angle = float(k) * 6.2831853f / float(LightShadowSpots);
				const Vec3 position(12.0f * std::sin(angle), 8.0f, 12.0f * std::cos(angle));
				// The heading from the spot back to the centre, in degrees. For spot 2 that is
				// atan2(-12, 0), or -90.
				const float yaw = std::atan2(-position.x, -position.z) * 57.29578f;
				// The spot is 8 up and 12 out, so it has to tilt by atan2(8, 12), about 33.7
				// degrees, to aim at the origin. The ring has one radius, so the tilt is the same
				// for all eight.
				const float down = std::atan2(8.0f, 12.0f) * 57.29578f;
				// Runs from 0 up to 0.875 and only varies the colours: spot 4 has 0.5 and gets
				// green 0.8 and blue 0.75.
				const float hue = float(k) / float(LightShadowSpots);
				spots.push_back(AddLight(Core::LightDescriptor::LIGHT_SPOT, position, Vec3(down, yaw, 0.0f), Vec2(0.1f, 30.0f), Vec4(1.0f, 0.6f + 0.4f * hue, 1.0f - 0.5f * hue, 1.0f),
					Vec2(40.0f, 30.0f), LightShadowSpotSize));
			}

			// The sun's camera light: four box-light cascades covering slices of 10, 20, 40 and 80
			// units along the camera's view, as the world's cascade fit places them.
			const Vec3 turn(50.0f, 30.0f, 0.0f);
			// Built by hand rather than through AddLight, because the sun is given no shadow map
			// size and no place in the scene's contents. Its shadows come from the box lights
			// added to it below.
			sun = std::make_shared<RenderLight>();
			sun->Initialize(world, Core::LightDescriptor::LIGHT_DIRECTIONAL);
			Core::LightDescriptor d;
			d.kind = Core::LightDescriptor::LIGHT_DIRECTIONAL;
			d.range = Vec2(-500.0f, 500.0f);
			sun->SetDescriptor(d);
			LightShadowPlace(*sun, Vec3(), turn, Vec3(1.0f, 1.0f, 1.0f), Vec4(0.5f, 0.45f, 0.4f, 1.0f));
			// The twin is held by its base type; the cast relies on a light's twin being a
			// CullingLight. Naming the camera as owner ties the sun, and below its cascades, to
			// this one camera.
			std::static_pointer_cast<Culling::CullingLight>(sun->cullingTwin)->ownerCamera = camera->cullingcamera;
			const Mat4 view(eye, Quat(Vec3(pitch, 0.0f, 0.0f)), Vec3(1.0f, 1.0f, 1.0f));
			// a is where a slice starts along the view and b is its length. The first start equals
			// the camera's near distance, and the slices come out as 0.1 to 10.1, 10.1 to 30.1,
			// 30.1 to 70.1 and 70.1 to 150.1.
			float a = 0.1f, b = 10.0f;
			for (int32_t k = 0; k < LightShadowCascades; ++k)
			{
				const float c = a + b;
				// The middle of the slice on the view axis, moved into the world; 5.1 units ahead
				// of the eye for the first slice.
				const Vec3 centre = view * Vec3(0.0f, 0.0f, (a + c) * 0.5f);
				// A far corner of the slice for a view that opens 45 degrees up and down at 16:9.
				// With c = 10.1 it is (-17.96, 10.1, 10.1) before the view matrix.
				const Vec3 corner = view * Vec3(-c * 16.0f / 9.0f, c, c);
				// The diameter of the sphere round the centre that passes through the far corners;
				// the near corners lie closer. Turning the light therefore never uncovers part of
				// the slice. The first slice gives a distance of 21.2 and an edge of 42.4 units.
				const float h = 2.0f * (corner - centre).Length();
				// The range reaches 500 units to both sides of the centre, so boxes that lie
				// outside the slice but between it and the sun can still cast into it. The last
				// Vec2 before the size is the width and height of the box.
				auto cascade = AddLight(Core::LightDescriptor::LIGHT_BOX, centre, turn, Vec2(-500.0f, 500.0f), Vec4(1.0f, 0.0f, 1.0f, 1.0f), Vec2(h, h), LightShadowCascadeSize);
				std::static_pointer_cast<Culling::CullingLight>(cascade->cullingTwin)->ownerCamera = camera->cullingcamera;
				const Aabb everywhere(Vec3(-600.0f), Vec3(600.0f));
				// AddLight gave the cascade bounds around its own centre. This fixed box contains
				// the whole scene for all four cascades, so none of them depends on where its
				// slice happens to lie.
				cascade->SetBounds(everywhere, 0);
				cascade->SetBounds(everywhere, 1);
				sun->AddCascade(cascade);
				cascades.push_back(cascade);
				// The next slice begins where this one ends and is twice as long. a must take c,
				// not a + b, since b has already been doubled here.
				b *= 2.0f;
				a = c;
			}

			// Has to follow the last AddBox and AddLight call, as the octree is given the list as
			// it stands now: 37 boxes and 12 shadowed lights. They all go into the first of the
			// eight lists, so the first count is 49 and the others are zero.
			RenderOctreeNode::Lists lists;
			lists[0] = contents;
			root->SetContents({int32_t(contents.size()), 0, 0, 0, 0, 0, 0, 0}, lists, {});
			// The first cycle makes the maps, the next ones draw them and record the frame.
			for (uint64_t frame = 1; frame <= 4; ++frame)
			{
				// Marks the spot maps as out of date before the cycle, and the line below does so
				// for the cascades, so a map drawn in one cycle is not simply kept in the next.
				for (const auto& light : spots) light->InvalidateShadow();
				for (const auto& light : cascades) light->InvalidateShadow();
				// Moves the clock on by 40 ms per cycle, more than the 30 ms that culling would
				// otherwise wait out.
				lightShadowMicroseconds += 40'000;
				// The commands share ownership of the world and the context, so both last as long
				// as a queued command refers to them. The manager is captured as a plain pointer,
				// which keeps its own queue from owning it.
				RenderingThreadManager* self = manager.get();
				std::shared_ptr<RenderWorld> drawn = world;
				std::shared_ptr<RenderBuffer> into = context;
				// World and frame number are queued ahead of the target, so they are already set
				// when SetTarget runs.
				manager->AddCommand([self, drawn, frame] {
					self->currentWorld = drawn;
					self->frameNumber = frame;
				});
				manager->AddCommand([self, into] { self->SetTarget(into); });
				manager->Submit();
				std::vector<std::shared_ptr<Object>> results;
				// Takes the finished cycle's results off the manager; nothing here needs them, so
				// they are dropped.
				manager->GetResults(results);
			}
			// The maps are about to be copied out, so the device must have finished drawing them.
			manager->device->WaitIdle();
			shadows = world->shadowCount;
			for (const auto& lights : {spots, cascades})
			{
				for (const auto& light : lights)
				{
					// A light without a map means the set-up did not get as far as the benchmarks
					// need, so the constructor leaves with ready still false.
					if (!light->ShadowTexture()) return;
					covered += LightShadowCovered(ReadDepth(light->ShadowTexture()));
				}
			}
			ready = true;
		}

		void AddBox(const LightShadowBox& box)
		{
			auto model = std::make_shared<RenderModel>();
			model->AddMesh(cube, 0);
			model->SetWorld(world);
			// The box's size becomes the scale of the unit cube, and the raw program passes the
			// same size to its shader for the same shape.
			LightShadowPlace(*model, box.position, Vec3(), box.size);
			// Bounds in world space, half the size to either side of the centre: a box 3 high at y
			// = 1.5 spans 0 to 3. Slots 0 and 1 take these.
			const Aabb bounds(box.position - box.size * 0.5f, box.position + box.size * 0.5f);
			model->SetBounds(bounds, 0);
			model->SetBounds(bounds, 1);
			// Slot 2 differs from the two above: it takes the cube's own bounds, before the
			// model's scale and position.
			model->SetBounds(Aabb(Vec3(-0.5f), Vec3(0.5f)), 2);
			model->SetTwinValue(1);
			model->SetCullingOption(true);
			nodes.push_back(model);
			contents.push_back(model->cullingTwin);
		}

		std::shared_ptr<RenderLight> AddLight(int32_t kind, const Vec3& position, const Vec3& rotation, const Vec2& range, const Vec4& colour, const Vec2& cones, int32_t size)
		{
			auto light = std::make_shared<RenderLight>();
			// The kind goes to Initialize and again into the descriptor below, and the range
			// likewise goes into the descriptor and to SetRange. Change both places together, or
			// the light would disagree with its descriptor.
			light->Initialize(world, kind);
			Core::LightDescriptor d;
			d.kind = kind;
			d.range = range;
			// For a spot this holds the two cone angles; for a box light the same field carries
			// the box's width and height.
			d.coneAngles = cones;
			light->SetDescriptor(d);
			light->SetRange(range.x, range.y);
			light->SetShadowMapSize(size);
			// A sun's rays are parallel, so a box light needs a projection without perspective;
			// spots keep the mode they start with.
			if (kind == Core::LightDescriptor::LIGHT_BOX) light->SetProjectionMode(RenderCamera::PROJECTION_ORTHOGRAPHIC);
			LightShadowPlace(*light, position, rotation, Vec3(1.0f, 1.0f, 1.0f), colour);
			// A cube with the range as half its edge, so it holds the light's reach whichever way
			// it is turned: 30 for a spot, 500 for a cascade.
			const Aabb reach(position - Vec3(range.y), position + Vec3(range.y));
			light->SetBounds(reach, 0);
			light->SetBounds(reach, 1);
			light->SetTwinValue(1);
			nodes.push_back(light);
			contents.push_back(light->cullingTwin);
			return light;
		}

		// Level 0 of a depth texture, through a host-visible buffer.
		std::vector<uint8_t> ReadDepth(const std::shared_ptr<RenderTexture>& texture)
		{
			// Four bytes a texel, the layout LightShadowCovered expects: 512 x 512 needs 1,048,576
			// bytes.
			const uint64_t size = uint64_t(texture->size.x) * uint64_t(texture->size.y) * 4u;
			auto target = std::make_shared<GPUBuffer>(manager->device, false);
			target->Initialize(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPUMemoryAllocator::CPU_ONLY);
			auto commands = std::make_shared<GPUCommandBuffer>(manager->device->commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, GPUCommandBuffer::KIND_RENDER);
			commands->Begin();
			// Remembered so the texture can go back to the layout the engine last left it in,
			// which the engine's later frames rely on.
			const VkImageLayout before = texture->GetLayout(0, 0);
			commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 1);
			VkBufferImageCopy region{};
			region.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
			region.imageExtent = {uint32_t(texture->size.x), uint32_t(texture->size.y), 1};
			vkCmdCopyImageToBuffer(commands->GetHandle(), texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->buffer, 1, &region);
			// Vulkan does not allow a transition into the undefined layout, so a texture that
			// started there stays as a transfer source.
			if (before != VK_IMAGE_LAYOUT_UNDEFINED) commands->TransitionLayout(texture, before, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, 1);
			commands->End();
			VkCommandBuffer handle = commands->GetHandle();
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &handle;
			vkQueueSubmit(manager->device->graphicsqueue, 1, &submit, VK_NULL_HANDLE);
			// Blocks until the copy is done. Only then may the host read the buffer, and only then
			// may the command buffer and target go away at the end of this method.
			vkQueueWaitIdle(manager->device->graphicsqueue);
			void* mapped = nullptr;
			std::vector<uint8_t> bytes(size);
			if (manager->device->allocator->Map(target->allocation, &mapped) == VK_SUCCESS) std::memcpy(bytes.data(), mapped, size);
			return bytes;
		}

		void Frame()
		{
			context->SubmitFrame(false);
			context->Present();
			// Waiting here makes one call cover the device's work from submission to completion,
			// rather than just the time it takes to hand it over.
			manager->device->WaitIdle();
		}

		// The frame's recording replaced (or restored, with null) and both frames recorded anew.
		void Record(std::function<void(RenderContext&, GPUCommandBuffer&, uint32_t)> recorder)
		{
			// The context keeps the recorder, and whatever it captured, until the next call to
			// Record replaces it.
			context->framerecorder = std::move(recorder);
			context->InvalidateFrames();
			// Runs one frame per frame slot, so the slots are recorded again before a timed loop
			// begins and the loop does not pay for it.
			for (uint32_t frame = 0; frame < RenderContext::FRAMES; ++frame) Frame();
		}
	};

	LightShadowEngine& Engine()
	{
		// Left to the end of the process: the engine's managers outlive every static here.
		static LightShadowEngine* engine = new LightShadowEngine();
		return *engine;
	}

	std::vector<uint32_t> LightShadowSpirv(const std::string& name)
	{
		std::ifstream file(OrvexTest::TestPath("ORVEX_BENCH_SHADER_DIR") + "/" + name, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		// Rounds down to whole 32-bit words. A file that can't be opened gives an empty result,
		// which MakePipeline treats as failure.
		std::vector<uint32_t> words(bytes.size() / 4);
		std::memcpy(words.data(), bytes.data(), words.size() * 4);
		return words;
	}

	// One shadow map of the raw program: its view-projection, size, depth bias and image.
	struct LightShadowMap
	{
		Mat4 viewprojection;
		int32_t size = 0;
		// x is the constant part of the depth bias and y the part that grows with the slope.
		Vec2 bias;
		// Image and view stay null until LightShadowRaw creates them; it also destroys them, so
		// this struct owns nothing and can be copied.
		VkImage image = VK_NULL_HANDLE;
		VkImageView view = VK_NULL_HANDLE;
	};

	// The same maps on raw Vulkan: a device of its own, one depth image per map in the engine's
	// depth format, the cube's corners and the boxes' offsets and sizes as vertex streams, a
	// depth-only pipeline with the light's depth bias; per map one pass and one instanced draw,
	// then one barrier that lets shaders read every map, as the engine's frame ends its shadows.
	struct LightShadowRaw
	{
		VkInstance instance = VK_NULL_HANDLE;
		VkPhysicalDevice gpu = VK_NULL_HANDLE;
		VkDevice device = VK_NULL_HANDLE;
		VkQueue queue = VK_NULL_HANDLE;
		VkCommandPool pool = VK_NULL_HANDLE;
		VkCommandBuffer commands = VK_NULL_HANDLE;
		VkFence fence = VK_NULL_HANDLE;
		VkFormat format = VK_FORMAT_D32_SFLOAT;
		std::vector<LightShadowMap> maps;
		std::array<VkBuffer, 3> buffers{}; // corners, indices, instances
		// Holds the blocks handed out by Allocate, which the destructor frees together once the
		// buffers and images bound to them are gone.
		std::vector<VkDeviceMemory> memories;
		uint32_t indexcount = 0;
		uint32_t instancecount = 0;
		VkPipelineLayout layout = VK_NULL_HANDLE;
		VkPipeline pipeline = VK_NULL_HANDLE;
		bool ready = false;

		LightShadowRaw(std::vector<LightShadowMap> shadowmaps, VkFormat depthformat) : format(depthformat), maps(std::move(shadowmaps))
		{
			uint32_t family = 0;
			// Like the failures below, this returns normally with ready false. The object still
			// counts as constructed, so the destructor runs and releases whatever had been made so
			// far.
			if (!OrvexBench::CreateRawDevice(instance, gpu, device, queue, family)) return;

			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			LightShadowCube(vertices, indices);
			std::vector<float> corners;
			// Keeps only the positions, 12 bytes a vertex, as a depth pass has no use for the
			// rest.
			for (const GPUVertex& vertex : vertices) corners.insert(corners.end(), {vertex.position[0], vertex.position[1], vertex.position[2]});
			std::vector<float> instances;
			// Six floats a box, centre then size. The 37 boxes make 222 floats, and the division
			// below turns that back into 37 instances.
			for (const LightShadowBox& box : LightShadowBoxes()) instances.insert(instances.end(), {box.position.x, box.position.y, box.position.z, box.size.x, box.size.y, box.size.z});
			indexcount = uint32_t(indices.size());
			instancecount = uint32_t(instances.size() / 6);
			// Contents, usages and buffers are matched by index: corners, indices, instances.
			// Reordering one of them means reordering the others and the bindings in Record.
			const std::array<std::pair<const void*, size_t>, 3> contents = {std::pair<const void*, size_t>{corners.data(), corners.size() * 4},
				{indices.data(), indices.size() * 4}, {instances.data(), instances.size() * 4}};
			const std::array<VkBufferUsageFlags, 3> usages = {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT};
			for (size_t i = 0; i < buffers.size(); ++i)
			{
				VkBufferCreateInfo bufferinfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
				bufferinfo.size = contents[i].second;
				bufferinfo.usage = usages[i];
				if (vkCreateBuffer(device, &bufferinfo, nullptr, &buffers[i]) != VK_SUCCESS) return;
				VkMemoryRequirements requirements{};
				vkGetBufferMemoryRequirements(device, buffers[i], &requirements);
				// Host-coherent memory makes the copy below visible to the device without an
				// explicit flush.
				VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
				if (memory == VK_NULL_HANDLE) return;
				vkBindBufferMemory(device, buffers[i], memory, 0);
				void* mapped = nullptr;
				vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
				std::memcpy(mapped, contents[i].first, contents[i].second);
				vkUnmapMemory(device, memory);
			}

			for (LightShadowMap& map : maps)
			{
				VkImageCreateInfo imageinfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
				imageinfo.imageType = VK_IMAGE_TYPE_2D;
				imageinfo.format = format;
				imageinfo.extent = {uint32_t(map.size), uint32_t(map.size), 1};
				imageinfo.mipLevels = 1;
				imageinfo.arrayLayers = 1;
				imageinfo.samples = VK_SAMPLE_COUNT_1_BIT;
				// Drawn into as a depth attachment, moved to a shader-readable layout at the end
				// of the frame, and copied out by ReadMap; the three flags allow just these uses.
				imageinfo.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
				if (vkCreateImage(device, &imageinfo, nullptr, &map.image) != VK_SUCCESS) return;
				VkMemoryRequirements requirements{};
				vkGetImageMemoryRequirements(device, map.image, &requirements);
				VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
				if (memory == VK_NULL_HANDLE) return;
				vkBindImageMemory(device, map.image, memory, 0);
				VkImageViewCreateInfo viewinfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
				viewinfo.image = map.image;
				viewinfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
				viewinfo.format = format;
				viewinfo.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
				if (vkCreateImageView(device, &viewinfo, nullptr, &map.view) != VK_SUCCESS) return;
			}

			if (!MakePipeline()) return;
			VkCommandPoolCreateInfo poolinfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
			// Command buffers can only go to queues of the family their pool was made for, so this
			// is the family of the queue obtained above.
			poolinfo.queueFamilyIndex = family;
			if (vkCreateCommandPool(device, &poolinfo, nullptr, &pool) != VK_SUCCESS) return;
			VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
			allocation.commandPool = pool;
			allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
			allocation.commandBufferCount = 1;
			if (vkAllocateCommandBuffers(device, &allocation, &commands) != VK_SUCCESS) return;
			// Created unsignalled, as Frame submits with it straight away and resets it only after
			// waiting.
			VkFenceCreateInfo fenceinfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
			if (vkCreateFence(device, &fenceinfo, nullptr, &fence) != VK_SUCCESS) return;
			// Comes last because the recorded commands refer to the pipeline, buffers and image
			// views made above. They are recorded this once and reused by later calls to Frame.
			Record();
			ready = true;
		}

		~LightShadowRaw()
		{
			// Creation can stop between instance and device, in which case the instance is the
			// only thing to release.
			if (device == VK_NULL_HANDLE)
			{
				if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
				return;
			}
			// Nothing may be destroyed while the device still uses it.
			vkDeviceWaitIdle(device);
			if (fence != VK_NULL_HANDLE) vkDestroyFence(device, fence, nullptr);
			// Takes the command buffer allocated from it along, so that one needs no call of its
			// own.
			if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, pool, nullptr);
			if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
			if (layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, layout, nullptr);
			for (const LightShadowMap& map : maps)
			{
				if (map.view != VK_NULL_HANDLE) vkDestroyImageView(device, map.view, nullptr);
				if (map.image != VK_NULL_HANDLE) vkDestroyImage(device, map.image, nullptr);
			}
			for (VkBuffer buffer : buffers)
			{
				if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
			}
			// Follows the buffers and images, so no live resource loses the memory behind it.
			for (VkDeviceMemory memory : memories) vkFreeMemory(device, memory, nullptr);
			vkDestroyDevice(device, nullptr);
			vkDestroyInstance(instance, nullptr);
		}

		VkDeviceMemory Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted)
		{
			const VkDeviceMemory memory = OrvexBench::AllocateRawMemory(gpu, device, requirements, wanted);
			// Only successful allocations are noted; a null handle goes back to the caller, which
			// has to check for it.
			if (memory != VK_NULL_HANDLE) memories.push_back(memory);
			return memory;
		}

		bool MakePipeline()
		{
			// 64 bytes are the 16 floats of one 4 x 4 matrix, which Record pushes before the draw
			// of a map.
			const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, 64};
			VkPipelineLayoutCreateInfo layoutinfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
			layoutinfo.pushConstantRangeCount = 1;
			layoutinfo.pPushConstantRanges = &range;
			if (vkCreatePipelineLayout(device, &layoutinfo, nullptr, &layout) != VK_SUCCESS) return false;
			const std::vector<uint32_t> code = LightShadowSpirv("LightShadowDepth.vert.spv");
			if (code.empty()) return false;
			VkShaderModuleCreateInfo moduleinfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
			moduleinfo.codeSize = code.size() * 4;
			moduleinfo.pCode = code.data();
			VkShaderModule vertex = VK_NULL_HANDLE;
			if (vkCreateShaderModule(device, &moduleinfo, nullptr, &vertex) != VK_SUCCESS) return false;
			const VkPipelineShaderStageCreateInfo stage{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vertex, "main", nullptr};
			// Binding 0 moves on 12 bytes per vertex, binding 1 moves on 24 bytes per instance.
			// These strides have to match the float lists packed in the constructor.
			const std::array<VkVertexInputBindingDescription, 2> bindings = {
				VkVertexInputBindingDescription{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}, VkVertexInputBindingDescription{1, 24, VK_VERTEX_INPUT_RATE_INSTANCE}};
			// Location 0 is the cube corner, location 1 the box centre and location 2, starting 12
			// bytes into the instance, the box size.
			const std::array<VkVertexInputAttributeDescription, 3> attributes = {VkVertexInputAttributeDescription{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
				VkVertexInputAttributeDescription{1, 1, VK_FORMAT_R32G32B32_SFLOAT, 0}, VkVertexInputAttributeDescription{2, 1, VK_FORMAT_R32G32B32_SFLOAT, 12}};
			VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
			input.vertexBindingDescriptionCount = uint32_t(bindings.size());
			input.pVertexBindingDescriptions = bindings.data();
			input.vertexAttributeDescriptionCount = uint32_t(attributes.size());
			input.pVertexAttributeDescriptions = attributes.data();
			VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
			assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
			VkPipelineViewportStateCreateInfo viewportstate{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
			// Only the counts are fixed here. The values are dynamic, since maps of 512 and 2048
			// texels share this pipeline.
			viewportstate.viewportCount = 1;
			viewportstate.scissorCount = 1;
			const std::array<VkDynamicState, 3> dynamics = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_DEPTH_BIAS};
			VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
			dynamic.dynamicStateCount = uint32_t(dynamics.size());
			dynamic.pDynamicStates = dynamics.data();
			VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
			raster.polygonMode = VK_POLYGON_MODE_FILL;
			raster.cullMode = VK_CULL_MODE_BACK_BIT;
			raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
			// Switches the bias on; its amounts are set per map while recording, because they come
			// from the light.
			raster.depthBiasEnable = VK_TRUE;
			raster.lineWidth = 1.0f;
			VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
			multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
			VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
			depth.depthTestEnable = VK_TRUE;
			depth.depthWriteEnable = VK_TRUE;
			depth.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
			VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
			// The pipeline is made for dynamic rendering, without a render pass object, so the
			// attachment format has to be stated here and must equal that of the map images.
			VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
			rendering.depthAttachmentFormat = format;
			VkGraphicsPipelineCreateInfo pipelineinfo{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
			pipelineinfo.pNext = &rendering;
			pipelineinfo.stageCount = 1;
			pipelineinfo.pStages = &stage;
			pipelineinfo.pVertexInputState = &input;
			pipelineinfo.pInputAssemblyState = &assembly;
			pipelineinfo.pViewportState = &viewportstate;
			pipelineinfo.pRasterizationState = &raster;
			pipelineinfo.pMultisampleState = &multisample;
			pipelineinfo.pDepthStencilState = &depth;
			pipelineinfo.pColorBlendState = &blending;
			pipelineinfo.pDynamicState = &dynamic;
			pipelineinfo.layout = layout;
			const bool made = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineinfo, nullptr, &pipeline) == VK_SUCCESS;
			// The module is needed only while the pipeline is being created, so it goes whether or
			// not that succeeded.
			vkDestroyShaderModule(device, vertex, nullptr);
			return made;
		}

		void Record()
		{
			// No one-time flag, as the same commands are submitted again and again. Frame waits
			// for the fence before returning, so they are never submitted while still running.
			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(commands, &begin);
			// Depth can be written in the early or the late tests, so the barriers on either side
			// of the passes name both stages.
			constexpr VkPipelineStageFlags Tests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
			std::vector<VkImageMemoryBarrier> barriers;
			// Every map is cleared each frame: what it held before does not matter.
			for (const LightShadowMap& map : maps)
				barriers.push_back({VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
					VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, map.image,
					{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}});
			vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, Tests, 0, 0, nullptr, 0, nullptr, uint32_t(barriers.size()), barriers.data());
			vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
			// The corner stream becomes binding 0 and the box stream binding 1, as MakePipeline
			// declares them; the index buffer between them is bound separately.
			const std::array<VkBuffer, 2> streams = {buffers[0], buffers[2]};
			const std::array<VkDeviceSize, 2> offsets = {0, 0};
			vkCmdBindVertexBuffers(commands, 0, 2, streams.data(), offsets.data());
			vkCmdBindIndexBuffer(commands, buffers[1], 0, VK_INDEX_TYPE_UINT32);
			for (const LightShadowMap& map : maps)
			{
				VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
				depth.imageView = map.view;
				depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
				depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
				depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
				// Clears to the far plane, the value that LightShadowCovered takes as not covered.
				depth.clearValue.depthStencil = {1.0f, 0};
				VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
				rendering.renderArea = {{0, 0}, {uint32_t(map.size), uint32_t(map.size)}};
				rendering.layerCount = 1;
				rendering.pDepthAttachment = &depth;
				vkCmdBeginRendering(commands, &rendering);
				const VkViewport viewport{0.0f, 0.0f, float(map.size), float(map.size), 0.0f, 1.0f};
				const VkRect2D scissor{{0, 0}, {uint32_t(map.size), uint32_t(map.size)}};
				vkCmdSetViewport(commands, 0, 1, &viewport);
				vkCmdSetScissor(commands, 0, 1, &scissor);
				// The middle argument is the clamp, and 0 leaves the bias unlimited.
				vkCmdSetDepthBias(commands, map.bias.x, 0.0f, map.bias.y);
				// The engine's rows i, j, k, t are the columns of the shader's matrix.
				const std::array<Vec4, 4> rows = {map.viewprojection.i, map.viewprojection.j, map.viewprojection.k, map.viewprojection.t};
				std::array<float, 16> matrix{};
				for (size_t row = 0; row < 4; ++row)
				{
					// The four vectors are laid one after another: i fills elements 0 to 3 and t
					// fills 12 to 15.
					matrix[row * 4] = rows[row].x;
					matrix[row * 4 + 1] = rows[row].y;
					matrix[row * 4 + 2] = rows[row].z;
					matrix[row * 4 + 3] = rows[row].w;
				}
				vkCmdPushConstants(commands, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(matrix), matrix.data());
				// 36 indices for 37 instances draw 444 triangles into the map, without any culling
				// of boxes per light.
				vkCmdDrawIndexed(commands, indexcount, instancecount, 0, 0, 0);
				vkCmdEndRendering(commands);
			}
			barriers.clear();
			for (const LightShadowMap& map : maps)
				barriers.push_back({VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
					VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, map.image,
					{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}});
			// Makes the depth writes visible to fragment shaders and leaves the maps in the
			// read-only layout that ReadMap starts from.
			vkCmdPipelineBarrier(commands, Tests, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, uint32_t(barriers.size()), barriers.data());
			vkEndCommandBuffer(commands);
		}

		// A map's depth after a frame, through a host-visible buffer.
		std::vector<uint8_t> ReadMap(const LightShadowMap& map)
		{
			const VkDeviceSize size = VkDeviceSize(map.size) * VkDeviceSize(map.size) * 4;
			std::vector<uint8_t> bytes(size);
			VkBuffer target = VK_NULL_HANDLE;
			VkBufferCreateInfo bufferinfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
			bufferinfo.size = size;
			bufferinfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
			if (vkCreateBuffer(device, &bufferinfo, nullptr, &target) != VK_SUCCESS) return bytes;
			VkMemoryRequirements requirements{};
			vkGetBufferMemoryRequirements(device, target, &requirements);
			// The block joins the list that the destructor frees, so below only the buffer is
			// destroyed.
			VkDeviceMemory memory = Allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
			vkBindBufferMemory(device, target, memory, 0);
			VkCommandBuffer copy = VK_NULL_HANDLE;
			VkCommandBufferAllocateInfo allocation{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
			allocation.commandPool = pool;
			allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
			allocation.commandBufferCount = 1;
			vkAllocateCommandBuffers(device, &allocation, &copy);
			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(copy, &begin);
			// Expects the layout left by Record's closing barrier, so Frame must have run before
			// this. The map then stays a transfer source, which does no harm: the next frame
			// starts from the undefined layout and clears it.
			const VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT,
				VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, map.image,
				{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}};
			vkCmdPipelineBarrier(copy, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
			VkBufferImageCopy region{};
			region.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
			region.imageExtent = {uint32_t(map.size), uint32_t(map.size), 1};
			vkCmdCopyImageToBuffer(copy, map.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target, 1, &region);
			vkEndCommandBuffer(copy);
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &copy;
			vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
			vkQueueWaitIdle(queue);
			void* mapped = nullptr;
			if (vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS)
			{
				std::memcpy(bytes.data(), mapped, size);
				vkUnmapMemory(device, memory);
			}
			vkFreeCommandBuffers(device, pool, 1, &copy);
			vkDestroyBuffer(device, target, nullptr);
			return bytes;
		}

		void Frame()
		{
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &commands;
			vkQueueSubmit(queue, 1, &submit, fence);
			vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
			// A fence must be unsignalled when it is submitted, so it is reset here for the next
			// call.
			vkResetFences(device, 1, &fence);
		}
	};

	void LightShadowCounters(benchmark::State& state, const LightShadowEngine& engine)
	{
		// Both numbers come from the warm-up cycles in the constructor, not from the timed loop.
		state.counters["shadowMaps"] = double(engine.shadows);
		state.counters["coveredTexels"] = double(engine.covered);
	}

	// The whole frame: twelve shadow maps, the lit scene at 1280x720 and the present, the
	// recording reused while nothing changes.
	void EngineShadowedFrame(benchmark::State& state)
	{
		LightShadowEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		// Puts the engine's own recording back and records it before the loop, so the timed frames
		// only submit it.
		engine.Record(nullptr);
		for (auto _ : state) engine.Frame();
		LightShadowCounters(state, engine);
	}
	// The work is the device's (lavapipe's threads): real time, not this thread's.
	BENCHMARK(EngineShadowedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

	// The same frame recorded again every time, as after a new visibility list.
	void EngineShadowedFrameRecorded(benchmark::State& state)
	{
		LightShadowEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		engine.Record(nullptr);
		for (auto _ : state)
		{
			// Inside the loop on purpose: the difference to EngineShadowedFrame is the cost of
			// recording.
			engine.context->InvalidateFrames();
			engine.Frame();
		}
		LightShadowCounters(state, engine);
	}
	BENCHMARK(EngineShadowedFrameRecorded)->Unit(benchmark::kMillisecond)->UseRealTime();

	// Only the engine's shadow recording: the twelve passes and their closing barrier.
	void EngineShadowPasses(benchmark::State& state)
	{
		LightShadowEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		// The lambda holds its own reference to this list, so the list stays alive for as long as
		// the recorder is installed.
		const std::shared_ptr<Culling::VisibilityList> list = engine.context->visibility;
		engine.Record([list](RenderContext& context, GPUCommandBuffer& commands, uint32_t) { context.RecordShadows(commands, *list); });
		for (auto _ : state) engine.Frame();
		// Gives the next benchmark the normal frame and releases the list held by the recorder.
		engine.Record(nullptr);
		LightShadowCounters(state, engine);
	}
	BENCHMARK(EngineShadowPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

	// A frame recording nothing: the transfer submission, acquire, present copy and present that
	// every frame pays, to take from the frames above.
	void EngineEmptyFrame(benchmark::State& state)
	{
		LightShadowEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		// Replaces the recording with one that adds no commands, while Frame still submits,
		// presents and waits as before.
		engine.Record([](RenderContext&, GPUCommandBuffer&, uint32_t) {});
		for (auto _ : state) engine.Frame();
		engine.Record(nullptr);
	}
	BENCHMARK(EngineEmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

	void RawVulkanShadowPasses(benchmark::State& state)
	{
		LightShadowEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		// The engine's own view matrices, sizes and biases for the same maps.
		std::vector<LightShadowMap> maps;
		// The matrices are those the engine computed during its warm-up, spots first and then
		// cascades. The image handles are left out of the braces and start as null.
		for (const auto& light : engine.spots) maps.push_back({light->viewProjection[0], light->shadowMapSize.x, light->descriptor.shadowBias});
		for (const auto& light : engine.cascades) maps.push_back({light->viewProjection[0], light->shadowMapSize.x, light->descriptor.shadowBias});
		LightShadowRaw raw(std::move(maps), VkFormat(engine.manager->device->depthformat));
		if (!raw.ready) return state.SkipWithError("no raw Vulkan device");
		// One untimed frame fills the maps, so there is something to read back.
		raw.Frame();
		state.counters["shadowMaps"] = double(raw.maps.size());
		int64_t covered = 0;
		// Counted before the loop, so the copies stay out of the timing. The sum is meant to be
		// held against the engine's coveredTexels.
		for (const LightShadowMap& map : raw.maps) covered += LightShadowCovered(raw.ReadMap(map));
		state.counters["coveredTexels"] = double(covered);
		for (auto _ : state) raw.Frame();
	}
	BENCHMARK(RawVulkanShadowPasses)->Unit(benchmark::kMillisecond)->UseRealTime();
}
