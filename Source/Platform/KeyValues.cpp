/*
 * Turns key-value text, from a buffer or a file, into a tree of KeyValueObject. Parser scans
 * tokens with one of look-ahead and recurses in ParseItems for each brace pair, while
 * ConditionReader evaluates the bracketed tags. A top-level directive goes through Include to
 * ReadFile, which runs a new Parser one depth further on the same IncludeBudget; its items are
 * then appended to the including document. A failure at any level ends the whole parse, and the
 * public functions hand over the tree only on success.
 */
#include "KeyValues.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "FileSystem.h"

namespace Orvex::Platform
{
	// The result points into this object's own list, so it is good only until attributes changes
	// or the object goes away.
	const std::string* KeyValueObject::Attribute(std::string_view key) const
	{
		for (const auto& [name, value] : attributes)
		{
			if (name == key) return &value;
		}
		return nullptr;
	}

	namespace
	{
		// Guards the stack against a file of nothing but opening braces.
		constexpr int MaxNesting = 256;
		// The store's lists and manifests are a few kilobytes; an include naming a device or a
		// huge file must not read without end.
		constexpr int64_t MaxFileBytes = int64_t(64) << 20;

		// What the includes of one document may still read: a small file that names a big one
		// many times over, at every depth, would otherwise multiply the reads.
		struct IncludeBudget
		{
			// One budget serves a whole ParseKeyValues or LoadKeyValues call and is passed by
			// reference to every nested Parser, so sibling includes draw on the same sums.
			int files = KeyValueIncludeFiles;
			int64_t bytes = KeyValueIncludeBytes;
		};

		// The whole file, refused when it holds more than limit bytes (whatever its size said) or
		// when any read fails.
		bool ReadWhole(const std::string& path, int64_t limit, std::string& text)
		{
			FileInfo info;
			// Turns away folders and devices before they are opened. The size is only a first
			// check; the loop counts what is really read.
			if (!GetFileInfo(path, info) || info.kind != FileKind::File || info.size > limit) return false;
			std::FILE* file = OpenFile(path, "rb");
			if (file == nullptr) return false;
			text.clear();
			char chunk[65536];
			bool good = true;
			for (;;)
			{
				const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
				// Checked before appending, so text never grows past limit.
				if (int64_t(text.size() + got) > limit)
				{
					good = false;
					break;
				}
				text.append(chunk, got);
				// A short read means the end or an error, and only ferror tells the two apart.
				if (got < sizeof(chunk))
				{
					good = std::ferror(file) == 0;
					break;
				}
			}
			std::fclose(file);
			return good;
		}

		enum class TokenKind
		{
			End,
			Open,
			Close,
			Text,
			Condition,
			Error
		};

		// quoted is kept because the text alone cannot tell a bare #include, which is a directive,
		// from a quoted "#include", which is an ordinary key.
		struct Token
		{
			TokenKind kind = TokenKind::End;
			std::string text;
			bool quoted = false;
		};

		// Symbols that hold on this system; every other platform symbol is false.
		bool SymbolHolds(std::string_view symbol)
		{
			std::string upper;
			for (char c : symbol) upper += char(std::toupper(static_cast<unsigned char>(c)));
			return upper == "LINUX" || upper == "POSIX";
		}

		// !, && (binding tighter) and || over $SYMBOLs, with parentheses.
		class ConditionReader
		{
		public:
			explicit ConditionReader(std::string_view text) : text(text) {}

			// Text left over after a full expression makes the condition unreadable, so "$LINUX
			// $POSIX" fails rather than stopping at the first symbol.
			bool Read(bool& result)
			{
				if (!Or(result, 0)) return false;
				Skip();
				return pos == text.size();
			}

		private:
			std::string_view text;
			size_t pos = 0;

			void Skip()
			{
				while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
			}

			// Skips blanks even when the operator is not there; pos otherwise moves only on a
			// match, so callers can try one operator after another.
			bool Take(std::string_view op)
			{
				Skip();
				if (text.substr(pos, op.size()) != op) return false;
				pos += op.size();
				return true;
			}

			// Each level calls the tighter one: Or, And, Not, and back to Or inside parentheses.
			// "$WIN32 || !$OSX && $LINUX" reads as false || (true && true), so it holds.
			bool Or(bool& result, int depth)
			{
				if (!And(result, depth)) return false;
				while (Take("||"))
				{
					bool right = false;
					// The right side is read even when result is already true, since pos has to
					// move past it and its syntax still counts.
					if (!And(right, depth)) return false;
					result = result || right;
				}
				return true;
			}

			bool And(bool& result, int depth)
			{
				if (!Not(result, depth)) return false;
				while (Take("&&"))
				{
					bool right = false;
					if (!Not(right, depth)) return false;
					result = result && right;
				}
				return true;
			}

			bool Not(bool& result, int depth)
			{
				// Both ! and ( recurse, so both add to depth; a long run of either ends here
				// instead of exhausting the stack.
				if (depth > MaxNesting) return false;
				if (Take("!"))
				{
					if (!Not(result, depth + 1)) return false;
					result = !result;
					return true;
				}
				if (Take("("))
				{
					return Or(result, depth + 1) && Take(")");
				}
				if (!Take("$")) return false;
				const size_t start = pos;
				while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) ++pos;
				// A $ must be followed directly by a name: "$" alone or "$ LINUX" fails.
				if (pos == start) return false;
				result = SymbolHolds(text.substr(start, pos - start));
				return true;
			}
		};

		// Holds a view of the text and references to folder and budget, so all three must outlive
		// it. depth counts includes, while the nesting passed to ParseItems counts braces within
		// one document.
		class Parser
		{
		public:
			Parser(std::string_view text, const std::string& folder, int depth, IncludeBudget& budget) : text(text), folder(folder), depth(depth), budget(budget) {}

			bool ParseDocument(KeyValueObject& document)
			{
				return ParseItems(document, true, 0);
			}

		private:
			std::string_view text;
			const std::string& folder;
			int depth;
			IncludeBudget& budget;
			size_t pos = 0;
			bool havepeek = false;
			Token peeked;

			void SkipSpaceAndComments()
			{
				while (pos < text.size())
				{
					const char c = text[pos];
					if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
					{
						++pos;
					}
					else if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '/')
					{
						while (pos < text.size() && text[pos] != '\n') ++pos;
					}
					else
					{
						break;
					}
				}
			}

			// Returns End at the end of the text, however often it is called. Error marks an
			// unclosed bracket or quote, and ParseItems fails on it as on any other token it does
			// not expect.
			Token Scan()
			{
				SkipSpaceAndComments();
				Token token;
				if (pos >= text.size()) return token;
				const char c = text[pos];
				if (c == '{')
				{
					++pos;
					token.kind = TokenKind::Open;
				}
				else if (c == '}')
				{
					++pos;
					token.kind = TokenKind::Close;
				}
				else if (c == '[')
				{
					const size_t close = text.find(']', pos);
					if (close == std::string_view::npos)
					{
						token.kind = TokenKind::Error;
						return token;
					}
					token.kind = TokenKind::Condition;
					// The brackets are left out: "[$LINUX]" yields "$LINUX".
					token.text = text.substr(pos + 1, close - pos - 1);
					pos = close + 1;
				}
				else if (c == '"')
				{
					++pos;
					token.kind = TokenKind::Text;
					token.quoted = true;
					for (;;)
					{
						if (pos >= text.size())
						{
							token.kind = TokenKind::Error; // the quote never closes
							return token;
						}
						const char d = text[pos++];
						if (d == '"') break;
						if (d == '\\' && pos < text.size())
						{
							const char e = text[pos];
							if (e == 'n') token.text += '\n';
							else if (e == 't') token.text += '\t';
							else if (e == '\\') token.text += '\\';
							else if (e == '"') token.text += '"';
							else
							{
								// Not an escape: the backslash stays (folder names written on Windows).
								token.text += '\\';
								// pos still stands on the character after the backslash, so the
								// next round adds it as ordinary text: \g stays as both
								// characters.
								continue;
							}
							++pos;
							continue;
						}
						token.text += d;
					}
				}
				else
				{
					token.kind = TokenKind::Text;
					while (pos < text.size())
					{
						const char d = text[pos];
						// A bracket or slash inside a bare token does not end it: a//b is one
						// token, and a tag or comment needs a blank before it.
						if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '\v' || d == '\f' || d == '{' || d == '}' || d == '"') break;
						token.text += d;
						++pos;
					}
				}
				return token;
			}

			Token Next()
			{
				if (havepeek)
				{
					havepeek = false;
					// havepeek is already false, so the emptied peeked is refilled by Scan before
					// it is read again.
					return std::move(peeked);
				}
				return Scan();
			}

			const Token& Peek()
			{
				if (!havepeek)
				{
					peeked = Scan();
					havepeek = true;
				}
				return peeked;
			}

			// An optional [$CONDITION] at this point: true when none is there or when it holds.
			bool ReadCondition(bool& holds)
			{
				holds = true;
				// Only looks ahead: a token that is not a condition stays in peeked for the next
				// call of Next.
				if (Peek().kind != TokenKind::Condition) return true;
				Token condition = Next();
				return ConditionReader(condition.text).Read(holds);
			}

			bool Include(const std::string& name, KeyValueObject& target)
			{
				// The document itself has depth 0, so with a limit of 8 a file at depth 7 may
				// still include one and a file at depth 8 may not. The test for an empty name also
				// guards path.front() below.
				if (depth >= KeyValueIncludeDepth || name.empty() || budget.files <= 0) return false;
				--budget.files;
				std::string path = name;
				if (path.front() != '/' && !folder.empty()) path = folder + "/" + path;
				KeyValueObject included;
				if (!ReadFile(path, depth + 1, budget, included)) return false;
				// The included items go in at the directive's place, ahead of whatever follows it,
				// which keeps the order that Attribute depends on for repeated keys.
				for (auto& attribute : included.attributes) target.attributes.push_back(std::move(attribute));
				for (auto& child : included.children) target.children.push_back(std::move(child));
				return true;
			}

			bool ParseItems(KeyValueObject& target, bool toplevel, int nesting)
			{
				if (nesting > MaxNesting) return false;
				for (;;)
				{
					Token key = Next();
					// The end of the text is right only at top level and a closing brace only
					// inside an object, so both a missing and a surplus brace fail.
					if (key.kind == TokenKind::End) return toplevel;
					if (key.kind == TokenKind::Close) return !toplevel;
					if (key.kind != TokenKind::Text) return false;

					if (toplevel && !key.quoted && (key.text == "#include" || key.text == "#base"))
					{
						Token name = Next();
						if (name.kind != TokenKind::Text || !Include(name.text, target)) return false;
						continue;
					}

					// A tag may stand after the key, before its value or brace, and for a plain
					// value also after it; both must hold for the pair to be kept.
					bool holds = true;
					if (!ReadCondition(holds)) return false;
					Token value = Next();
					if (value.kind == TokenKind::Open)
					{
						auto child = std::make_unique<KeyValueObject>();
						child->name = std::move(key.text);
						// Parsed even when holds is false, because the position must pass the
						// closing brace. An error inside a dropped object therefore still fails
						// the document.
						if (!ParseItems(*child, false, nesting + 1)) return false;
						if (holds) target.children.push_back(std::move(child));
					}
					else if (value.kind == TokenKind::Text)
					{
						bool valueholds = true;
						if (!ReadCondition(valueholds)) return false;
						if (holds && valueholds) target.attributes.emplace_back(std::move(key.text), std::move(value.text));
					}
					else
					{
						return false; // a key declared without a value
					}
				}
			}

		public:
			// An included file (depth above 0) takes its bytes from the budget.
			static bool ReadFile(const std::string& path, int depth, IncludeBudget& budget, KeyValueObject& document)
			{
				std::string text;
				// The path as given is used for the folder below; only the read goes through
				// ResolveCase. The main file may reach 64 MiB, an included one only what is left
				// of the budget's 4 MiB.
				if (!ReadWhole(ResolveCase(path), depth == 0 ? MaxFileBytes : std::min(MaxFileBytes, budget.bytes), text)) return false;
				if (depth > 0) budget.bytes -= int64_t(text.size());
				const size_t slash = path.rfind('/');
				// "lib/sub/a.vdf" gives "lib/sub", which nested directives are resolved against. A
				// file directly under the root keeps "/", as an empty folder would mean the
				// working directory.
				const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
				return Parser(text, folder, depth, budget).ParseDocument(document);
			}
		};
	}

	bool ParseKeyValues(std::string_view text, const std::string& folder, KeyValueObject& document)
	{
		// Filled apart from document, so a parse that fails halfway shows none of its items to the
		// caller.
		KeyValueObject parsed;
		IncludeBudget budget;
		if (!Parser(text, folder, 0, budget).ParseDocument(parsed))
		{
			document = KeyValueObject();
			return false;
		}
		document = std::move(parsed);
		return true;
	}

	bool LoadKeyValues(const std::string& path, KeyValueObject& document)
	{
		KeyValueObject parsed;
		IncludeBudget budget;
		// Depth 0 marks the main file, whose bytes are not charged to the include budget.
		if (!Parser::ReadFile(path, 0, budget, parsed))
		{
			document = KeyValueObject();
			return false;
		}
		document = std::move(parsed);
		return true;
	}
}
