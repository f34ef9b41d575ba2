#pragma once

// Private to String.cpp and WString.cpp: the text operations both string classes share, written
// once over the character type so the narrow and the wide class cannot drift apart.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Orvex::TextAlgorithms
{
	template <typename C>
	using Text = std::basic_string<C>;

	// Positions are 32-bit: a text longer than that reports the largest length rather than a wrapped,
	// negative one, and a match past the largest position cannot be named, so it is not found.
	template <typename C>
	int32_t Length(const Text<C>& text)
	{
		constexpr std::size_t largest = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
		return static_cast<int32_t>(text.size() < largest ? text.size() : largest);
	}

	template <typename C>
	int32_t Find(const Text<C>& text, const Text<C>& needle)
	{
		const auto pos = text.find(needle);
		if (pos == Text<C>::npos || pos > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return -1;
		return static_cast<int32_t>(pos);
	}

	template <typename C>
	Text<C> Left(const Text<C>& text, int32_t n)
	{
		if (n <= 0 || text.empty()) return {};
		if (static_cast<std::size_t>(n) >= text.size()) return text;
		return text.substr(0, static_cast<std::size_t>(n));
	}

	template <typename C>
	Text<C> Right(const Text<C>& text, int32_t n)
	{
		if (n <= 0 || text.empty()) return {};
		if (static_cast<std::size_t>(n) >= text.size()) return text;
		return text.substr(text.size() - static_cast<std::size_t>(n));
	}

	// A negative start cuts the range short by the part that lies before the text, the way a
	// window sliding off the left edge would; 64-bit arithmetic keeps count + start from overflowing.
	template <typename C>
	Text<C> Mid(const Text<C>& text, int32_t start, int32_t count)
	{
		int64_t s = start;
		int64_t c = count;
		if (s < 0)
		{
			c += s;
			s = 0;
		}
		const int64_t length = static_cast<int64_t>(text.size());
		if (c <= 0 || s >= length) return {};
		const int64_t available = length - s;
		return text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(c < available ? c : available));
	}

	// The search resumes after the inserted replacement, so a replacement containing the pattern
	// cannot make the loop run forever.
	template <typename C>
	Text<C> Replace(const Text<C>& text, const Text<C>& find, const Text<C>& replacement)
	{
		if (find.empty() || find == replacement) return text;
		// Built by appending, so the time grows with the text, not with text times matches.
		Text<C> result;
		std::size_t pos = 0;
		std::size_t found;
		while ((found = text.find(find, pos)) != Text<C>::npos)
		{
			result.append(text, pos, found - pos);
			result += replacement;
			pos = found + find.size();
		}
		if (pos == 0) return text;
		result.append(text, pos, Text<C>::npos);
		return result;
	}

	// Field splitting with the engine's own rules: a leading separator yields an empty first field,
	// a trailing one yields nothing, and a separator at the start of a text of at most one more
	// character ends the split (',a' gives a single empty field). An empty separator splits on runs
	// of blanks and tabs.
	template <typename Out, typename C>
	std::vector<Out> Split(const Text<C>& text, const Text<C>& separator)
	{
		const C blank = static_cast<C>(' ');
		const C tab = static_cast<C>('\t');

		Text<C> t = text;
		Text<C> sep = separator;
		if (sep.empty())
		{
			// Every run of blanks and tabs becomes one blank, in one pass.
			t.clear();
			for (const C c : text)
			{
				const bool space = c == blank || c == tab;
				if (!space)
					t.push_back(c);
				else if (t.empty() || t.back() != blank)
					t.push_back(blank);
			}
			sep = Text<C>(1, blank);
		}

		std::vector<Out> fields;
		const int64_t wholeLength = static_cast<int64_t>(t.size());
		const int64_t sepLength = static_cast<int64_t>(sep.size());
		std::size_t offset = 0; // start of the remainder still to split
		for (;;)
		{
			const std::size_t found = t.find(sep, offset);
			if (found == Text<C>::npos)
			{
				if (offset < t.size()) fields.emplace_back(t.substr(offset));
				break;
			}
			if (found > offset)
			{
				fields.emplace_back(t.substr(offset, found - offset));
				offset = found + sep.size();
				continue;
			}
			fields.emplace_back(Text<C>());
			if (sepLength >= wholeLength - 1) break;
			offset += sep.size();
		}
		return fields;
	}

	template <typename C, typename IsSpace>
	Text<C> Trim(const Text<C>& text, IsSpace isSpace)
	{
		std::size_t begin = 0;
		std::size_t end = text.size();
		while (begin < end && isSpace(text[begin])) ++begin;
		while (end > begin && isSpace(text[end - 1])) --end;
		return text.substr(begin, end - begin);
	}

	template <typename C>
	Text<C> Lower(const Text<C>& text)
	{
		Text<C> result = text;
		for (C& c : result)
		{
			if (c >= static_cast<C>('A') && c <= static_cast<C>('Z')) c = static_cast<C>(c + ('a' - 'A'));
		}
		return result;
	}

	template <typename C>
	Text<C> Upper(const Text<C>& text)
	{
		Text<C> result = text;
		for (C& c : result)
		{
			if (c >= static_cast<C>('a') && c <= static_cast<C>('z')) c = static_cast<C>(c - ('a' - 'A'));
		}
		return result;
	}

	// An empty key leaves the text as it is rather than dividing by zero.
	template <typename C>
	Text<C> Xor(const Text<C>& text, const Text<C>& key)
	{
		Text<C> result = text;
		if (key.empty()) return result;
		const std::size_t keyLength = key.size();
		for (std::size_t i = 0; i < result.size(); ++i)
		{
			result[i] = static_cast<C>(result[i] ^ key[i % keyLength]);
		}
		return result;
	}
}
