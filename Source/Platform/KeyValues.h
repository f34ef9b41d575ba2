#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text key-value files as a well-known game store writes them (library lists, app manifests):
// "key" "value" pairs and "key" { ... } objects, quoted or bare tokens, // comments, escapes in
// quoted text, [$CONDITION] tags evaluated for this system, and #include / #base directives
// naming other files relative to the one being read.
namespace Orvex::Platform
{
	struct KeyValueObject
	{
		std::string name;
		// In file order; a key may repeat.
		std::vector<std::pair<std::string, std::string>> attributes;
		std::vector<std::unique_ptr<KeyValueObject>> children;

		// The value of the first attribute of exactly that name (letter case counts), or null.
		const std::string* Attribute(std::string_view key) const;
	};

	// Included files nested deeper than this are an error (it also ends include cycles).
	constexpr int KeyValueIncludeDepth = 8;
	// Included files in all, counted over every depth; one more is an error.
	constexpr int KeyValueIncludeFiles = 64;
	// Bytes of included files in all, counted over every depth; a file that would go past it is
	// an error. The lists and manifests this reads are a few kilobytes.
	constexpr int64_t KeyValueIncludeBytes = int64_t(4) << 20;

	// Parses text into an unnamed document whose attributes and children are the file's top-level
	// items. Directives name files relative to folder (UTF-8, may be empty for the working
	// directory). Any syntax error, a condition that cannot be read, or an included file that
	// cannot be read or parsed makes the whole parse fail: false, and document holds nothing.
	bool ParseKeyValues(std::string_view text, const std::string& folder, KeyValueObject& document);
	// The same for a file (UTF-8 path); false when it or an included file cannot be read.
	bool LoadKeyValues(const std::string& path, KeyValueObject& document);
}
