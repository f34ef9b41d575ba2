#pragma once

struct lua_State;

// Script faces of engine types and functions that have no BindClass of their own. Each is
// registered once per script state by Core::InitLuaBindings.
namespace Orvex::Script
{
	// "BufferStream" (a Stream) and "CreateBufferStream".
	void BindBufferStream(lua_State* L);
	// "CurrentDir", "AppDir", "CreateDir", "FileType", "FileTime".
	void BindFileFunctions(lua_State* L);
	// "Find".
	void BindTextFunctions(lua_State* L);
	// "Notify", "RequestFile", "Chr", "Millisecs", "CurrentTime", "Sleep", "GetMemoryUsage".
	void BindSystemFunctions(lua_State* L);
	// "Print", "RuntimeError", "DebugLog", "Warn", "Assert".
	void BindPrintFunctions(lua_State* L);
	// The math globals: "Round", "Clamp", "Sin" ... "Random", "Seed".
	void BindMathFunctions(lua_State* L);
	// "TransformPoint", "TransformCoord", "TransformVector", "TransformNormal", "TransformRotation",
	// "TransformPlane" and "TransformAABB", each one overload set over entity (or window) and matrix spaces.
	void BindTransformFunctions(lua_State* L);
	// "Mat3", which has no BindClass of its own.
	void BindMat3(lua_State* L);
	// The "PickInfo" record: entity, position, normal and GetTexCoords.
	void BindPickInfo(lua_State* L);
	// "Base64Encode" and "Base64Decode" (script strings carry any bytes).
	void BindBase64(lua_State* L);
	// The "Event" record with "EmitEvent", "ListenEvent", "PeekEvent", "WaitEvent" and the EVENT_ ids.
	void BindEvents(lua_State* L);
	// "Asset" (base "Object"): the read-only "path", "Save" and "debug"; the asset kinds derive from it.
	void BindAsset(lua_State* L);
	// "TextureClass" (read-only "size" and "format", "SetSubPixels") and "LoadTexture".
	void BindTexture(lua_State* L);
	// The texture format constants and "SaveTexture" (path, type, table [, layers [, flags]]).
	void BindTextureFunctions(lua_State* L);
	// "Material" (slots counted from 1), "CreateMaterial", "LoadMaterial" and the TEXTURE_ slot
	// constants.
	void BindMaterial(lua_State* L);
	// "InterfaceClass" (with its "root", the top parent scripts create widgets in), "CreateInterface"
	// and the "WidgetBlock" record that widgets' "blocks" lists hold.
	void BindInterface(lua_State* L);
	// "Sound", "LoadSound", "Speaker", "CreateSpeaker" and the SOUND_ and SPEAKER_ constants.
	void BindSound(lua_State* L);
	// "Font" and "LoadFont".
	void BindFont(lua_State* L);
	// The widget style constants and the "TEXT_" alignments.
	void BindWidgetConstants(lua_State* L);
	// "VertexClass": the vertex fields scripts see, "boneindices" as four numbers, "debug" and "<".
	void BindVertex(lua_State* L);
	// "MeshClass" (debug, Finalize, UpdateBounds, AddPrimitive, SetMaterial) and "LodClass" (meshes, debug).
	void BindMesh(lua_State* L);
	// "EntityClass" (scripts and flowgraph: "AddComponent", "Connect", "FireOutputs"; the character
	// input "SetInput" and "GetAirborne"; "Attach", "Detach" and "EmitSound"), "Connection" and the default "__AttachScript__", which a
	// game's script library may replace.
	void BindEntityScripts(lua_State* L);
}
