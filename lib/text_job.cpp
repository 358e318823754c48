// The text pass's walks: line starts found, each line judged by its format's rules and its timing line rewritten, line ends kept or rewritten, chunk by chunk.
#include "text_job.h"

#include <bit>
#include <cstring>

#include "block_scanner.h"
#include "text_walk.h"

namespace srtretime {

namespace {

// Which kinds of line end a walk's windows hold, as bits gathered window
// by window and told apart once at the end: an LF after a CR, an LF
// alone, a CR alone. A CR in a window's last place is judged with what
// follows it, as `return_carry` in the next window (or the next walk).
struct LineEndsSeen {
	std::uint64_t paired;
	std::uint64_t lone_feeds;
	std::uint64_t lone_returns;
};

void gather_line_ends(LineEndsSeen *seen, const WindowMasks &masks, std::uint64_t inside, std::uint64_t return_carry)
{
	std::uint64_t after_return = masks.returns << 1 | return_carry;
	std::uint64_t feeds = masks.line_feeds & inside;
	seen->paired |= feeds & after_return;
	seen->lone_feeds |= feeds & ~after_return;
	seen->lone_returns |= masks.returns & ~(masks.line_feeds >> 1) & inside >> 1;
	seen->lone_returns |= return_carry & inside & ~masks.line_feeds;
}

void note_line_ends_seen(TextJob *job, const LineEndsSeen &seen)
{
	job->report.line_ends_seen |= (seen.paired != 0 ? SRTRETIME_SEEN_CRLF : 0) |
				      (seen.lone_feeds != 0 ? SRTRETIME_SEEN_LF : 0) |
				      (seen.lone_returns != 0 ? SRTRETIME_SEEN_CR : 0);
}

// The pass that keeps line ends: line starts are found 64 characters at a
// time from the masks of their CRs and LFs, and only those that may
// begin a timing line are looked at. Lines are counted from the same
// masks: each CR, and each LF without a CR just before it.
std::size_t walk_keeping_ends(TextJob *job, char *characters, std::uint32_t *units, std::size_t count,
			      bool complete, ChunkOutput *output)
{
	Chunk chunk{characters, units, count, complete, 0, output};
	std::uint64_t start_carry = job->at_line_start ? 1 : 0;
	std::uint64_t return_carry = job->after_cr ? 1 : 0;
	std::size_t stop = count;
	LineEndsSeen seen{0, 0, 0};
	for (std::size_t base = 0; base < count && stop == count; base += kWindow) {
		std::size_t size = count - base < kWindow ? count - base : kWindow;
		WindowMasks masks;
		if (size == kWindow) {
			masks = line_end_masks(reinterpret_cast<unsigned char *>(characters + base));
		} else {
			unsigned char window[kWindow] = {};
			std::memcpy(window, characters + base, size);
			masks = line_end_masks(window);
		}
		std::uint64_t inside = size == kWindow ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
		std::uint64_t ends = (masks.line_feeds | masks.returns) & inside;
		std::uint64_t line_ends = (masks.returns | (masks.line_feeds & ~(masks.returns << 1 | return_carry))) & inside;
		std::uint64_t starts = (ends << 1 | start_carry) & inside & ~ends;
		gather_line_ends(&seen, masks, inside, return_carry);
		start_carry = ends >> 63;
		return_carry = masks.returns >> 63 & inside >> 63;
		while (starts != 0) {
			auto bit = static_cast<unsigned>(std::countr_zero(starts));
			starts &= starts - 1;
			std::size_t at = base + bit;
			if (!may_start_timing_line(characters[at]))
				continue;
			TimingSpans spans;
			bool unsure;
			PatternMatch match = match_line(characters + at, count - at, complete, &spans, &unsure);
			std::uint64_t before = line_ends & ((std::uint64_t{1} << bit) - 1);
			if (match == PatternMatch::kNo && unsure) {
				match = judge_look_alike(job, characters + at, count - at, complete,
							 job->line + bit_count(before));
			}
			if (match == PatternMatch::kNeedMore) {
				stop = at;
				line_ends = before;
				break;
			}
			if (match == PatternMatch::kNo)
				continue;
			std::int64_t number = job->line + bit_count(before);
			rewrite_line(job, &chunk, at, &spans, number);
		}
		job->line += bit_count(line_ends);
	}
	note_line_ends_seen(job, seen);
	put_up_to(job, &chunk, stop);
	if (stop < count) {
		job->at_line_start = true;
		job->after_cr = false;
	} else if (count > 0) {
		job->at_line_start = start_carry != 0 || (characters[count - 1] == '\n' || characters[count - 1] == '\r');
		job->after_cr = characters[count - 1] == '\r';
	}
	return stop;
}

// A line has ended.
void end_line(TextJob *job)
{
	if (job->format == SubtitleFormat::kWebVtt)
		end_webvtt_line(job);
	job->line_empty = true;
}

// Puts the line ends of the CRs waiting for what follows them, as many as
// the output has room for beside what the `remaining` characters may put
// (their count has no bound). Returns whether none is left.
bool put_pending_line_ends(TextJob *job, std::size_t remaining, ChunkOutput *output)
{
	for (; job->pending_crs > 0; job->pending_crs--) {
		if (output->drain == nullptr && output->capacity - output->length < kMaxPut + output->per_character * remaining)
			return false;
		put_line_ends(job, 1, output);
		end_line(job);
	}
	return true;
}

// The line end at the chunk's `at` (a CR or an LF), kept or rewritten:
// when rewriting, a run of CRs before an LF is one line end (left by a
// double conversion); CRs before anything else are one each.
void take_line_end(TextJob *job, Chunk *chunk, std::size_t at)
{
	char c = chunk->characters[at];
	if (c == '\n')
		job->report.line_ends_seen |= job->after_cr ? SRTRETIME_SEEN_CRLF : SRTRETIME_SEEN_LF;
	else if (job->after_cr)
		job->report.line_ends_seen |= SRTRETIME_SEEN_CR;
	if (job->line_ends == LineEnds::kKeep) {
		if (c == '\r' || !job->after_cr) {
			job->line++;
			end_line(job);
		}
	} else {
		put_up_to(job, chunk, at);
		chunk->copied = at + 1;
		if (c == '\r') {
			job->pending_crs++;
		} else {
			job->pending_crs = 0;
			put_line_ends(job, 1, chunk->output);
			end_line(job);
		}
	}
	job->after_cr = c == '\r';
	job->at_line_start = true;
	job->ass_in_text = false;
}

// What the line at the chunk's `at` is, by its format's rules.
PatternMatch judge_line(TextJob *job, const Chunk *chunk, std::size_t at, TimingSpans *spans)
{
	const char *line = chunk->characters + at;
	std::size_t available = chunk->count - at;
	switch (job->format) {
	case SubtitleFormat::kWebVtt:
		return judge_webvtt_line(job, line, available, chunk->complete, spans);
	case SubtitleFormat::kAss:
		return judge_ass_line(job, line, available, chunk->complete, spans);
	case SubtitleFormat::kSbv:
		return may_start_timing_line(line[0]) ? judge_sbv_line(job, line, available, chunk->complete, spans)
						      : PatternMatch::kNo;
	default:
		return may_start_timing_line(line[0])
			       ? judge_subrip_line(job, line, available, chunk->complete, spans, job->line)
			       : PatternMatch::kNo;
	}
}

// The timing line at the chunk's `at` rewritten; returns where the walk
// goes on: past its second stamp, or, for an ASS event whose times scale
// with a new speed, at its Text, whose override tags give times from its
// start (not under a shift alone).
std::size_t take_timing_line(TextJob *job, Chunk *chunk, std::size_t at, const TimingSpans *spans)
{
	job->cue_retimed = rewrite_line(job, chunk, at, spans, job->line) != Rewrite::kUnchanged;
	job->block = WebVttBlock::kPayload;
	job->cue_text = false;
	job->in_tag = false;
	const StampJob *stamps = job->stamps;
	if (job->format == SubtitleFormat::kAss && job->cue_retimed && job->ass_text_offset > 0 &&
	    (stamps->map || stamps->convert_rates)) {
		job->ass_in_text = true;
		job->ass_in_braces = false;
		job->ass_karaoke_sum = 0;
		job->ass_karaoke_rounded = 0;
		return at + job->ass_text_offset;
	}
	return at + spans->end[1];
}

// The rest of a line from the chunk's `at`: an ASS event's Text and a
// WebVTT cue's text scanned for their times, any other passed over.
// Returns where the walk goes on (the line end or the chunk's end), or
// sets *more where what stands there must be judged again with more.
std::size_t take_rest_of_line(TextJob *job, Chunk *chunk, std::size_t at, bool *more)
{
	if (job->ass_in_text) {
		at = scale_text(job, chunk, at);
		*more = at < chunk->count && chunk->characters[at] != '\n' && chunk->characters[at] != '\r';
		return at;
	}
	if (job->format == SubtitleFormat::kWebVtt && job->cue_text)
		return scan_cue_text(job, chunk, at, more);
	return find_line_end(chunk->characters, at, chunk->count);
}

// The pass for every format but SubRip with kept line ends: each line is
// judged at its start by its format's rules, and its line end kept or
// rewritten.
std::size_t walk_by_lines(TextJob *job, char *characters, std::uint32_t *units, std::size_t count, bool complete,
			  ChunkOutput *output)
{
	Chunk chunk{characters, units, count, complete, 0, output};
	std::size_t at = 0;
	while (at < count) {
		char c = characters[at];
		if (c == '\n' || c == '\r') {
			take_line_end(job, &chunk, at);
			at++;
			continue;
		}
		if (!put_pending_line_ends(job, count - at, output))
			break; // no room for more of them in this walk
		if (job->after_cr)
			job->report.line_ends_seen |= SRTRETIME_SEEN_CR;
		job->after_cr = false;
		if (job->at_line_start) {
			TimingSpans spans;
			PatternMatch match = judge_line(job, &chunk, at, &spans);
			if (match == PatternMatch::kNeedMore)
				break;
			job->at_line_start = false;
			job->line_empty = false;
			if (match == PatternMatch::kYes) {
				at = take_timing_line(job, &chunk, at, &spans);
				continue;
			}
		}
		job->line_empty = false;
		bool more = false;
		at = take_rest_of_line(job, &chunk, at, &more);
		if (more)
			break;
	}
	put_up_to(job, &chunk, at);
	if (complete && at == count)
		put_pending_line_ends(job, 0, output);
	return at;
}

} // namespace

void start_text_job(TextJob *job, StampJob *stamps, LineEnds line_ends, TextEncoding encoding,
		    SubtitleFormat format)
{
	*job = TextJob{};
	job->stamps = stamps;
	job->line_ends = line_ends;
	job->encoding = encoding;
	job->format = format;
	job->block = WebVttBlock::kHeader;
	job->line_empty = true;
	job->at_line_start = true;
	job->line = 1;
}

std::size_t walk_text(TextJob *job, char *characters, std::uint32_t *units, std::size_t count, bool complete,
		      ChunkOutput *output)
{
	// SubRip with its line ends kept, the usual job, has a walker of its
	// own that finds line starts 64 characters at a time; everything else
	// goes line by line.
	if (job->format == SubtitleFormat::kSubRip && job->line_ends == LineEnds::kKeep)
		return walk_keeping_ends(job, characters, units, count, complete, output);
	return walk_by_lines(job, characters, units, count, complete, output);
}

bool is_text_job_done(const TextJob *job)
{
	return job->pending_crs == 0;
}

} // namespace srtretime
