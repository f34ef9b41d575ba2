// Opens packages and reads from them, but has no way to close them: such a plug-in is refused.
#include <cstdint>

extern "C"
{
	int GetPluginInfo(char* buffer, int capacity)
	{
		static const char text[] = R"({"plugin": {}})";
		int length = 0;
		for (; text[length] != 0; ++length)
		{
			if (length < capacity) buffer[length] = text[length];
		}
		return length;
	}

	void* LoadPackage(const char16_t*)
	{
		return nullptr;
	}

	int ReadStream(void*, const char16_t*, void*, uint64_t)
	{
		return 0;
	}
}
