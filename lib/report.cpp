// What a session found, as srtretime_report gives it: counts and stamps, the last stamp's change, a slope's frame-rate pair.
#include <cstddef>
#include <cstring>

#include "decimal.h"
#include "pass.h"

namespace srtretime {

namespace {

void copy_text(char *to, const char *from)
{
	std::size_t length = std::strlen(from);
	if (length >= SRTRETIME_TEXT_SIZE)
		length = SRTRETIME_TEXT_SIZE - 1;
	std::memcpy(to, from, length);
	to[length] = '\0';
}

// A time as H:MM:SS.F… or, below an hour, M:SS.F….
std::size_t write_time(std::int64_t units, int fraction_digits, char *out)
{
	char text[kMaxStampLength + 1];
	std::size_t length = write_stamp_units(units, 0, fraction_digits, '.', text);
	std::size_t skip = length == 6 + static_cast<std::size_t>(fraction_digits) && text[0] == '0' ? 1 : 0;
	std::memcpy(out, text + skip, length - skip);
	return length - skip;
}

// How the last stamp moved: "1.04271" (its new time ÷ its old, none when
// the old is 0) and "+4:47.438" (new less old), at its own precision.
void describe_last_stamp(const ShownStamp *last, srtretime_findings *report)
{
	Stamp before;
	Stamp after;
	read_stamp(last->before, std::strlen(last->before), &before);
	read_stamp(last->after, std::strlen(last->after), &after);
	std::int64_t before_units = stamp_units(&before);
	std::int64_t after_units = stamp_units(&after);
	if (before_units > 0) {
		double ratio = static_cast<double>(after_units) / static_cast<double>(before_units);
		std::size_t length = format_fixed(ratio, 1, 5, report->last_ratio, sizeof report->last_ratio);
		if (length >= sizeof report->last_ratio)
			report->last_ratio[0] = '\0'; // too large to say: no ratio
	}
	std::int64_t offset = after_units - before_units;
	report->last_offset[0] = offset < 0 ? '-' : '+';
	std::size_t length = write_time(offset < 0 ? -offset : offset, before.fraction_digits, report->last_offset + 1);
	report->last_offset[1 + length] = '\0';
}

// The pair of common frame rates a slope stands for, within 0.02 % of
// their ratio, or whether it is that close to 1.
void describe_slope(const StampJob *stamps, srtretime_findings *report)
{
	static constexpr const char *kRates[] = {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"};
	double slope = static_cast<double>(stamps->map_p) / static_cast<double>(stamps->map_q);
	if (slope > 0.9998 && slope < 1.0002) {
		report->slope_is_offset = 1;
		return;
	}
	for (const char *source : kRates) {
		for (const char *target : kRates) {
			double ratio = read_decimal(source) / read_decimal(target);
			double error = slope / ratio - 1.0;
			if (source != target && error <= 0.0002 && error >= -0.0002) {
				copy_text(report->slope_source, source);
				copy_text(report->slope_target, target);
				return;
			}
		}
	}
}

int format_value(const Session *s)
{
	if (s->format == SubtitleFormat::kAss && s->job.ass_marked)
		return SRTRETIME_FORMAT_SSA;
	return static_cast<int>(s->format) + SRTRETIME_FORMAT_SUBRIP;
}

int encoding_value(const Session *s)
{
	if (s->encoding == TextEncoding::kBytes)
		return s->utf8_mark ? SRTRETIME_ENCODING_UTF8_MARK : SRTRETIME_ENCODING_BYTES;
	return static_cast<int>(s->encoding) - static_cast<int>(TextEncoding::kUtf16Le) + SRTRETIME_ENCODING_UTF16LE;
}

} // namespace

void fill_report(const Session *s, srtretime_findings *report, std::size_t size)
{
	std::memset(report, 0, sizeof *report);
	report->size = sizeof *report;
	const TextJobReport *found = &s->job.report;
	report->format = format_value(s);
	report->encoding = encoding_value(s);
	report->line_ends_seen = found->line_ends_seen;
	report->ended = s->text_ended ? 1 : 0;
	report->timing_lines = found->timing_lines;
	report->left_unchanged = found->left_unchanged;
	report->first_unchanged_line = found->first_unchanged_line;
	if (found->left_unchanged > 0)
		report->first_unchanged_reason = static_cast<int>(found->first_unchanged_reason);
	if (size <= offsetof(srtretime_findings, first_before))
		return; // the texts only for those who ask for them
	copy_text(report->first_before, found->first.before);
	copy_text(report->first_after, found->first.after);
	copy_text(report->last_before, found->last.before);
	copy_text(report->last_after, found->last.after);
	if (found->last.before[0] != '\0')
		describe_last_stamp(&found->last, report);
	if (s->stamps.map)
		describe_slope(&s->stamps, report);
}

} // namespace srtretime
