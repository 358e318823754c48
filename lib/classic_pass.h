// The classic call's line walk: line pieces, the pieces of 30 characters retimed where they lie, every LF written as CR LF.
//
// The classic call reads its text as line pieces: a CR directly before an
// LF and the LF are one LF, a piece ends after its LF or after 199
// characters, and a piece of exactly 30 characters whose columns say so
// ("HH:MM:SS,mmm --> HH:MM:SS,mmm" and its line end) is a timing line,
// retimed by retime_line. Every other character is written as it is,
// each LF as CR LF. Text in UTF-16 or UTF-32 units follows the same rules
// in units. The 0x1A that ends the classic text is cut off before the
// bytes reach this walk (in units, the walk finds it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "encodings.h"
#include "text_job.h"

namespace srtretime {

// The bytes a walk may read past the text it is given, where it reads 64
// bytes at a time: the buffer holds them (their values do not matter).
constexpr std::size_t kClassicReadPast = 2 * 64;
// The output a walk may write past twice the text it takes (whole
// windows copied at once); the rest is at most twice the text (each LF
// gains a CR).
constexpr std::size_t kClassicWritePast = 3 * 64;

struct ClassicWalk {
	double source_rate;
	double reciprocal; // 1 ÷ the target rate
	TextEncoding encoding;
	std::int64_t line; // the number of the line at the walk's position, from 1
};

void start_classic_walk(ClassicWalk *walk, double source_rate, double target_rate, TextEncoding encoding);

// Walks the text in bytes[0, count), which begins at a piece's start,
// writing it to `output` and counting its timing lines in `report`.
// Returns how many bytes it took: all of them, except a piece that cannot
// be judged until more follows (fewer than 200 characters with no LF) and
// a partial unit, which are to be given again with more after them.
// `complete` says that no more text follows: the end of the text (the
// last piece ends there, a partial unit is written as it is), or a
// device's empty read (the piece ends there too). A 0x1A unit ends the
// text: then `*ended` is set and everything is taken.
std::size_t walk_classic(ClassicWalk *walk, unsigned char *bytes, std::size_t count, bool complete, bool *ended,
			 ChunkOutput *output, TextJobReport *report);

} // namespace srtretime
