// The job done to each stamp of any shape: a frame-rate conversion, a shift, or a two-point map, exact to the stamp's own precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_arithmetic.h"
#include "srtretime.h"

namespace srtretime {

// What is done to every stamp. Times given by the user are whole
// milliseconds.
struct StampJob {
	bool convert_rates; // t × source ÷ target, by the classic steps
	double source_rate;
	double target_rate;
	double reciprocal;  // 1 ÷ target, the steps' first factor
	bool shift;         // then add `shift_ms`, rounded to the stamp's precision
	std::int64_t shift_ms;
	// A map: new = (t × map_p + map_offset) ÷ map_q, exact, for t in ms,
	// then rounded to the stamp's precision; map_p and map_q above 0.
	bool map;
	std::int64_t map_p;
	std::int64_t map_q;
	bool map_offset_negative; // the offset numerator as a sign and a magnitude
	u128 map_offset;
	// Segments (a sync's): each from its first cue on gives map_offset its
	// own whole-ms offset × map_q. Held, not copied; none for a plain map.
	const srtretime_segment *segments;
	std::size_t segment_count;
	std::size_t segment; // the one in force
};

// Makes `job` a rate conversion from `source_rate` to `target_rate`.
void set_rates(StampJob *job, double source_rate, double target_rate);

// Makes `job` the map through (old1, new1) and (old2, new2): new1 +
// (t − old1) × (new2 − new1) ÷ (old2 − old1) over one denominator. The
// old times differ.
void set_map(StampJob *job, std::int64_t old1_ms, std::int64_t new1_ms, std::int64_t old2_ms, std::int64_t new2_ms);

// Makes `job` a segmented map: t × p ÷ q plus each segment's offset.
// 1 <= p, q <= kMaxSlopeTerm; `count` segments, the first at cue 0, each
// offset within ±kMaxSegmentOffset, so that every product fits 128 bits.
void set_segments(StampJob *job, std::int64_t p, std::int64_t q, const srtretime_segment *segments,
		  std::size_t count);
constexpr std::int64_t kMaxSlopeTerm = std::int64_t{1} << 32;
constexpr std::int64_t kMaxSegmentOffset = std::int64_t{1000000000} * 3600 * 1000; // 10^9 hours

// Puts in force the segment that cue `cue` (0-based, in file order) lies
// in; nothing for a job without segments.
void select_segment(StampJob *job, std::int64_t cue);

// The longest hours field a stamp may have, and so the longest stamp
// text: 9 hour digits, ":MM:SS", a separator and 3 fraction digits.
constexpr int kMaxHourDigits = 9;
constexpr std::size_t kMaxStampLength = 19;

// A stamp as read: its fields and its shape.
struct Stamp {
	std::int64_t hours;   // 0 when it has no hours field
	int minutes;
	int seconds;
	int fraction;         // the fraction digits as a whole number
	int hour_digits;      // 0 (no hours field) to 9
	int fraction_digits;  // 1 to 3
	char separator;       // ',' or '.'
};

// The stamp's time in units of its own precision (tenths, hundredths or
// thousandths of a second).
std::int64_t stamp_units(const Stamp *stamp);

// Reads a stamp of the form [H…:]MM:SS<separator>F…, `length` characters
// that the caller has matched to that pattern (1 to 9 hour digits or none,
// two digits each for minutes and seconds, 1 to 3 fraction digits).
void read_stamp(const char *text, std::size_t length, Stamp *stamp);

// The result of one stamp: its new text, and its time before and after
// in units of its precision, for the report.
struct NewStamp {
	char text[kMaxStampLength + 1];
	std::size_t length;
	std::int64_t before;
	std::int64_t after;
};

// Applies `job` to `stamp` and writes the new stamp in the old one's
// shape: the same separator and fraction digits, at least as many hour
// digits (two added where a stamp without hours reaches an hour, when
// `hours_when_needed`). Returns false when the new time cannot be written:
// below zero after rounding, more than 9 hour digits, or no number at all.
//
// With source 23.976 and target 25, "00:01:00,000" becomes "00:00:57,542"
// exactly as the classic call writes it; "0:00:01.5" shifted by -2.5
// seconds cannot be written (-1.0 s).
bool retime_stamp(const Stamp *stamp, const StampJob *job, bool hours_when_needed, NewStamp *out);

// retime_stamp for the two stamps of a line, stamps[0] and stamps[1],
// into out[0] and out[1]; a rate conversion takes both at once. True
// when both could be written.
bool retime_stamp_pair(const Stamp *stamps, const StampJob *job, bool hours_when_needed, NewStamp *out);

// retime_stamp by the general steps alone (the decimal readers and
// writers for every field), never the short path a rate job takes for the
// usual time: what the short path must agree with, for the tests.
bool retime_stamp_by_steps(const Stamp *stamp, const StampJob *job, bool hours_when_needed, NewStamp *out);

// Writes `units` (at least 0) of a precision of `fraction_digits` as
// H:MM:SS.F…, the hours at least `hour_digits` wide (none when 0 and the
// time is below an hour). Returns the length, or 0 when the hours need
// more than 9 digits. `out` holds kMaxStampLength characters.
std::size_t write_stamp_units(std::int64_t units, int hour_digits, int fraction_digits, char separator,
			      char *out);

// Scales a duration given in whole units (the centiseconds of a karaoke
// tag, the milliseconds of a \t or \move time) by the factor the job's
// stamps get, rounded to a whole unit, a half to even: source ÷ target
// of the rates as read (one division, then one product), or the map's
// slope, exactly. A job of a shift alone scales nothing (factor 1).
std::int64_t scale_duration(const StampJob *job, std::int64_t value);

// The longest whole number of 64 bits in decimal: a sign and 19 digits.
constexpr std::size_t kMaxWholeNumberLength = 20;

// Writes `value` in decimal ("-12") at `out` (kMaxWholeNumberLength
// characters, no NUL) and returns its length.
std::size_t write_whole_number(std::int64_t value, char *out);

} // namespace srtretime
