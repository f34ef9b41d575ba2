#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace OrvexBench
{
	// Writes a binary glTF file of version 2: the document's text padded with spaces and the
	// buffer padded with zeros to four bytes, each as its chunk after the twelve-byte header.
	inline void WriteGlb(const std::filesystem::path& path, std::string text, std::string binary)
	{
		while (text.size() % 4 != 0) text += ' ';
		while (binary.size() % 4 != 0) binary += '\0';
		auto u32 = [](std::ofstream& out, uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
		std::ofstream out(path, std::ios::binary);
		out.write("glTF", 4);
		u32(out, 2);
		u32(out, uint32_t(28 + text.size() + binary.size()));
		u32(out, uint32_t(text.size()));
		u32(out, 0x4E4F534A);
		out.write(text.data(), std::streamsize(text.size()));
		u32(out, uint32_t(binary.size()));
		u32(out, 0x004E4942);
		out.write(binary.data(), std::streamsize(binary.size()));
	}
}
