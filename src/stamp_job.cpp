// The stamp job: reading a stamp of any shape, doing the job to its time, writing it back in its own shape.
//
// The shift and the map are exact integer arithmetic on whole units of
// the stamp's precision. The rate conversion takes the classic steps
// (the same doubles, the same order, the same decimal writer), so that a
// stamp gets the same text whichever form of call retimes it.
#include "stamp_job.h"

#include <cstring>
#include <limits>

#include "ascii.h"
#include "conversion_arithmetic.h"
#include "decimal.h"
#include "timing_line.h"

namespace {

constexpr std::int64_t kTenTo[] = {1, 10, 100, 1000};
// 10^9 hours: the first time whose hours need a tenth digit, in seconds.
constexpr std::int64_t kTenDigitHours = 1000000000;

// A signed 128-bit value as a sign and a magnitude: the map's products
// reach 2^104 (two differences of times below 2^52 ms).
struct Wide {
	bool negative;
	u128 magnitude;
};

std::uint64_t magnitude_of(std::int64_t value)
{
	auto bits = static_cast<std::uint64_t>(value);
	return value < 0 ? ~bits + 1 : bits;
}

Wide product(std::int64_t a, std::int64_t b)
{
	Wide result;
	result.magnitude = u128(magnitude_of(a)) * u128(magnitude_of(b));
	result.negative = (a < 0) != (b < 0) && result.magnitude != u128(0);
	return result;
}

Wide sum(Wide a, Wide b)
{
	if (a.negative == b.negative)
		return {a.negative, a.magnitude + b.magnitude};
	if (a.magnitude >= b.magnitude)
		return {a.negative && a.magnitude != b.magnitude, a.magnitude - b.magnitude};
	return {b.negative, b.magnitude - a.magnitude};
}

// `value` ÷ `divisor` (above 0) rounded to a whole number, a half to the
// even neighbour; a result that rounds to zero is zero, not below it.
Wide divide_half_even(Wide value, std::uint64_t divisor)
{
	u128 quotient = value.magnitude / u128(divisor);
	u128 remainder = value.magnitude % u128(divisor);
	u128 twice = remainder + remainder;
	if (twice > u128(divisor) || (twice == u128(divisor) && (static_cast<std::uint64_t>(quotient) & 1) != 0))
		quotient = quotient + u128(1);
	return {value.negative && quotient != u128(0), quotient};
}

// `ms` in units of 10^-digits s, a half away from zero.
std::int64_t round_to_units(std::int64_t ms, int fraction_digits)
{
	std::int64_t unit = kTenTo[3 - fraction_digits];
	std::int64_t whole = ms / unit;
	std::int64_t rest = ms % unit;
	if (2 * (rest < 0 ? -rest : rest) >= unit)
		whole += ms < 0 ? -1 : 1;
	return whole;
}

// The map's new time for `units` of the stamp's precision: exact, then
// rounded to that precision, ties to even. Returns false below zero.
bool mapped_units(std::int64_t units, int fraction_digits, const StampJob *job, std::int64_t *result)
{
	std::int64_t scale = kTenTo[3 - fraction_digits];
	std::int64_t old_span = job->old2_ms - job->old1_ms;
	std::int64_t new_span = job->new2_ms - job->new1_ms;
	// new1 + (t - old1) × new_span ÷ old_span, over one denominator.
	Wide numerator = sum(product(job->new1_ms, old_span), product(units * scale - job->old1_ms, new_span));
	if (old_span < 0)
		numerator.negative = !numerator.negative && numerator.magnitude != u128(0);
	Wide rounded = divide_half_even(numerator, magnitude_of(old_span) * static_cast<std::uint64_t>(scale));
	if (rounded.negative)
		return false;
	// Past what any stamp can hold, and so too big to write anyway.
	if (rounded.magnitude >= u128(static_cast<std::uint64_t>(kTenDigitHours) * 3600 * 1000))
		return false;
	*result = static_cast<std::int64_t>(static_cast<std::uint64_t>(rounded.magnitude));
	return true;
}

int digit_count(std::int64_t value)
{
	int count = 1;
	while (value >= 10 && count < 20) {
		value /= 10;
		count++;
	}
	return count;
}

void write_digits(std::int64_t value, int width, char *out)
{
	for (int i = width - 1; i >= 0; i--) {
		out[i] = static_cast<char>('0' + value % 10);
		value /= 10;
	}
}

// Writes 0 to 99 as two digits.
void write_two_digits(unsigned value, char *out)
{
	std::memcpy(out, kTwoDigits.text[value], 2);
}

// Writes the fields as they stand (minutes and seconds below 100, so the
// seconds' units below 100 000). The hours take at least `hour_digits`
// places, none when that is 0 and there are no hours. Returns the
// length, or 0 past 9 hour digits.
std::size_t write_fields(std::int64_t hours, int minutes, std::int64_t second_units, int hour_digits,
			 int fraction_digits, char separator, char *out)
{
	int width = hours < 10 ? (hours == 0 && hour_digits == 0 ? 0 : 1) : digit_count(hours);
	if (width < hour_digits)
		width = hour_digits;
	if (width > kMaxHourDigits)
		return 0;
	std::size_t at = 0;
	if (width == 1) {
		out[0] = static_cast<char>('0' + hours); // the usual hours of ASS and SBV
		out[1] = ':';
		at = 2;
	} else if (width > 0) {
		write_digits(hours, width, out);
		at = static_cast<std::size_t>(width);
		out[at++] = ':';
	}
	write_two_digits(static_cast<unsigned>(minutes), out + at);
	out[at + 2] = ':';
	// Each precision by its own constant divisor, which the compiler
	// turns into a multiplication.
	auto units = static_cast<unsigned>(second_units);
	char *fraction = out + at + 6;
	if (fraction_digits == 1) {
		write_two_digits(units / 10, out + at + 3);
		fraction[0] = static_cast<char>('0' + units % 10);
	} else if (fraction_digits == 2) {
		write_two_digits(units / 100, out + at + 3);
		write_two_digits(units % 100, fraction);
	} else {
		write_two_digits(units / 1000, out + at + 3);
		fraction[0] = static_cast<char>('0' + units % 1000 / 100);
		write_two_digits(units % 100, fraction + 1);
	}
	out[at + 5] = separator;
	return at + 6 + static_cast<std::size_t>(fraction_digits);
}

// The fields of a new time as the classic steps write them: the hours
// by "%.0f", the minutes by "%02.0f", the seconds by "%0*.*f" at the
// stamp's precision, each read back. False where a text is not a number
// of its field's shape, or the hours need more than `most_hour_digits`.
bool fields_by_steps(const Clock *clock_in, int digits, int most_hour_digits, std::int64_t *hours, int *minutes,
		     std::int64_t *second_units)
{
	const Clock &clock = *clock_in;
	char text[16];
	std::size_t length = format_fixed(clock.hours, 1, 0, text, sizeof text);
	if (length > static_cast<std::size_t>(most_hour_digits))
		return false;
	std::int64_t h = 0;
	for (std::size_t i = 0; i < length; i++) {
		if (!is_digit(text[i]))
			return false;
		h = h * 10 + (text[i] - '0');
	}
	int m = two_digit_field(clock.minutes);
	if (m < 0)
		return false;
	auto width = static_cast<std::size_t>(3 + digits);
	if (format_fixed(clock.seconds, 3 + digits, digits, text, sizeof text) != width || !is_digit(text[0]) ||
	    !is_digit(text[1]) || text[2] != '.')
		return false;
	std::int64_t units = 0;
	for (std::size_t i = 0; i < width; i++) {
		if (i == 2)
			continue;
		if (!is_digit(text[i]))
			return false;
		units = units * 10 + (text[i] - '0');
	}
	*hours = h;
	*minutes = m;
	*second_units = units;
	return true;
}


// A stamp's time as the classic steps read it: "SS.f…" read as a
// decimal, then the hours and minutes added.
double stamp_time(const Stamp *stamp)
{
	char seconds_text[8];
	write_digits(stamp->seconds, 2, seconds_text);
	seconds_text[2] = '.';
	write_digits(stamp->fraction, stamp->fraction_digits, seconds_text + 3);
	seconds_text[3 + stamp->fraction_digits] = '\0';
	return time_of_fields(static_cast<std::int32_t>(stamp->hours), stamp->minutes, seconds_text);
}

// The seconds are rounded after the hours and minutes were taken off, so
// a remainder just below 60 can come out as 60: carried, as a clock would.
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

// The fields of a new time at `digits` of precision. Returns false where
// the classic call leaves a stamp alone (no number, below zero) or where
// the hours need more than `most_hour_digits` digits.
bool clock_fields(const Clock *clock, int digits, int most_hour_digits, std::int64_t *hours, int *minutes,
		  std::int64_t *second_units)
{
	if (!(clock->time >= 0.0) || !(clock->time <= std::numeric_limits<double>::max()))
		return false;
	if (!fields_by_steps(clock, digits, most_hour_digits, hours, minutes, second_units))
		return false;
	carry_full_minute(kTenTo[digits], hours, minutes, second_units);
	return true;
}

// The hour digits a new stamp is written with: the old count, or for a
// stamp without hours that gains them where needed (-2), two at an hour.
int hour_width(int hour_digits, std::int64_t hours)
{
	return hour_digits < 0 ? (hours > 0 ? 2 : 0) : hour_digits;
}

// Writes the converted fields in the stamp's shape, as the classic
// steps left them: a carry never re-splits.
bool write_converted(const Stamp *stamp, int hour_digits, std::int64_t hours, int minutes, std::int64_t second_units,
		     NewStamp *out)
{
	int digits = stamp->fraction_digits;
	out->after = (hours * 3600 + minutes * 60) * kTenTo[digits] + second_units;
	out->length = write_fields(hours, minutes, second_units, hour_width(hour_digits, hours), digits,
				   stamp->separator, out->text);
	return out->length != 0;
}

} // namespace

void set_rates(StampJob *job, double source_rate, double target_rate)
{
	job->convert_rates = true;
	job->source_rate = source_rate;
	job->target_rate = target_rate;
	job->reciprocal = 1.0 / target_rate;
}

std::int64_t stamp_units(const Stamp *stamp)
{
	std::int64_t seconds = stamp->hours * 3600 + stamp->minutes * 60 + stamp->seconds;
	return seconds * kTenTo[stamp->fraction_digits] + stamp->fraction;
}

void read_stamp(const char *text, std::size_t length, Stamp *stamp)
{
	// From the end: F…, the separator, SS, ':', MM, then ':' and the
	// hours. The pattern was matched, so the fraction is the 1 to 3
	// digits after the last non-digit, and the rest stands at fixed
	// places before it.
	std::size_t separator = length - 2;
	if (is_digit(text[separator])) {
		separator--;
		if (is_digit(text[separator]))
			separator--;
	}
	stamp->separator = text[separator];
	stamp->fraction_digits = static_cast<int>(length - separator - 1);
	int fraction = text[separator + 1] - '0';
	for (std::size_t i = separator + 2; i < length; i++)
		fraction = fraction * 10 + (text[i] - '0');
	stamp->fraction = fraction;
	stamp->seconds = (text[separator - 2] - '0') * 10 + (text[separator - 1] - '0');
	stamp->minutes = (text[separator - 5] - '0') * 10 + (text[separator - 4] - '0');
	stamp->hour_digits = separator >= 7 ? static_cast<int>(separator - 6) : 0;
	std::int64_t hours = 0;
	for (int i = 0; i < stamp->hour_digits; i++)
		hours = hours * 10 + (text[i] - '0');
	stamp->hours = hours;
}

std::size_t write_stamp_units(std::int64_t units, int hour_digits, int fraction_digits, char separator, char *out)
{
	std::int64_t per_second = kTenTo[fraction_digits];
	std::int64_t seconds = units / per_second;
	std::int64_t hours = seconds / 3600;
	auto minutes = static_cast<int>(seconds / 60 % 60);
	std::int64_t second_units = units - (seconds - seconds % 60) * per_second;
	return write_fields(hours, minutes, second_units, hour_digits, fraction_digits, separator, out);
}

namespace {

// The rate conversion in a few operations, for `count` stamps (1 or 2, a
// line's) a step at a time for all, so that the machine runs their
// chains of operations at once. They are the operations of the steps in
// their order, with three shortcuts that give the same fields where the
// time is of the usual kind:
// - "SS.f…" read as a decimal is the double nearest (SS·10^p + f) ÷ 10^p,
//   which one division of those exact integers gives (no such quotient
//   lies halfway between two doubles);
// - each whole part is taken by a conversion to an integer, which for a
//   value from 0 up to 2^63 is the whole part integral_part gives, and
//   whole hours and minutes are written as they stand (below 10^9 and
//   100);
// - the seconds × 10^digits (below 10^5, so within 2^-36 of the exact
//   product) are rounded to a whole number when their fraction is not
//   within 10^-9 of a half. "%0*.*f" first cuts the seconds to 17
//   significant digits (within 10^-15 of them) and then rounds that half
//   up: away from a half both give the same whole number.
// usual[i] is false for any other time (below zero, once the hours are
// taken off too, or past 10^9 hours); its fields are then the steps'.
void quick_stamps(const Stamp *stamps, std::size_t count, const StampJob *job, bool *usual, std::int64_t *hours,
		  int *minutes, std::int64_t *second_units)
{
	double time[2];
	for (std::size_t i = 0; i < count; i++) {
		std::int64_t per_second = kTenTo[stamps[i].fraction_digits];
		double seconds = static_cast<double>(stamps[i].seconds * per_second + stamps[i].fraction) /
				 static_cast<double>(per_second);
		time[i] = time_of_seconds(static_cast<std::int32_t>(stamps[i].hours), stamps[i].minutes, seconds);
		time[i] = time[i] * job->reciprocal;
		time[i] = time[i] * job->source_rate;
	}
	for (std::size_t i = 0; i < count; i++) {
		// Below 10^9 hours, and so far inside an int64 (NaN fails too).
		constexpr double kLastTime = 3.6e12;
		bool in_range = time[i] >= 0.0 && time[i] < kLastTime;
		double t = in_range ? time[i] : 0.0;
		std::int64_t whole_hours = static_cast<std::int64_t>(t * kHoursPerSecond);
		double rest = t - static_cast<double>(whole_hours) * 3600.0;
		double minutes_part = rest * kMinutesPerSecond;
		std::int64_t whole_minutes = static_cast<std::int64_t>(minutes_part);
		double seconds = rest - static_cast<double>(whole_minutes) * 60.0;
		std::int64_t per_second = kTenTo[stamps[i].fraction_digits];
		double scaled = seconds * static_cast<double>(per_second);
		std::int64_t units = static_cast<std::int64_t>(scaled);
		double fraction = scaled - static_cast<double>(units);
		constexpr double kHalfMargin = 1.0e-9;
		usual[i] = in_range && whole_hours < 1000000000 && rest >= 0.0 && whole_minutes < 100 && seconds >= 0.0 &&
			   seconds < 100.0 && !(fraction > 0.5 - kHalfMargin && fraction < 0.5 + kHalfMargin);
		hours[i] = whole_hours;
		minutes[i] = static_cast<int>(whole_minutes);
		second_units[i] = units + (fraction > 0.5 ? 1 : 0);
		carry_full_minute(per_second, &hours[i], &minutes[i], &second_units[i]);
	}
}

// A stamp without hours that gains them where needed: -2.
int hour_digits_of(const Stamp *stamp, bool hours_when_needed)
{
	return stamp->hour_digits == 0 && hours_when_needed ? -2 : stamp->hour_digits;
}

bool retime(const Stamp *stamp, const StampJob *job, bool hours_when_needed, bool quickly, NewStamp *out)
{
	int digits = stamp->fraction_digits;
	int hour_digits = hour_digits_of(stamp, hours_when_needed);
	out->before = stamp_units(stamp);
	std::int64_t units = out->before;
	if (job->convert_rates) {
		bool usual = false;
		std::int64_t hours;
		int minutes;
		std::int64_t second_units;
		if (quickly)
			quick_stamps(stamp, 1, job, &usual, &hours, &minutes, &second_units);
		if (!usual) {
			// The limit is on the time written: a shift may yet bring a
			// converted time back below it, but from 10^10 hours on no
			// shift can (it is less than 10^9 hours), and below that the
			// time fits an int64 in units of any precision.
			Clock clock = split_time(stamp_time(stamp), job->reciprocal, job->source_rate);
			if (!clock_fields(&clock, digits, job->shift ? kMaxHourDigits + 1 : kMaxHourDigits, &hours,
					  &minutes, &second_units))
				return false;
		}
		if (!job->shift)
			return write_converted(stamp, hour_digits, hours, minutes, second_units, out);
		units = (hours * 3600 + minutes * 60) * kTenTo[digits] + second_units;
	}
	if (job->shift)
		units += round_to_units(job->shift_ms, digits);
	if (job->map && !mapped_units(units, digits, job, &units))
		return false;
	if (units < 0)
		return false;
	out->after = units;
	out->length = write_stamp_units(units, hour_width(hour_digits, units / kTenTo[digits] / 3600), digits,
					stamp->separator, out->text);
	return out->length != 0;
}

} // namespace

bool retime_stamp(const Stamp *stamp, const StampJob *job, bool hours_when_needed, NewStamp *out)
{
	return retime(stamp, job, hours_when_needed, true, out);
}

bool retime_stamp_by_steps(const Stamp *stamp, const StampJob *job, bool hours_when_needed, NewStamp *out)
{
	return retime(stamp, job, hours_when_needed, false, out);
}

bool retime_stamp_pair(const Stamp *stamps, const StampJob *job, bool hours_when_needed, NewStamp *out)
{
	bool usual[2] = {false, false};
	std::int64_t hours[2];
	int minutes[2];
	std::int64_t second_units[2];
	bool both_quickly = job->convert_rates && !job->shift;
	if (both_quickly)
		quick_stamps(stamps, 2, job, usual, hours, minutes, second_units);
	bool written = true;
	for (int i = 0; i < 2; i++) {
		bool done;
		if (usual[i]) {
			out[i].before = stamp_units(&stamps[i]);
			done = write_converted(&stamps[i], hour_digits_of(&stamps[i], hours_when_needed), hours[i],
					       minutes[i], second_units[i], &out[i]);
		} else {
			// A stamp the pair's short path declined goes by the steps.
			done = retime(&stamps[i], job, hours_when_needed, !both_quickly, &out[i]);
		}
		if (!done)
			written = false;
	}
	return written;
}

std::size_t write_whole_number(std::int64_t value, char *out)
{
	char reversed[kMaxWholeNumberLength];
	std::size_t length = 0;
	std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
	do {
		reversed[length++] = static_cast<char>('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude != 0);
	if (value < 0)
		reversed[length++] = '-';
	for (std::size_t i = 0; i < length; i++)
		out[i] = reversed[length - 1 - i];
	return length;
}

std::int64_t scale_duration(const StampJob *job, std::int64_t value)
{
	if (job->map) {
		std::int64_t old_span = job->old2_ms - job->old1_ms;
		Wide product_value = product(value, job->new2_ms - job->new1_ms);
		if (old_span < 0)
			product_value.negative = !product_value.negative && product_value.magnitude != u128(0);
		Wide rounded = divide_half_even(product_value, magnitude_of(old_span));
		auto magnitude = static_cast<std::int64_t>(static_cast<std::uint64_t>(rounded.magnitude));
		return rounded.negative ? -magnitude : magnitude;
	}
	if (!job->convert_rates)
		return value;
	double factor = job->source_rate / job->target_rate;
	double scaled = static_cast<double>(value) * factor;
	double fraction;
	double whole = integral_part(scaled, &fraction);
	// Beyond what a tag can hold (or not a number): left to the caller's
	// check, as the value itself.
	if (!(whole < 9.0e15 && whole > -9.0e15))
		return value;
	auto result = static_cast<std::int64_t>(whole);
	if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0))
		result++;
	else if (fraction < -0.5 || (fraction == -0.5 && result % 2 != 0))
		result--;
	return result;
}

namespace {

// Reads 1 to `most` digits at `*text`; false when there are none or more.
bool read_field(const char **text, int most, std::int64_t *value)
{
	int count = 0;
	*value = 0;
	while (is_digit(**text)) {
		if (++count > most)
			return false;
		*value = *value * 10 + (**text - '0');
		(*text)++;
	}
	return count > 0;
}

// Reads ":" and exactly two digits below 60.
bool read_sexagesimal(const char **text, std::int64_t *value)
{
	const char *p = *text;
	if (p[0] != ':' || !is_digit(p[1]) || !is_digit(p[2]) || is_digit(p[3]))
		return false;
	*value = (p[1] - '0') * 10 + (p[2] - '0');
	*text = p + 3;
	return *value < 60;
}

} // namespace

bool read_duration(const char *text, bool signed_allowed, std::int64_t *ms)
{
	bool negative = false;
	if (signed_allowed && (*text == '+' || *text == '-')) {
		negative = *text == '-';
		text++;
	}
	std::int64_t seconds;
	if (!read_field(&text, 9, &seconds))
		return false;
	for (int later = 0; later < 2 && *text == ':'; later++) {
		std::int64_t field;
		if (!read_sexagesimal(&text, &field))
			return false;
		seconds = seconds * 60 + field;
	}
	std::int64_t thousandths = 0;
	if (*text == '.' || *text == ',') {
		text++;
		std::int64_t fraction;
		const char *digits = text;
		if (!read_field(&text, 3, &fraction))
			return false;
		thousandths = fraction * kTenTo[3 - (text - digits)];
	}
	if (*text != '\0')
		return false;
	*ms = seconds * 1000 + thousandths;
	if (negative)
		*ms = -*ms;
	return true;
}
