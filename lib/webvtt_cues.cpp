// WebVTT cues: which block each line is in, cue timing lines and the lines that only look like them, and the timestamp tags of a retimed cue's text.
#include "block_scanner.h"
#include "text_walk.h"

namespace srtretime {

namespace {

// The usual WebVTT timing line, "HH:MM:SS.mmm --> HH:MM:SS.mmm", tested a
// word at a time.
bool is_usual_webvtt_line(const char *line, std::size_t available, bool complete)
{
	auto below_60 = [&](std::size_t at) { return line[at] < '6'; };
	return is_usual_timing_line(line, available, complete) && line[8] == '.' && line[25] == '.' && below_60(3) &&
	       below_60(6) && below_60(20) && below_60(23);
}

// Retimes the stamp of a WebVTT timestamp tag in the chunk's [start,
// end) alone: left as it is when its new time cannot be written.
void rewrite_tag_stamp(TextJob *job, Chunk *chunk, std::size_t start, std::size_t end)
{
	Stamp stamp;
	read_stamp(chunk->characters + start, end - start, &stamp);
	NewStamp result;
	if (retime_stamp(&stamp, job->stamps, true, &result))
		replace_text(job, chunk, start, end, result.text, result.length);
}

// Whether a cue's text ends at the line end at characters[at]: at the
// end of the input, or where the next line is empty or holds "-->" (in
// its judged head), which begins another block. kNeedMore while that is
// not at hand.
PatternMatch ends_cue_text(const char *characters, std::size_t at, std::size_t count, bool complete)
{
	std::size_t next = at + 1;
	if (characters[at] == '\r') {
		if (next == count && !complete)
			return PatternMatch::kNeedMore;
		if (next < count && characters[next] == '\n')
			next++;
	}
	if (next == count)
		return complete ? PatternMatch::kYes : PatternMatch::kNeedMore;
	if (characters[next] == '\n' || characters[next] == '\r')
		return PatternMatch::kYes;
	std::size_t length;
	bool arrow;
	if (!judge_head(characters + next, count - next, complete, &length, &arrow))
		return PatternMatch::kNeedMore;
	return arrow ? PatternMatch::kYes : PatternMatch::kNo;
}

// Whether the tag whose stamp ends at characters[stamp_end] is a
// timestamp tag: it is when a '>' closes it there, or when the cue's
// text ends there, so that its whole content is the stamp.
PatternMatch closes_timestamp_tag(const char *characters, std::size_t stamp_end, std::size_t count, bool complete)
{
	if (stamp_end == count)
		return complete ? PatternMatch::kYes : PatternMatch::kNeedMore;
	char c = characters[stamp_end];
	if (c == '>')
		return PatternMatch::kYes;
	if (c == '\n' || c == '\r')
		return ends_cue_text(characters, stamp_end, count, complete);
	return PatternMatch::kNo;
}

} // namespace

// What a WebVTT line is, from its start and the block it is in: a timing
// line, or text whose only effect is the block it puts the file in.
// NOTE, STYLE and REGION blocks, the header and cue identifiers are kept
// as they are. As a WebVTT reader has it, every line that holds "-->"
// ends its block (a cue's text too) and begins another whose timings it
// is: a cue when they parse. One the tool cannot write, and a look-alike,
// is counted among those left unchanged.
PatternMatch judge_webvtt_line(TextJob *job, const char *line, std::size_t available, bool complete,
			       TimingSpans *spans)
{
	if (may_start_timing_line(line[0]) && is_usual_webvtt_line(line, available, complete)) {
		*spans = kUsualSpans;
		return PatternMatch::kYes;
	}
	std::size_t length;
	bool arrow;
	if (!judge_head(line, available, complete, &length, &arrow))
		return PatternMatch::kNeedMore;
	if (arrow) {
		PatternMatch match = match_webvtt_timing_line(line, available, complete, spans);
		if (match != PatternMatch::kNo)
			return match;
		job->block = WebVttBlock::kSkipped;
		job->cue_retimed = false;
		job->cue_text = false;
		if (is_webvtt_cue_timing(line, length))
			count_unchanged(job, job->line, Unchanged::kBeyondBounds);
		else if (begins_with_digit(line, length))
			count_unchanged(job, job->line, Unchanged::kLookAlike);
		return PatternMatch::kNo;
	}
	if (job->block == WebVttBlock::kBetween) {
		constexpr std::size_t kLongestWord = 7; // "REGION" and what follows it
		if (available < kLongestWord && !complete)
			return PatternMatch::kNeedMore;
		bool skipped = starts_with_word(line, available, "NOTE") || starts_with_word(line, available, "STYLE") ||
			       starts_with_word(line, available, "REGION");
		job->block = skipped ? WebVttBlock::kSkipped : WebVttBlock::kIdentifier;
	} else if (job->block == WebVttBlock::kIdentifier) {
		job->block = WebVttBlock::kSkipped; // an identifier with no timing line after it
	}
	return PatternMatch::kNo;
}

// An empty line ends a WebVTT block (and the header). The lines after a
// retimed cue's timing line are its text, whose timestamp tags move with
// it, up to the end of its block; a tag open in it ends there too.
void end_webvtt_line(TextJob *job)
{
	if (job->line_empty)
		job->block = WebVttBlock::kBetween;
	job->cue_text = job->block == WebVttBlock::kPayload && job->cue_retimed;
	job->in_tag = job->in_tag && job->cue_text;
}

std::size_t scan_cue_text(TextJob *job, Chunk *chunk, std::size_t at, bool *more)
{
	const char *characters = chunk->characters;
	std::size_t count = chunk->count;
	for (;;) {
		if (job->in_tag) {
			at = find_line_end_or(characters, at, count, '>');
			if (at == count || characters[at] != '>')
				return at;
			job->in_tag = false;
			at++;
			continue;
		}
		at = find_line_end_or(characters, at, count, '<');
		if (at == count || characters[at] != '<')
			return at;
		std::size_t end;
		PatternMatch tag = match_webvtt_tag_stamp(characters + at, count - at, chunk->complete, &end);
		if (tag == PatternMatch::kYes)
			tag = closes_timestamp_tag(characters, at + end, count, chunk->complete);
		if (tag == PatternMatch::kNeedMore) {
			*more = true;
			return at;
		}
		if (tag == PatternMatch::kYes) {
			rewrite_tag_stamp(job, chunk, at + 1, at + end);
			at += end;
		} else {
			job->in_tag = true;
			at++;
		}
	}
}

} // namespace srtretime
