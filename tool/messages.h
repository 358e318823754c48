// The options form's words on standard error: failures, usage errors, and the report of each file, written from the library's values.
#pragma once

#include "srtretime.h"

// "srtretime: NAME: reason" on standard error, or "srtretime: reason"
// when `name` is null.
void report_failure(const char *name, const char *reason);

// report_failure, then "Try 'srtretime --help'."; returns SRTRETIME_USAGE.
int report_usage_error(const char *name, const char *reason);

// Why an option's value was refused, in the tool's words, for a value of
// the readers' or the check's (SRTRETIME_RATE_NOT_ABOVE_ZERO and so on).
const char *option_reason(int problem);

// What one file's pass found: a line on the timing lines left unchanged,
// if any (always), and when `verbose`, the line that -v prints:
// "film.srt: SubRip, 1234 timing lines retimed, 0 left unchanged;
// 00:00:01,000 -> 00:00:01,043 ... 01:52:10,100 -> 01:56:57,538
// (x1.04271, +4:47.438)", with the pair a map's slope stands for.
void report_file(const char *name, const srtretime_findings *found, bool verbose);
