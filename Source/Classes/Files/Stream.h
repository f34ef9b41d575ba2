#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "../Core/Object.h"
#include "../Core/String.h"
#include "../Core/WString.h"
#include "Buffer.h"

namespace Orvex
{
	// A byte stream over one file. Numbers are stored as their little-endian bytes without
	// alignment, narrow text as raw bytes and wide text as 16-bit little-endian units without a
	// byte-order mark. Every typed operation reaches the data only through the storage operations
	// (GetPosition, Seek, GetSize, Eof, Read, Write, Flush, Close), so memory and pipe streams
	// override those and inherit the rest; the one shortcut is a memory stream's direct buffer,
	// from which typed reads copy what the storage operations would give.
	class Stream : public Object
	{
	protected:
		WString packagepath;
		bool readpermission = false;
		bool writepermission = false;
		// 0 nothing since the last flush, 1 a read, 2 a write: the C run time needs a flush
		// (or a seek) whenever a stream switches between reading and writing.
		int32_t lastoperation = 0;
		std::FILE* file = nullptr;
		uint64_t position = 0;
		WString streampath;
		uint64_t size = 0;

		// Bytes between the position and the end; 0 when the position is past the end.
		uint64_t Remaining();

		// A memory stream names the buffer that holds its bytes, and the typed reads copy straight
		// out of that buffer's memory; null (file streams, closed streams) sends them through Read.
		// Only the buffer is kept, never its memory or size: others may share the buffer and
		// resize it, so both are looked at again for every value. The stream must hold the buffer
		// alive for as long as it is named here.
		void SetDirectBuffer(const Buffer* buffer)
		{
			directbuffer = buffer;
		}

	private:
		const Buffer* directbuffer = nullptr;

		// One value out of the direct buffer's memory; false (nothing read) when there is none or
		// too few bytes are left, which ReadFallback then answers as the storage operations say.
		template <typename T>
		bool ReadDirect(T& value)
		{
			const Buffer* held = directbuffer;
			if (held == nullptr) return false;
			uint64_t end;
			const uint8_t* memory = held->HeldMemory(end);
			// One comparison also covers a position past the end (the buffer shrunk by another
			// holder): it cannot wrap, as a position never passes the size of a buffer that exists.
			const uint64_t next = position + sizeof(T);
			if (memory == nullptr || next > end) return false;
			std::memcpy(&value, memory + position, sizeof(T));
			position = next;
			return true;
		}

		// The general typed read through Remaining and Read. A byte is always read, so at the end
		// of a file stream it raises. A wider value answers 0 when too few bytes remain, which are
		// consumed all the same, so that a loop reading until Eof comes to an end.
		void ReadFallback(void* value, uint64_t width);

		template <typename T>
		T ReadTyped()
		{
			static_assert(sizeof(T) <= sizeof(double), "ReadFallback takes partial values of up to 8 bytes");
			T value;
			if (ReadDirect(value)) [[likely]]
				return value;
			value = 0;
			ReadFallback(&value, sizeof(value));
			return value;
		}

	public:
		Stream();
		Stream(const Stream&) = delete;
		Stream& operator=(const Stream&) = delete;
		// Closes an attached file; a failure to close is printed, as nothing may be thrown here.
		~Stream() override;

		// The path the stream was opened with; loaders resolve neighbouring files from it.
		const WString& path() const;
		void SetPath(const WString& path);
		// For a stream a package handed out, the package's path; empty otherwise.
		const WString& GetPackagePath() const;
		void SetPackagePath(const WString& path);
		void SetPermissions(bool read, bool write);
		bool CanRead() const;
		bool CanWrite() const;

		// Used by the file openers: takes ownership of an open file and sets the permissions, the
		// path and the size (the file's length at this moment). The position starts at 0.
		void AttachFile(std::FILE* file, bool read, bool write, const WString& path);

		virtual uint64_t GetPosition();
		virtual void Seek(uint64_t position);
		virtual uint64_t GetSize();
		virtual bool Eof();
		// Pads with zero bytes up to the given size (never shrinks); the position ends at the end.
		virtual bool Extend(uint64_t size);
		virtual void Close();

		// Loaders read files value by value, so the typed reads are inline and not virtual: over
		// memory they cost a bounds check and a copy, and every stream's own storage operations
		// still answer everything else (end of data, files, pipes, windows onto streams).
		uint8_t ReadByte()
		{
			return ReadTyped<uint8_t>();
		}
		int32_t ReadInt()
		{
			return ReadTyped<int32_t>();
		}
		uint16_t ReadShort()
		{
			return ReadTyped<uint16_t>();
		}
		float ReadFloat()
		{
			return ReadTyped<float>();
		}
		double ReadDouble()
		{
			return ReadTyped<double>();
		}
		// Up to a zero byte (consumed, not returned); maxlength below 1 means no limit.
		virtual String ReadString(int32_t maxlength = 0);
		// Up to a zero unit; maxlength counts 16-bit units.
		virtual WString ReadWString(int32_t maxlength = 0);
		// Up to LF, CR LF, a lone CR or a zero byte; the line end is consumed.
		virtual String ReadLine();
		virtual WString ReadWLine();
		virtual uint64_t Read(void* destination, uint64_t count);

		virtual uint64_t WriteBuffer(std::shared_ptr<Buffer> buffer, uint64_t offset, uint64_t count);
		virtual uint64_t Write(const void* source, uint64_t count);
		virtual void WriteByte(int32_t value); // the low 8 bits
		virtual void WriteInt(int32_t value);
		virtual void WriteFloat(float value);
		virtual void WriteDouble(double value);
		virtual void WriteString(const String& text, bool terminate = true);
		virtual void WriteWString(const WString& text, bool terminate = true);
		// Narrow lines end with CR LF, wide lines with a single LF unit.
		virtual void WriteLine(const String& text);
		virtual void WriteWLine(const WString& text);
		virtual void WriteShort(int32_t value); // the low 16 bits
		virtual void Flush();

		// The script type "Stream" with the file and path globals that come with it.
		static void BindClass(lua_State* L);
	};

	// Opens a file on disk with a C run-time mode: "rb" gives a read-only stream, "wb" a
	// write-only one (created or truncated), "r+b" one that reads and writes. The stream's path
	// is the path as passed. Null when the file cannot be opened.
	std::shared_ptr<Stream> OpenFileStream(const WString& path, const char* mode);

	// Replaces a file in full or not at all: write() fills a stream over a new file beside the
	// path, which is renamed over the path only once it is complete and closed. False when the
	// file cannot be created or renamed; errors raised by write() leave the old file untouched.
	bool ReplaceFile(const WString& path, const std::function<void(Stream&)>& write);
}
