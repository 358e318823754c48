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

} // namespace srtretime
