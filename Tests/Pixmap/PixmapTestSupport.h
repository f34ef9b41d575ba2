#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/Files/Buffer.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Platform/Dialogs.h"

extern char** environ;

namespace PixmapTest
{
	// Runtime errors are expected here: never show them in a box.
	inline const bool noninteractive = (Orvex::Platform::SetInteractive(false), true);

	// The message of the runtime error the call raises, or "" when it returns.
	inline std::string ErrorOf(const std::function<void()>& call)
	{
		try
		{
			call();
		}
		catch (const std::runtime_error& error)
		{
			return error.what();
		}
		return "";
	}

	inline std::vector<uint8_t> Bytes(const std::shared_ptr<Orvex::Pixmap>& pixmap)
	{
		const auto* data = static_cast<const uint8_t*>(pixmap->pixels->GetData());
		return std::vector<uint8_t>(data, data + pixmap->pixels->GetSize());
	}

	inline void SetBytes(const std::shared_ptr<Orvex::Pixmap>& pixmap, const std::vector<uint8_t>& bytes)
	{
		ASSERT_EQ(bytes.size(), pixmap->pixels->GetSize());
		std::memcpy(pixmap->pixels->GetData(), bytes.data(), bytes.size());
	}

	inline std::shared_ptr<Orvex::Pixmap> PixmapOf(int32_t width, int32_t height, Orvex::TextureFormat format, const std::vector<uint8_t>& bytes)
	{
		auto pixmap = Orvex::CreatePixmap(width, height, format);
		if (pixmap) SetBytes(pixmap, bytes);
		return pixmap;
	}

	// Runs a program with an argument vector (no shell); its exit status, -1 when it did not run.
	inline int RunProgram(const std::vector<std::string>& arguments)
	{
		std::vector<char*> argv;
		for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		pid_t pid = 0;
		if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
		int status = 0;
		waitpid(pid, &status, 0);
		return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}

	inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	}

	// Debian's interpreter, which has Pillow (a python3 earlier on the PATH may not).
	inline const char* Python()
	{
		return "/usr/bin/python3";
	}

	// Pillow's decode of an image file as RGBA bytes, top row first; empty when it fails.
	inline std::vector<uint8_t> PillowRgba(const std::filesystem::path& image, const std::filesystem::path& scratch)
	{
		const std::string script = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
								   "open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())\n";
		if (RunProgram({Python(), "-c", script, image.string(), scratch.string()}) != 0) return {};
		return FileBytes(scratch);
	}

	// A fresh folder per test, removed afterwards.
	class TempDirTest : public ::testing::Test
	{
	protected:
		std::filesystem::path dir;

		void SetUp() override
		{
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-pixmap-XXXXXX").string();
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			std::error_code ignored;
			std::filesystem::remove_all(dir, ignored);
		}
	};

	// A DDS file around block data: the legacy header with a FourCC, and the extended header
	// when the FourCC is "DX10".
	inline std::vector<uint8_t> DdsFile(uint32_t width, uint32_t height, const char* fourcc, uint32_t dxgiformat, const std::vector<uint8_t>& data)
	{
		std::vector<uint8_t> out;
		const auto u32 = [&out](uint32_t v) {
			for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
		};
		const auto four = [](const char* c) {
			return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24;
		};
		u32(four("DDS "));
		u32(124);
		u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
		u32(height);
		u32(width);
		u32(static_cast<uint32_t>(data.size()));
		u32(0);
		u32(1);
		for (int i = 0; i < 11; ++i) u32(0);
		u32(32);
		u32(0x4);
		u32(four(fourcc));
		for (int i = 0; i < 5; ++i) u32(0);
		u32(0x1000);
		for (int i = 0; i < 4; ++i) u32(0);
		if (std::string(fourcc) == "DX10")
		{
			u32(dxgiformat);
			u32(3);
			u32(0);
			u32(1);
			u32(0);
		}
		out.insert(out.end(), data.begin(), data.end());
		return out;
	}
}
