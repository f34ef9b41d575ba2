#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Orvex::Core
{
	// A callable without arguments or result, copied and moved like std::function. Callables of
	// up to INLINESIZE bytes (a bound member call: a share of the peer and a transform's worth of
	// values) live inside the command, so adding one to a batch whose storage is already grown
	// allocates nothing; std::function keeps only trivially copyable callables of two pointers
	// inline. Larger callables go to the heap. Only the callable's own bytes are ever copied, and
	// a packed command takes only those, so the room costs small commands nothing. An empty command (default, null, an empty std::function or
	// a null function pointer) tests false.
	//
	// A command can also be packed into a run of bytes that holds only what its callable takes
	// (a thread manager's batches do this): a counter bump then takes a quarter of a cache line,
	// not all of it.
	class Command
	{
	public:
		static constexpr std::size_t INLINESIZE = 240;
		// Packed commands start on multiples of this, and take a multiple of it.
		static constexpr std::size_t PACKEDALIGN = 16;
		static constexpr std::size_t PACKEDMAX = 2 * sizeof(void*) + INLINESIZE;

		Command() noexcept = default;
		Command(std::nullptr_t) noexcept
		{
		}

		template <typename Call, typename Stored = std::decay_t<Call>,
		    typename = std::enable_if_t<!std::is_same_v<Stored, Command> && std::is_invocable_v<Stored&>>>
		Command(Call&& call)
		{
			static_assert(std::is_copy_constructible_v<Stored>, "commands are copied like std::function, so their callables must be too");
			if constexpr (std::is_pointer_v<Stored> || IsFunction<Stored>::value)
			{
				if (call == nullptr) return;
			}
			if constexpr (StoredInline<Stored>())
			{
				::new (static_cast<void*>(storage)) Stored(std::forward<Call>(call));
				invoke = &InvokeInline<Stored>;
				handler = &INLINEHANDLER<Stored>;
			}
			else
			{
				::new (static_cast<void*>(storage)) Stored*(new Stored(std::forward<Call>(call)));
				invoke = &InvokeHeap<Stored>;
				handler = &HEAPHANDLER<Stored>;
			}
		}

		Command(const Command& other)
		{
			if (!other.invoke) return;
			if (other.handler->copy) other.handler->copy(other.storage, storage);
			else CopyWords(other.storage, storage, other.handler->size);
			invoke = other.invoke;
			handler = other.handler;
		}

		Command(Command&& other) noexcept
		{
			TakeFrom(other);
		}

		Command& operator=(const Command& other)
		{
			if (this != &other) Command(other).Swap(*this);
			return *this;
		}

		Command& operator=(Command&& other) noexcept
		{
			if (this != &other)
			{
				Reset();
				TakeFrom(other);
			}
			return *this;
		}

		Command& operator=(std::nullptr_t) noexcept
		{
			Reset();
			return *this;
		}

		~Command()
		{
			Reset();
		}

		explicit operator bool() const noexcept
		{
			return invoke != nullptr;
		}

		// Calling an empty command throws std::bad_function_call, as std::function does.
		void operator()() const
		{
			if (!invoke) throw std::bad_function_call();
			invoke(const_cast<unsigned char*>(storage));
		}

		void Swap(Command& other) noexcept
		{
			Command held(std::move(other));
			other = std::move(*this);
			*this = std::move(held);
		}

		// Bytes the packed form takes; 0 for an empty command, which packs to nothing.
		std::size_t PackedSize() const noexcept
		{
			return invoke ? PackedSize(handler->size) : 0;
		}

		// Moves the callable into record (PACKEDALIGN-aligned, PackedSize() bytes, holding no
		// object) and leaves this command empty. Not for empty commands.
		void PackInto(void* record) noexcept
		{
			auto* bytes = static_cast<unsigned char*>(record);
			::new (record) PackedHeader{invoke, handler};
			if (handler->relocate) handler->relocate(storage, bytes + HEADERSIZE);
			else CopyWords(storage, bytes + HEADERSIZE, handler->size);
			invoke = nullptr;
			handler = nullptr;
		}

		static std::size_t PackedSizeOf(const void* record) noexcept
		{
			return PackedSize(Header(record).handler->size);
		}

		static void RunPacked(void* record)
		{
			Header(record).invoke(static_cast<unsigned char*>(record) + HEADERSIZE);
		}

		// Ends the packed callable; the record's bytes are then free.
		static void EndPacked(void* record) noexcept
		{
			if (auto destroy = Header(record).handler->destroy) destroy(static_cast<unsigned char*>(record) + HEADERSIZE);
		}

		// Moves a packed command to target, bytes holding no object, and ends the source.
		static void MovePacked(void* record, void* target) noexcept
		{
			const PackedHeader header = Header(record);
			::new (target) PackedHeader(header);
			auto* from = static_cast<unsigned char*>(record) + HEADERSIZE;
			auto* to = static_cast<unsigned char*>(target) + HEADERSIZE;
			if (header.handler->relocate) header.handler->relocate(from, to);
			else CopyWords(from, to, header.handler->size);
		}

	private:
		// What a stored callable's type needs done; one constant table per type.
		struct Handler
		{
			// Moves into raw storage and ends the source. Null: the bytes are the callable.
			void (*relocate)(void* from, void* to) noexcept;
			// Null: the bytes are the callable.
			void (*copy)(const void* from, void* to);
			// Null: nothing to end.
			void (*destroy)(void* storage) noexcept;
			// Bytes of storage used: the callable's, or the heap pointer's.
			std::size_t size;
		};

		struct PackedHeader
		{
			void (*invoke)(void*);
			const Handler* handler;
		};

		static constexpr std::size_t HEADERSIZE = sizeof(PackedHeader);
		static_assert(HEADERSIZE % PACKEDALIGN == 0);

		template <typename T>
		struct IsFunction : std::false_type
		{
		};
		template <typename Signature>
		struct IsFunction<std::function<Signature>> : std::true_type
		{
		};

		template <typename Stored>
		static constexpr bool StoredInline()
		{
			// Moves must not throw: a batch moves its commands when it grows.
			return sizeof(Stored) <= INLINESIZE && PACKEDALIGN % alignof(Stored) == 0 && std::is_nothrow_move_constructible_v<Stored>;
		}

		template <typename Stored>
		static constexpr bool Plain()
		{
			return std::is_trivially_copyable_v<Stored> && std::is_trivially_destructible_v<Stored>;
		}

		static constexpr std::size_t PackedSize(std::size_t stored) noexcept
		{
			return HEADERSIZE + (stored + PACKEDALIGN - 1) / PACKEDALIGN * PACKEDALIGN;
		}

		static PackedHeader Header(const void* record) noexcept
		{
			return *std::launder(static_cast<const PackedHeader*>(record));
		}

		template <typename Stored>
		static Stored& Object(void* storage) noexcept
		{
			return *std::launder(static_cast<Stored*>(storage));
		}

		template <typename Stored>
		static void InvokeInline(void* storage)
		{
			std::invoke(Object<Stored>(storage));
		}

		template <typename Stored>
		static void InvokeHeap(void* storage)
		{
			std::invoke(*Object<Stored*>(storage));
		}

		template <typename Stored>
		static void RelocateInline(void* from, void* to) noexcept
		{
			::new (to) Stored(std::move(Object<Stored>(from)));
			Object<Stored>(from).~Stored();
		}

		template <typename Stored>
		static void CopyInline(const void* from, void* to)
		{
			::new (to) Stored(Object<Stored>(const_cast<void*>(from)));
		}

		template <typename Stored>
		static void DestroyInline(void* storage) noexcept
		{
			Object<Stored>(storage).~Stored();
		}

		template <typename Stored>
		static void CopyHeap(const void* from, void* to)
		{
			::new (to) Stored*(new Stored(*Object<Stored*>(const_cast<void*>(from))));
		}

		template <typename Stored>
		static void DestroyHeap(void* storage) noexcept
		{
			delete Object<Stored*>(storage);
		}

		// Plain bytes (captured pointers, references and numbers) copy as bytes and need no call
		// to end; the heap pointer moves as bytes.
		template <typename Stored>
		static constexpr Handler INLINEHANDLER = Plain<Stored>() ? Handler{nullptr, nullptr, nullptr, sizeof(Stored)}
		                                                         : Handler{&RelocateInline<Stored>, &CopyInline<Stored>, &DestroyInline<Stored>, sizeof(Stored)};
		template <typename Stored>
		static constexpr Handler HEAPHANDLER = Handler{nullptr, &CopyHeap<Stored>, &DestroyHeap<Stored>, sizeof(Stored*)};

		// A word at a time, each word read apart from the next. A callable has usually just
		// been stored member by member, and a wider read that spans two of those stores cannot
		// be answered from the processor's store buffer: it waits until every store before it
		// has reached the cache, which for a command just written into a batch that the
		// manager's thread last read is a round trip to the other core.
		static void CopyWords(const unsigned char* from, unsigned char* to, std::size_t size) noexcept
		{
			for (std::size_t offset = 0; offset < size; offset += sizeof(std::uint64_t))
			{
				std::uint64_t word;
				std::memcpy(&word, from + offset, sizeof word);
				std::atomic_signal_fence(std::memory_order_seq_cst);
				std::memcpy(to + offset, &word, sizeof word);
			}
		}

		void TakeFrom(Command& other) noexcept
		{
			if (!other.invoke) return;
			if (other.handler->relocate) other.handler->relocate(other.storage, storage);
			else CopyWords(other.storage, storage, other.handler->size);
			invoke = other.invoke;
			handler = other.handler;
			other.invoke = nullptr;
			other.handler = nullptr;
		}

		void Reset() noexcept
		{
			if (!invoke) return;
			const Handler* ending = handler;
			invoke = nullptr;
			handler = nullptr;
			if (ending->destroy) ending->destroy(storage);
		}

		// Invoke is null when empty, and then handler is too.
		void (*invoke)(void*) = nullptr;
		const Handler* handler = nullptr;
		alignas(PACKEDALIGN) unsigned char storage[INLINESIZE];
	};
}
