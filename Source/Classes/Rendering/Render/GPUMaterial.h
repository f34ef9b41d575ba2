#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvex::Render
{
	// One material as the shaders read it: 544 bytes, little-endian, the record of material ID n
	// at byte n * 544 of the device's material buffer. The layout is shared with shader files the
	// engine loads, so no field moves.
	struct GPUMaterial
	{
		float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		float emission[3] = {};
		// FLAG_BLENDED, FLAG_TWOCHANNELNORMAL, FLAG_BLENDMODE2.
		uint32_t flags = 0;
		float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		float auxiliarypair[2] = {};
		int32_t auxiliaryinteger = 0;
		float auxiliaryscalara = 0.0f;
		float auxiliaryvector[4] = {};
		float metalness = 0.0f;
		float roughness = 1.0f;
		float displacementscale = 0.1f;
		float auxiliaryscalarb = 1.0f;
		// The reciprocal of the texture-coordinate scale.
		float mappingscale[3] = {1.0f, 1.0f, 1.0f};
		uint32_t reserved0 = 0;
		float refractionindex = 1.5f;
		float refractionstrength = 0.1f;
		uint32_t reserved1[2] = {};
		// Per slot: the texture's index in the bindless arrays, the slot itself on the fallback
		// path, -1 when empty.
		int32_t textures[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
		// Slots 0-15: x, y scale and z, w offset of the texture coordinates.
		float transforms[16][4] = {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}};
		float extravector[4] = {};
		// Width and height of the lowest-numbered bound texture; 0 when none is bound.
		int32_t texturesize[2] = {};
		uint32_t reserved2[2] = {};

		static constexpr uint32_t FLAG_BLENDED = 2;
		static constexpr uint32_t FLAG_TWOCHANNELNORMAL = 4;
		static constexpr uint32_t FLAG_BLENDMODE2 = 8;
	};

	static_assert(sizeof(GPUMaterial) == 544);
	static_assert(offsetof(GPUMaterial, flags) == 28);
	static_assert(offsetof(GPUMaterial, auxiliaryinteger) == 56);
	static_assert(offsetof(GPUMaterial, metalness) == 80);
	static_assert(offsetof(GPUMaterial, mappingscale) == 96);
	static_assert(offsetof(GPUMaterial, refractionindex) == 112);
	static_assert(offsetof(GPUMaterial, textures) == 128);
	static_assert(offsetof(GPUMaterial, transforms) == 256);
	static_assert(offsetof(GPUMaterial, extravector) == 512);
	static_assert(offsetof(GPUMaterial, texturesize) == 528);
}
