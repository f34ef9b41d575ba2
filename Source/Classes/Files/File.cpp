#include "File.h"

#include "BuiltinFiles.h"
#include "FileSystem.h"
#include "Package.h"
#include "Path.h"
#include "Stream.h"
#include "WebCache.h"

namespace Orvex
{
	namespace
	{
		// Packages name their entries relative to the game's folder: an absolute path below the
		// current directory loses that prefix and the separator after it.
		WString PackagePath(const WString& path)
		{
			const WString current = CurrentDir();
			if (current.empty() || path.size() < current.size()) return path;
			if (path.Left(current.Length()).Lower() != current.Lower()) return path;
			return path.Mid(current.Length() + 1, path.Length());
		}
	}

	std::shared_ptr<Stream> ReadFile(const WString& path, LoadFlags flags)
	{
		if (IsUrl(path)) return Core::ReadUrl(path, (flags & LOAD_NO_CACHE) != 0);
		if (auto stream = OpenFileStream(path, "rb")) return stream;
		if ((flags & LOAD_NO_PACKAGES) == 0)
		{
			if (auto stream = Core::ReadPackagedFile(PackagePath(path)))
			{
				stream->SetPermissions(true, false);
				return stream;
			}
		}
		return ReadBuiltinFile(path);
	}

	std::shared_ptr<Stream> WriteFile(const WString& path)
	{
		return OpenFileStream(path, "wb");
	}

	std::shared_ptr<Stream> OpenFile(const WString& path)
	{
		// A URL can never be opened for writing; asking its type would only download it.
		if (IsUrl(path)) return nullptr;
		if (FileType(path) != FILETYPE_FILE)
		{
			auto created = WriteFile(path);
			if (!created) return nullptr;
			created->Close();
		}
		auto stream = OpenFileStream(path, "r+b");
		if (stream) stream->SetPath(WString());
		return stream;
	}
}
