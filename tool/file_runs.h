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

// Notes each input of a run of many, before any is run: in a folder
// run, a result that would overwrite it is refused.
void note_input(const char *operand, const FileRunSettings *options);

// Checks, before anything is touched, every backup name of a run in
// place against every input noted: a backup name that is an input, or is
// too long for its folder, is a usage error (255, reported). Returns 0
// or 255.
int check_backup_names(const FileRunSettings *options);

// Replaces `operand` with its result: a new file beside it, put in its
// place once whole, if the file is still the one that was read (else
// 253, every file left as it was). An input met before in the run is
// refused (253), as is one that is not a regular file (254). Returns the
// status.
int run_in_place_file(const char *operand, const FileRunSettings *options);

// Writes `operand`'s result under its file name in the output folder as
// a new file put in place of the name once whole (a link there is
// replaced, never written through), never over an input or a result of
// this run (253). Returns the status.
int run_into_folder_file(const char *operand, const FileRunSettings *options);
