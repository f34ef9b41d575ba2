#pragma once

#include <cstdint>
#include <memory>

#include "../Core/Object.h"
#include "../Core/String.h"
#include "../Core/WString.h"

namespace Orvex
{
	// A resizable block of raw bytes with reads (peeks) and writes (pokes) at byte offsets.
	// Numbers are their little-endian bytes at any offset; every access is checked against the
	// size and refused as a whole when it would reach outside. A static bank wraps memory that
	// belongs to another object: it keeps that owner alive and never frees or resizes the memory.
	// Every typed peek and poke goes through PeekMem and PokeMem, which StreamBuffer redirects.
	class Buffer : public Object
	{
	protected:
		bool isstatic = false;
		uint64_t capacity = 0;
		uint64_t size = 0;
		void* data = nullptr;
		std::shared_ptr<Object> owner;

		// Raises "Illegal buffer offset." unless offset + count <= the size (no wrap-around).
		void CheckRange(uint64_t offset, uint64_t count);

		// A typed value at offset, read through PeekMem so windows onto streams serve it too.
		template <typename T>
		T PeekValue(uint64_t offset)
		{
			T value = 0;
			PeekMem(offset, &value, sizeof(value));
			return value;
		}

	public:
		Buffer();
		// Size and capacity without memory: the memory is attached afterwards.
		Buffer(uint64_t size, bool isstatic);
		Buffer(const Buffer&) = delete;
		Buffer& operator=(const Buffer&) = delete;
		~Buffer() override;

		// For CreateStaticBuffer: wraps memory of the given size held alive by owner.
		void AttachStatic(void* memory, std::shared_ptr<Object> owner);
		uint64_t GetCapacity() const;
		bool IsStatic() const;
		// The memory this buffer holds and its size, for readers that copy values straight out of
		// it without a virtual call per value. Null for a buffer that holds none (a window onto a
		// stream), whose bytes only PeekMem reaches. Valid until the next Resize.
		const uint8_t* HeldMemory(uint64_t& length) const
		{
			length = size;
			return static_cast<const uint8_t*>(data);
		}

		// Copies in and out with memmove semantics, so source and destination may overlap.
		virtual void PokeMem(uint64_t offset, const void* source, uint64_t count);
		virtual void PeekMem(uint64_t offset, void* destination, uint64_t count);
		virtual void* GetData();
		virtual void Clear();
		virtual uint64_t GetSize();
		// False (and nothing changes) when the size is already this. Growing past the capacity
		// reallocates, to 1.3 times the size when extra room is asked and memory exists; shrinking
		// keeps the memory; size 0 frees it. A failed allocation leaves the buffer as it was.
		virtual bool Resize(uint64_t size, bool extraroom = false);
		virtual void PokeByte(uint64_t offset, uint8_t value);
		virtual void PokeShort(uint64_t offset, uint16_t value);
		virtual void PokeInt(uint64_t offset, int32_t value);
		virtual void PokeFloat(uint64_t offset, float value);
		virtual void PokeDouble(uint64_t offset, double value);
		// The bytes, then a zero byte; refused before any byte is written when they do not fit.
		virtual void PokeString(uint64_t offset, const String& text);
		// The 16-bit units, then a zero unit, at a byte offset.
		virtual void PokeWString(uint64_t offset, const WString& text);
		virtual uint8_t PeekByte(uint64_t offset);
		virtual uint16_t PeekShort(uint64_t offset);
		virtual int32_t PeekInt(uint64_t offset);
		virtual float PeekFloat(uint64_t offset);
		virtual double PeekDouble(uint64_t offset);
		// Up to a zero byte or the end of the buffer; empty at or beyond the end.
		virtual String PeekString(int32_t offset);
		// The offset counts 16-bit units (byte offset = 2 x offset), unlike PokeWString's.
		virtual WString PeekWString(int32_t offset);
		// Raises "Memory copy overlap." for overlapping ranges of one memory block.
		virtual void CopyTo(uint64_t sourceoffset, std::shared_ptr<Buffer> destination, uint64_t destinationoffset, uint64_t count);
		// Writes the whole buffer as the file at the path, replacing it only once complete.
		virtual bool Save(const WString& path);

		// The object's script values plus "size".
		void debug(lua_State* L) const override;
		// The script type "BufferClass" with CreateBuffer and LoadBuffer.
		static void BindClass(lua_State* L);
	};

	// Size 0 gives an empty buffer without memory.
	std::shared_ptr<Buffer> CreateBuffer(uint64_t size = 0);
	// Null when memory is null.
	std::shared_ptr<Buffer> CreateStaticBuffer(void* memory, uint64_t size, std::shared_ptr<Object> owner);
	// All bytes of the file at the path; null when it cannot be opened.
	std::shared_ptr<Buffer> LoadBuffer(const WString& path, int32_t flags = 0);
}
