// The options form's pass: line starts found, timing lines judged by pattern and their stamps rewritten, line ends kept or rewritten.
#include "text_job.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "ascii.h"
#include "block_scanner.h"
#include "timing_line.h"
#include "timing_pattern.h"
#include "encodings.h"
#include "words.h"

namespace srtretime {

namespace {

// What a piece the pass puts itself may take: a line end, or a stamp,
// in units of up to 4 bytes.
constexpr std::size_t kMaxPut = 4 * (kMaxStampLength + 2);

void put_through(ChunkOutput *output, const void *bytes, std::size_t count)
{
	if (output->discard)
		return;
	const auto *from = static_cast<const unsigned char *>(bytes);
	while (count > 0) {
		if (output->length == output->capacity && output->drain == nullptr) {
			output->overflowed = true;
			return;
		}
		if (output->length == output->capacity)
			output->drain(output);
		std::size_t room = output->capacity - output->length;
		std::size_t step = count < room ? count : room;
		std::memcpy(output->bytes + output->length, from, step);
		output->length += step;
		from += step;
		count -= step;
	}
}

// The characters [from, to) as they stand: bytes, or their units.
void put_span(const TextJob *job, const char *characters, const std::uint32_t *units, std::size_t from,
	      std::size_t to, ChunkOutput *output)
{
	if (units == nullptr) {
		put_through(output, characters + from, to - from);
		return;
	}
	std::size_t width = width_of(job->encoding);
	unsigned char bytes[kMaxPut];
	while (from < to) {
		std::size_t n = 0;
		for (; from < to && n + width <= sizeof bytes; from++, n += width)
			encode_unit(job->encoding, units[from], bytes + n);
		put_through(output, bytes, n);
	}
}

// Characters of the tool's own (a stamp, a line end): ASCII, as bytes
// or as units.
void put_text(const TextJob *job, const char *text, std::size_t length, ChunkOutput *output)
{
	if (job->encoding == TextEncoding::kBytes) {
		put_through(output, text, length);
		return;
	}
	std::size_t width = width_of(job->encoding);
	unsigned char bytes[kMaxPut];
	for (std::size_t i = 0; i < length; i++)
		encode_unit(job->encoding, static_cast<unsigned char>(text[i]), bytes + i * width);
	put_through(output, bytes, length * width);
}

void put_line_ends(TextJob *job, std::int64_t count, ChunkOutput *output)
{
	for (std::int64_t i = 0; i < count; i++) {
		if (job->line_ends == LineEnds::kCrLf)
			put_text(job, "\r\n", 2, output);
		else
			put_text(job, "\n", 1, output);
	}
	job->line += count;
}

// Copies a stamp's few characters (at most kMaxStampLength), where a call
// to memcpy for a length known only here would cost more than the copy:
// from 8 characters on as two blocks of 8 or 16, the second ending where
// the stamp ends, which overlap and never pass it.
void copy_stamp(char *to, const char *from, std::size_t length)
{
	static_assert(kMaxStampLength <= 32, "two blocks of 16 cover a stamp");
	if (length >= 16) {
		std::memcpy(to, from, 16);
		std::memcpy(to + length - 16, from + length - 16, 16);
	} else if (length >= 8) {
		std::memcpy(to, from, 8);
		std::memcpy(to + length - 8, from + length - 8, 8);
	} else {
		for (std::size_t i = 0; i < length; i++)
			to[i] = from[i];
	}
}

// Writes characters of the tool's own (a stamp, a number) over as many at
// characters[at], and over their units where there are units.
void write_in_place(char *characters, std::uint32_t *units, std::size_t at, const char *text, std::size_t length)
{
	copy_stamp(characters + at, text, length);
	for (std::size_t k = 0; units != nullptr && k < length; k++)
		units[at + k] = static_cast<unsigned char>(text[k]);
}

// Replaces [from, to) with `text`: where it lies when the length is the
// same, else put after what is not put yet (from *copied on), and
// *copied moves past it.
void replace_text(const TextJob *job, char *characters, std::uint32_t *units, std::size_t from, std::size_t to,
		  const char *text, std::size_t length, std::size_t *copied, ChunkOutput *output)
{
	if (length == to - from) {
		write_in_place(characters, units, from, text, length);
		return;
	}
	put_span(job, characters, units, *copied, from, output);
	put_text(job, text, length, output);
	*copied = to;
}

// The length of `line` up to its line end, at most kMaxJudgedHead (a
// longer line is judged by that much of it); false when the line end is
// not at hand yet.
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

// Whether the line begins, after blanks, with a digit. With "-->" in its
// head, such a line that is no timing line looks like one, and is counted
// among the lines left unchanged, so that the report says so when most
// cues did not move.
bool begins_with_digit(const char *line, std::size_t length)
{
	std::size_t at = 0;
	while (at < length && is_blank(line[at]))
		at++;
	return at < length && is_digit(line[at]);
}

// The usual timing line, "HH:MM:SS,mmm --> HH:MM:SS,mmm" (either stamp
// with '.' or ','), tested in place before the general matcher: most
// timing lines are this, and most other lines fail it at column 2.
constexpr std::size_t kUsualLength = 29;
constexpr TimingSpans kUsualSpans = {{0, 17}, {12, 29}};

// The pattern of the usual line as four overlapping 8-character words,
// from columns 0, 8, 16 and 21: 'D' a digit, 'S' ',' or '.', anything
// else itself.
constexpr const char *kUsualWords[4] = {"DD:DD:DD", "SDDD -->", " DD:DD:D", "D:DDSDDD"};
constexpr std::size_t kUsualWordStarts[4] = {0, 8, 16, 21};

struct WordTest {
	std::uint64_t digits;     // 0xFF where a digit goes
	std::uint64_t fixed;      // 0xFF where a given character goes
	std::uint64_t value;      // those characters, a separator as '.'
	std::uint64_t separators; // 0x02 where a separator goes: ',' | 2 is '.'
};

// An 8-character pattern as a WordTest: 'D' a digit, 'S' ',' or '.',
// anything else itself. Bytes in little-endian order: byte i of a word is
// the pattern's character i.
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

constexpr WordTest kUsualWordTests[4] = {make_word_test(kUsualWords[0]), make_word_test(kUsualWords[1]),
					 make_word_test(kUsualWords[2]), make_word_test(kUsualWords[3])};

bool passes(const char *text, const WordTest &test)
{
	std::uint64_t word = load_word(text);
	return ((word | test.separators) & test.fixed) == test.value && are_digits_at(word, test.digits);
}

bool is_usual_timing_line(const char *line, std::size_t available, bool complete)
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

// The digits a line begins with, as far as a stamp's hours may run
// (kMaxHourDigits + 1 at most).
[[gnu::always_inline]] inline std::size_t leading_digits(const char *line, std::size_t available)
{
	std::size_t digits = 0;
	while (digits < available && digits <= kMaxHourDigits && is_digit(line[digits]))
		digits++;
	return digits;
}

// Whether a SubRip line is a timing line. A cue number ("12" and its
// line end) is refused at the first character after its digits; any
// other line refused may yet be a look-alike (*unsure), for
// judge_look_alike to tell, which is rare enough to be kept apart.
// Inline: it runs for every line that begins with a digit or a blank.
[[gnu::always_inline]] inline PatternMatch match_line(const char *line, std::size_t available, bool complete,
						      TimingSpans *spans, bool *unsure)
{
	*unsure = false;
	if (is_usual_timing_line(line, available, complete)) {
		*spans = kUsualSpans;
		return PatternMatch::kYes;
	}
	std::size_t digits = leading_digits(line, available);
	if (digits > 0 && digits < available && (line[digits] == '\n' || line[digits] == '\r'))
		return PatternMatch::kNo;
	*unsure = true;
	if (digits > 0 && digits < available && line[digits] != ':')
		return PatternMatch::kNo;
	return match_timing_line(line, available, complete, spans);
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

void show_stamp(const char *before, std::size_t before_length, const char *after, std::size_t after_length,
		ShownStamp *shown)
{
	copy_stamp(shown->before, before, before_length);
	shown->before[before_length] = '\0';
	copy_stamp(shown->after, after, after_length);
	shown->after[after_length] = '\0';
}

// The new stamps of a timing line, or false when the line is to be left
// as it was. A rate conversion takes both stamps side by side through
// the steps' short path, whatever their shape.
bool retime_stamps(const TextJob *job, const char *line, const TimingSpans *spans, NewStamp *results)
{
	// A WebVTT stamp without hours gains them, two digits, at an hour.
	bool hours_when_needed = job->format == SubtitleFormat::kWebVtt;
	Stamp read[2];
	for (int i = 0; i < 2; i++)
		read_stamp(line + spans->start[i], spans->end[i] - spans->start[i], &read[i]);
	return retime_stamp_pair(read, job->stamps, hours_when_needed, results);
}

enum class Rewrite { kUnchanged, kInPlace, kPut };

constexpr std::int64_t kTenToThree[] = {1, 10, 100, 1000};

// A rate conversion of the usual line, by the classic retimer's own
// short path where the line lies: it gives the same stamps as the
// general steps (and writes ',' as the separator, which is put back).
// Returns false, having changed nothing, where the classic call would
// leave the line alone; past 99 hours the general steps then add a digit.
bool retime_usual_line(TextJob *job, char *line, std::uint32_t *units)
{
	constexpr std::size_t kStamp = 12;
	char first[kStamp];
	char last[kStamp];
	std::memcpy(first, line, kStamp);
	std::memcpy(last, line + 17, kStamp);
	if (!retime_line_by_reciprocal(line, job->stamps->reciprocal, job->stamps->source_rate))
		return false;
	line[8] = first[8];
	line[25] = last[8];
	if (units != nullptr) {
		for (std::size_t k = 0; k < kUsualLength; k++)
			units[k] = static_cast<unsigned char>(line[k]);
	}
	TextJobReport *report = &job->report;
	report->timing_lines++;
	// Copies of the stamps' own width, so that each load takes its bytes
	// from the stores just made as they were made.
	auto show = [](const char *before, const char *after, ShownStamp *shown) {
		std::memcpy(shown->before, before, kStamp);
		shown->before[kStamp] = '\0';
		std::memcpy(shown->after, after, kStamp);
		shown->after[kStamp] = '\0';
	};
	if (report->first.before[0] == '\0')
		show(first, line, &report->first);
	show(last, line + 17, &report->last);
	return true;
}

// Reads the timing line at `line` (number `number`) whose stamps lie at
// `spans` into a cue record, and shows its stamps as they are.
Rewrite read_cue(TextJob *job, const char *line, const TimingSpans *spans, std::int64_t number)
{
	Stamp read[2];
	for (int i = 0; i < 2; i++)
		read_stamp(line + spans->start[i], spans->end[i] - spans->start[i], &read[i]);
	int start = job->format == SubtitleFormat::kAss && job->ass_end_first ? 1 : 0;
	srtretime_cue cue{};
	cue.start_ms = stamp_units(&read[start]) * kTenToThree[3 - read[start].fraction_digits];
	cue.end_ms = stamp_units(&read[1 - start]) * kTenToThree[3 - read[1 - start].fraction_digits];
	cue.line = number;
	cue.start_digits = read[start].fraction_digits;
	cue.end_digits = read[1 - start].fraction_digits;
	cue.counts = job->format != SubtitleFormat::kAss || job->ass_dialogue ? 1 : 0;
	cue.text_column = job->format == SubtitleFormat::kAss ? static_cast<std::int32_t>(job->ass_text_offset) : 0;
	put_through(job->cues, &cue, sizeof cue);
	TextJobReport *report = &job->report;
	for (int i = report->first.before[0] == '\0' ? 0 : 1; i < 2; i++) {
		std::size_t length = spans->end[i] - spans->start[i];
		show_stamp(line + spans->start[i], length, line + spans->start[i], length,
			   i == 0 ? &report->first : &report->last);
	}
	report->timing_lines++;
	job->cue_count++;
	return Rewrite::kUnchanged;
}

// Whether a matched timing line is the usual one, both stamps
// "HH:MM:SS,mmm" (',' or '.') in their usual columns. Where the stamps
// lie does not say so alone: "001:00:01,12" and "0001:00:01,1" are 12
// characters too. The matcher has taken each stamp for hours, ':MM:SS',
// a separator and fraction digits, so a ':' in its column 2 leaves two
// hour digits and so three fraction digits.
bool is_usual_line(const char *line, const TimingSpans *spans)
{
	return spans->start[0] == kUsualSpans.start[0] && spans->end[0] == kUsualSpans.end[0] &&
	       spans->start[1] == kUsualSpans.start[1] && spans->end[1] == kUsualSpans.end[1] && line[2] == ':' &&
	       line[kUsualSpans.start[1] + 2] == ':';
}

// Retimes the timing line at characters[at] (number `number`) whose
// stamps lie at `spans`. New stamps of the old lengths are written over
// the old ones; others are put, after what is not yet put before the line
// (from *copied on), with everything of the line up to the second
// stamp's end, and *copied moves past that.
Rewrite rewrite_line(TextJob *job, char *characters, std::uint32_t *all_units, std::size_t at,
		     const TimingSpans *spans, std::int64_t number, std::size_t *copied, ChunkOutput *output)
{
	char *line = characters + at;
	std::uint32_t *units = all_units == nullptr ? nullptr : all_units + at;
	if (job->cues != nullptr)
		return read_cue(job, line, spans, number);
	select_segment(job->stamps, job->cue_count++);
	const StampJob *stamps = job->stamps;
	if (is_usual_line(line, spans) && stamps->convert_rates && !stamps->shift && retime_usual_line(job, line, units))
		return Rewrite::kInPlace;

	NewStamp results[2];
	bool retimed = retime_stamps(job, line, spans, results);
	TextJobReport *report = &job->report;
	std::size_t lengths[2] = {spans->end[0] - spans->start[0], spans->end[1] - spans->start[1]};
	for (int i = report->first.before[0] == '\0' ? 0 : 1; i < 2; i++) {
		const char *before = line + spans->start[i];
		show_stamp(before, lengths[i], retimed ? results[i].text : before, retimed ? results[i].length : lengths[i],
			   i == 0 ? &report->first : &report->last);
	}
	report->timing_lines++;
	if (!retimed) {
		note_unchanged(job, number, Unchanged::kUnwritable);
		return Rewrite::kUnchanged;
	}
	if (results[0].length == lengths[0] && results[1].length == lengths[1]) {
		for (int i = 0; i < 2; i++)
			write_in_place(line, units, spans->start[i], results[i].text, lengths[i]);
		return Rewrite::kInPlace;
	}
	put_span(job, characters, all_units, *copied, at, output);
	std::size_t from = 0;
	for (int i = 0; i < 2; i++) {
		put_span(job, line, units, from, spans->start[i], output);
		put_text(job, results[i].text, results[i].length, output);
		from = spans->end[i];
	}
	*copied = at + spans->end[1];
	return Rewrite::kPut;
}

bool may_start_timing_line(char c)
{
	return is_digit(c) || is_blank(c);
}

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
	std::size_t copied = 0;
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
			rewrite_line(job, characters, units, at, &spans, number, &copied, output);
		}
		job->line += bit_count(line_ends);
	}
	note_line_ends_seen(job, seen);
	put_span(job, characters, units, copied, stop, output);
	if (stop < count) {
		job->at_line_start = true;
		job->after_cr = false;
	} else if (count > 0) {
		job->at_line_start = start_carry != 0 || (characters[count - 1] == '\n' || characters[count - 1] == '\r');
		job->after_cr = characters[count - 1] == '\r';
	}
	return stop;
}

// ---- ASS and SSA: the [Events] section's Format line and event lines ----

// [from, to) without the blanks around it.
void trim_blanks(const char *line, std::size_t *from, std::size_t *to)
{
	while (*from < *to && is_blank(line[*from]))
		++*from;
	while (*to > *from && is_blank(line[*to - 1]))
		--*to;
}

// Reads the fields an ASS Format line names: which hold Start and End.
void read_ass_format(TextJob *job, const char *line, std::size_t length)
{
	job->ass_start = -1;
	job->ass_end = -1;
	int field = 0;
	std::size_t from = 0;
	for (std::size_t at = 0; at <= length; at++) {
		if (at < length && line[at] != ',')
			continue;
		std::size_t begin = from;
		std::size_t end = at;
		trim_blanks(line, &begin, &end);
		auto is = [&](std::string_view name) {
			return end - begin == name.size() && starts_with_folded(line + begin, end - begin, name);
		};
		if (is("start"))
			job->ass_start = field;
		if (is("end"))
			job->ass_end = field;
		if (field == 0)
			job->ass_marked = is("marked");
		field++;
		from = at + 1;
	}
	job->ass_text = field - 1; // Text is the last field and takes the rest of the line
	job->ass_format = job->ass_start >= 0 && job->ass_end >= 0;
}

// Bit i set where text[i] is a comma, for i below `count` (at most 64),
// from the same masks as line ends, where a search for each field's end
// would mispredict its exit on most of them. `readable` characters may be
// read at `text`: where that is a whole window, it is read where it lies.
std::uint64_t comma_bits(const char *text, std::size_t count, std::size_t readable)
{
	if (readable >= kWindow) {
		std::uint64_t commas = byte_mask(reinterpret_cast<const unsigned char *>(text), ',');
		return count == kWindow ? commas : commas & ((std::uint64_t{1} << count) - 1);
	}
	unsigned char window[kWindow] = {};
	std::memcpy(window, text, count);
	return byte_mask(window, ',');
}

// Start and End of the usual event, "H:MM:SS.cc,H:MM:SS.cc,", as three
// overlapping words.
constexpr std::size_t kUsualAssStamps = 22;
constexpr WordTest kUsualAssWords[3] = {make_word_test("D:DD:DD."), make_word_test("DD,D:DD:"),
					 make_word_test("D:DD.DD,")};

bool is_usual_ass_stamps(const char *text)
{
	return passes(text, kUsualAssWords[0]) && passes(text + 8, kUsualAssWords[1]) &&
	       passes(text + 14, kUsualAssWords[2]);
}

// Whether the section's events have the usual Format: Layer, Start, End
// and more before Text.
bool has_usual_events(const TextJob *job)
{
	return job->ass_events && job->ass_format && job->ass_start == 1 && job->ass_end == 2 && job->ass_text > 2;
}

// The usual event's stamps after its prefix (which ends at `prefix`):
// the Layer field to its comma, then Start and End as
// "H:MM:SS.cc,H:MM:SS.cc,", all within `length`. Sets `spans` and
// returns where the field after End begins, or 0.
std::size_t match_usual_event(const char *line, std::size_t prefix, std::size_t length, TimingSpans *spans)
{
	std::size_t layer_end = prefix;
	while (layer_end < length && line[layer_end] != ',')
		layer_end++;
	if (length - layer_end < kUsualAssStamps + 1 || !is_usual_ass_stamps(line + layer_end + 1))
		return 0;
	spans->start[0] = layer_end + 1;
	spans->end[0] = layer_end + 11;
	spans->start[1] = layer_end + 12;
	spans->end[1] = layer_end + 22;
	return layer_end + kUsualAssStamps + 1;
}

// Nearly every event is a Dialogue: its eight letters in any case at
// once, since a byte | 0x20 is a given lower-case letter exactly when the
// byte is that letter in either case.
bool is_dialogue(const char *line, std::size_t length)
{
	constexpr std::uint64_t kCaseBits = 0x2020202020202020u;
	return length > 8 && line[8] == ':' && (load_word(line) | kCaseBits) == load_word("dialogue");
}

// The Start and End stamps of an event line whose fields begin at
// `prefix`, judged from its first `length` characters (`available` at
// hand): their spans in the order they stand, and where its Text begins
// (job->ass_text_offset, 0 when not within them). False when either is
// no stamp.
bool find_event_stamps(TextJob *job, const char *line, std::size_t length, std::size_t available, bool complete,
		       std::size_t prefix, TimingSpans *spans)
{
	// The fields end at commas, found 64 columns at a time, and the last
	// one read at the line's end, when that is at hand: a line cut at
	// kMaxJudgedHead has no field end there.
	bool line_ended = length < available ? line[length] == '\n' || line[length] == '\r' : complete;
	std::size_t found[2][2] = {{0, 0}, {0, 0}};
	int seen = 0;
	int field = 0;
	std::size_t from = prefix;
	if (has_usual_events(job)) {
		// The usual event: Layer, then Start and End as "H:MM:SS.cc" with
		// no blanks around them, tested as three words; anything else
		// goes through the fields one by one.
		TimingSpans usual;
		std::size_t after = match_usual_event(line, prefix, length, &usual);
		if (after != 0) {
			found[0][0] = usual.start[0];
			found[0][1] = usual.end[0];
			found[1][0] = usual.start[1];
			found[1][1] = usual.end[1];
			seen = 2;
			field = 3;
			from = after;
		}
	}
	const int start_field = job->ass_start;
	const int end_field_number = job->ass_end;
	const int text_field = job->ass_text;
	job->ass_text_offset = 0;
	auto end_field = [&](std::size_t at) {
		if (field == start_field || field == end_field_number) {
			std::size_t begin = from;
			std::size_t end = at;
			trim_blanks(line, &begin, &end);
			if (!is_ass_stamp(line + begin, end - begin))
				return false;
			int which = field == start_field ? 0 : 1;
			found[which][0] = begin;
			found[which][1] = end;
			seen++;
		}
		field++;
		from = at + 1;
		return true;
	};
	for (std::size_t base = from; base < length && field < text_field; base += kWindow) {
		std::uint64_t commas =
			comma_bits(line + base, length - base < kWindow ? length - base : kWindow, available - base);
		for (; commas != 0 && field < text_field; commas &= commas - 1) {
			if (!end_field(base + static_cast<std::size_t>(std::countr_zero(commas))))
				return false;
		}
	}
	if (field == text_field)
		job->ass_text_offset = from; // the rest of the line, commas and all
	else if (line_ended && !end_field(length))
		return false;
	if (seen < 2)
		return false;
	// The spans in the order they stand in the line.
	int first = found[0][0] < found[1][0] ? 0 : 1;
	job->ass_end_first = first == 1;
	spans->start[0] = found[first][0];
	spans->end[0] = found[first][1];
	spans->start[1] = found[1 - first][0];
	spans->end[1] = found[1 - first][1];
	return true;
}

// The length of the event key at the start of `line` ("Dialogue:",
// "Comment:" and the other events, in any case), or 0 when there is none.
std::size_t event_key_length(const char *line, std::size_t length)
{
	static constexpr std::string_view kEvents[] = {"dialogue:", "comment:", "picture:",
						       "sound:",    "movie:",   "command:"};
	if (is_dialogue(line, length))
		return 9;
	char folded = static_cast<char>(line[0] | 0x20); // a letter's lower case; no event begins otherwise
	for (std::string_view event : kEvents) {
		if (event[0] == folded && starts_with_folded(line, length, event))
			return event.size();
	}
	return 0;
}

// What an ASS line is: a section header, a Format line, an event line
// with its Start and End stamps (a timing line), or other text. Some
// writers indent every line: headers and keys may come after blanks.
PatternMatch judge_ass_line(TextJob *job, const char *line, std::size_t available, bool complete,
			    TimingSpans *spans)
{
	std::size_t length;
	if (!judged_length(line, available, complete, &length))
		return PatternMatch::kNeedMore;
	std::size_t lead = 0;
	while (lead < length && is_blank(line[lead]))
		lead++;
	const char *key = line + lead;
	std::size_t rest = length - lead;
	if (rest == 0)
		return PatternMatch::kNo;
	if (key[0] == '[') {
		job->ass_events = starts_with_folded(key, rest, "[events]");
		job->ass_format = false;
		return PatternMatch::kNo;
	}
	if (!job->ass_events)
		return PatternMatch::kNo;
	if (starts_with_folded(key, rest, "format:")) {
		read_ass_format(job, key + 7, rest - 7);
		return PatternMatch::kNo;
	}
	std::size_t key_length = event_key_length(key, rest);
	if (key_length == 0)
		return PatternMatch::kNo;
	std::size_t prefix = lead + key_length;
	job->ass_dialogue = is_dialogue(key, rest);
	if (!job->ass_format) {
		// An event before its section's Format line: no field is known.
		count_unchanged(job, job->line, Unchanged::kBeforeFormat);
		return PatternMatch::kNo;
	}
	if (!find_event_stamps(job, line, length, available, complete, prefix, spans)) {
		// An event whose Start or End is no stamp within the judged head.
		count_unchanged(job, job->line, Unchanged::kLookAlike);
		return PatternMatch::kNo;
	}
	return PatternMatch::kYes;
}

// ---- ASS override tags: times that run at the line's new speed ----

// A run of 1 to 15 digits that is the whole of [from, to): a value that
// can be scaled. Anything else (a sign, blanks, a fraction) is kept.
bool read_plain_value(const char *text, std::size_t from, std::size_t to, std::int64_t *value)
{
	if (to <= from || to - from > 15 || digit_run(text + from, to - from) != to - from)
		return false;
	*value = digits_value(text + from, to - from);
	return true;
}

// Writes `value` over [from, to): where it lies when the length is the
// same, else put after what is not put yet.
void rewrite_value(TextJob *job, char *characters, std::uint32_t *units, std::size_t from, std::size_t to,
		   std::int64_t value, std::size_t *copied, ChunkOutput *output)
{
	char digits[kMaxWholeNumberLength];
	std::size_t length = write_whole_number(value, digits);
	replace_text(job, characters, units, from, to, digits, length, copied, output);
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

// One override tag at characters[at] ('\'): its times scaled. Returns
// where the scan goes on, or `at` itself when the tag cannot be judged
// yet (its end is not at hand).
//
// A tag is judged from its first kMaxJudgedHead characters, whatever
// else is at hand: one whose ')' lies past them is left as it is, so that
// where the input happens to be cut never decides.
std::size_t scale_tag(TextJob *job, char *characters, std::uint32_t *units, std::size_t at, std::size_t count,
		      bool complete, std::size_t *copied, ChunkOutput *output)
{
	bool whole_head = count - at >= kMaxJudgedHead;
	std::size_t limit = whole_head ? at + kMaxJudgedHead : count;
	bool decided = whole_head || complete;
	std::size_t name = at + 1;
	std::size_t end = name;
	while (end < limit && ((characters[end] >= 'a' && characters[end] <= 'z') ||
			       (characters[end] >= 'A' && characters[end] <= 'Z')))
		end++;
	// The tag's text runs to the next tag, the block's end or the line's.
	std::size_t stop = end;
	while (stop < limit && characters[stop] != '\\' && characters[stop] != '}' && characters[stop] != '\n' &&
	       characters[stop] != '\r' && characters[stop] != '(')
		stop++;
	if (stop == limit && !decided)
		return at;
	std::size_t length = end - name;
	auto named = [&](const char *tag) {
		return std::strlen(tag) == length && std::memcmp(characters + name, tag, length) == 0;
	};
	if (named("k") || named("K") || named("kf") || named("ko")) {
		std::int64_t value;
		if (read_plain_value(characters, end, stop, &value)) {
			job->ass_karaoke_sum += value;
			std::int64_t rounded = scale_duration(job->stamps, job->ass_karaoke_sum);
			rewrite_value(job, characters, units, end, stop, rounded - job->ass_karaoke_rounded, copied, output);
			job->ass_karaoke_rounded = rounded;
		}
		return stop;
	}
	int first = -1;
	int last = -1;
	int wanted = 0;
	// Which arguments are times, and how many the tag then has (for \t,
	// at least three: t1 and t2 come only before an acceleration or a
	// style).
	struct TimedTag {
		const char *name;
		int first;
		int last;
		int arguments; // negative: at least that many
	};
	static constexpr TimedTag kTimedTags[] = {{"t", 0, 1, -3}, {"move", 4, 5, 6}, {"fad", 0, 1, 2}, {"fade", 3, 6, 7}};
	for (const TimedTag &tag : kTimedTags) {
		if (named(tag.name)) {
			first = tag.first;
			last = tag.last;
			wanted = tag.arguments;
		}
	}
	if (first < 0 || end >= limit || characters[end] != '(')
		return end > name ? end : name;
	std::size_t arguments[8][2];
	int found;
	std::size_t close;
	if (!tag_arguments(characters, end, limit, arguments, &found, &close))
		return decided ? end : at;
	if (wanted > 0 ? found != wanted : found < -wanted)
		return close + 1;
	for (int i = first; i <= last; i++) {
		std::int64_t value;
		if (read_plain_value(characters, arguments[i][0], arguments[i][1], &value))
			rewrite_value(job, characters, units, arguments[i][0], arguments[i][1],
				      scale_duration(job->stamps, value), copied, output);
	}
	return close + 1;
}

// Scans a retimed event's Text from `at` to the line's end, scaling the
// times of its override tags. Returns where it stopped: the line end, the
// chunk's end, or a tag to be judged again with more.
std::size_t scale_text(TextJob *job, char *characters, std::uint32_t *units, std::size_t at, std::size_t count,
		       bool complete, std::size_t *copied, ChunkOutput *output)
{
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
			std::size_t next = scale_tag(job, characters, units, at, count, complete, copied, output);
			if (next == at)
				return at;
			at = next;
			continue;
		}
		at++;
	}
	return at;
}

// ---- Every format, line by line ----

bool starts_with_word(const char *line, std::size_t available, const char *word)
{
	std::size_t length = std::strlen(word);
	if (available < length || std::memcmp(line, word, length) != 0)
		return false;
	char after = available > length ? line[length] : '\n';
	return is_blank(after) || after == '\n' || after == '\r';
}

// The usual WebVTT timing line, "HH:MM:SS.mmm --> HH:MM:SS.mmm", tested a
// word at a time.
bool is_usual_webvtt_line(const char *line, std::size_t available, bool complete)
{
	auto below_60 = [&](std::size_t at) { return line[at] < '6'; };
	return is_usual_timing_line(line, available, complete) && line[8] == '.' && line[25] == '.' && below_60(3) &&
	       below_60(6) && below_60(20) && below_60(23);
}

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

// Retimes the stamp of a WebVTT timestamp tag in [start, end) alone:
// left as it is when its new time cannot be written.
void rewrite_tag_stamp(TextJob *job, char *characters, std::uint32_t *units, std::size_t start, std::size_t end,
		       std::size_t *copied, ChunkOutput *output)
{
	Stamp stamp;
	read_stamp(characters + start, end - start, &stamp);
	NewStamp result;
	if (retime_stamp(&stamp, job->stamps, true, &result))
		replace_text(job, characters, units, start, end, result.text, result.length, copied, output);
}

// A line has ended; an empty one ends a WebVTT block (and the header).
// The lines after a retimed cue's timing line are its text, whose
// timestamp tags move with it, up to the end of its block; a tag open in
// it ends there too.
void end_line(TextJob *job)
{
	if (job->format == SubtitleFormat::kWebVtt) {
		if (job->line_empty)
			job->block = WebVttBlock::kBetween;
		job->cue_text = job->block == WebVttBlock::kPayload && job->cue_retimed;
		job->in_tag = job->in_tag && job->cue_text;
	}
	job->line_empty = true;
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

// A cue's text from `at`: each timestamp tag retimed, every other tag
// skipped to its '>', across lines. Returns where the scan stopped: the
// line end or the chunk's end, or a tag to judge again with more (then
// *more is set).
std::size_t scan_cue_text(TextJob *job, char *characters, std::uint32_t *units, std::size_t at, std::size_t count,
			  bool complete, std::size_t *copied, ChunkOutput *output, bool *more)
{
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
		PatternMatch tag = match_webvtt_tag_stamp(characters + at, count - at, complete, &end);
		if (tag == PatternMatch::kYes)
			tag = closes_timestamp_tag(characters, at + end, count, complete);
		if (tag == PatternMatch::kNeedMore) {
			*more = true;
			return at;
		}
		if (tag == PatternMatch::kYes) {
			rewrite_tag_stamp(job, characters, units, at + 1, at + end, copied, output);
			at += end;
		} else {
			job->in_tag = true;
			at++;
		}
	}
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

// The pass for every format but SubRip with kept line ends: each line is
// judged at its start by its format's rules, and its line end kept or
// rewritten. When rewriting, a run of CRs before an LF is one line end
// (left by a double conversion); CRs before anything else are one each.
std::size_t walk_by_lines(TextJob *job, char *characters, std::uint32_t *units, std::size_t count, bool complete,
			  ChunkOutput *output)
{
	bool keep = job->line_ends == LineEnds::kKeep;
	bool webvtt = job->format == SubtitleFormat::kWebVtt;
	std::size_t at = 0;
	std::size_t copied = 0;
	while (at < count) {
		char c = characters[at];
		if (c == '\n' || c == '\r') {
			if (c == '\n')
				job->report.line_ends_seen |= job->after_cr ? SRTRETIME_SEEN_CRLF : SRTRETIME_SEEN_LF;
			else if (job->after_cr)
				job->report.line_ends_seen |= SRTRETIME_SEEN_CR;
			if (keep) {
				if (c == '\r' || !job->after_cr) {
					job->line++;
					end_line(job);
				}
			} else {
				put_span(job, characters, units, copied, at, output);
				copied = at + 1;
				if (c == '\r') {
					job->pending_crs++;
				} else {
					job->pending_crs = 0;
					put_line_ends(job, 1, output);
					end_line(job);
				}
			}
			job->after_cr = c == '\r';
			job->at_line_start = true;
			job->ass_in_text = false;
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
			PatternMatch match = PatternMatch::kNo;
			if (webvtt)
				match = judge_webvtt_line(job, characters + at, count - at, complete, &spans);
			else if (job->format == SubtitleFormat::kAss)
				match = judge_ass_line(job, characters + at, count - at, complete, &spans);
			else if (job->format == SubtitleFormat::kSbv && may_start_timing_line(c))
				match = judge_sbv_line(job, characters + at, count - at, complete, &spans);
			else if (job->format == SubtitleFormat::kSubRip && may_start_timing_line(c))
				match = judge_subrip_line(job, characters + at, count - at, complete, &spans, job->line);
			if (match == PatternMatch::kNeedMore)
				break;
			job->at_line_start = false;
			job->line_empty = false;
			if (match == PatternMatch::kYes) {
				job->cue_retimed = rewrite_line(job, characters, units, at, &spans, job->line, &copied, output) !=
						   Rewrite::kUnchanged;
				job->block = WebVttBlock::kPayload;
				job->cue_text = false;
				job->in_tag = false;
				// An ASS event's override tags give times from its start:
				// under a new speed they scale with it (not under a shift).
				const StampJob *stamps = job->stamps;
				if (job->format == SubtitleFormat::kAss && job->cue_retimed && job->ass_text_offset > 0 &&
				    (stamps->map || stamps->convert_rates)) {
					job->ass_in_text = true;
					job->ass_in_braces = false;
					job->ass_karaoke_sum = 0;
					job->ass_karaoke_rounded = 0;
					at += job->ass_text_offset;
				} else {
					at += spans.end[1];
				}
				continue;
			}
		}
		job->line_empty = false;
		if (job->ass_in_text) {
			std::size_t stopped = scale_text(job, characters, units, at, count, complete, &copied, output);
			at = stopped;
			if (at < count && characters[at] != '\n' && characters[at] != '\r')
				break; // a tag to judge with more of the line
			continue;
		}
		if (webvtt && job->cue_text) {
			bool more = false;
			at = scan_cue_text(job, characters, units, at, count, complete, &copied, output, &more);
			if (more)
				break;
			continue;
		}
		at = find_line_end(characters, at, count);
	}
	put_span(job, characters, units, copied, at, output);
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

void put_chunk_bytes(ChunkOutput *output, const void *bytes, std::size_t count)
{
	put_through(output, bytes, count);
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
