/*
 * Fills a Lua state with the engine's whole script interface: types, global functions and
 * constants. InitLuaBindings runs one fixed sequence, starting with Object and Asset because later
 * types copy metamethods from their bases. Classes in the first block go through a helper that can
 * record their names, and the remaining registrations are called directly. All of them work on the
 * same state, so a name registered twice is simply set again by the later call.
 */
#include "InitLuaBindings.h"

#include "../Core/AnimationStats.h"
#include "../Core/PhysicsStats.h"
#include "../Core/RenderStats.h"
#include "../Assets/Framebuffer.h"
#include "../Assets/ShaderFamily.h"
#include "../Assets/Speaker.h"
#include "../Assets/TextureBuffer.h"
#include "../Entities/Pivot.h"
#include "../Entities/Scene.h"
#include "../Entities/World.h"
#include "../Files/Buffer.h"
#include "../Files/Package.h"
#include "../Files/Process.h"
#include "../Files/Stream.h"
#include "../GUI/Widget.h"
#include "../Loaders/Plugin.h"
#include "../Math/dAabb.h"
#include "../Math/dMat4.h"
#include "../Math/iVec3.h"
#include "../Math/iVec4.h"
#include "../Models/Bone.h"
#include "../Models/KeyFrame.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../Models/ModelBase.h"
#include "../Models/Sequence.h"
#include "../Models/Skeleton.h"
#include "../Models/Sprite.h"
#include "../Physics/Collider.h"
#include "../Physics/Joint.h"
#include "../Physics/NavAgent.h"
#include "../Physics/NavMesh.h"
#include "../Pixmap/Pixmap.h"
#include "../SceneObjects/Camera.h"
#include "../SceneObjects/Light.h"
#include "../SceneObjects/Terrain.h"
#include "../Window/Display.h"
#include "../Window/Window.h"
#include "Bindings/Bindings.h"
#include "Connection.h"
#include "ObjectBinding.h"

namespace Orvex::Core
{
	namespace
	{
		using InitLuaBindingsFunction = void (*)(lua_State*);

		// Binds each function by its script name alone, in list order. A name may occur more than
		// once, as Mix and MoveTowards do below; the repeat binds the same name again.
		void InitLuaBindingsFunctions(lua_State* L, std::initializer_list<const char*> names)
		{
			for (const char* name : names) Script::BindGlobalFunction(L, name);
		}
	}

	// log may be null, in which case no names are recorded. Otherwise names are appended, so
	// entries already in the vector stay.
	void InitLuaBindings(lua_State* L, std::vector<std::string>* log)
	{
		const auto bindClass = [L, log](const char* name, InitLuaBindingsFunction bind)
		{
			// The name is added before bind runs, so if a registration fails partway, the last
			// entry tells which class was being bound.
			if (log != nullptr) log->emplace_back(name);
			bind(L);
		};
		using Script::ConstantGroup;

		// Before everything else: a type that names a base copies the base's metamethods then, and
		// every engine type names Object, every asset kind Asset.
		BindObjectClass(L);
		// Asset kinds copy their metamethods from this type, so it has to stay ahead of every one
		// of them.
		Script::BindAsset(L);

		// The classes' own registrations. Skeleton and Bone come twice; the second calls set the same names again.
		bindClass("Widget", &Widget::BindClass);
		bindClass("Buffer", &Buffer::BindClass);
		bindClass("Vec4", &Vec4::BindClass);
		bindClass("Stream", &Stream::BindClass);
		bindClass("Speaker", &Speaker::BindClass);
		bindClass("Plugin", &Plugin::BindClass);
		bindClass("Package", &Package::BindClass);
		bindClass("Pixmap", &Pixmap::BindClass);
		bindClass("iVec2", &iVec2::BindClass);
		bindClass("iVec4", &iVec4::BindClass);
		bindClass("Process", &Process::BindClass);
		bindClass("iVec3", &iVec3::BindClass);
		// Also sets the global CreateWorld, the way scripts get a world, as the type itself has no
		// constructor.
		bindClass("World", &World::BindClass);
		// A type that names Entity as its base has to be bound after this line, because the base's
		// metamethods are copied at the moment the derived type is registered.
		bindClass("Entity", &Entity::BindClass);
		bindClass("Sprite", &Sprite::BindClass);
		bindClass("Joint", &Joint::BindClass);
		bindClass("Vec2", &Vec2::BindClass);
		bindClass("Vec3", &Vec3::BindClass);
		bindClass("Mat4", &Mat4::BindClass);
		bindClass("dMat4", &dMat4::BindClass);
		bindClass("Aabb", &Aabb::BindClass);
		bindClass("dAabb", &dAabb::BindClass);
		// Also sets CreateWindow, ActiveWindow, the Window cast function and the WINDOW_ style
		// constants. Its display property and CreateWindow use Display, which is registered near
		// the end, so scripts should run only after this whole function has returned.
		bindClass("Window", &Window::BindClass);
		bindClass("Mesh", &Mesh::BindClass);
		bindClass("Camera", &Camera::BindClass);
		bindClass("dVec2", &dVec2::BindClass);
		// Its two-component swizzles such as xy produce dVec2 values, whose type is bound just
		// above.
		bindClass("dVec3", &dVec3::BindClass);
		bindClass("dVec4", &dVec4::BindClass);
		bindClass("Quat", &Quat::BindClass);
		bindClass("dQuat", &dQuat::BindClass);
		bindClass("Plane", &Plane::BindClass);
		bindClass("Model", &Model::BindClass);
		bindClass("Bone", &Bone::BindClass);
		bindClass("Skeleton", &Skeleton::BindClass);
		bindClass("Terrain", &Terrain::BindClass);
		bindClass("NavMesh", &NavMesh::BindClass);
		bindClass("NavAgent", &NavAgent::BindClass);
		bindClass("Lod", &Lod::BindClass);
		bindClass("ShaderFamily", &ShaderFamily::BindClass);
		bindClass("Skeleton", &Skeleton::BindClass);
		bindClass("Bone", &Bone::BindClass);
		bindClass("Sequence", &Sequence::BindClass);
		bindClass("KeyFrame", &KeyFrame::BindClass);

		// These are plain global functions rather than classes, so their names don't go into the
		// log.
		InitLuaBindingsFunctions(L, {"import", "Notify", "RequestFile", "RunScript", "CurrentDir", "AppDir", "CreateDir", "DebugBreak"});

		Script::BindConstants(L, ConstantGroup::TextureFormats);
		Script::BindConstants(L, ConstantGroup::LoadFlags);
		Script::BindConstants(L, ConstantGroup::SaveFlags);

		Script::BindTransformFunctions(L);

		Script::BindConstants(L, ConstantGroup::VulkanFormats);
		Script::BindConstants(L, ConstantGroup::EventIds);
		Script::BindConstants(L, ConstantGroup::PhysicsModes);
		Script::BindConstants(L, ConstantGroup::CollisionTypes);
		Script::BindConstants(L, ConstantGroup::ProjectionModes);

		// From here on types are bound without the bindClass helper, so they are missing from the
		// log although they are registered. A caller can't use the log as a full list of script
		// types.
		PhysicsStats::BindClass(L);
		RenderStats::BindClass(L);
		Script::BindLanguage(L);
		AnimationStats::BindClass(L);

		// The usertypes without a BindClass of their own, each beside its functions and constants.
		Script::BindInterface(L);
		Script::BindConstants(L, ConstantGroup::TextAlignments);
		// Connection names Object as its base, which the first call in this function has already
		// registered.
		Connection::BindClass(L);
		Script::BindPickInfo(L);
		Script::BindBufferStream(L);
		InitLuaBindingsFunctions(L, {"FileType", "FileTime", "Find", "Round", "Clamp", "Chr", "Millisecs"});
		// "Object" and "Asset" would come here; they were registered first (above).
		Script::BindMat3(L);
		InitLuaBindingsFunctions(L, {"Abs", "Hex", "Tan", "ATan", "Sin", "ASin", "Cos", "ACos", "Radians", "Degrees", "Mix", "MoveTowards",
										"DeltaAngle", "MoveAngle", "Pow2", "Sign", "Random", "Mod", "Min", "Max", "Mix", "MixAngle", "MoveTowards", "Seed"});
		// World's Render and Window's framebuffer property, both bound above, pass Framebuffer
		// objects between scripts and the engine.
		Framebuffer::BindClass(L);
		TextureBuffer::BindClass(L);
		Collider::BindClass(L);
		Scene::BindClass(L);
		Pivot::BindClass(L);
		ModelBase::BindClass(L);
		Script::BindShapeFactories(L);
		Script::BindLoadModel(L);
		Script::BindVertex(L);
		Script::BindMaterial(L);
		Light::BindClass(L);
		Script::BindTexture(L);
		Script::BindSaveTexture(L);
		Script::BindConstants(L, ConstantGroup::TextureKindsAndSlots);
		Script::BindConstants(L, ConstantGroup::WidgetStyles);
		Script::BindFont(L);
		// Millisecs is already bound by an earlier list; this call sets it once more.
		InitLuaBindingsFunctions(L, {"Sleep", "Print", "RuntimeError", "DebugLog", "Warn", "Assert", "GetMemoryUsage", "Millisecs", "CurrentTime"});
		Script::BindSound(L);
		Script::BindConstants(L, ConstantGroup::SoundFormats);
		Script::BindEvents(L);
		// Also sets GetDisplays, which gives scripts the displays that CreateWindow accepts as its
		// sixth argument.
		Display::BindClass(L);
		Script::BindConstants(L, ConstantGroup::MouseButtons);
		Script::BindConstants(L, ConstantGroup::Keys);

		// Faces bound here that the list above does not name.
		Script::BindBase64(L);
	}
}
