#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Path, text and number helpers for plug-in code, over the standard strings alone. Wide texts
// are UTF-16 (std::u16string), as they cross the plug-in boundary.
namespace Orvex::PluginSDK
{
	// The text before the last "/"; empty without one.
	std::u16string ExtractDir(const std::u16string& path);
	// The text after the last "."; empty without one or when a "/" follows it.
	std::string ExtractExt(const std::string& path);
	std::u16string ExtractExt(const std::u16string& path);
	// Backslashes become "/", then the text after the last "/".
	std::u16string StripDir(const std::u16string& path);
	// The text before the last "." when it follows every "/" and "\".
	std::u16string StripExt(const std::u16string& path);
	std::u16string StripAll(const std::u16string& path);

	// -1 when absent.
	int32_t Find(const std::string& text, const std::string& part);
	std::string Left(const std::string& text, int32_t n);
	std::string Right(const std::string& text, int32_t n);
	// ASCII letters only, whatever the process's locale.
	std::string Lower(const std::string& text);
	std::u16string Lower(const std::u16string& text);
	// An empty part leaves the text as it is.
	std::string Replace(const std::string& text, const std::string& part, const std::string& replacement);
	std::u16string Replace(const std::u16string& text, const std::u16string& part, const std::u16string& replacement);
	// Pieces between separators; an empty separator splits at runs of blanks and tabs. A separator
	// at the end gives no empty last piece.
	std::vector<std::string> Split(const std::string& text, const std::string& separator);
	std::string Trim(const std::string& text);

	std::string String(int32_t value);
	// Six significant digits, with ".0" added when the text has no ".".
	std::string String(float value);
	// UTF-8 to UTF-16 (what the system's narrow text is here), cut at the first zero unit.
	std::u16string WString(const std::string& text);
	// UTF-16 to UTF-8; surrogate pairs combine, a lone surrogate becomes U+FFFD.
	std::string ToUtf8(const std::u16string& text);

	// Halves away from zero.
	int32_t Round(float value);
	// The power of two nearest to x on a logarithmic scale; 1 for x below 1.
	int32_t Pow2(int32_t x);
}
