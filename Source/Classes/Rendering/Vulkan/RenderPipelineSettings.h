#pragma once

#include <cstdint>
#include <memory>

namespace Orvex::Render
{
	class RenderShader;
	class RenderShaderFamily;

	// The render state of a draw: everything that selects a graphics pipeline plus a few values
	// that only order draw batches. Copied by value between threads inside commands. The Vulkan
	// enumerations are kept as their numbers so the record stays free of graphics headers.
	struct RenderPipelineSettings
	{
		int32_t samples = 1; // below 1 counts as 1
		std::weak_ptr<RenderShader> shader;
		int32_t frontFace = 0; // counter-clockwise
		uint32_t subpass = 0;
		bool depthWrite = true;
		bool depthTest = true;
		bool transparent = false;
		bool batchFlag1 = false;
		bool cullBackFaces = true;
		float cutoff = 1.0f; // ordered by its integer part only
		int32_t colorAttachmentCount = 1;
		std::weak_ptr<RenderShaderFamily> shaderFamily; // ordered by identity
		// Less-or-equal, so a depth prepass and the colour pass that follows it agree.
		uint32_t depthCompareOp = DEPTHCOMPARE_LESSOREQUAL;
		int32_t primitiveType = 3; // 1 points, 2 lines, 3 triangles, 4 patches of 4 points
		bool batchFlag2 = false;
		bool tessellation = false;
		float sortValue = 0.0f; // ascending, descending when backToFront is set
		int32_t sortGroup = 0; // the first ordering key
		bool backToFront = false;
		bool batchFlag3 = false;
		int32_t polygonMode = 0; // fill
		uint32_t colorFormats[8] = {};
		uint32_t depthFormat = 0; // 0: no depth attachment
		int32_t viewCount = 1; // 2 and 6 draw with multiview
		// What a surface's fragment stage may have to do beyond its colours, SURFACE_ bits. The
		// scene pass makes a batch's pipeline with those its materials have (RenderMaterial::
		// SurfaceFeatures), and the clip test only where a node may be clipped; families that
		// take them (Unlit and the lit ones) leave the rest out. All of them in any other key.
		int32_t surfaceFeatures = SURFACE_ALL;

		static constexpr int32_t SURFACE_TEXTURED = 1; // a base-colour or emission texture
		static constexpr int32_t SURFACE_EMISSIVE = 2;
		static constexpr int32_t SURFACE_CLIPPED = 4;
		static constexpr int32_t SURFACE_MAPPED = 8; // a normal map or a metallic-roughness (specular) texture
		static constexpr int32_t SURFACE_VERTEXCOLORS = 16; // colours that differ across a mesh
		static constexpr int32_t SURFACE_LIGHTS = 32; // the camera's light grid lists a light or probe
		static constexpr int32_t SURFACE_ALL = SURFACE_TEXTURED | SURFACE_EMISSIVE | SURFACE_CLIPPED | SURFACE_MAPPED | SURFACE_VERTEXCOLORS | SURFACE_LIGHTS;

		static constexpr uint32_t DEPTHCOMPARE_LESSOREQUAL = 3;

		// The views a multiview pipeline renders: 0b11 for 2 views, 0b111111 for 6, else 0.
		uint32_t GetViewMask() const;
		// The sample count a pipeline is made with: at least 1.
		int32_t GetSampleCount() const;

		// Field by field from sortGroup to shaderFamily, then surfaceFeatures; shader, subpass, depthTest and
		// depthCompareOp take no part, so two records differing only there share a pipeline.
		bool operator<(const RenderPipelineSettings& other) const;
	};
}
