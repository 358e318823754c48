// The options form of the command line: its options and operands, its many files, its messages.
#pragma once

// Runs `srtretime [OPTIONS] INPUT OUTPUT`, `--in-place INPUT...` or
// `--output-dir DIR INPUT...` and returns the exit status: 0, or the
// largest of 255 (usage), 254 (an input), 253 (an output), 252 (a read
// or write) met on the way. Each failure is one line on standard error,
// "srtretime: NAME: reason", a usage error followed by
// "Try 'srtretime --help'.".
int run_options_call(int argc, char *argv[]);
