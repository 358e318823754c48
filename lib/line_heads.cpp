// A line's head, judged: its length as far as it is judged, whether it holds "-->", SubRip and SBV timing lines and the lines that only look like them.
#include <cstring>

#include "block_scanner.h"
#include "text_walk.h"

namespace srtretime {

bool judged_length(const char *line, std::size_t available, bool complete, std::size_t *length)
{
	std::size_t at = find_line_end(line, 0, available < kMaxJudgedHead ? available : kMaxJudgedHead);
	*length = at;
	return at < available || complete || at == kMaxJudgedHead;
}

// judged_length, and whether "-->" stands in the line's judged head
// (*arrow), in one pass: its line end and each '-' are found 16
// characters at a time.
bool judge_head(const char *line, std::size_t available, bool complete, std::size_t *length, bool *arrow)
{
	std::size_t limit = available < kMaxJudgedHead ? available : kMaxJudgedHead;
	std::size_t at = 0;
	*arrow = false;
	for (;;) {
		at = find_line_end_or(line, at, limit, '-');
		if (at == limit || line[at] != '-')
			break;
		if (at + 2 < limit && line[at + 1] == '-' && line[at + 2] == '>') {
			*arrow = true;
			at = find_line_end(line, at, limit);
			break;
		}
		at++;
	}
	*length = at;
	return at < available || complete || at == kMaxJudgedHead;
}

// With "-->" in its head, a line that begins with a digit and is no
// timing line looks like one, and is counted among the lines left
// unchanged, so that the report says so when most cues did not move.
bool begins_with_digit(const char *line, std::size_t length)
{
	std::size_t at = 0;
	while (at < length && is_blank(line[at]))
		at++;
	return at < length && is_digit(line[at]);
}

bool starts_with_word(const char *line, std::size_t available, const char *word)
{
	std::size_t length = std::strlen(word);
	if (available < length || std::memcmp(line, word, length) != 0)
		return false;
	char after = available > length ? line[length] : '\n';
	return is_blank(after) || after == '\n' || after == '\r';
}

void note_unchanged(TextJob *job, std::int64_t number, Unchanged reason)
{
	if (job->report.left_unchanged++ == 0) {
		job->report.first_unchanged_line = number;
		job->report.first_unchanged_reason = reason;
	}
}

// A timing line, or a line taken for one, that is left as it was.
void count_unchanged(TextJob *job, std::int64_t number, Unchanged reason)
{
	job->report.timing_lines++;
	note_unchanged(job, number, reason);
}

// Counts line `number` when it is a look-alike; kNo, or kNeedMore while
// its head is not at hand. (Rare: kept out of the line walkers' loops.)
[[gnu::noinline]] PatternMatch judge_look_alike(TextJob *job, const char *line, std::size_t available, bool complete,
						std::int64_t number)
{
	std::size_t length;
	bool arrow;
	if (!judge_head(line, available, complete, &length, &arrow))
		return PatternMatch::kNeedMore;
	if (arrow && begins_with_digit(line, length))
		count_unchanged(job, number, Unchanged::kLookAlike);
	return PatternMatch::kNo;
}

// A SubRip line (number `number`): a timing line, or not, a look-alike
// among those counted.
PatternMatch judge_subrip_line(TextJob *job, const char *line, std::size_t available, bool complete,
			       TimingSpans *spans, std::int64_t number)
{
	bool unsure;
	PatternMatch match = match_line(line, available, complete, spans, &unsure);
	if (match != PatternMatch::kNo || !unsure)
		return match;
	return judge_look_alike(job, line, available, complete, number);
}

// An SBV line: a timing line from its first character, or not, a
// look-alike among those counted.
PatternMatch judge_sbv_line(TextJob *job, const char *line, std::size_t available, bool complete, TimingSpans *spans)
{
	PatternMatch match = is_digit(line[0]) ? match_sbv_timing_line(line, available, complete, spans) : PatternMatch::kNo;
	if (match != PatternMatch::kNo)
		return match;
	return judge_look_alike(job, line, available, complete, job->line);
}

} // namespace srtretime
