// ASS override tags: the times in an event's Text (karaoke, \t, \move, \fad) scaled with the event's new speed.
#include <string_view>

#include "block_scanner.h"
#include "decimal.h"
#include "text_walk.h"

namespace srtretime {

namespace {

// A run of 1 to 15 digits that is the whole of [from, to): a value that
// can be scaled. Anything else (a sign, blanks, a fraction) is kept.
bool read_plain_value(const char *text, std::size_t from, std::size_t to, std::int64_t *value)
{
	if (to <= from || to - from > 15 || digit_run(text + from, to - from) != to - from)
		return false;
	*value = digits_value(text + from, to - from);
	return true;
}

// Writes `value` over the chunk's [from, to): where it lies when the
// length is the same, else put after what is not put yet.
void rewrite_value(const TextJob *job, Chunk *chunk, std::size_t from, std::size_t to, std::int64_t value)
{
	char digits[kMaxWholeNumberLength];
	std::size_t length = write_whole_number(value, digits);
	replace_text(job, chunk, from, to, digits, length);
}

// The arguments of the tag whose '(' is at `open`: up to 7 spans, split
// at commas of its own depth, and where its ')' is. False when the ')' is
// not in [open, count).
bool tag_arguments(const char *text, std::size_t open, std::size_t count, std::size_t (*arguments)[2], int *found,
		   std::size_t *close)
{
	int depth = 0;
	*found = 0;
	std::size_t from = open + 1;
	for (std::size_t at = open + 1; at < count; at++) {
		char c = text[at];
		if (c == '\n' || c == '\r' || c == '}')
			return false;
		if (c == '(')
			depth++;
		if ((c == ',' && depth == 0) || (c == ')' && depth == 0)) {
			if (*found < 8) {
				arguments[*found][0] = from;
				arguments[*found][1] = at;
			}
			++*found;
			from = at + 1;
			if (c == ')') {
				*close = at;
				return true;
			}
		}
		if (c == ')')
			depth--;
	}
	return false;
}

// A karaoke tag's duration in [from, to): the line's durations so far
// are scaled and rounded as one sum, so that the rounding does not add
// up, and this one becomes the rounded sum's step.
void scale_karaoke(TextJob *job, Chunk *chunk, std::size_t from, std::size_t to)
{
	std::int64_t value;
	if (!read_plain_value(chunk->characters, from, to, &value))
		return;
	job->ass_karaoke_sum += value;
	std::int64_t rounded = scale_duration(job->stamps, job->ass_karaoke_sum);
	rewrite_value(job, chunk, from, to, rounded - job->ass_karaoke_rounded);
	job->ass_karaoke_rounded = rounded;
}

// A tag whose arguments hold times: which arguments are times, and how
// many the tag then has (for \t, at least three: t1 and t2 come only
// before an acceleration or a style).
struct TimedTag {
	std::string_view name;
	int first;
	int last;
	int arguments; // negative: at least that many
};

constexpr TimedTag kTimedTags[] = {{"t", 0, 1, -3}, {"move", 4, 5, 6}, {"fad", 0, 1, 2}, {"fade", 3, 6, 7}};

const TimedTag *find_timed_tag(std::string_view name)
{
	for (const TimedTag &tag : kTimedTags) {
		if (tag.name == name)
			return &tag;
	}
	return nullptr;
}

// The times among the arguments of a timed tag whose '(' is at `open`,
// scaled; the tag is judged within `limit`. Returns where the scan goes
// on, or `at` (the tag's '\') when it cannot be judged yet.
std::size_t scale_arguments(TextJob *job, Chunk *chunk, const TimedTag *tag, std::size_t at, std::size_t open,
			    std::size_t limit, bool decided)
{
	std::size_t arguments[8][2];
	int found;
	std::size_t close;
	if (!tag_arguments(chunk->characters, open, limit, arguments, &found, &close))
		return decided ? open : at;
	if (tag->arguments > 0 ? found != tag->arguments : found < -tag->arguments)
		return close + 1;
	for (int i = tag->first; i <= tag->last; i++) {
		std::int64_t value;
		if (read_plain_value(chunk->characters, arguments[i][0], arguments[i][1], &value))
			rewrite_value(job, chunk, arguments[i][0], arguments[i][1], scale_duration(job->stamps, value));
	}
	return close + 1;
}

bool is_letter(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One override tag at the chunk's `at` ('\'): its times scaled. Returns
// where the scan goes on, or `at` itself when the tag cannot be judged
// yet (its end is not at hand).
//
// A tag is judged from its first kMaxJudgedHead characters, whatever
// else is at hand: one whose ')' lies past them is left as it is, so that
// where the input happens to be cut never decides.
std::size_t scale_tag(TextJob *job, Chunk *chunk, std::size_t at)
{
	const char *characters = chunk->characters;
	bool whole_head = chunk->count - at >= kMaxJudgedHead;
	std::size_t limit = whole_head ? at + kMaxJudgedHead : chunk->count;
	bool decided = whole_head || chunk->complete;
	std::size_t name = at + 1;
	std::size_t end = name;
	while (end < limit && is_letter(characters[end]))
		end++;
	// The tag's text runs to the next tag, the block's end or the line's.
	std::size_t stop = end;
	while (stop < limit && characters[stop] != '\\' && characters[stop] != '}' && characters[stop] != '\n' &&
	       characters[stop] != '\r' && characters[stop] != '(')
		stop++;
	if (stop == limit && !decided)
		return at;
	std::string_view named(characters + name, end - name);
	if (named == "k" || named == "K" || named == "kf" || named == "ko") {
		scale_karaoke(job, chunk, end, stop);
		return stop;
	}
	const TimedTag *tag = find_timed_tag(named);
	if (tag == nullptr || end >= limit || characters[end] != '(')
		return end > name ? end : name;
	return scale_arguments(job, chunk, tag, at, end, limit, decided);
}

} // namespace

std::size_t scale_text(TextJob *job, Chunk *chunk, std::size_t at)
{
	const char *characters = chunk->characters;
	std::size_t count = chunk->count;
	while (at < count) {
		if (!job->ass_in_braces) {
			// Text outside override blocks, most of a line: only a '{'
			// matters there, up to the line's end.
			at = find_line_end_or(characters, at, count, '{');
			if (at == count)
				return at;
		}
		char c = characters[at];
		if (c == '\n' || c == '\r')
			return at;
		if (c == '{') {
			job->ass_in_braces = true;
		} else if (c == '}') {
			job->ass_in_braces = false;
		} else if (c == '\\' && job->ass_in_braces) {
			std::size_t next = scale_tag(job, chunk, at);
			if (next == at)
				return at;
			at = next;
			continue;
		}
		at++;
	}
	return at;
}

} // namespace srtretime
