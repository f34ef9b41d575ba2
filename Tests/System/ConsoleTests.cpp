#include <gtest/gtest.h>

#include <cstdio>

#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Console.h"
#include "Classes/Files/Print.h"
#include "SystemTestSupport.h"

using namespace Orvex;
using SystemTest::TempDir;

namespace
{
	// Lines as a print stream holds them: 16-bit units, each line ended by one line feed unit.
	std::u16string Units(const std::shared_ptr<BufferStream>& stream)
	{
		const std::string bytes = SystemTest::StreamBytes(stream);
		std::u16string units;
		for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
		{
			units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
		}
		return units;
	}
}

// Print streams stay for the whole process, so one test adds them and checks what they got.
TEST(Console, PrintStreamsAndInput)
{
	auto first = CreateBufferStream();
	auto second = CreateBufferStream();
	AddPrintStream(first);
	AddPrintStream(nullptr);
	Print(WString(u"wide € %d"));
	AddPrintStream(second);
	Print(std::string("narrow"));
	Print(int32_t(42));

	TempDir dir;
	SystemTest::WriteFile(dir.path / "typed.txt", "Alice\n\nZoë\nlast");
	ASSERT_NE(std::freopen((dir / "typed.txt").c_str(), "r", stdin), nullptr);
	testing::internal::CaptureStdout();
	EXPECT_EQ(std::string(Input(String("Name? "))), "Alice");
	EXPECT_EQ(std::string(Input(String())), "");
	// An empty plain prompt returns without reading: the next line is still there.
	EXPECT_EQ(std::string(Input("")), "");
	EXPECT_EQ(Input(WString(u"Wer? ")), WString(u"Zoë"));
	EXPECT_EQ(std::string(Input("More? ")), "last");
	EXPECT_EQ(std::string(Input(String("At the end? "))), "");
	const std::string printed = testing::internal::GetCapturedStdout();
	std::freopen("/dev/null", "r", stdin);

	EXPECT_EQ(printed, "Name? \nAlice\nWer? \nZoë\nMore? \nAt the end? \n");
	EXPECT_EQ(Units(first), u"wide € %d\nnarrow\n42\nName? \nAlice\nWer? \nZoë\nMore? \nAt the end? \n");
	EXPECT_EQ(Units(second), u"narrow\n42\nName? \nAlice\nWer? \nZoë\nMore? \nAt the end? \n");
}
