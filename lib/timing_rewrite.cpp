// Each timing line found: its stamps retimed and written where they lie or put anew, or read into a cue record, and shown for the report.
#include <cstring>

#include "text_walk.h"
#include "timing_line.h"

namespace srtretime {

namespace {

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

} // namespace

Rewrite rewrite_line(TextJob *job, Chunk *chunk, std::size_t at, const TimingSpans *spans, std::int64_t number)
{
	char *line = chunk->characters + at;
	std::uint32_t *units = chunk->units == nullptr ? nullptr : chunk->units + at;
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
	put_up_to(job, chunk, at);
	std::size_t from = 0;
	for (int i = 0; i < 2; i++) {
		put_span(job, line, units, from, spans->start[i], chunk->output);
		put_text(job, results[i].text, results[i].length, chunk->output);
		from = spans->end[i];
	}
	chunk->copied = at + spans->end[1];
	return Rewrite::kPut;
}

} // namespace srtretime
