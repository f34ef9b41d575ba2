#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../../Math/Mat4.h"
#include "../../Math/Vec2.h"
#include "../../Math/iVec2.h"
#include "../Culling/LightDescriptor.h"
#include "RenderCamera.h"

namespace Orvex::Render
{
	class RenderBuffer;
	class RenderTexture;

	// The render thread's twin of a light. It is a camera so that it can draw its own shadow views
	// with the camera's projection machinery; it keeps the light's latest descriptor, writes the
	// light's instance record for the shaders, owns the shadow buffers (and a probe's cube maps)
	// and forwards descriptors to its culling twin, a CullingLight.
	class RenderLight : public RenderCamera
	{
	public:
		static constexpr int32_t FACES = 6;
		// Instance blocks: the camera's 15 and this kind's words; point lights and probes add four
		// for the six face matrices, probes five more, directional lights two for their cascades.
		static constexpr int32_t LIGHTRECORDBLOCKS = 13;
		static constexpr int32_t FORMAT_R32_FLOAT = 100;
		// Texture flags of a probe's cube maps: attachments clamped on every axis, the specular
		// one with mipmaps built on the device.
		static constexpr int32_t USAGE_PROBESPECULAR = 31;
		static constexpr int32_t USAGE_PROBEDIFFUSE = 29;
		static constexpr int32_t USAGE_CUBEDEPTH = 61;

		// The light kind of the descriptor (LIGHT_PROBE 0 ... LIGHT_DIRECTIONAL 5).
		int32_t kind = 0;
		// A directional light's cascades follow this node's position (UpdateCascadeMatrices).
		std::weak_ptr<RenderNode> followTarget;
		std::array<std::shared_ptr<RenderBuffer>, FACES> shadowBuffers;
		std::array<std::shared_ptr<RenderBuffer>, FACES> staticShadowBuffers;
		Core::LightDescriptor descriptor;
		// The first receives every new descriptor in full.
		std::array<Core::LightDescriptor, 2> descriptorCopies;
		iVec2 shadowMapSize{1024, 1024};
		bool usesStaticShadows = false;
		// The static buffers must be drawn again before they are copied into the dynamic ones.
		bool staticShadowDirty = false;
		// Range and matrix the shadow map was last drawn with.
		Vec2 shadowRange;
		Mat4 shadowMatrix;
		std::vector<std::shared_ptr<RenderLight>> cascades;
		bool probeCaptured = false;
		std::shared_ptr<RenderTexture> probeSpecularCube;
		std::shared_ptr<RenderTexture> probeDiffuseCube;
		// The cube a point light's or probe's one-face buffers draw into (with one-view passes) and
		// a static cube light's face buffers share.
		std::shared_ptr<RenderTexture> shadowCube;
		std::shared_ptr<RenderTexture> staticShadowCube;
		// The camera a directional light's camera light belongs to.
		std::weak_ptr<RenderCamera> viewCamera;
		// Held by the culling twin for its own use.
		std::shared_ptr<Object> cullingAttachment;

		RenderLight();
		~RenderLight() override;

		using RenderCamera::Initialize;

		// Commands posted by the main thread are marked so; the others are called by the render
		// cycle and the frame recording.
		virtual void SetCullingAttachment(std::shared_ptr<Object> object);
		virtual void SetProbeTexture(std::shared_ptr<RenderTexture> texture, int32_t index); // command
		// A directional light's cascades placed around the followed node, cascade i scaled
		// (i + 1) x 10.
		virtual void UpdateCascadeMatrices();
		virtual void AddCascade(std::shared_ptr<RenderLight> cascade); // command
		virtual void ReleaseShadowMaps();
		// Makes the shadow buffers (and a probe's cubes) at shadowMapSize; called by the render
		// cycle for a light in the visibility list without a first shadow buffer.
		virtual void CreateShadowMaps();
		// Unless a probe texture is set, asks the culling twin for a new shadow view.
		virtual void InvalidateShadow(); // command
		// Joins the world's instance buffer and tells the twin of this light.
		virtual void Initialize(std::shared_ptr<RenderWorld> world, int32_t lighttype); // command
		virtual void SetDescriptor(Core::LightDescriptor d); // command
		// The maps are made again at the next cycle that sees the light.
		virtual void SetShadowMapSize(int32_t size); // command
		// The static-matrix setting: a shadow-casting static light keeps cached static shadows.
		virtual void SetStatic(bool locked);
		virtual void SetCastShadows(bool on);

		// Whether the light reaches a sphere at point of radius, for light lists.
		virtual bool IsInRange(const Vec3& point, float radius);

		void Release() override;
		void UpdateRecord() override;
		void UpdateProjection(std::shared_ptr<RenderBuffer> target) override;
		void SetRange(float nearrange, float farrange) override;
		void SetTransformLocked(bool mode) override;
		void SetCullingOption(bool mode) override;
		void Interpolate(float factor) override;

		// Faces a shadow is drawn with and views per pass: kind 4 draws six faces, in one
		// six-view pass when multiview is set, else one pass each.
		int32_t ShadowFaces() const;
		// The texture a shadow pass writes and the shaders read, or null.
		std::shared_ptr<RenderTexture> ShadowTexture() const;
		std::shared_ptr<RenderTexture> StaticShadowTexture() const;
		// The rotation of cube face 0 to 5, (pitch, yaw, roll) in degrees.
		static Vec3 FaceRotation(int32_t face);

	private:
		bool cubeKind() const;
		void AddRecordBlocks(int32_t blocks);
		// A depth-only target of the shadow-map size; layers 6 for a six-view one.
		std::shared_ptr<RenderBuffer> MakeDepthBuffer(int32_t layers);
		// Six one-face buffers over one depth cube, buffer i drawing face i.
		void MakeFaceBuffers(std::array<std::shared_ptr<RenderBuffer>, FACES>& buffers, std::shared_ptr<RenderTexture>& cube);
		void MakeProbeCubes(int32_t format, int32_t width);
		void FreeShadowId();
	};
}
