// The SubRip timing-line pattern: a small hand-written matcher over at most the line's first 65 characters.
//
// Every character of the pattern lies before column 64, where the second
// stamp must end; so a step that would take one from column 64 on refuses
// the line, and only the character after the pattern is ever looked at in
// column 64. That bounds what a caller must hold of a line to judge it.
#include "timing_pattern.h"



namespace {

// The characters of one line as the matcher reads them: what lies past
// `available` is either unknown (more to come) or the end of the input.
struct Cursor {
	const char *line;
	std::size_t available;
	bool complete;
	std::size_t at;
};

constexpr int kUnknown = -1;
constexpr int kEnd = -2;

int peek(const Cursor *cursor)
{
	if (cursor->at < cursor->available)
		return static_cast<unsigned char>(cursor->line[cursor->at]);
	return cursor->complete ? kEnd : kUnknown;
}

bool is_blank(int c)
{
	return c == ' ' || c == '\t';
}

bool is_digit_code(int c)
{
	return c >= '0' && c <= '9';
}

// Steps over `least` to `most` digits; the count taken in `*count`.
PatternMatch skip_digits(Cursor *cursor, int least, int most)
{
	int count = 0;
	for (;;) {
		int c = peek(cursor);
		if (c == kUnknown)
			return PatternMatch::kNeedMore;
		if (!is_digit_code(c))
			break;
		if (++count > most || cursor->at >= kMaxTimingHead)
			return PatternMatch::kNo;
		cursor->at++;
	}
	return count >= least ? PatternMatch::kYes : PatternMatch::kNo;
}

PatternMatch skip_character(Cursor *cursor, char wanted, char other)
{
	int c = peek(cursor);
	if (c == kUnknown)
		return PatternMatch::kNeedMore;
	if ((c != wanted && c != other) || cursor->at >= kMaxTimingHead)
		return PatternMatch::kNo;
	cursor->at++;
	return PatternMatch::kYes;
}

// Blanks are bounded by the head's length, so a line of spaces is judged
// as soon as it passes it.
PatternMatch skip_blanks(Cursor *cursor)
{
	for (;;) {
		if (cursor->at > kMaxTimingHead)
			return PatternMatch::kNo;
		int c = peek(cursor);
		if (c == kUnknown)
			return PatternMatch::kNeedMore;
		if (!is_blank(c))
			return PatternMatch::kYes;
		cursor->at++;
	}
}

// H…:MM:SS,F… from the cursor.
PatternMatch skip_stamp(Cursor *cursor)
{
	struct Step {
		bool digits;
		int least;
		int most;
		char wanted;
		char other;
	};
	static constexpr Step kSteps[] = {
		{true, 1, 9, 0, 0}, {false, 0, 0, ':', ':'}, {true, 2, 2, 0, 0}, {false, 0, 0, ':', ':'},
		{true, 2, 2, 0, 0}, {false, 0, 0, ',', '.'}, {true, 1, 3, 0, 0},
	};
	for (const Step &step : kSteps) {
		PatternMatch result = step.digits ? skip_digits(cursor, step.least, step.most)
						  : skip_character(cursor, step.wanted, step.other);
		if (result != PatternMatch::kYes)
			return result;
	}
	return PatternMatch::kYes;
}

} // namespace

PatternMatch match_timing_line(const char *line, std::size_t available, bool complete, TimingSpans *spans)
{
	Cursor cursor{line, available, complete, 0};
	for (int i = 0; i < 2; i++) {
		PatternMatch result = skip_blanks(&cursor);
		if (result != PatternMatch::kYes)
			return result;
		spans->start[i] = cursor.at;
		result = skip_stamp(&cursor);
		if (result != PatternMatch::kYes)
			return result;
		spans->end[i] = cursor.at;
		if (cursor.at > kMaxTimingHead)
			return PatternMatch::kNo;
		if (i == 0) {
			if ((result = skip_blanks(&cursor)) != PatternMatch::kYes ||
			    (result = skip_character(&cursor, '-', '-')) != PatternMatch::kYes ||
			    (result = skip_character(&cursor, '-', '-')) != PatternMatch::kYes ||
			    (result = skip_character(&cursor, '>', '>')) != PatternMatch::kYes)
				return result;
		}
	}
	int follower = peek(&cursor);
	if (follower == kUnknown)
		return PatternMatch::kNeedMore;
	return follower == kEnd || follower == '\n' || follower == '\r' || is_blank(follower) ? PatternMatch::kYes
											       : PatternMatch::kNo;
}
