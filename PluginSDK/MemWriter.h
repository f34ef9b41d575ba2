#pragma once

#include <cstdint>
#include <string>

namespace Orvex::PluginSDK
{
	// Builds a block of memory (C heap) that grows with each write. Release hands the block to
	// whoever took Data(); the writer is not written to afterwards.
	class MemWriter
	{
	public:
		MemWriter();
		MemWriter(const MemWriter&) = delete;
		MemWriter& operator=(const MemWriter&) = delete;
		virtual ~MemWriter();

		// Forgets the block without freeing it.
		virtual void Release();
		virtual uint64_t GetSize();
		// Not checked: seeking past the end is allowed; the gap reads as zero bytes once written past.
		virtual void Seek(uint64_t position);
		virtual uint64_t GetPosition();
		virtual void WriteString(const std::string& text, bool terminate = true);
		virtual void WriteWString(const std::u16string& text, bool terminate = true);
		virtual void Write(const void* source, uint64_t count);
		// Sets the size. Growing past the capacity reallocates to 1.3 times the size; the block
		// never shrinks, except that size 0 frees it. Throws "Failed to allocate memory." when
		// memory runs out, leaving the writer as it was.
		virtual void Resize(uint64_t newsize);
		virtual void* Data();

		template <typename T>
		void Write(const T& value)
		{
			Write(&value, sizeof(T));
		}

		uint64_t GetCapacity() const;

	private:
		uint8_t* data = nullptr;
		uint64_t size = 0;
		uint64_t position = 0;
		uint64_t capacity = 0;
	};

	inline constexpr const char* AllocationFailed = "Failed to allocate memory.";
}
