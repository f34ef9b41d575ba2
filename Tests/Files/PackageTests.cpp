/*
 * Tests zip archives loaded as packages: finding entries, passwords, damaged archives, the order
 * in which ReadFile searches, unloading and use from several threads. The fixture moves into a
 * fresh folder and writes source files under src. A test then builds its archives with the zip
 * tool or Python, loads them by relative name and compares what it reads with the sources. The
 * current directory and the list of loaded packages belong to the whole process. A package stays
 * in the search while a shared pointer holds it, so tests keep theirs in a variable and leave the
 * folder at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Assets/Asset.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/File.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Package.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/Print.h"
#include "Classes/Files/Stream.h"
#include "FilesTestSupport.h"
#include "Platform/Dialogs.h"

using namespace Orvex;
using FilesTest::FileBytes;
using FilesTest::RunProgram;
using FilesTest::WriteBytes;
namespace fs = std::filesystem;

namespace
{
	// The same seed gives the same bytes on every run. Random bytes hardly compress, unlike the
	// text made by the next function.
	std::string RandomBytes(std::size_t count, unsigned seed)
	{
		std::mt19937 random(seed);
		std::string bytes(count, '\0');
		for (char& c : bytes) c = char(random() & 0xFF);
		return bytes;
	}

	// Text that deflates well, so a flipped byte lands inside a compressed stream.
	std::string Compressible(std::size_t count)
	{
		// Each line ends with its own offset, so the text repeats without being periodic: the
		// first line ends in 0, the next in 22, the third in 45. The last line is cut to give
		// exactly count bytes.
		std::string text;
		while (text.size() < count) text += "the quick brown fox " + std::to_string(text.size()) + "\n";
		return text.substr(0, count);
	}

	// Reads from the stream's present position but sizes the result by the whole stream, so it
	// expects a stream that has not been read yet.
	std::string PackageReadAll(const std::shared_ptr<Stream>& stream)
	{
		std::string bytes(stream->GetSize(), '\0');
		if (!bytes.empty()) stream->Read(bytes.data(), bytes.size());
		return bytes;
	}

	// Widens byte by byte, which suits the ASCII names used here.
	WString PackageWide(const std::string& text)
	{
		return WString(std::u16string(text.begin(), text.end()));
	}

	// The smallest asset that can be created. It stands in for another kind of asset registered
	// under an archive's path.
	struct OtherAsset : Asset
	{
		void Reset() override {}
		bool Reload(int32_t) override { return false; }
		bool Load(std::shared_ptr<Stream>, int32_t) override { return false; }
		std::shared_ptr<Asset> Copy() override { return nullptr; }
	};

	// Packages are searched relative to the current directory, so each case runs inside its own.
	class PackageTest : public FilesTest::TempDirTest
	{
	protected:
		// The directory to return to; the process has a single current directory, shared with the
		// tests that follow.
		WString previous;

		void SetUp() override
		{
			// The base step comes first because it creates dir, which the lines below use.
			FilesTest::TempDirTest::SetUp();
			Platform::SetInteractive(false);
			// Several tests compare the lines printed on loading and unloading, so printing has to
			// be on.
			SetPrintEnabled(true);
			ASSERT_NE(GetGameEngine(), nullptr);
			// Has to be taken before ChangeDir, or TearDown would go back to the folder it is
			// about to delete.
			previous = CurrentDir();
			ASSERT_TRUE(ChangeDir(PackageWide(dir.string())));
			fs::create_directories(dir / "src/Data/Models");
			// The names mix upper and lower case so that the tests can ask for them in another
			// spelling.
			WriteBytes(dir / "src/Data/Models/Chair.GMF", RandomBytes(5000, 1));
			WriteBytes(dir / "src/readme.TXT", Compressible(20000));
			WriteBytes(dir / "src/empty.bin", "");
		}

		void TearDown() override
		{
			// Moves out of the folder before the base class deletes it.
			ChangeDir(previous);
			FilesTest::TempDirTest::TearDown();
		}

		// Runs the zip tool inside src with the given options and names.
		void Zip(const std::string& archive, const std::string& arguments)
		{
			// The shell changes into src first, so the entries are named relative to it, as in
			// Data/Models/Chair.GMF.
			const std::string command = "cd '" + (dir / "src").string() + "' && zip -q " + arguments + " '" + (dir / archive).string() + "'";
			// A failed ASSERT here ends this helper and not the calling test, so callers still
			// check the package they load.
			ASSERT_EQ(RunProgram({"/bin/sh", "-c", command + " " + Names()}), 0);
		}

		static std::string Names()
		{
			// The folders are named explicitly and get entries of their own. empty.bin comes last,
			// and one test relies on it being the archive's final entry.
			return "Data Data/Models Data/Models/Chair.GMF readme.TXT empty.bin";
		}

		// Python's zipfile for archives no tool makes on purpose.
		void Python(const std::string& script)
		{
			// The script finds the test's folder in sys.argv[1].
			ASSERT_EQ(RunProgram({"/usr/bin/python3", "-c", script, dir.string()}), 0);
		}

		std::string Source(const std::string& name) const
		{
			return FileBytes(dir / "src" / name);
		}

		// GoogleTest allows one capture of standard output at a time, so an action must not call
		// this again.
		static std::string Captured(const std::function<void()>& action)
		{
			testing::internal::CaptureStdout();
			action();
			return testing::internal::GetCapturedStdout();
		}
	};
}

TEST_F(PackageTest, ReadsEveryEntryOfAZipToolArchiveInAnyLetterCase)
{
	Zip("game.zip", "");
	auto package = LoadPackage(u"game.zip", LOAD_QUIET);
	ASSERT_TRUE(package);
	EXPECT_EQ(package->path, RealPath(u"game.zip"));

	// Letter case is ignored, and a backslash works as a slash.
	for (const char* name : {"Data/Models/Chair.GMF", "data/models/chair.gmf", "DATA/MODELS/CHAIR.GMF", "Data\\Models\\Chair.gmf"})
	{
		auto stream = package->ReadFile(PackageWide(name));
		ASSERT_TRUE(stream) << name;
		EXPECT_EQ(PackageReadAll(stream), Source("Data/Models/Chair.GMF")) << name;
		// The stream keeps the name as it was asked for and not as the archive spells it.
		EXPECT_EQ(stream->path(), PackageWide(name));
		EXPECT_EQ(stream->GetPackagePath(), package->path);
		EXPECT_EQ(package->FileType(PackageWide(name)), 1) << name;
		EXPECT_EQ(package->FileSize(PackageWide(name)), 5000u) << name;
	}
	auto text = package->ReadFile(u"README.txt");
	ASSERT_TRUE(text);
	EXPECT_EQ(PackageReadAll(text), Source("readme.TXT"));
	// The last entry of the archive is listed like the others.
	EXPECT_EQ(package->FileType(u"EMPTY.BIN"), 1);
	auto empty = package->ReadFile(u"empty.bin");
	ASSERT_TRUE(empty);
	EXPECT_EQ(empty->GetSize(), 0u);

	EXPECT_EQ(package->FileType(u"missing.txt"), 0);
	// A size of 0 is also what an empty entry has, so the type is what tells a missing entry from
	// an empty one.
	EXPECT_EQ(package->FileSize(u"missing.txt"), 0u);
	EXPECT_FALSE(package->ReadFile(u"missing.txt"));
	// Folders are listed under their name with the slash; no folder is reported as a folder.
	EXPECT_EQ(package->GetEntries().count(u"data/models/"), 1u);
	EXPECT_TRUE(package->LoadDir(u"Data", 3).empty());
	EXPECT_TRUE(package->FindFiles(u"*").empty());
}

TEST_F(PackageTest, AnEntryListedWithANameOver255BytesIsRead)
{
	// Each part of the path fits the file system; the whole name is 301 bytes.
	const std::string name = std::string(200, 'd') + "/" + std::string(100, 'f');
	fs::create_directories(dir / "src" / std::string(200, 'd'));
	WriteBytes(dir / "src" / name, "long named");
	// The zip tool is run directly because the Zip helper would add the usual files as well.
	ASSERT_EQ(RunProgram({"/bin/sh", "-c", "cd '" + (dir / "src").string() + "' && zip -q '" + (dir / "long.zip").string() + "' " + name}), 0);
	auto package = LoadPackage(u"long.zip", LOAD_QUIET);
	ASSERT_TRUE(package);
	EXPECT_EQ(package->FileType(PackageWide(name)), 1);
	EXPECT_EQ(package->FileSize(PackageWide(name)), 10u);
	auto stream = package->ReadFile(PackageWide(name));
	ASSERT_TRUE(stream);
	EXPECT_EQ(PackageReadAll(stream), "long named");
}

TEST_F(PackageTest, StoredAndDeflatedEntriesBehaveAlike)
{
	// The option -0 stores the files without compressing them.
	Zip("stored.zip", "-0");
	auto package = LoadPackage(u"stored.zip", LOAD_QUIET);
	ASSERT_TRUE(package);
	auto stream = package->ReadFile(u"readme.txt");
	ASSERT_TRUE(stream);
	EXPECT_EQ(PackageReadAll(stream), Source("readme.TXT"));
}

TEST_F(PackageTest, EncryptedEntriesNeedTheRightPassword)
{
	for (const char* level : {"", "-0"})
	{
		SCOPED_TRACE(level);
		// Gives secret.zip and secret-0.zip, so the compressed and the stored round do not share
		// an archive.
		const std::string archive = std::string("secret") + level + ".zip";
		Zip(archive, std::string(level) + " -P 'pass word'");
		auto package = LoadPackage(PackageWide(archive), LOAD_QUIET);
		ASSERT_TRUE(package);
		// Zip encryption covers the contents and not the list of names, so the entry is found
		// before a password is set.
		EXPECT_EQ(package->FileType(u"readme.txt"), 1);
		EXPECT_FALSE(package->ReadFile(u"readme.txt")) << "no password";
		package->SetPassword(u"wrong");
		EXPECT_FALSE(package->ReadFile(u"readme.txt"));
		EXPECT_FALSE(package->ReadFile(u"Data/Models/Chair.GMF"));
		package->SetPassword(u"pass word");
		auto text = package->ReadFile(u"readme.txt");
		ASSERT_TRUE(text);
		EXPECT_EQ(PackageReadAll(text), Source("readme.TXT"));
		auto chair = package->ReadFile(u"data/models/chair.gmf");
		ASSERT_TRUE(chair);
		EXPECT_EQ(PackageReadAll(chair), Source("Data/Models/Chair.GMF"));
		// Earlier good reads do not switch the check off.
		package->SetPassword(u"wrong");
		EXPECT_FALSE(package->ReadFile(u"readme.txt"));
	}
}

TEST_F(PackageTest, ManyWrongPasswordsNeverYieldData)
{
	// The cipher's header check lets about one wrong password in 256 through; the CRC must stop it.
	Zip("secret.zip", "-P right");
	auto package = LoadPackage(u"secret.zip", LOAD_QUIET);
	ASSERT_TRUE(package);
	// With about one in 256 passing the header check, roughly six of the 1500 guesses get as far
	// as the checksum.
	for (int i = 0; i < 1500; ++i)
	{
		package->SetPassword(WString(u"guess") + WString(i));
		EXPECT_FALSE(package->ReadFile(u"readme.txt")) << i;
	}
}

TEST_F(PackageTest, AFlippedByteGivesNull)
{
	for (const char* level : {"-0", "-9"})
	{
		SCOPED_TRACE(level);
		const std::string archive = std::string("flip") + level + ".zip";
		Zip(archive, level);
		std::string bytes = FileBytes(dir / archive);
		// The local header of readme.TXT: 30 bytes, the name, the extra field, then the data.
		const std::size_t header = bytes.find("readme.TXT") - 30;
		ASSERT_EQ(bytes.compare(header, 4, "PK\x03\x04"), 0);
		// The length of the extra field is two bytes, low byte first: 1C 00 would mean 28. Without
		// it the offset of the data would be wrong, as the field's size varies.
		const std::size_t extra = uint8_t(bytes[header + 28]) | (uint8_t(bytes[header + 29]) << 8);
		// The 10 is the length of the name readme.TXT.
		const std::size_t data = header + 30 + 10 + extra;
		// Changes one bit, 40 bytes into the entry's data, and leaves the headers and the recorded
		// checksum alone.
		bytes[data + 40] ^= 0x20;
		WriteBytes(dir / archive, bytes);
		auto package = LoadPackage(PackageWide(archive), LOAD_QUIET);
		ASSERT_TRUE(package);
		// In the stored archive the changed byte can still be read without an error, so the
		// checksum has to catch it.
		EXPECT_FALSE(package->ReadFile(u"readme.txt"));
		// Other entries are untouched.
		auto chair = package->ReadFile(u"Data/Models/Chair.GMF");
		ASSERT_TRUE(chair);
		EXPECT_EQ(PackageReadAll(chair), Source("Data/Models/Chair.GMF"));
	}
}

TEST_F(PackageTest, ReadFileTakesDiskThenPackagesInLoadOrderThenBuiltinFiles)
{
	// Built before readme.TXT is rewritten below, so the two archives hold different text under
	// the same name and a read shows which one answered.
	Zip("first.zip", "");
	WriteBytes(dir / "src/readme.TXT", "second");
	WriteBytes(dir / "src/only.txt", "only in second");
	ASSERT_EQ(RunProgram({"/bin/sh", "-c", "cd '" + (dir / "src").string() + "' && zip -q '" + (dir / "second.zip").string() + "' readme.TXT only.txt"}), 0);
	auto first = LoadPackage(u"first.zip", LOAD_QUIET);
	auto second = LoadPackage(u"second.zip", LOAD_QUIET);
	ASSERT_TRUE(first && second);

	// The sources lie under src, so nothing on disk is called readme.txt yet and the packages are
	// asked. Both have it; the one loaded first answers.
	auto fromfirst = ReadFile(u"readme.txt");
	ASSERT_TRUE(fromfirst);
	EXPECT_EQ(PackageReadAll(fromfirst), Compressible(20000));
	EXPECT_TRUE(fromfirst->CanRead());
	EXPECT_EQ(fromfirst->GetPackagePath(), first->path);
	// The first package lacks this name, so the search goes on to the second.
	auto only = ReadFile(u"ONLY.TXT");
	ASSERT_TRUE(only);
	EXPECT_EQ(PackageReadAll(only), "only in second");
	// An absolute path below the current directory names the entry by the rest.
	auto absolute = ReadFile(PackageWide((dir / "only.txt").string()));
	ASSERT_TRUE(absolute);
	EXPECT_EQ(PackageReadAll(absolute), "only in second");
	EXPECT_EQ(FileType(u"only.txt"), FILETYPE_FILE);
	// The same name counts as a file for FileType, so a size of -1 does not prove that it cannot
	// be read.
	EXPECT_EQ(FileSize(u"only.txt"), -1) << "packages are not asked for sizes";

	// The disk wins.
	WriteBytes(dir / "readme.txt", "on disk");
	auto fromdisk = ReadFile(u"readme.txt");
	ASSERT_TRUE(fromdisk);
	EXPECT_EQ(PackageReadAll(fromdisk), "on disk");

	// Packages win over built-in files; the flag skips packages only.
	fs::create_directories(dir / "src/Fonts");
	WriteBytes(dir / "src/Fonts/arial.ttf", "packaged font");
	ASSERT_EQ(RunProgram({"/bin/sh", "-c", "cd '" + (dir / "src").string() + "' && zip -q '" + (dir / "fonts.zip").string() + "' Fonts/arial.ttf"}), 0);
	auto fonts = LoadPackage(u"fonts.zip", LOAD_QUIET);
	ASSERT_TRUE(fonts);
	auto packaged = ReadFile(u"Fonts/arial.ttf");
	ASSERT_TRUE(packaged);
	EXPECT_EQ(PackageReadAll(packaged), "packaged font");
	auto builtin = ReadFile(u"Fonts/arial.ttf", LOAD_NO_PACKAGES);
	ASSERT_TRUE(builtin);
	// The size tells the two fonts apart: the packaged one is 13 bytes of text.
	EXPECT_GT(builtin->GetSize(), 100000u);
	EXPECT_FALSE(ReadFile(u"only.txt", LOAD_NO_PACKAGES));
}

TEST_F(PackageTest, LoadingTwiceGivesTheSamePackageAndDroppingItUnloads)
{
	Zip("game.zip", "");
	std::shared_ptr<Package> package;
	const std::string loading = Captured([&] { package = LoadPackage(u"game.zip"); });
	ASSERT_TRUE(package);
	EXPECT_EQ(loading, "Loading package \"game.zip\"\n");
	// The second load is not quiet either, so the empty output shows that the package was found
	// and not loaded anew.
	EXPECT_EQ(Captured([&] { EXPECT_EQ(LoadPackage(u"./game.zip"), package); }), "");
	// An absolute path in capitals also leads to the package already loaded.
	EXPECT_EQ(LoadPackage(PackageWide((dir / "GAME.ZIP").string()), LOAD_QUIET), package);
	EXPECT_EQ(FindLoadedAsset(u"game.zip"), package);
	EXPECT_EQ(FileType(u"readme.txt"), FILETYPE_FILE);

	// This was the last owner, so the package is destroyed inside the capture and prints its line
	// there. The checks below show that it has left the file search, the loaded assets and the
	// engine's list.
	const std::string unloading = Captured([&] { package.reset(); });
	EXPECT_EQ(unloading, "Unloading package \"game.zip\"\n");
	EXPECT_EQ(FileType(u"readme.txt"), FILETYPE_NONE);
	EXPECT_FALSE(ReadFile(u"readme.txt"));
	EXPECT_FALSE(FindLoadedAsset(u"game.zip"));
	for (const auto& live : GetGameEngine()->GetPackages()) EXPECT_NE(live->path, RealPath(u"game.zip"));
}

TEST_F(PackageTest, ReloadReplacesTheArchiveAndResetClosesIt)
{
	Zip("game.zip", "");
	auto package = LoadPackage(u"game.zip", LOAD_QUIET);
	ASSERT_TRUE(package);
	ASSERT_EQ(RunProgram({"/bin/sh", "-c", "cd '" + (dir / "src").string() + "' && zip -q '" + (dir / "other.zip").string() + "' empty.bin"}), 0);
	// Renaming puts a new file under the old name; the archive already open is not changed by it,
	// so Reload has to open the path again.
	fs::rename(dir / "other.zip", dir / "game.zip");
	ASSERT_TRUE(package->Reload(LOAD_QUIET));
	// The old records stay listed, but reads go to the new archive only.
	EXPECT_EQ(package->FileType(u"readme.txt"), 1);
	// FileType answers from the records while ReadFile goes to the archive, so after a reload an
	// entry can be listed and still not be readable.
	EXPECT_FALSE(package->ReadFile(u"readme.txt"));
	EXPECT_TRUE(package->ReadFile(u"empty.bin"));
	package->Reset();
	EXPECT_FALSE(package->ReadFile(u"empty.bin"));
	// The path outlives Reset, as the message still names it. LOAD_QUIET was given for loading and
	// reloading and does not silence this line.
	EXPECT_EQ(Captured([&] { package.reset(); }), "Unloading package \"game.zip\"\n");
}

TEST_F(PackageTest, FailuresGiveNull)
{
	WriteBytes(dir / "notzip.zip", "this is no archive at all, just some text that is long enough");
	std::shared_ptr<Package> package;
	// The loading line is printed even when the file turns out to be no archive.
	EXPECT_EQ(Captured([&] { package = LoadPackage(u"notzip.zip"); }), "Loading package \"notzip.zip\"\n");
	EXPECT_FALSE(package);
	EXPECT_FALSE(LoadPackage(u"missing.zip", LOAD_QUIET));
	fs::create_directories(dir / "folder.zip");
	EXPECT_FALSE(LoadPackage(u"folder.zip", LOAD_QUIET));

	// A path loaded as another kind of asset is not a package.
	Zip("game.zip", "");
	// Takes the path in the list of loaded assets before the package is asked for, so the lookup
	// finds an asset of the wrong type.
	auto other = std::make_shared<OtherAsset>();
	other->SetPath(RealPath(u"game.zip"));
	other->RegisterLoadedAsset();
	EXPECT_FALSE(LoadPackage(u"game.zip", LOAD_QUIET));
	// Dropping the asset frees the path, and the same load then succeeds.
	other.reset();
	EXPECT_TRUE(LoadPackage(u"game.zip", LOAD_QUIET));

	auto empty = std::make_shared<Package>();
	EXPECT_FALSE(empty->ReadFile(u"readme.txt"));
	// Load on a stream raises a runtime error instead of returning false; ErrorOf would give "" if
	// it returned.
	EXPECT_EQ(FilesTest::ErrorOf([&] { empty->Load(CreateBufferStream(), LOAD_DEFAULT); }), "Assert failed.");
	EXPECT_FALSE(empty->Copy());
}

// The script writes each false size into both places an archive keeps it, the central directory
// and the entry's local header. The two agree, so comparing them would not reveal the claim; it
// has to be held against the data that is there.
TEST_F(PackageTest, HostileArchivesOpenOrFailCleanly)
{
	// Sizes claimed far beyond what the archive holds: 4 GiB for a deflated entry, more than
	// stored for a stored one, and a compressed size past the end of the file.
	Python(R"(
import sys, zipfile, struct
d = sys.argv[1]
def patch(name, entry, field, value, local):
    data = bytearray(open(name, 'rb').read())
    c = data.find(b'PK\x01\x02' + bytes(0), data.find(b'PK\x01\x02'))
    while c >= 0:
        n = struct.unpack_from('<H', data, c + 28)[0]
        if data[c + 46:c + 46 + n] == entry:
            struct.pack_into('<I', data, c + field, value)
            lh = struct.unpack_from('<I', data, c + 42)[0]
            struct.pack_into('<I', data, lh + local, value)
        c = data.find(b'PK\x01\x02', c + 4)
    open(name, 'wb').write(data)
with zipfile.ZipFile(d + '/claims.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('huge.bin'), b'a' * 1000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('stored.bin'), b'b' * 1000, compress_type=zipfile.ZIP_STORED)
    z.writestr(zipfile.ZipInfo('farcompressed.bin'), b'c' * 1000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('fine.bin'), b'd' * 1000, compress_type=zipfile.ZIP_DEFLATED)
patch(d + '/claims.zip', b'huge.bin', 24, 0xFFFFFFF0, 22)
patch(d + '/claims.zip', b'stored.bin', 24, 5000000, 22)
patch(d + '/claims.zip', b'farcompressed.bin', 20, 0xFFFFFFF0, 18)
patch(d + '/claims.zip', b'farcompressed.bin', 24, 0xFFFFFFF0, 22)
# The central directory said to start past the end.
with zipfile.ZipFile(d + '/pastend.zip', 'w') as z:
    z.writestr('a.txt', b'a')
data = bytearray(open(d + '/pastend.zip', 'rb').read())
e = data.rfind(b'PK\x05\x06')
struct.pack_into('<I', data, e + 16, 0x7FFFFFF0)
open(d + '/pastend.zip', 'wb').write(data)
# Ten thousand entries of one name, and a name that climbs out of the folder.
import warnings
warnings.simplefilter('ignore')
with zipfile.ZipFile(d + '/same.zip', 'w') as z:
    for i in range(10000):
        z.writestr('same.txt', 'entry %d' % i)
    z.writestr(zipfile.ZipInfo('../escape.txt'), b'outside')
)");
	auto claims = LoadPackage(u"claims.zip", LOAD_QUIET);
	ASSERT_TRUE(claims);
	// The claim, 16 bytes short of 4 GiB, is reported as it stands. The size of an entry is
	// therefore no promise that it can be read.
	EXPECT_EQ(claims->FileSize(u"huge.bin"), 0xFFFFFFF0u);
	EXPECT_FALSE(claims->ReadFile(u"huge.bin"));
	EXPECT_FALSE(claims->ReadFile(u"stored.bin"));
	EXPECT_FALSE(claims->ReadFile(u"farcompressed.bin"));
	// The false claims of its neighbours do not affect an entry whose own records are right.
	auto fine = claims->ReadFile(u"fine.bin");
	ASSERT_TRUE(fine);
	EXPECT_EQ(PackageReadAll(fine), std::string(1000, 'd'));

	EXPECT_FALSE(LoadPackage(u"pastend.zip", LOAD_QUIET));

	auto same = LoadPackage(u"same.zip", LOAD_QUIET);
	ASSERT_TRUE(same);
	// 10001 entries were written under two different names, and each name is kept once.
	EXPECT_EQ(same->GetEntries().size(), 2u);
	auto first = same->ReadFile(u"SAME.TXT");
	ASSERT_TRUE(first);
	// Of entries with the same name the first in the archive is the one read.
	EXPECT_EQ(PackageReadAll(first), "entry 0");
	auto escape = same->ReadFile(u"../escape.txt");
	ASSERT_TRUE(escape);
	EXPECT_EQ(PackageReadAll(escape), "outside");
	// The climbing name is just a key into the archive: reading it returns the bytes and creates
	// no file, neither above the folder nor in it.
	EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
	EXPECT_FALSE(fs::exists(dir / "escape.txt"));
}

TEST_F(PackageTest, ReadsFromManyThreadsAreSerialised)
{
	Zip("game.zip", "");
	auto package = LoadPackage(u"game.zip", LOAD_QUIET);
	ASSERT_TRUE(package);
	const std::string chair = Source("Data/Models/Chair.GMF");
	const std::string text = Source("readme.TXT");
	// Counted by all threads at once, hence atomic; the main thread checks the total after they
	// have ended.
	std::atomic<int> wrong{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; ++t)
	{
		// The threads use the strings and the counter by reference, so they must be joined before
		// this test returns. The thread number t is copied because the loop goes on changing it.
		threads.emplace_back([&, t]
		{
			for (int i = 0; i < 40; ++i)
			{
				// Threads with even and odd numbers ask for different entries at the same step, so
				// reads of both entries mix: 320 in all, half of them for each.
				const bool even = (t + i) % 2 == 0;
				auto stream = ReadFile(even ? u"data/models/chair.gmf" : u"README.TXT");
				if (!stream || PackageReadAll(stream) != (even ? chair : text)) ++wrong;
			}
		});
	}
	for (auto& thread : threads) thread.join();
	EXPECT_EQ(wrong.load(), 0);
}

TEST(Crc32Test, IsTheZipChecksum)
{
	// CBF43926 is the published check value of CRC-32 for these nine digits.
	EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
	EXPECT_EQ(Crc32("123456789", 0), 0u);
	// A negative length counts as no data and gives 0, as a length of zero does.
	EXPECT_EQ(Crc32("123456789", -5), 0u);
	EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
}
