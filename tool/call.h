// The command line: which form a call takes, the classic or the options form, and running it.
#pragma once

// Whether argv is the classic call: exactly four arguments, the first not
// an option ("--…", "-n", "-v", "-h"), the second and third usable rates
// as the classic call reads them (read where they stand; argv is left as
// given). Their values go to `*source_rate` and `*target_rate`.
bool is_classic_call(int argc, char *argv[], double *source_rate, double *target_rate);

// Runs the command line in its form and returns the exit status.
int run_call(int argc, char *argv[]);
