// The options form's words on standard error: failures, usage errors, and the report of each file.
#include "messages.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "file_interface.h"

namespace {

// One line for standard error, built in place; a name too long for it is
// cut, never overrun.
struct Message {
	char text[2 * srtretime::kMaxPathSize + 512];
	std::size_t length;
};

void add(Message *message, const char *text, std::size_t length)
{
	std::size_t room = sizeof message->text - 1 - message->length;
	if (length > room)
		length = room;
	std::memcpy(message->text + message->length, text, length);
	message->length += length;
}

void add(Message *message, const char *text)
{
	add(message, text, std::strlen(text));
}

// A name as the shell would quote it when it holds a control character
// (a byte below 0x20, or 0x7F), so that it cannot break the message's
// line: runs of other bytes in single quotes, control bytes in $'...' as
// \n, \t, \r or \ooo, a single quote as \'; "a\nb.srt" is written
// 'a'$'\n''b.srt'. Bytes from 0x80 up stay as they are. Any other name is
// written as it is.
void add_name(Message *message, const char *name)
{
	auto is_control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
	bool quoted = false;
	for (const char *p = name; *p != '\0' && !quoted; p++)
		quoted = is_control(static_cast<unsigned char>(*p));
	if (!quoted) {
		add(message, name);
		return;
	}
	enum class Open { kNone, kPlain, kEscapes } open = Open::kNone;
	auto switch_to = [&](Open wanted) {
		if (open == wanted)
			return;
		if (open != Open::kNone)
			add(message, "'");
		if (wanted != Open::kNone)
			add(message, wanted == Open::kPlain ? "'" : "$'");
		open = wanted;
	};
	for (const char *p = name; *p != '\0'; p++) {
		auto c = static_cast<unsigned char>(*p);
		if (is_control(c)) {
			switch_to(Open::kEscapes);
			char escape[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + (c >> 3 & 7)),
					  static_cast<char>('0' + (c & 7)), '\0'};
			add(message, c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : escape);
		} else if (c == '\'') {
			switch_to(Open::kNone);
			add(message, "\\'");
		} else {
			switch_to(Open::kPlain);
			add(message, p, 1);
		}
	}
	switch_to(Open::kNone);
}

void add_number(Message *message, std::int64_t value)
{
	char digits[24];
	int length = std::snprintf(digits, sizeof digits, "%" PRId64, value);
	add(message, digits, static_cast<std::size_t>(length));
}

void send(Message *message)
{
	add(message, "\n");
	srtretime::write_standard_error(message->text, message->length);
}

const char *format_name(int format)
{
	switch (format) {
	case SRTRETIME_FORMAT_WEBVTT:
		return "WebVTT";
	case SRTRETIME_FORMAT_SBV:
		return "SBV";
	case SRTRETIME_FORMAT_ASS:
		return "ASS";
	case SRTRETIME_FORMAT_SSA:
		return "SSA";
	default:
		return "SubRip";
	}
}

// "(x1.04271, +4:47.438)", and the pair a map's slope stands for; only
// the offset under a shift alone, whose ratio says nothing.
void add_change(Message *message, const srtretime_findings *found, const srtretime_options *job)
{
	add(message, " (");
	if (found->last_ratio[0] != '\0' && (job->rates || job->map || job->segmented)) {
		add(message, "x");
		add(message, found->last_ratio);
		add(message, ", ");
	}
	add(message, found->last_offset);
	if (found->slope_is_offset) {
		add(message, "; an offset, not a frame-rate change");
	} else if (found->slope_source[0] != '\0') {
		add(message, "; about ");
		add(message, found->slope_source);
		add(message, " -> ");
		add(message, found->slope_target);
	}
	add(message, ")");
}

} // namespace

void report_failure(const char *name, const char *reason)
{
	Message message{};
	add(&message, "srtretime: ");
	if (name != nullptr) {
		add_name(&message, name);
		add(&message, ": ");
	}
	add(&message, reason);
	send(&message);
}

namespace {

int send_try_line()
{
	static constexpr char kTry[] = "Try 'srtretime --help'.\n";
	srtretime::write_standard_error(kTry, sizeof kTry - 1);
	return SRTRETIME_USAGE;
}

} // namespace

int report_usage_error(const char *name, const char *reason)
{
	if (reason != nullptr)
		report_failure(name, reason);
	return send_try_line();
}

int report_rates_without_job(const char *source, const char *target)
{
	Message message{};
	add(&message, "srtretime: nothing to do: for the classic call's rates write --from ");
	add_name(&message, source);
	add(&message, " --to ");
	add_name(&message, target);
	send(&message);
	return send_try_line();
}

const char *option_reason(int problem)
{
	switch (problem) {
	case SRTRETIME_RATE_NOT_ABOVE_ZERO:
		return "not a frame rate above zero";
	case SRTRETIME_RATE_TOO_LARGE:
		return "not a frame rate: too large";
	case SRTRETIME_NOT_A_DURATION:
		return "not a duration such as -2.5, +1:02 or 0:01:02,500";
	case SRTRETIME_NOT_A_MAP_POINT:
		return "not OLD=NEW with two durations such as 00:01:02,000=00:01:03,500";
	case SRTRETIME_MAP_SAME_OLD_TIMES:
		return "the two old times are the same";
	case SRTRETIME_MAP_SAME_NEW_TIMES:
		return "the two new times are the same";
	case SRTRETIME_MAP_BACKWARDS:
		return "the two points run backwards";
	case SRTRETIME_UNKNOWN_FORMAT:
		return "not auto, srt, vtt, ass or sbv";
	case SRTRETIME_UNKNOWN_LINE_ENDS:
		return "not keep, crlf or lf";
	default:
		return "not a value this option takes";
	}
}


namespace {

// Why the first line left unchanged was, in words.
void add_unchanged_reason(Message *message, const srtretime_findings *found)
{
	bool ass = found->format == SRTRETIME_FORMAT_ASS || found->format == SRTRETIME_FORMAT_SSA;
	switch (found->first_unchanged_reason) {
	case SRTRETIME_UNCHANGED_BEYOND_BOUNDS:
		add(message, "its stamps have more than 9 hour digits, or end past column 64");
		return;
	case SRTRETIME_UNCHANGED_BEFORE_FORMAT:
		add(message, "an event came before its section's Format line");
		return;
	case SRTRETIME_UNCHANGED_LOOK_ALIKE:
		if (ass) {
			add(message, "an event whose Start or End is not a stamp");
		} else {
			add(message, "not a ");
			add(message, format_name(found->format));
			add(message, " timing line, though it looks like one");
		}
		return;
	default:
		add(message, "a new time would be below zero or need more than 9 hour digits");
		return;
	}
}

// "srtretime: NAME: 3 timing lines left unchanged, the first at line 7:
// REASON".
void report_unchanged(const char *name, const srtretime_findings *found)
{
	Message message{};
	add(&message, "srtretime: ");
	add_name(&message, name);
	add(&message, ": ");
	add_number(&message, found->left_unchanged);
	add(&message, found->left_unchanged == 1 ? " timing line" : " timing lines");
	add(&message, " left unchanged, the first at line ");
	add_number(&message, found->first_unchanged_line);
	add(&message, ": ");
	add_unchanged_reason(&message, found);
	send(&message);
}

// -v's line: "NAME: FORMAT, 1234 timing lines retimed, 0 left unchanged;
// FIRST -> NEW ... LAST -> NEW (x1.04271, +4:47.438)"; the stamps only
// where a timing line was matched (not only look-alikes).
void report_retimed(const char *name, const srtretime_findings *found, const srtretime_options *job)
{
	Message message{};
	add_name(&message, name);
	add(&message, ": ");
	add(&message, format_name(found->format));
	add(&message, ", ");
	std::int64_t retimed = found->timing_lines - found->left_unchanged;
	add_number(&message, retimed);
	add(&message, retimed == 1 ? " timing line retimed, " : " timing lines retimed, ");
	add_number(&message, found->left_unchanged);
	add(&message, " left unchanged");
	if (found->first_before[0] != '\0') {
		add(&message, "; ");
		add(&message, found->first_before);
		add(&message, " -> ");
		add(&message, found->first_after);
		add(&message, " ... ");
		add(&message, found->last_before);
		add(&message, " -> ");
		add(&message, found->last_after);
		add_change(&message, found, job);
	}
	send(&message);
}

} // namespace

void report_file(const char *name, const srtretime_findings *found, const srtretime_options *job, bool verbose)
{
	if (found->timing_lines == 0) {
		// Said without -v too: a file with nothing to retime is most often
		// not what it was taken for (UTF-16 without its mark, a binary).
		Message message{};
		add(&message, "srtretime: ");
		add_name(&message, name);
		add(&message, ": no timing line found (");
		add(&message, format_name(found->format));
		add(&message, ")");
		send(&message);
		return;
	}
	if (found->left_unchanged > 0)
		report_unchanged(name, found);
	if (verbose)
		report_retimed(name, found, job);
}

void report_run_failure(const char *name, const char *reason, const char *detail, const char *rest, bool dry_run)
{
	Message message{};
	add(&message, "srtretime: ");
	add_name(&message, name);
	add(&message, ": ");
	add(&message, reason);
	if (detail != nullptr)
		add(&message, detail);
	if (rest != nullptr)
		add(&message, rest);
	if (dry_run)
		add(&message, " (dry run: nothing written)");
	send(&message);
}

int report_run_usage_error(const char *name, const char *reason, const char *detail, const char *rest, bool dry_run)
{
	report_run_failure(name, reason, detail, rest, dry_run);
	return send_try_line();
}
