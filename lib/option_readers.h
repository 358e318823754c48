// Option texts read into a job's values, and the options checked as a whole: every refusal a value, never a message.
#pragma once

#include <cstdint>

#include "srtretime.h"

namespace srtretime {

// Each returns SRTRETIME_OPTIONS_FINE, or the value that says why not and
// leaves the result alone. The texts are read where they lie.

// "23.976", "23,976", "25fps" (25), "24000/1001": a decimal number with
// '.' or ',' as its point, or a fraction of two, one division of them.
int read_rate(const char *text, double *rate);

// [sign] S, M:SS or H:MM:SS, then optionally '.' or ',' and 1 to 3 digits,
// the whole text: "-2.5" is -2500 ms, "1:00:00,000" 3600000; "1:75" and
// "1.2345" are none.
int read_duration(const char *text, bool signed_allowed, std::int64_t *ms);

// "OLD=NEW", two unsigned durations.
int read_map_point(const char *text, std::int64_t *old_ms, std::int64_t *new_ms);

int read_format_name(const char *text, int *format);
int read_line_ends_name(const char *text, int *line_ends);

// Whether the options make a job; `options` holds at least the members
// its size names (srtretime_options_init's, for an older caller).
int check_options(const srtretime_options *options);

// `options` as this build knows them: what the caller's size covers, the
// rest at its default. False when the size is smaller than the first
// release's, or larger than this build's with a byte past it set.
bool copy_options(const srtretime_options *options, srtretime_options *known);

} // namespace srtretime
