// The options form's words on standard error: failures, usage errors, and the report of each file.
#include "messages.h"

#include <cstdint>
#include <cstring>

#include "decimal.h"
#include "file_interface.h"

namespace {

// One line for standard error, built in place; a name too long for it is
// cut, never overrun.
struct Message {
	char text[2 * kMaxPathSize + 512];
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
	char digits[kMaxWholeNumberLength];
	add(message, digits, write_whole_number(value, digits));
}

void send(Message *message)
{
	add(message, "\n");
	write_standard_error(message->text, message->length);
}

// A time as H:MM:SS.F… or, below an hour, M:SS.F….
void add_stamp_time(Message *message, std::int64_t units, int fraction_digits)
{
	char text[kMaxStampLength + 1];
	std::size_t length = write_stamp_units(units, 0, fraction_digits, '.', text);
	std::size_t skip = length == 6 + static_cast<std::size_t>(fraction_digits) && text[0] == '0' ? 1 : 0;
	add(message, text + skip, length - skip);
}

// The ratio and offset of the last stamp: "x1.04271, +4:47.438"; only
// the offset under a shift alone, whose ratio says nothing.
void add_ratio_and_offset(Message *message, const ShownStamp *last, const StampJob *stamps)
{
	Stamp before;
	Stamp after;
	read_stamp(last->before, std::strlen(last->before), &before);
	read_stamp(last->after, std::strlen(last->after), &after);
	std::int64_t before_units = stamp_units(&before);
	std::int64_t after_units = stamp_units(&after);
	if (before_units > 0 && (stamps->convert_rates || stamps->map)) {
		char ratio[32];
		double value = static_cast<double>(after_units) / static_cast<double>(before_units);
		std::size_t length = format_fixed(value, 1, 5, ratio, sizeof ratio);
		add(message, "x");
		add(message, ratio, length < sizeof ratio ? length : sizeof ratio - 1);
		add(message, ", ");
	}
	std::int64_t offset = after_units - before_units;
	add(message, offset < 0 ? "-" : "+");
	add_stamp_time(message, offset < 0 ? -offset : offset, before.fraction_digits);
}

// The frame-rate pair a map's slope stands for, if it is within 0.02 %
// of the ratio of two common rates.
const char *rate_pair(const StampJob *stamps, char *text, std::size_t size)
{
	static constexpr const char *kRates[] = {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"};
	double slope = static_cast<double>(stamps->new2_ms - stamps->new1_ms) /
		       static_cast<double>(stamps->old2_ms - stamps->old1_ms);
	if (slope > 0.9998 && slope < 1.0002)
		return "an offset, not a frame-rate change";
	for (const char *source : kRates) {
		for (const char *target : kRates) {
			double ratio = read_decimal(source) / read_decimal(target);
			double error = slope / ratio - 1.0;
			if (source != target && error <= 0.0002 && error >= -0.0002) {
				Message pair{};
				add(&pair, "about ");
				add(&pair, source);
				add(&pair, " -> ");
				add(&pair, target);
				std::size_t length = pair.length < size ? pair.length : size - 1;
				std::memcpy(text, pair.text, length);
				text[length] = '\0';
				return text;
			}
		}
	}
	return nullptr;
}

} // namespace

// "srtretime: NAME: reason", or "srtretime: reason" without a name.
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

int report_usage_error(const char *name, const char *reason)
{
	if (reason != nullptr)
		report_failure(name, reason);
	static constexpr char kTry[] = "Try 'srtretime --help'.\n";
	write_standard_error(kTry, sizeof kTry - 1);
	return kExitUsage;
}

int report_rates_without_job(const char *source, const char *target)
{
	Message message{};
	add(&message, "srtretime: nothing to do: for the classic call's rates write --from ");
	add_name(&message, source);
	add(&message, " --to ");
	add_name(&message, target);
	send(&message);
	return report_usage_error(nullptr, nullptr);
}

std::size_t describe_last_stamp(const ShownStamp *last, const StampJob *stamps, char *text, std::size_t size)
{
	Message message{};
	add_ratio_and_offset(&message, last, stamps);
	std::size_t length = message.length < size ? message.length : size - 1;
	std::memcpy(text, message.text, length);
	text[length] = '\0';
	return length;
}

const char *describe_map_slope(const StampJob *stamps, char *text, std::size_t size)
{
	return rate_pair(stamps, text, size);
}

namespace {

// Why the first line left unchanged was, in words.
void add_unchanged_reason(Message *message, const char *format, Unchanged reason)
{
	bool ass = std::strcmp(format, "ASS") == 0 || std::strcmp(format, "SSA") == 0;
	switch (reason) {
	case Unchanged::kUnwritable:
		add(message, "a new time would be below zero or need more than 9 hour digits");
		return;
	case Unchanged::kBeyondBounds:
		add(message, "its stamps have more than 9 hour digits, or end past column 64");
		return;
	case Unchanged::kBeforeFormat:
		add(message, "an event came before its section's Format line");
		return;
	case Unchanged::kLookAlike:
		break;
	}
	if (ass) {
		add(message, "an event whose Start or End is not a stamp");
		return;
	}
	add(message, "not a ");
	add(message, format);
	add(message, " timing line, though it looks like one");
}

// "srtretime: NAME: 3 timing lines left unchanged, the first at line 7:
// REASON".
void report_unchanged(const char *name, const char *format, const TextJobReport *found)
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
	add_unchanged_reason(&message, format, found->first_unchanged_reason);
	send(&message);
}

// -v's line: "NAME: FORMAT, 1234 timing lines retimed, 0 left unchanged;
// FIRST -> NEW ... LAST -> NEW (x1.04271, +4:47.438)"; the stamps only
// where a timing line was matched (not only look-alikes).
void report_retimed(const char *name, const char *format, const TextJobReport *found, const StampJob *stamps)
{
	Message message{};
	add_name(&message, name);
	add(&message, ": ");
	add(&message, format);
	add(&message, ", ");
	std::int64_t retimed = found->timing_lines - found->left_unchanged;
	add_number(&message, retimed);
	add(&message, retimed == 1 ? " timing line retimed, " : " timing lines retimed, ");
	add_number(&message, found->left_unchanged);
	add(&message, " left unchanged");
	if (found->first.before[0] == '\0') {
		send(&message);
		return;
	}
	add(&message, "; ");
	add(&message, found->first.before);
	add(&message, " -> ");
	add(&message, found->first.after);
	add(&message, " ... ");
	add(&message, found->last.before);
	add(&message, " -> ");
	add(&message, found->last.after);
	add(&message, " (");
	add_ratio_and_offset(&message, &found->last, stamps);
	char pair[64];
	const char *named = stamps->map ? describe_map_slope(stamps, pair, sizeof pair) : nullptr;
	if (named != nullptr) {
		add(&message, "; ");
		add(&message, named);
	}
	add(&message, ")");
	send(&message);
}

} // namespace

std::size_t describe_unchanged(const char *format, const TextJobReport *found, char *text, std::size_t size)
{
	Message message{};
	add_unchanged_reason(&message, format, found->first_unchanged_reason);
	std::size_t length = message.length < size ? message.length : size - 1;
	std::memcpy(text, message.text, length);
	text[length] = '\0';
	return length;
}

void report_file(const char *name, const char *format, const TextJobReport *found, const StampJob *stamps,
		 bool verbose)
{
	if (found->timing_lines == 0) {
		// Said without -v too: a file with nothing to retime is most often
		// not what it was taken for (UTF-16 without its mark, a binary).
		Message message{};
		add(&message, "srtretime: ");
		add_name(&message, name);
		add(&message, ": no timing line found (");
		add(&message, format);
		add(&message, ")");
		send(&message);
		return;
	}
	if (found->left_unchanged > 0)
		report_unchanged(name, format, found);
	if (verbose)
		report_retimed(name, format, found, stamps);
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
	static constexpr char kTry[] = "Try 'srtretime --help'.\n";
	write_standard_error(kTry, sizeof kTry - 1);
	return kExitUsage;
}
