/*
 * Registers BufferStream as a script type over Stream and Object, with a CreateBufferStream
 * function that takes a buffer and a name, or no arguments, in which case the stream is created
 * with a null buffer.
 */
#include "Bindings.h"

#include "../../Files/Buffer.h"
#include "../../Files/BufferStream.h"
#include "../ScriptBinding.h"

namespace Orvex::Script
{
	namespace
	{
		std::shared_ptr<BufferStream> CreateNamed(std::shared_ptr<Buffer> buffer, const std::u16string& name)
		{
			return CreateBufferStream(std::move(buffer), name);
		}

		std::shared_ptr<BufferStream> CreateEmpty()
		{
			return CreateBufferStream(nullptr, std::u16string());
		}
	}

	void BindBufferStream(lua_State* L)
	{
		Usertype<BufferStream> type(L, "BufferStream");
		type.Base<Stream>().Base<Object>();
		type.Constructors<BufferStream()>();
		SetFunction<&CreateNamed, &CreateEmpty>(L, "CreateBufferStream");
	}
}
