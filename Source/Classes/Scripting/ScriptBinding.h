#pragma once

#include <array>
#include <functional>
#include <typeinfo>
#include <utility>

#include "ScriptConvert.h"

// The binding layer every BindClass uses. One thin thunk per bound signature: argument checks
// and conversions live in ordinary functions, so a binding file stays quick to compile.
//
//	Script::Usertype<Light> type(L, "LightClass");
//	type.Base<Entity>().Base<Object>();
//	type.Method<&Light::SetShadowMapSize>("SetShadowMapSize");
//	type.Method<static_cast<void (Light::*)(float)>(&Light::SetRange),
//		static_cast<void (Light::*)(float, float)>(&Light::SetRange)>("SetRange");
//	type.Property<&Light::GetRange>("range");
//	Script::SetFunction<&CreateLight>(L, "CreateLight");

namespace Orvex::Script
{
	using CFunction = int (*)(lua_State*);

	namespace Detail
	{
		template <typename A>
		inline constexpr int Slots = std::is_same_v<std::remove_cvref_t<A>, lua_State*> ? 0 : 1;

		// Stack index of each parameter (the state itself takes no slot); the last entry is the arity.
		template <typename... A>
		constexpr std::array<int, sizeof...(A) + 1> Indices()
		{
			std::array<int, sizeof...(A) + 1> result{};
			int next = 1;
			std::size_t n = 0;
			((result[n++] = next, next += Slots<A>), ...);
			result[n] = next - 1;
			return result;
		}

		int ArgumentCount(lua_State* L);

		template <typename A>
		inline bool Check(lua_State* L, int index)
		{
			if constexpr (Slots<A> == 0)
				return true;
			else
				return ConverterOf<A>::Is(L, index);
		}

		template <typename A>
		inline decltype(auto) Fetch(lua_State* L, int index)
		{
			if constexpr (Slots<A> == 0)
				return L;
			else if constexpr (InPlace<A>)
				return Pinned<A>(L, index);
			else
				return ConverterOf<A>::Get(L, index);
		}

		template <auto F, typename R, typename... A>
		struct Call
		{
			static constexpr auto index = Indices<A...>();

			template <std::size_t... I>
			static bool CheckAll([[maybe_unused]] lua_State* L, std::index_sequence<I...>)
			{
				return (Check<A>(L, index[I]) && ...);
			}

			static bool Matches(lua_State* L)
			{
				return ArgumentCount(L) == index[sizeof...(A)] && CheckAll(L, std::index_sequence_for<A...>{});
			}

			template <std::size_t... I>
			static int InvokeAll(lua_State* L, std::index_sequence<I...>)
			{
				if constexpr (std::is_void_v<R>)
				{
					std::invoke(F, Fetch<A>(L, index[I])...);
					return 0;
				}
				else if constexpr (std::is_same_v<std::remove_cvref_t<R>, Results>)
				{
					return std::invoke(F, Fetch<A>(L, index[I])...).count;
				}
				else
				{
					ConverterOf<R>::Push(L, std::invoke(F, Fetch<A>(L, index[I])...));
					return 1;
				}
			}

			static int Invoke(lua_State* L)
			{
				return InvokeAll(L, std::index_sequence_for<A...>{});
			}
		};

		// Members take their object first, as scripts pass it with ":".
		template <typename F, F f>
		struct Bind;
		template <typename R, typename... A, R (*f)(A...)>
		struct Bind<R (*)(A...), f> : Call<f, R, A...> {};
		template <typename R, typename... A, R (*f)(A...) noexcept>
		struct Bind<R (*)(A...) noexcept, f> : Call<f, R, A...> {};
		template <typename R, typename C, typename... A, R (C::*f)(A...)>
		struct Bind<R (C::*)(A...), f> : Call<f, R, C&, A...> {};
		template <typename R, typename C, typename... A, R (C::*f)(A...) const>
		struct Bind<R (C::*)(A...) const, f> : Call<f, R, const C&, A...> {};
		template <typename R, typename C, typename... A, R (C::*f)(A...) noexcept>
		struct Bind<R (C::*)(A...) noexcept, f> : Call<f, R, C&, A...> {};
		template <typename R, typename C, typename... A, R (C::*f)(A...) const noexcept>
		struct Bind<R (C::*)(A...) const noexcept, f> : Call<f, R, const C&, A...> {};

		struct Overload
		{
			bool (*matches)(lua_State*);
			int (*invoke)(lua_State*);
		};

		// Runs the first overload that fits, turning C++ exceptions into script errors.
		int Dispatch(lua_State* L, const Overload* overloads, int count);

		template <auto M>
		struct FieldAccess;
		template <typename C, typename V, V C::*M>
		struct FieldAccess<M>
		{
			// A member that is itself a registered value is read as a view into its owner, so a
			// script writing obj.position.x changes obj; numbers, text and objects are copied.
			static constexpr bool byreference = !EngineObject<V> && requires { Converter<V>::usertype; };

			static V Get(const C& self)
			{
				return self.*M;
			}

			static Results GetReference(lua_State* L, C& self)
			{
				// The owner is the first argument, the object the member was read from.
				PushReference(L, TagOf<V>(), static_cast<void*>(&(self.*M)), 1);
				return {1};
			}

			static void Set(C& self, const V& value)
			{
				self.*M = value;
			}
		};

		template <typename T, typename Signature>
		struct Construct;
		template <typename T, typename R, typename... A>
		struct Construct<T, R(A...)>
		{
			static auto Make(A... args)
			{
				if constexpr (EngineObject<T>)
					return std::make_shared<T>(std::forward<A>(args)...);
				else
					return T(std::forward<A>(args)...);
			}
		};

		template <typename T>
		void* Downcast(Object* object)
		{
			return static_cast<T*>(object);
		}

		template <typename T, typename B>
		void* Upcast(void* pointer)
		{
			return static_cast<B*>(static_cast<T*>(pointer));
		}
	}

	// A script-callable C function for one or more overloads, tried in the order given.
	template <auto... F>
	int Entry(lua_State* L)
	{
		static constexpr Detail::Overload overloads[] = {{&Detail::Bind<decltype(F), F>::Matches, &Detail::Bind<decltype(F), F>::Invoke}...};
		return Detail::Dispatch(L, overloads, sizeof...(F));
	}

	// A state the layer can register types in (it keeps what it trusts about them beside the state,
	// out of the scripts' reach), and its closing.
	lua_State* NewState();
	void CloseState(lua_State* L);

	// Runs a raw C function under the same exception guard as bound functions.
	int Protect(lua_State* L, CFunction function);

	void SetGlobalFunction(lua_State* L, const char* name, CFunction function);

	// Stores the value at index as the object's script value called name, as a script assigning
	// obj.name does where the type has no member of that name; nil removes the value. An entity
	// takes it through Entity::SetScriptValue.
	void StoreScriptValue(lua_State* L, Object& object, const std::string& name, int index);
	// The store itself, without the entity's bookkeeping.
	void StoreObjectScriptValue(lua_State* L, Object& object, const std::string& name, int index);

	template <auto... F>
	void SetFunction(lua_State* L, const char* name)
	{
		SetGlobalFunction(L, name, &Entry<F...>);
	}

	class UsertypeBase
	{
	public:
		void AddMethod(const char* name, CFunction function);
		void AddProperty(const char* name, CFunction getter, CFunction setter);
		void AddMeta(const char* name, CFunction function);
		void AddBase(const void* base, void* (*cast)(void*));
		void AddConstructor(CFunction function);
		void AddStatic(const char* name, CFunction function);
		// Raw handlers consulted for keys that name no member: (self, key) and (self, key, value).
		// An index handler returning nil lets the object's script values answer.
		void SetIndexFallback(CFunction function);
		void SetNewIndexFallback(CFunction function);
		// Engine objects whose class is exactly type are pushed by PushKind as this usertype.
		void AddKind(const std::type_info& type, void* (*cast)(Object*));

	protected:
		UsertypeBase(lua_State* L, const char* name, const void* tag, bool shared);

		lua_State* state;
		const void* tag;
	};

	template <typename T>
	class Usertype : public UsertypeBase
	{
	public:
		Usertype(lua_State* L, const char* name) : UsertypeBase(L, name, TagOf<T>(), EngineObject<T>)
		{
			if constexpr (EngineObject<T>) AddKind(typeid(T), &Detail::Downcast<T>);
		}

		template <auto... F>
		Usertype& Method(const char* name)
		{
			AddMethod(name, &Entry<F...>);
			return *this;
		}

		// Read-only without a setter.
		template <auto Getter, auto Setter = nullptr>
		Usertype& Property(const char* name)
		{
			if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>)
				AddProperty(name, &Entry<Getter>, nullptr);
			else
				AddProperty(name, &Entry<Getter>, &Entry<Setter>);
			return *this;
		}

		template <auto Member>
		Usertype& Field(const char* name)
		{
			using Access = Detail::FieldAccess<Member>;
			if constexpr (Access::byreference)
				AddProperty(name, &Entry<&Access::GetReference>, &Entry<&Access::Set>);
			else
				AddProperty(name, &Entry<&Access::Get>, &Entry<&Access::Set>);
			return *this;
		}

		template <auto... F>
		Usertype& Meta(const char* name)
		{
			AddMeta(name, &Entry<F...>);
			return *this;
		}

		template <typename B>
		Usertype& Base()
		{
			static_assert(std::is_base_of_v<B, T>);
			AddBase(TagOf<B>(), &Detail::Upcast<T, B>);
			return *this;
		}

		// Signatures name the constructor forms: Constructors<Vec3(), Vec3(float, float, float)>().
		template <typename... Signatures>
		Usertype& Constructors()
		{
			AddConstructor(&Entry<&Detail::Construct<T, Signatures>::Make...>);
			return *this;
		}

		template <auto... F>
		Usertype& Static(const char* name)
		{
			AddStatic(name, &Entry<F...>);
			return *this;
		}
	};
}
