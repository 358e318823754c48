// The options form's words on standard error: failures, usage errors, and the report of each file.
#pragma once

#include <cstddef>

#include "stamp_job.h"
#include "text_job.h"

// The options form's exit statuses; a run of many files ends with the
// largest it met.
constexpr int kExitUsage = 255;
constexpr int kExitInput = 254;
constexpr int kExitOutput = 253;
constexpr int kExitIo = 252;

// "srtretime: NAME: reason" on standard error, or "srtretime: reason"
// when `name` is null. A name that holds a control character is written
// in the shell's quoting ('a'$'\n''b.srt'), so that the message stays one
// line.
void report_failure(const char *name, const char *reason);

// report_failure, then "Try 'srtretime --help'."; returns kExitUsage.
// With a null `reason`, the Try line alone.
int report_usage_error(const char *name, const char *reason);

// The usage error of a command line that gives the classic call's rates
// as operands with an option and no job: "srtretime: nothing to do: for
// the classic call's rates write --from 23.976 --to 25" (the operands as
// given), then the Try line; returns kExitUsage.
int report_rates_without_job(const char *source, const char *target);

// What one file's pass found: "srtretime: NAME: no timing line found
// (FORMAT)" when there was none, and nothing else; else a line on the
// timing lines left unchanged, if any, with why the first was (both said
// without -v), and when `verbose`, the line that -v prints:
// "film.srt: SubRip, 1234 timing lines retimed, 0 left unchanged;
// 00:00:01,000 -> 00:00:01,043 ... 01:52:10,100 -> 01:56:57,538
// (x1.04271, +4:47.438)", with the pair a map's slope stands for.
void report_file(const char *name, const char *format, const TextJobReport *found, const StampJob *stamps,
		 bool verbose);

// Why the first line left unchanged was, as the report says it ("a new
// time would be below zero or need more than 9 hour digits"), into
// `text`: at most size - 1 characters and a NUL; returns the length.
std::size_t describe_unchanged(const char *format, const TextJobReport *found, char *text, std::size_t size);

// The ratio and offset of a stamp's new time to its old, as --verbose
// gives them: "x1.04271, +4:47.438" (no ratio when the old time is 0, nor
// under a shift alone: "+0:01.000"). Writes at most size - 1 characters
// and a NUL; returns the length.
std::size_t describe_last_stamp(const ShownStamp *last, const StampJob *stamps, char *text, std::size_t size);

// The frame-rate pair a --map line's slope stands for, within 0.02 %
// ("about 25 -> 23.976", in `text`), "an offset, not a frame-rate change"
// for a slope that close to 1, or null.
const char *describe_map_slope(const StampJob *stamps, char *text, std::size_t size);

// One file's failure in a run of the options form: "srtretime: NAME:
// REASON", then `detail` and `rest` when not null (an attribute's or a
// file's name and what follows it), and " (dry run: nothing written)" on a
// dry run, which says what the real run would.
void report_run_failure(const char *name, const char *reason, const char *detail, const char *rest, bool dry_run);

// report_run_failure, then "Try 'srtretime --help'."; returns kExitUsage.
int report_run_usage_error(const char *name, const char *reason, const char *detail, const char *rest, bool dry_run);
