/*
 * Checks conversion between seconds since 1970, calendar fields and file times, with the system's
 * date command as an independent reference. The first test writes a list of timestamps to a
 * temporary file, has date format them in one run and compares the output line by line. Later
 * tests cover rejected fields, comparison, file times and local time. Fields or timestamps outside
 * the accepted range become the epoch, so a timestamp of 0 may mean either the start of 1970 or a
 * rejection.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <Orvex.h>
#include <Classes/Core/DateTime.h>

using namespace Orvex;

namespace
{
	constexpr int64_t FirstTimestamp = -11644473600LL; // 1601-01-01 00:00:00
	constexpr int64_t LastTimestamp = 910692730085LL; // the last second a file time holds, in 30828

	std::string Fields(const DateTime& value)
	{
		char text[64];
		// Matches the format string given to date below, so the two texts can be compared
		// directly.
		std::snprintf(text, sizeof(text), "%d %02d %02d %02d %02d %02d", value.year, value.month, value.day, value.hour, value.minute, value.second);
		return text;
	}
}

TEST(DateTime, AgreesWithTheDateCommandAcrossTheCalendar)
{
	std::mt19937_64 random(20240611);
	std::uniform_int_distribution<int64_t> anywhere(FirstTimestamp, LastTimestamp);
	// About 1965 to 2040. Of the 400 draws over some 29,000 years, only about one would land in
	// this span.
	std::uniform_int_distribution<int64_t> nearby(-5LL * 365 * 86400, 70LL * 365 * 86400);
	std::vector<int64_t> stamps = {FirstTimestamp, LastTimestamp, -1, 0, 1, 86399, 86400, 951782400 /* 2000-02-29 */, 4107542400 /* 2100-02-28 */,
		-2203891200 /* 1900-02-28 */, 253402300799 /* 9999-12-31 23:59:59 */, 253402300800};
	for (int i = 0; i < 400; ++i) stamps.push_back(anywhere(random));
	for (int i = 0; i < 200; ++i) stamps.push_back(nearby(random));

	char path[] = "/tmp/orvex-dates-XXXXXX";
	const int descriptor = mkstemp(path);
	ASSERT_GE(descriptor, 0);
	close(descriptor);
	{
		// The enclosing block closes the stream, so the whole list is written out before date
		// opens it.
		std::ofstream list(path);
		for (int64_t stamp : stamps) list << "@" << stamp << "\n";
	}
	const std::string command = std::string("LC_ALL=C date -u -f ") + path + " '+%Y %m %d %H %M %S'";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	std::vector<std::string> expected;
	char line[128];
	while (std::fgets(line, sizeof(line), pipe) != nullptr)
	{
		std::string text = line;
		while (!text.empty() && text.back() == '\n') text.pop_back();
		expected.push_back(text);
	}
	pclose(pipe);
	std::remove(path);
	// Lines pair with timestamps by index, so a line that date skipped would shift the comparisons
	// after it.
	ASSERT_EQ(expected.size(), stamps.size());
	for (std::size_t i = 0; i < stamps.size(); ++i)
	{
		const DateTime value(stamps[i]);
		EXPECT_EQ(Fields(value), expected[i]) << "@" << stamps[i];
		// The last accepted timestamp falls in year 30828, whose fields can be produced but not
		// turned back: from 30828 on the reverse gives 0.
		EXPECT_EQ(value.GetTimestamp(), value.year > 30827 ? 0 : stamps[i]) << "@" << stamps[i];
	}
}

TEST(DateTime, FieldsTheCalendarRejectsAreTheEpoch)
{
	struct Case
	{
		int32_t year, month, day, hour, minute, second;
		int64_t timestamp;
	};
	const Case cases[] = {
		{1970, 1, 1, 0, 0, 0, 0},
		{1970, 1, 1, 23, 59, 59, 86399},
		{2024, 2, 29, 12, 0, 0, 1709208000},
		{1601, 1, 1, 0, 0, 0, FirstTimestamp},
		{30827, 12, 31, 23, 59, 59, 910670515199LL},
		{2023, 2, 29, 0, 0, 0, 0},
		{1900, 2, 29, 0, 0, 0, 0},
		{2023, 13, 1, 0, 0, 0, 0},
		{2023, 0, 1, 0, 0, 0, 0},
		{2023, 4, 31, 0, 0, 0, 0},
		{2023, 1, 0, 0, 0, 0, 0},
		{2023, 1, 1, 24, 0, 0, 0},
		{2023, 1, 1, 0, 60, 0, 0},
		{2023, 1, 1, 0, 0, 60, 0},
		{2023, 1, 1, -1, 0, 0, 0},
		{1600, 12, 31, 23, 59, 59, 0},
		{30828, 1, 1, 0, 0, 0, 0},
	};
	for (const Case& c : cases)
	{
		const DateTime value(c.year, c.month, c.day, c.hour, c.minute, c.second);
		EXPECT_EQ(value.GetTimestamp(), c.timestamp) << c.year << "-" << c.month << "-" << c.day;
		if (c.timestamp == 0) EXPECT_EQ(Fields(value), "1970 01 01 00 00 00");
	}
	// Outside what a file time holds.
	EXPECT_EQ(Fields(DateTime(FirstTimestamp - 1)), "1970 01 01 00 00 00");
	EXPECT_EQ(Fields(DateTime(LastTimestamp + 1)), "1970 01 01 00 00 00");
	EXPECT_EQ(Fields(DateTime(INT64_MIN)), "1970 01 01 00 00 00");
}

TEST(DateTime, ComparesByMoment)
{
	const DateTime early(2020, 5, 1, 10, 0, 0);
	const DateTime late(2020, 5, 1, 10, 0, 1);
	DateTime copy = late;
	EXPECT_TRUE(early < late && early <= late && late > early && late >= early && early != late);
	EXPECT_TRUE(copy == late && copy <= late && copy >= late);
	EXPECT_FALSE(copy != late || copy < late || copy > late);
	// Fields the calendar rejects stand for the epoch.
	DateTime broken;
	// Writing the field directly passes by the constructor's check, so the comparison itself has
	// to cope with month 13.
	broken.month = 13;
	EXPECT_TRUE(broken == DateTime(int64_t(0)));
}

TEST(DateTime, FileTimesAndNow)
{
	EXPECT_EQ(FileTimeToTimestamp(116444736000000000ULL), 0);
	EXPECT_EQ(FileTimeToTimestamp(116444736000000000ULL + 10000000ULL), 1);
	EXPECT_EQ(FileTimeToTimestamp(116444736000000000ULL + 19999999ULL), 1);
	// Toward zero, not down.
	EXPECT_EQ(FileTimeToTimestamp(116444736000000000ULL - 5000000ULL), 0);
	EXPECT_EQ(FileTimeToTimestamp(116444736000000000ULL - 15000000ULL), -1);
	EXPECT_EQ(FileTimeToTimestamp(0), FirstTimestamp);
	// Subtracted as unsigned, since this value does not fit a signed 64-bit integer. The result
	// lies beyond LastTimestamp, so this conversion does not apply that limit.
	EXPECT_EQ(FileTimeToTimestamp(UINT64_MAX), int64_t((UINT64_MAX - 116444736000000000ULL) / 10000000ULL));

	const int64_t before = int64_t(std::time(nullptr));
	const int64_t now = CurrentDateTime().GetTimestamp();
	const int64_t after = int64_t(std::time(nullptr));
	EXPECT_GE(now, before);
	EXPECT_LE(now, after);
}

TEST(DateTime, LocalTimeToUtc)
{
	const char* saved = std::getenv("TZ");
	// Copied because the setenv below may invalidate the text getenv points to; afterwards the
	// pointer is only tested for null.
	const std::string previous = saved != nullptr ? saved : "";
	// A rule-based zone needs no zone database: five hours behind, four in summer.
	setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
	tzset();
	EXPECT_EQ(Fields(LocalToUTC(DateTime(2023, 1, 15, 12, 0, 0))), "2023 01 15 17 00 00");
	EXPECT_EQ(Fields(LocalToUTC(DateTime(2023, 7, 15, 12, 0, 0))), "2023 07 15 16 00 00");
	// This moment is timestamp -1, the value mktime also returns for failure, so it must not be
	// mistaken for one.
	EXPECT_EQ(Fields(LocalToUTC(DateTime(1969, 12, 31, 18, 59, 59))), "1969 12 31 23 59 59");
	DateTime broken(2023, 1, 15, 12, 0, 0);
	broken.day = 32;
	// Day 32 is not rolled over into February, and no zone offset is added to the epoch.
	EXPECT_EQ(Fields(LocalToUTC(broken)), "1970 01 01 00 00 00");
	if (saved != nullptr)
		setenv("TZ", previous.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}
