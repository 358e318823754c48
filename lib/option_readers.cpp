// Option texts read into a job's values, and the options checked as a whole: one place for every rule a text or a choice must keep.
#include "option_readers.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "ascii.h"
#include "decimal.h"
#include "stamp_job.h"

namespace srtretime {

namespace {

// These powers of ten scale a fraction of 1 to 3 digits to thousandths, indexed by 3 minus the
// digits read.
constexpr std::int64_t kTenTo[] = {1, 10, 100, 1000};
// The options of the first release, the least a caller's structure holds;
// later releases add members after them.
constexpr std::size_t kFirstOptionsSize = offsetof(srtretime_options, device) + sizeof(int);

int judge_rate(double rate)
{
	// Infinity fails here. NaN fails every comparison, so it falls to the next line and is
	// reported as not above zero.
	if (rate > std::numeric_limits<double>::max())
		return SRTRETIME_RATE_TOO_LARGE;
	return rate > 0.0 ? SRTRETIME_OPTIONS_FINE : SRTRETIME_RATE_NOT_ABOVE_ZERO;
}

// Reads 1 to `most` digits at `*text`, stopping at `end`; false when
// there are none or more.
bool read_field(const char **text, const char *end, std::size_t most, std::int64_t *value)
{
	std::size_t count = digit_run(*text, static_cast<std::size_t>(end - *text));
	// Too many digits refuse the field rather than cutting it short, so "1.2345" is no duration.
	if (count == 0 || count > most)
		return false;
	*value = digits_value(*text, count);
	*text += count;
	return true;
}

// Reads ":" and exactly two digits below 60.
bool read_sexagesimal(const char **text, const char *end, std::int64_t *value)
{
	const char *p = *text;
	// At least ':' and two more characters must remain.
	if (end - p < 3 || p[0] != ':')
		return false;
	*text = p + 1;
	// The pointer check demands exactly two digits: ":5x" reads one, leaving text at p + 2, and
	// fails. The bound refuses ":75".
	return read_field(text, end, 2, value) && *text == p + 3 && *value < 60;
}

// A duration that is exactly [text, end).
bool read_duration_span(const char *text, const char *end, bool signed_allowed, std::int64_t *ms)
{
	bool negative = false;
	if (signed_allowed && text < end && (*text == '+' || *text == '-')) {
		negative = *text == '-';
		text++;
	}
	std::int64_t seconds;
	// The leading field takes up to 9 digits, so even as hours, 999999999 * 3600000 ms stays
	// within int64_t.
	if (!read_field(&text, end, 9, &seconds))
		return false;
	// At most two ':' groups follow. "1:00:00" gives 1, then 1*60+0 = 60, then 60*60+0 = 3600
	// seconds.
	for (int later = 0; later < 2 && text < end && *text == ':'; later++) {
		std::int64_t field;
		if (!read_sexagesimal(&text, end, &field))
			return false;
		seconds = seconds * 60 + field;
	}
	std::int64_t thousandths = 0;
	if (text < end && (*text == '.' || *text == ',')) {
		text++;
		std::int64_t fraction;
		const char *digits = text;
		if (!read_field(&text, end, 3, &fraction))
			return false;
		// ".5" reads one digit: 5 * kTenTo[2] = 500 ms. ".05" reads two: 5 * 10 = 50 ms.
		thousandths = fraction * kTenTo[3 - (text - digits)];
	}
	// Anything left before `end` refuses the whole text.
	if (text != end)
		return false;
	*ms = seconds * 1000 + thousandths;
	if (negative)
		*ms = -*ms;
	return true;
}

} // namespace

int read_rate(const char *text, double *rate)
{
	double value = read_decimal(text, true);
	const char *end = end_of_decimal(text, true);
	// A fraction is how video tools write the NTSC rates; the rate is then
	// one division of its two numbers.
	if (end != text && *end == '/')
		value = value / read_decimal(end + 1, true);
	// "24000/1001" gives about 23.976. A denominator of zero yields infinity or NaN, which
	// judge_rate refuses.
	int judged = judge_rate(value);
	if (judged == SRTRETIME_OPTIONS_FINE)
		*rate = value;
	return judged;
}

int read_duration(const char *text, bool signed_allowed, std::int64_t *ms)
{
	return read_duration_span(text, text + std::strlen(text), signed_allowed, ms) ? SRTRETIME_OPTIONS_FINE
										       : SRTRETIME_NOT_A_DURATION;
}

int read_map_point(const char *text, std::int64_t *old_ms, std::int64_t *new_ms)
{
	// The text splits at the first '='. A second '=' lands in the new time, which then fails as a
	// duration.
	const char *equals = std::strchr(text, '=');
	std::int64_t old_value;
	std::int64_t new_value;
	// Neither time may carry a sign. The outputs are written only after both parse.
	if (equals == nullptr || !read_duration_span(text, equals, false, &old_value) ||
	    !read_duration_span(equals + 1, equals + 1 + std::strlen(equals + 1), false, &new_value))
		return SRTRETIME_NOT_A_MAP_POINT;
	*old_ms = old_value;
	*new_ms = new_value;
	return SRTRETIME_OPTIONS_FINE;
}

int read_format_name(const char *text, int *format)
{
	struct Named {
		const char *name;
		int format;
	};
	static constexpr Named kFormats[] = {{"auto", SRTRETIME_FORMAT_AUTO},  {"srt", SRTRETIME_FORMAT_SUBRIP},
					     {"vtt", SRTRETIME_FORMAT_WEBVTT}, {"sbv", SRTRETIME_FORMAT_SBV},
					     {"ass", SRTRETIME_FORMAT_ASS}};
	for (const Named &named : kFormats) {
		if (std::strcmp(text, named.name) == 0) {
			*format = named.format;
			return SRTRETIME_OPTIONS_FINE;
		}
	}
	return SRTRETIME_UNKNOWN_FORMAT;
}

int read_line_ends_name(const char *text, int *line_ends)
{
	static constexpr const char *kNames[] = {"keep", "crlf", "lf"}; // in the order of their values
	for (int i = 0; i < 3; i++) {
		if (std::strcmp(text, kNames[i]) == 0) {
			*line_ends = i;
			return SRTRETIME_OPTIONS_FINE;
		}
	}
	return SRTRETIME_UNKNOWN_LINE_ENDS;
}

bool copy_options(const srtretime_options *options, srtretime_options *known)
{
	srtretime_options_init(known);
	// `known` already holds the defaults, so members a shorter caller's structure lacks keep them.
	if (options->size < kFirstOptionsSize)
		return false;
	if (options->size > sizeof *known) {
		// A newer caller's members this build does not know: only unset
		// ones can be left unread.
		const auto *past = reinterpret_cast<const unsigned char *>(options) + sizeof *known;
		// Every byte past this build's structure must be zero, or the copy is refused.
		for (std::size_t i = 0; i < options->size - sizeof *known; i++) {
			if (past[i] != 0)
				return false;
		}
	}
	std::size_t size = options->size < sizeof *known ? options->size : sizeof *known;
	std::memcpy(known, options, size);
	// The size becomes this build's own, so later checks see a complete structure.
	known->size = sizeof *known;
	return true;
}

namespace {

bool is_time(std::int64_t ms)
{
	// Times run from 0 up to, but not including, kMaxSegmentOffset.
	return ms >= 0 && ms < kMaxSegmentOffset;
}

int check_map(const srtretime_options *o)
{
	if (!is_time(o->map_old1_ms) || !is_time(o->map_new1_ms) || !is_time(o->map_old2_ms) || !is_time(o->map_new2_ms))
		return SRTRETIME_BAD_OPTIONS;
	std::int64_t old_span = o->map_old2_ms - o->map_old1_ms;
	std::int64_t new_span = o->map_new2_ms - o->map_new1_ms;
	if (old_span == 0)
		return SRTRETIME_MAP_SAME_OLD_TIMES;
	if (new_span == 0)
		return SRTRETIME_MAP_SAME_NEW_TIMES;
	// Old 1000 to 5000 with new 2000 to 1000 gives spans 4000 and -1000. Their signs differ, so
	// the map is refused.
	if ((old_span < 0) != (new_span < 0))
		return SRTRETIME_MAP_BACKWARDS;
	return SRTRETIME_OPTIONS_FINE;
}

int check_segments(const srtretime_options *o)
{
	if (o->slope_p < 1 || o->slope_p > kMaxSlopeTerm || o->slope_q < 1 || o->slope_q > kMaxSlopeTerm ||
	    o->segments == nullptr || o->segment_count == 0 || o->segments[0].first_cue != 0)
		return SRTRETIME_BAD_SEGMENTS;
	for (std::size_t i = 0; i < o->segment_count; i++) {
		const srtretime_segment &segment = o->segments[i];
		// Offsets must lie strictly inside ±kMaxSegmentOffset. Equal first_cue values in a row
		// pass; only a decrease fails.
		if (segment.offset_ms <= -kMaxSegmentOffset || segment.offset_ms >= kMaxSegmentOffset ||
		    (i > 0 && segment.first_cue < o->segments[i - 1].first_cue))
			return SRTRETIME_BAD_SEGMENTS;
	}
	return SRTRETIME_OPTIONS_FINE;
}

// Which jobs the flags ask for, and whether they go together.
int check_jobs(const srtretime_options *o)
{
	bool rates = o->rates != 0;
	bool shift = o->shift != 0;
	bool map = o->map != 0;
	bool segmented = o->segmented != 0;
	// Reading cues alone counts as a job.
	if (!rates && !shift && !map && !segmented && o->read_cues == 0)
		return SRTRETIME_NO_JOB;
	// A map or segments must stand alone: neither goes with rates, a shift, or the other.
	if ((map || segmented) && (rates || shift || (map && segmented)))
		return SRTRETIME_JOBS_CLASH;
	bool classic_choices = o->format == SRTRETIME_FORMAT_AUTO && o->line_ends == SRTRETIME_LINE_ENDS_KEEP;
	// The classic pass needs rates and nothing else, with the auto format and kept line ends.
	if (o->classic != 0 && (!rates || shift || map || segmented || o->read_cues != 0 || !classic_choices))
		return SRTRETIME_JOBS_CLASH;
	return SRTRETIME_OPTIONS_FINE;
}

} // namespace

int check_options(const srtretime_options *options)
{
	srtretime_options o;
	// Copying first gives an older caller's structure defaults for later members before any member
	// is read.
	if (options == nullptr || !copy_options(options, &o))
		return SRTRETIME_BAD_OPTIONS;
	if (o.format < SRTRETIME_FORMAT_AUTO || o.format > SRTRETIME_FORMAT_ASS)
		return SRTRETIME_UNKNOWN_FORMAT;
	if (o.line_ends < SRTRETIME_LINE_ENDS_KEEP || o.line_ends > SRTRETIME_LINE_ENDS_LF)
		return SRTRETIME_UNKNOWN_LINE_ENDS;
	int judged = check_jobs(&o);
	// Each check runs only while the ones before it passed, so the first refusal is the one
	// returned.
	if (judged == SRTRETIME_OPTIONS_FINE && o.rates != 0) {
		judged = judge_rate(o.source_rate);
		if (judged == SRTRETIME_OPTIONS_FINE)
			judged = judge_rate(o.target_rate);
	}
	if (judged == SRTRETIME_OPTIONS_FINE && o.shift != 0 &&
	    (o.shift_ms <= -kMaxSegmentOffset || o.shift_ms >= kMaxSegmentOffset))
		judged = SRTRETIME_BAD_OPTIONS;
	if (judged == SRTRETIME_OPTIONS_FINE && o.map != 0)
		judged = check_map(&o);
	if (judged == SRTRETIME_OPTIONS_FINE && o.segmented != 0)
		judged = check_segments(&o);
	return judged;
}

} // namespace srtretime
