#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/Vec4.h"
#include "../Vulkan/RenderPipelineSettings.h"
#include "GPUMaterial.h"

namespace Orvex
{
	namespace Culling
	{
		class CullingMaterial;
	}

	namespace Render
	{
		class DescriptorSet;
		class GPUDevice;
		class RenderContext;
		class RenderShader;
		class RenderShaderFamily;
		class RenderTexture;
		class RenderingThreadManager;

		// The render thread's mirror of a material: its record in the device's material buffer,
		// its 32 texture slots, the pipeline key its draws are batched and built by, its shader
		// family, and a descriptor set per render context and frame for devices without bindless
		// texture arrays. Made on the main thread by the material; every other call runs on the
		// render thread, in the order the material posted them. What culling needs (pipeline key,
		// transparency, shadow casting) goes on to the culling twin as culling-thread commands.
		class RenderMaterial : public Object
		{
		public:
			static constexpr int32_t TEXTURESLOTS = 32;
			static constexpr int32_t TRANSFORMSLOTS = 16;
			static constexpr int32_t FRAMES = 2;
			// The device buffer that holds the records of all materials (buffer 0 holds the
			// instance blocks, which the shaders read beside them).
			static constexpr int32_t MATERIALBUFFER = 1;
			// How many shared device resources a descriptor set remembers the handles of.
			static constexpr int32_t SHAREDRESOURCES = 9;

			// Until set, the emission follows the emission texture (slot 4) on Update.
			bool emissionset = false;
			// Per render context (compared by owner), per frame in flight.
			std::map<std::weak_ptr<RenderContext>, std::array<std::shared_ptr<DescriptorSet>, FRAMES>, std::owner_less<std::weak_ptr<RenderContext>>> descriptorsets;
			std::shared_ptr<RenderShaderFamily> shaderfamily;
			GPUMaterial record;
			std::shared_ptr<Culling::CullingMaterial> cullingmaterial;
			// Slot 0 base colour, 1 normal, 2 metallic-roughness, 3 displacement, 4 emission.
			std::array<std::shared_ptr<RenderTexture>, TEXTURESLOTS> textures;
			// 0 opaque, 1 alpha blended, 2 the second blend kind the shaders know.
			int32_t blendmode = 0;
			float metalness = 0.0f;
			float roughness = 1.0f;
			// The record's index in the material buffer; -1 when none.
			int32_t materialid = -1;
			RenderPipelineSettings pipelinesettings;
			Vec4 extravector;
			float displacementscale = 0.1f;
			bool tessellation = false;
			// Depth writes happen only while the depth test is on as well.
			bool depthwriterequested = true;

			// Takes a material ID from the manager's allocator (none without a manager).
			explicit RenderMaterial(std::shared_ptr<RenderingThreadManager> manager);
			// Gives the material ID back while the manager lives.
			~RenderMaterial() override;

			// The family's shader for a pass: from its masked table while the alpha cutoff is below
			// 1, else its opaque one; the kind is the primitive (1-4) when usePrimitive is set,
			// else 4 for patches of 4 and 1 for everything else. Null without a family or for a
			// primitive outside 1-4.
			virtual std::shared_ptr<RenderShader> GetShader(int32_t pass, int32_t primitive, uint8_t feature, bool usePrimitive);
			virtual void SetRefractionStrength(float strength);
			// Blended, with an index other than 1 and some strength.
			virtual bool IsRefractive() const;
			virtual void SetRefractionIndex(float index);
			virtual void SetAuxiliaryScalarA(float value);
			virtual void SetAuxiliaryInteger(int32_t value);
			// Slots 0-15: scale (x, y) and offset (z, w); other slots are ignored.
			virtual void SetTextureTransform(int32_t slot, const Vec4& transform, bool unused);
			virtual void SetAuxiliaryVector(const Vec4& value);
			virtual void SetAuxiliaryPair(float a, float b);
			virtual void SetSpecularColor(const Vec4& color);
			virtual void SetDepthWrite(bool mode);
			// Only tells the culling twin: lights leave out surfaces of materials that cast none.
			virtual void SetCastShadows(bool mode);
			// The reciprocals of the material's mapping scale.
			virtual void SetMappingScale(float x, float y, float z);
			virtual void SetTessellation(bool mode);
			virtual void SetDisplacementScale(float scale);
			virtual void SetAuxiliaryScalarB(float value);
			virtual void SetExtraVector(float x, float y, float z, float w);
			virtual void SetCullBackFaces(bool mode);
			virtual void SetEmission(float r, float g, float b);
			// Posted when the material goes: an upload no one waits for any more is dropped.
			virtual void RemovePendingUpdate();
			virtual void SetDepthTest(bool mode);
			// Queues the record for upload with the next visibility list: however many setters
			// run before it, the material is uploaded once.
			virtual void MarkDirty();
			virtual void Initialize();
			// Makes the material's descriptor set of the context and frame valid: a set is kept
			// while the device's shared buffers, its texture set and the samplers and readiness of
			// the material's textures are what they were when it was written; otherwise a new one
			// is allocated and written by the context, slot i of the material at element i of
			// binding 6. For devices without bindless texture arrays.
			virtual void PrepareDescriptorSet(std::shared_ptr<RenderContext> context, int32_t frame);
			virtual void UpdateDepthWrite();
			// Derives the flags, emission, clamped values and texture indices and writes the
			// record into the device's material buffer, growing it when the ID lies beyond it.
			virtual void Update();
			virtual void SendPipelineSettings();
			virtual void SetCullingTransparency(bool mode);
			virtual void SetColor(const Vec4& color);
			virtual void SetShaderFamily(std::shared_ptr<RenderShaderFamily> family);
			// Slots 0-31; another texture in a slot makes every context build a new set.
			virtual void SetTexture(std::shared_ptr<RenderTexture> texture, int32_t slot);
			virtual void SetTransparent(bool mode);
			virtual void SetAlphaCutoff(float cutoff);
			// What its surfaces' fragment stages have to do beyond their colour, as it is now: the
			// SURFACE_TEXTURED, SURFACE_EMISSIVE and SURFACE_MAPPED bits of RenderPipelineSettings.
			int32_t SurfaceFeatures() const;

		protected:
			std::weak_ptr<RenderingThreadManager> manager;

			// The engine's device while there is one.
			std::shared_ptr<GPUDevice> GetDevice() const;
			// What a descriptor set of the material depends on, as it is now.
			std::vector<uint64_t> CurrentHandles(const GPUDevice& device) const;
		};
	}
}
