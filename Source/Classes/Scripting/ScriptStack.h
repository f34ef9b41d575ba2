#pragma once

#include <memory>
#include <string>

// The stack functions: how engine code outside the script runtime reads and writes script values,
// always on the state's own interpreter. A caller remembers the stack size, pushes or looks up,
// calls, and restores the size with SetLuaStackSize.
namespace Orvex
{
	class Entity;
	class Object;
	struct Aabb;
	struct Mat3;
	struct Mat4;
	struct Vec2;
	struct Vec3;
	struct Vec4;

	int GetLuaStackSize();
	// Drops values down to n; RuntimeError "Stack size error." when fewer than n are there.
	void SetLuaStackSize(int n);

	void PushLuaNil();
	void PushLuaBool(bool value);
	void PushLuaBool(double value); // true when the integer part is not 0
	void PushLuaNumber(float value);
	void PushLuaNumber(int value);
	void PushLuaNumber(double value);
	void PushLuaInteger(int value);
	void PushLuaDouble(double value);
	void PushLuaString(const std::string& text); // ends at a zero byte
	const char* PushLuaStringView(const std::string& text); // the interpreter's own copy
	// The object as an "Object" script value holding a shared reference; nil for null.
	void PushLuaObject(std::shared_ptr<Object> object);
	// The entity as the script type of its kind; nil for null.
	void PushLuaEntity(std::shared_ptr<Entity> entity);
	void PushLuaVec2(const Vec2& value);
	void PushLuaVec3(const Vec3& value);
	void PushLuaVec4(const Vec4& value);
	void PushLuaAabb(const Aabb& value);
	void PushLuaMat3(const Mat3& value);
	void PushLuaMat4(const Mat4& value);
	void PushLuaValue(int index);

	void CreateLuaTable();
	void GetLuaGlobal(const std::string& name);
	int GetLuaGlobalType(const std::string& name);
	void GetLuaField(const std::string& name, int index);
	int GetLuaFieldType(const std::string& name, int index);
	int GetLuaTableValueType(int index); // pops a key, pushes table[key]
	void SetLuaGlobal(const std::string& name);
	void SetLuaField(const std::string& name, int index);
	void SetLuaTable(int index); // pops a value, then a key
	void PopLuaValues(int n); // nothing unless n is above 0
	void RemoveLuaValue(int index);

	int GetLuaType(int index); // -1 where there is no value
	bool IsLuaNil(int index);
	bool IsLuaBoolean(int index);
	bool IsLuaTable(int index);
	bool IsLuaFunction(int index);
	bool IsLuaNumber(int index); // numbers and strings that read as numbers
	bool IsLuaString(int index); // strings and numbers
	bool IsLuaUserdata(int index); // full and light
	bool GetLuaBool(int index); // false only for nil and false
	double GetLuaNumber(int index); // 0 when not convertible
	float GetLuaFloat(int index);
	std::string GetLuaString(int index); // empty when neither string nor number
	// The top value when it is a Vec3 script object, else (0, 0, 0); the stack is left as it is.
	Vec3 GetLuaVec3();
	std::string GetLuaTypeName(int index);
	// Readable text of the value at index, the stack unchanged: numbers with six significant
	// digits, tables as {key=value,...} down to depth levels ({} below), strings in double quotes
	// (line breaks as blanks) when quoted.
	std::string ScriptValueToText(int index, int depth, bool quoted);

	void CollectScriptGarbage();
	int ControlScriptGarbage(int what, int data);
	// Compiles without running; prints "Lua:" and the message and returns false on a compile error.
	bool CheckScriptText(const std::string& code);
	bool CheckScriptFile(const std::string& path);
}
