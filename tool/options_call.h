// The options form of the command line: its options and operands, its many files, its messages.
#pragma once

#include "file_runs.h"

// The command line as options and operands, once read: what each file's
// run is to do, and the option texts it came from.
struct OptionsCall {
	FileRunSettings settings;
	const char *from;
	const char *to;
	const char *shift;
	const char *maps[2];
	int map_count;
	const char *line_ends_text;
	const char *format_text;
	bool in_place;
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

