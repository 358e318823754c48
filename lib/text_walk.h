// The text pass's parts as its files share them: the chunk a walk is in, putting output, judging a line's head, and what each format's lines do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ascii.h"
#include "text_job.h"
#include "timing_pattern.h"
#include "words.h"

namespace srtretime {

// The chunk a walk is in: its characters (and, for text in units, their
// units beside them), whether nothing follows them, how far it is put,
// and where its output goes.
struct Chunk {
	char *characters;
	std::uint32_t *units; // null for bytes
	std::size_t count;
	bool complete;
	std::size_t copied; // [0, copied) is put or passed over
	ChunkOutput *output;
};

// What rewriting a timing line did.
enum class Rewrite { kUnchanged, kInPlace, kPut };

// ---- Output (text_output.cpp) ----

// What a piece the pass puts itself may take: a line end, or a stamp,
// in units of up to 4 bytes.
constexpr std::size_t kMaxPut = 4 * (kMaxStampLength + 2);

void put_through(ChunkOutput *output, const void *bytes, std::size_t count);
// The characters [from, to) as they stand: bytes, or their units.
void put_span(const TextJob *job, const char *characters, const std::uint32_t *units, std::size_t from,
	      std::size_t to, ChunkOutput *output);
// What is not put yet of the chunk, up to `to`; it is put from then on.
void put_up_to(const TextJob *job, Chunk *chunk, std::size_t to);
// Characters of the tool's own (a stamp, a line end): ASCII, as bytes or
// as units.
void put_text(const TextJob *job, const char *text, std::size_t length, ChunkOutput *output);
// `count` line ends of the job's kind; the line count moves on.
void put_line_ends(TextJob *job, std::int64_t count, ChunkOutput *output);
// Copies a stamp's few characters (at most kMaxStampLength).
void copy_stamp(char *to, const char *from, std::size_t length);
// Writes characters of the tool's own over as many at characters[at], and
// over their units where there are units.
void write_in_place(char *characters, std::uint32_t *units, std::size_t at, const char *text, std::size_t length);
// Replaces the chunk's [from, to) with `text`: where it lies when the
// length is the same, else put after what is not put yet.
void replace_text(const TextJob *job, Chunk *chunk, std::size_t from, std::size_t to, const char *text,
		  std::size_t length);

// ---- A line's head (line_heads.cpp) ----

// The length of `line` up to its line end, at most kMaxJudgedHead (a
// longer line is judged by that much of it); false when the line end is
// not at hand yet.
bool judged_length(const char *line, std::size_t available, bool complete, std::size_t *length);
// judged_length, and whether "-->" stands in the line's judged head.
bool judge_head(const char *line, std::size_t available, bool complete, std::size_t *length, bool *arrow);
// Whether the line begins, after blanks, with a digit.
bool begins_with_digit(const char *line, std::size_t length);
// Whether the line begins with `word`, then a blank or its end.
bool starts_with_word(const char *line, std::size_t available, const char *word);

inline bool may_start_timing_line(char c)
{
	return is_digit(c) || is_blank(c);
}

// A timing line, or a line taken for one, left as it was; note_unchanged
// for one already counted among the timing lines.
void note_unchanged(TextJob *job, std::int64_t number, Unchanged reason);
void count_unchanged(TextJob *job, std::int64_t number, Unchanged reason);
// Counts line `number` when it is a look-alike; kNo, or kNeedMore while
// its head is not at hand.
PatternMatch judge_look_alike(TextJob *job, const char *line, std::size_t available, bool complete,
			      std::int64_t number);
// A SubRip line (number `number`) and an SBV line: a timing line, or not,
// a look-alike among those counted.
PatternMatch judge_subrip_line(TextJob *job, const char *line, std::size_t available, bool complete,
			       TimingSpans *spans, std::int64_t number);
PatternMatch judge_sbv_line(TextJob *job, const char *line, std::size_t available, bool complete, TimingSpans *spans);

// An 8-character pattern tested on a word at once: 'D' a digit, 'S' ','
// or '.', anything else itself.
struct WordTest {
	std::uint64_t digits;     // 0xFF where a digit goes
	std::uint64_t fixed;      // 0xFF where a given character goes
	std::uint64_t value;      // those characters, a separator as '.'
	std::uint64_t separators; // 0x02 where a separator goes: ',' | 2 is '.'
};

// Bytes in little-endian order: byte i of a word is the pattern's
// character i.
constexpr WordTest make_word_test(const char *pattern)
{
	WordTest test{};
	for (int i = 0; i < 8; i++) {
		char c = pattern[i];
		std::uint64_t place = std::uint64_t{0xFF} << (8 * i);
		if (c == 'D') {
			test.digits |= place;
			continue;
		}
		test.fixed |= place;
		test.value |= static_cast<std::uint64_t>(static_cast<unsigned char>(c == 'S' ? '.' : c)) << (8 * i);
		if (c == 'S')
			test.separators |= std::uint64_t{0x02} << (8 * i);
	}
	return test;
}

inline bool passes(const char *text, const WordTest &test)
{
	std::uint64_t word = load_word(text);
	return ((word | test.separators) & test.fixed) == test.value && are_digits_at(word, test.digits);
}

// The usual timing line, "HH:MM:SS,mmm --> HH:MM:SS,mmm" (either stamp
// with '.' or ','), tested in place before the general matcher: most
// timing lines are this, and most other lines fail it at column 2. As
// four overlapping words, from columns 0, 8, 16 and 21.
constexpr std::size_t kUsualLength = 29;
constexpr TimingSpans kUsualSpans = {{0, 17}, {12, 29}};
inline constexpr std::size_t kUsualWordStarts[4] = {0, 8, 16, 21};
inline constexpr WordTest kUsualWordTests[4] = {make_word_test("DD:DD:DD"), make_word_test("SDDD -->"),
						make_word_test(" DD:DD:D"), make_word_test("D:DDSDDD")};

inline bool is_usual_timing_line(const char *line, std::size_t available, bool complete)
{
	if (available < kUsualLength + 1 && !(complete && available == kUsualLength))
		return false;
	for (int w = 0; w < 4; w++) {
		if (!passes(line + kUsualWordStarts[w], kUsualWordTests[w]))
			return false;
	}
	if (available == kUsualLength)
		return true;
	char follower = line[kUsualLength];
	return follower == '\n' || follower == '\r' || is_blank(follower);
}

// Whether a SubRip line is a timing line. A cue number ("12" and its line
// end) is refused at the first character after its digits; any other
// line refused may yet be a look-alike (*unsure), for judge_look_alike to
// tell, which is rare enough to be kept apart. Inline: it runs for every
// line that begins with a digit or a blank.
[[gnu::always_inline]] inline PatternMatch match_line(const char *line, std::size_t available, bool complete,
						      TimingSpans *spans, bool *unsure)
{
	*unsure = false;
	if (is_usual_timing_line(line, available, complete)) {
		*spans = kUsualSpans;
		return PatternMatch::kYes;
	}
	// The digits it begins with, as far as a stamp's hours may run.
	std::size_t digits = 0;
	while (digits < available && digits <= kMaxHourDigits && is_digit(line[digits]))
		digits++;
	if (digits > 0 && digits < available && (line[digits] == '\n' || line[digits] == '\r'))
		return PatternMatch::kNo;
	*unsure = true;
	if (digits > 0 && digits < available && line[digits] != ':')
		return PatternMatch::kNo;
	return match_timing_line(line, available, complete, spans);
}

// ---- Timing lines (timing_rewrite.cpp) ----

// Retimes the timing line at the chunk's `at` (number `number`) whose
// stamps lie at `spans`, or reads it into a cue record when the job reads
// cues. New stamps of the old lengths are written over the old ones;
// others are put, after what is not yet put, with the line up to its
// second stamp's end.
Rewrite rewrite_line(TextJob *job, Chunk *chunk, std::size_t at, const TimingSpans *spans, std::int64_t number);

// ---- ASS (ass_events.cpp, ass_tags.cpp) ----

// What an ASS line is: a section header, a Format line, an event line
// with its Start and End stamps (a timing line), or other text.
PatternMatch judge_ass_line(TextJob *job, const char *line, std::size_t available, bool complete,
			    TimingSpans *spans);
// Scans a retimed event's Text from `at` to the line's end, scaling the
// times of its override tags. Returns where it stopped: the line end, the
// chunk's end, or a tag to be judged again with more.
std::size_t scale_text(TextJob *job, Chunk *chunk, std::size_t at);

// ---- WebVTT (webvtt_cues.cpp) ----

// What a WebVTT line is, from its start and the block it is in.
PatternMatch judge_webvtt_line(TextJob *job, const char *line, std::size_t available, bool complete,
			       TimingSpans *spans);
// A line has ended: the block and the cue text it leaves the file in.
void end_webvtt_line(TextJob *job);
// A cue's text from `at`: each timestamp tag retimed, every other tag
// skipped to its '>', across lines. Returns where the scan stopped: the
// line end or the chunk's end, or a tag to judge again with more (then
// *more is set).
std::size_t scan_cue_text(TextJob *job, Chunk *chunk, std::size_t at, bool *more);

} // namespace srtretime
