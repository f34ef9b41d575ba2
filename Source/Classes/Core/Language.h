#pragma once

#include <map>
#include <memory>
#include <string>

#include "Object.h"
#include "WString.h"

namespace Orvex
{
	class Stream;

	// Display texts and their translations. Text shown through fonts and text sprites is looked up
	// in the current language; a text without an entry is shown as it is.
	class Language : public Object
	{
	public:
		// Key to translation; one entry per key.
		std::map<WString, WString> dictionary;
		// The language file's "characterSet", unchanged.
		WString characterset;

		Language();
		~Language() override;

		// Inserts or replaces the entry.
		virtual void Set(const WString& key, const WString& translation);
		// The translation, or the key itself when it has none.
		virtual WString Translate(const WString& key);
		// The key widened byte by byte, then as above.
		virtual WString Translate(const std::string& key);
	};

	// A JSON language file: {"language": {"characterSet": text, "dictionary": {key: text, ...}}}.
	// Entries whose value is no text are skipped; every "/" is taken out of a key. Null when the
	// file cannot be read, is no JSON (the parser's message is printed) or lacks either member.
	std::shared_ptr<Language> LoadLanguage(const WString& path);
	std::shared_ptr<Language> LoadLanguage(std::shared_ptr<Stream> stream);
	// Makes the language current without keeping it alive; null clears it.
	void SetLanguage(std::shared_ptr<Language> language);
	// Null when none is set or the one set has been released.
	std::shared_ptr<Language> GetLanguage();
}
