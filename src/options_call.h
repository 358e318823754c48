// The options form of the command line: its options and operands, its many files, its messages.
#pragma once

#include <cstddef>

#include "stamp_job.h"
#include "text_job.h"

// The command line as options and operands, once read.
struct OptionsCall {
	StampJob stamps;
	const char *from;
	const char *to;
	const char *shift;
	const char *maps[2];
	int map_count;
	const char *line_ends_text;
	LineEnds line_ends;
	const char *backup;
	const char *output_dir;
	bool in_place;
	bool dry_run;
	bool verbose;
	bool help;
	bool version;
	int operands;
};

// Reads and checks the options and operands of argv (argv[0] the
// program), without opening anything. Returns false after reporting a
// usage error on standard error. With --help or --version the rest is
// not checked.
bool read_options_call(int argc, char *argv[], OptionsCall *call);

// Runs `srtretime [OPTIONS] INPUT OUTPUT`, `--in-place INPUT...` or
// `--output-dir DIR INPUT...` and returns the exit status: 0, or the
// largest of 255 (usage), 254 (an input), 253 (an output), 252 (a read
// or write) met on the way. Each failure is one line on standard error,
// "srtretime: NAME: reason", a usage error followed by
// "Try 'srtretime --help'.".
int run_options_call(int argc, char *argv[]);

// The ratio and offset of a stamp's new time to its old, as --verbose
// gives them: "x1.04271, +4:47.438" (no ratio when the old time is 0).
// Writes at most size - 1 characters and a NUL; returns the length.
std::size_t describe_last_stamp(const ShownStamp *last, char *text, std::size_t size);

// The frame-rate pair a --map line's slope stands for, within 0.02 %
// ("about 25 -> 23.976", in `text`), "an offset, not a frame-rate change"
// for a slope that close to 1, or null.
const char *describe_map_slope(const StampJob *stamps, char *text, std::size_t size);
