#include "Json.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <exception>
#include <vector>

#include "../../Platform/FileSystem.h"
#include "../../Platform/Numbers.h"
#include "BufferStream.h"
#include "File.h"
#include "Path.h"
#include "Stream.h"

namespace Orvex
{
	namespace
	{
		bool IsBlank(unsigned char c)
		{
			return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
		}

		// Brackets outside strings, counted before parsing: the parser itself copes with any depth,
		// but everything done with the value afterwards recurses once per level.
		bool NestingWithinLimit(const char* data, std::size_t size)
		{
			int depth = 0;
			bool instring = false;
			for (std::size_t i = 0; i < size; ++i)
			{
				const char c = data[i];
				if (instring)
				{
					if (c == '\\')
						++i;
					else if (c == '"')
						instring = false;
				}
				else if (c == '"')
				{
					instring = true;
				}
				else if (c == '{' || c == '[')
				{
					if (++depth > Core::MaxJsonDepth) return false;
				}
				else if (c == '}' || c == ']')
				{
					--depth;
				}
			}
			return true;
		}

		nlohmann::json Parse(const char* data, std::size_t size)
		{
			if (!NestingWithinLimit(data, size)) return nullptr;
			try
			{
				return nlohmann::json::parse(data, data + size);
			}
			catch (const std::exception&)
			{
				return nullptr;
			}
		}

		// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no
		// surrogates, nothing past U+10FFFF. The same text the library's strict writer accepts.
		bool IsUtf8(const std::string& text)
		{
			const auto* p = reinterpret_cast<const unsigned char*>(text.data());
			const auto* end = p + text.size();
			while (p < end)
			{
				const unsigned char c = *p;
				if (c < 0x80)
				{
					++p;
					continue;
				}
				int more = 0;
				unsigned char low = 0x80, high = 0xBF;
				if (c >= 0xC2 && c <= 0xDF) more = 1;
				else if (c >= 0xE0 && c <= 0xEF)
				{
					more = 2;
					if (c == 0xE0) low = 0xA0;
					if (c == 0xED) high = 0x9F;
				}
				else if (c >= 0xF0 && c <= 0xF4)
				{
					more = 3;
					if (c == 0xF0) low = 0x90;
					if (c == 0xF4) high = 0x8F;
				}
				else return false;
				if (end - p <= more || p[1] < low || p[1] > high) return false;
				for (int n = 2; n <= more; ++n)
				{
					if (p[n] < 0x80 || p[n] > 0xBF) return false;
				}
				p += more + 1;
			}
			return true;
		}

		// Whether every member name and string of the value can be written.
		bool JsonWritable(const nlohmann::json& value)
		{
			switch (value.type())
			{
			case nlohmann::json::value_t::object:
				for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>())
				{
					if (!IsUtf8(key) || !JsonWritable(member)) return false;
				}
				return true;
			case nlohmann::json::value_t::array:
				for (const auto& element : value.get_ref<const nlohmann::json::array_t&>())
				{
					if (!JsonWritable(element)) return false;
				}
				return true;
			case nlohmann::json::value_t::string: return IsUtf8(value.get_ref<const std::string&>());
			default: return true;
			}
		}

		// Takes the library's output and hands it to the stream a block at a time: scene documents
		// run to megabytes, and making the whole text first only to copy it doubled a save's work.
		// Without a stream the text stays whole in memory.
		class BlockOutput final : public nlohmann::detail::output_adapter_protocol<char>
		{
		public:
			BlockOutput(std::string& text, Stream* stream) : text(text), stream(stream) {}

			void write_character(char c) override
			{
				text.push_back(c);
				if (text.size() >= BLOCK) Flush();
			}

			void write_characters(const char* s, std::size_t length) override
			{
				// Text already made whole goes straight through rather than by way of the block.
				if (stream != nullptr && length >= BLOCK)
				{
					Flush();
					stream->Write(s, length);
					return;
				}
				text.append(s, length);
				if (text.size() >= BLOCK) Flush();
			}

			void Flush()
			{
				if (stream == nullptr || text.empty()) return;
				stream->Write(text.data(), text.size());
				text.clear();
			}

		private:
			static constexpr std::size_t BLOCK = 1 << 16;
			std::string& text;
			Stream* stream;
		};

		// The engine's layout (Json.h); false when the value holds text that is not UTF-8. The
		// library's strict writer stops at the first such text, which with a stream would leave
		// half a document behind, so a value bound for a stream is checked whole before a byte
		// goes out.
		bool Serialize(const nlohmann::json& value, std::string& text, Stream* stream = nullptr)
		{
			if (stream != nullptr && !JsonWritable(value)) return false;
			text.clear();
			auto output = std::make_shared<BlockOutput>(text, stream);
			try
			{
				nlohmann::detail::serializer<nlohmann::json> writer(output, '\t', nlohmann::json::error_handler_t::strict);
				writer.dump(value, true, false, 1);
			}
			catch (const std::exception&)
			{
				return false;
			}
			output->Flush();
			return true;
		}

		template <typename T>
		std::string FormatVector(std::string_view tag, const T* components, int count)
		{
			std::string text(tag);
			for (int n = 0; n < count; ++n)
			{
				if (n > 0) text += ',';
				char digits[64];
				const auto result = std::to_chars(digits, digits + sizeof(digits), components[n]);
				text.append(digits, result.ptr);
			}
			return text;
		}
	}

	nlohmann::json LoadJson(const WString& path, LoadFlags flags)
	{
		auto stream = ReadFile(path, flags);
		if (!stream) return nullptr;
		return LoadJson(stream);
	}

	nlohmann::json LoadJson(std::shared_ptr<Stream> stream)
	{
		if (!stream) return nullptr;
		// A file stream opened without read permission would raise and print; memory streams
		// read whatever their permissions say.
		if (!stream->CanRead() && dynamic_cast<BufferStream*>(stream.get()) == nullptr) return nullptr;
		try
		{
			const uint64_t start = stream->GetPosition();
			const uint64_t size = stream->GetSize();
			// Only a document that opens an object or an array is read in; anything else is turned
			// down after its first byte.
			for (;;)
			{
				if (stream->Eof()) return nullptr;
				const uint8_t c = stream->ReadByte();
				if (IsBlank(c)) continue;
				if (c != '{' && c != '[') return nullptr;
				break;
			}
			stream->Seek(start);
			std::vector<char> bytes(static_cast<std::size_t>(size - start));
			if (!bytes.empty()) stream->Read(bytes.data(), bytes.size());
			return Parse(bytes.data(), bytes.size());
		}
		catch (const std::exception&)
		{
			return nullptr;
		}
	}

	nlohmann::json ParseJson(const String& text)
	{
		const String trimmed = text.Trim();
		if (trimmed.empty() || trimmed.front() != '{' || trimmed.back() != '}') return nullptr;
		return Parse(trimmed.data(), trimmed.size());
	}

	bool SaveJson(const nlohmann::json& value, const WString& path)
	{
		if (path.empty() || IsUrl(path)) return false;
		std::string text;
		if (!Serialize(value, text)) return false;
		return Platform::WriteWholeFile(Core::ResolvePath(path), text);
	}

	bool SaveJson(const nlohmann::json& value, std::shared_ptr<Stream> stream)
	{
		if (!stream) return false;
		std::string text;
		return Serialize(value, text, stream.get());
	}

	JsonArrayText::JsonArrayText(unsigned depth, size_t expected) : depth(depth)
	{
		// With the closing bracket's line besides.
		text.reserve(expected + depth + 2);
	}

	bool JsonArrayText::Append(const nlohmann::json& element)
	{
		if (finished) return false;
		const size_t before = text.size();
		text.append(count == 0 ? "[\n" : ",\n");
		text.append(depth + 1, '\t');
		try
		{
			nlohmann::detail::serializer<nlohmann::json> writer(std::make_shared<BlockOutput>(text, nullptr), '\t', nlohmann::json::error_handler_t::strict);
			writer.dump(element, true, false, 1, depth + 1);
		}
		catch (const std::exception&)
		{
			text.resize(before);
			return false;
		}
		++count;
		return true;
	}

	const std::string& JsonArrayText::Finish()
	{
		if (finished) return text;
		finished = true;
		if (count == 0) text = "[]";
		else
		{
			text.push_back('\n');
			text.append(depth, '\t');
			text.push_back(']');
		}
		return text;
	}

	namespace
	{
		// The objects along the path laid out member by member as the library does, the rest of
		// each through the library's writer.
		void SpliceArray(nlohmann::detail::serializer<nlohmann::json>& writer, BlockOutput& output, const nlohmann::json& value, const char* const* path,
			const char* const* end, unsigned depth, const std::string& array)
		{
			if (path == end)
			{
				output.write_characters(array.data(), array.size());
				return;
			}
			const auto& members = value.get_ref<const nlohmann::json::object_t&>();
			const std::string inner(depth + 1, '\t');
			output.write_characters("{\n", 2);
			size_t written = 0;
			for (const auto& [key, member] : members)
			{
				output.write_characters(inner.data(), inner.size());
				writer.dump(nlohmann::json(key), true, false, 1, depth + 1);
				output.write_characters(": ", 2);
				if (key == *path) SpliceArray(writer, output, member, path + 1, end, depth + 1, array);
				else writer.dump(member, true, false, 1, depth + 1);
				const bool more = ++written < members.size();
				output.write_characters(more ? ",\n" : "\n", more ? 2 : 1);
			}
			output.write_characters(inner.data(), depth);
			output.write_character('}');
		}
	}

	bool SaveJson(const nlohmann::json& value, std::shared_ptr<Stream> stream, std::initializer_list<const char*> path, JsonArrayText& array)
	{
		if (!stream || !JsonWritable(value)) return false;
		const nlohmann::json* at = &value;
		for (const char* key : path)
		{
			if (!at->is_object() || !at->contains(key)) return false;
			at = &(*at)[key];
		}
		std::string text;
		auto output = std::make_shared<BlockOutput>(text, stream.get());
		try
		{
			nlohmann::detail::serializer<nlohmann::json> writer(output, '\t', nlohmann::json::error_handler_t::strict);
			SpliceArray(writer, *output, value, path.begin(), path.end(), 0, array.Finish());
		}
		catch (const std::exception&)
		{
			return false;
		}
		output->Flush();
		return true;
	}

	void WStringToJson(nlohmann::json& target, const WString& text)
	{
		bool ascii = true;
		for (const char16_t c : text)
		{
			if (c >= 128)
			{
				ascii = false;
				break;
			}
		}
		if (ascii)
		{
			target = std::string(text.begin(), text.end());
			return;
		}
		target = nlohmann::json::array();
		auto& codes = target.get_ref<nlohmann::json::array_t&>();
		codes.reserve(text.size());
		for (const char16_t c : text) codes.emplace_back(static_cast<nlohmann::json::number_unsigned_t>(c));
	}

	WString JsonToWString(const nlohmann::json& value)
	{
		if (value.is_string()) return WString(value.get_ref<const std::string&>());
		if (!value.is_array()) return WString();
		std::u16string text;
		text.reserve(value.size());
		for (const auto& element : value)
		{
			if (element.is_number_unsigned())
				text.push_back(static_cast<char16_t>(element.get<nlohmann::json::number_unsigned_t>() & 0xFFFF));
			else if (element.is_number_integer())
				text.push_back(static_cast<char16_t>(static_cast<uint64_t>(element.get<nlohmann::json::number_integer_t>()) & 0xFFFF));
			else
				return WString();
		}
		return WString(std::move(text));
	}

	nlohmann::json ParseCommandLine(int argc, const char* const* argv)
	{
		nlohmann::json result;
		std::string pending;
		bool haspending = false;
		for (int n = 1; n < argc && argv != nullptr; ++n)
		{
			if (argv[n] == nullptr) continue;
			const std::string text = argv[n];
			if (!haspending)
			{
				if (text.size() < 2) continue;
				if (text[0] == '+')
				{
					pending = text.substr(1);
					haspending = true;
				}
				else if (text[0] == '-')
				{
					result[text.substr(1)] = true;
				}
				continue;
			}
			nlohmann::json& member = result[pending];
			haspending = false;
			if (text == "true" || text == "false")
			{
				member = text == "true";
				continue;
			}
			// A plain decimal integer in range: it must read back as exactly the same text, so
			// "042", "+5" and "1e3" stay text. Parsed wide so out-of-range values are no integers.
			char* end = nullptr;
			const long long number = std::strtoll(text.c_str(), &end, 10);
			if (number >= INT_MIN && number <= INT_MAX && String(static_cast<int32_t>(number)) == text)
			{
				member = static_cast<int32_t>(number);
				continue;
			}
			WStringToJson(member, WString(text));
		}
		return result;
	}

	namespace Core
	{
		std::string VectorText(std::string_view tag, const float* components, int count)
		{
			return FormatVector(tag, components, count);
		}

		std::string VectorText(std::string_view tag, const double* components, int count)
		{
			return FormatVector(tag, components, count);
		}

		bool ParseVectorText(std::string_view text, std::string_view tag, int count, double* components)
		{
			if (count < 1 || !text.starts_with(tag)) return false;
			const std::string_view rest = text.substr(tag.size());
			int parts = 0;
			std::size_t start = 0;
			for (;;)
			{
				const auto comma = rest.find(',', start);
				const std::string part(rest.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
				if (parts < count) components[parts] = Platform::ParseDouble(part.c_str());
				++parts;
				if (comma == std::string_view::npos) break;
				start = comma + 1;
			}
			return parts == count;
		}
	}
}
