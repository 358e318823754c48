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

} // namespace srtretime
