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

// "(x1.04271, +4:47.438)", and the pair a map's slope stands for.
void add_change(Message *message, const srtretime_findings *found)
{
	add(message, " (");
	if (found->last_ratio[0] != '\0') {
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
		add(&message, name);
		add(&message, ": ");
	}
	add(&message, reason);
	send(&message);
}

int report_usage_error(const char *name, const char *reason)
{
	report_failure(name, reason);
	static constexpr char kTry[] = "Try 'srtretime --help'.\n";
	srtretime::write_standard_error(kTry, sizeof kTry - 1);
	return SRTRETIME_USAGE;
}

const char *option_reason(int problem)
{
	switch (problem) {
	case SRTRETIME_RATE_NOT_ABOVE_ZERO:
	case SRTRETIME_RATE_TOO_LARGE:
		return "not a frame rate above zero";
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

void report_file(const char *name, const srtretime_findings *found, bool verbose)
{
	const char *format = format_name(found->format);
	if (found->left_unchanged > 0) {
		Message message{};
		add(&message, "srtretime: ");
		add(&message, name);
		add(&message, ": ");
		add_number(&message, found->left_unchanged);
		add(&message, found->left_unchanged == 1 ? " timing line" : " timing lines");
		add(&message, " left unchanged, the first at line ");
		add_number(&message, found->first_unchanged_line);
		add(&message, ": a new time would be below zero or need more than 9 hour digits");
		if (found->format == SRTRETIME_FORMAT_ASS || found->format == SRTRETIME_FORMAT_SSA)
			add(&message, ", or an event came before its section's Format line");
		send(&message);
	}
	if (!verbose)
		return;
	Message message{};
	add(&message, name);
	add(&message, ": ");
	add(&message, format);
	add(&message, ", ");
	if (found->timing_lines == 0) {
		add(&message, "no timing line found");
		send(&message);
		return;
	}
	std::int64_t retimed = found->timing_lines - found->left_unchanged;
	add_number(&message, retimed);
	add(&message, retimed == 1 ? " timing line retimed, " : " timing lines retimed, ");
	add_number(&message, found->left_unchanged);
	add(&message, " left unchanged; ");
	add(&message, found->first_before);
	add(&message, " -> ");
	add(&message, found->first_after);
	add(&message, " ... ");
	add(&message, found->last_before);
	add(&message, " -> ");
	add(&message, found->last_after);
	if (found->last_offset[0] != '\0')
		add_change(&message, found);
	send(&message);
}
