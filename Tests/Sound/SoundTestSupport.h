#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"

namespace SoundTest
{
	// Little-endian RIFF bytes.
	struct RiffWriter
	{
		std::vector<uint8_t> data;

		RiffWriter& U16(uint32_t v)
		{
			for (int i = 0; i < 2; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
			return *this;
		}
		RiffWriter& U32(uint32_t v)
		{
			for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
			return *this;
		}
		RiffWriter& Tag(const char* fourcc)
		{
			for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(fourcc[i]));
			return *this;
		}
		RiffWriter& Fill(size_t count, uint8_t value)
		{
			data.insert(data.end(), count, value);
			return *this;
		}
		RiffWriter& Header()
		{
			return Tag("RIFF").U32(0).Tag("WAVE");
		}
		RiffWriter& Format(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t extra = 0)
		{
			Tag("fmt ").U32(16 + extra).U16(1).U16(channels).U32(rate).U32(rate * channels * bits / 8).U16(channels * bits / 8).U16(bits);
			return Fill(extra, 0);
		}
	};

	inline std::shared_ptr<Orvex::BufferStream> StreamOf(const std::vector<uint8_t>& bytes)
	{
		auto buffer = Orvex::CreateBuffer(bytes.size());
		if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
		return Orvex::CreateBufferStream(buffer);
	}

	// A folder of its own for one test, removed with it.
	struct ScratchDir
	{
		std::filesystem::path path;

		ScratchDir()
		{
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-sound-XXXXXX").string();
			path = mkdtemp(pattern.data());
		}
		~ScratchDir()
		{
			std::error_code ignored;
			std::filesystem::remove_all(path, ignored);
		}
	};

	// Runs sox to make a WAV; the arguments go before the output file.
	inline bool Sox(const std::string& arguments, const std::filesystem::path& output)
	{
		const std::string command = "sox -q -n " + arguments + " '" + output.string() + "' synth 1 sine 1000 2>/dev/null";
		return std::system(command.c_str()) == 0;
	}

	inline std::u16string Wide(const std::filesystem::path& path)
	{
		const std::string narrow = path.string();
		return std::u16string(narrow.begin(), narrow.end());
	}

	inline std::string Captured(const std::function<void()>& call)
	{
		testing::internal::CaptureStdout();
		call();
		return testing::internal::GetCapturedStdout();
	}

	// Runs one test of this executable in a process of its own, with the environment given
	// ("NAME=value ..."), since OpenAL reads its backend and configuration once per process.
	// Gives what the child printed.
	inline std::string RunChild(const std::string& environment, const std::string& test)
	{
		const std::string command = "env " + environment + " ORVEX_SOUND_CHILD=1 /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=" + test + " 2>&1";
		std::string out;
		if (FILE* pipe = popen(command.c_str(), "r"))
		{
			char chunk[512];
			while (size_t n = fread(chunk, 1, sizeof(chunk), pipe)) out.append(chunk, n);
			pclose(pipe);
		}
		return out;
	}

	// The tests hear nothing: OpenAL's null backend, or a loopback device the test renders.
	class SoundEnvironment : public testing::Environment
	{
	public:
		void SetUp() override
		{
			// A child run by RunChild may have asked for another backend.
			setenv("ALSOFT_DRIVERS", "null", 0);
		}
	};
}
