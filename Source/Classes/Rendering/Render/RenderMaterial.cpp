/*
 * Holds the render-side state of a material and passes it on along three paths. Setters for
 * shading values store them and call MarkDirty, which queues the material with the manager; Update
 * later completes the record and writes it at the material ID's place in the device buffer.
 * Setters for draw state edit the pipeline settings and send a copy to the culling twin. Without
 * the full device path, textures are reached through descriptor sets that PrepareDescriptorSet
 * builds per context and frame and keeps while CurrentHandles returns the same list. An ID must be
 * held before MarkDirty or Update runs.
 */
#include "RenderMaterial.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "../../Core/IDSystem.h"
#include "../../Files/Print.h"
#include "../Culling/CullingMaterial.h"
#include "../Culling/CullingThreadManager.h"
#include "../Vulkan/DescriptorSet.h"
#include "../Vulkan/GPUBuffer.h"
#include "../Vulkan/GPUDevice.h"
#include "../Vulkan/RenderContext.h"
#include "../Vulkan/RenderTexture.h"
#include "../Vulkan/RenderTextureCore.h"
#include "../Vulkan/RenderTextureSet.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderShaderFamily.h"

namespace Orvex::Render
{
	namespace
	{
		// Normal maps of two channels carry x and y only; the shaders rebuild z.
		bool RenderMaterialTwoChannel(int32_t format)
		{
			return format == VK_FORMAT_R8G8_UNORM || format == VK_FORMAT_R8G8_SNORM || format == VK_FORMAT_R8G8_UINT || format == VK_FORMAT_R8G8_SINT || format == VK_FORMAT_BC5_UNORM_BLOCK;
		}

		// Culling-thread commands go through its manager; without one no culling thread reads the
		// twin, so the change is made at once.
		template <typename Call>
		void RenderMaterialToCulling(const std::weak_ptr<RenderingThreadManager>& manager, Call&& call)
		{
			// The locked pointer keeps the manager alive until the command has been added.
			auto owner = manager.lock();
			if (owner && owner->cullingmanager)
				owner->cullingmanager->AddCommand(Core::Command(std::forward<Call>(call)));
			else
				call();
		}
	}

	// Builds the list that PrepareDescriptorSet compares with the one stored in a set. Positions
	// matter, so missing buffers and textures that are not ready add a 0 instead of being left
	// out. Texture slots add their sampler and not their identity, which is why SetTexture has to
	// clear the sets itself.
	std::vector<uint64_t> RenderMaterial::CurrentHandles(const GPUDevice& device) const
	{
		std::vector<uint64_t> handles;
		handles.reserve(SHAREDRESOURCES + 1 + TEXTURESLOTS);
		for (const std::shared_ptr<GPUBuffer>& buffer : device.buffers) handles.push_back(buffer ? uint64_t(buffer->buffer) : 0);
		// The other bindings show the device's lists as its texture set last saw them; a set that
		// holds that texture set keeps its address from being reused.
		handles.push_back(uint64_t(reinterpret_cast<uintptr_t>(device.textureset.get())));
		// A slot shows its texture only once it is ready, and through the sampler it had then.
		for (const std::shared_ptr<RenderTexture>& texture : textures)
		{
			const bool shown = texture && texture->core && texture->core->image != VK_NULL_HANDLE && texture->GetLayout(0, 0) == VK_IMAGE_LAYOUT_GENERAL;
			handles.push_back(shown ? uint64_t(texture->core->sampler) : 0);
		}
		return handles;
	}

	void RenderMaterial::PrepareDescriptorSet(std::shared_ptr<RenderContext> context, int32_t frame)
	{
		if (!context || frame < 0 || frame >= FRAMES) return;
		std::shared_ptr<GPUDevice> device = GetDevice();
		if (!device || device->device == VK_NULL_HANDLE) return;
		// Contexts that have gone leave expired keys behind; their sets are dropped here, before
		// the lookup.
		std::erase_if(descriptorsets, [](const auto& entry) { return entry.first.expired(); });
		// The lookup creates an entry of null sets for a context seen for the first time, so the
		// first call for each frame falls through to the build below.
		std::shared_ptr<DescriptorSet>& set = descriptorsets[context][size_t(frame)];
		std::vector<uint64_t> current = CurrentHandles(*device);
		if (set && set->handles == current) return;
		// The entry stays null until the new set is complete. If a step below throws, the next
		// call finds no set and builds again, and never reuses a half-written one.
		set.reset();

		auto made = std::make_shared<DescriptorSet>(device);
		VkDescriptorSetAllocateInfo allocation{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
		allocation.descriptorPool = device->descriptorpool;
		allocation.descriptorSetCount = 1;
		// On the fallback path a material's set takes the place of the global one.
		allocation.pSetLayouts = &device->globalsetlayout;
		GPUDevice::CheckVkResult(vkAllocateDescriptorSets(device->device, &allocation, &made->set));
		// Nothing the set shows is destroyed while the set lives.
		for (const std::shared_ptr<RenderTexture>& texture : textures)
		{
			if (texture) made->references[texture] = texture;
		}
		if (device->textureset) made->references[device->textureset] = device->textureset;
		const std::vector<std::shared_ptr<RenderTexture>> slots(textures.begin(), textures.end());
		// The whole slot array is handed over, empty slots included, so that element numbers match
		// the slot numbers Update writes into the record on this path.
		if (std::shared_ptr<RenderTextureSet> shown = context->UpdateDescriptorSet(made->set, false, &slots)) made->references[shown] = shown;
		// Stores the list taken before the set was written; the next call for this context and
		// frame compares against it.
		made->handles = std::move(current);
		set = std::move(made);
	}

	RenderMaterial::RenderMaterial(std::shared_ptr<RenderingThreadManager> owner) : manager(owner)
	{
		classname = "RenderMaterial";
		cullingmaterial = std::make_shared<Culling::CullingMaterial>();
		// Set directly and not through SendPipelineSettings: the twin was made one line above, so
		// no other thread can know it yet.
		cullingmaterial->SetPipelineSettings(pipelinesettings);
		// Without a manager or allocator the ID stays -1, and Initialize makes a second attempt.
		if (owner && owner->materialids) materialid = owner->materialids->AllocateIDs(1);
		// Written before the twin is shared; it never changes.
		cullingmaterial->materialId = materialid;
	}

	RenderMaterial::~RenderMaterial()
	{
		if (materialid < 0) return;
		if (auto owner = manager.lock())
		{
			if (owner->materialids) owner->materialids->FreeIDs(materialid);
		}
		materialid = -1;
	}

	std::shared_ptr<GPUDevice> RenderMaterial::GetDevice() const
	{
		// Returns an owning pointer, so the device stays alive for as long as the caller holds the
		// result. Null once the manager has gone.
		auto owner = manager.lock();
		return owner ? owner->device : nullptr;
	}

	std::shared_ptr<RenderShader> RenderMaterial::GetShader(int32_t pass, int32_t primitive, uint8_t feature, bool useprimitive)
	{
		// Asked for during drawing: an unknown kind draws nothing rather than stop the thread.
		if (useprimitive && (primitive < 1 || primitive > 4)) return nullptr;
		if (!shaderfamily) return nullptr;
		// When the primitive is not used as the kind, 4 stays 4 and the rest collapse to 1: a
		// primitive of 3 or 2 gives kind 1. With useprimitive set, 3 stays 3.
		const int32_t kind = useprimitive ? primitive : (primitive == 4 ? 4 : 1);
		std::shared_ptr<GPUDevice> device = GetDevice();
		// A missing device counts as the full path, the same choice Update makes for its texture
		// indices, so shader and record agree.
		const int32_t fallback = device == nullptr || device->fullpath ? 0 : 1;
		// The cutoff test is strict: 0.5 picks the masked table, exactly 1.0 the opaque one.
		return shaderfamily->GetShader(pipelinesettings.cutoff < 1.0f, kind, pass, RenderShaderFamily::Combination(int32_t(feature), 0, fallback));
	}

	void RenderMaterial::SetRefractionStrength(float strength)
	{
		record.refractionstrength = strength;
		MarkDirty();
	}

	bool RenderMaterial::IsRefractive() const
	{
		// The comparisons are exact, so an index of 1.001 already counts. An opaque material is
		// not refractive whatever its index and strength.
		return blendmode != 0 && record.refractionindex != 1.0f && record.refractionstrength != 0.0f;
	}

	void RenderMaterial::SetRefractionIndex(float index)
	{
		record.refractionindex = index;
		MarkDirty();
	}

	void RenderMaterial::SetAuxiliaryScalarA(float value)
	{
		record.auxiliaryscalara = value;
		MarkDirty();
	}

	void RenderMaterial::SetAuxiliaryInteger(int32_t value)
	{
		record.auxiliaryinteger = value;
		MarkDirty();
	}

	void RenderMaterial::SetTextureTransform(int32_t slot, const Vec4& transform, bool)
	{
		// There are 16 transforms for 32 texture slots, so slots 16 to 31 can hold a texture but
		// no transform.
		if (slot < 0 || slot >= TRANSFORMSLOTS) return;
		record.transforms[slot][0] = transform.x;
		record.transforms[slot][1] = transform.y;
		record.transforms[slot][2] = transform.z;
		record.transforms[slot][3] = transform.w;
		MarkDirty();
	}

	void RenderMaterial::SetAuxiliaryVector(const Vec4& value)
	{
		record.auxiliaryvector[0] = value.x;
		record.auxiliaryvector[1] = value.y;
		record.auxiliaryvector[2] = value.z;
		record.auxiliaryvector[3] = value.w;
		MarkDirty();
	}

	void RenderMaterial::SetAuxiliaryPair(float a, float b)
	{
		record.auxiliarypair[0] = a;
		record.auxiliarypair[1] = b;
		MarkDirty();
	}

	void RenderMaterial::SetSpecularColor(const Vec4& color)
	{
		record.specular[0] = color.x;
		record.specular[1] = color.y;
		record.specular[2] = color.z;
		record.specular[3] = color.w;
		MarkDirty();
	}

	void RenderMaterial::SetDepthWrite(bool mode)
	{
		// The request is kept apart from the effective setting, so that turning the depth test off
		// and on again brings the requested writes back.
		depthwriterequested = mode;
		UpdateDepthWrite();
	}

	void RenderMaterial::SetCastShadows(bool mode)
	{
		// The command holds its own shared pointer to the twin and does not capture this, so it
		// can still run after the material has been destroyed. The record is not involved, hence
		// no MarkDirty.
		auto twin = cullingmaterial;
		RenderMaterialToCulling(manager, [twin, mode] { twin->SetShadows(mode); });
	}

	void RenderMaterial::SetMappingScale(float x, float y, float z)
	{
		record.mappingscale[0] = x;
		record.mappingscale[1] = y;
		record.mappingscale[2] = z;
		MarkDirty();
	}

	void RenderMaterial::SetTessellation(bool mode)
	{
		tessellation = mode;
		pipelinesettings.tessellation = mode;
		SendPipelineSettings();
	}

	void RenderMaterial::SetDisplacementScale(float scale)
	{
		// An unchanged value queues no upload. A new one is kept in the member and reaches the
		// record in Update.
		if (scale == displacementscale) return;
		displacementscale = scale;
		MarkDirty();
	}

	void RenderMaterial::SetAuxiliaryScalarB(float value)
	{
		record.auxiliaryscalarb = value;
		MarkDirty();
	}

	void RenderMaterial::SetExtraVector(float x, float y, float z, float w)
	{
		extravector = Vec4(x, y, z, w);
		MarkDirty();
	}

	void RenderMaterial::SetCullBackFaces(bool mode)
	{
		pipelinesettings.cullBackFaces = mode;
		SendPipelineSettings();
	}

	void RenderMaterial::SetEmission(float r, float g, float b)
	{
		record.emission[0] = r;
		record.emission[1] = g;
		record.emission[2] = b;
		// From now on Update leaves the emission as given, even when it is black and slot 4 holds
		// a texture.
		emissionset = true;
		MarkDirty();
	}

	int32_t RenderMaterial::SurfaceFeatures() const
	{
		// Worked out from the live members and not from the record, so the answer is right even
		// while an Update is still pending. Textures in slots 0 and 1 with black emission set give
		// TEXTURED and MAPPED; a lone texture in slot 4 with no emission set gives TEXTURED and
		// EMISSIVE.
		int32_t features = 0;
		if (textures[0] || textures[4]) features |= RenderPipelineSettings::SURFACE_TEXTURED;
		if (textures[1] || textures[2]) features |= RenderPipelineSettings::SURFACE_MAPPED;
		// Until set, the emission follows the emission texture (Update).
		const bool emissive = emissionset ? record.emission[0] != 0.0f || record.emission[1] != 0.0f || record.emission[2] != 0.0f : textures[4] != nullptr;
		if (emissive) features |= RenderPipelineSettings::SURFACE_EMISSIVE;
		return features;
	}

	void RenderMaterial::RemovePendingUpdate()
	{
		auto owner = manager.lock();
		if (!owner) return;
		auto self = std::static_pointer_cast<RenderMaterial>(SharedFromThis());
		// Erasing a material that is not queued does nothing, so this may be called at any time
		// while the object is still owned by a shared pointer.
		owner->pendingmaterials.erase(self);
	}

	void RenderMaterial::SetDepthTest(bool mode)
	{
		pipelinesettings.depthTest = mode;
		UpdateDepthWrite();
	}

	void RenderMaterial::MarkDirty()
	{
		// The ID is the record's position in the buffer, so a material without one has nowhere to
		// be uploaded to.
		Assert(materialid >= 0);
		auto owner = manager.lock();
		if (!owner) return;
		owner->pendingmaterials.insert(std::static_pointer_cast<RenderMaterial>(SharedFromThis()));
	}

	void RenderMaterial::Initialize()
	{
		if (materialid < 0)
		{
			auto owner = manager.lock();
			if (owner && owner->materialids) materialid = owner->materialids->AllocateIDs(1);
		}
		Assert(materialid >= 0);
		MarkDirty();
	}

	void RenderMaterial::UpdateDepthWrite()
	{
		// With writes requested, switching the test off gives false and switching it on again
		// gives true. SetDepthTest, SetDepthWrite and SetTransparent all come through here, so the
		// rule holds whichever is called last.
		pipelinesettings.depthWrite = pipelinesettings.depthTest && depthwriterequested;
		SendPipelineSettings();
	}

	void RenderMaterial::Update()
	{
		Assert(materialid >= 0);
		// Flags are rebuilt from zero on each run, so a bit whose cause has gone, such as a
		// replaced normal map, does not linger.
		record.flags = 0;
		if (blendmode == 1) record.flags |= GPUMaterial::FLAG_BLENDED;
		if (blendmode == 2) record.flags |= GPUMaterial::FLAG_BLENDMODE2;
		if (!emissionset)
		{
			// White with an emission texture, black without one. Since this is repeated on each
			// Update, adding or removing the texture later is followed too.
			const float emission = textures[4] ? 1.0f : 0.0f;
			record.emission[0] = record.emission[1] = record.emission[2] = emission;
		}
		if (textures[1] && RenderMaterialTwoChannel(textures[1]->format)) record.flags |= GPUMaterial::FLAG_TWOCHANNELNORMAL;
		// Only the uploaded copy is clamped: a metalness of 1.5 is uploaded as 1.0 while the
		// member keeps 1.5.
		record.metalness = std::clamp(metalness, 0.0f, 1.0f);
		record.roughness = std::clamp(roughness, 0.0f, 1.0f);
		record.displacementscale = displacementscale;
		record.extravector[0] = extravector.x;
		record.extravector[1] = extravector.y;
		record.extravector[2] = extravector.z;
		record.extravector[3] = extravector.w;
		// Zero width doubles as the mark that no size has been taken yet; the loop below relies on
		// it to take the size of the lowest occupied slot. With textures in slots 1 and 3, slot 1
		// decides.
		record.texturesize[0] = record.texturesize[1] = 0;
		record.reserved2[0] = record.reserved2[1] = 0;

		std::shared_ptr<GPUDevice> device = GetDevice();
		// Without bindless arrays a material's textures are bound by slot in its own set.
		const bool bindless = device == nullptr || device->fullpath;
		for (int32_t slot = 0; slot < TEXTURESLOTS; ++slot)
		{
			const std::shared_ptr<RenderTexture>& texture = textures[size_t(slot)];
			if (!texture)
			{
				// -1 marks an empty slot in the record.
				record.textures[slot] = -1;
				continue;
			}
			if (record.texturesize[0] == 0)
			{
				record.texturesize[0] = texture->size.x;
				record.texturesize[1] = texture->size.y;
			}
			if (bindless)
			{
				Assert(texture->core->slot >= 0);
				// Replaces what SetTexture stored, so the record carries the slot the texture's
				// core has at upload time.
				record.textures[slot] = texture->core->slot;
			}
			else
			{
				record.textures[slot] = slot;
			}
		}

		Assert(materialid > 0);
		// Without a device the record is still brought up to date; just the upload is left out.
		if (device == nullptr) return;
		const std::shared_ptr<GPUBuffer>& buffer = device->buffers[MATERIALBUFFER];
		if (!buffer) return;
		// The end of this record, not its start: ID 3 occupies the fourth place, so the buffer
		// must hold four records. Widening to 64 bits first keeps the product from overflowing.
		const uint64_t end = (uint64_t(materialid) + 1) * sizeof(GPUMaterial);
		if (buffer->GetSize() < end) buffer->Grow(end);
		buffer->SetData(&record, uint64_t(materialid) * sizeof(GPUMaterial), sizeof(GPUMaterial));
	}

	void RenderMaterial::SendPipelineSettings()
	{
		auto twin = cullingmaterial;
		// The settings are captured by value, so later setters on the render thread cannot change
		// what a queued command delivers.
		RenderMaterialToCulling(manager, [twin, settings = pipelinesettings] { twin->SetPipelineSettings(settings); });
	}

	void RenderMaterial::SetCullingTransparency(bool mode)
	{
		auto twin = cullingmaterial;
		RenderMaterialToCulling(manager, [twin, mode] { twin->SetDepthSorted(mode); });
	}

	void RenderMaterial::SetColor(const Vec4& color)
	{
		Assert(materialid >= 0);
		record.color[0] = color.x;
		record.color[1] = color.y;
		record.color[2] = color.z;
		record.color[3] = color.w;
		MarkDirty();
	}

	void RenderMaterial::SetShaderFamily(std::shared_ptr<RenderShaderFamily> family)
	{
		// Copied here first, because the next line moves the pointer away and leaves the parameter
		// null.
		pipelinesettings.shaderFamily = family;
		shaderfamily = std::move(family);
		SendPipelineSettings();
	}

	void RenderMaterial::SetTexture(std::shared_ptr<RenderTexture> texture, int32_t slot)
	{
		if (slot < 0 || slot >= TEXTURESLOTS) return;
		// Setting the same texture again returns early and so keeps the descriptor sets and queues
		// nothing.
		if (textures[size_t(slot)] == texture) return;
		// Must come before the move below, which empties the parameter.
		record.textures[slot] = texture && texture->core ? texture->core->slot : -1;
		textures[size_t(slot)] = std::move(texture);
		MarkDirty();
		// CurrentHandles sees samplers only, so two ready textures sharing a sampler would compare
		// equal and the old set would go on showing the old texture. Dropping the sets forces a
		// rebuild.
		descriptorsets.clear();
	}

	void RenderMaterial::SetTransparent(bool mode)
	{
		// Chooses between kinds 0 and 1 only; a blend kind of 2 set elsewhere is overwritten.
		blendmode = mode ? 1 : 0;
		SetCullingTransparency(mode);
		pipelinesettings.transparent = mode;
		// Transparency itself does not switch depth writes off; they still follow the depth test
		// and the request.
		UpdateDepthWrite();
		MarkDirty();
		SendPipelineSettings();
	}

	void RenderMaterial::SetAlphaCutoff(float cutoff)
	{
		// GetShader reads this value too, so crossing 1.0 also switches between the masked and the
		// opaque shader table.
		pipelinesettings.cutoff = cutoff;
		MarkDirty();
		SendPipelineSettings();
	}
}
