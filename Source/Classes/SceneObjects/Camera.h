#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "../Entities/Entity.h"
#include "../Math/Vec2.h"
#include "../Math/Vec4.h"
#include "../Math/iVec2.h"
#include "../Math/iVec4.h"

struct lua_State;

namespace Orvex
{
	class Framebuffer;
	class PostEffect;
	class TextureBuffer;

	namespace Core
	{
		class ConvexHull;
	}

	namespace Render
	{
		class RenderCamera;
	}

	enum CameraProjectionMode : int32_t
	{
		PROJECTION_ORTHOGRAPHIC = 1,
		PROJECTION_PERSPECTIVE = 2
	};

	enum ClearMode : int32_t
	{
		CLEAR_COLOR = 1,
		CLEAR_DEPTH = 2
	};

	// The entity a world is seen through. It draws nothing itself: it keeps the viewing settings,
	// posts every change the renderer needs to its render twin (a Render::RenderCamera, its render
	// node), and keeps on the main thread the convex hull of its view volume for its bounds, its
	// culling test, picking and the screen projections.
	class Camera : public Entity
	{
	public:
		// CLEAR_COLOR or'ed with CLEAR_DEPTH.
		int32_t clearMode = CLEAR_COLOR | CLEAR_DEPTH;
		Vec4 clearColor{0.0f, 0.0f, 0.0f, 0.0f};
		// 0 for none.
		int32_t projectionMode = PROJECTION_PERSPECTIVE;
		// Perspective: 1 / tan(half the vertical field of view); orthographic: pixels per unit.
		float zoom = 1.0f;
		bool refraction = false;
		float gamma = 1.0f;
		// x, y, width, height; kept when a rectangle of zeros turns it off.
		iVec4 viewport;
		bool wireframe = false;
		bool viewportSet = false;
		std::vector<std::shared_ptr<PostEffect>> postEffects;
		// Tan(45 degrees) as the engine computes it, over the zoom.
		float halfAngleTangent = 1.0f;
		// Near and far.
		Vec2 range{0.1f, 1000.0f};
		// In world space; rebuilt by UpdateFrustum.
		std::shared_ptr<Core::ConvexHull> frustum;
		std::shared_ptr<TextureBuffer> renderTarget;
		// Shown by "debug"; nothing changes them yet.
		Vec2 fogRange{0.0f, 100.0f};
		Vec2 fogAngle{0.0f, 35.0f};
		Vec4 fogColor{1.0f, 1.0f, 1.0f, 1.0f};
		bool fogMode = false;
		// Cameras draw in ascending order.
		int32_t order = 0;
		// Drawn every frame, or only after Render. The twin starts real-time too.
		bool realtime = true;
		float tessellation = 0.0f;
		// Width over height of the last target the camera was drawn into (1 before any), which
		// widens the hull as the drawn image is widened; and that target's size in pixels, which
		// gives an orthographic hull its extent (none before any).
		float targetAspect = 1.0f;
		iVec2 targetSize;
		// The shape (viewport or target) the hull was last built for.
		iVec2 hullShape;
		// Cells of the octree the visibility walks visited.
		int32_t octreeNodesVisited = 0;

		using Entity::Copy;
		using Entity::Instantiate;
		using Entity::Pick;

		// Use CreateCamera.
		Camera();
		~Camera() override;

		// The render twin; "Assert failed." when the camera has none.
		std::shared_ptr<Render::RenderCamera> GetRenderCamera() const;

		// The settings below post to the render twin; those marked so do nothing when the value
		// is the one stored.
		virtual void SetProjectionMode(int32_t mode); // compared
		virtual int32_t GetProjectionMode() const;
		// Rebuilds the hull even when unchanged.
		virtual void SetRange(float nearrange, float farrange);
		virtual Vec2 GetRange() const;
		virtual void SetZoom(float zoom); // compared
		virtual float GetZoom() const;
		// Through SetZoom.
		virtual void SetFOV(float degrees);
		virtual float GetFOV() const;
		virtual void SetClearMode(int32_t mode);
		virtual int32_t GetClearMode() const;
		virtual void SetClearColor(float r, float g, float b, float a = 1.0f); // compared
		virtual void SetClearColor(const Vec4& color);
		virtual Vec4 GetClearColor() const;
		virtual void SetGamma(float gamma);
		virtual float GetGamma() const;
		virtual void SetWireframe(bool mode); // compared
		virtual bool GetWireframe() const;
		virtual void SetTessellation(float size); // compared
		virtual float GetTessellation() const;
		virtual void SetRefraction(bool mode);
		virtual void SetRealtime(bool mode); // compared
		virtual bool GetRealtime() const;
		// Kept by the twin only.
		virtual void SetDepthPrepass(bool mode);
		virtual void SetOrder(int32_t order); // compared
		virtual int32_t GetOrder() const;
		// A rectangle of zeros turns the viewport off (the camera covers its whole target) and
		// keeps the last one; any other is stored and in force.
		virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void SetViewport(const iVec2& position, const iVec2& size);
		virtual void SetViewport(const iVec4& rectangle);
		// Zeros while no viewport is in force.
		virtual iVec4 GetViewport() const;
		// Null goes back to the world's framebuffer.
		virtual void SetRenderTarget(const std::shared_ptr<TextureBuffer>& target); // compared
		// A non-real-time camera draws one more frame.
		virtual void Render();
		// "PostEffect is null." for null; otherwise the index of the effect in the chain.
		virtual int32_t AddPostEffect(const std::shared_ptr<PostEffect>& effect);
		virtual void ClearPostEffects();
		// Range, zoom, clear mode and colour, refraction, post effects and render target through
		// target's own setters, then the entity's common state.
		virtual void CopySettings(const std::shared_ptr<Camera>& target, bool keepOwnUuid);

		// Rebuilds the hull from the camera's matrix and settings, then the bounds (posted to the
		// twin) and the place in the world.
		virtual void UpdateFrustum();
		// The size of the target about to be drawn into; the hull follows its shape (the
		// viewport's, when one is in force). Nothing happens when the shape is the one kept.
		virtual void SetTargetSize(const iVec2& size);
		void UpdateGlobalMatrix(bool recursive) override;
		void UpdateBounds(int32_t flags) override;
		// True when the entity cannot be seen from the camera: outside the hull, or beyond the
		// distance its view range allows a perspective camera.
		virtual bool IsCulled(Entity& entity);
		// Screen x and y in pixels (origin top left, y down) and the depth along the view axis;
		// the camera-space point with projection mode 0.
		virtual Vec3 Project(const Vec3& point, const std::shared_ptr<Framebuffer>& framebuffer);
		// The world point at screen x, y and depth z. "Invalid projection mode." with mode 0.
		virtual Vec3 UnProject(const Vec3& screen, const std::shared_ptr<Framebuffer>& framebuffer);
		// The world's pick along the segment through the screen position from the near to the far
		// plane; nothing hit without a world.
		virtual PickInfo Pick(const std::shared_ptr<Framebuffer>& framebuffer, float x, float y, float radius = 0.0f, bool closest = false,
			PickFilter filter = nullptr, std::shared_ptr<Object> extra = nullptr);
		virtual PickInfo Pick(const std::shared_ptr<Framebuffer>& framebuffer, const Vec2& position, float radius = 0.0f, bool closest = false,
			PickFilter filter = nullptr, std::shared_ptr<Object> extra = nullptr);

		// Never hit: the bounds of a camera are its view volume, which every segment picked
		// through the camera starts in.
		bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
			std::shared_ptr<Object> extra) override;

		// The global position.
		Vec3 GetPosition() const;

		// The "camera" object of a scene entity: "fov", "range" and "clearMode".
		virtual void Save(nlohmann::json& entity);
		// Takes what of the "camera" object has the right kind and skips the rest; true.
		virtual bool Load(const nlohmann::json& entity);
		// The scene record: the "camera" object, then the entity's members.
		bool Save(nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags) override;
		bool Load(const nlohmann::json& record, const std::shared_ptr<Stream>& companion, const std::shared_ptr<Scene>& scene, int32_t flags) override;

		// A camera of the same projection in world with this one's settings.
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;

		// The object's script values plus "zoom", "range", "gamma", "viewport" (the stored
		// rectangle, in force or not) and the fog values.
		void debug(lua_State* L) const override;
		// "CameraClass", "CreateCamera", "Camera", CLEAR_COLOR and CLEAR_DEPTH.
		static void BindClass(lua_State* L);

	protected:
		// Posts to the render twin, asserting it first.
		void PostToTwin(Core::Command command) const;
		// The eight corners from the settings, the camera's matrix and the target's shape.
		void BuildHull();
	};

	// Orthographic or perspective; anything else prints why and gives null. In a world the camera
	// joins its entity and camera lists and its twin joins the world's render side.
	std::shared_ptr<Camera> CreateCamera(const std::shared_ptr<World>& world, int32_t projection = PROJECTION_PERSPECTIVE);
}
