#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Orvex::Core
{
	// A callable without arguments or result, copied and moved like std::function. Callables of
	// up to INLINESIZE bytes (a bound member call: a share of the peer and a few values) live
	// inside the command, so adding one to a batch whose storage is already grown allocates
	// nothing; std::function keeps only trivially copyable callables of two pointers inline.
	// Larger callables go to the heap. An empty command (default, null, an empty std::function or
	// a null function pointer) tests false.
	class Command
	{
	public:
		static constexpr std::size_t INLINESIZE = 48;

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
				// Plain bytes (captured pointers, references and numbers) copy as bytes and need
				// no call to end.
				if constexpr (!(std::is_trivially_copyable_v<Stored> && std::is_trivially_destructible_v<Stored>)) manage = &ManageInline<Stored>;
			}
			else
			{
				HeapPointer() = new Stored(std::forward<Call>(call));
				invoke = &InvokeHeap<Stored>;
				manage = &ManageHeap<Stored>;
			}
		}

		Command(const Command& other)
		{
			if (other.manage) other.manage(Operation::COPY, const_cast<Command&>(other), *this);
			else if (other.invoke) CopyBytes(other);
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

		// False for plain bytes (captured pointers, references and numbers): ending such a
		// callable runs no code, so storage that is overwritten later may simply be left.
		bool HoldsResources() const noexcept
		{
			return manage != nullptr;
		}

		// Calling an empty command throws std::bad_function_call, as std::function does.
		void operator()() const
		{
			if (!invoke) throw std::bad_function_call();
			invoke(const_cast<Command&>(*this));
		}

		void Swap(Command& other) noexcept
		{
			Command held(std::move(other));
			other = std::move(*this);
			*this = std::move(held);
		}

	private:
		enum class Operation
		{
			COPY,
			// Moves into the empty target and leaves the source empty.
			MOVE,
			DESTROY
		};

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
			return sizeof(Stored) <= INLINESIZE && alignof(std::max_align_t) % alignof(Stored) == 0 && std::is_nothrow_move_constructible_v<Stored>;
		}

		template <typename Stored>
		Stored& Inline()
		{
			return *std::launder(reinterpret_cast<Stored*>(storage));
		}

		void*& HeapPointer()
		{
			return *std::launder(reinterpret_cast<void**>(storage));
		}

		template <typename Stored>
		static void InvokeInline(Command& command)
		{
			std::invoke(command.Inline<Stored>());
		}

		template <typename Stored>
		static void InvokeHeap(Command& command)
		{
			std::invoke(*static_cast<Stored*>(command.HeapPointer()));
		}

		template <typename Stored>
		static void ManageInline(Operation operation, Command& source, Command& target)
		{
			switch (operation)
			{
			case Operation::COPY:
				::new (static_cast<void*>(target.storage)) Stored(source.Inline<Stored>());
				break;
			case Operation::MOVE:
				::new (static_cast<void*>(target.storage)) Stored(std::move(source.Inline<Stored>()));
				source.Inline<Stored>().~Stored();
				source.invoke = nullptr;
				source.manage = nullptr;
				break;
			case Operation::DESTROY:
				source.Inline<Stored>().~Stored();
				return;
			}
			target.invoke = &InvokeInline<Stored>;
			target.manage = &ManageInline<Stored>;
		}

		template <typename Stored>
		static void ManageHeap(Operation operation, Command& source, Command& target)
		{
			switch (operation)
			{
			case Operation::COPY:
				::new (static_cast<void*>(target.storage)) void*(new Stored(*static_cast<Stored*>(source.HeapPointer())));
				break;
			case Operation::MOVE:
				::new (static_cast<void*>(target.storage)) void*(source.HeapPointer());
				source.invoke = nullptr;
				source.manage = nullptr;
				break;
			case Operation::DESTROY:
				delete static_cast<Stored*>(source.HeapPointer());
				return;
			}
			target.invoke = &InvokeHeap<Stored>;
			target.manage = &ManageHeap<Stored>;
		}

		void CopyBytes(const Command& other) noexcept
		{
			// A word at a time, each word read apart from the next. A callable has usually just
			// been stored member by member, and a wider read that spans two of those stores cannot
			// be answered from the processor's store buffer: it waits until every store before it
			// has reached the cache, which for a command just written into a batch that the
			// manager's thread last read is a round trip to the other core.
			for (std::size_t offset = 0; offset < INLINESIZE; offset += sizeof(std::uint64_t))
			{
				std::uint64_t word;
				std::memcpy(&word, other.storage + offset, sizeof word);
				std::atomic_signal_fence(std::memory_order_seq_cst);
				std::memcpy(storage + offset, &word, sizeof word);
			}
			invoke = other.invoke;
		}

		void TakeFrom(Command& other) noexcept
		{
			if (other.manage)
			{
				other.manage(Operation::MOVE, other, *this);
			}
			else if (other.invoke)
			{
				CopyBytes(other);
				other.invoke = nullptr;
			}
		}

		void Reset() noexcept
		{
			invoke = nullptr;
			if (!manage) return;
			auto destroy = manage;
			manage = nullptr;
			destroy(Operation::DESTROY, *this, *this);
		}

		// Invoke is null when empty; manage is null for an empty command and for plain bytes.
		void (*invoke)(Command&) = nullptr;
		void (*manage)(Operation, Command&, Command&) = nullptr;
		alignas(std::max_align_t) unsigned char storage[INLINESIZE];
	};
}
