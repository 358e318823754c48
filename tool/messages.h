// The options form's words on standard error: failures, usage errors, and the report of each file, written from the library's values.
#pragma once

#include "srtretime.h"

// "srtretime: NAME: reason" on standard error, or "srtretime: reason"
// when `name` is null. A name that holds a control character is written
// in the shell's quoting ('a'$'\n''b.srt'), so that the message stays one
// line.
void report_failure(const char *name, const char *reason);

// report_failure, then "Try 'srtretime --help'."; returns SRTRETIME_USAGE.
// With a null `reason`, the Try line alone.
int report_usage_error(const char *name, const char *reason);

// The usage error of a command line that gives the classic call's rates
// as operands with an option and no job: "srtretime: nothing to do: for
// the classic call's rates write --from 23.976 --to 25" (the operands as
// given), then the Try line; returns SRTRETIME_USAGE.
int report_rates_without_job(const char *source, const char *target);

// Why an option's value was refused, in the tool's words, for a value of
// the readers' or the check's (SRTRETIME_RATE_NOT_ABOVE_ZERO and so on).
const char *option_reason(int problem);

// What one file's pass found: "srtretime: NAME: no timing line found
// (FORMAT)" when there was none, and nothing else; else a line on the
// timing lines left unchanged, if any, with why the first was (both said
// without -v), and when `verbose`, the line that -v prints:
// "film.srt: SubRip, 1234 timing lines retimed, 0 left unchanged;
// 00:00:01,000 -> 00:00:01,043 ... 01:52:10,100 -> 01:56:57,538
// (x1.04271, +4:47.438)", with the pair a map's slope stands for; no
// ratio under a shift alone, which says nothing by it.
void report_file(const char *name, const srtretime_findings *found, const srtretime_options *job, bool verbose);

// One file's failure in a run of the options form: "srtretime: NAME:
// REASON", then `detail` and `rest` when not null (an attribute's or a
// file's name and what follows it), and " (dry run: nothing written)" on a
// dry run, which says what the real run would.
void report_run_failure(const char *name, const char *reason, const char *detail, const char *rest, bool dry_run);

// report_run_failure, then "Try 'srtretime --help'."; returns
// SRTRETIME_USAGE.
int report_run_usage_error(const char *name, const char *reason, const char *detail, const char *rest, bool dry_run);
