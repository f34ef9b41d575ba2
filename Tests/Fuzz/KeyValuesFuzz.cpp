// libFuzzer target: the key-value reader over arbitrary text must parse or fail, never crash,
// overflow its stack or read without end. Includes name files relative to a folder that does
// not exist; absolute ones reach real files, which the reader bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Source/Platform/KeyValues.h"

namespace
{
	// A parsed document never nests deeper than the reader's bound.
	size_t Depth(const Orvex::Platform::KeyValueObject& object)
	{
		size_t deepest = 0;
		for (const auto& child : object.children)
		{
			const size_t depth = Depth(*child);
			if (depth > deepest) deepest = depth;
		}
		return deepest + 1;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex::Platform;
	KeyValueObject document;
	const std::string_view text(reinterpret_cast<const char*>(data), size);
	if (ParseKeyValues(text, "/nonexistent-fuzz-folder", document))
	{
		if (Depth(document) > 1000) __builtin_trap();
	}
	else if (!document.attributes.empty() || !document.children.empty())
	{
		__builtin_trap(); // a failed parse leaves nothing behind
	}
	return 0;
}
