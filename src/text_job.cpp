// The options form's pass: line starts found, timing lines judged by pattern and their stamps rewritten, line ends kept or rewritten.
#include "text_job.h"

#include <cstring>

#include "timing_pattern.h"
#include "wide_text.h"

namespace {

// What any byte of a chunk may become: a line end (under kCrLf, kLf), a
// stamp or the units of a stamp's characters. Each piece is put whole.
constexpr std::size_t kMaxPut = 4 * (kMaxStampLength + 2);

void put_through(ChunkOutput *output, const void *bytes, std::size_t count)
{
	const auto *from = static_cast<const unsigned char *>(bytes);
	while (count > 0) {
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

// The characters [from, to) as they were read: bytes, or their units.
void put_span(TextJob *job, const char *characters, const std::uint32_t *units, std::size_t from, std::size_t to,
	      ChunkOutput *output)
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
void put_text(TextJob *job, const char *text, std::size_t length, ChunkOutput *output)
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

// Where the next CR or LF lies from `at`, or `count`. Eight bytes at a
// time: (w - 0x0E…) & ~w & 0x80… is nonzero exactly when some byte of w
// is below 14, which only CR, LF and rare control bytes are; such a word
// is then looked at byte by byte.
std::size_t find_line_end(const char *characters, std::size_t at, std::size_t count)
{
	constexpr std::uint64_t kFourteens = 0x0E0E0E0E0E0E0E0Eu;
	constexpr std::uint64_t kHighs = 0x8080808080808080u;
	while (at < count) {
		if (at + 8 <= count) {
			std::uint64_t word;
			std::memcpy(&word, characters + at, sizeof word);
			if (((word - kFourteens) & ~word & kHighs) == 0) {
				at += 8;
				continue;
			}
		}
		std::size_t stop = at + 8 < count ? at + 8 : count;
		for (; at < stop; at++) {
			if (characters[at] == '\n' || characters[at] == '\r')
				return at;
		}
	}
	return count;
}

void show_stamp(const char *text, std::size_t length, const NewStamp *stamp, int fraction_digits, bool retimed,
		ShownStamp *shown)
{
	std::memcpy(shown->before, text, length);
	shown->before[length] = '\0';
	const char *after = retimed ? stamp->text : text;
	std::size_t after_length = retimed ? stamp->length : length;
	std::memcpy(shown->after, after, after_length);
	shown->after[after_length] = '\0';
	shown->before_units = stamp->before;
	shown->after_units = retimed ? stamp->after : stamp->before;
	shown->fraction_digits = fraction_digits;
}

// Retimes the timing line at `line` whose stamps lie at `spans`; puts
// everything of it up to its second stamp's end. Returns false when the
// line is to be left as it was (nothing put).
bool put_retimed_line(TextJob *job, const char *line, const std::uint32_t *units, const TimingSpans *spans,
		      ChunkOutput *output)
{
	Stamp stamps[2];
	NewStamp results[2];
	bool retimed = true;
	for (int i = 0; i < 2; i++) {
		read_stamp(line + spans->start[i], spans->end[i] - spans->start[i], &stamps[i]);
		if (!retime_stamp(&stamps[i], job->stamps, false, &results[i]))
			retimed = false;
	}
	TextJobReport *report = &job->report;
	if (report->timing_lines++ == 0)
		show_stamp(line + spans->start[0], spans->end[0] - spans->start[0], &results[0],
			   stamps[0].fraction_digits, retimed, &report->first);
	show_stamp(line + spans->start[1], spans->end[1] - spans->start[1], &results[1], stamps[1].fraction_digits,
		   retimed, &report->last);
	if (!retimed) {
		if (report->left_unchanged++ == 0)
			report->first_unchanged_line = job->line;
		return false;
	}
	std::size_t from = 0;
	for (int i = 0; i < 2; i++) {
		put_span(job, line, units, from, spans->start[i], output);
		put_text(job, results[i].text, results[i].length, output);
		from = spans->end[i];
	}
	return true;
}

} // namespace

void start_text_job(TextJob *job, const StampJob *stamps, LineEnds line_ends, TextEncoding encoding)
{
	*job = TextJob{};
	job->stamps = stamps;
	job->line_ends = line_ends;
	job->encoding = encoding;
	job->at_line_start = true;
	job->line = 1;
}

void put_chunk_bytes(ChunkOutput *output, const void *bytes, std::size_t count)
{
	put_through(output, bytes, count);
}

std::size_t walk_text(TextJob *job, const char *characters, const std::uint32_t *units, std::size_t count,
		      bool complete, ChunkOutput *output)
{
	bool keep = job->line_ends == LineEnds::kKeep;
	std::size_t at = 0;
	std::size_t copied = 0; // put up to here
	while (at < count) {
		char c = characters[at];
		if (c == '\n' || c == '\r') {
			if (keep) {
				// CR LF is one line end; a lone CR or LF is one too.
				if (c == '\r' || !job->after_cr)
					job->line++;
			} else {
				// A run of CRs before an LF is one line end, left by a
				// double conversion; CRs before anything else are one each.
				put_span(job, characters, units, copied, at, output);
				copied = at + 1;
				if (c == '\r') {
					job->pending_crs++;
				} else {
					job->pending_crs = 0;
					put_line_ends(job, 1, output);
				}
			}
			job->after_cr = c == '\r';
			job->at_line_start = true;
			at++;
			continue;
		}
		job->after_cr = false;
		if (job->pending_crs > 0) {
			put_line_ends(job, job->pending_crs, output);
			job->pending_crs = 0;
		}
		if (job->at_line_start) {
			TimingSpans spans;
			PatternMatch match = match_timing_line(characters + at, count - at, complete, &spans);
			if (match == PatternMatch::kNeedMore)
				break;
			job->at_line_start = false;
			if (match == PatternMatch::kYes) {
				put_span(job, characters, units, copied, at, output);
				copied = at;
				if (put_retimed_line(job, characters + at, units == nullptr ? nullptr : units + at, &spans,
						     output))
					copied = at + spans.end[1];
				at += spans.end[1];
				continue;
			}
		}
		at = find_line_end(characters, at, count);
	}
	put_span(job, characters, units, copied, at, output);
	if (complete && at == count && job->pending_crs > 0) {
		put_line_ends(job, job->pending_crs, output);
		job->pending_crs = 0;
	}
	return at;
}
