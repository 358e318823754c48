// The rate conversion's steps, each in double precision in its written order: a stamp's time, t × (1 ÷ target) × source, the time split for writing; and their one short path, which says where it is sure.
#pragma once

#include <bit>
#include <cstdint>

namespace srtretime {

// A stamp's time in seconds: `seconds` ("SS.mmm", NUL-terminated, any
// count of fraction digits) read as a decimal, then hours × 3600 and
// minutes × 60 added in that order, each sum rounded.
double time_of_fields(std::int32_t hours, std::int32_t minutes, const char *seconds);

// The same sums from the seconds as a double already read.
double time_of_seconds(std::int32_t hours, std::int32_t minutes, double seconds);

// The factors that take whole hours and minutes off a time: the double
// nearest to 1/3600 (0.0002777777777777778, a hair above it) and the one
// nearest to 1/60 (0.016666666666666666, a hair below it).
inline constexpr double kHoursPerSecond = std::bit_cast<double>(std::uint64_t{0x3F323456789ABCDF});
inline constexpr double kMinutesPerSecond = std::bit_cast<double>(std::uint64_t{0x3F91111111111111});

// A new time split as it will be written: whole hours, whole minutes
// and the seconds left over.
struct Clock {
	double time;
	double hours;
	double minutes;
	double seconds;
};

// Rescales a stamp's time and splits it for writing, each operation
// rounded in this order: t = stamp time × (1 / target) × source, then
// the whole hours and minutes by multiplication with the doubles nearest
// 1/3600 and 1/60, and the seconds as what is left.
Clock split_time(double stamp_time, double reciprocal, double source_rate);

// The two-digit text "%02.0f" gives for a whole number, as its value;
// -1 for a text that is not two digits (100 or more, a minus sign, an
// infinity's or NaN's text).
int two_digit_field(double whole);

// The seconds rounded at a stamp's precision can reach a full minute
// (60.000 from 59.9996): carried into the minutes and the hours, as a
// clock would. `per_second` is 10, 100 or 1000.
void carry_full_minute(std::int64_t per_second, std::int64_t *hours, int *minutes, std::int64_t *second_units);

// A stamp's fields as read: its seconds' fraction is `fraction` in
// `fraction_digits` digits (1 to 3); hours below 10^9.
struct StampFields {
	std::int32_t hours;
	int minutes;
	int seconds;
	int fraction;
	int fraction_digits;
};

// A new time's fields as they will be written at the stamp's precision,
// a full minute carried; `sure` false where the short path cannot say
// (the general steps decide those).
struct RateFields {
	bool sure;
	std::int64_t hours;
	int minutes;
	std::int64_t second_units;
};

// The steps for a line's two stamps at once, in a few operations each, so
// that the machine runs their two chains side by side (a line of one
// stamp gives it twice). They are the steps in their order, with three
// shortcuts that give the same fields where the time is of the usual
// kind; every other time (below zero, past 10^9 hours, its last place
// within 10^-9 of a half) is not sure.
void quick_rates(const StampFields stamps[2], double reciprocal, double source_rate, RateFields out[2]);

} // namespace srtretime
