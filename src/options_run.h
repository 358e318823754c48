// The options form's run of one file: its byte-order mark, its blocks through the text pass, its output.
#pragma once

#include "file_interface.h"
#include "text_job.h"

// How one file's run went.
struct FileOutcome {
	SubtitleFormat format; // as given, or as found
	bool marked;           // ASS whose events begin with Marked: SSA
	bool read_failed;
	bool write_failed;
	TextJobReport report;
};

// The format's name as the report gives it: "SSA" for ASS whose events
// begin with Marked, else format_name.
const char *outcome_format_name(const FileOutcome *outcome);

// Retimes the open `input` into the open `output`, or into nothing when
// `output` is null (a dry run). A leading byte-order mark of any kind is
// copied and is not part of the first line; after a UTF-16 or UTF-32 mark
// the text is read and written in units of that encoding. Every byte
// outside the stamps is kept, 0x1A and NUL included; line ends too unless
// `line_ends` says otherwise. The format is `*format`, or when that is
// null, the one its first 64 KiB show (detect_format).
void retime_file(const File *input, const File *output, const StampJob *stamps, LineEnds line_ends,
		 const SubtitleFormat *format, FileOutcome *outcome);
