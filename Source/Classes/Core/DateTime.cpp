/*
 * Converts between calendar fields, seconds since 1970-01-01 and file times. The timestamp is the
 * common form: the field constructor goes through it and back, the comparisons compare it, and
 * CurrentDateTime and LocalToUTC build their results from it. DaysFromCivil and CivilFromDays do
 * the calendar arithmetic in whole days, and ValidFields guards the way from fields to seconds,
 * where refused fields count as 0.
 */
#include "DateTime.h"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace Orvex
{
	namespace
	{
		constexpr int64_t SecondsPerDay = 86400;
		// 1970-01-01 in 100 ns units since 1601-01-01.
		constexpr int64_t EpochFileTime = 116444736000000000LL;
		constexpr int64_t FileTimePerSecond = 10000000;
		constexpr int32_t FirstYear = 1601;
		constexpr int32_t LastYear = 30827;
		// File times are signed 64-bit values: 1601-01-01 up to 30828-09-14.
		constexpr int64_t FirstTimestamp = -EpochFileTime / FileTimePerSecond;
		constexpr int64_t LastTimestamp = (INT64_MAX - EpochFileTime) / FileTimePerSecond;

		bool IsLeap(int64_t year)
		{
			return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
		}

		int32_t DaysInMonth(int64_t year, int32_t month)
		{
			static const int32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
			// Month must be 1 to 12, since it indexes the table; ValidFields checks it first.
			return month == 2 && IsLeap(year) ? 29 : days[month - 1];
		}

		// Days since 1970-01-01 of a proleptic Gregorian date.
		int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
		{
			// Years run from March here, so a leap day comes last: January 2000 counts in 1999,
			// while 2000-03-01 has era 5 and doe 0, giving 5 * 146097 - 719468 = 11017.
			year -= month <= 2;
			const int64_t era = (year >= 0 ? year : year - 399) / 400;
			const int64_t yoe = year - era * 400;
			const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
			const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
			return era * 146097 + doe - 719468;
		}

		void CivilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day)
		{
			days += 719468;
			const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
			const int64_t doe = days - era * 146097;
			// Takes out the leap days before dividing. On an era's last day, 146096, this is
			// (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would reach 400.
			const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
			const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
			const int64_t mp = (5 * doy + 2) / 153;
			day = int32_t(doy - (153 * mp + 2) / 5 + 1);
			month = int32_t(mp < 10 ? mp + 3 : mp - 9);
			// For 1970-01-01 mp is 10, so the month is 1 and the year goes from 1969 to 1970.
			year = yoe + era * 400 + (month <= 2);
		}

		bool ValidFields(const DateTime& value)
		{
			if (value.year < FirstYear || value.year > LastYear) return false;
			if (value.month < 1 || value.month > 12) return false;
			if (value.day < 1 || value.day > DaysInMonth(value.year, value.month)) return false;
			return value.hour >= 0 && value.hour < 24 && value.minute >= 0 && value.minute < 60 && value.second >= 0 && value.second < 60;
		}
	}

	DateTime::DateTime(int64_t timestamp)
	{
		// A timestamp out of range leaves the members at their defaults.
		if (timestamp < FirstTimestamp || timestamp > LastTimestamp) return;
		// Floor division, so moments before 1970 fall into the day they belong to.
		int64_t days = timestamp / SecondsPerDay;
		int64_t rest = timestamp % SecondsPerDay;
		// Timestamp -1 gives day 0 and rest -1, corrected to day -1 and 86399: 1969-12-31
		// 23:59:59.
		if (rest < 0)
		{
			rest += SecondsPerDay;
			--days;
		}
		int64_t fullyear = 0;
		CivilFromDays(days, fullyear, month, day);
		year = int32_t(fullyear);
		hour = int32_t(rest / 3600);
		minute = int32_t(rest / 60 % 60);
		second = int32_t(rest % 60);
	}

	DateTime::DateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
	{
		// Refused fields give timestamp 0, so 30 February becomes 1970-01-01 00:00:00 and does not
		// roll over into March.
		DateTime fields;
		fields.year = year;
		fields.month = month;
		fields.day = day;
		fields.hour = hour;
		fields.minute = minute;
		fields.second = second;
		*this = DateTime(fields.GetTimestamp());
	}

	int64_t DateTime::GetTimestamp() const
	{
		if (!ValidFields(*this)) return 0;
		return DaysFromCivil(year, month, day) * SecondsPerDay + hour * 3600 + minute * 60 + second;
	}

	// Two values with refused fields are equal, both having timestamp 0.
	bool DateTime::operator==(const DateTime& other) const
	{
		return GetTimestamp() == other.GetTimestamp();
	}

	bool DateTime::operator!=(const DateTime& other) const
	{
		return GetTimestamp() != other.GetTimestamp();
	}

	bool DateTime::operator<(const DateTime& other) const
	{
		return GetTimestamp() < other.GetTimestamp();
	}

	bool DateTime::operator<=(const DateTime& other) const
	{
		return GetTimestamp() <= other.GetTimestamp();
	}

	bool DateTime::operator>(const DateTime& other) const
	{
		return GetTimestamp() > other.GetTimestamp();
	}

	bool DateTime::operator>=(const DateTime& other) const
	{
		return GetTimestamp() >= other.GetTimestamp();
	}

	DateTime CurrentDateTime()
	{
		const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
		return DateTime(int64_t(now.time_since_epoch().count()));
	}

	DateTime LocalToUTC(const DateTime& local)
	{
		if (!ValidFields(local)) return DateTime();
		std::tm fields{};
		fields.tm_year = local.year - 1900;
		fields.tm_mon = local.month - 1;
		fields.tm_mday = local.day;
		fields.tm_hour = local.hour;
		fields.tm_min = local.minute;
		fields.tm_sec = local.second;
		// Lets the library decide whether daylight saving applies at that local time.
		fields.tm_isdst = -1;
		// A successful conversion fills in the weekday; -1 alone is also a valid moment.
		fields.tm_wday = -1;
		const std::time_t moment = std::mktime(&fields);
		if (moment == std::time_t(-1) && fields.tm_wday == -1) return DateTime();
		return DateTime(int64_t(moment));
	}

	int64_t FileTimeToTimestamp(uint64_t filetime)
	{
		// Unsigned on the way, so file times past 2^63 do not wrap.
		const uint64_t epoch = uint64_t(EpochFileTime);
		if (filetime >= epoch) return int64_t((filetime - epoch) / uint64_t(FileTimePerSecond));
		// Both branches cut toward 1970: one unit before the epoch gives 0, as does one unit
		// after.
		return -int64_t((epoch - filetime) / uint64_t(FileTimePerSecond));
	}
}
