// The timing-line retimer: recognising a cue-timing line and rescaling its two stamps in place.
//
// The arithmetic is the rate steps' (rate_steps.h): the usual line takes
// their short path, anything else the general steps through the decimal
// conversions.
#include "timing_line.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ascii.h"
#include "decimal.h"
#include "rate_steps.h"

namespace srtretime {

namespace {

// A stamp is the 12 columns HH:MM:SS,mmm from column 0 or column 17.
constexpr std::size_t kStampLength = 12;
constexpr std::size_t kStartStamp = 0;
constexpr std::size_t kEndStamp = 17;

// The stamp's time in seconds: hours and minutes read as integers, the
// seconds "SS,mmm" read as a decimal with the comma taken as a point.
double stamp_seconds(const char *stamp)
{
	char field[7];
	std::memcpy(field, stamp, 2);
	field[2] = '\0';
	std::int32_t hours = read_integer(field);
	std::memcpy(field, stamp + 3, 2);
	field[2] = '\0';
	std::int32_t minutes = read_integer(field);
	std::memcpy(field, stamp + 6, 6);
	field[6] = '\0';
	field[2] = '.';
	return time_of_fields(hours, minutes, field);
}

// The "SS.mmm" text "%06.3f" gives for `seconds`, as milliseconds from 0
// to 99999; -1 when the text is anything else (100 s or more, a sign, no
// number).
int seconds_field(double seconds)
{
	char ss[16];
	if (format_fixed(seconds, 6, 3, ss, sizeof ss) != 6 || digit_run(ss, 2) != 2 || ss[2] != '.' ||
	    digit_run(ss + 3, 3) != 3)
		return -1;
	return static_cast<int>(digits_value(ss, 2) * 1000 + digits_value(ss + 3, 3));
}

// Writes "HH:MM:SS,mmm": hours and minutes from 0 to 99, `thousandths`
// ("SS,mmm" as a whole number) below 100000.
void write_stamp(int hours, int minutes, int thousandths, char *out)
{
	auto ms = static_cast<unsigned>(thousandths);
	unsigned fraction = ms % 1000;
	write_two_digits(static_cast<unsigned>(hours), out);
	out[2] = ':';
	write_two_digits(static_cast<unsigned>(minutes), out + 3);
	out[5] = ':';
	write_two_digits(ms / 1000, out + 6);
	out[8] = ',';
	write_two_digits(fraction / 10, out + 9);
	out[11] = static_cast<char>('0' + fraction % 10);
}

// Writes the stamp "HH:MM:SS,mmm" for `clock` into `out` (12 characters).
// Returns false when the time has no such text: negative, not finite,
// or 100 hours or more once the carry is done.
//
// The fields are formatted with format_fixed ("%02.0f" and "%06.3f"),
// since those texts define what the stamp holds, down to the rounding of
// the milliseconds; then read back as numbers, so that a seconds text of
// "60.000" can be carried into the minutes and a text that is not two
// digits (100 hours, a sign, an infinity) recognised; then written by the
// one stamp writer that the short path uses too.
[[gnu::always_inline]] inline bool stamp_text(const Clock &clock, char *out)
{
	if (!(clock.time >= 0.0) || !(clock.time <= std::numeric_limits<double>::max()))
		return false; // negative, NaN or infinite
	int h = two_digit_field(clock.hours);
	int m = two_digit_field(clock.minutes);
	int ms = seconds_field(clock.seconds);
	if (h < 0 || m < 0 || ms < 0)
		return false;
	// Seconds are rounded to milliseconds only when written, after the
	// hours and minutes were taken off, so a remainder just below 60 can
	// come out as 60.000; carry it as a clock would.
	if (ms == 60000) {
		ms = 0;
		m++;
		if (m == 60) {
			m = 0;
			h++;
		}
	}
	if (h > 99)
		return false;

	write_stamp(h, m, ms, out);
	return true;
}

// Words read from a stamp's columns 0-7 "HH:MM:SS" (digits in bytes 0, 1,
// 3, 4, 6 and 7) and from its columns 4-11 "M:SS,mmm" (the milliseconds
// in bytes 5, 6 and 7).
constexpr std::uint64_t kHeadPlaces = 0xFFFF00FFFF00FFFFu;
constexpr std::uint64_t kTailPlaces = 0xFFFFFF0000000000u;

// The fields of a stamp whose nine digit places hold digits, read a word
// at a time (little-endian only): with each digit's value in its byte
// and the other bytes cleared, v × 10 + (v >> 8) puts the value of each
// two-digit field in the byte of its first digit; no byte passes 99, so
// none carries into the next.
[[gnu::always_inline]] inline bool read_digit_fields(const char *stamp, StampFields *fields)
{
	std::uint64_t head;
	std::uint64_t tail;
	std::memcpy(&head, stamp, sizeof head);
	std::memcpy(&tail, stamp + 4, sizeof tail);
	if (!are_digits_at(head, kHeadPlaces) || !are_digits_at(tail, kTailPlaces))
		return false;
	std::uint64_t head_values = (head & kHeadPlaces) - (kDigitThrees & kHeadPlaces);
	std::uint64_t tail_values = (tail & kTailPlaces) - (kDigitThrees & kTailPlaces);
	std::uint64_t pairs = head_values * 10 + (head_values >> 8);      // HH in byte 0, MM in 3, SS in 6
	std::uint64_t tail_pairs = tail_values * 10 + (tail_values >> 8); // the first two of mmm in byte 5
	fields->hours = static_cast<std::int32_t>(pairs & 0xFF);
	fields->minutes = static_cast<int>(pairs >> 24 & 0xFF);
	fields->seconds = static_cast<int>(pairs >> 48 & 0xFF);
	fields->fraction = static_cast<int>((tail_pairs >> 40 & 0xFF) * 10 + (tail_values >> 56));
	fields->fraction_digits = 3;
	return true;
}

// The usual line, both stamps all digits, by the steps' short path; its
// new stamps written where both are sure and fit two hour digits. Returns
// false, having changed nothing, for any other line; the general path
// then decides.
[[gnu::always_inline]] inline bool retime_plain_line(char *line, double reciprocal, double source_rate)
{
	if constexpr (std::endian::native != std::endian::little)
		return false;
	StampFields stamps[2];
	if (!read_digit_fields(line + kStartStamp, &stamps[0]) || !read_digit_fields(line + kEndStamp, &stamps[1]))
		[[unlikely]]
		return false;
	RateFields out[2];
	quick_rates(stamps, reciprocal, source_rate, out);
	if (!out[0].sure || !out[1].sure || out[0].hours > 99 || out[1].hours > 99) [[unlikely]]
		return false;
	write_stamp(static_cast<int>(out[0].hours), out[0].minutes, static_cast<int>(out[0].second_units), line + kStartStamp);
	write_stamp(static_cast<int>(out[1].hours), out[1].minutes, static_cast<int>(out[1].second_units), line + kEndStamp);
	return true;
}

// Both stamps of any timing line, by the general steps: the fields read
// by the decimal readers, the new fields written by format_fixed. This is
// the reference the short path must agree with, and what decides every
// line it declines.
[[gnu::noinline]] bool retime_any_line(char *line, double reciprocal, double source_rate)
{
	double start_time = stamp_seconds(line + kStartStamp);
	double end_time = stamp_seconds(line + kEndStamp);
	Clock start = split_time(start_time, reciprocal, source_rate);
	Clock end = split_time(end_time, reciprocal, source_rate);
	char start_text[kStampLength];
	char end_text[kStampLength];
	if (!stamp_text(start, start_text) || !stamp_text(end, end_text))
		return false;
	std::memcpy(line + kStartStamp, start_text, kStampLength);
	std::memcpy(line + kEndStamp, end_text, kStampLength);
	return true;
}

} // namespace

bool is_timing_line(const char *line, std::size_t length)
{
	if (length != kTimingLineLength || line[8] != ',' || line[25] != ',' || line[13] != '-' ||
	    line[14] != '-' || line[15] != '>')
		return false;
	// No NUL among the 30 bytes, tested on four 8-byte words (the last
	// overlapping the third): a word has a zero byte exactly when
	// (w - 0x01..01) & ~w & 0x80..80 is not zero.
	constexpr std::uint64_t kOnes = 0x0101010101010101u;
	constexpr std::uint64_t kHighs = 0x8080808080808080u;
	std::uint64_t zeros = 0;
	const std::size_t words[] = {0, 8, 16, kTimingLineLength - 8};
	for (std::size_t at : words) {
		std::uint64_t word;
		std::memcpy(&word, line + at, sizeof word);
		zeros |= (word - kOnes) & ~word & kHighs;
	}
	return zeros == 0;
}

// Marked hot: from its call sites alone the compiler takes it for rarely
// run and builds it for size, with real divisions in the digit writing.
[[gnu::hot]] bool retime_line_by_reciprocal(char *line, double reciprocal, double source_rate)
{
	return retime_plain_line(line, reciprocal, source_rate) || retime_any_line(line, reciprocal, source_rate);
}

bool try_retime_line(char *line, double source_rate, double target_rate)
{
	// The reciprocal of the target rate is the same value for both stamps.
	return retime_line_by_reciprocal(line, 1.0 / target_rate, source_rate);
}

void retime_line(char *line, double source_rate, double target_rate)
{
	try_retime_line(line, source_rate, target_rate);
}

bool retime_line_by_steps(char *line, double source_rate, double target_rate)
{
	return retime_any_line(line, 1.0 / target_rate, source_rate);
}

} // namespace srtretime
