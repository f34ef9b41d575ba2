#pragma once

// Texts the core runtime raises or prints, each kept once here.

namespace Orvex::CoreMessages
{
	// Threads
	inline constexpr char16_t InvalidValue[] = u"Invalid value.";
	inline constexpr char ThreadUnknownException[] = "Thread ended by an exception that carries no message.";
}

namespace Orvex::CoreMessages
{
	// Thread managers and the thread pool
	inline constexpr char16_t WrongMode[] = u"Wrong mode";
	inline constexpr char ManagerUnknownException[] = "Thread manager command failed with an exception that carries no message.";
	inline constexpr char PoolJobUnknownException[] = "Thread pool job failed with an exception that carries no message.";
	inline constexpr char PoolTooManyJobs[] = "ThreadPool::Run: more jobs than workers";
}

namespace Orvex::CoreMessages
{
	// Engine
	inline constexpr char16_t OnlyOneEngine[] = u"Only one instance of GameEngine class can be created.";
	inline constexpr char16_t SettingsFile[] = u"/Orvex.json";
	inline constexpr char16_t LoadingLanguage[] = u"Loading language ";
}
