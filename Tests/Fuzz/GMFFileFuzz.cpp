// libFuzzer target: GMFFile::Load over arbitrary bytes must return or throw its own errors, never
// crash, read out of bounds or allocate more than the bytes justify.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "PluginSDK/GMFFile.h"
#include "PluginSDK/MemReader.h"
#include "PluginSDK/MemWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace Orvex::PluginSDK;
	GMFFile file;
	MemReader reader(data, size);
	try
	{
		if (file.Load(reader))
		{
			// What loaded must save again.
			MemWriter writer;
			file.Save(writer);
		}
	}
	catch (const char*)
	{
	}
	catch (const std::exception&)
	{
	}
	return 0;
}
