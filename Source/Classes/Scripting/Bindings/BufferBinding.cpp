/*
 * Exposes Buffer to Lua as "BufferClass", with its peek, poke and resize methods, and adds the
 * global functions that create or load one. The small functions at the top fix the arguments
 * scripts may leave out, and each sits beside a fuller form as an overload.
 */
#include <lua.hpp>

#include "../../Files/Buffer.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		Script::Results Debug(lua_State* L, const Buffer& buffer)
		{
			// Leaves its table on top of the stack, which the returned 1 hands to the script as
			// the single result.
			buffer.debug(L);
			return {1};
		}

		bool ResizeExact(Buffer& buffer, uint64_t size)
		{
			return buffer.Resize(size, false);
		}

		std::shared_ptr<Buffer> CreateEmptyBuffer()
		{
			return CreateBuffer(0);
		}

		std::shared_ptr<Buffer> CreateSizedBuffer(uint64_t size)
		{
			return CreateBuffer(size);
		}

		std::shared_ptr<Buffer> LoadBufferFile(const WString& path)
		{
			return LoadBuffer(path, 0);
		}
	}

	// Defined here rather than beside the class: the table is built with the interpreter's own calls.
	void Buffer::debug(lua_State* L) const
	{
		Object::debug(L);
		lua_pushnumber(L, static_cast<lua_Number>(size));
		// The table is at -2 because the value was pushed above it.
		lua_setfield(L, -2, "size");
	}

	void Buffer::BindClass(lua_State* L)
	{
		Script::Usertype<Buffer> type(L, "BufferClass");
		type.Base<Object>();
		type.Constructors<Buffer()>();
		type.Method<&Buffer::PeekShort>("PeekShort");
		type.Method<&Buffer::PeekFloat>("PeekFloat");
		type.Method<&Buffer::PeekInt>("PeekInt");
		type.Method<&Buffer::PokeString>("PokeString");
		type.Method<&Debug>("debug");
		type.Method<&Buffer::PokeShort>("PokeShort");
		type.Method<&Buffer::PokeFloat>("PokeFloat");
		type.Method<&Buffer::PokeInt>("PokeInt");
		type.Method<&ResizeExact, &Buffer::Resize>("Resize");
		Script::SetFunction<&CreateEmptyBuffer, &CreateSizedBuffer>(L, "CreateBuffer");
		Script::SetFunction<&LoadBufferFile>(L, "LoadBuffer");
	}
}
