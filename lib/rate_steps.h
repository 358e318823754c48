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
inline void carry_full_minute(std::int64_t per_second, std::int64_t *hours, int *minutes, std::int64_t *second_units)
{
	if (*second_units != 60 * per_second) [[likely]]
		return;
	*second_units = 0;
	if (++*minutes == 60) {
		*minutes = 0;
		++*hours;
	}
}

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
// within 10^-9 of a half) is not sure:
// - "SS.f…" read as a decimal is the double nearest (SS·10^p + f) ÷ 10^p,
//   which one division of those exact integers gives (no such quotient
//   lies halfway between two doubles);
// - each whole part is taken by a conversion to an integer, which for a
//   value from 0 up to 2^31 is the whole part integral_part gives, and
//   whole hours and minutes are written as they stand (below 10^9 and
//   100);
// - the seconds × 10^digits (below 10^5, so within 2^-36 of the exact
//   product) are rounded to a whole number when their fraction is not
//   within 10^-9 of a half. "%0*.*f" first cuts the seconds to 17
//   significant digits (within 10^-15 of them) and then rounds that half
//   up: away from a half both give the same whole number.
// Inline: called for every timing line, its results stay in registers.
inline constexpr std::int32_t kPerSecond[] = {1, 10, 100, 1000};

#if defined(__GNUC__) // GCC and clang: vector types of two doubles
// The two stamps side by side: an operation on a pair rounds each of
// them exactly as the same operation on a single double would, and the
// two chains run as one.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));
using PairInts = std::int32_t __attribute__((vector_size(8)));

[[gnu::always_inline]] inline void quick_rates(const StampFields stamps[2], double reciprocal, double source_rate,
					      RateFields out[2])
{
	const StampFields &a = stamps[0];
	const StampFields &b = stamps[1];
	PairInts per_second = {kPerSecond[a.fraction_digits], kPerSecond[b.fraction_digits]};
	PairInts whole_seconds = {a.seconds, b.seconds};
	whole_seconds = whole_seconds * per_second + PairInts{a.fraction, b.fraction};
	Pair divisor = __builtin_convertvector(per_second, Pair);
	Pair time = __builtin_convertvector(whole_seconds, Pair) / divisor;
	// time_of_seconds: the hours × 3600 exact as doubles (below 2^42).
	time = time + Pair{static_cast<double>(a.hours), static_cast<double>(b.hours)} * 3600.0;
	time = time + __builtin_convertvector(PairInts{a.minutes, b.minutes} * 60, Pair);
	time = time * reciprocal;
	time = time * source_rate;

	// Below 10^9 hours (never negative, and NaN fails too); any other
	// time becomes 0, which keeps every value below far inside the range
	// of an int32, so that each conversion is defined.
	constexpr double kLastTime = 3.6e12;
	PairMask sure = (time >= 0.0) & (time < kLastTime);
	time = (Pair)((PairMask)time & sure);
	PairInts hours = __builtin_convertvector(time * kHoursPerSecond, PairInts);
	Pair rest = time - __builtin_convertvector(hours, Pair) * 3600.0;
	PairInts minutes = __builtin_convertvector(rest * kMinutesPerSecond, PairInts);
	Pair seconds = rest - __builtin_convertvector(minutes, Pair) * 60.0;
	Pair scaled = seconds * divisor;
	PairInts units = __builtin_convertvector(scaled, PairInts);
	Pair fraction = scaled - __builtin_convertvector(units, Pair);
	constexpr double kHalfMargin = 1.0e-9;
	sure &= __builtin_convertvector((hours < 1000000000) & (minutes < 100), PairMask);
	sure &= (rest >= 0.0) & (seconds >= 0.0) & (seconds < 100.0) &
		((fraction < 0.5 - kHalfMargin) | (fraction > 0.5 + kHalfMargin));
	PairInts rounded = units - __builtin_convertvector(fraction > 0.5, PairInts); // a true lane is -1
	for (int i = 0; i < 2; i++) {
		out[i] = RateFields{sure[i] != 0, hours[i], minutes[i], rounded[i]};
		carry_full_minute(per_second[i], &out[i].hours, &out[i].minutes, &out[i].second_units);
	}
}
#else
// Without vector types the short path is never sure, and every stamp
// takes the general steps, which give the same fields.
inline void quick_rates(const StampFields *, double, double, RateFields out[2])
{
	out[0] = RateFields{};
	out[1] = RateFields{};
}
#endif

} // namespace srtretime
