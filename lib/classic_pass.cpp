// The classic call's line walk: whole lines found 64 bytes at a time, the rest piece by piece, timing lines retimed where they lie.
#include "classic_pass.h"

#include <bit>
#include <cstring>

#include "block_scanner.h"
#include "timing_line.h"
#include "units.h"
#include "words.h"

namespace srtretime {

namespace {

// A piece holds at most 199 characters; its LF may come one character
// later as the LF of a CR LF pair, so 200 units decide a piece.
constexpr std::size_t kPieceCharacters = kLineBufferSize - 1;
constexpr std::size_t kPieceReach = kPieceCharacters + 1;
constexpr std::size_t kStampLength = 12;
constexpr std::size_t kEndStamp = 17;

void set_shown(char *shown, const char *stamp)
{
	std::memcpy(shown, stamp, kStampLength);
	shown[kStampLength] = '\0';
}

// Retimes `line` (a timing line of 30 characters) and counts it, with
// the first timing line's first stamp as read and as written. Returns
// false for a line left as it was (a new stamp would not fit), whose line
// number the caller then notes. The last timing line's second stamp is
// the caller's to note, once for a run of lines.
bool retime_timing_line(const ClassicWalk *walk, char *line, TextJobReport *report)
{
	bool first = report->timing_lines++ == 0;
	if (first)
		set_shown(report->first.before, line);
	bool retimed = retime_line_by_reciprocal(line, walk->reciprocal, walk->source_rate);
	if (first)
		set_shown(report->first.after, line);
	if (!retimed)
		report->left_unchanged++;
	return retimed;
}

// A timing line's second stamp as the report's last, as read (`before`)
// and as it stands now.
void note_last(const char *before, const char *line, TextJobReport *report)
{
	set_shown(report->last.before, before);
	set_shown(report->last.after, line + kEndStamp);
}

// Retimes the piece at `line` if it is a timing line, noting it as the
// last; false for one left as it was.
bool retime_piece(const ClassicWalk *walk, char *line, TextJobReport *report)
{
	if (!is_timing_line(line, kTimingLineLength))
		return true;
	char before[kStampLength];
	std::memcpy(before, line + kEndStamp, kStampLength);
	bool retimed = retime_timing_line(walk, line, report);
	note_last(before, line, report);
	return retimed;
}

void note_unchanged(TextJobReport *report, std::int64_t line)
{
	if (report->first_unchanged_line == 0)
		report->first_unchanged_line = line;
}

void put(ChunkOutput *output, const void *bytes, std::size_t count)
{
	std::memcpy(output->bytes + output->length, bytes, count);
	output->length += count;
}

// ---- Bytes ----

// Writes bytes [run, end) of the window at `at` (of a block whose bytes
// start at `block`), `lone` holding the lone LFs among them. Each goes out
// in segments that end before a lone LF, each followed by a CR; the
// segments are copied 64 bytes at a time, whatever their length, which
// costs no branch on it: the bytes copied past a segment's end are
// overwritten by the next one or lie beyond the output's length. That
// reads up to 64 bytes past the window (kClassicReadPast) and writes up to
// 64 past what it keeps (kClassicWritePast).
[[gnu::always_inline]] inline void write_window(const unsigned char *block, std::size_t at, std::size_t run,
						 std::size_t end, std::uint64_t lone, ChunkOutput *output)
{
	unsigned char *out = output->bytes + output->length;
	for (; lone != 0; lone &= lone - 1) {
		std::size_t lf = at + static_cast<std::size_t>(std::countr_zero(lone));
		std::memcpy(out, block + run, kWindow);
		out += lf - run;
		*out++ = '\r';
		run = lf; // the LF begins the next segment
	}
	std::memcpy(out, block + run, kWindow);
	out += end - run;
	output->length = static_cast<std::size_t>(out - output->bytes);
}

// Writes bytes [from, to) of the block's whole lines: in one copy where
// they hold no lone LF, else window by window, the first and last windows'
// LFs masked to the range.
void write_line_range(const unsigned char *block, const WholeLines *lines, std::size_t from, std::size_t to,
		      ChunkOutput *output)
{
	if (!lines->any_lone) {
		put(output, block + from, to - from);
		return;
	}
	if (from == to)
		return;
	const std::size_t first = (from - lines->base) / kWindow;
	const std::size_t last = (to - 1 - lines->base) / kWindow;
	auto at_of = [&](std::size_t w) { return lines->base + w * kWindow; };
	// The lone LFs of a window from `start` on, and of a window up to `stop`.
	auto from_on = [&](std::size_t w, std::size_t start) {
		return lines->lone_line_feeds[w] & ~std::uint64_t{0} << (start - at_of(w));
	};
	auto up_to = [&](std::uint64_t lone, std::size_t w, std::size_t stop) {
		return stop - at_of(w) < kWindow ? lone & ((std::uint64_t{1} << (stop - at_of(w))) - 1) : lone;
	};
	if (first == last) {
		write_window(block, at_of(first), from, to, up_to(from_on(first, from), first, to), output);
		return;
	}
	write_window(block, at_of(first), from, at_of(first) + kWindow, from_on(first, from), output);
	for (std::size_t w = first + 1; w < last; w++)
		write_window(block, at_of(w), at_of(w), at_of(w) + kWindow, lines->lone_line_feeds[w], output);
	write_window(block, at_of(last), at_of(last), to, up_to(lines->lone_line_feeds[last], last, to), output);
}

// The LFs of the scanned windows before `offset`.
std::int64_t line_feeds_before(const WholeLines *lines, std::size_t offset)
{
	std::size_t w = (offset - lines->base) / kWindow;
	std::int64_t count = 0;
	for (std::size_t k = 0; k < w; k++)
		count += bit_count(lines->line_feeds[k]);
	std::uint64_t below = (std::uint64_t{1} << ((offset - lines->base) % kWindow)) - 1;
	return count + bit_count(lines->line_feeds[w] & below);
}

// The fast path: the whole lines from `at`, found by the block scanner a
// scanner's block (kStreamBufferSize) at a time, their timing lines
// retimed one after another before any is written, so that the retimings
// overlap. Returns where it stopped: at a line that is not whole here or
// is too long for the scanner, which the piece path takes.
std::size_t take_whole_lines(ClassicWalk *walk, unsigned char *bytes, std::size_t at, std::size_t count,
			     ChunkOutput *output, TextJobReport *report)
{
	for (;;) {
		// Offsets within the scanner's block fit its 16-bit candidates.
		unsigned char *block = bytes + (at - at % kWindow);
		std::size_t start = at % kWindow;
		std::size_t end = count - (at - start) > kStreamBufferSize ? kStreamBufferSize : count - (at - start);
		WholeLines lines;
		find_whole_lines(block, start, end, &lines);
		if (lines.stop == start)
			return at;
		std::uint16_t starts[kMaxTimingCandidates];
		std::size_t found = find_timing_candidates(&lines, starts);
		auto line_at = [&](std::size_t i) { return reinterpret_cast<char *>(block + starts[i]); };
		// The run's last timing line, whose second stamp the report shows.
		std::size_t last = found;
		while (last > 0 && !is_timing_line(line_at(last - 1), kTimingLineLength))
			last--;
		char before[kStampLength];
		if (last > 0)
			std::memcpy(before, line_at(last - 1) + kEndStamp, kStampLength);
		for (std::size_t i = 0; i < last; i++) {
			if (is_timing_line(line_at(i), kTimingLineLength) && !retime_timing_line(walk, line_at(i), report))
				note_unchanged(report, walk->line + line_feeds_before(&lines, starts[i]));
		}
		if (last > 0)
			note_last(before, line_at(last - 1), report);
		write_line_range(block, &lines, start, lines.stop, output);
		walk->line += line_feeds_before(&lines, lines.stop);
		at += lines.stop - start;
		if (lines.stop + kPieceReach < end)
			return at; // stopped before the block's end: a long line
	}
}

// Writes a piece's bytes [from, to); a piece's only LF is its last byte,
// and gains a CR unless it has one.
void write_piece(const unsigned char *bytes, std::size_t from, std::size_t to, ChunkOutput *output)
{
	bool lone = to > from && bytes[to - 1] == '\n' && !(to - 1 > from && bytes[to - 2] == '\r');
	if (!lone) {
		put(output, bytes + from, to - from);
		return;
	}
	put(output, bytes + from, to - 1 - from);
	put(output, "\r\n", 2);
}

// The piece from `at`: where its bytes end, or `at` when it cannot be
// judged yet.
struct Piece {
	std::size_t end;
	std::size_t characters;
	bool line_feed; // it ends in an LF
};

bool find_piece(const unsigned char *bytes, std::size_t at, std::size_t count, bool complete, Piece *piece)
{
	std::size_t reach = count - at < kPieceReach ? count : at + kPieceReach;
	const void *found = std::memchr(bytes + at, '\n', reach - at);
	if (found != nullptr) {
		auto lf = static_cast<std::size_t>(static_cast<const unsigned char *>(found) - bytes);
		bool paired = lf > at && bytes[lf - 1] == '\r';
		std::size_t characters = lf - at + 1 - (paired ? 1 : 0);
		if (characters <= kPieceCharacters) {
			*piece = {lf + 1, characters, true};
			return true;
		}
	}
	if (reach - at == kPieceReach) {
		// 199 characters with no LF that ends them: a CR LF pair would
		// have put its LF within reach.
		*piece = {at + kPieceCharacters, kPieceCharacters, false};
		return true;
	}
	if (!complete)
		return false;
	*piece = {count, count - at, false}; // the text's last piece, a final CR its own character
	return true;
}

std::size_t walk_bytes(ClassicWalk *walk, unsigned char *bytes, std::size_t count, bool complete, ChunkOutput *output,
		       TextJobReport *report)
{
	std::size_t at = 0;
	while (at < count) {
		at = take_whole_lines(walk, bytes, at, count, output, report);
		Piece piece;
		if (at == count || !find_piece(bytes, at, count, complete, &piece))
			break;
		if (piece.characters == kTimingLineLength && !retime_piece(walk, reinterpret_cast<char *>(bytes + at), report))
			note_unchanged(report, walk->line);
		write_piece(bytes, at, piece.end, output);
		walk->line += piece.line_feed ? 1 : 0;
		at = piece.end;
	}
	return at;
}

// ---- Units ----

constexpr std::uint32_t kCr = '\r';
constexpr std::uint32_t kLf = '\n';
constexpr std::uint32_t kEndOfText = 0x1A;

// Where the first LF or 0x1A unit of bytes[at, stop) lies, or `stop`:
// eight bytes at a time to the word that holds one, then unit by unit.
template <typename Format>
std::size_t find_stop(const unsigned char *bytes, std::size_t at, std::size_t stop)
{
	while (stop - at >= 8) {
		std::uint64_t word = Format::eight_bytes(bytes + at);
		if ((Format::lanes_equal_to(word, kLf) | Format::lanes_equal_to(word, kEndOfText)) != 0)
			break;
		at += 8;
	}
	for (; at < stop; at += Format::kWidth) {
		std::uint32_t unit = Format::decode(bytes + at);
		if (unit == kLf || unit == kEndOfText)
			break;
	}
	return at;
}

// A piece of 30 characters in units, `line_feed` when its last is an LF
// (whose CR, if it has one, stands in its 30th unit): decoded to the
// characters the retimer reads, retimed, and written back, each character
// the retimer wrote or that is below 0x80 as its unit, each other unit as
// read, the LF as CR LF.
template <typename Format>
bool retime_units(const ClassicWalk *walk, const unsigned char *bytes, bool line_feed, TextJobReport *report,
		  ChunkOutput *output)
{
	constexpr std::size_t kWidth = Format::kWidth;
	char line[kTimingLineLength + 1];
	std::uint32_t units[kTimingLineLength];
	for (std::size_t i = 0; i < kTimingLineLength; i++) {
		units[i] = Format::decode(bytes + i * kWidth);
		line[i] = units[i] < 0x80 ? static_cast<char>(units[i]) : kWideCharacter;
	}
	if (line_feed)
		line[kTimingLineLength - 1] = '\n';
	line[kTimingLineLength] = '\0';
	bool retimed = retime_piece(walk, line, report);
	std::size_t count = line_feed ? kTimingLineLength - 1 : kTimingLineLength;
	unsigned char *out = output->bytes + output->length;
	for (std::size_t i = 0; i < count; i++) {
		auto character = static_cast<unsigned char>(line[i]);
		bool kept = character == static_cast<unsigned char>(kWideCharacter) && units[i] >= 0x80;
		Format::encode(kept ? units[i] : character, out + i * kWidth);
	}
	output->length += count * kWidth;
	if (line_feed) {
		unsigned char end[2 * kWidth];
		Format::encode(kCr, end);
		Format::encode(kLf, end + kWidth);
		put(output, end, sizeof end);
	}
	return retimed;
}

// Units are copied from `*copied` on in one piece as long as they need no
// change; a lone LF gets its CR there.
template <typename Format>
void copy_to(const unsigned char *bytes, std::size_t *copied, std::size_t to, ChunkOutput *output)
{
	put(output, bytes + *copied, to - *copied);
	*copied = to;
}

template <typename Format>
std::size_t walk_units(ClassicWalk *walk, unsigned char *bytes, std::size_t count, bool complete, bool *ended,
		       ChunkOutput *output, TextJobReport *report)
{
	constexpr std::size_t kWidth = Format::kWidth;
	const std::size_t units_end = count / kWidth * kWidth;
	std::size_t at = 0;
	std::size_t copied = 0;
	while (at < units_end) {
		std::size_t reach = units_end - at < kPieceReach * kWidth ? units_end : at + kPieceReach * kWidth;
		std::size_t stop = find_stop<Format>(bytes, at, reach);
		std::uint32_t unit = stop < reach ? Format::decode(bytes + stop) : 0;
		std::size_t end;
		bool line_feed = false;
		if (stop < reach && unit == kLf) {
			bool paired = stop > at && Format::decode(bytes + stop - kWidth) == kCr;
			std::size_t characters = (stop - at) / kWidth + 1 - (paired ? 1 : 0);
			line_feed = characters <= kPieceCharacters;
			end = line_feed ? stop + kWidth : at + kPieceCharacters * kWidth;
			if (line_feed && characters == kTimingLineLength) {
				copy_to<Format>(bytes, &copied, at, output);
				if (!retime_units<Format>(walk, bytes + at, true, report, output))
					note_unchanged(report, walk->line);
				copied = end;
			} else if (line_feed && !paired) {
				copy_to<Format>(bytes, &copied, stop, output);
				unsigned char cr[kWidth];
				Format::encode(kCr, cr);
				put(output, cr, kWidth);
			}
		} else if (stop < reach || reach - at < kPieceReach * kWidth) {
			// The text ends at a 0x1A, or at the end of what is given.
			if (stop == reach && !complete)
				break;
			end = stop;
			if ((end - at) / kWidth == kTimingLineLength) {
				copy_to<Format>(bytes, &copied, at, output);
				if (!retime_units<Format>(walk, bytes + at, false, report, output))
					note_unchanged(report, walk->line);
				copied = end;
			}
			if (stop < reach) {
				copy_to<Format>(bytes, &copied, end, output);
				*ended = true;
				return count; // nothing after the 0x1A is text, not even a partial unit
			}
		} else {
			end = at + kPieceCharacters * kWidth; // 199 characters and no LF
		}
		walk->line += line_feed ? 1 : 0;
		at = end;
	}
	copy_to<Format>(bytes, &copied, at, output);
	if (complete && at == units_end) {
		put(output, bytes + at, count - at); // the odd byte at the end of a UTF-16 file, as it is
		return count;
	}
	return at;
}

} // namespace

void start_classic_walk(ClassicWalk *walk, double source_rate, double target_rate, TextEncoding encoding)
{
	*walk = ClassicWalk{source_rate, 1.0 / target_rate, encoding, 1};
}

std::size_t walk_classic(ClassicWalk *walk, unsigned char *bytes, std::size_t count, bool complete, bool *ended,
			 ChunkOutput *output, TextJobReport *report)
{
	if (walk->encoding == TextEncoding::kBytes)
		return walk_bytes(walk, bytes, count, complete, output, report);
	return with_unit_format(walk->encoding, std::size_t{0}, [&](auto format) {
		return walk_units<decltype(format)>(walk, bytes, count, complete, ended, output, report);
	});
}

} // namespace srtretime
