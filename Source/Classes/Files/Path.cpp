/*
 * Takes path texts apart, makes them absolute, and keeps the current directory. The text helpers
 * are templates, so the wide and narrow forms share their rules, and they work on copies with "\"
 * turned into "/" where the result needs it. RealPath anchors relative paths to CurrentDir, which
 * prefers the URL base over the system's working directory. ChangeDir sets one or the other.
 * ResolvePath is the last step before a path reaches the system.
 */
#include "Path.h"

#include <mutex>

#include "../../Platform/FileSystem.h"
#include "../Core/SystemName.h"
#include "../Core/Unicode.h"
#include "FilesMessages.h"
#include "Print.h"

namespace Orvex
{
	namespace
	{
		// The URL base is process-wide: ChangeDir sets it for every thread. The lock only keeps a
		// reader from seeing a half-written text.
		struct UrlBase
		{
			std::mutex lock;
			WString url;
		};

		UrlBase& GetUrlBase()
		{
			// Built on first use, which the language makes safe across threads.
			static UrlBase base;
			return base;
		}

		template <typename S>
		S Slashed(S path)
		{
			for (auto& c : path)
			{
				if (c == '\\') c = '/';
			}
			return path;
		}

		template <typename S>
		S FixPathOf(const S& path)
		{
			S result = Slashed(path);
			// The size test keeps "/" from becoming an empty path.
			if (result.size() > 1 && result.back() == '/') result.pop_back();
			return result;
		}

		template <typename S>
		S ExtractDirOf(const S& path)
		{
			const S slashed = Slashed(path);
			const auto slash = slashed.rfind('/');
			return slash == S::npos ? S() : S(slashed.substr(0, slash));
		}

		template <typename S>
		S StripDirOf(const S& path)
		{
			const S slashed = Slashed(path);
			const auto slash = slashed.rfind('/');
			return slash == S::npos ? slashed : S(slashed.substr(slash + 1));
		}

		template <typename S>
		bool SeparatorAfter(const S& path, std::size_t position)
		{
			for (auto i = position; i < path.size(); ++i)
			{
				if (path[i] == '/' || path[i] == '\\') return true;
			}
			return false;
		}

		template <typename S>
		S StripExtOf(const S& path)
		{
			const auto dot = path.rfind('.');
			// In "v1.2/map" the last dot belongs to the folder, so there is no extension to cut.
			if (dot == S::npos || SeparatorAfter(path, dot)) return path;
			return S(path.substr(0, dot));
		}

		bool StartsWith(const std::u16string& text, std::u16string_view prefix)
		{
			return text.compare(0, prefix.size(), prefix) == 0;
		}
	}

	bool IsUrl(const WString& path)
	{
		return StartsWith(path, u"http://") || StartsWith(path, u"https://") || StartsWith(path, u"ftp://");
	}

	bool IsAbsolutePath(const WString& path)
	{
		return (!path.empty() && (path[0] == u'/' || path[0] == u'\\')) || path.find(u':') != std::u16string::npos;
	}

	WString FixPath(const WString& path) { return FixPathOf(path); }
	String FixPath(const String& path) { return FixPathOf(path); }
	WString ExtractDir(const WString& path) { return ExtractDirOf(path); }
	String ExtractDir(const String& path) { return ExtractDirOf(path); }
	WString StripDir(const WString& path) { return StripDirOf(path); }
	String StripDir(const String& path) { return StripDirOf(path); }
	WString StripExt(const WString& path) { return StripExtOf(path); }
	String StripExt(const String& path) { return StripExtOf(path); }
	// The folder goes first, then the extension: "maps/start.map" gives "start".
	WString StripAll(const WString& path) { return StripExt(StripDir(path)); }
	String StripAll(const String& path) { return StripExt(StripDir(path)); }

	WString ExtractExt(const WString& path)
	{
		const auto dot = path.rfind(u'.');
		if (dot == std::u16string::npos || SeparatorAfter(path, dot)) return WString();
		return WString(path.substr(dot + 1));
	}

	String ExtractExt(const String& name)
	{
		const auto dot = name.rfind('.');
		return dot == std::string::npos ? String() : String(name.substr(dot + 1));
	}

	WString RealPath(const WString& path)
	{
		if (IsUrl(path)) return path;
		std::u16string text = Slashed(std::u16string(path));
		// A path like "./a:b" counts as absolute by its colon, so the leading "./" needs a test of
		// its own.
		const bool dotted = StartsWith(text, u"./");
		if (dotted || !IsAbsolutePath(text))
		{
			// With no readable working directory there is nothing to anchor the path to.
			const WString current = CurrentDir();
			if (current.empty()) return WString();
			// A current directory of "/" already ends in a slash, and a second one would add an
			// empty piece.
			text = current + (current.back() == u'/' ? u"" : u"/") + text.substr(dotted ? 2 : 0);
		}

		// The pieces are views into text, which must stay unchanged until they are joined.
		std::vector<std::u16string_view> pieces;
		std::size_t start = 0;
		for (;;)
		{
			const auto slash = text.find(u'/', start);
			pieces.push_back(std::u16string_view(text).substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
			if (slash == std::u16string::npos) break;
			start = slash + 1;
		}

		// Walking backwards lets each ".." cancel the piece before it. Empty pieces between two
		// slashes are kept, which carries a URL's "//" through.
		std::vector<std::size_t> kept; // last first
		// Counts the ".." still waiting for a piece to cancel. For "/a/b/../c" the walk keeps "c",
		// counts one, drops "b", then keeps "a" and the empty piece before the first slash, giving
		// "/a/c".
		int pending = 0;
		bool root = false;
		for (std::size_t i = pieces.size(); i-- > 0;)
		{
			const auto& piece = pieces[i];
			if (piece == u".") continue;
			if (piece == u"..")
			{
				++pending;
				continue;
			}
			if (pending > 0)
			{
				--pending;
				continue;
			}
			if (i == 0 && piece.empty()) root = true;
			// Empty pieces after the last name (a trailing "/") fall away.
			if (kept.empty() && piece.empty()) continue;
			kept.push_back(i);
		}
		// Joined once at the end: prepending piece by piece took time squared in the pieces.
		std::u16string result;
		result.reserve(text.size());
		for (auto it = kept.rbegin(); it != kept.rend(); ++it)
		{
			if (it != kept.rbegin()) result += u'/';
			result += pieces[*it];
		}
		// "/a/.." cancels down to the root piece alone, which the loop does not keep, so the flag
		// restores the slash.
		if (result.empty() && root) return WString(u"/");
		// In "/../a" the ".." uses up the root piece and leaves "a". A result with neither a
		// leading slash nor a colon has climbed too far.
		if (result.empty() || !(result[0] == u'/' || result.find(u':') != std::u16string::npos)) return WString();
		return WString(std::move(result));
	}

	WString CurrentDir()
	{
		{
			auto& base = GetUrlBase();
			std::lock_guard<std::mutex> guard(base.lock);
			// The text is copied out while the lock is held.
			if (!base.url.empty()) return base.url;
		}
		std::string current;
		if (!Platform::GetWorkingDir(current))
		{
			Print(WString(FilesMessages::CurrentDirFailed));
			return WString();
		}
		return SystemNameToUtf16(current);
	}

	bool ChangeDir(const WString& path)
	{
		// Resolved before the lock is taken, because RealPath may call CurrentDir, which locks the
		// same non-recursive mutex. It also has to see the old URL base, which is cleared below.
		const WString real = RealPath(path);
		auto& base = GetUrlBase();
		{
			std::lock_guard<std::mutex> guard(base.lock);
			if (IsUrl(path))
			{
				base.url = path;
				return true;
			}
			base.url.clear();
		}
		// The URL base is already gone by now, even though the change fails.
		if (real.empty()) return false;
		return Platform::SetWorkingDir(Core::ResolvePath(real));
	}

	WString AppPath()
	{
		const std::string executable = Platform::ExecutablePath();
		// RealPath would turn an empty text into the current directory.
		if (executable.empty()) return WString();
		return RealPath(SystemNameToUtf16(executable));
	}

	WString AppDir()
	{
		return ExtractDir(AppPath());
	}

	std::string Core::ResolvePath(const WString& path)
	{
		return Platform::ResolveCase(Utf16ToSystemName(Slashed(std::u16string(path))));
	}
}
