// The command line: which form a call takes, the classic or the options form, and running it.
#pragma once

// Whether argv is the classic call: exactly four arguments, the first not
// an option ("--…", "-n", "-v", "-h"), the second and third usable rates
// as the classic call reads them. Reads the rates from copies, so argv
// is left as given; their values go to `*source_rate` and
// `*target_rate`. An argument too long to copy is read where it stands.
bool is_classic_call(int argc, char *argv[], double *source_rate, double *target_rate);

// Runs the command line in its form and returns the exit status.
int run_call(int argc, char *argv[]);
