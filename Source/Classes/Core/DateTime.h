#pragma once

#include <cstdint>

namespace Orvex
{
	// A moment in UTC as calendar fields, to the second. The calendar covers the years 1601 to
	// 30827; fields it rejects (month 13, 29 February of a common year, ...) and timestamps
	// outside it stand for 1970-01-01 00:00:00.
	class DateTime
	{
	public:
		int32_t year = 1970;
		int32_t month = 1; // 1-12
		int32_t day = 1; // 1-31
		int32_t hour = 0; // 0-23
		int32_t minute = 0;
		int32_t second = 0;

		DateTime() = default;
		// Seconds since 1970-01-01 00:00:00 UTC.
		explicit DateTime(int64_t timestamp);
		// Normalised through a round trip to seconds.
		DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

		// Seconds since 1970-01-01 00:00:00 UTC; 0 for fields the calendar rejects.
		int64_t GetTimestamp() const;

		bool operator==(const DateTime& other) const;
		bool operator!=(const DateTime& other) const;
		bool operator<(const DateTime& other) const;
		bool operator<=(const DateTime& other) const;
		bool operator>(const DateTime& other) const;
		bool operator>=(const DateTime& other) const;
	};

	// Now in UTC, without the fraction of the second.
	DateTime CurrentDateTime();
	// The same moment in UTC for fields in the machine's time zone; 1970-01-01 00:00:00 when the
	// fields are no valid local time.
	DateTime LocalToUTC(const DateTime& local);
	// A file time (100 ns units since 1601-01-01) as seconds since 1970, truncated toward zero.
	int64_t FileTimeToTimestamp(uint64_t filetime);
}
