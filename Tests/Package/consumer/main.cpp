#include <Orvex.h>
#include <cstdio>

using namespace Orvex;

int main()
{
	auto text = std::make_shared<String>("abc");
	String number = String(42);
	std::printf("consumer: %s %s\n", text->c_str(), number.c_str());
	return text->CastTo<String>() == text ? 0 : 1;
}
