/*
 * Checks which picture Hub::LoadFileIcon gives for a path: the image file itself, a cached
 * thumbnail or the icon of its type, and null when there is no file. The fixture gives each test a
 * temporary home and clears XDG_CACHE_HOME, so cached thumbnails are looked up below that home.
 * Python scripts run as child processes write the input pictures, decode the theme's icon and work
 * out thumbnail names. The tests then compare sizes and pixels with what LoadFileIcon returns.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Core/Thread.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Pixmap/Pixmap.h"
#include "FileIcon.h"
#include "LauncherTestSupport.h"

using namespace Orvex;
namespace fs = std::filesystem;

namespace
{
	// Pictures are made and read back by another PNG implementation (Pillow, in Debian's python3).
	constexpr char MakePng[] = R"(import sys
from PIL import Image, PngImagePlugin
path, w, h, colour = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
info = PngImagePlugin.PngInfo()
for pair in sys.argv[5:]:
    key, value = pair.split('=', 1)
    info.add_text(key, value)
Image.new('RGBA', (w, h), colour).save(path, pnginfo=info)
)";
	constexpr char DumpRgba[] = R"(import sys
from PIL import Image
open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())
)";
	// The freedesktop thumbnail name: the MD5 of the file's URI.
	constexpr char ThumbnailName[] = R"(import sys, hashlib, pathlib
open(sys.argv[2], 'w').write(hashlib.md5(pathlib.Path(sys.argv[1]).as_uri().encode()).hexdigest() + '.png')
)";

	class FileIconTest : public LauncherTest::TempHomeTest
	{
	protected:
		std::string oldcache;
		// Tells a variable that was unset from one set to an empty string; only the latter is put
		// back.
		bool hadcache = false;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			// The comma keeps both assignments under the if. The value is copied because the
			// pointer from getenv need not survive the unsetenv below.
			if (const char* c = std::getenv("XDG_CACHE_HOME")) oldcache = c, hadcache = true;
			unsetenv("XDG_CACHE_HOME");
		}

		void TearDown() override
		{
			if (hadcache) setenv("XDG_CACHE_HOME", oldcache.c_str(), 1);
			TempHomeTest::TearDown();
		}

		// Each text entry is "key=value", split at its first "=". A failed ASSERT here leaves only
		// this helper: the test is marked as failed, but its next lines still run.
		void Png(const fs::path& path, int width, int height, const std::string& colour, const std::vector<std::string>& text = {})
		{
			fs::create_directories(path.parent_path());
			std::vector<std::string> arguments = {"/usr/bin/python3", "-c", MakePng, path.string(), std::to_string(width), std::to_string(height), colour};
			arguments.insert(arguments.end(), text.begin(), text.end());
			ASSERT_EQ(LauncherTest::RunIn(home, arguments), 0);
		}

		// The script gets the input as its first argument and the output path as its second.
		// EXPECT is used because ASSERT cannot stand in a function that returns a value. The
		// output is removed so a later call cannot read an old result.
		std::string Python(const char* script, const fs::path& input)
		{
			const fs::path out = home / "python.out";
			EXPECT_EQ(LauncherTest::RunIn(home, {"/usr/bin/python3", "-c", script, input.string(), out.string()}), 0);
			std::string text = LauncherTest::ReadText(out);
			fs::remove(out);
			return text;
		}

		// Alpha is in the top byte and red in the lowest, so opaque green reads 0xff00ff00.
		static uint32_t Pixel(const std::shared_ptr<Pixmap>& pixmap, int x, int y)
		{
			return pixmap->ReadPixel(x, y);
		}
	};

	std::shared_ptr<Pixmap> FileIconOf(const fs::path& path, int size)
	{
		return Hub::LoadFileIcon(Utf8ToUtf16(path.string()), size);
	}
}

TEST_F(FileIconTest, ImageFilesShowThemselvesShrunkToFit)
{
	struct Case
	{
		int width, height, size, wantwidth, wantheight;
	};
	// The longer side is brought down to size and the other follows: 300x100 at 64 gives 100 * 64
	// / 300 = 21.3, so 21. The 48x48 picture already fits and is not enlarged.
	const Case cases[] = {
		{256, 128, 64, 64, 32},
		{128, 256, 64, 32, 64},
		{48, 48, 64, 48, 48},
		{300, 100, 64, 64, 21},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		const fs::path path = home / ("p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
		Png(path, c.width, c.height, "#ff8000");
		auto icon = FileIconOf(path, c.size);
		ASSERT_TRUE(icon);
		EXPECT_EQ(icon->format, TEXTURE_RGBA);
		EXPECT_EQ(icon->size.x, c.wantwidth);
		EXPECT_EQ(icon->size.y, c.wantheight);
		// Red first in memory: R=ff, G=80, B=00, A=ff.
		EXPECT_EQ(Pixel(icon, icon->size.x / 2, icon->size.y / 2), 0xff0080ffu);
	}
}

TEST_F(FileIconTest, OtherFilesShowTheirTypeIconAndMissingOnesNothing)
{
	LauncherTest::WriteText(home / "game.cpp", "int main() {}\n");
	auto icon = FileIconOf(home / "game.cpp", 64);
	ASSERT_TRUE(icon);
	// A C++ source has no picture of its own in the theme; its generic text icon stands in, at the
	// theme's nearest size (48; a smaller picture is not enlarged).
	const fs::path reference = "/usr/share/icons/Adwaita/48x48/mimetypes/text-x-generic.png";
	ASSERT_TRUE(fs::exists(reference));
	const std::string want = Python(DumpRgba, reference);
	ASSERT_EQ(icon->size.x, 48);
	ASSERT_EQ(icon->size.y, 48);
	// Both buffers hold four bytes per pixel, 48 * 48 * 4 = 9216; the loop below indexes got by
	// the length of want and relies on this.
	ASSERT_EQ(want.size(), icon->pixels->GetSize());
	const auto* got = static_cast<const uint8_t*>(icon->pixels->GetData());
	int worst = 0;
	for (std::size_t n = 0; n < want.size(); n += 4)
	{
		// Colour is compared only where it is visible enough to survive premultiplication.
		const int alpha = uint8_t(want[n + 3]);
		worst = std::max(worst, std::abs(alpha - got[n + 3]));
		if (alpha < 32) continue;
		// Colour differences are weighted by alpha: 4 steps at alpha 128 count as 4 * 128 / 255 =
		// 2 and pass, 6 steps count as 3 and fail.
		for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(uint8_t(want[n + c])) - int(got[n + c])) * alpha / 255);
	}
	EXPECT_LE(worst, 2);

	fs::create_directories(home / "folder");
	auto folder = FileIconOf(home / "folder", 32);
	ASSERT_TRUE(folder);
	EXPECT_EQ(folder->size.x, 32);
	EXPECT_NE(folder->ReadPixel(16, 16) >> 24, 0u);

	// The extension alone would be enough to find a type icon, so null shows that the file must
	// exist.
	EXPECT_EQ(FileIconOf(home / "missing.cpp", 64), nullptr);
	EXPECT_EQ(Hub::LoadFileIcon(WString(), 64), nullptr);
}

TEST_F(FileIconTest, AThumbnailOfThePresentFileWinsAndAStaleOneIsIgnored)
{
	// The blank becomes %20 in the URI, so the thumbnail is found only if the escaped form is
	// hashed.
	const fs::path file = home / "level one.map";
	LauncherTest::WriteText(file, "map");
	struct stat info = {};
	ASSERT_EQ(::stat(file.c_str(), &info), 0);
	const std::string name = Python(ThumbnailName, file);
	ASSERT_FALSE(name.empty());
	const fs::path thumbnail = home / ".cache/thumbnails/large" / name;

	Png(thumbnail, 256, 256, "#00ff00", {"Thumb::MTime=" + std::to_string(info.st_mtime), "Thumb::URI=file://x"});
	auto icon = FileIconOf(file, 64);
	ASSERT_TRUE(icon);
	EXPECT_EQ(icon->size.x, 64);
	EXPECT_EQ(Pixel(icon, 32, 32), 0xff00ff00u);

	// Through a thread it is the same picture.
	auto thread = Hub::RequestFileIcon(Utf8ToUtf16(file.string()), 64);
	thread->Wait();
	// The result is read only after Wait; a result of another kind would make the cast null.
	auto threaded = std::dynamic_pointer_cast<Pixmap>(thread->GetResult());
	ASSERT_TRUE(threaded);
	EXPECT_EQ(Pixel(threaded, 32, 32), 0xff00ff00u);

	// Made from an older version of the file: the type icon is shown instead.
	Png(thumbnail, 256, 256, "#00ff00", {"Thumb::MTime=" + std::to_string(info.st_mtime - 10)});
	// The thumbnail keeps its name and place, and only its recorded time differs, by 10 seconds;
	// that must be enough to reject it.
	auto stale = FileIconOf(file, 64);
	ASSERT_TRUE(stale);
	EXPECT_NE(Pixel(stale, 32, 32), 0xff00ff00u);
}
