/*
 * Holds a camera's settings on the main side and mirrors them to a render twin. A typical setter
 * stores the value, recomputes the culling hull if its shape depends on it, and posts a command
 * carrying copies of the values. The twin has to exist before most setters run, which CreateCamera
 * sees to. Copy and Instantiate build a new camera through that same factory and replay the
 * settings through the setters, so the new twin hears of them too.
 */
#include "Camera.h"

#include <cmath>

#include "../Assets/PostEffect.h"
#include "../Assets/TextureBuffer.h"
#include "../Core/GameEngine.h"
#include "../Entities/ActorBase.h"
#include "../Entities/World.h"
#include "../Files/Print.h"
#include "../Math/ConvexHull.h"
#include "../Rendering/Render/RenderCamera.h"
#include "../Rendering/Render/RenderPostEffect.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "SceneObjectsMessages.h"

namespace Orvex
{
	namespace
	{
		// The engine's Tan(45 degrees): the half-angle tangent at zoom 1 is this, not 1.
		constexpr double CameraTan45 = 0.9999999982051032;
		constexpr double CameraDegreesToRadians = 0.0174532925;
		constexpr double CameraRadiansToDegrees = 57.2957795785523;
	}

	Camera::Camera()
	{
		classname = "Camera";
		keepsFirstCell = true;
		collisiontype = 0;
		frustum = CreateBoxHull(1.0f, 1.0f, 1.0f);
		BuildHull();
	}

	Camera::~Camera() = default;

	std::shared_ptr<Camera> CreateCamera(const std::shared_ptr<World>& world, int32_t projection)
	{
		// A refused projection is reported and gives null, before anything is made or listed in
		// the world.
		if (projection != PROJECTION_ORTHOGRAPHIC && projection != PROJECTION_PERSPECTIVE)
		{
			Print(SceneObjectsMessages::CameraProjectionAtCreation);
			return nullptr;
		}
		auto camera = std::make_shared<Camera>();
		// Needed before SetProjectionMode, which asserts that there is a twin.
		camera->renderNode = std::make_shared<Render::RenderCamera>();
		camera->world = world;
		// Returns early if the camera already has this mode, so the hull cannot be counted on to
		// be current after this call.
		camera->SetProjectionMode(projection);
		if (world)
		{
			world->entities.push_back(camera);
			world->cameras.push_back(camera);
			Core::GameEngine* engine = FindGameEngine();
			if (engine != nullptr && engine->renderingmanager)
			{
				// The command holds the camera weakly: a strong share, let go on the render thread,
				// could end the camera there.
				engine->renderingmanager->AddCommand(Core::Command(
					[twin = camera->GetRenderCamera(), renderworld = world->renderWorld, weak = std::weak_ptr<Camera>(camera)] {
						// A camera made without a world gets no such command, so its twin is not
						// initialized here.
						twin->Initialize(renderworld, nullptr);
						twin->cameraEntity = weak;
					}));
			}
		}
		if (projection == PROJECTION_ORTHOGRAPHIC)
			camera->SetRange(-1.0f, 1.0f);
		else
			// The hull starts as a unit box; a camera that is never moved or zoomed would cull
			// against it.
			camera->UpdateFrustum();
		// Comes after the range or frustum update, so the camera is placed with its real hull.
		if (world) camera->UpdateOctree(false);
		return camera;
	}

	std::shared_ptr<Render::RenderCamera> Camera::GetRenderCamera() const
	{
		// A null render node fails the cast as a wrong type does, so a camera made by the
		// constructor alone stops at the assert.
		auto twin = std::dynamic_pointer_cast<Render::RenderCamera>(renderNode);
		Assert(twin != nullptr);
		return twin;
	}

	void Camera::PostToTwin(Core::Command command) const
	{
		Assert(renderNode != nullptr);
		PostRender(std::move(command));
	}

	void Camera::SetProjectionMode(int32_t mode)
	{
		if (mode == projectionMode) return;
		// Fetched before the field changes, so a camera without a twin fails with its old mode
		// still in place. Several setters below keep this order.
		const auto twin = GetRenderCamera();
		projectionMode = mode;
		PostToTwin([twin, mode] { twin->SetProjectionMode(mode); });
		// The hull's shape depends on the mode.
		UpdateFrustum();
	}

	int32_t Camera::GetProjectionMode() const
	{
		return projectionMode;
	}

	void Camera::SetRange(float nearrange, float farrange)
	{
		// Unlike most setters this one works without a twin; the range and hull are then updated
		// on this side only.
		range = Vec2(nearrange, farrange);
		UpdateFrustum();
		if (renderNode) PostToTwin([twin = GetRenderCamera(), nearrange, farrange] { twin->SetRange(nearrange, farrange); });
	}

	Vec2 Camera::GetRange() const
	{
		return range;
	}

	void Camera::SetZoom(float value)
	{
		if (value == zoom) return;
		const auto twin = GetRenderCamera();
		zoom = value;
		// Zoom 2 gives a tangent of about 0.5, a half angle near 26.6 degrees. It is stored before
		// UpdateFrustum so that the hull can follow the new angle.
		halfAngleTangent = float(CameraTan45 / double(value));
		UpdateFrustum();
		PostToTwin([twin, value] { twin->SetZoom(value); });
	}

	float Camera::GetZoom() const
	{
		return zoom;
	}

	void Camera::SetFOV(float degrees)
	{
		const float half = degrees * 0.5f;
		// The field of view is not stored but turned into zoom: 90 degrees gives 1 / tan 45 = 1,
		// and 60 degrees about 1.73.
		SetZoom(float(1.0 / std::tan(double(half) * CameraDegreesToRadians)));
	}

	float Camera::GetFOV() const
	{
		// The inverse of SetFOV: zoom 1 gives atan 1 = 45 degrees, doubled to 90. Rounding can
		// make the answer differ slightly from the angle that was set.
		return float(std::atan(1.0 / double(zoom)) * CameraRadiansToDegrees * 2.0);
	}

	void Camera::SetClearMode(int32_t mode)
	{
		clearMode = mode;
		PostToTwin([twin = GetRenderCamera(), mode] { twin->SetClearMode(mode); });
	}

	int32_t Camera::GetClearMode() const
	{
		return clearMode;
	}

	void Camera::SetClearColor(float r, float g, float b, float a)
	{
		const Vec4 color(r, g, b, a);
		// An exact comparison of all four components; an unchanged colour posts nothing.
		if (color.x == clearColor.x && color.y == clearColor.y && color.z == clearColor.z && color.w == clearColor.w) return;
		const auto twin = GetRenderCamera();
		clearColor = color;
		PostToTwin([twin, color] { twin->clearColor = color; });
	}

	void Camera::SetClearColor(const Vec4& color)
	{
		SetClearColor(color.x, color.y, color.z, color.w);
	}

	Vec4 Camera::GetClearColor() const
	{
		return clearColor;
	}

	void Camera::SetGamma(float value)
	{
		// Posted on each call, even for an unchanged value.
		const auto twin = GetRenderCamera();
		gamma = value;
		PostToTwin([twin, value] { twin->SetGamma(value); });
	}

	float Camera::GetGamma() const
	{
		return gamma;
	}

	void Camera::SetWireframe(bool mode)
	{
		if (mode == wireframe) return;
		const auto twin = GetRenderCamera();
		wireframe = mode;
		PostToTwin([twin, mode] { twin->SetWireframe(mode); });
	}

	bool Camera::GetWireframe() const
	{
		return wireframe;
	}

	void Camera::SetTessellation(float size)
	{
		if (size == tessellation) return;
		tessellation = size;
		PostToTwin([twin = GetRenderCamera(), size] { twin->SetTessellation(size); });
	}

	float Camera::GetTessellation() const
	{
		return tessellation;
	}

	void Camera::SetRefraction(bool mode)
	{
		const auto twin = GetRenderCamera();
		refraction = mode;
		PostToTwin([twin, mode] { twin->SetRefraction(mode); });
	}

	void Camera::SetRealtime(bool mode)
	{
		if (mode == realtime) return;
		realtime = mode;
		PostToTwin([twin = GetRenderCamera(), mode] { twin->SetRealtime(mode); });
	}

	bool Camera::GetRealtime() const
	{
		return realtime;
	}

	void Camera::SetDepthPrepass(bool mode)
	{
		// Goes to the twin alone; no field on this side records it.
		PostToTwin([twin = GetRenderCamera(), mode] { twin->SetDepthPrepass(mode); });
	}

	void Camera::SetOrder(int32_t value)
	{
		if (value == order) return;
		order = value;
		PostToTwin([twin = GetRenderCamera(), value] { twin->SetOrder(value); });
	}

	int32_t Camera::GetOrder() const
	{
		return order;
	}

	void Camera::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Four zeros mean no viewport of its own. The old rectangle stays in the field, and
		// viewportSet decides whether it counts.
		if (x != 0 || y != 0 || width != 0 || height != 0)
		{
			viewport = iVec4(x, y, width, height);
			viewportSet = true;
		}
		else viewportSet = false;
		PostToTwin([twin = GetRenderCamera(), x, y, width, height] { twin->SetViewport(x, y, width, height); });
		// The hull follows the viewport's shape, or the whole target's again.
		if (targetSize.x > 0 && targetSize.y > 0)
		{
			const iVec2 size = targetSize;
			// Passing the same size again has to count as a change, so the stored size is zeroed
			// first. Without a known target size there is nothing to refit yet.
			targetSize = iVec2(0, 0);
			SetTargetSize(size);
		}
	}

	void Camera::SetViewport(const iVec2& position, const iVec2& size)
	{
		SetViewport(position.x, position.y, size.x, size.y);
	}

	void Camera::SetViewport(const iVec4& rectangle)
	{
		SetViewport(rectangle.x, rectangle.y, rectangle.z, rectangle.w);
	}

	iVec4 Camera::GetViewport() const
	{
		// A cleared viewport answers with a default rectangle, not the one last set.
		return viewportSet ? viewport : iVec4();
	}

	void Camera::SetRenderTarget(const std::shared_ptr<TextureBuffer>& target)
	{
		if (target == renderTarget) return;
		const auto twin = GetRenderCamera();
		renderTarget = target;
		// No target: the twin draws into the world's framebuffer again.
		PostToTwin([twin, buffer = target ? target->GetRenderBuffer() : nullptr] { twin->SetRenderTarget(buffer, 0); });
		// Clearing the target leaves the last known size in place.
		if (target) SetTargetSize(target->GetSize());
	}

	void Camera::Render()
	{
		PostToTwin([twin = GetRenderCamera()] { twin->Render(); });
	}

	int32_t Camera::AddPostEffect(const std::shared_ptr<PostEffect>& effect)
	{
		// Checked before the list changes, so a null effect is not added.
		if (!effect) RuntimeError(SceneObjectsMessages::PostEffectNull);
		const auto twin = GetRenderCamera();
		postEffects.push_back(effect);
		std::vector<std::shared_ptr<Render::RenderPostEffect>> twins;
		twins.reserve(postEffects.size());
		// The twin receives the complete list each time, in order, so positions match on both
		// sides.
		for (const auto& each : postEffects) twins.push_back(each->renderEffect);
		PostToTwin([twin, twins = std::move(twins)] { twin->SetPostEffects(twins); });
		// The position in the list is the handle: the third effect gets 2. Clearing the list makes
		// earlier indices meaningless.
		const int32_t index = int32_t(postEffects.size()) - 1;
		const auto& values = effect->parameterValues;
		// Sends sixteen floats as four vectors at offsets 0, 4, 8 and 12, so the effect must hold
		// at least that many. These commands follow the list command, since they address the
		// effect by its index in it.
		for (int32_t offset = 0; offset < 16; offset += 4)
		{
			const Vec4 value(values[size_t(offset)], values[size_t(offset + 1)], values[size_t(offset + 2)], values[size_t(offset + 3)]);
			PostToTwin([twin, index, offset, value] { twin->SetPostEffectParameter(index, 4, offset, value); });
		}
		return index;
	}

	void Camera::ClearPostEffects()
	{
		const auto twin = GetRenderCamera();
		postEffects.clear();
		PostToTwin([twin] { twin->SetPostEffects({}); });
	}

	void Camera::CopySettings(const std::shared_ptr<Camera>& target, bool keepOwnUuid)
	{
		target->SetRange(range.x, range.y);
		target->SetZoom(zoom);
		target->SetClearMode(clearMode);
		target->SetClearColor(clearColor);
		target->SetRefraction(refraction);
		// The effects themselves are shared with the target, and they are added after those it
		// already has.
		for (const auto& effect : postEffects) target->AddPostEffect(effect);
		// A source without a target leaves the other camera's target alone.
		if (renderTarget) target->SetRenderTarget(renderTarget);
		std::shared_ptr<Entity> made = target;
		CopyProperties(made, keepOwnUuid);
	}

	namespace
	{
		// A camera of the source's projection, mode 0 included (which the factory refuses).
		std::shared_ptr<Camera> CameraLike(const Camera& source, const std::shared_ptr<World>& where)
		{
			const int32_t mode = source.projectionMode;
			// The factory is given only a projection it accepts, so the camera is not null. For
			// another mode it starts as perspective and is switched afterwards, where
			// SetProjectionMode makes no such check.
			const bool made = mode == PROJECTION_ORTHOGRAPHIC || mode == PROJECTION_PERSPECTIVE;
			auto camera = CreateCamera(where, made ? mode : PROJECTION_PERSPECTIVE);
			if (!made) camera->SetProjectionMode(mode);
			return camera;
		}
	}

	std::shared_ptr<Entity> Camera::Copy(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		const auto made = CameraLike(*this, where);
		CopySettings(made, true);
		// Mode 1 copies the kids, where Instantiate passes 0.
		if (recursive) CopyKids(made, 1, callStart);
		// Start comes last, so it finds the settings and any kids already in place.
		if (callStart)
		{
			made->CallFunction("Start");
			// The actor is held weakly; if there is none, or it has already ended, the step is
			// skipped.
			if (const auto native = made->actor.lock()) native->Start();
		}
		return made;
	}

	std::shared_ptr<Entity> Camera::Instantiate(const std::shared_ptr<World>& where, bool recursive, bool callStart)
	{
		const auto made = CameraLike(*this, where);
		// Passes false where Copy passes true; CopyProperties receives this as its choice about
		// the uuid.
		CopySettings(made, false);
		if (recursive) CopyKids(made, 0, callStart);
		if (callStart) made->CallFunction("Start");
		return made;
	}
}
