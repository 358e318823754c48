// The options form's files: INPUT into OUTPUT, each INPUT replaced in place, or each into a folder; each run and reported.
#pragma once

#include "srtretime.h"

// What is done to every file of a run, and how.
struct FileRunSettings {
	srtretime_options job;  // the stamps' job, the format, the line ends
	bool dry_run;           // read and report, write nothing
	bool verbose;           // a line a file on standard error
	const char *backup;     // with in-place runs: keep each original under its name and this
	const char *output_dir; // with folder runs: where the results go
};

// Retimes `input` into `output` ('-' for either is the standard stream;
// a null `output`, or a dry run, writes nothing) and reports it. Returns
// the exit status: 0, 254, 253 or 252.
int run_one_file(const char *input, const char *output, const FileRunSettings *options);

// Starts a run of many files (`inputs` of them): checks their number and
// the output folder, and forgets the files of any run before. Returns 0,
// or the status that ends the run (reported).
int begin_file_runs(const FileRunSettings *options, int inputs);

// Notes which file an input is, before any is written: a result that
// would overwrite it is refused. Call for each input of a folder run.
void note_input(const char *operand);

// Replaces `operand` with its result: a new file beside it, renamed over
// it once whole. An input met before in the run is refused (253), as is
// one that is not a regular file (254). Returns the status.
int run_in_place_file(const char *operand, const FileRunSettings *options);

// Writes `operand`'s result under its file name in the output folder,
// never over an input or a result of this run (253). Returns the status.
int run_into_folder_file(const char *operand, const FileRunSettings *options);
