// The block scanner: finds, 64 bytes at a time, the lines of an input block that the piece reader would return whole, and the timing-line candidates among them.
//
// It is the text streams' fast path for ordinary text: it applies their
// rules in bulk (a CR LF is one LF, a line is one piece only when it is
// short enough) to a block's bytes and says where the lines are; the
// stream moves and writes the bytes. The table test of the scanner holds
// it to read_text_line. The options form's text pass takes only its
// window masks, to find line starts the same way, and its searches for a
// line end or a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_limits.h"

namespace srtretime {

// The input is scanned 64 bytes at a time, a window: masks with bit i set
// where buffer[base + i] is an LF, or a CR. The buffer holds a whole
// number of windows, so a window at a multiple of 64 never leaves it;
// bytes outside the unread range are masked off by the caller. Working
// on masks costs no branch per line, where a search per line would
// mispredict its exit on every line of a new length.
constexpr std::size_t kWindow = 64;
constexpr std::size_t kWindows = kStreamBufferSize / kWindow;
static_assert(kStreamBufferSize % kWindow == 0, "the buffer is a whole number of windows");

// A window's masks: bit i set where byte i is an LF, or a CR.
struct WindowMasks {
	std::uint64_t line_feeds;
	std::uint64_t returns;
};

// The masks of the 64 bytes at `window`.
WindowMasks line_end_masks(const unsigned char *window);

// Bit i set where byte i of the 64 at `window` is `value`.
std::uint64_t byte_mask(const unsigned char *window, unsigned char value);

// Where the first CR or LF of characters[at, count) lies, or `count`;
// it reads nothing outside that range.
std::size_t find_line_end(const char *characters, std::size_t at, std::size_t count);

// The same, stopping at `also` too.
std::size_t find_line_end_or(const char *characters, std::size_t at, std::size_t count, char also);

// A line the scanner takes whole has fewer than 3 × 64 - 1 bytes before
// its LF: a run of that many bytes with no LF always spans two whole
// windows with none, where the scan stops. With its LF it is then at most
// 191 characters, one piece of the line buffer.
static_assert((3 * kWindow - 2) + 1 <= kLineBufferSize - 1, "every line the scan takes is one piece");

// The lines that lie whole in a block from its read position, as masks
// of the windows from the one holding that position on.
struct WholeLines {
	std::size_t base;  // where the first window starts
	std::size_t start; // where the first line starts
	std::size_t stop;  // where the last line ends, after its LF
	std::size_t count; // windows
	bool any_lone;     // whether any LF has no CR before it
	// One more window than the block holds: the one after the last is
	// stored empty, so that every window has a next one to look into.
	std::uint64_t line_feeds[kWindows + 1];
	std::uint64_t lone_line_feeds[kWindows + 1]; // the LFs with no CR before them
};

// At most 3 timing-line candidates a window (they lie 30 bytes apart or
// more), and 3 spare for the branch-free taking, which writes one place
// past the last candidate found.
constexpr std::size_t kMaxTimingCandidates = kWindows * 3 + 3;
static_assert(kStreamBufferSize / 30 + 2 <= kMaxTimingCandidates, "room for every candidate of a block");

// Finds the lines that the piece reader would return whole, each at once:
// those whose LF is in this block and that are short enough to be one
// piece. A line of 199 bytes or more before its LF may not be; it holds
// two whole windows with no LF, so the scan stops at two such windows in
// a row and leaves the line (and, now and then, a shorter one of 128 or
// more) to the piece reader.
//
// `buffer` holds kStreamBufferSize bytes, whole windows of which are read;
// only [start, end) is looked at. A pure function of those bytes.
void find_whole_lines(const unsigned char *buffer, std::size_t start, std::size_t end, WholeLines *lines);

// Where the lines of `lines` that may be timing lines start: those 30
// characters long, 29 bytes and an LF or 29 bytes and a CR LF. Writes
// their offsets to `starts` (room for kMaxTimingCandidates) and returns how many.
std::size_t find_timing_candidates(const WholeLines *lines, std::uint16_t *starts);

} // namespace srtretime
