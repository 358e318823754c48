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
#include "rate_steps.h"

namespace srtretime {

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
	// (t × p + offset) ÷ q with t in ms, over the stamp's unit: the
	// products stay below 2^115 (t below 2^52, p at most 2^32; the offset
	// at most 2^52 × 2^32 twice).
	Wide numerator = sum(product(units * scale, job->map_p), {job->map_offset_negative, job->map_offset});
	Wide rounded = divide_half_even(numerator, static_cast<std::uint64_t>(job->map_q) * static_cast<std::uint64_t>(scale));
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
	if (length > static_cast<std::size_t>(most_hour_digits) || digit_run(text, length) != length)
		return false;
	std::int64_t h = digits_value(text, length);
	int m = two_digit_field(clock.minutes);
	if (m < 0)
		return false;
	auto width = static_cast<std::size_t>(3 + digits);
	if (format_fixed(clock.seconds, 3 + digits, digits, text, sizeof text) != width || digit_run(text, 2) != 2 ||
	    text[2] != '.' || digit_run(text + 3, width - 3) != width - 3)
		return false;
	std::int64_t units = digits_value(text, 2) * kTenTo[digits] + digits_value(text + 3, width - 3);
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

void set_map(StampJob *job, std::int64_t old1_ms, std::int64_t new1_ms, std::int64_t old2_ms, std::int64_t new2_ms)
{
	// The slope over a positive denominator; then new1 + (t - old1) × p ÷ q
	// = (t × p + new1 × q - old1 × p) ÷ q.
	std::int64_t p = new2_ms - new1_ms;
	std::int64_t q = old2_ms - old1_ms;
	if (q < 0) {
		p = -p;
		q = -q;
	}
	Wide old_part = product(old1_ms, p);
	old_part.negative = !old_part.negative && old_part.magnitude != u128(0);
	Wide offset = sum(product(new1_ms, q), old_part);
	job->map = true;
	job->map_p = p;
	job->map_q = q;
	job->map_offset_negative = offset.negative;
	job->map_offset = offset.magnitude;
	job->segments = nullptr;
	job->segment_count = 0;
	job->segment = 0;
}

void set_segments(StampJob *job, std::int64_t p, std::int64_t q, const srtretime_segment *segments,
		  std::size_t count)
{
	job->map = true;
	job->map_p = p;
	job->map_q = q;
	job->segments = segments;
	job->segment_count = count;
	job->segment = 0;
	select_segment(job, 0);
}

void select_segment(StampJob *job, std::int64_t cue)
{
	if (job->segment_count == 0)
		return;
	while (job->segment + 1 < job->segment_count && job->segments[job->segment + 1].first_cue <= cue)
		job->segment++;
	Wide offset = product(job->segments[job->segment].offset_ms, job->map_q);
	job->map_offset_negative = offset.negative;
	job->map_offset = offset.magnitude;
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
	stamp->fraction = static_cast<int>(digits_value(text + separator + 1, length - separator - 1));
	stamp->seconds = static_cast<int>(digits_value(text + separator - 2, 2));
	stamp->minutes = static_cast<int>(digits_value(text + separator - 5, 2));
	stamp->hour_digits = separator >= 7 ? static_cast<int>(separator - 6) : 0;
	stamp->hours = digits_value(text, static_cast<std::size_t>(stamp->hour_digits));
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

// The fields the rate steps' short path reads from a stamp.
StampFields fields_of(const Stamp *stamp)
{
	return StampFields{static_cast<std::int32_t>(stamp->hours), stamp->minutes, stamp->seconds, stamp->fraction,
			   stamp->fraction_digits};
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
		RateFields quick[2] = {};
		if (quickly) {
			StampFields fields[2] = {fields_of(stamp), fields_of(stamp)};
			quick_rates(fields, job->reciprocal, job->source_rate, quick);
		}
		std::int64_t hours = quick[0].hours;
		int minutes = quick[0].minutes;
		std::int64_t second_units = quick[0].second_units;
		if (!quick[0].sure) {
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
	RateFields quick[2] = {};
	bool both_quickly = job->convert_rates && !job->shift;
	if (both_quickly) {
		StampFields fields[2] = {fields_of(&stamps[0]), fields_of(&stamps[1])};
		quick_rates(fields, job->reciprocal, job->source_rate, quick);
	}
	bool written = true;
	for (int i = 0; i < 2; i++) {
		bool done;
		if (quick[i].sure) {
			out[i].before = stamp_units(&stamps[i]);
			done = write_converted(&stamps[i], hour_digits_of(&stamps[i], hours_when_needed), quick[i].hours,
					       quick[i].minutes, quick[i].second_units, &out[i]);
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
		Wide rounded = divide_half_even(product(value, job->map_p), static_cast<std::uint64_t>(job->map_q));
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

} // namespace srtretime
