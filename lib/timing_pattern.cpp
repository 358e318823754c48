// The timing-line patterns of SubRip, WebVTT and SBV, and the ASS stamp: small hand-written matchers over at most a line's first 65 characters.
//
// Every character of the pattern lies before column 64, where the second
// stamp must end; so a step that would take one from column 64 on refuses
// the line, and only the character after the pattern is ever looked at in
// column 64. That bounds what a caller must hold of a line to judge it.
#include "timing_pattern.h"

#include "ascii.h"

namespace srtretime {



namespace {

// The characters of one line as the matcher reads them: what lies past
// `available` is either unknown (more to come) or the end of the input.
// `head` is the column the pattern must end before, `most_hours` the
// most hour digits a stamp may have, and `form_feed` says that a form
// feed is a blank (in WebVTT).
struct Cursor {
	const char *line;
	std::size_t available;
	bool complete;
	std::size_t at;
	std::size_t head = kMaxTimingHead;
	int most_hours = 9;
	bool form_feed = false;
};

constexpr int kUnknown = -1;
constexpr int kEnd = -2;

int peek(const Cursor *cursor)
{
	if (cursor->at < cursor->available)
		return static_cast<unsigned char>(cursor->line[cursor->at]);
	return cursor->complete ? kEnd : kUnknown;
}

// Whether a character's code (kUnknown and kEnd are none) is a blank, or
// a digit.
bool is_blank_code(int c)
{
	return c >= 0 && is_blank(static_cast<char>(c));
}

bool is_blank_at(const Cursor *cursor, int c)
{
	return is_blank_code(c) || (cursor->form_feed && c == '\f');
}

bool is_digit_code(int c)
{
	return c >= 0 && is_digit(static_cast<char>(c));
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
		if (++count > most || cursor->at >= cursor->head)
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
	if ((c != wanted && c != other) || cursor->at >= cursor->head)
		return PatternMatch::kNo;
	cursor->at++;
	return PatternMatch::kYes;
}

// Blanks are bounded by the head's length, so a line of spaces is judged
// as soon as it passes it.
PatternMatch skip_blanks(Cursor *cursor)
{
	for (;;) {
		if (cursor->at > cursor->head)
			return PatternMatch::kNo;
		int c = peek(cursor);
		if (c == kUnknown)
			return PatternMatch::kNeedMore;
		if (!is_blank_at(cursor, c))
			return PatternMatch::kYes;
		cursor->at++;
	}
}

// H…:MM:SS, the separator (`separator` or `other`) and `least` to `most`
// fraction digits, from the cursor.
PatternMatch skip_stamp(Cursor *cursor, char separator, char other, int least, int most)
{
	PatternMatch result;
	if ((result = skip_digits(cursor, 1, cursor->most_hours)) != PatternMatch::kYes ||
	    (result = skip_character(cursor, ':', ':')) != PatternMatch::kYes ||
	    (result = skip_digits(cursor, 2, 2)) != PatternMatch::kYes ||
	    (result = skip_character(cursor, ':', ':')) != PatternMatch::kYes ||
	    (result = skip_digits(cursor, 2, 2)) != PatternMatch::kYes ||
	    (result = skip_character(cursor, separator, other)) != PatternMatch::kYes)
		return result;
	return skip_digits(cursor, least, most);
}

// A SubRip stamp: H…:MM:SS,F… or H…:MM:SS.F…, 1 to 3 fraction digits.
PatternMatch skip_subrip_stamp(Cursor *cursor)
{
	return skip_stamp(cursor, ',', '.', 1, 3);
}

// The value of the two digits just before the cursor.
int two_digits_before(const Cursor *cursor)
{
	return (cursor->line[cursor->at - 2] - '0') * 10 + (cursor->line[cursor->at - 1] - '0');
}

// A WebVTT timestamp: MM:SS.mmm, or H…:MM:SS.mmm with 1 to
// `most_hours` hour digits; minutes and seconds below 60, exactly three
// fraction digits.
PatternMatch skip_webvtt_stamp(Cursor *cursor)
{
	std::size_t first = cursor->at;
	PatternMatch result;
	if ((result = skip_digits(cursor, 1, cursor->most_hours)) != PatternMatch::kYes ||
	    (result = skip_character(cursor, ':', ':')) != PatternMatch::kYes ||
	    (result = skip_digits(cursor, 2, 2)) != PatternMatch::kYes)
		return result;
	std::size_t first_digits = cursor->at - 3 - first;
	int second = two_digits_before(cursor);
	int c = peek(cursor);
	if (c == kUnknown)
		return PatternMatch::kNeedMore;
	if (c == ':') {
		// Hours, minutes and seconds.
		if (second > 59)
			return PatternMatch::kNo;
		cursor->at++;
		if ((result = skip_digits(cursor, 2, 2)) != PatternMatch::kYes)
			return result;
		second = two_digits_before(cursor);
	} else if (first_digits != 2 || (cursor->line[first] - '0') * 10 + (cursor->line[first + 1] - '0') > 59) {
		return PatternMatch::kNo; // minutes must be two digits below 60
	}
	if (second > 59)
		return PatternMatch::kNo;
	if ((result = skip_character(cursor, '.', '.')) != PatternMatch::kYes)
		return result;
	return skip_digits(cursor, 3, 3);
}

// An SBV stamp: H…:MM:SS.mmm.
PatternMatch skip_sbv_stamp(Cursor *cursor)
{
	return skip_stamp(cursor, '.', '.', 3, 3);
}

using StampSkipper = PatternMatch (*)(Cursor *);

// Blanks, a stamp, blanks, "-->", blanks, a stamp, and then the line end,
// the end of the input, or a blank and anything; in WebVTT anything that
// cannot continue the stamp (no digit).
PatternMatch match_arrow_line(Cursor *cursor, StampSkipper skip, TimingSpans *spans)
{
	for (int i = 0; i < 2; i++) {
		PatternMatch result = skip_blanks(cursor);
		if (result != PatternMatch::kYes)
			return result;
		spans->start[i] = cursor->at;
		result = skip(cursor);
		if (result != PatternMatch::kYes)
			return result;
		spans->end[i] = cursor->at;
		if (cursor->at > cursor->head)
			return PatternMatch::kNo;
		if (i == 0) {
			if ((result = skip_blanks(cursor)) != PatternMatch::kYes ||
			    (result = skip_character(cursor, '-', '-')) != PatternMatch::kYes ||
			    (result = skip_character(cursor, '-', '-')) != PatternMatch::kYes ||
			    (result = skip_character(cursor, '>', '>')) != PatternMatch::kYes)
				return result;
		}
	}
	int follower = peek(cursor);
	if (follower == kUnknown)
		return PatternMatch::kNeedMore;
	if (cursor->form_feed)
		return is_digit_code(follower) ? PatternMatch::kNo : PatternMatch::kYes;
	return follower == kEnd || follower == '\n' || follower == '\r' || is_blank_code(follower) ? PatternMatch::kYes
												: PatternMatch::kNo;
}

} // namespace

PatternMatch match_timing_line(const char *line, std::size_t available, bool complete, TimingSpans *spans)
{
	Cursor cursor{line, available, complete, 0};
	return match_arrow_line(&cursor, skip_subrip_stamp, spans);
}

PatternMatch match_webvtt_timing_line(const char *line, std::size_t available, bool complete, TimingSpans *spans)
{
	Cursor cursor{line, available, complete, 0};
	cursor.form_feed = true;
	return match_arrow_line(&cursor, skip_webvtt_stamp, spans);
}

bool is_webvtt_cue_timing(const char *line, std::size_t length)
{
	// The same pattern with neither of the tool's bounds: any number of
	// hour digits, the stamps anywhere in the line.
	Cursor cursor{line, length, true, 0};
	cursor.form_feed = true;
	cursor.head = length + 1;
	cursor.most_hours = static_cast<int>(length);
	TimingSpans spans;
	return match_arrow_line(&cursor, skip_webvtt_stamp, &spans) == PatternMatch::kYes;
}

PatternMatch match_sbv_timing_line(const char *line, std::size_t available, bool complete, TimingSpans *spans)
{
	Cursor cursor{line, available, complete, 0};
	PatternMatch result;
	spans->start[0] = 0;
	if ((result = skip_sbv_stamp(&cursor)) != PatternMatch::kYes)
		return result;
	spans->end[0] = cursor.at;
	if ((result = skip_character(&cursor, ',', ',')) != PatternMatch::kYes)
		return result;
	spans->start[1] = cursor.at;
	if ((result = skip_sbv_stamp(&cursor)) != PatternMatch::kYes)
		return result;
	spans->end[1] = cursor.at;
	if ((result = skip_blanks(&cursor)) != PatternMatch::kYes)
		return result;
	int follower = peek(&cursor);
	if (follower == kUnknown)
		return PatternMatch::kNeedMore;
	return follower == kEnd || follower == '\n' || follower == '\r' ? PatternMatch::kYes : PatternMatch::kNo;
}

PatternMatch match_webvtt_tag_stamp(const char *text, std::size_t available, bool complete, std::size_t *end)
{
	Cursor cursor{text, available, complete, 0};
	PatternMatch result;
	if ((result = skip_character(&cursor, '<', '<')) != PatternMatch::kYes ||
	    (result = skip_webvtt_stamp(&cursor)) != PatternMatch::kYes)
		return result;
	// (skip_digits has seen the character after the fraction: no digit.)
	*end = cursor.at;
	return PatternMatch::kYes;
}

bool is_ass_stamp(const char *text, std::size_t length)
{
	Cursor cursor{text, length, true, 0};
	return skip_stamp(&cursor, '.', '.', 1, 3) == PatternMatch::kYes && cursor.at == length;
}

} // namespace srtretime
