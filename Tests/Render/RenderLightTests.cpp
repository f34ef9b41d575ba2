/*
 * Checks render lights at two levels: records, descriptors, ranges and projections without a
 * device, then shadow maps, probe cubes and shadow ids with one. The Light helper of either
 * fixture makes a light in the test's world, gives it a descriptor and runs a culling cycle, so
 * that the light's culling twin is up to date when the test begins. Ordinary shadow maps appear
 * when a visibility list names the light, which ListArrives imitates; static maps and probe cubes
 * are made directly by the calls that ask for them. Record fields are read by byte offset.
 */
#include "SceneFixture.h"

#include <cmath>
#include <cstring>
#include <set>

#include <Classes/Core/IDSystem.h>
#include <Classes/Rendering/Culling/CullingLight.h>
#include <Classes/Rendering/Render/RenderLight.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using RenderLightTestKinds = Core::LightDescriptor;

	// Offsets are in bytes while the record is an array of floats, so offset 712 reads element
	// 178.
	float RenderLightRecordFloat(const RenderLight& light, int32_t offset)
	{
		return light.record[size_t(offset / 4)];
	}

	int32_t RenderLightRecordInt(const RenderLight& light, int32_t offset)
	{
		return light.RecordWord(offset / 4);
	}

	// The cones pair serves two purposes: outer and inner angle in degrees for a spot, width and
	// height of the area for a box.
	Core::LightDescriptor RenderLightDescriptor(int32_t kind, const Vec2& range, const Vec2& cones = Vec2(45.0f, 35.0f))
	{
		Core::LightDescriptor d;
		d.kind = kind;
		d.range = range;
		d.coneAngles = cones;
		return d;
	}

	// The render-side light without a device: records, ranges and descriptors.
	class RenderLightTest : public RenderFixture
	{
	protected:
		std::shared_ptr<RenderLight> Light(int32_t kind, const Vec2& range, const Vec2& cones = Vec2(45.0f, 35.0f))
		{
			auto light = std::make_shared<RenderLight>();
			light->Initialize(world, kind);
			light->SetDescriptor(RenderLightDescriptor(kind, range, cones));
			// Changes reach the culling twin only when a culling cycle runs, so a test that reads
			// the twin after another change must call RunCulling again.
			RunCulling();
			return light;
		}
	};

	// With a device on lavapipe: shadow buffers, probe cubes and shadow ids.
	class RenderLightMapsTest : public SceneFixture
	{
	protected:
		// The renderer settings are shared by the whole process, so a test that switches
		// multipasscubemap must not leave its choice to the next one.
		bool savedmultiview = true;

		void SetUp() override
		{
			SceneFixture::SetUp();
			savedmultiview = Core::GetRendererSettings().multipasscubemap;
		}

		void TearDown() override
		{
			Core::GetRendererSettings().multipasscubemap = savedmultiview;
			SceneFixture::TearDown();
		}

		std::shared_ptr<RenderLight> Light(int32_t kind, int32_t size)
		{
			auto light = std::make_shared<RenderLight>();
			light->Initialize(world, kind);
			light->SetDescriptor(RenderLightDescriptor(kind, Vec2(0.1f, 10.0f)));
			// Sets the size only; the map itself waits until a list names the light.
			light->SetShadowMapSize(size);
			RunCulling();
			held.push_back(light);
			return light;
		}

		// What the render cycle does for the light when a list names it.
		void ListArrives(const std::shared_ptr<RenderLight>& light)
		{
			// The light's presence as a key is what counts here, so an empty camera list is
			// enough.
			Culling::VisibilityList list;
			list.cameraLists[light] = std::make_shared<Culling::CameraVisibilityList>();
			manager->PrepareListedViews(list);
		}
	};
}

TEST_F(RenderLightTest, ASpotRecordCarriesTheConesCosinesAndItsZoom)
{
	auto light = Light(RenderLightTestKinds::LIGHT_SPOT, Vec2(0.1f, 10.0f));
	// The outer angle is measured from the axis: 1 / tan(45 degrees) = 1.
	EXPECT_NEAR(light->zoom, 1.0f, 1e-6f);
	EXPECT_EQ(light->range, Vec2(0.1f, 10.0f));
	light->UpdateRecord();
	// The record holds cosines, not angles, so the wider outer cone has the smaller number: about
	// 0.707 at 712 against 0.819 for the inner cone at 716.
	EXPECT_NEAR(RenderLightRecordFloat(*light, 712), std::cos(45.0 * 3.14159265358979 / 180.0), 1e-6);
	EXPECT_NEAR(RenderLightRecordFloat(*light, 716), std::cos(35.0 * 3.14159265358979 / 180.0), 1e-6);
	EXPECT_NEAR(RenderLightRecordFloat(*light, 728), 1.0f, 1e-6f);
	EXPECT_EQ(RenderLightRecordFloat(*light, 704), 0.1f);
	EXPECT_EQ(RenderLightRecordFloat(*light, 708), 10.0f);
	EXPECT_EQ(RenderLightRecordInt(*light, 724), RenderLightTestKinds::LIGHT_SPOT);
	EXPECT_EQ(RenderLightRecordInt(*light, 732), 1);
	// One bit tells the kind and another the shadow mode. The 8 stays the same in the box and
	// probe records, while the kind bit changes to 128 and 256.
	EXPECT_EQ(RenderLightRecordInt(*light, 764), 32 | 8) << "spot, shadow mode 1";
	EXPECT_EQ(RenderLightRecordInt(*light, 736), -1) << "no shadow map yet";
	EXPECT_EQ(RenderLightRecordFloat(*light, 720), -1.0f);

	// A box light's zoom is its map's width; its record keeps the area as it is.
	auto box = Light(RenderLightTestKinds::LIGHT_BOX, Vec2(0.0f, 10.0f), Vec2(6.0f, 4.0f));
	// No size was set on this light, so 1024 is the map width a light starts with.
	EXPECT_EQ(box->zoom, 1024.0f);
	box->UpdateRecord();
	EXPECT_EQ(RenderLightRecordFloat(*box, 712), 6.0f);
	EXPECT_EQ(RenderLightRecordFloat(*box, 716), 4.0f);
	EXPECT_EQ(RenderLightRecordInt(*box, 764), 128 | 8);
}

TEST_F(RenderLightTest, DescriptorsNeverReplaceWhatTheRenderSideKeeps)
{
	auto light = Light(RenderLightTestKinds::LIGHT_POINT, Vec2(0.05f, 5.0f));
	auto kept = std::make_shared<Object>();
	// These four fields get values that differ from those of the incoming descriptor, so that any
	// overwriting would show.
	light->descriptor.shadowMapIndex = 7;
	light->descriptor.id = 3;
	light->descriptor.bounds = Aabb(Vec3(-1, -1, -1), Vec3(1, 1, 1));
	light->descriptor.renderResource = kept;
	Core::LightDescriptor d = RenderLightDescriptor(RenderLightTestKinds::LIGHT_POINT, Vec2(0.5f, 8.0f));
	d.shadowMapIndex = 1;
	d.id = 9;
	d.levelSetting = 2;
	light->SetDescriptor(d);
	EXPECT_EQ(light->descriptor.shadowMapIndex, 7);
	EXPECT_EQ(light->descriptor.id, 3);
	EXPECT_EQ(light->descriptor.bounds.max, Vec3(1, 1, 1));
	EXPECT_EQ(light->descriptor.renderResource, kept);
	EXPECT_EQ(light->descriptor.range, Vec2(0.5f, 8.0f));
	EXPECT_EQ(light->descriptor.levelSetting, 2);
	// The incoming descriptor names no owner; SetDescriptor puts the light itself there.
	EXPECT_EQ(light->descriptor.ownerLight.lock(), light);
	// descriptorCopies takes the incoming fields unfiltered, so its index is 1 while the light's
	// own descriptor keeps 7.
	EXPECT_EQ(light->descriptorCopies[0].shadowMapIndex, 1) << "the copy takes it whole";
	// The twin has the old range until this cycle delivers the new descriptor.
	RunCulling();
	const auto twin = std::static_pointer_cast<Culling::CullingLight>(light->cullingTwin);
	EXPECT_EQ(twin->descriptor.range, Vec2(0.5f, 8.0f));
	EXPECT_EQ(twin->descriptor.ownerLight.lock(), light);
}

TEST_F(RenderLightTest, AProbeRecordHoldsItsScaleAndItsParameterPairsTransposed)
{
	auto probe = Light(RenderLightTestKinds::LIGHT_PROBE, Vec2(0.1f, 5.01f));
	Core::LightDescriptor d = RenderLightDescriptor(RenderLightTestKinds::LIGHT_PROBE, Vec2(0.1f, 5.01f));
	// The parameters form the pairs (1, 2), (3, 4) and (5, 6). The record stores the three first
	// members together from byte 1344 and the three second members from 1360, so the rows start 16
	// bytes apart.
	for (int32_t i = 0; i < 6; ++i) d.probeParams[i] = float(i + 1);
	probe->SetDescriptor(d);
	// Written straight into renderMatrix, which UpdateRecord reads, so no interpolation is needed
	// first.
	probe->renderMatrix = Mat4(Vec3(1, 2, 3), Quat(), Vec3(2, 3, 4));
	probe->UpdateRecord();
	// The last float read below starts at byte 1368 and ends at 1372.
	ASSERT_GE(probe->record.size() * 4, size_t(1372));
	EXPECT_EQ(probe->recordBlocks * RenderNode::BLOCKBYTES, int32_t(probe->record.size() * 4)) << "the record fills the blocks it holds";
	const float firsts[3] = {RenderLightRecordFloat(*probe, 1344), RenderLightRecordFloat(*probe, 1348), RenderLightRecordFloat(*probe, 1352)};
	const float seconds[3] = {RenderLightRecordFloat(*probe, 1360), RenderLightRecordFloat(*probe, 1364), RenderLightRecordFloat(*probe, 1368)};
	EXPECT_EQ(firsts[0], 1.0f);
	EXPECT_EQ(firsts[1], 3.0f);
	EXPECT_EQ(firsts[2], 5.0f);
	EXPECT_EQ(seconds[0], 2.0f);
	EXPECT_EQ(seconds[1], 4.0f);
	EXPECT_EQ(seconds[2], 6.0f);
	// A probe reuses fields that mean something else for a spot: scale x and y sit where the
	// cosines were, and scale z at 704 in place of the near range.
	EXPECT_NEAR(RenderLightRecordFloat(*probe, 712), 2.0f, 1e-5f);
	EXPECT_NEAR(RenderLightRecordFloat(*probe, 716), 3.0f, 1e-5f);
	EXPECT_NEAR(RenderLightRecordFloat(*probe, 704), 4.0f, 1e-5f);
	EXPECT_EQ(RenderLightRecordInt(*probe, 764), 256 | 8);
	// The cast to unsigned lets the top bit be tested without regard to the sign.
	EXPECT_NE(uint32_t(RenderLightRecordInt(*probe, 60)) & 0x80000000u, 0u);
	EXPECT_EQ(probe->clearColor, Vec4(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(RenderLightTest, RecordSizesFollowTheKind)
{
	// Blocks are 64 bytes. A probe needs more than a point light because its parameters reach byte
	// 1372: 19 blocks end at 1216, 24 at 1536.
	const std::pair<int32_t, int32_t> cases[] = {{RenderLightTestKinds::LIGHT_SPOT, 15}, {RenderLightTestKinds::LIGHT_BOX, 15}, {RenderLightTestKinds::LIGHT_POINT, 19}, {RenderLightTestKinds::LIGHT_PROBE, 24},
		{RenderLightTestKinds::LIGHT_DIRECTIONAL, 17}};
	// Holds every block index handed out so far; insert reports false for an index that is already
	// there, which is how an overlap shows.
	std::set<int32_t> taken;
	for (const auto& [kind, blocks] : cases)
	{
		auto light = Light(kind, Vec2(0.1f, 5.0f));
		EXPECT_EQ(light->recordBlocks, blocks) << kind;
		light->UpdateRecord();
		EXPECT_EQ(light->record.size(), size_t(blocks * RenderNode::RECORDFLOATS)) << "the camera part stays inside the light's blocks";
		// Neighbours' runs never overlap.
		for (int32_t i = 0; i < blocks; ++i) EXPECT_TRUE(taken.insert(light->instanceIndex + i).second);
	}
}

TEST_F(RenderLightTest, LightsReachWhatTheirVolumeHolds)
{
	auto point = Light(RenderLightTestKinds::LIGHT_POINT, Vec2(0.05f, 5.0f));
	point->renderMatrix = At(Vec3(1, 0, 0));
	// The light sits at x = 1 and reaches 5, so x = 6 is exactly on the edge and still counts. A
	// sphere of radius 1 centred at x = 7 touches the same point.
	EXPECT_TRUE(point->IsInRange(Vec3(6, 0, 0), 0.0f));
	EXPECT_FALSE(point->IsInRange(Vec3(6.01f, 0, 0), 0.0f));
	EXPECT_TRUE(point->IsInRange(Vec3(7, 0, 0), 1.0f));

	auto spot = Light(RenderLightTestKinds::LIGHT_SPOT, Vec2(0.1f, 10.0f));
	EXPECT_TRUE(spot->IsInRange(Vec3(0, 0, 5), 0.0f));
	// At depth 5 a 45 degree cone is 5 wide to each side, so 4.9 is inside and 5.2 outside.
	EXPECT_TRUE(spot->IsInRange(Vec3(4.9f, 0, 5), 0.0f));
	EXPECT_FALSE(spot->IsInRange(Vec3(5.2f, 0, 5), 0.0f));
	// This sphere ends at z = -0.25, still behind the light; the next one starts at z = 10.5, past
	// the range of 10.
	EXPECT_FALSE(spot->IsInRange(Vec3(0, 0, -0.5f), 0.25f));
	EXPECT_FALSE(spot->IsInRange(Vec3(0, 0, 11), 0.5f));

	auto sun = Light(RenderLightTestKinds::LIGHT_DIRECTIONAL, Vec2(-500.0f, 500.0f));
	// Even a sphere of radius 1000 around the origin is refused: a directional light never answers
	// true by range here.
	EXPECT_FALSE(sun->IsInRange(Vec3(0, 0, 0), 1000.0f));
}

TEST_F(RenderLightTest, CubeFacesEachSeeOneAxisAndSpotsLookDownTheirs)
{
	auto point = Light(RenderLightTestKinds::LIGHT_POINT, Vec2(0.05f, 5.0f));
	// Set directly because there is no device to make a map; the projection needs only the size.
	point->shadowMapSize = iVec2(64, 64);
	point->renderMatrix = At(Vec3(10, 0, 0));
	point->UpdateProjection(nullptr);
	const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
	std::set<int32_t> seen;
	for (const Vec3& axis : axes)
	{
		// The light stands at x = 10, so the probe points are taken relative to it; a projection
		// that ignored its position would fail.
		const Vec3 p = Vec3(10, 0, 0) + axis * 2.0f;
		int32_t count = 0;
		for (int32_t face = 0; face < 6; ++face)
		{
			const Mat4& m = point->viewProjection[size_t(face)];
			const Vec4 clip = m.i * p.x + m.j * p.y + m.k * p.z + m.t;
			// Clip space here follows Vulkan: x and y run from -w to w, but depth from 0 to w. The
			// test on w rejects points behind the face.
			const bool inside = clip.w > 0 && std::fabs(clip.x) <= clip.w && std::fabs(clip.y) <= clip.w && clip.z >= 0 && clip.z <= clip.w;
			if (!inside) continue;
			++count;
			seen.insert(face);
			// A point on the axis must land in the middle of its face, not merely somewhere inside
			// it.
			EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-4f);
			EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-4f);
		}
		EXPECT_EQ(count, 1) << axis.x << " " << axis.y << " " << axis.z;
	}
	// Each axis was seen by exactly one face; six different faces in the set mean that no face
	// served two axes.
	EXPECT_EQ(seen.size(), 6u);

	// This light has no matrix set, so it looks down +z from the origin.
	auto spot = Light(RenderLightTestKinds::LIGHT_SPOT, Vec2(0.1f, 10.0f));
	spot->shadowMapSize = iVec2(64, 64);
	spot->UpdateProjection(nullptr);
	const Mat4& m = spot->viewProjection[0];
	auto project = [&](const Vec3& p) {
		const Vec4 clip = m.i * p.x + m.j * p.y + m.k * p.z + m.t;
		return Vec3(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
	};
	EXPECT_NEAR(project(Vec3(0, 0, 5)).x, 0.0f, 1e-5f);
	EXPECT_NEAR(project(Vec3(5, 0, 5)).x, 1.0f, 1e-4f) << "45 degrees reach the map's edge";
	// Depth is not reversed: the near distance 0.1 maps to 0 and the far distance 10 to 1.
	EXPECT_NEAR(project(Vec3(0, 0, 10)).z, 1.0f, 1e-4f);
	EXPECT_NEAR(project(Vec3(0, 0, 0.1f)).z, 0.0f, 1e-4f);
}

TEST_F(RenderLightMapsTest, ASpotGetsOneDepthLayerRemadeAtEachNewSize)
{
	auto light = Light(RenderLightTestKinds::LIGHT_SPOT, 1024);
	ListArrives(light);
	const auto first = light->shadowBuffers[0];
	ASSERT_NE(first, nullptr);
	ASSERT_NE(first->depthtexture, nullptr);
	EXPECT_EQ(first->depthtexture->size.x, 1024);
	EXPECT_EQ(first->depthtexture->size.y, 1024);
	EXPECT_EQ(first->depthtexture->layers, 1);
	EXPECT_TRUE(first->depthtexture->shadow);
	// A spot's shadow buffer holds depth alone.
	EXPECT_EQ(first->GetColorAttachmentCount(), 0);
	EXPECT_EQ(light->renderTarget, first);
	// The shadow id is handed out along with the map; -1 means the light has none.
	EXPECT_NE(light->descriptor.shadowMapIndex, -1);
	light->UpdateRecord();
	// With a map present, the field that was -1 carries the slot of the depth texture.
	EXPECT_EQ(RenderLightRecordInt(*light, 736), first->depthtexture->core->slot);

	// The same width, whatever the height, changes nothing.
	light->shadowMapSize.y = 100;
	light->SetShadowMapSize(1024);
	EXPECT_EQ(light->shadowBuffers[0], first);
	light->shadowMapSize.y = 1024;

	light->SetShadowMapSize(2048);
	// A new width drops the old map at once, but its replacement is made only when the next list
	// arrives. In between the light has neither buffer nor render target.
	EXPECT_EQ(light->shadowBuffers[0], nullptr);
	EXPECT_EQ(light->renderTarget, nullptr);
	ListArrives(light);
	ASSERT_NE(light->shadowBuffers[0], nullptr);
	EXPECT_EQ(light->shadowBuffers[0]->depthtexture->size.x, 2048);

	// A size that differs from the buffer's when a list arrives makes the maps again.
	light->shadowMapSize = iVec2(512, 512);
	// The size was assigned without SetShadowMapSize, so the 2048 buffer is still in place and the
	// comparison on arrival has to notice the difference.
	ListArrives(light);
	EXPECT_EQ(light->shadowBuffers[0]->size, iVec2(512, 512));
	EXPECT_NE(Device().shadowfilltextures[std::make_pair(512, 512)], nullptr);
}

TEST_F(RenderLightMapsTest, PointLightsDrawOneSixViewBufferOrSixFacesOfOneCube)
{
	auto multiview = Light(RenderLightTestKinds::LIGHT_POINT, 64);
	// The setting is read when the maps are made, not when the light is, so it can be chosen after
	// Light as long as it comes before ListArrives.
	Core::GetRendererSettings().multipasscubemap = true;
	ListArrives(multiview);
	ASSERT_NE(multiview->shadowBuffers[0], nullptr);
	EXPECT_EQ(multiview->shadowBuffers[0]->depthtexture->layers, 6);
	// One buffer covers all six layers, so the other entries stay empty.
	EXPECT_EQ(multiview->shadowBuffers[1], nullptr);

	auto faces = Light(RenderLightTestKinds::LIGHT_POINT, 64);
	Core::GetRendererSettings().multipasscubemap = false;
	ListArrives(faces);
	// The null check lets a missing buffer fail the assertion below instead of crashing the test.
	const auto cube = faces->shadowBuffers[0] ? faces->shadowBuffers[0]->depthtexture : nullptr;
	ASSERT_NE(cube, nullptr);
	EXPECT_EQ(cube->layers, 6);
	for (int32_t face = 0; face < 6; ++face)
	{
		ASSERT_NE(faces->shadowBuffers[size_t(face)], nullptr) << face;
		EXPECT_EQ(faces->shadowBuffers[size_t(face)]->depthtexture, cube);
		// The six buffers share one depth texture and differ in the face they draw to, which
		// subviewindex selects.
		EXPECT_EQ(faces->shadowBuffers[size_t(face)]->subviewindex, face);
	}
	EXPECT_EQ(faces->ShadowTexture(), cube);
}

TEST_F(RenderLightMapsTest, AStaticPointLightWithoutMultiviewSharesOneCubeAcrossSixStaticBuffers)
{
	Core::GetRendererSettings().multipasscubemap = false;
	auto light = Light(RenderLightTestKinds::LIGHT_POINT, 64);
	// Static maps are made inside this call; no list has to arrive first.
	light->SetStatic(true);
	EXPECT_TRUE(light->usesStaticShadows);
	const auto cube = light->staticShadowBuffers[0] ? light->staticShadowBuffers[0]->depthtexture : nullptr;
	ASSERT_NE(cube, nullptr);
	EXPECT_EQ(cube->type, TEXTURE_CUBE);
	EXPECT_EQ(cube->layers, 6);
	for (int32_t face = 0; face < 6; ++face)
	{
		ASSERT_NE(light->staticShadowBuffers[size_t(face)], nullptr);
		EXPECT_EQ(light->staticShadowBuffers[size_t(face)]->depthtexture, cube);
		EXPECT_EQ(light->staticShadowBuffers[size_t(face)]->subviewindex, face);
	}
	// Already static: nothing is made again.
	light->SetStatic(true);
	EXPECT_EQ(light->staticShadowBuffers[0]->depthtexture, cube);

	// A light that casts no shadows keeps no static maps.
	auto dark = Light(RenderLightTestKinds::LIGHT_SPOT, 64);
	// Shadows go off before the light turns static, so SetStatic must find nothing to make.
	dark->SetCastShadows(false);
	dark->SetStatic(true);
	EXPECT_FALSE(dark->usesStaticShadows);
	EXPECT_EQ(dark->staticShadowBuffers[0], nullptr);
}

TEST_F(RenderLightMapsTest, AProbeCaptureMakesAFullChainAndAHalfSizeCubeAndStopsShadowRequests)
{
	auto probe = Light(RenderLightTestKinds::LIGHT_PROBE, 256);
	auto capture = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(capture->Initialize(TEXTURE_CUBE, RenderCamera::FORMAT_RGBA16_FLOAT, 256, 256, 1, 0, true, 6, 0x1F, 1, 0));
	probe->SetProbeTexture(capture, 0);
	ASSERT_NE(probe->probeSpecularCube, nullptr);
	ASSERT_NE(probe->probeDiffuseCube, nullptr);
	EXPECT_EQ(probe->probeSpecularCube->size.x, 256);
	// A full chain from 256 halves down to 1: 256, 128, 64, 32, 16, 8, 4, 2, 1, which is nine
	// levels.
	EXPECT_EQ(probe->probeSpecularCube->miplevels, 9);
	EXPECT_EQ(probe->probeDiffuseCube->size.x, 128);
	EXPECT_EQ(probe->probeDiffuseCube->miplevels, 1);
	// The capture is drawn into directly: it becomes the colour attachment of the probe's first
	// shadow buffer.
	EXPECT_EQ(probe->shadowBuffers[0]->colortextures[0], capture);
	EXPECT_EQ(probe->renderTarget, probe->shadowBuffers[0]);
	EXPECT_TRUE(probe->probeCaptured);
	ASSERT_EQ(world->probes.size(), 1u);
	// The world keeps only a weak reference, so being listed there does not keep a probe alive.
	EXPECT_EQ(world->probes[0].lock(), probe);

	const auto twin = std::static_pointer_cast<Culling::CullingLight>(probe->cullingTwin);
	// Cleared by hand so that a true value afterwards can only come from the InvalidateShadow
	// below.
	twin->shadowRequested = false;
	probe->InvalidateShadow();
	RunCulling();
	EXPECT_FALSE(twin->shadowRequested);

	// The same steps on a spot do raise the flag, which shows that the probe's false comes from
	// its capture and not from a request that was never delivered.
	auto spot = Light(RenderLightTestKinds::LIGHT_SPOT, 64);
	const auto spottwin = std::static_pointer_cast<Culling::CullingLight>(spot->cullingTwin);
	spottwin->shadowRequested = false;
	spot->InvalidateShadow();
	RunCulling();
	EXPECT_TRUE(spottwin->shadowRequested);
}

TEST_F(RenderLightMapsTest, TurningShadowsOffFreesTheShadowIdOnce)
{
	auto first = Light(RenderLightTestKinds::LIGHT_SPOT, 64);
	auto second = Light(RenderLightTestKinds::LIGHT_SPOT, 64);
	ListArrives(first);
	ListArrives(second);
	// Copied now, because turning shadows off resets the light's own index to -1.
	const int32_t id = first->descriptor.shadowMapIndex;
	ASSERT_NE(id, -1);
	ASSERT_NE(second->descriptor.shadowMapIndex, -1);
	EXPECT_NE(second->descriptor.shadowMapIndex, id);

	first->SetCastShadows(false);
	EXPECT_EQ(first->descriptor.shadowMapIndex, -1);
	// Repeating the call, and going off again after an on with no list between, must not return
	// the id a second time: the pool would then hand the same id to two lights.
	first->SetCastShadows(false);
	first->SetCastShadows(true);
	first->SetCastShadows(false);
	// Freed once: the id comes back to one taker only.
	EXPECT_EQ(world->shadowIds->AllocateIDs(1), id);
	EXPECT_NE(world->shadowIds->AllocateIDs(1), id);
}
