// The timing-line patterns and the options form's text pass: each matcher agrees with a regular expression of its pattern, an ASS event with a plain reading of its fields, WebVTT with a small reader of its blocks and tags, and the pass gives the same bytes however its input is cut, in each format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "text_job.h"
#include "timing_pattern.h"

using namespace srtretime;

namespace {

const std::regex kTimingLine(
	"^[ \\t]*([0-9]{1,9}:[0-9]{2}:[0-9]{2}[,.][0-9]{1,3})[ \\t]*-->[ \\t]*([0-9]{1,9}:[0-9]{2}:[0-9]{2}[,.][0-9]{1,3})"
	"([ \\t\\r\\n]|$)");

// WebVTT: form feeds are blanks too, and the second stamp may be followed
// by anything but a digit (which would continue it).
const std::regex kWebVttLine(
	"^[ \\t\\f]*((?:[0-9]{1,9}:[0-5][0-9]:[0-5][0-9]|[0-5][0-9]:[0-5][0-9])\\.[0-9]{3})[ \\t\\f]*-->[ \\t\\f]*"
	"((?:[0-9]{1,9}:[0-5][0-9]:[0-5][0-9]|[0-5][0-9]:[0-5][0-9])\\.[0-9]{3})([^0-9]|$)");
const std::regex kSbvLine("^([0-9]{1,9}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}),([0-9]{1,9}:[0-9]{2}:[0-9]{2}\\.[0-9]{3})([ \\t]*)([\\r\\n]|$)");

// Another format's matcher against its expression: the same verdict, the
// same second stamp, within the same 64 characters.
void check_other_matcher(const std::string &line, const std::regex &pattern, bool sbv)
{
	std::smatch found;
	bool expected = std::regex_search(line, found, pattern) &&
			static_cast<std::size_t>(found.position(2) + found.length(2)) <= kMaxTimingHead &&
			(!sbv || static_cast<std::size_t>(found.position(3) + found.length(3)) <= kMaxTimingHead);
	TimingSpans spans;
	PatternMatch match = sbv ? match_sbv_timing_line(line.data(), line.size(), true, &spans)
				 : match_webvtt_timing_line(line.data(), line.size(), true, &spans);
	if ((match == PatternMatch::kYes) != expected ||
	    (expected && spans.end[1] != static_cast<std::size_t>(found.position(2) + found.length(2))))
		std::abort();
	for (std::size_t cut = 0; cut < line.size() && cut <= kMaxTimingHead + 1; cut++) {
		PatternMatch part = sbv ? match_sbv_timing_line(line.data(), cut, false, &spans)
					: match_webvtt_timing_line(line.data(), cut, false, &spans);
		if (part != PatternMatch::kNeedMore && part != match)
			std::abort();
	}
}

void check_matcher(const std::string &line)
{
	check_other_matcher(line, kWebVttLine, false);
	check_other_matcher(line, kSbvLine, true);
	std::smatch found;
	// The pattern never spans a line end, so the regular expression may
	// look at the whole input; only the text up to the end of the second
	// stamp counts toward the 64 characters.
	bool expected = std::regex_search(line, found, kTimingLine) &&
			static_cast<std::size_t>(found.position(2) + found.length(2)) <= kMaxTimingHead;
	TimingSpans spans;
	PatternMatch match = match_timing_line(line.data(), line.size(), true, &spans);
	if ((match == PatternMatch::kYes) != expected || match == PatternMatch::kNeedMore)
		std::abort();
	if (expected && (spans.start[0] != static_cast<std::size_t>(found.position(1)) ||
			 spans.end[1] != static_cast<std::size_t>(found.position(2) + found.length(2))))
		std::abort();
	// Given a part of the line with more to come, the matcher either
	// asks for more or already gives the answer it gives for the whole.
	for (std::size_t cut = 0; cut < line.size() && cut <= kMaxTimingHead + 1; cut++) {
		PatternMatch part = match_timing_line(line.data(), cut, false, &spans);
		if (part != PatternMatch::kNeedMore && part != match)
			std::abort();
	}
}

// ---- ASS events: the pass against a plain reading of the fields ----

const std::regex kAssStamp("^([0-9]{1,9}):([0-9]{2}):([0-9]{2})\\.([0-9]{1,3})$");

// Format lines to read events by: the usual order, others, and blanks.
const char *const kAssFormats[] = {
	"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
	"Format: Marked, Start, End, Style, Text",
	"format:End ,\tStart, Text",
	"Format: Layer, Start, End, Text",
};

std::string lower(std::string text)
{
	for (char &c : text) {
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	return text;
}

std::string trimmed(const std::string &text)
{
	std::size_t from = text.find_first_not_of(" \t");
	if (from == std::string::npos)
		return "";
	return text.substr(from, text.find_last_not_of(" \t") + 1 - from);
}

// The stamp one second later in the same shape, or "" when its hours
// would need more than 9 digits.
std::string one_second_later(const std::smatch &stamp)
{
	long long hours = std::stoll(stamp[1].str());
	long long units_per_second = stamp[4].length() == 1 ? 10 : stamp[4].length() == 2 ? 100 : 1000;
	long long units = ((hours * 60 + std::stoll(stamp[2].str())) * 60 + std::stoll(stamp[3].str()) + 1) *
				  units_per_second +
			  std::stoll(stamp[4].str());
	long long seconds = units / units_per_second;
	char text[64];
	std::snprintf(text, sizeof text, "%0*lld:%02lld:%02lld.%0*lld", static_cast<int>(stamp[1].length()),
		      seconds / 3600, seconds / 60 % 60, seconds % 60, static_cast<int>(stamp[4].length()),
		      units % units_per_second);
	std::string written = text;
	return written.find(':') > 9 ? "" : written;
}

// What a shift of one second makes of `line` (no line end in it) under
// `format`: its Start and End fields found by splitting at commas, and
// only fields that end (at a comma, or at the line's end) within the
// judged head count.
std::string ass_reference(const std::string &format, const std::string &line)
{
	std::vector<std::string> names;
	std::size_t from = format.find(':') + 1;
	for (;;) {
		std::size_t comma = format.find(',', from);
		names.push_back(lower(trimmed(format.substr(from, comma == std::string::npos ? comma : comma - from))));
		if (comma == std::string::npos)
			break;
		from = comma + 1;
	}
	int start = -1;
	int end = -1;
	for (std::size_t i = 0; i < names.size(); i++) {
		if (names[i] == "start")
			start = static_cast<int>(i);
		if (names[i] == "end")
			end = static_cast<int>(i);
	}
	int text_field = static_cast<int>(names.size()) - 1;
	std::size_t prefix = 0;
	std::size_t lead = 0; // an event's key may come after blanks
	while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t'))
		lead++;
	for (const char *event : {"dialogue:", "comment:", "picture:", "sound:", "movie:", "command:"}) {
		if (lower(line.substr(lead, std::strlen(event))) == event)
			prefix = lead + std::strlen(event);
	}
	if (prefix == 0 || start < 0 || end < 0 || start >= text_field || end >= text_field)
		return line;
	// Commas count within the judged head; the line's end closes the last
	// field only when it lies within the head too.
	std::size_t head = line.size() < kMaxJudgedHead ? line.size() : kMaxJudgedHead;
	std::size_t stamp_at[2];
	std::size_t stamp_length[2];
	std::string replaced[2];
	int seen = 0;
	from = prefix;
	for (int field = 0; seen < 2; field++) {
		std::size_t comma = line.find(',', from);
		bool by_comma = comma != std::string::npos && comma < head;
		if (!by_comma && line.size() > kMaxJudgedHead)
			return line;
		std::size_t field_end = by_comma ? comma : line.size();
		if (field == start || field == end) {
			std::string value = line.substr(from, field_end - from);
			std::string stamp = trimmed(value);
			std::smatch found;
			if (!std::regex_match(stamp, found, kAssStamp))
				return line;
			int which = field == start ? 0 : 1;
			stamp_at[which] = from + value.find_first_not_of(" \t");
			stamp_length[which] = stamp.size();
			replaced[which] = one_second_later(found);
			if (replaced[which].empty())
				return line;
			seen++;
		}
		if (!by_comma)
			break;
		from = field_end + 1;
	}
	if (seen < 2)
		return line;
	std::string result = line;
	int last = stamp_at[0] > stamp_at[1] ? 0 : 1;
	result.replace(stamp_at[last], stamp_length[last], replaced[last]);
	result.replace(stamp_at[1 - last], stamp_length[1 - last], replaced[1 - last]);
	return result;
}

// ---- WebVTT: the pass against a small reader of its blocks and tags ----

// A line and its line end (LF, CR LF or a lone CR), as the pass splits.
struct Line {
	std::string text;
	std::string end;
};

std::vector<Line> split_lines(const std::string &text)
{
	std::vector<Line> lines;
	std::size_t at = 0;
	while (at < text.size()) {
		std::size_t end = text.find_first_of("\r\n", at);
		if (end == std::string::npos) {
			lines.push_back({text.substr(at), ""});
			break;
		}
		std::size_t after = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
		lines.push_back({text.substr(at, end - at), text.substr(end, after - end)});
		at = after;
	}
	return lines;
}

// Cue timings as a WebVTT reader parses them, with any number of hour
// digits; anything but a digit may follow the second stamp.
const std::regex kCueTimings("^[ \\t\\f]*([0-9]+:[0-5][0-9]:[0-5][0-9]|[0-5][0-9]:[0-5][0-9])\\.[0-9]{3}[ \\t\\f]*-->"
			     "[ \\t\\f]*([0-9]+:[0-5][0-9]:[0-5][0-9]|[0-5][0-9]:[0-5][0-9])\\.[0-9]{3}([^0-9]|$)");
// The whole content of a timestamp tag.
const std::regex kTimestamp("^(?:([0-9]+):)?([0-5][0-9]):([0-5][0-9])\\.([0-9]{3})$");

// The content of a timestamp tag one second later, in the same shape
// (hours gained, two digits, at an hour); the same text when it is no
// timestamp, or one with more than 9 hour digits before or after.
std::string webvtt_second_later(const std::string &content)
{
	std::smatch found;
	if (!std::regex_match(content, found, kTimestamp) || found[1].length() > 9)
		return content;
	long long hours = found[1].matched ? std::stoll(found[1].str()) : 0;
	long long ms = ((hours * 60 + std::stoll(found[2].str())) * 60 + std::stoll(found[3].str())) * 1000 +
		       std::stoll(found[4].str()) + 1000;
	long long seconds = ms / 1000;
	if (seconds / 3600 >= 1000000000)
		return content;
	int width = found[1].matched ? static_cast<int>(found[1].length()) : seconds >= 3600 ? 2 : 0;
	char text[64];
	if (width == 0)
		std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", seconds / 60, seconds % 60, ms % 1000);
	else
		std::snprintf(text, sizeof text, "%0*lld:%02lld:%02lld.%03lld", width, seconds / 3600, seconds / 60 % 60,
			      seconds % 60, ms % 1000);
	return text;
}

// A cue's text (its lines joined by LF, as the reader joins them) with
// each timestamp tag one second later, read as a WebVTT reader's
// tokenizer reads it: in the data state a '<' begins a tag; a digit just
// after it puts the tag in the timestamp tag state, anything else in the
// start, class, annotation or end tag states; each of them runs to the
// next '>' or to the end of the cue text, taking line ends and '<' as
// content. A timestamp tag is one only when its whole content is a
// timestamp.
std::string retime_cue_text(const std::string &text)
{
	std::string result;
	std::size_t at = 0;
	while (at < text.size()) {
		if (text[at] != '<') {
			result += text[at++];
			continue;
		}
		std::size_t close = text.find('>', at + 1);
		std::size_t stop = close == std::string::npos ? text.size() : close;
		std::string content = text.substr(at + 1, stop - at - 1);
		bool timestamp_state = at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
		result += '<';
		result += timestamp_state ? webvtt_second_later(content) : content;
		if (close != std::string::npos)
			result += '>';
		at = close == std::string::npos ? text.size() : close + 1;
	}
	return result;
}

// Checks the pass's output of `text` as WebVTT, shifted by one second,
// against the reader: every line that holds "-->" among its first
// kMaxJudgedHead characters ends its block and begins another, a cue when
// its timings parse; an empty line ends a block; the lines after a cue's
// timing line, to its block's end, are its text, whose timestamp tags
// move when its timing line moved. A line that changed must be a cue's
// timing line or in a moved cue's text. (The pass reads a file's first
// line as any other: it does not look for WEBVTT there.)
void check_webvtt(const std::string &text, const std::string &output)
{
	std::vector<Line> in = split_lines(text);
	std::vector<Line> out = split_lines(output);
	if (in.size() != out.size())
		std::abort();
	bool cue = false; // in the text of a cue whose timing line moved
	std::size_t first = 0;
	auto check_cue_text = [&](std::size_t end) {
		std::string joined;
		std::string written;
		for (std::size_t k = first; k < end; k++) {
			joined += (k > first ? "\n" : "") + in[k].text;
			written += (k > first ? "\n" : "") + out[k].text;
		}
		if (retime_cue_text(joined) != written)
			std::abort();
	};
	for (std::size_t n = 0; n < in.size(); n++) {
		if (in[n].end != out[n].end)
			std::abort();
		std::string head = in[n].text.substr(0, kMaxJudgedHead);
		bool arrow = head.find("-->") != std::string::npos;
		if (in[n].text.empty() || arrow) {
			if (cue)
				check_cue_text(n);
			cue = false;
		}
		if (arrow) {
			cue = out[n].text != in[n].text;
			if (cue && !std::regex_search(head, kCueTimings))
				std::abort();
			first = n + 1;
		} else if (!cue && out[n].text != in[n].text) {
			std::abort();
		}
	}
	if (cue)
		check_cue_text(in.size());
}

struct Collected {
	std::string bytes;
};

void drain(ChunkOutput *output)
{
	static_cast<Collected *>(output->owner)->bytes.append(reinterpret_cast<char *>(output->bytes), output->length);
	output->length = 0;
}

std::string walk(const std::string &text, const StampJob &stamps, LineEnds ends, SubtitleFormat format,
		 std::size_t chunk)
{
	Collected collected;
	unsigned char buffer[97];
	ChunkOutput output{buffer, sizeof buffer, 0, drain, &collected, false, 0, false};
	StampJob job_stamps = stamps;
	TextJob job;
	start_text_job(&job, &job_stamps, ends, TextEncoding::kBytes, format);
	std::string pending;
	std::size_t at = 0;
	for (;;) {
		std::size_t step = chunk < text.size() - at ? chunk : text.size() - at;
		pending.append(text, at, step);
		at += step;
		bool complete = at == text.size();
		std::size_t taken = walk_text(&job, pending.data(), nullptr, pending.size(), complete, &output);
		if (taken > pending.size() || (complete && taken != pending.size()) ||
		    (!complete && pending.size() - taken > kMaxHandedBack))
			std::abort();
		pending.erase(0, taken);
		if (complete)
			break;
	}
	drain(&output);
	return collected.bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	if (size < 2)
		return 0;
	// The first byte picks the job and the chunk size; the rest is text.
	unsigned choice = data[0];
	std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
	check_matcher(text.substr(0, text.find_first_of("\r\n") == std::string::npos ? text.size()
										      : text.find_first_of("\r\n") + 1));
	StampJob stamps{};
	if ((choice & 3) == 0) {
		stamps.shift = true;
		stamps.shift_ms = -1500;
	} else if ((choice & 3) == 1) {
		set_rates(&stamps, 23.976, 25);
	} else {
		set_map(&stamps, 1000, 2000, 61000, (choice & 3) == 2 ? 63500 : 59000);
	}
	LineEnds ends = (choice >> 2 & 3) == 0 ? LineEnds::kCrLf : (choice >> 2 & 3) == 1 ? LineEnds::kLf : LineEnds::kKeep;
	const SubtitleFormat formats[] = {SubtitleFormat::kSubRip, SubtitleFormat::kWebVtt, SubtitleFormat::kSbv,
					  SubtitleFormat::kAss};
	SubtitleFormat format = formats[text.size() % 4];
	std::string whole = walk(text, stamps, ends, format, text.size() + 1);
	if (walk(text, stamps, ends, format, 1 + (choice >> 4)) != whole)
		std::abort();
	// An ASS event's first line read by a Format, against the plain
	// reading of its fields.
	std::string event = text.substr(0, text.find_first_of("\r\n"));
	const char *ass_format = kAssFormats[choice % 4];
	StampJob one_second{};
	one_second.shift = true;
	one_second.shift_ms = 1000;
	std::string document = std::string("[Events]\n") + ass_format + "\n";
	if (walk(document + event + "\n", one_second, LineEnds::kKeep, SubtitleFormat::kAss, 1 + (choice >> 4)) !=
	    document + ass_reference(ass_format, event) + "\n")
		std::abort();
	// WebVTT's blocks and tags against the reader's.
	StampJob later{};
	later.shift = true;
	later.shift_ms = 1000;
	check_webvtt(text, walk(text, later, LineEnds::kKeep, SubtitleFormat::kWebVtt, 1 + (choice >> 4)));
	// Kept line ends: the same lines in the same order, and only those
	// with "-->" in them may differ.
	if (ends == LineEnds::kKeep) {
		std::size_t in = 0;
		std::size_t out = 0;
		for (;;) {
			std::size_t in_end = text.find('\n', in);
			std::size_t out_end = whole.find('\n', out);
			if ((in_end == std::string::npos) != (out_end == std::string::npos))
				std::abort();
			std::string in_line = text.substr(in, in_end == std::string::npos ? std::string::npos : in_end - in);
			std::string out_line = whole.substr(out, out_end == std::string::npos ? std::string::npos : out_end - out);
			if (in_line != out_line && in_line.find("-->") == std::string::npos &&
			    (format == SubtitleFormat::kSubRip || in_line.find_first_of(",<") == std::string::npos))
				std::abort();
			if (in_end == std::string::npos)
				break;
			in = in_end + 1;
			out = out_end + 1;
		}
	}
	return 0;
}
