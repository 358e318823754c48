// The rate conversion's steps and their short path: the arithmetic of every rate conversion, the classic call's and the options form's, in one place.
//
// The arithmetic is IEEE double in exactly the order written, one rounding
// per operation: the build turns off FMA contraction, and each step is a
// statement of its own so that no algebra "simplifies" it. The hours and
// minutes come from multiplications by the doubles nearest 1/3600 and
// 1/60, not from divisions, and the rounding of the output depends on it.
#include "rate_steps.h"

#include <cfloat>
#include <limits>

#include "ascii.h"
#include "decimal.h"

// Each operation must round to a double on its own. Where doubles are
// evaluated in a wider format (the x87 unit of 32-bit x86), a product is
// rounded twice or not at all before the next operation, and some stamps
// come out a millisecond off or invalid: refuse to build instead. The
// build adds -msse2 -mfpmath=sse on such targets.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must be evaluated in double precision");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");

namespace srtretime {

namespace {

constexpr std::int64_t kTenTo[] = {1, 10, 100, 1000};

} // namespace

double time_of_fields(std::int32_t hours, std::int32_t minutes, const char *seconds)
{
	return time_of_seconds(hours, minutes, read_decimal(seconds));
}

double time_of_seconds(std::int32_t hours, std::int32_t minutes, double seconds)
{
	// ((s + h × 3600) + m × 60); the integer products are exact.
	double time = seconds + static_cast<double>(std::int64_t{hours} * 3600);
	time = time + static_cast<double>(std::int64_t{minutes} * 60);
	return time;
}

Clock split_time(double stamp_time, double reciprocal, double source_rate)
{
	Clock clock;
	double time = stamp_time * reciprocal;
	time = time * source_rate;
	clock.time = time;
	clock.hours = integral_part(time * kHoursPerSecond, nullptr);
	double rest = time - clock.hours * 3600.0;
	clock.minutes = integral_part(rest * kMinutesPerSecond, nullptr);
	clock.seconds = rest - clock.minutes * 60.0;
	return clock;
}

int two_digit_field(double whole)
{
	char text[16];
	if (format_fixed(whole, 2, 0, text, sizeof text) != 2 || digit_run(text, 2) != 2)
		return -1;
	return static_cast<int>(digits_value(text, 2));
}

void carry_full_minute(std::int64_t per_second, std::int64_t *hours, int *minutes, std::int64_t *second_units)
{
	if (*second_units != 60 * per_second)
		return;
	*second_units = 0;
	if (++*minutes == 60) {
		*minutes = 0;
		++*hours;
	}
}

// The shortcuts:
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
// Each loop takes one step for both stamps, which the compiler may run
// side by side.
void quick_rates(const StampFields stamps[2], double reciprocal, double source_rate, RateFields out[2])
{
	double time[2];
	double per_second[2];
	for (int i = 0; i < 2; i++) {
		per_second[i] = static_cast<double>(kTenTo[stamps[i].fraction_digits]);
		double seconds = static_cast<double>(stamps[i].seconds * kTenTo[stamps[i].fraction_digits] + stamps[i].fraction) /
				 per_second[i];
		time[i] = time_of_seconds(stamps[i].hours, stamps[i].minutes, seconds);
		time[i] = time[i] * reciprocal;
		time[i] = time[i] * source_rate;
	}
	for (int i = 0; i < 2; i++) {
		// Below 10^9 hours, so that every whole part fits an int32 (NaN
		// fails too).
		constexpr double kLastTime = 3.6e12;
		bool in_range = time[i] >= 0.0 && time[i] < kLastTime;
		double t = in_range ? time[i] : 0.0;
		auto whole_hours = static_cast<std::int32_t>(t * kHoursPerSecond);
		double rest = t - static_cast<double>(whole_hours) * 3600.0;
		double minutes_part = rest * kMinutesPerSecond;
		auto whole_minutes = static_cast<std::int32_t>(minutes_part);
		double seconds = rest - static_cast<double>(whole_minutes) * 60.0;
		double scaled = seconds * per_second[i];
		auto units = static_cast<std::int32_t>(scaled);
		double fraction = scaled - static_cast<double>(units);
		constexpr double kHalfMargin = 1.0e-9;
		out[i].sure = in_range && whole_hours < 1000000000 && rest >= 0.0 && whole_minutes < 100 && seconds >= 0.0 &&
			      seconds < 100.0 && !(fraction > 0.5 - kHalfMargin && fraction < 0.5 + kHalfMargin);
		out[i].hours = whole_hours;
		out[i].minutes = whole_minutes;
		out[i].second_units = units + (fraction > 0.5 ? 1 : 0);
		carry_full_minute(kTenTo[stamps[i].fraction_digits], &out[i].hours, &out[i].minutes, &out[i].second_units);
	}
}

} // namespace srtretime
