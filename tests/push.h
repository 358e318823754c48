// Driving a session through the C API as a caller would: text pushed in pieces of given sizes, output taken through a buffer of a given size.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>

#include "srtretime.h"

// What a whole run of a session gave: its output, the findings and the
// last push's result (0, or a negative status).
struct Pushed {
	std::string output;
	srtretime_findings findings;
	std::ptrdiff_t status;
};

// Pushes `input` through a new session of `options`, in pieces whose sizes
// `next_piece` gives in turn (0 pushes an empty piece), taking output
// through a buffer of `out_size` bytes; the last push says `last`. A
// session the options refuse gives status -SRTRETIME_USAGE and nothing
// else.
Pushed push_pieces(const srtretime_options &options, const std::string &input,
		   const std::function<std::size_t()> &next_piece, std::size_t out_size);

// The whole text in one push, through a large output buffer.
Pushed push_whole(const srtretime_options &options, const std::string &input);

// One byte at a time, through an output buffer of one byte (or of one cue
// record in the cue-reading mode).
Pushed push_bytewise(const srtretime_options &options, const std::string &input);

// Each of `reads` as one push (an empty one an empty read), as a device
// gives them, until the session says the text has ended.
Pushed push_reads(const srtretime_options &options, const std::initializer_list<std::string> &reads);

// Every member of two findings, for a comparison that names the first
// that differs.
std::string describe(const srtretime_findings &findings);
