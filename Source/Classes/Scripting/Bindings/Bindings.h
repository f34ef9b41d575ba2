#pragma once

struct lua_State;

// Script faces of engine types and functions that have no BindClass of their own. Each is
// registered once per script state by Core::InitLuaBindings.
namespace Orvex::Script
{
	// The global constants, one group at a time, in the order the groups are registered.
	enum class ConstantGroup
	{
		TextureFormats,
		LoadFlags,
		SaveFlags,
		VulkanFormats,
		EventIds,
		PhysicsModes,
		CollisionTypes,
		ProjectionModes,
		TextAlignments,
		TextureKindsAndSlots,
		WidgetStyles,
		SoundFormats,
		MouseButtons,
		Keys
	};
	void BindConstants(lua_State* L, ConstantGroup group);
	// One global function of the engine's own ("Find", "Hex", "Print" ...) by its script name; a
	// name it does not know is a programming error (std::logic_error).
	void BindGlobalFunction(lua_State* L, const char* name);
	// "Language", "LoadLanguage" and "SetLanguage".
	void BindLanguage(lua_State* L);
	// "CreateCone", "CreateSphere", "CreateCubeSphere" and "CreateBox".
	void BindShapeFactories(lua_State* L);
	// "LoadModel".
	void BindLoadModel(lua_State* L);
	// "BufferStream" (a Stream) and "CreateBufferStream".
	void BindBufferStream(lua_State* L);
	// "TransformPoint", "TransformCoord", "TransformVector", "TransformNormal", "TransformRotation",
	// "TransformPlane" and "TransformAABB", each one overload set over entity (or window) and matrix spaces.
	void BindTransformFunctions(lua_State* L);
	// "Mat3", which has no BindClass of its own.
	void BindMat3(lua_State* L);
	// The "PickInfo" record (entity, position, normal and GetTexCoords), then the global "PickInfo" that makes an empty one.
	void BindPickInfo(lua_State* L);
	// "Base64Encode" and "Base64Decode" (script strings carry any bytes).
	void BindBase64(lua_State* L);
	// The "Event" record with "EmitEvent", "ListenEvent", "PeekEvent" and "WaitEvent".
	void BindEvents(lua_State* L);
	// "Asset" (base "Object"): the read-only "path", "Save" and "debug"; the asset kinds derive from it.
	void BindAsset(lua_State* L);
	// "TextureClass" (read-only "size" and "format", "SetSubPixels") and "LoadTexture".
	void BindTexture(lua_State* L);
	// "SaveTexture" (path, type, table [, layers [, flags]]).
	void BindSaveTexture(lua_State* L);
	// "Material" (slots counted from 1), "CreateMaterial" and "LoadMaterial".
	void BindMaterial(lua_State* L);
	// "InterfaceClass" (with its "root", the top parent scripts create widgets in), "CreateInterface"
	// and the "WidgetBlock" record that widgets' "blocks" lists hold.
	void BindInterface(lua_State* L);
	// "Sound" and "LoadSound".
	void BindSound(lua_State* L);
	// "Font" and "LoadFont".
	void BindFont(lua_State* L);
	// "VertexClass": the vertex fields scripts see, "boneindices" as four numbers, "debug" and "<".
	void BindVertex(lua_State* L);
}
