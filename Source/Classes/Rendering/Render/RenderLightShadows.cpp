// A render light's shadow buffers, a probe's cube maps and the shadow views' projections.

#include <algorithm>
#include <cmath>

#include "../../Core/IDSystem.h"
#include "../../Core/RendererSettings.h"
#include "../../Files/Buffer.h"
#include "../../Pixmap/TextureFormat.h"
#include "../Culling/CullingLight.h"
#include "../Vulkan/GPUDevice.h"
#include "../Vulkan/RenderBuffer.h"
#include "../Vulkan/RenderTexture.h"
#include "../Vulkan/RenderingThreadManager.h"
#include "RenderLight.h"
#include "RenderWorld.h"

namespace Orvex::Render
{
	namespace
	{
		using RenderLightShadowKinds = Core::LightDescriptor;

		// Vulkan's clip space: z turned to look down -z, then y pointing down, then depth from the
		// frustum's -1..1 into Vulkan's 0..1, so the near half of a shadow view is not clipped.
		Mat4 RenderLightShadowClipSpace(const Mat4& m)
		{
			const Mat4 flip(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
			Mat4 result = m * flip;
			result.j = result.j * -1.0f;
			// Using w keeps the mapping right after the perspective divide: z = -w becomes 0 and z
			// = w stays w.
			for (Vec4* row : {&result.i, &result.j, &result.k, &result.t}) row->z = 0.5f * row->z + 0.5f * row->w;
			return result;
		}

		// The frustum is symmetric, so half-width and half-height at the near plane describe it.
		// Both equal to the near range give a 90 degree view, as a cube face needs.
		Mat4 RenderLightShadowFrustum(float right, float top, float nearrange, float farrange)
		{
			Mat4 frustum;
			frustum.MakeFrustum(-right, right, -top, top, nearrange, farrange);
			return RenderLightShadowClipSpace(frustum);
		}

		// Every level of every layer starts from zeros.
		void RenderLightShadowZeroFill(const std::shared_ptr<RenderTexture>& texture, int32_t levels)
		{
			for (int32_t level = 0; level < levels; ++level)
			{
				// The size is asked of the texture for each level, so the texture must be
				// initialized before it is filled.
				const uint64_t bytes = texture->GetMipDataSize(level);
				for (int32_t layer = 0; layer < texture->layers; ++layer) texture->SetPixels(CreateBuffer(bytes), level, layer);
			}
		}
	}

	// Faces come in pairs along x (0, 1), y (2, 3) and z (4, 5), and UpdateProjection relies on
	// that order. An index outside is clamped: 7 gives face 5.
	Vec3 RenderLight::FaceRotation(int32_t face)
	{
		static const Vec3 faces[FACES] = {{0.0f, 90.0f, 0.0f}, {0.0f, -90.0f, 0.0f}, {-90.0f, 0.0f, 0.0f}, {90.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
			{0.0f, 180.0f, 0.0f}};
		return faces[std::clamp(face, 0, FACES - 1)];
	}

	int32_t RenderLight::ShadowFaces() const
	{
		// Only a point light answers six; a probe gives 1 here although cubeKind holds for it.
		return kind == RenderLightShadowKinds::LIGHT_POINT ? FACES : 1;
	}

	std::shared_ptr<RenderTexture> RenderLight::ShadowTexture() const
	{
		// The shared cube comes first because every face buffer draws into it. A probe then
		// prefers its colour, and other lights their depth. With six-view passes there is no
		// shared cube, and buffer 0's depth texture is returned.
		if (shadowCube) return shadowCube;
		const auto& first = shadowBuffers[0];
		if (!first) return nullptr;
		if (first->colortextures[0] && kind == RenderLightShadowKinds::LIGHT_PROBE) return first->colortextures[0];
		return first->depthtexture ? first->depthtexture : first->colortextures[0];
	}

	std::shared_ptr<RenderTexture> RenderLight::StaticShadowTexture() const
	{
		if (staticShadowCube) return staticShadowCube;
		const auto& first = staticShadowBuffers[0];
		if (!first) return nullptr;
		return first->depthtexture;
	}

	std::shared_ptr<RenderBuffer> RenderLight::MakeDepthBuffer(int32_t layers)
	{
		// The size is read once, at creation, so a change of shadowMapSize needs new buffers.
		auto buffer = std::make_shared<RenderBuffer>(GetRenderingThreadManager());
		buffer->Initialize(FORMAT_R32_FLOAT, shadowMapSize.x, shadowMapSize.y, 1, 0, true, 0, true, layers, 0, false);
		return buffer;
	}

	void RenderLight::MakeFaceBuffers(std::array<std::shared_ptr<RenderBuffer>, FACES>& buffers, std::shared_ptr<RenderTexture>& cube)
	{
		const auto manager = GetRenderingThreadManager();
		cube = std::make_shared<RenderTexture>(manager);
		cube->Initialize(TEXTURE_CUBE, TEXTURE_DEPTH, shadowMapSize.x, shadowMapSize.y, 1, 0, false, FACES, USAGE_CUBEDEPTH, 1, 1);
		RenderLightShadowZeroFill(cube, 1);
		for (int32_t face = 0; face < FACES; ++face)
		{
			auto buffer = std::make_shared<RenderBuffer>(manager);
			// Initialize is not called on these buffers, so size, device and face are set by hand.
			// All six hold the same cube, which lives as long as any of them does.
			buffer->size = shadowMapSize;
			buffer->device = manager ? manager->device : nullptr;
			buffer->subviewindex = face;
			buffer->SetDepthAttachment(cube);
			buffers[size_t(face)] = std::move(buffer);
		}
	}

	void RenderLight::MakeProbeCubes(int32_t format, int32_t width)
	{
		const auto manager = GetRenderingThreadManager();
		probeSpecularCube = std::make_shared<RenderTexture>(manager);
		probeSpecularCube->Initialize(TEXTURE_CUBE, format, width, width, 1, 0, true, FACES, USAGE_PROBESPECULAR, 1, 0);
		probeDiffuseCube = std::make_shared<RenderTexture>(manager);
		// Half the specular width, but at least one texel: 128 gives 64, and 1 stays 1.
		probeDiffuseCube->Initialize(TEXTURE_CUBE, format, std::max(width / 2, 1), std::max(width / 2, 1), 1, 0, false, FACES, USAGE_PROBEDIFFUSE, 1, 0);
		RenderLightShadowZeroFill(probeSpecularCube, probeSpecularCube->miplevels);
		// The diffuse cube is the size of the specular one's level 1: the same zeros serve.
		RenderLightShadowZeroFill(probeDiffuseCube, 1);
	}

	void RenderLight::CreateShadowMaps()
	{
		SetDepthPrepass(false);
		// Old maps go before the device is checked, so a return below leaves the light with no
		// buffers and no render target.
		ReleaseShadowMaps();
		const auto manager = GetRenderingThreadManager();
		if (!manager || !manager->device) return;
		const int32_t w = shadowMapSize.x, h = shadowMapSize.y;
		// The fill textures belong to the device and are shared by lights of equal size. The
		// reference points into the map, so assigning to it stores the new texture there.
		auto& fill = manager->device->shadowfilltextures[{w, h}];
		if (!fill)
		{
			fill = std::make_shared<RenderTexture>(manager);
			fill->Initialize(TEXTURE_2D, FORMAT_RGBA16_FLOAT, w, h, 1, 0, false, 1, 0, 1, 0);
			// Four 16-bit floats make 8 bytes a pixel, so 1024 by 1024 takes 8388608 bytes. The
			// factors are widened first so that the product cannot overflow 32 bits.
			fill->SetPixels(CreateBuffer(uint64_t(w) * uint64_t(h) * 8u), 0, 0);
		}

		const bool multiview = Core::GetRendererSettings().multipasscubemap;
		if (kind == RenderLightShadowKinds::LIGHT_POINT)
		{
			// Without six-view passes the six faces are drawn one pass each, into six one-face
			// buffers over one cube.
			if (multiview)
				shadowBuffers[0] = MakeDepthBuffer(FACES);
			else
				MakeFaceBuffers(shadowBuffers, shadowCube);
		}
		else if (kind == RenderLightShadowKinds::LIGHT_PROBE)
		{
			MakeProbeCubes(FORMAT_RGBA16_FLOAT, w);
			auto capture = std::make_shared<RenderBuffer>(manager);
			capture->Initialize(FORMAT_RGBA16_FLOAT, w, h, 1, 1, true, 0, false, FACES, 0, true);
			shadowBuffers[0] = capture;
			// Buffer 0 is the capture itself; faces 1 to 5 get buffers of their own over its
			// colour and depth textures.
			if (!multiview)
			{
				const auto color = capture->colortextures[0];
				const auto depth = capture->depthtexture;
				for (int32_t face = 1; face < FACES; ++face)
				{
					auto buffer = std::make_shared<RenderBuffer>(manager);
					buffer->size = shadowMapSize;
					buffer->device = manager->device;
					buffer->subviewindex = face;
					// The index steps over all levels of the earlier faces: face 3 takes 3 with
					// one level and 15 with five.
					buffer->SetColorAttachment(color, 0, face * color->miplevels, 0, 0);
					buffer->SetDepthAttachment(depth);
					shadowBuffers[size_t(face)] = std::move(buffer);
				}
			}
		}
		else
		{
			shadowBuffers[0] = MakeDepthBuffer(1);
		}
		// -1 means that no id is held, so making the maps again keeps the id the light already
		// has. A light outside a world stays at -1.
		if (cullingOption && descriptor.shadowMapIndex == -1)
		{
			if (const auto world = renderWorld.lock())
			{
				if (!world->shadowIds) world->shadowIds = CreateIDSystem();
				descriptor.shadowMapIndex = world->shadowIds->AllocateIDs(1);
			}
		}
		renderTarget = shadowBuffers[0];
		// The record carries the slots of the new textures and the shadow index, so it has to be
		// written again.
		MarkDirty();
	}

	// The shadow id is kept here, so maps made later use the same index; FreeShadowId gives it
	// back. The render target is cleared too, as it would otherwise keep the first buffer alive.
	void RenderLight::ReleaseShadowMaps()
	{
		probeSpecularCube.reset();
		probeDiffuseCube.reset();
		shadowBuffers = {};
		staticShadowBuffers = {};
		shadowCube.reset();
		staticShadowCube.reset();
		renderTarget.reset();
	}

	void RenderLight::SetShadowMapSize(int32_t size)
	{
		// An equal width keeps the maps. Any other size drops them at once, and CreateShadowMaps
		// makes the new ones later.
		if (size == shadowMapSize.x) return;
		shadowMapSize = iVec2(size, size);
		ReleaseShadowMaps();
		Render();
	}

	void RenderLight::SetProbeTexture(std::shared_ptr<RenderTexture> texture, int32_t)
	{
		if (!texture) return;
		const auto manager = GetRenderingThreadManager();
		// The light takes its size from the texture, and the filter cubes below follow its width
		// and format.
		shadowMapSize = iVec2(texture->size.x, texture->size.y);
		auto buffer = std::make_shared<RenderBuffer>(manager);
		buffer->Initialize(texture->format, shadowMapSize.x, shadowMapSize.y, 1, 0, false, 0, false, FACES, 0, true);
		// The buffer only carries the texture to the filter and is never drawn into: a texture
		// made without the attachment usage (any loaded cube map) is held without being attached.
		if ((texture->flags & RenderTexture::FLAG_ATTACHMENT) != 0)
			buffer->SetColorAttachment(texture, 0, 0, 0, 0);
		else
			buffer->colortextures[0] = texture;
		buffer->SetDepthAttachment(nullptr);
		shadowBuffers[0] = buffer;
		renderTarget = buffer;
		MakeProbeCubes(texture->format, shadowMapSize.x);
		if (const auto world = renderWorld.lock()) world->probes.push_back(CastTo<RenderLight>());
		// From here on InvalidateShadow asks for no view, since the texture takes the place of a
		// capture.
		probeCaptured = true;
		MarkDirty();
	}

	void RenderLight::SetTransformLocked(bool mode)
	{
		SetStatic(mode);
	}

	void RenderLight::SetStatic(bool locked)
	{
		if (locked == transformLocked) return;
		InvalidateShadow();
		// The call names the base class on purpose: through the virtual function it would come
		// back to SetStatic before transformLocked has changed, without end.
		RenderCamera::SetTransformLocked(locked);
		if (!locked)
		{
			usesStaticShadows = false;
			staticShadowBuffers = {};
			staticShadowCube.reset();
			return;
		}
		if (!cullingOption) return;
		// Both flags are set before the device check, so they hold even when no buffer can be made
		// yet.
		usesStaticShadows = true;
		staticShadowDirty = true;
		const auto manager = GetRenderingThreadManager();
		if (!manager || !manager->device) return;
		const bool cube = cubeKind();
		// The choice follows CreateShadowMaps: one layer for a single view, six layers with
		// six-view passes, else six buffers over one cube.
		if (!cube)
		{
			staticShadowBuffers[0] = MakeDepthBuffer(1);
		}
		else if (Core::GetRendererSettings().multipasscubemap)
		{
			staticShadowBuffers[0] = MakeDepthBuffer(FACES);
		}
		else
		{
			MakeFaceBuffers(staticShadowBuffers, staticShadowCube);
		}
	}

	void RenderLight::SetCullingOption(bool mode)
	{
		SetCastShadows(mode);
	}

	void RenderLight::FreeShadowId()
	{
		if (descriptor.shadowMapIndex == -1) return;
		if (const auto world = renderWorld.lock())
		{
			// An id goes back to the world that gave it. If the world is gone, only the index is
			// cleared. The -1 afterwards makes a second call return at once and lets
			// CreateShadowMaps allocate anew.
			if (world->shadowIds) world->shadowIds->FreeIDs(descriptor.shadowMapIndex);
		}
		descriptor.shadowMapIndex = -1;
	}

	// Turning shadows on only stores the option; the id is allocated by CreateShadowMaps. Turning
	// them off drops the static buffers and the id, while the dynamic buffers stay.
	void RenderLight::SetCastShadows(bool on)
	{
		if (on == cullingOption) return;
		RenderCamera::SetCullingOption(on);
		if (on) return;
		staticShadowBuffers = {};
		staticShadowCube.reset();
		usesStaticShadows = false;
		FreeShadowId();
	}

	void RenderLight::UpdateProjection(std::shared_ptr<RenderBuffer>)
	{
		// The target passed in is ignored and the shadow-map size used instead. The height is at
		// least 1 because it divides the aspect below.
		const float w = float(shadowMapSize.x), h = float(std::max(shadowMapSize.y, 1));
		const float nearrange = range.x, farrange = range.y;
		if (projectionMode == PROJECTION_PERSPECTIVE)
		{
			// Half-height at the near plane: near 0.1 with zoom 2 gives 0.05. Zoom must not be
			// zero.
			const float t = nearrange / zoom;
			projection = RenderLightShadowFrustum(t * w / h, t, nearrange, farrange);
		}
		else if (projectionMode == PROJECTION_ORTHOGRAPHIC)
		{
			// For a box these two values are its full width and height, so 4 by 2 spans -2 to 2
			// and -1 to 1.
			const float bw = descriptor.coneAngles.x, bh = descriptor.coneAngles.y;
			Mat4 box;
			box.MakeOrtho(-bw / 2.0f, bw / 2.0f, bh / 2.0f, -bh / 2.0f, -nearrange, -farrange);
			projection = RenderLightShadowClipSpace(box);
		}

		if (!cubeKind())
		{
			viewProjection[0] = projection * renderMatrix.Inverse();
		}
		else
		{
			// Only the position is used for the six views, so turning the light does not turn its
			// faces.
			const Vec3 at = renderMatrix.GetPosition();
			const Vec3 s = renderMatrix.GetScale();
			const bool uniform = s.x == s.y && s.y == s.z;
			for (int32_t face = 0; face < FACES; ++face)
			{
				float right = nearrange, top = nearrange;
				// The ratios divide by the scale, so a zero on any axis keeps the square 90 degree
				// view.
				if (!uniform && s.x != 0.0f && s.y != 0.0f && s.z != 0.0f)
				{
					// The box's cross-section seen down each face's axis, over the depth along it.
					if (face <= 1)
					{
						// With scale (2, 4, 6) and near 0.1, faces 0 and 1 get right 0.3 and top
						// 0.2.
						right = nearrange * s.z / s.x;
						top = nearrange * s.y / s.x;
					}
					else if (face <= 3)
					{
						right = nearrange * s.x / s.y;
						top = nearrange * s.z / s.y;
					}
					else
					{
						right = nearrange * s.x / s.z;
						top = nearrange * s.y / s.z;
					}
				}
				const Mat4 view(at, Quat(FaceRotation(face)), Vec3(1.0f, 1.0f, 1.0f));
				// Each face has its own frustum; the projection member computed above is not used
				// for cube kinds.
				viewProjection[size_t(face)] = RenderLightShadowFrustum(right, top, nearrange, farrange) * view.Inverse();
			}
		}

		Mat4 pixels;
		pixels.MakeOrtho(0.0f, w, 0.0f, h, -1.0f, 1.0f);
		screenProjection = pixels;
		MarkDirty();
	}
}
