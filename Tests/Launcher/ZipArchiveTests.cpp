#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LauncherTestSupport.h"
#include "Platform/ZipArchive.h"

using namespace Orvex;
using LauncherTest::RunIn;
namespace fs = std::filesystem;

namespace
{
	struct ArchiveSpec
	{
		const char* name;
		// Lines writing to the ZipFile z, indented for its with block.
		const char* body;
		// When not 0: the uncompressed size every entry's headers then state.
		uint32_t stated = 0;
	};

	// Archives made by Python's zipfile (one interpreter for all, as it is slow to start), some
	// with their stated sizes changed afterwards, each unpacked into an empty folder of its own.
	class ZipArchiveTest : public LauncherTest::TempHomeTest
	{
	protected:
		void MakeArchives(const std::vector<ArchiveSpec>& archives)
		{
			std::string script =
				"import struct, zipfile\n"
				"def state(path, size):\n"
				"    data = bytearray(open(path, 'rb').read())\n"
				"    for signature, offset in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
				"        at = data.find(signature)\n"
				"        while at >= 0:\n"
				"            struct.pack_into('<I', data, at + offset, size)\n"
				"            at = data.find(signature, at + 4)\n"
				"    open(path, 'wb').write(bytes(data))\n";
			for (const ArchiveSpec& archive : archives)
			{
				const std::string path = "'" + (home / archive.name).string() + "'";
				script += "with zipfile.ZipFile(" + path + ", 'w', zipfile.ZIP_DEFLATED) as z:\n" + archive.body;
				if (archive.stated != 0) script += "state(" + path + ", " + std::to_string(archive.stated) + ")\n";
			}
			ASSERT_EQ(RunIn(home, {"python3", "-c", script}), 0) << script;
		}

		Platform::ZipExtractResult Extract(const std::string& name, const Platform::ZipLimits& limits)
		{
			const fs::path folder = home / ("out-" + name);
			fs::create_directories(folder);
			return Platform::ExtractZip((home / name).string(), folder.string(), limits);
		}

		bool Empty(const std::string& name) { return fs::is_empty(home / ("out-" + name)); }
	};

	TEST_F(ZipArchiveTest, ArchivesBeyondTheLimitsAreRefusedBeforeAnythingIsWritten)
	{
		MakeArchives({
			// 64 MB of zeros in a few dozen kilobytes.
			{"bomb.zip", "    z.writestr('a.txt', 'A')\n    z.writestr('zeros', bytes(64 << 20))\n"},
			{"total.zip", "    for i in range(4):\n        z.writestr('part%d' % i, bytes(1 << 20))\n"},
			{"three.zip", "    for i in range(3):\n        z.writestr('part%d' % i, bytes(1 << 20))\n"},
			{"many.zip", "    for i in range(101):\n        z.writestr('f%d' % i, '')\n"},
			{"hundred.zip", "    for i in range(100):\n        z.writestr('d/f%d' % i, '')\n"},
		});
		Platform::ZipLimits limits;
		limits.entries = 100;
		limits.entrybytes = 1 << 20;
		limits.totalbytes = 3 << 20;
		const struct
		{
			const char* name;
			Platform::ZipExtractResult result;
		} cases[] = {
			{"bomb.zip", Platform::ZipExtractResult::TooLarge},
			{"total.zip", Platform::ZipExtractResult::TooLarge},
			{"three.zip", Platform::ZipExtractResult::Done},
			{"many.zip", Platform::ZipExtractResult::TooManyEntries},
			{"hundred.zip", Platform::ZipExtractResult::Done},
		};
		for (const auto& c : cases)
		{
			EXPECT_EQ(Extract(c.name, limits), c.result) << c.name;
			EXPECT_EQ(Empty(c.name), c.result != Platform::ZipExtractResult::Done) << c.name;
		}
		EXPECT_EQ(fs::file_size(home / "out-three.zip/part2"), 1u << 20);
	}

	TEST_F(ZipArchiveTest, AnEntryNeverUnpacksToMoreOrLessThanItsHeaderStates)
	{
		MakeArchives({
			{"liar.zip", "    z.writestr('zeros', bytes(1 << 20))\n", 10},
			{"claim.zip", "    z.writestr('zeros', bytes(100))\n", 0xFFFFFFF0},
			{"disk.zip", "    for i in range(5000):\n        z.writestr('f%d' % i, 'x')\n", 0xFFFFFFF0},
		});
		// Stated as 10 bytes, holding a megabyte: the small statement passes the limits, and
		// what is written stops there (the checksum then fails the archive).
		EXPECT_EQ(Extract("liar.zip", Platform::ZipLimits()), Platform::ZipExtractResult::Failed);
		EXPECT_LE(fs::file_size(home / "out-liar.zip/zeros"), 10u);

		// Stated as nearly 4 GiB with a few bytes inside: refused on the statement alone.
		EXPECT_EQ(Extract("claim.zip", Platform::ZipLimits()), Platform::ZipExtractResult::TooLarge);
		EXPECT_TRUE(Empty("claim.zip"));
		// Without limits the statement is still held against what the entry holds.
		Platform::ZipLimits unlimited;
		unlimited.entries = unlimited.entrybytes = unlimited.totalbytes = UINT64_MAX;
		EXPECT_EQ(Extract("claim.zip", unlimited), Platform::ZipExtractResult::Failed);

		// Twenty terabytes stated: more than the disk has free.
		EXPECT_EQ(Extract("disk.zip", unlimited), Platform::ZipExtractResult::NoSpace);
		EXPECT_TRUE(Empty("disk.zip"));
	}
}
