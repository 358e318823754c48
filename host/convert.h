// Two open files converted through the library's push: the read, push and write loop the tool's runs and srtretime_convert_file share.
#pragma once

#include "file_interface.h"
#include "srtretime.h"

namespace srtretime {

// Retimes the open `input` into the open `output` (null: into nothing, a
// dry run) through a session of `options`, whose `device` is set from the
// input; fills `report` (its size set) when it is not null, `failed`
// saying which side failed. The classic pass reads and writes 4096 bytes
// at a time, the others 64 KiB. A failed read ends the text there: what
// came before it is converted and written. Returns 0, SRTRETIME_USAGE
// (options that make no job), or SRTRETIME_IO (a read, a write, or no
// memory for the session).
int convert_open_files(const File *input, const File *output, const srtretime_options *options,
		       srtretime_findings *report);

// Opens `input` and `output` with the rules of the tool's two-file form
// (host/file_interface.h) and converts the one into the other; a null
// `output` takes nothing, and with `check_only` the output is refused as
// the real run would refuse it but not opened (a dry run). Returns 0,
// SRTRETIME_USAGE, SRTRETIME_INPUT, SRTRETIME_OUTPUT or SRTRETIME_IO.
int convert_paths(const char *input, const char *output, bool check_only, const srtretime_options *options,
		  srtretime_findings *report);

} // namespace srtretime
