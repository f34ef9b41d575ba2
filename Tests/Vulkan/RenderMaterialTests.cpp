/*
 * Checks how materials turn their settings and textures into 544-byte records in a shared material
 * buffer, and into descriptor sets on the fallback path. Setters change a render material and put
 * it in the manager's pending set; UpdatePendingMaterials then writes the record to the buffer's
 * host copy and notes a dirty range, which the tests read back by byte offset. Changes made on
 * assets take one step more: they wait until Submit applies them to the render twin, so Submit has
 * to come before the update. One fixture lends its manager to the engine for the asset tests, the
 * other draws frames on a device with a lowered sampler limit.
 */
#include "TextureFixture.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>

#include <Classes/Assets/Material.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Core/IDSystem.h>
#include <Classes/Files/LoadFlags.h>
#include <Classes/Pixmap/Pixmap.h>
#include <Classes/Rendering/Culling/CullingMaterial.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Vulkan/DescriptorSet.h>
#include <Classes/Rendering/Vulkan/GPUDeviceSelection.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

#include "../Loaders/TextureTestSupport.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Render materials on a started device; the fixture's manager stands in as the engine's and
	// runs what the assets post on this thread when asked.
	class RenderMaterialTest : public TextureFixture
	{
	protected:
		// The engine's previous manager, held here while the fixture's own takes its place and put
		// back in TearDown.
		std::shared_ptr<RenderingThreadManager> saved;

		void SetUp() override
		{
			TextureFixture::SetUp();
			// A failed ASSERT in the base SetUp returns from that function alone, so the failure
			// has to be asked for here before manager is used.
			if (HasFatalFailure()) return;
			manager->singlethreaded = true;
			saved = GetGameEngine()->renderingmanager;
			GetGameEngine()->renderingmanager = manager;
		}

		void TearDown() override
		{
			// Material assets keep the engine's default family alive; it and its twin's
			// pipelines go while the device exists.
			ClearKeepAlive();
			// TearDown runs even when SetUp failed, hence the null checks. Submit comes before the
			// clear so that a material queued by the posted work is dropped too, and both come
			// before the base class takes the device down.
			if (manager) manager->Submit();
			if (manager) manager->pendingmaterials.clear();
			GetGameEngine()->renderingmanager = saved;
			TextureFixture::TearDown();
		}

		// The material comes back already queued for upload; tests that count uploads clear or
		// replace the pending set first.
		std::shared_ptr<RenderMaterial> Made()
		{
			auto material = std::make_shared<RenderMaterial>(manager);
			material->Initialize();
			return material;
		}

		std::shared_ptr<RenderTexture> Image(int32_t format, int32_t side)
		{
			auto texture = Texture();
			// EXPECT rather than ASSERT, because ASSERT returns without a value and so works only
			// in void functions. No pixels are set: the record tests need just the slot, format
			// and size.
			EXPECT_TRUE(texture->Initialize(TEXTURE_2D, format, side, side, 1, 0, false, 1, 0, 1));
			return texture;
		}

		// The bytes of a material's record in the material buffer's host copy.
		std::vector<uint8_t> Uploaded(const RenderMaterial& material)
		{
			const auto& buffer = device->buffers[RenderMaterial::MATERIALBUFFER];
			// Records lie back to back, indexed by ID: ID 7 starts at 7 * 544 = 3808. The ID is
			// widened to 64 bits before the multiplication.
			const uint64_t offset = uint64_t(material.materialid) * 544;
			EXPECT_LE(offset + 544, buffer->GetSize());
			const auto* bytes = static_cast<const uint8_t*>(buffer->cpucopy->GetData()) + offset;
			return std::vector<uint8_t>(bytes, bytes + 544);
		}

		static float FloatAt(const std::vector<uint8_t>& record, std::size_t offset)
		{
			float value = 0;
			// Copied rather than cast, since a byte vector holds no float object to point at.
			std::memcpy(&value, record.data() + offset, 4);
			return value;
		}

		static int32_t IntAt(const std::vector<uint8_t>& record, std::size_t offset)
		{
			int32_t value = 0;
			std::memcpy(&value, record.data() + offset, 4);
			return value;
		}
	};

	// Writes the floats one after another from a byte offset: {1.5f, 0.1f} at 112 fills 112 and
	// 116. The caller keeps the range inside the record, as nothing is checked here.
	void RenderMaterialPut(std::vector<uint8_t>& record, std::size_t offset, std::initializer_list<float> values)
	{
		for (float value : values)
		{
			std::memcpy(record.data() + offset, &value, 4);
			offset += 4;
		}
	}
}

TEST_F(RenderMaterialTest, ANewMaterialUploadsTheDefaultRecordOnce)
{
	auto material = Made();
	EXPECT_GT(material->materialid, 0);
	EXPECT_EQ(manager->pendingmaterials.count(material), 1u);
	const auto& buffer = device->buffers[RenderMaterial::MATERIALBUFFER];
	// Emptied so that the ranges counted below come from this test's updates alone.
	buffer->dirtyranges.clear();
	manager->UpdatePendingMaterials();
	EXPECT_TRUE(manager->pendingmaterials.empty());

	// Written out by offset, as the shaders read it.
	std::vector<uint8_t> golden(544, 0);
	RenderMaterialPut(golden, 0, {1, 1, 1, 1});
	RenderMaterialPut(golden, 32, {1, 1, 1, 1});
	// Six floats, at 84 to 104. Roughness is the 1 at 84 and displacement scale the 0.1 at 88;
	// metalness at 80 keeps the zero fill.
	RenderMaterialPut(golden, 84, {1, 0.1f, 1, 1, 1, 1});
	RenderMaterialPut(golden, 112, {1.5f, 0.1f});
	// Four 0xFF bytes read as the integer -1, the index of a slot without a texture. The 32
	// indices run from 128 to 256, where the 16 transforms of 16 bytes begin and run on to 512.
	for (std::size_t slot = 0; slot < 32; ++slot) std::memset(golden.data() + 128 + slot * 4, 0xFF, 4);
	for (std::size_t slot = 0; slot < 16; ++slot) RenderMaterialPut(golden, 256 + slot * 16, {1, 1, 0, 0});
	EXPECT_EQ(Uploaded(*material), golden);
	ASSERT_EQ(buffer->dirtyranges.size(), 1u);
	EXPECT_EQ(buffer->dirtyranges[0].destination, uint64_t(material->materialid) * 544);
	EXPECT_EQ(buffer->dirtyranges[0].count, 544u);

	// However many setters run between two lists, the material is uploaded once.
	material->SetColor(Vec4(0.5f));
	material->SetEmission(0, 1, 0);
	// Both values lie outside 0 to 1 on purpose, to show the clamping: 2 is uploaded as 1 and -1
	// as 0.
	material->metalness = 2;
	material->roughness = -1;
	material->SetRefractionIndex(1.0f);
	material->SetExtraVector(1, 2, 3, 4);
	material->SetDisplacementScale(0.5f);
	manager->UpdatePendingMaterials();
	// The ranges were not cleared in between, so two means one from the default upload and one for
	// all the setters together.
	ASSERT_EQ(buffer->dirtyranges.size(), 2u);
	const auto record = Uploaded(*material);
	EXPECT_EQ(FloatAt(record, 0), 0.5f);
	EXPECT_EQ(FloatAt(record, 20), 1.0f);
	// Metalness and roughness are clamped into the record, not in the material.
	EXPECT_EQ(FloatAt(record, 80), 1.0f);
	EXPECT_EQ(FloatAt(record, 84), 0.0f);
	EXPECT_EQ(FloatAt(record, 88), 0.5f);
	EXPECT_EQ(FloatAt(record, 112), 1.0f);
	// The extra vector starts at 512, right after the transforms, so its fourth component is at
	// 524.
	EXPECT_EQ(FloatAt(record, 524), 4.0f);
	EXPECT_EQ(material->metalness, 2.0f);
}

TEST_F(RenderMaterialTest, ALaterIdGrowsTheMaterialBuffer)
{
	// Room for two records, 2 * 544 = 1088, so that ID 7 lies well past the end.
	auto small = std::make_shared<GPUBuffer>(device, true);
	ASSERT_TRUE(small->Initialize(1088, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, GPUMemoryAllocator::GPU_ONLY));
	device->buffers[RenderMaterial::MATERIALBUFFER] = small;
	std::vector<std::shared_ptr<RenderMaterial>> materials;
	while (materials.empty() || materials.back()->materialid < 7) materials.push_back(Made());
	ASSERT_EQ(materials.back()->materialid, 7);
	small->dirtyranges.clear();
	// Replaces the whole set, so the update handles the material with ID 7 alone and must leave
	// exactly one dirty range.
	manager->pendingmaterials = {materials.back()};
	manager->UpdatePendingMaterials();
	// Record 7 ends at 3808 + 544 = 4352, or eight records. The size is read through the same
	// object, so the buffer grew in place and the device's pointer to it stays good.
	EXPECT_EQ(small->GetSize(), 4352u);
	ASSERT_EQ(small->dirtyranges.size(), 1u);
	EXPECT_EQ(small->dirtyranges[0].destination, 3808u);

	// A material that goes gives its ID back for the next one.
	const int32_t id = materials[2]->materialid;
	// The vector must hold the last reference for the ID to come free. The earlier assignment to
	// the pending set had already dropped the one queued there.
	materials.erase(materials.begin() + 2);
	manager->pendingmaterials.clear();
	EXPECT_EQ(Made()->materialid, id);
}

TEST_F(RenderMaterialTest, TexturesGiveIndicesFlagsAndSize)
{
	auto material = Made();
	auto bc5 = Image(VK_FORMAT_BC5_UNORM_BLOCK, 8);
	auto rgba = Image(VK_FORMAT_R8G8B8A8_UNORM, 16);
	auto twochannel = Image(VK_FORMAT_R8G8_UNORM, 4);

	material->SetTexture(bc5, 1);
	material->SetTexture(rgba, 4);
	material->SetTexture(rgba, 9);
	// One past the last slot: 128 + 32 * 4 = 256 is already the first transform.
	material->SetTexture(rgba, 32);
	manager->UpdatePendingMaterials();
	auto record = Uploaded(*material);
	// Bit 4 is set here and in the third record, where slot 1 holds a two-channel texture and slot
	// 4 is filled. It is missing from the second, where slot 1 holds an RGBA texture and slot 4 is
	// empty. Bit 2 shows up once the material is transparent.
	EXPECT_EQ(IntAt(record, 28), 4);
	EXPECT_EQ(IntAt(record, 128 + 1 * 4), bc5->core->slot);
	EXPECT_EQ(IntAt(record, 128 + 4 * 4), rgba->core->slot);
	EXPECT_EQ(IntAt(record, 128 + 9 * 4), rgba->core->slot);
	EXPECT_EQ(IntAt(record, 128 + 0 * 4), -1);
	// Without an explicit emission the emission texture lights the material.
	EXPECT_EQ(FloatAt(record, 16), 1.0f);
	// The lowest bound slot gives the size.
	EXPECT_EQ(IntAt(record, 528), 8);
	EXPECT_EQ(IntAt(record, 532), 8);

	material->SetTexture(rgba, 1);
	material->SetTexture(nullptr, 4);
	material->SetTransparent(true);
	manager->UpdatePendingMaterials();
	record = Uploaded(*material);
	EXPECT_EQ(IntAt(record, 28), 2);
	// The 1.0 above came from the texture in slot 4 and was not stored as the material's emission,
	// so it goes when that slot is emptied.
	EXPECT_EQ(FloatAt(record, 16), 0.0f);
	EXPECT_EQ(IntAt(record, 528), 16);
	material->SetTexture(twochannel, 1);
	material->SetEmission(0.25f, 0, 0);
	material->SetTexture(rgba, 4);
	manager->UpdatePendingMaterials();
	record = Uploaded(*material);
	EXPECT_EQ(IntAt(record, 28), 2 | 4);
	// An emission set explicitly wins over the texture's default of 1, even though slot 4 is
	// filled again.
	EXPECT_EQ(FloatAt(record, 16), 0.25f);

	// Without bindless arrays a slot's index is the slot itself.
	device->fullpath = false;
	// Changing the device does not queue the material, so it is marked by hand to have its record
	// built again.
	material->MarkDirty();
	manager->UpdatePendingMaterials();
	record = Uploaded(*material);
	EXPECT_EQ(IntAt(record, 128 + 1 * 4), 1);
	EXPECT_EQ(IntAt(record, 128 + 9 * 4), 9);
	EXPECT_EQ(IntAt(record, 128 + 2 * 4), -1);
	device->fullpath = true;
}

TEST_F(RenderMaterialTest, PipelineKeyAndTheCullingTwin)
{
	auto material = Made();
	auto& settings = material->pipelinesettings;
	auto culling = material->cullingmaterial;
	// Depth writes need the depth test. What SetDepthWrite asks for is remembered while the test
	// is off and takes effect when it comes back: true asked for with the test off shows up once
	// it is on, and false survives turning the test off and on.
	material->SetDepthTest(false);
	EXPECT_FALSE(settings.depthWrite);
	material->SetDepthWrite(true);
	EXPECT_FALSE(settings.depthWrite);
	material->SetDepthTest(true);
	EXPECT_TRUE(settings.depthWrite);
	material->SetDepthWrite(false);
	material->SetDepthTest(false);
	material->SetDepthTest(true);
	EXPECT_FALSE(settings.depthWrite);
	// The culling twin keeps settings of its own, so a setter has to change both copies.
	EXPECT_FALSE(culling->settings.depthWrite);

	material->SetTransparent(true);
	EXPECT_TRUE(settings.transparent);
	EXPECT_TRUE(culling->depthSorted);
	material->SetCastShadows(false);
	EXPECT_FALSE(culling->castShadows);
	material->SetTessellation(true);
	material->SetCullBackFaces(false);
	material->SetAlphaCutoff(0.5f);
	EXPECT_TRUE(culling->settings.tessellation);
	EXPECT_FALSE(culling->settings.cullBackFaces);
	EXPECT_EQ(culling->settings.cutoff, 0.5f);
	EXPECT_TRUE(material->IsRefractive());
	// An index of 1 bends no light, so the material stops counting as refractive; until here it
	// had the default of 1.5.
	material->SetRefractionIndex(1.0f);
	EXPECT_FALSE(material->IsRefractive());

	// Changes that change nothing queue no upload.
	manager->UpdatePendingMaterials();
	const GPUMaterial before = material->record;
	// Transforms exist for slots 0 to 15, so 16 and -1 are ignored, and 0.1 is the displacement
	// scale the material already has. Slot 15 below is the last that takes effect.
	material->SetTextureTransform(16, Vec4(2, 2, 2, 2), false);
	material->SetTextureTransform(-1, Vec4(2, 2, 2, 2), false);
	material->SetDisplacementScale(0.1f);
	EXPECT_TRUE(manager->pendingmaterials.empty());
	EXPECT_EQ(std::memcmp(&before, &material->record, sizeof(GPUMaterial)), 0);
	material->SetTextureTransform(15, Vec4(2, 3, 4, 5), false);
	EXPECT_EQ(material->record.transforms[15][3], 5.0f);
	EXPECT_EQ(manager->pendingmaterials.size(), 1u);
}

TEST_F(RenderMaterialTest, MaterialAssetsReachTheirTwinsAndFollowTextureReloads)
{
	std::string pattern = (std::filesystem::temp_directory_path() / "orvex-material-XXXXXX").string();
	// mkdtemp replaces the XXXXXX in the string itself, so the directory's path is taken from
	// pattern only after the call.
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	const std::filesystem::path dir = pattern;
	auto image = CreatePixmap(4, 4, TEXTURE_RGBA);
	const WString path(TextureTest::Wide(dir / "wall.dds"));
	// The texture has to exist on disk, because Reload further down needs a file to load from.
	ASSERT_TRUE(SaveTexture(path, TEXTURE_2D, {image}, 1, SAVE_QUIET));

	auto texture = LoadTexture(path, LOAD_QUIET);
	ASSERT_NE(texture, nullptr);
	auto material = CreateMaterial();
	material->SetTexture(texture, 0);
	material->SetColor(0, 1, 0, 1);
	// Submit applies the posted texture and colour to the twin, which queues it; the update then
	// writes the record. In the other order the record would miss them.
	manager->Submit();
	auto twin = material->GetRenderMaterial();
	manager->UpdatePendingMaterials();
	const int32_t first = texture->GetRenderTexture()->core->slot;
	EXPECT_EQ(IntAt(Uploaded(*twin), 128), first);
	EXPECT_EQ(FloatAt(Uploaded(*twin), 4), 1.0f);

	// The reloaded texture's new twin reaches the material and its record.
	const auto old = texture->GetRenderTexture();
	ASSERT_TRUE(texture->Reload(LOAD_QUIET));
	manager->Submit();
	manager->UpdatePendingMaterials();
	EXPECT_EQ(twin->textures[0], texture->GetRenderTexture());
	EXPECT_NE(twin->textures[0], old);
	EXPECT_EQ(IntAt(Uploaded(*twin), 128), texture->GetRenderTexture()->core->slot);

	material.reset();
	texture.reset();
	std::filesystem::remove_all(dir);
}

TEST_F(RenderMaterialTest, TheTexturesFilterReachesItsSampler)
{
	auto texture = CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA, {}, 1, 0, 0);
	ASSERT_NE(texture, nullptr);
	manager->Submit();
	auto twin = texture->GetRenderTexture();
	const VkSampler nearest = twin->core->sampler;
	ASSERT_NE(nearest, VK_NULL_HANDLE);
	// Reset after creation, so that the flag seen below can only come from the filter change.
	manager->descriptorsdirty = false;

	texture->SetFilter(VK_FILTER_LINEAR);
	manager->Submit();
	EXPECT_EQ(twin->filter, int32_t(VK_FILTER_LINEAR));
	EXPECT_NE(twin->core->sampler, nearest);
	EXPECT_NE(twin->core->sampler, VK_NULL_HANDLE);
	// The descriptors are written again with the new sampler.
	EXPECT_TRUE(manager->descriptorsdirty);

	// Back to nearest: the first sampler again, not a new one.
	texture->SetFilter(VK_FILTER_NEAREST);
	manager->Submit();
	EXPECT_EQ(twin->core->sampler, nearest);
	// Samplers are kept per combination of settings: nearest and linear make two, and nearest with
	// clamped u and v adds a third further down.
	EXPECT_EQ(twin->core->samplers.size(), 2u);

	// Clamps travel with the filter.
	texture->clamp = {true, true, false};
	// The filter is unchanged; the call is made to send the new clamps along to the twin.
	texture->SetFilter(VK_FILTER_NEAREST);
	manager->Submit();
	EXPECT_TRUE(twin->clampu && twin->clampv && !twin->clampw);
	EXPECT_NE(twin->core->sampler, nearest);
	EXPECT_EQ(twin->core->samplers.size(), 3u);
}

namespace
{
	// A render context on a device forced onto the fallback path, where each material draws with
	// a descriptor set of its own.
	class MaterialDescriptorTest : public VulkanFixture
	{
	protected:
		std::shared_ptr<Orvex::Render::RenderContext> context;

		void SetUp() override
		{
			VulkanFixture::SetUp();
			// Has to be in place before Initialize picks a device. Lowering the sampler limit to 8
			// makes the device give up the bindless path, which the check on fullpath confirms.
			device->candidatefilter = [](DeviceCandidate& candidate) { candidate.properties.limits.maxPerStageDescriptorSamplers = 8; };
			testing::internal::CaptureStdout();
			const bool made = Initialize();
			// Ends the capture before the first ASSERT, which could otherwise return with stdout
			// still captured.
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(made);
			ASSERT_FALSE(device->fullpath);
			context = std::make_shared<Orvex::Render::RenderContext>(manager);
			context->InitializeSurface(window, 0, 320, 240, false);
			ASSERT_TRUE(context->ready);
		}

		void TearDown() override
		{
			// The GPU must be done with the frames before their objects are released. The handle
			// is null when SetUp failed before a device was made.
			if (device->device != VK_NULL_HANDLE) device->WaitIdle();
			// What waits for upload holds its textures: gone before the device is.
			if (manager) manager->pendingmaterials.clear();
			if (context) context->Release();
			context.reset();
			VulkanFixture::TearDown();
		}

		// Four bytes per RGBA8 pixel, so a side of 4 needs 64 bytes. The texture becomes ready
		// through a later Frame, not on return.
		std::shared_ptr<RenderTexture> Filled(int32_t side)
		{
			auto texture = std::make_shared<RenderTexture>(manager);
			EXPECT_TRUE(texture->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, side, side, 1, 0, false, 1, 0, 1));
			auto data = CreateBuffer(size_t(side) * size_t(side) * 4);
			texture->SetPixels(data, 0, 0);
			return texture;
		}

		void Frame()
		{
			ASSERT_TRUE(context->SubmitFrame(false));
			context->Present();
			// Waits for the GPU, so a caller can count on the frame's uploads being finished.
			device->WaitIdle();
		}
	};
}

TEST_F(MaterialDescriptorTest, SetsAreKeptUntilWhatTheyShowChanges)
{
	auto material = std::make_shared<RenderMaterial>(manager);
	material->Initialize();
	auto first = Filled(4);
	auto second = Filled(8);
	// Makes both textures ready first, so that a new set later on is due to the texture change and
	// not to one becoming ready.
	Frame();
	material->SetTexture(first, 0);
	material->PrepareDescriptorSet(context, 0);
	material->PrepareDescriptorSet(context, 1);
	ASSERT_EQ(material->descriptorsets.size(), 1u);
	// A copy, since the map is emptied below and the old sets are still compared with the new
	// ones. Its entry has one set per index passed to PrepareDescriptorSet.
	const auto sets = material->descriptorsets.begin()->second;
	ASSERT_NE(sets[0], nullptr);
	ASSERT_NE(sets[1], nullptr);
	EXPECT_NE(sets[0], sets[1]);
	EXPECT_NE(sets[0]->set, VK_NULL_HANDLE);
	// The set refers to the texture it shows.
	EXPECT_EQ(sets[0]->references.count(first), 1u);

	// The texture set again changes nothing; the set is kept.
	material->SetTexture(first, 0);
	material->PrepareDescriptorSet(context, 0);
	EXPECT_EQ(material->descriptorsets.begin()->second[0], sets[0]);

	// Another texture makes every context write a new set on its next draw.
	material->SetTexture(second, 0);
	EXPECT_TRUE(material->descriptorsets.empty());
	material->PrepareDescriptorSet(context, 0);
	const auto replaced = material->descriptorsets.begin()->second[0];
	ASSERT_NE(replaced, nullptr);
	EXPECT_NE(replaced, sets[0]);

	// A texture that becomes ready, or samples another way, is shown through a new set.
	auto late = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(late->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 0, false, 1, 0, 1));
	material->SetTexture(late, 1);
	material->PrepareDescriptorSet(context, 0);
	// Written while the texture has no pixels yet. Nobody calls SetTexture after they arrive, so
	// PrepareDescriptorSet itself has to notice that this set is out of date.
	const auto waiting = material->descriptorsets.begin()->second[0];
	late->SetPixels(CreateBuffer(64), 0, 0);
	Frame();
	material->PrepareDescriptorSet(context, 0);
	const auto shown = material->descriptorsets.begin()->second[0];
	EXPECT_NE(shown, waiting);
	material->PrepareDescriptorSet(context, 0);
	EXPECT_EQ(material->descriptorsets.begin()->second[0], shown);
	// Changed on the texture, not through the material; the next PrepareDescriptorSet must still
	// see that the sampler differs.
	late->SetSampler(true, true, true, VK_FILTER_LINEAR);
	material->PrepareDescriptorSet(context, 0);
	EXPECT_NE(material->descriptorsets.begin()->second[0], shown);
}
