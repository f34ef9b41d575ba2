#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "../Core/String.h"
#include "../Core/WString.h"
#include "LoadFlags.h"

// JSON documents: every structured file of the engine. Readers never throw and never print: an
// unreadable, malformed or too deeply nested document is a null value. Saved documents use one
// tab per level, members in byte order of their names and no line feed at the end.
namespace Orvex
{
	class Stream;

	// Through ReadFile (URLs, disk, packages, built-in files); the document must begin, after
	// white space, with "{" or "[".
	nlohmann::json LoadJson(const WString& path, LoadFlags flags = LOAD_DEFAULT);
	// From the stream's position to its end.
	nlohmann::json LoadJson(std::shared_ptr<Stream> stream);
	// Only a text that is a JSON object ("{" ... "}" after trimming); anything else is null.
	nlohmann::json ParseJson(const String& text);

	// The value is checked in full first: one that cannot be written (text that is not UTF-8)
	// gives false and leaves the file, or the stream, as it was. The file is replaced whole, keeping
	// its permissions; a stream takes the text a block at a time as it is laid out.
	bool SaveJson(const nlohmann::json& value, const WString& path);
	bool SaveJson(const nlohmann::json& value, std::shared_ptr<Stream> stream);

	// An array laid out one element at a time, as SaveJson lays it out at its depth (0 for the
	// document itself): a document of many records need not hold them all as values, each can
	// be let go once it is text.
	class JsonArrayText
	{
	public:
		// Room for expected bytes of text is made at once.
		explicit JsonArrayText(unsigned depth, size_t expected = 0);
		// False, with nothing added, for an element holding text that is not UTF-8 or once the
		// array is finished.
		bool Append(const nlohmann::json& element);
		// Closes the array; its whole text.
		const std::string& Finish();
		size_t Size() const { return text.size(); }

	private:
		unsigned depth;
		std::string text;
		size_t count = 0;
		bool finished = false;
	};

	// SaveJson with the member at the path (one object member per level, each present) written
	// as the array laid out, in place of the value's own.
	bool SaveJson(const nlohmann::json& value, std::shared_ptr<Stream> stream, std::initializer_list<const char*> path, JsonArrayText& array);

	// ASCII text becomes a JSON string; other text an array of its 16-bit codes, so saved files
	// stay valid UTF-8 whatever the text holds.
	void WStringToJson(nlohmann::json& target, const WString& text);
	// Strings widen byte by byte; arrays must hold integers only (their low 16 bits); else empty.
	WString JsonToWString(const nlohmann::json& value);

	// "+name value" sets a member to the value (true/false, a plain integer, or text);
	// "-name" sets it to true. The first argument is the program and is skipped. Null when no
	// switch is given.
	nlohmann::json ParseCommandLine(int argc, const char* const* argv);

	namespace Core
	{
		// Tags of vectors stored as JSON text: the tag, then the components separated by ",".
		inline constexpr std::string_view Vec2Tag = "<Vec2>::";
		inline constexpr std::string_view Vec3Tag = "<Vec3>::";
		inline constexpr std::string_view Vec4Tag = "<Vec4>::";
		inline constexpr std::string_view QuatTag = "<Quat>::";
		inline constexpr std::string_view dVec2Tag = "<dVec2>::";
		inline constexpr std::string_view dVec3Tag = "<dVec3>::";

		// Each component in the shortest form that reads back as the same float (or double):
		// 0.5 stays 0.5, 1 has no point, and no precision is lost on the way to a file and back.
		std::string VectorText(std::string_view tag, const float* components, int count);
		std::string VectorText(std::string_view tag, const double* components, int count);
		// True when text is the tag followed by exactly count parts separated by ","; each part is
		// read as a C decimal number (text that is no number gives 0).
		bool ParseVectorText(std::string_view text, std::string_view tag, int count, double* components);

		// Deeper documents are refused: copying, saving and freeing a value recurse once a level.
		inline constexpr int MaxJsonDepth = 512;
	}
}
