// ASS and SSA events: the [Events] section's Format line, which fields hold Start and End, and each event line's stamps and where its Text begins.
#include <bit>
#include <cstring>
#include <string_view>

#include "block_scanner.h"
#include "text_walk.h"

namespace srtretime {

namespace {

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

} // namespace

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

} // namespace srtretime
