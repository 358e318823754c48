// Recognising the timing lines of SubRip, WebVTT and SBV (and the stamps of ASS) by their patterns, whatever the widths of their fields, and where their two stamps lie.
#pragma once

#include <cstddef>

namespace srtretime {

// The text of a timing line up to the end of its second stamp is at most
// this many characters; a longer line is not a timing line. So a line
// can always be judged from its first kMaxTimingHead + 1 characters.
constexpr std::size_t kMaxTimingHead = 64;

enum class PatternMatch {
	kNo,       // not a timing line
	kYes,      // a timing line; its stamps are where `spans` says
	kNeedMore, // the characters given end before the line can be judged
};

// Where each stamp lies from the line's start: [start, end).
struct TimingSpans {
	std::size_t start[2];
	std::size_t end[2];
};

// Judges the line that starts at `line`, of which `available` characters
// are at hand; `complete` says that nothing follows them (the end of the
// input). A timing line is: optional spaces or tabs, a stamp, optional
// spaces or tabs, "-->", optional spaces or tabs, a stamp, and then the
// line end (CR or LF), the end of the input, or a space or tab and
// anything. A stamp is 1 to 9 digits, ':', two digits, ':', two digits,
// ',' or '.', and 1 to 3 digits.
//
// " 0:00:01.5-->00:00:02,000 X1:10" is one; "00:00:01,0000 --> …" and
// "00:00:01,000 --> 00:00:02,000x" are not.
PatternMatch match_timing_line(const char *line, std::size_t available, bool complete, TimingSpans *spans);

// The same for a WebVTT cue timing line, as a WebVTT reader parses one:
// the stamps are MM:SS.mmm or H…:MM:SS.mmm (1 to 9 hour digits), minutes
// and seconds below 60, '.' and exactly three fraction digits; blanks
// are spaces, tabs and form feeds; the second stamp ends at the first
// character that cannot continue it, and anything may follow (the cue
// settings, glued or not): "00:01.000 --> 00:02.000align:start" is one,
// "00:01.000 --> 00:02.0000" is not.
PatternMatch match_webvtt_timing_line(const char *line, std::size_t available, bool complete, TimingSpans *spans);

// Whether the whole line of `length` characters (no line end) holds cue
// timings a WebVTT reader takes, without the tool's bounds: any number of
// hour digits, and the second stamp ending past column 64. A line for
// which this holds and match_webvtt_timing_line does not is a cue the
// tool cannot write.
bool is_webvtt_cue_timing(const char *line, std::size_t length);

// An SBV timing line: "H…:MM:SS.mmm,H…:MM:SS.mmm" from the line's start,
// optionally blanks, and the line end.
PatternMatch match_sbv_timing_line(const char *line, std::size_t available, bool complete, TimingSpans *spans);

// The opening of a WebVTT timestamp tag, '<' and a timestamp
// ("<00:01:02.500", "<01:02.500"), at `text`: the end of the stamp in
// `*end` (the stamp lies from 1 to *end). What follows decides whether
// the tag is a timestamp tag: a '>' closes it, the end of the cue text
// too; anything else leaves it none. The character after the stamp is
// never a digit.
PatternMatch match_webvtt_tag_stamp(const char *text, std::size_t available, bool complete, std::size_t *end);

// Whether the `length` characters at `text` are exactly an ASS stamp:
// 1 to 9 hour digits, ':', two digits, ':', two digits, '.' and 1 to 3
// digits ("0:01:02.50").
bool is_ass_stamp(const char *text, std::size_t length);

} // namespace srtretime
