#include "Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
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

		// Whether every member name and string of the value can be written, and whether it holds
		// binary values, which only the library itself lays out.
		bool JsonWritable(const nlohmann::json& value, bool& binary)
		{
			switch (value.type())
			{
			case nlohmann::json::value_t::object:
				for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>())
				{
					if (!IsUtf8(key) || !JsonWritable(member, binary)) return false;
				}
				return true;
			case nlohmann::json::value_t::array:
				for (const auto& element : value.get_ref<const nlohmann::json::array_t&>())
				{
					if (!JsonWritable(element, binary)) return false;
				}
				return true;
			case nlohmann::json::value_t::string: return IsUtf8(value.get_ref<const std::string&>());
			case nlohmann::json::value_t::binary: binary = true; return true;
			default: return true;
			}
		}

		// Lays out a value checked by JsonWritable, byte for byte as the library's dump with an
		// indent of one TAB: the same escapes, the same shortest number forms. Scene documents
		// run to megabytes, so the text goes out to the stream a block at a time as it is made,
		// not built whole and copied; without a stream it stays in the text.
		class JsonLayout
		{
		public:
			JsonLayout(std::string& text, Stream* stream) : text(text), stream(stream) {}

			void Value(const nlohmann::json& value, unsigned level)
			{
				using Kind = nlohmann::json::value_t;
				switch (value.type())
				{
				case Kind::object:
				{
					const auto& members = value.get_ref<const nlohmann::json::object_t&>();
					if (members.empty())
					{
						text.append("{}", 2);
						return;
					}
					text.append("{\n", 2);
					bool first = true;
					for (const auto& [key, member] : members)
					{
						if (!first) text.append(",\n", 2);
						first = false;
						Indent(level + 1);
						Quoted(key);
						text.append(": ", 2);
						Value(member, level + 1);
					}
					Close('}', level);
					return;
				}
				case Kind::array:
				{
					const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
					if (elements.empty())
					{
						text.append("[]", 2);
						return;
					}
					text.append("[\n", 2);
					bool first = true;
					for (const auto& element : elements)
					{
						if (!first) text.append(",\n", 2);
						first = false;
						Indent(level + 1);
						Value(element, level + 1);
					}
					Close(']', level);
					return;
				}
				case Kind::string: Quoted(value.get_ref<const std::string&>()); return;
				case Kind::boolean: value.get<bool>() ? text.append("true", 4) : text.append("false", 5); return;
				case Kind::number_integer: Number(value.get<int64_t>()); return;
				case Kind::number_unsigned: Number(value.get<uint64_t>()); return;
				case Kind::number_float:
				{
					const double x = value.get<double>();
					if (!std::isfinite(x))
					{
						text.append("null", 4);
						return;
					}
					char digits[64];
					const char* end = nlohmann::detail::to_chars(digits, digits + sizeof(digits), x);
					text.append(digits, std::size_t(end - digits));
					return;
				}
				case Kind::discarded: text.append("<discarded>", 11); return;
				default: text.append("null", 4); return;
				}
			}

			void Flush()
			{
				if (stream == nullptr || text.empty()) return;
				stream->Write(text.data(), text.size());
				text.clear();
			}

		private:
			static constexpr std::size_t BLOCK = 1 << 16;
			// The library's indent is 512 of the character, then spaces.
			static constexpr unsigned TABS = 512;

			void Indent(unsigned level)
			{
				text.append(std::min(level, TABS), '\t');
				if (level > TABS) text.append(level - TABS, ' ');
			}

			void Close(char bracket, unsigned level)
			{
				text.push_back('\n');
				Indent(level);
				text.push_back(bracket);
				if (stream != nullptr && text.size() >= BLOCK) Flush();
			}

			template <typename T>
			void Number(T value)
			{
				char digits[24];
				const auto result = std::to_chars(digits, digits + sizeof(digits), value);
				text.append(digits, result.ptr);
			}

			// Text checked as UTF-8 goes out as it is, but for the quote, the backslash and the
			// control characters.
			void Quoted(const std::string& value)
			{
				text.push_back('"');
				const char* run = value.data();
				const char* end = run + value.size();
				for (const char* p = run; p < end; ++p)
				{
					const auto c = static_cast<unsigned char>(*p);
					if (c >= 0x20 && c != '"' && c != '\\') continue;
					text.append(run, p);
					run = p + 1;
					switch (c)
					{
					case '\b': text.append("\\b", 2); break;
					case '\t': text.append("\\t", 2); break;
					case '\n': text.append("\\n", 2); break;
					case '\f': text.append("\\f", 2); break;
					case '\r': text.append("\\r", 2); break;
					case '"': text.append("\\\"", 2); break;
					case '\\': text.append("\\\\", 2); break;
					default:
					{
						static constexpr char hex[] = "0123456789abcdef";
						const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
						text.append(code, 6);
					}
					}
				}
				text.append(run, end);
				text.push_back('"');
			}

			std::string& text;
			Stream* stream;
		};

		// The engine's layout (Json.h); false when the value holds text that is not UTF-8. With a
		// stream the text goes to it as it is made, once the whole value is known to be writable,
		// so a failure leaves the stream as it was.
		bool Serialize(const nlohmann::json& value, std::string& text, Stream* stream = nullptr)
		{
			bool binary = false;
			if (!JsonWritable(value, binary)) return false;
			if (binary)
			{
				try
				{
					text = value.dump(1, '\t', false, nlohmann::json::error_handler_t::strict);
				}
				catch (const std::exception&)
				{
					return false;
				}
				if (stream != nullptr && !text.empty()) stream->Write(text.data(), text.size());
				return true;
			}
			text.clear();
			JsonLayout layout(text, stream);
			layout.Value(value, 0);
			layout.Flush();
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
