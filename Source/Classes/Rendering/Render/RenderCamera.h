#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "../../Math/Mat4.h"
#include "../../Math/Vec2.h"
#include "../../Math/Vec4.h"
#include "../../Math/iVec2.h"
#include "../../Math/iVec4.h"
#include "RenderNode.h"

namespace Orvex
{
	class Camera;

	namespace Culling
	{
		class CameraVisibilityList;
		class CullingCamera;
	}

	namespace Render
	{
		class RenderBuffer;
		class RenderMaterial;
		class RenderPostEffect;
		class RenderTexture;
		class RenderWorld;

		// What a camera's texture cache is keyed by; ordered field by field.
		struct RenderTextureKey
		{
			int32_t width = 0;
			int32_t height = 0;
			int32_t miplevels = 0;
			int32_t format = 0;

			bool operator<(const RenderTextureKey& other) const;
		};

		// The render thread's twin of a camera: the settings one view of a render world is drawn
		// with, the matrices derived from them, the off-screen buffers its frames need, and the key
		// of the camera's lists in a visibility list. Its culling twin, a CullingCamera, gets the
		// settings visibility depends on through the culling thread's batch. Made on the main
		// thread; render thread only afterwards (the main thread posts its setters).
		class RenderCamera : public RenderNode
		{
		public:
			static constexpr int32_t PROJECTION_NONE = 0;
			static constexpr int32_t PROJECTION_ORTHOGRAPHIC = 1;
			static constexpr int32_t PROJECTION_PERSPECTIVE = 2;
			static constexpr int32_t CLEAR_COLOR = 1;
			static constexpr int32_t CLEAR_DEPTH = 2;
			// Instance blocks of a camera's record.
			static constexpr int32_t CAMERARECORDBLOCKS = 15;
			static constexpr int32_t CASCADECHILDREN = 8;
			static constexpr int32_t FRAMESLOTS = 8;
			// The rendering thread manager's resource slots a camera reads: the refraction post
			// effect the world's render call hands over, and the global-illumination post effect.
			static constexpr int32_t RESOURCESLOT_REFRACTION = 0;
			static constexpr int32_t RESOURCESLOT_GLOBALILLUMINATION = 1;
			// Vulkan format numbers of the buffers a camera makes.
			static constexpr int32_t FORMAT_RGBA8 = 37;
			static constexpr int32_t FORMAT_RGBA16_SNORM = 92;
			static constexpr int32_t FORMAT_RGBA16_FLOAT = 97;
			static constexpr int32_t FORMAT_RGBA32_FLOAT = 109;
			// Texture flags (RenderTexture::Initialize) of post-effect images, G-buffer images and
			// the main colour images: attachments clamped on two or three axes, the last with
			// mipmaps built on the device.
			static constexpr int32_t USAGE_POSTEFFECT = 13;
			static constexpr int32_t USAGE_GBUFFER = 29;
			static constexpr int32_t USAGE_MAINCOLOR = 31;
			static constexpr int32_t MAINCOLORLEVELS = 5;
			// Voxel cascades: the format of the volumes' occupancy images, the texture flags of the
			// shared volume (clamped on three axes), of a level's direction volumes (storage too)
			// and of its occupancy volume, and the mip levels the volumes carry at most.
			static constexpr int32_t FORMAT_R8 = 9;
			static constexpr int32_t USAGE_CASCADEVOLUME = 28;
			static constexpr int32_t USAGE_CASCADEDIRECTIONS = 92;
			static constexpr int32_t USAGE_CASCADEOCCUPANCY = 94;
			static constexpr int32_t CASCADELEVELS = 6;
			static constexpr int32_t CASCADEDIRECTIONS = 6;

			// Set by PrepareRenderTargets from the active post effects.
			bool postEffectFlagSeen = false;
			// Colour-attachment index of the normal, metallic-roughness, albedo and z-position
			// images in the main buffer; -1 when not drawn.
			std::array<int32_t, 4> gbufferIndex{-1, -1, -1, -1};
			bool needsMetallicRoughness = false;
			bool needsNormal = false;
			bool needsZPosition = false;
			std::shared_ptr<RenderTexture> metallicRoughnessTexture;
			std::shared_ptr<RenderTexture> normalTexture;
			std::shared_ptr<RenderTexture> albedoTexture;
			std::shared_ptr<RenderTexture> zPositionTexture;
			bool needsAlbedo = false;
			// The scene pass's shader feature mask starts here.
			int32_t baseFeatureBits = 0;
			// Samples of the scene's images; 0 (or 1) single-sampled. Above 1 the scene is drawn
			// into multisampleBuffer and resolved into the main buffer, even without post effects.
			int32_t multisampleCount = 0;
			int32_t distanceLimit = 500;
			// Kept by the scene pass.
			uint64_t renderStamp = 0;
			int32_t cascadeLevel = 0;
			int32_t secondDistanceLimit = 0;
			std::array<std::shared_ptr<RenderCamera>, CASCADECHILDREN> cascadeChildren;
			float cascadeCellSize = 0.125f;
			bool depthPrepass = true;
			int32_t cascadeResolution = 0;
			int32_t cascadeOption = 1;
			bool isCascadeChild = false;
			int32_t cascadeCount = 0;
			int32_t targetIndex = 0;
			std::array<std::shared_ptr<Object>, 4> cascadeVolumes;
			std::weak_ptr<Camera> cameraEntity;
			std::weak_ptr<RenderCamera> cascadeParent;
			// Which of the double-buffered per-frame resources is in use; kept by the scene pass.
			int32_t frameSlot = 0;
			float zoom = 1.0f;
			int32_t recordOption = 1;
			std::shared_ptr<RenderMaterial> cascadeMaterial;
			// Written by the camera's clear-colour command.
			Vec4 clearColor;
			bool cascadeDirty = false;
			std::array<int64_t, 3> cascadeOrigin{INT64_MIN, INT64_MIN, INT64_MIN};
			bool rebuildFlagOption = false;
			float rebuildOptionValue = 0.1f;
			bool forceIntermediate = false;
			// CLEAR_COLOR and CLEAR_DEPTH.
			int64_t clearMode = CLEAR_COLOR | CLEAR_DEPTH;
			float tessellation = 0.0f;
			std::vector<std::shared_ptr<RenderPostEffect>> activePostEffects;
			std::vector<std::shared_ptr<RenderPostEffect>> postEffects;
			// Near and far.
			Vec2 range{0.1f, 1000.0f};
			Mat4 projection;
			// A camera uses the first; a cube light's six faces all six.
			std::array<Mat4, 6> viewProjection{};
			// Pixels of the target to clip space.
			Mat4 screenProjection;
			int32_t projectionMode = PROJECTION_PERSPECTIVE;
			bool rebuildPending = true;
			// Null: the render context's target.
			std::shared_ptr<RenderBuffer> renderTarget;
			// x, y, width, height in pixels.
			iVec4 viewport;
			bool viewportSet = false;
			int64_t order = 0;
			uint64_t serial = 0;
			bool realtime = true;
			// Drawn since the last Render request; a camera that is not real-time is drawn while
			// this is clear. Set by the scene pass.
			bool rendered = false;
			float gamma = 1.0f;
			bool refraction = false;
			bool cascadesEnabled = false;
			std::array<std::weak_ptr<Object>, FRAMESLOTS> frameReferences;
			std::array<std::vector<std::shared_ptr<Object>>, FRAMESLOTS> frameLists;
			bool wireframe = false;
			bool auxiliaryFlag = false;
			// Every image of the main buffer, its G-buffer and its depth are single-sampled: what
			// the post effects, the blur chain and the target read.
			std::shared_ptr<RenderBuffer> mainBuffer;
			// A multisampled camera's scene: the main buffer's images with multisampleCount samples
			// (colour without mipmaps), resolved into them when the scene pass ends.
			std::shared_ptr<RenderBuffer> multisampleBuffer;
			std::shared_ptr<RenderBuffer> transparencyBuffer;
			std::array<std::shared_ptr<RenderBuffer>, 2> postBuffers;
			std::map<RenderTextureKey, std::weak_ptr<RenderTexture>> textureCache;
			std::shared_ptr<RenderTexture> colorCopyTexture;
			// The camera matrix of the current visibility list's cull.
			Mat4 cullingMatrix;
			// The view size the buffers above were made for: another size makes them again.
			iVec2 targetSize;

			// Written and read by the frame recording: the pass state and the integer and float it
			// pushes to the shaders, the overlay mode (one pass), the two built-in post-effect list
			// flags and the colour attachment cleared to zero (-1 none).
			int32_t passState = 0;
			bool overlay = false;
			std::array<bool, 2> builtinLists{};
			int32_t zeroClearedAttachment = -1;
			int32_t pushInteger = 0;
			float pushFloat = 0.0f;

			// Locked when the camera's lists are built (culling thread); set there by Initialize.
			std::weak_ptr<RenderWorld> world;
			// The culling twin, also the node's cullingTwin.
			std::shared_ptr<Culling::CullingCamera> cullingcamera;
			// Leaves the sky out of the camera's draws even when it clears to the sky.
			bool hidesky = false;

			RenderCamera();
			~RenderCamera() override;

			// Commands posted by the main thread are marked so; the others are called by the render
			// cycle and the scene pass.
			virtual void SetPostEffectParameter(int32_t effect, int32_t components, int32_t offset, const Vec4& value); // command
			virtual void OnMatrixChanged();
			// A texture of the key's shape that only the cache knows of (weakly).
			virtual std::shared_ptr<RenderTexture> CreateCachedTexture(const iVec2& size, int32_t format, int32_t miplevels);
			// Makes whatever buffers and textures this frame's post effects, refraction and
			// multisampling need, at the view size; sets the G-buffer needs and indices.
			virtual void PrepareRenderTargets(std::shared_ptr<RenderBuffer> target, std::shared_ptr<Culling::CameraVisibilityList> list);
			virtual void SetMultisample(int32_t samples); // command
			virtual void SetAuxiliaryFlag(bool mode); // command
			// The larger of the two distance limits.
			virtual int32_t GetDistanceLimit();
			// On a cascade child: recentres it on the parent's position, snapped to 8 cells, when
			// the parent has left its centre cell.
			virtual void UpdateCascadePosition();
			// Nested voxel volumes, one child camera per level (at most 8), each level twice the
			// cell size of the one before. Enabling is ignored on a device without conservative
			// rasterisation; disabling releases the children.
			virtual void SetVoxelCascades(bool enable, int32_t resolution, float cellsize, int32_t count, int32_t option); // command
			virtual void SetWireframe(bool mode); // command
			// slot 0 to 7.
			virtual void SetFrameReference(std::shared_ptr<Object> object, int32_t slot);
			virtual void SetListAt(const std::vector<std::shared_ptr<Object>>& list, int32_t slot);
			// Only where the device has the bindless path; elsewhere refraction stays off.
			virtual void SetRefraction(bool mode); // command
			// Ignored by a render light.
			virtual void SetPostEffects(std::vector<std::shared_ptr<RenderPostEffect>> effects); // command
			virtual void SetGamma(float gamma); // command
			virtual void SetTessellation(float tessellation); // command
			// A camera that is not real-time draws once more.
			virtual void Render(); // command
			virtual void SetForceIntermediate(bool mode); // command
			virtual void SetRealtime(bool mode); // command
			virtual void SetRenderTarget(std::shared_ptr<RenderBuffer> target, int32_t index); // command
			// Kept by the twin, which does nothing with them.
			virtual void SetCullingOptions(int32_t a, int32_t b, int32_t c); // command
			virtual void SetDepthPrepass(bool mode); // command
			virtual void SetClearMode(int32_t mode); // command
			virtual void SetProjectionMode(int32_t mode); // command
			// The projection, view-projection and screen matrices for the target (the viewport's
			// size instead when one is set).
			virtual void UpdateProjection(std::shared_ptr<RenderBuffer> target);
			// Any value not 0 sets the viewport; all four 0 turn it off and keep the rectangle.
			virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height); // command
			virtual void InvalidateCascades();
			virtual void SetRange(float nearrange, float farrange); // command
			virtual void SetOrder(int32_t order); // command
			virtual void SetRebuildFlagOption(bool mode, float value); // command
			virtual void SetZoom(float zoom); // command
			// Joins the world's cameras and the instance buffer; the twin learns of this camera.
			virtual void Initialize(std::shared_ptr<RenderWorld> world, std::shared_ptr<Camera> camera); // command

			void Release() override;
			void UpdateRecord() override;
			void SetMatrix(const Mat4& matrix, const Vec3& position, const Quat& rotation, const Vec3& scale, const Vec4& color, const Vec3& extra, const Vec3& unused) override;
			void Interpolate(float factor) override;

			// Cameras in the order the scene pass draws them: by order, then by serial.
			static bool DrawsBefore(const RenderCamera& a, const RenderCamera& b);
			// Whether the scene pass draws the camera this frame.
			bool WantsDrawing() const;

		private:
			// Releases the cascade children from that level on and empties their slots.
			void ReleaseCascadeChildren(int32_t from);
			// The main colour format, or a blendable one of the same size where the device cannot
			// blend into it.
			int32_t ColorFormat(int32_t format) const;
			std::shared_ptr<RenderTexture> MakeTexture(int32_t format, const iVec2& size, int32_t samples, bool mipmaps, int32_t usage, int32_t miplevels, bool everylevel);
			std::shared_ptr<RenderBuffer> MakeBuffer(const iVec2& size, int32_t colortextures, bool depth, int32_t samples);
			void DropTargets();
			// Keeps multisampleBuffer's attachments in step with the main buffer's.
			void PrepareMultisampleBuffer(const iVec2& size);
			int32_t multisampleBufferSamples = 0;
		};
	}
}
