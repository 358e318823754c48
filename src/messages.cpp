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

// The ratio and offset of the last stamp: "x1.04271, +4:47.438".
void add_ratio_and_offset(Message *message, const ShownStamp *last)
{
	Stamp before;
	Stamp after;
	read_stamp(last->before, std::strlen(last->before), &before);
	read_stamp(last->after, std::strlen(last->after), &after);
	std::int64_t before_units = stamp_units(&before);
	std::int64_t after_units = stamp_units(&after);
	if (before_units > 0) {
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
	write_standard_error(kTry, sizeof kTry - 1);
	return kExitUsage;
}

std::size_t describe_last_stamp(const ShownStamp *last, char *text, std::size_t size)
{
	Message message{};
	add_ratio_and_offset(&message, last);
	std::size_t length = message.length < size ? message.length : size - 1;
	std::memcpy(text, message.text, length);
	text[length] = '\0';
	return length;
}

const char *describe_map_slope(const StampJob *stamps, char *text, std::size_t size)
{
	return rate_pair(stamps, text, size);
}

void report_file(const char *name, const char *format, const TextJobReport *found, const StampJob *stamps,
		 bool verbose)
{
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
		if (std::strcmp(format, "ASS") == 0 || std::strcmp(format, "SSA") == 0)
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
	add(&message, found->first.before);
	add(&message, " -> ");
	add(&message, found->first.after);
	add(&message, " ... ");
	add(&message, found->last.before);
	add(&message, " -> ");
	add(&message, found->last.after);
	add(&message, " (");
	add_ratio_and_offset(&message, &found->last);
	char pair[64];
	const char *named = stamps->map ? describe_map_slope(stamps, pair, sizeof pair) : nullptr;
	if (named != nullptr) {
		add(&message, "; ");
		add(&message, named);
	}
	add(&message, ")");
	send(&message);
}

void report_run_failure(const char *name, const char *reason, const char *detail, const char *rest, bool dry_run)
{
	Message message{};
	add(&message, "srtretime: ");
	add(&message, name);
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
