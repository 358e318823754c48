// The options form's pass over text: every line walked, each timing line's stamps rewritten, every other byte kept, chunk by chunk and with no I/O of its own.
//
// The pass takes characters as they come, in chunks of any size, and
// puts its output into a ChunkOutput whose owner empties it; so a file, a
// pipe, a page or a library's caller can feed and drain it alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stamp_job.h"
#include "subtitle_format.h"
#include "encodings.h"
#include "srtretime.h"

namespace srtretime {

// The longest start of a line the pass may need to judge it: an ASS
// event line up to its Start and End fields, an ASS Format line, or a
// line that may hold "-->" (SubRip, WebVTT, SBV). A timing line itself is
// judged from kMaxTimingHead + 1.
constexpr std::size_t kMaxJudgedHead = 1024;

// How line ends are written: as they are, or every one as CR LF or LF.
enum class LineEnds { kKeep, kCrLf, kLf };

// Where the pass puts its bytes: a buffer the owner drains through
// `drain` when it is full (and once more at the end); or, with no drain,
// a buffer of fixed room that the walk must keep within.
struct ChunkOutput {
	unsigned char *bytes;
	std::size_t capacity;
	std::size_t length;
	void (*drain)(ChunkOutput *output);
	void *owner; // for `drain`
	bool discard; // text goes nowhere (cues are read): nothing is put
	// With no drain: the most bytes one character of the walk's input may
	// yet become. Line ends held back for a run of CRs are put only while
	// this much room is left for each character still to come.
	std::size_t per_character;
	bool overflowed; // with no drain: a byte went past the room, and was dropped
};

// A stamp as the report shows it: its text before and after (the same
// when its line was left unchanged).
struct ShownStamp {
	char before[kMaxStampLength + 1];
	char after[kMaxStampLength + 1];
};

// Why a timing line, or a line taken for one, was left as it was.
// (The values are the report's.)
enum class Unchanged {
	kUnwritable = SRTRETIME_UNCHANGED_UNWRITABLE,     // a new time below zero, or past 9 hour digits
	kBeyondBounds = SRTRETIME_UNCHANGED_BEYOND_BOUNDS, // WebVTT cue timings past 9 hour digits or column 64
	kLookAlike = SRTRETIME_UNCHANGED_LOOK_ALIKE,       // no timing line of its format, though it looks like one
	kBeforeFormat = SRTRETIME_UNCHANGED_BEFORE_FORMAT, // ASS: an event before its section's Format line
};

// What the pass found, for the report. A look-alike (a line that begins,
// after blanks, with a digit and holds "-->", yet is no timing line) is
// counted as a timing line left unchanged.
struct TextJobReport {
	std::int64_t timing_lines;
	std::int64_t left_unchanged;
	std::int64_t first_unchanged_line; // 1-based; 0 when none
	Unchanged first_unchanged_reason;
	ShownStamp first;                  // the first timing line's first stamp
	ShownStamp last;                   // the last timing line's second stamp
	int line_ends_seen;                // SRTRETIME_SEEN_* bits
};

// Where a WebVTT file stands at a line's start: which kind of block.
enum class WebVttBlock { kHeader, kBetween, kSkipped, kIdentifier, kPayload };

// The pass's settings and where it stands between chunks.
struct TextJob {
	StampJob *stamps;      // its segment changes as the cues go by
	LineEnds line_ends;
	TextEncoding encoding; // of the output: bytes, or units of the input's width and order
	SubtitleFormat format;
	WebVttBlock block;     // WebVTT only
	bool cue_retimed;      // WebVTT: the cue's timing line was retimed, so its tags are too
	bool cue_text;         // WebVTT: in the text of a retimed cue, from the line after its timing line
	bool in_tag;           // WebVTT: in a tag of that text that is no timestamp, up to its '>'
	bool line_empty;       // nothing but the line end yet on this line
	bool ass_events;       // ASS: in the [Events] section
	bool ass_format;       // ASS: the section's Format line named Start and End
	bool ass_marked;       // ASS: that Format line began with Marked (SSA)
	int ass_start;         // ASS: the fields that hold the stamps, from 0
	int ass_end;
	int ass_text;                      // ASS: the last field, Text, from 0
	std::size_t ass_text_offset;       // ASS: where the event line's Text begins (0: not in its head)
	bool ass_in_text;                  // ASS: in a retimed event's Text, whose tag times scale
	bool ass_in_braces;                // ASS: inside an override block {...}
	std::int64_t ass_karaoke_sum;      // ASS: the line's karaoke durations so far, as read
	std::int64_t ass_karaoke_rounded;  // ASS: that sum scaled and rounded
	bool at_line_start;
	bool after_cr;            // the last character was a CR
	std::int64_t pending_crs; // CRs whose line end is not yet known (under kCrLf, kLf)
	std::int64_t line;        // the current line's number
	TextJobReport report;
	ChunkOutput *cues;        // reading cues: their records go here (the text goes nowhere)
	std::int64_t cue_count;   // timing lines whose stamps were read so far
	bool ass_dialogue;        // ASS: the event judged is a Dialogue (a cue for a fit)
	bool ass_end_first;       // ASS: its End field comes before its Start
};

// The most characters the pass hands back with a chunk's end, to be given
// again with more: the start of a line, up to its judged head; or a
// WebVTT cue's timestamp tag that ends its line, whose cue text may end
// there: its '<', its stamp, a line end, and the judged head of the next
// line, which ends the text when it holds "-->".
constexpr std::size_t kMaxHandedBack = 1 + kMaxStampLength + 2 + kMaxJudgedHead;

// Prepares a pass; the first character given is the first of a line.
void start_text_job(TextJob *job, StampJob *stamps, LineEnds line_ends, TextEncoding encoding,
		    SubtitleFormat format = SubtitleFormat::kSubRip);

// Walks `count` characters (for units: their characters, `units` beside
// them; for bytes `units` is null and the characters are the bytes) and
// puts their output. A timing line whose new stamps have the old ones'
// lengths is rewritten where it lies, in `characters` (and `units`).
// `complete` says that nothing follows them. Returns how many were taken:
// all of them, unless what they end with cannot be judged yet (a line's
// start, or a tag, with less than it needs at hand); the caller then gives
// those again, at most kMaxHandedBack of them, with more after them.
std::size_t walk_text(TextJob *job, char *characters, std::uint32_t *units, std::size_t count,
		      bool complete, ChunkOutput *output);

// Puts bytes as they are (a byte-order mark, a partial last unit).
void put_chunk_bytes(ChunkOutput *output, const void *bytes, std::size_t count);

// Whether a walk given `complete` has put everything it holds: no line
// end is waiting for what follows a run of CRs.
bool is_text_job_done(const TextJob *job);

} // namespace srtretime
