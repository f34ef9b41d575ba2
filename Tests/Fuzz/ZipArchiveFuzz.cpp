// libFuzzer target: unpacking an arbitrary archive must never crash, and whatever it answers,
// nothing may appear beside the extraction folder and nothing inside it may be a link or
// anything but a plain file or folder. Small limits keep each run quick.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Source/Platform/ZipArchive.h"

namespace
{
	std::string Sandbox()
	{
		const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
		std::string pattern = std::string(base) + "/orvex-zipfuzz-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr) abort();
		return pattern;
	}

	// Removes everything below path (links as links); traps on anything that is neither a plain
	// file nor a folder.
	void Sweep(const std::string& path, bool check)
	{
		DIR* folder = opendir(path.c_str());
		if (folder == nullptr) return;
		while (const dirent* entry = readdir(folder))
		{
			const std::string name = entry->d_name;
			if (name == "." || name == "..") continue;
			const std::string full = path + "/" + name;
			struct stat status;
			if (lstat(full.c_str(), &status) != 0) continue;
			if (S_ISDIR(status.st_mode))
			{
				Sweep(full, check);
				rmdir(full.c_str());
			}
			else
			{
				if (check && !S_ISREG(status.st_mode)) __builtin_trap();
				unlink(full.c_str());
			}
		}
		closedir(folder);
	}

	// The names directly in path, other than the expected ones.
	int Strangers(const std::string& path)
	{
		int count = 0;
		DIR* folder = opendir(path.c_str());
		if (folder == nullptr) return 0;
		while (const dirent* entry = readdir(folder))
		{
			const std::string name = entry->d_name;
			if (name != "." && name != ".." && name != "out" && name != "in.zip") ++count;
		}
		closedir(folder);
		return count;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex::Platform;
	static const std::string sandbox = Sandbox();
	const std::string archive = sandbox + "/in.zip";
	const std::string out = sandbox + "/out";
	const int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) abort();
	close(fd);
	if (mkdir(out.c_str(), 0755) != 0) abort();

	ZipLimits limits;
	limits.entries = 1000;
	limits.entrybytes = 4 << 20;
	limits.totalbytes = 16 << 20;
	const ZipExtractResult result = ExtractZip(archive, out, limits);
	if (Strangers(sandbox) != 0) __builtin_trap();
	Sweep(out, true);
	if (rmdir(out.c_str()) != 0) abort();
	(void)result;
	return 0;
}
