/*
 * Loads translation tables from JSON and remembers which one is current for the process. The path
 * overload of LoadLanguage opens the file and passes the stream to the other overload, which
 * parses it, checks its structure and fills the dictionary through Set. Loading does not make a
 * language current; SetLanguage does, and it stores only a weak reference, so whoever loaded the
 * language must keep its shared_ptr. SetLanguage and GetLanguage share one lock, because a
 * weak_ptr may not be read and written at once.
 */
#include "Language.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "../Files/File.h"
#include "../Files/Json.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "CoreMessages.h"
#include "Unicode.h"

namespace Orvex
{
	namespace
	{
		// Process-wide by nature: one current language, read by whichever thread draws text.
		struct CurrentLanguage
		{
			std::mutex lock;
			std::weak_ptr<Language> language;
		};

		CurrentLanguage& Current()
		{
			static CurrentLanguage current;
			return current;
		}

		// Thrown by the parse callback to abandon a document; it is not a library exception, so it
		// needs its own handler.
		struct TooDeep
		{
		};
	}

	Language::Language()
	{
		classname = "Language";
	}

	Language::~Language() = default;

	void Language::Set(const WString& key, const WString& translation)
	{
		dictionary[key] = translation;
	}

	WString Language::Translate(const WString& key)
	{
		// find, unlike [], does not insert an empty translation for an unknown key.
		const auto found = dictionary.find(key);
		return found == dictionary.end() ? key : found->second;
	}

	WString Language::Translate(const std::string& key)
	{
		return Translate(WString(key));
	}

	std::shared_ptr<Language> LoadLanguage(const WString& path)
	{
		Print(WString(CoreMessages::LoadingLanguage) + u"\"" + path.Replace(AppDir() + u"/", WString()) + u"\"");
		std::shared_ptr<Stream> stream = ReadFile(path);
		if (!stream) return nullptr;
		return LoadLanguage(stream);
	}

	std::shared_ptr<Language> LoadLanguage(std::shared_ptr<Stream> stream)
	{
		if (!stream) return nullptr;
		auto language = std::make_shared<Language>();
		std::string text;
		// Reading past the end raises, so take exactly what is left.
		const uint64_t position = stream->GetPosition();
		const uint64_t size = stream->GetSize();
		// With nothing left to read the text stays empty, which the parser rejects, so the result
		// is null.
		if (size > position)
		{
			text.resize(std::size_t(size - position));
			// Cuts the text to what Read returned, so a short read leaves no zero bytes at the
			// end.
			text.resize(std::size_t(stream->Read(text.data(), size - position)));
		}
		nlohmann::json root;
		try
		{
			// Nesting is bounded, as for every document the engine reads.
			root = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&)
			{
				if (depth > Core::MaxJsonDepth) throw TooDeep();
				return true;
			});
		}
		catch (const nlohmann::json::exception& error)
		{
			Print(std::string(error.what()));
			return nullptr;
		}
		catch (const TooDeep&)
		{
			return nullptr;
		}
		if (!root.is_object()) return nullptr;
		const auto section = root.find("language");
		if (section == root.end() || !section->is_object()) return nullptr;
		const auto characterset = section->find("characterSet");
		if (characterset == section->end() || !characterset->is_string()) return nullptr;
		language->characterset = Utf8ToUtf16(characterset->get_ref<const std::string&>());
		const auto dictionary = section->find("dictionary");
		if (dictionary == section->end() || !dictionary->is_object()) return nullptr;
		for (const auto& [name, value] : dictionary->items())
		{
			if (!value.is_string()) continue;
			std::string key = name;
			// Two names can become one key: "a/b" and "ab" both give "ab", and the later one in
			// iteration order replaces the earlier.
			std::erase(key, '/');
			language->Set(Utf8ToUtf16(key), Utf8ToUtf16(value.get_ref<const std::string&>()));
		}
		return language;
	}

	void SetLanguage(std::shared_ptr<Language> language)
	{
		CurrentLanguage& current = Current();
		std::lock_guard<std::mutex> guard(current.lock);
		current.language = language;
	}

	std::shared_ptr<Language> GetLanguage()
	{
		CurrentLanguage& current = Current();
		std::lock_guard<std::mutex> guard(current.lock);
		// Hands out an owning reference, so the language survives its owner's release while the
		// caller uses it.
		return current.language.lock();
	}
}
