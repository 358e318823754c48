// Recognising a cue-timing line and rescaling its two time stamps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace srtretime {

// A timing line as read: "HH:MM:SS,mmm --> HH:MM:SS,mmm" and its line
// feed, 30 characters. Only the length, "-->" in columns 13-15 and ","
// in columns 8 and 25 identify it.
constexpr std::size_t kTimingLineLength = 30;

// Whether the `length` characters at `line` are a timing line: exactly 30
// of them, none a NUL byte, with "-->" at 13 and "," at 8 and 25. No
// other column is looked at, so a line with odd fields still qualifies.
bool is_timing_line(const char *line, std::size_t length);

// Rewrites both stamps of a timing line in place for a video whose frame
// rate is `target_rate` instead of `source_rate`: each time t becomes
// t × source ÷ target, written back into its 12 columns as HH:MM:SS,mmm.
// The rates must be finite and above zero. Only columns 0-11 and 17-28
// change. Rounded seconds of 60.000 carry into the minutes and on into
// the hours. When either new stamp does not fit its columns (100 hours or
// more, or a negative time from a stamp such as "-1:00:00,000"), the line
// is left exactly as it was.
//
// With source 23.976 and target 25, "00:01:00,000 --> 00:01:02,500"
// becomes "00:00:57,542 --> 00:00:59,940".
void retime_line(char *line, double source_rate, double target_rate);

// retime_line that also says what it did: false when the line was left
// as it was because a new stamp would not fit.
bool try_retime_line(char *line, double source_rate, double target_rate);

// try_retime_line with 1 ÷ target_rate given, as a walk over many lines
// holds it.
bool retime_line_by_reciprocal(char *line, double reciprocal, double source_rate);

// try_retime_line by the general steps alone (the fields read by the
// decimal readers, the new fields written by format_fixed), never the
// short path that takes the usual line with both stamps side by side:
// what the short path must agree with on every line, for the tests.
bool retime_line_by_steps(char *line, double source_rate, double target_rate);

} // namespace srtretime
