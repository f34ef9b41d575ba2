#include "InitLuaBindings.h"

#include "../Core/AnimationStats.h"
#include "../Core/PhysicsStats.h"
#include "../Core/RenderStats.h"
#include "../Core/String.h"
#include "../Assets/ShaderFamily.h"
#include "../Assets/TextureBuffer.h"
#include "../Entities/Pivot.h"
#include "../Physics/Joint.h"
#include "../Models/Bone.h"
#include "../Models/KeyFrame.h"
#include "../Models/Model.h"
#include "../Models/Sprite.h"
#include "../Models/ModelBase.h"
#include "../SceneObjects/Camera.h"
#include "../SceneObjects/Light.h"
#include "../SceneObjects/Terrain.h"
#include "../Models/Skeleton.h"
#include "../Physics/Collider.h"
#include "../Physics/NavAgent.h"
#include "../Physics/NavMesh.h"
#include "../Entities/Scene.h"
#include "../Entities/World.h"
#include "../Files/Buffer.h"
#include "../Files/Process.h"
#include "../Files/Package.h"
#include "../Loaders/Plugin.h"
#include "../Files/Stream.h"
#include "../GUI/Widget.h"
#include "../Pixmap/Pixmap.h"
#include "../Math/dAabb.h"
#include "../Math/dMat4.h"
#include "../Math/iVec3.h"
#include "../Math/iVec4.h"
#include "../Window/Display.h"
#include "../Window/Window.h"
#include "Bindings/Bindings.h"
#include "ObjectBinding.h"
#include "ScriptBinding.h"

namespace Orvex::Core
{
	namespace
	{
		String ScriptHex(double value)
		{
			return Hex(Script::Detail::RoundUnsigned(value, UINT64_MAX));
		}
	}

	void InitLuaBindings(lua_State* L)
	{
		// Object first: every engine type names it as a base, and a base's metamethods are copied when it is named.
		BindObjectClass(L);
		Buffer::BindClass(L);
		Stream::BindClass(L);
		Script::BindFileFunctions(L);
		Script::BindBufferStream(L);
		Script::BindTextFunctions(L);
		Script::BindSystemFunctions(L);
		Script::SetFunction<&ScriptHex>(L, "Hex");
		Script::BindPrintFunctions(L);
		Script::BindEvents(L);
		// The math types in the order scripts written for the engine expect their globals to be made.
		Mat4::BindClass(L);
		dMat4::BindClass(L);
		dVec2::BindClass(L);
		dVec3::BindClass(L);
		dVec4::BindClass(L);
		Quat::BindClass(L);
		dQuat::BindClass(L);
		Vec4::BindClass(L);
		iVec2::BindClass(L);
		iVec4::BindClass(L);
		iVec3::BindClass(L);
		Vec2::BindClass(L);
		Vec3::BindClass(L);
		Script::BindMat3(L);
		Script::BindMathFunctions(L);
		Aabb::BindClass(L);
		dAabb::BindClass(L);
		Plane::BindClass(L);
		Script::BindTransformFunctions(L);
		Script::BindPickInfo(L);
		Script::BindVertex(L);
		Script::BindMesh(L);
		RenderStats::BindClass(L);
		PhysicsStats::BindClass(L);
		AnimationStats::BindClass(L);
		// Before the entity kinds, which take its members when they name it as their base.
		Script::BindEntityScripts(L);
		World::BindClass(L);
		Scene::BindClass(L);
		Pivot::BindClass(L);
		Joint::BindClass(L);
		Model::BindClass(L);
		Camera::BindClass(L);
		Light::BindClass(L);
		Terrain::BindClass(L);
		Sprite::BindClass(L);
		Bone::BindClass(L);
		Skeleton::BindClass(L);
		KeyFrame::BindClass(L);
		Collider::BindClass(L);
		NavMesh::BindClass(L);
		NavAgent::BindClass(L);
		Process::BindClass(L);
		Display::BindClass(L);
		Window::BindClass(L);
		Script::BindAsset(L);
		Pixmap::BindClass(L);
		Script::BindTextureFunctions(L);
		Script::BindTexture(L);
		ModelBase::BindClass(L);
		ShaderFamily::BindClass(L);
		Script::BindMaterial(L);
		Framebuffer::BindClass(L);
		TextureBuffer::BindClass(L);
		Script::BindFont(L);
		Script::BindSound(L);
		Script::BindInterface(L);
		Script::BindWidgetConstants(L);
		Widget::BindClass(L);
		Package::BindClass(L);
		Plugin::BindClass(L);
		Script::BindBase64(L);
	}
}
