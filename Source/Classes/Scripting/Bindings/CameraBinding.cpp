/*
 * Exposes Camera to Lua as "CameraClass" and adds CreateCamera, the "Camera" cast and two
 * clear-mode constants as globals. The free functions above BindClass give overloaded or defaulted
 * C++ calls one exact signature each, so that several can be joined under one script name.
 * Camera::debug builds the table that scripts get from the "debug" method.
 */
#include <lua.hpp>

#include "../../Assets/PostEffect.h"
#include "../../Assets/TextureBuffer.h"
#include "../../Entities/World.h"
#include "../../SceneObjects/Camera.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		std::shared_ptr<Camera> CameraBindingCreate(std::shared_ptr<World> world)
		{
			// Leaves the projection to CreateCamera's own default.
			return CreateCamera(world);
		}

		std::shared_ptr<Camera> CameraBindingCreateWith(std::shared_ptr<World> world, int32_t projection)
		{
			return CreateCamera(world, projection);
		}

		// Nil for anything that is no camera.
		std::shared_ptr<Camera> CameraBindingCast(std::shared_ptr<Object> object)
		{
			return std::dynamic_pointer_cast<Camera>(object);
		}

		void CameraBindingClearColor4(Camera& camera, float r, float g, float b, float a)
		{
			camera.SetClearColor(r, g, b, a);
		}

		void CameraBindingClearColorVec(Camera& camera, const Vec4& color)
		{
			camera.SetClearColor(color);
		}

		void CameraBindingClearColor3(Camera& camera, float r, float g, float b)
		{
			// Three numbers mean an opaque colour: alpha is set to 1.
			camera.SetClearColor(r, g, b, 1.0f);
		}

		// One number sets all four components, alpha included.
		void CameraBindingClearColor1(Camera& camera, float value)
		{
			camera.SetClearColor(value, value, value, value);
		}

		void CameraBindingViewport4(Camera& camera, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			camera.SetViewport(x, y, width, height);
		}

		void CameraBindingViewportRect(Camera& camera, const iVec4& rectangle)
		{
			camera.SetViewport(rectangle);
		}

		void CameraBindingViewportPair(Camera& camera, const iVec2& position, const iVec2& size)
		{
			camera.SetViewport(position, size);
		}

		int32_t CameraBindingAddPostEffect(Camera& camera, std::shared_ptr<PostEffect> effect)
		{
			return camera.AddPostEffect(effect);
		}

		void CameraBindingRenderTarget(Camera& camera, std::shared_ptr<TextureBuffer> target)
		{
			camera.SetRenderTarget(target);
		}

		void CameraBindingRange(Camera& camera, float nearrange, float farrange)
		{
			camera.SetRange(nearrange, farrange);
		}

		void CameraBindingRender(Camera& camera)
		{
			camera.Render();
		}

		Script::Results CameraBindingDebug(lua_State* L, const Camera& camera)
		{
			// The table that debug leaves on the stack is the one result returned.
			camera.debug(L);
			return {1};
		}

		void CameraBindingConstant(lua_State* L, const char* name, int32_t value)
		{
			// Sets an ordinary Lua global, so a script that assigns to the name replaces the
			// value.
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}
	}

	void Camera::debug(lua_State* L) const
	{
		// The base call creates the table, and the camera's fields are added to it. Each push must
		// leave exactly one value, since lua_setfield looks for the table at -2 and then pops that
		// value.
		Object::debug(L);
		lua_pushnumber(L, zoom);
		lua_setfield(L, -2, "zoom");
		Script::PushValue(L, range);
		lua_setfield(L, -2, "range");
		lua_pushnumber(L, gamma);
		lua_setfield(L, -2, "gamma");
		Script::PushValue(L, viewport);
		lua_setfield(L, -2, "viewport");
		Script::PushValue(L, fogRange);
		lua_setfield(L, -2, "fogrange");
		Script::PushValue(L, fogAngle);
		lua_setfield(L, -2, "fogangle");
		Script::PushValue(L, fogColor);
		lua_setfield(L, -2, "fogcolor");
		lua_pushboolean(L, fogMode ? 1 : 0);
		lua_setfield(L, -2, "fogmode");
	}

	void Camera::BindClass(lua_State* L)
	{
		// Cameras come from CreateCamera only: the type has no constructor.
		Script::Usertype<Camera> type(L, "CameraClass");
		type.Base<Entity>().Base<Object>();
		type.Method<&CameraBindingRange>("SetRange");
		type.Method<&CameraBindingRenderTarget>("SetRenderTarget");
		type.Method<&Camera::SetWireframe>("SetWireframe");
		type.Method<&Camera::SetFOV>("SetFOV");
		type.Method<&Camera::SetTessellation>("SetTessellation");
		type.Method<&Camera::SetRefraction>("SetRefraction");
		type.Method<&Camera::SetRealtime>("SetRealtime");
		type.Method<&Camera::ClearPostEffects>("ClearPostEffects");
		type.Method<&CameraBindingAddPostEffect>("AddPostEffect");
		type.Method<&CameraBindingRender>("Render");
		type.Method<&Camera::SetZoom>("SetZoom");
		type.Method<&Camera::GetGamma>("GetGamma");
		type.Method<&Camera::SetGamma>("SetGamma");
		// The overloads differ in alpha: SetClearColor(0.5) sets it to 0.5, while
		// SetClearColor(0.5, 0.5, 0.5) sets it to 1.
		type.Method<&CameraBindingClearColor4, &CameraBindingClearColorVec, &CameraBindingClearColor3, &CameraBindingClearColor1>("SetClearColor");
		// The same rectangle can be given as four numbers, one iVec4, or a position and a size.
		type.Method<&CameraBindingViewport4, &CameraBindingViewportRect, &CameraBindingViewportPair>("SetViewport");
		type.Method<&Camera::SetDepthPrepass>("SetDepthPrepass");
		type.Method<&Camera::SetClearMode>("SetClearMode");
		type.Method<&Camera::SetProjectionMode>("SetProjectionMode");
		// Properties go through the same setters as the methods, so assigning 2 to zoom does what
		// SetZoom(2) does.
		type.Property<&Camera::GetZoom, &Camera::SetZoom>("zoom");
		type.Property<&Camera::GetFOV, &Camera::SetFOV>("fov");
		type.Property<&Camera::GetGamma, &Camera::SetGamma>("gamma");
		type.Method<&CameraBindingDebug>("debug");
		// A script may give the world alone or the world and a projection.
		Script::SetFunction<&CameraBindingCreateWith, &CameraBindingCreate>(L, "CreateCamera");
		// This global is a cast, not a constructor: Camera(object) returns the same object as a
		// camera, or nil. The type itself is registered under the other name, "CameraClass".
		Script::SetFunction<&CameraBindingCast>(L, "Camera");
		// The values come from the engine's own constants, so scripts and C++ agree on what
		// SetClearMode receives.
		CameraBindingConstant(L, "CLEAR_DEPTH", CLEAR_DEPTH);
		CameraBindingConstant(L, "CLEAR_COLOR", CLEAR_COLOR);
	}
}
