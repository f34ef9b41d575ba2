#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "../Core/Object.h"

struct lua_State;

namespace Orvex
{
	class String;
	class WString;
}

namespace Orvex::Script
{
	// A bound function that pushed its results itself returns how many.
	struct Results
	{
		int count = 0;
	};

	// One address per C++ type names that type's usertype in every script state.
	template <typename T>
	struct TypeTag
	{
		static constexpr char id = 0;
	};

	template <typename T>
	constexpr const void* TagOf()
	{
		return &TypeTag<std::remove_cv_t<T>>::id;
	}

	// Engine objects travel as shared pointers; everything else registered is copied by value.
	template <typename T>
	concept EngineObject = std::is_base_of_v<Object, std::remove_cv_t<T>>;

	namespace Detail
	{
		// Header of every userdata the layer makes. A shared pointer to Object or the value follows it.
		struct Box
		{
			uint32_t magic;
			uint32_t shared;
			const void* tag; // the type the value was pushed as
			void* object;    // the value, as a pointer of that type
			void (*destroy)(Box*);
			// Bound calls running on the value; a finalizer run meanwhile leaves the destruction to the last of them.
			uint32_t pins;
		};

		inline std::shared_ptr<Object>* SharedOf(Box* box)
		{
			return reinterpret_cast<std::shared_ptr<Object>*>(box + 1);
		}

		// Pushes a new userdata carrying the metatable of tag. For a value, box->object points at
		// suitably aligned room for it; the caller constructs the value there and then sets destroy.
		Box* NewValueBox(lua_State* L, const void* tag, std::size_t size, std::size_t align);
		void PushSharedObject(lua_State* L, const void* tag, std::shared_ptr<Object> object, void* pointer);
		// As PushSharedObject, but as the object's own class when that class has a usertype.
		void PushSharedKind(lua_State* L, const void* tag, std::shared_ptr<Object> object, void* pointer);

		// Pushes a userdata that views the value at pointer, a member of the value or object at
		// stack index owner, and keeps that owner alive for as long as the view lives.
		void PushReference(lua_State* L, const void* tag, void* pointer, int owner);
		Box* ToBox(lua_State* L, int index); // null unless the value is a userdata this layer made
		void Unpin(Box* box); // ends a bound call's use of the value, destroying it when it was collected meanwhile
		void* ToValue(lua_State* L, int index, const void* tag); // the pushed type or a registered derived one
		bool IsNil(lua_State* L, int index);
		bool IsTable(lua_State* L, int index);
		bool IsNumber(lua_State* L, int index);
		double ToNumber(lua_State* L, int index);
		void PushNil(lua_State* L);
		void PushNumber(lua_State* L, double value);
		int64_t RoundSigned(double value, int64_t low, int64_t high);
		uint64_t RoundUnsigned(double value, uint64_t high);

		// Table access for containers.
		int TableLength(lua_State* L, int index);
		void PushTableItem(lua_State* L, int table, int n); // pushes table[n]
		void PopValue(lua_State* L);
		void NewTable(lua_State* L, int count);
		void StoreTableItem(lua_State* L, int n); // table below the top: table[n] = top, popped
		int AbsoluteIndex(lua_State* L, int index);
	}

	template <typename T>
	void PushValue(lua_State* L, T&& value)
	{
		using V = std::remove_cvref_t<T>;
		Detail::Box* box = Detail::NewValueBox(L, TagOf<V>(), sizeof(V), alignof(V));
		box->object = new (box->object) V(std::forward<T>(value));
		box->destroy = [](Detail::Box* b)
		{
			static_cast<V*>(b->object)->~V();
		};
	}

	template <EngineObject T>
	void PushShared(lua_State* L, const std::shared_ptr<T>& object)
	{
		if (!object)
		{
			Detail::PushNil(L);
			return;
		}
		using U = std::remove_cv_t<T>;
		U* pointer = const_cast<U*>(object.get());
		Detail::PushSharedObject(L, TagOf<U>(), std::shared_ptr<Object>(object, pointer), pointer);
	}

	// The object as the usertype of its own class when it has one (a model handed over as an
	// entity reaches scripts as a model), else as T.
	template <EngineObject T>
	void PushKind(lua_State* L, const std::shared_ptr<T>& object)
	{
		if (!object)
		{
			Detail::PushNil(L);
			return;
		}
		using U = std::remove_cv_t<T>;
		U* pointer = const_cast<U*>(object.get());
		Detail::PushSharedKind(L, TagOf<U>(), std::shared_ptr<Object>(object, pointer), pointer);
	}

	// The object at index as a T (derived objects too), or null.
	template <EngineObject T>
	T* ObjectPointer(lua_State* L, int index)
	{
		Detail::Box* box = Detail::ToBox(L, index);
		if (box == nullptr || !box->shared) return nullptr;
		if (box->tag == TagOf<T>()) return static_cast<T*>(box->object);
		return dynamic_cast<T*>(Detail::SharedOf(box)->get());
	}

	template <EngineObject T>
	std::shared_ptr<T> ObjectShared(lua_State* L, int index)
	{
		Detail::Box* box = Detail::ToBox(L, index);
		if (box == nullptr || !box->shared) return nullptr;
		const std::shared_ptr<Object>& held = *Detail::SharedOf(box);
		if (box->tag == TagOf<T>()) return std::shared_ptr<T>(held, static_cast<T*>(box->object));
		return std::dynamic_pointer_cast<T>(held);
	}

	template <typename T>
	T* ValuePointer(lua_State* L, int index)
	{
		return static_cast<T*>(Detail::ToValue(L, index, TagOf<T>()));
	}

	// How one C++ type crosses to and from the script stack. The primary template serves
	// registered usertypes; the common types below are converted by ordinary functions.
	template <typename T>
	struct Converter
	{
		// Marks the types that cross as registered usertypes.
		static constexpr bool usertype = true;

		static bool Is(lua_State* L, int index)
		{
			if constexpr (EngineObject<T>)
				return ObjectPointer<T>(L, index) != nullptr;
			else
				return ValuePointer<T>(L, index) != nullptr;
		}

		static T& Get(lua_State* L, int index)
		{
			if constexpr (EngineObject<T>)
				return *ObjectPointer<T>(L, index);
			else
				return *ValuePointer<T>(L, index);
		}

		static void Push(lua_State* L, const T& value)
		{
			if constexpr (EngineObject<T>)
			{
				T& object = const_cast<T&>(value);
				PushShared(L, std::shared_ptr<T>(object.SharedFromThis(), &object));
			}
			else
			{
				PushValue(L, value);
			}
		}

		static void Push(lua_State* L, T&& value)
			requires(!EngineObject<T>)
		{
			PushValue(L, std::move(value));
		}
	};

#define ORVEX_SCRIPT_CONVERTER(Type, Result, Param) \
	template <>                                    \
	struct Converter<Type>                         \
	{                                              \
		static bool Is(lua_State* L, int index);   \
		static Result Get(lua_State* L, int index); \
		static void Push(lua_State* L, Param value); \
	};

	ORVEX_SCRIPT_CONVERTER(bool, bool, bool)
	ORVEX_SCRIPT_CONVERTER(float, float, float)
	ORVEX_SCRIPT_CONVERTER(double, double, double)
	ORVEX_SCRIPT_CONVERTER(std::string, std::string, const std::string&)
	ORVEX_SCRIPT_CONVERTER(String, String, const String&)
	ORVEX_SCRIPT_CONVERTER(WString, WString, const WString&)
	ORVEX_SCRIPT_CONVERTER(std::u16string, std::u16string, const std::u16string&)
	ORVEX_SCRIPT_CONVERTER(const char*, const char*, const char*)
#undef ORVEX_SCRIPT_CONVERTER

	// Numbers reach integer parameters rounded half away from zero and held within the type's range.
	template <typename T>
		requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
	struct Converter<T>
	{
		static bool Is(lua_State* L, int index)
		{
			return Detail::IsNumber(L, index);
		}

		static T Get(lua_State* L, int index)
		{
			const double value = Detail::ToNumber(L, index);
			if constexpr (std::is_signed_v<T>)
				return static_cast<T>(Detail::RoundSigned(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
			else
				return static_cast<T>(Detail::RoundUnsigned(value, std::numeric_limits<T>::max()));
		}

		static void Push(lua_State* L, T value)
		{
			Detail::PushNumber(L, static_cast<double>(value));
		}
	};

	template <typename T>
		requires std::is_enum_v<T>
	struct Converter<T>
	{
		using Base = Converter<std::underlying_type_t<T>>;

		static bool Is(lua_State* L, int index)
		{
			return Base::Is(L, index);
		}

		static T Get(lua_State* L, int index)
		{
			return static_cast<T>(Base::Get(L, index));
		}

		static void Push(lua_State* L, T value)
		{
			Base::Push(L, static_cast<std::underlying_type_t<T>>(value));
		}
	};

	// Null pointers are nil both ways.
	template <typename T>
	struct Converter<T*>
	{
		static bool Is(lua_State* L, int index)
		{
			return Detail::IsNil(L, index) || Converter<std::remove_cv_t<T>>::Is(L, index);
		}

		static T* Get(lua_State* L, int index)
		{
			if (Detail::IsNil(L, index)) return nullptr;
			return &Converter<std::remove_cv_t<T>>::Get(L, index);
		}

		static void Push(lua_State* L, T* value)
		{
			if (value == nullptr)
				Detail::PushNil(L);
			else
				Converter<std::remove_cv_t<T>>::Push(L, *value);
		}
	};

	template <EngineObject T>
	struct Converter<std::shared_ptr<T>>
	{
		static bool Is(lua_State* L, int index)
		{
			return Detail::IsNil(L, index) || ObjectPointer<std::remove_cv_t<T>>(L, index) != nullptr;
		}

		static std::shared_ptr<T> Get(lua_State* L, int index)
		{
			return ObjectShared<std::remove_cv_t<T>>(L, index);
		}

		static void Push(lua_State* L, const std::shared_ptr<T>& value)
		{
			PushShared(L, value);
		}
	};

	// An expired reference is nil.
	template <EngineObject T>
	struct Converter<std::weak_ptr<T>>
	{
		static bool Is(lua_State* L, int index)
		{
			return Converter<std::shared_ptr<T>>::Is(L, index);
		}

		static std::weak_ptr<T> Get(lua_State* L, int index)
		{
			return Converter<std::shared_ptr<T>>::Get(L, index);
		}

		static void Push(lua_State* L, const std::weak_ptr<T>& value)
		{
			PushShared(L, value.lock());
		}
	};

	// Vectors cross as tables counted from 1. A table whose items do not all convert is no match.
	template <typename T>
	struct Converter<std::vector<T>>
	{
		static bool Is(lua_State* L, int index)
		{
			if (!Detail::IsTable(L, index)) return false;
			const int table = Detail::AbsoluteIndex(L, index);
			const int count = Detail::TableLength(L, table);
			for (int n = 1; n <= count; ++n)
			{
				Detail::PushTableItem(L, table, n);
				const bool fits = Converter<T>::Is(L, -1);
				Detail::PopValue(L);
				if (!fits) return false;
			}
			return true;
		}

		static std::vector<T> Get(lua_State* L, int index)
		{
			const int table = Detail::AbsoluteIndex(L, index);
			const int count = Detail::TableLength(L, table);
			std::vector<T> items;
			items.reserve(count);
			for (int n = 1; n <= count; ++n)
			{
				Detail::PushTableItem(L, table, n);
				items.push_back(Converter<T>::Get(L, -1));
				Detail::PopValue(L);
			}
			return items;
		}

		static void Push(lua_State* L, const std::vector<T>& items)
		{
			Detail::NewTable(L, static_cast<int>(items.size()));
			for (std::size_t n = 0; n < items.size(); ++n)
			{
				Converter<T>::Push(L, items[n]);
				Detail::StoreTableItem(L, static_cast<int>(n + 1));
			}
		}
	};

	// The converter of a parameter or result type as written in a signature.
	namespace Detail
	{
		template <typename A>
		struct Bare
		{
			using Type = std::remove_cvref_t<A>;
		};

		template <typename A>
			requires std::is_pointer_v<std::remove_cvref_t<A>>
		struct Bare<A>
		{
			using Pointee = std::remove_pointer_t<std::remove_cvref_t<A>>;
			using Type = std::conditional_t<std::is_same_v<std::remove_cv_t<Pointee>, char>, const char*, std::remove_cv_t<Pointee>*>;
		};
	}

	template <typename A>
	using ConverterOf = Converter<typename Detail::Bare<A>::Type>;

	namespace Detail
	{
		// Parameters that reach a registered value in place, in its userdata, rather than as a copy.
		template <typename A>
		concept InPlace = (std::is_lvalue_reference_v<A> && std::is_lvalue_reference_v<decltype(ConverterOf<A>::Get(nullptr, 0))>) ||
			(std::is_pointer_v<std::remove_cvref_t<A>> && !std::is_same_v<typename Bare<A>::Type, const char*>);

		// A parameter of a bound call that keeps its userdata's value alive until the call returns:
		// a finalizer that a script runs meanwhile (on a value the call is using) waits for it.
		template <typename A>
		class Pinned
		{
		public:
			using Target = std::conditional_t<std::is_pointer_v<std::remove_cvref_t<A>>, std::remove_cvref_t<A>, A>;

			Pinned(lua_State* L, int index) : target(ConverterOf<A>::Get(L, index)), box(ToBox(L, index))
			{
				if (box != nullptr) ++box->pins;
			}

			~Pinned()
			{
				if (box != nullptr) Unpin(box);
			}

			Pinned(const Pinned&) = delete;
			Pinned& operator=(const Pinned&) = delete;

			operator Target() const
			{
				return target;
			}

			// Member functions are invoked through it.
			decltype(auto) operator*() const
			{
				if constexpr (std::is_pointer_v<Target>)
					return *target;
				else
					return target;
			}

		private:
			Target target;
			Box* box;
		};
	}

	template <typename T>
	void Push(lua_State* L, T&& value)
	{
		ConverterOf<T>::Push(L, std::forward<T>(value));
	}

	template <typename T>
	bool Is(lua_State* L, int index)
	{
		return ConverterOf<T>::Is(L, index);
	}

	template <typename T>
	decltype(auto) Get(lua_State* L, int index)
	{
		return ConverterOf<T>::Get(L, index);
	}
}
