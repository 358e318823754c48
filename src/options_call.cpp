// The options form: parses the options, checks them against each other, runs each file and reports it.
#include "options_call.h"

#include <cstdint>
#include <cstring>

#include "decimal.h"
#include "file_interface.h"
#include "options_run.h"
#include "run.h"

#ifndef SRTRETIME_VERSION
#define SRTRETIME_VERSION "unknown"
#endif

namespace {

// The statuses are ranked by value. run_many keeps the largest it meets, so a usage error outranks
// an input failure, which outranks an output failure, which outranks a read or write failure.
constexpr int kExitUsage = 255;
constexpr int kExitInput = 254;
constexpr int kExitOutput = 253;
constexpr int kExitIo = 252;

// One line for standard error, built in place; a name too long for it is
// cut, never overrun.
struct Message {
	// The buffer is sized for two full paths plus the fixed words of a message. add always leaves
	// the last byte unused, so the text never reaches the end of the array. The text is not
	// NUL-terminated, since send writes it by length.
	char text[2 * kMaxPathSize + 512];
	// This is the count of bytes used so far. It starts at 0 because every Message here is
	// value-initialised with {}.
	std::size_t length;
};

void add(Message *message, const char *text, std::size_t length)
{
	// The room always keeps one byte in reserve. For example, when two bytes are left before that
	// reserve and five are added, only the first two are copied.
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
	// Twenty digits hold the largest 64-bit magnitude, and one more byte holds the sign, so 24
	// always suffices.
	char digits[24];
	std::size_t length = 0;
	// The value is negated in unsigned arithmetic, so the most negative int64 still gets its
	// digits: 0 - 2^63 wraps to 2^63 rather than overflowing.
	std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
	do {
		// Digits fill the buffer from its end backwards. For -305 it writes 5, 0 and 3, then the
		// sign, leaving "-305" in the last four bytes. Those four bytes are handed to add.
		digits[sizeof digits - 1 - length++] = static_cast<char>('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude != 0);
	if (value < 0)
		digits[sizeof digits - 1 - length++] = '-';
	add(message, digits + sizeof digits - length, length);
}

void send(Message *message)
{
	// The newline goes through add, so it is subject to the same room limit as the rest of the
	// text.
	add(message, "\n");
	write_standard_error(message->text, message->length);
}

// "srtretime: NAME: reason", or "srtretime: reason" without a name.
void report(const char *name, const char *reason)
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

// This prints the reason line, then the hint line, and always returns 255. Callers that return
// bool write `return usage_error(...), false`: the comma operator reports first and then yields
// false.
int usage_error(const char *name, const char *reason)
{
	report(name, reason);
	static constexpr char kTry[] = "Try 'srtretime --help'.\n";
	write_standard_error(kTry, sizeof kTry - 1);
	return kExitUsage;
}

constexpr char kHelp[] =
	"Usage: srtretime INPUT SOURCE_FPS TARGET_FPS OUTPUT\n"
	"  or:  srtretime [OPTIONS] INPUT OUTPUT\n"
	"  or:  srtretime [OPTIONS] --in-place INPUT...\n"
	"  or:  srtretime [OPTIONS] --output-dir DIR INPUT...\n"
	"Retime the stamps of SubRip subtitle files; keep every other byte.\n"
	"\n"
	"The first form converts for another frame rate, as it always has, and\n"
	"reports only through its exit status. The others do one of these jobs:\n"
	"  --from RATE --to RATE  convert each stamp t to t x FROM / TO\n"
	"  --shift DURATION       add DURATION (such as -2.5, +1:02 or 0:00:01,250)\n"
	"                         after any conversion\n"
	"  --map OLD=NEW          given twice: move two stamps to their right times\n"
	"                         and every other along the same line\n"
	"OptionsCall:\n"
	"  --line-ends keep|crlf|lf  keep line ends (the default) or rewrite them\n"
	"  --in-place             replace each INPUT safely\n"
	"  --backup SUFFIX        with --in-place: keep each original as INPUT SUFFIX\n"
	"  --output-dir DIR       write each result to DIR under its input's name\n"
	"  -n, --dry-run          read and report; write nothing\n"
	"  -v, --verbose          one line per file on what was done\n"
	"  -h, --help             show this help\n"
	"      --version          show the version\n"
	"'-' is standard input or output. A RATE may be a fraction (24000/1001) or\n"
	"use a decimal comma. Exit status: 0 done, 255 usage, 254 an input failed,\n"
	"253 an output failed, 252 a read or write failed.\n";

// A kFlag option takes no value. A kValue option takes its value after '=' or from the next
// argument.
enum class Kind { kFlag, kValue };

struct OptionName {
	const char *name;
	Kind kind;
};

// The table serves two callers: read_options uses it to recognise names, and next_operand uses it
// to skip values. store_value sends any value name it does not test to output_dir, and store_flag
// sends any flag name it does not test to version. A new entry therefore needs a branch in each of
// them.
constexpr OptionName kLongOptionsCall[] = {
	{"--from", Kind::kValue},      {"--to", Kind::kValue},         {"--shift", Kind::kValue},
	{"--map", Kind::kValue},       {"--line-ends", Kind::kValue},  {"--backup", Kind::kValue},
	{"--output-dir", Kind::kValue}, {"--in-place", Kind::kFlag},   {"--dry-run", Kind::kFlag},
	{"--verbose", Kind::kFlag},    {"--help", Kind::kFlag},        {"--version", Kind::kFlag},
};

// Stores a value option; false (reported) when it was given before.
bool store_value(const char *name, const char *value, OptionsCall *options)
{
	const char **slot = nullptr;
	if (std::strcmp(name, "--map") == 0) {
		// A third --map is refused here. Fewer than two is refused later in read_job.
		if (options->map_count == 2)
			return usage_error(name, "given more than twice"), false;
		options->maps[options->map_count++] = value;
		return true;
	}
	if (std::strcmp(name, "--from") == 0)
		slot = &options->from;
	else if (std::strcmp(name, "--to") == 0)
		slot = &options->to;
	else if (std::strcmp(name, "--shift") == 0)
		slot = &options->shift;
	else if (std::strcmp(name, "--line-ends") == 0)
		slot = &options->line_ends_text;
	else if (std::strcmp(name, "--backup") == 0)
		slot = &options->backup;
	else
		slot = &options->output_dir;
	// Repeats are detected because read_options_call zeroes every field first. Even the same value
	// given twice is refused.
	if (*slot != nullptr)
		return usage_error(name, "given twice"), false;
	*slot = value;
	return true;
}

void store_flag(const char *name, OptionsCall *options)
{
	if (std::strcmp(name, "--in-place") == 0)
		options->in_place = true;
	else if (std::strcmp(name, "--dry-run") == 0 || std::strcmp(name, "-n") == 0)
		options->dry_run = true;
	else if (std::strcmp(name, "--verbose") == 0 || std::strcmp(name, "-v") == 0)
		options->verbose = true;
	else if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0)
		options->help = true;
	else
		options->version = true;
}

bool is_operand(const char *argument, bool options_ended)
{
	// An argument counts as an operand in three cases: after "--", when it does not start with
	// '-', or when it is "-" alone, which stands for a standard stream. For example, "-" passes
	// through argument[1] == '\0'.
	return options_ended || argument[0] != '-' || argument[1] == '\0';
}

// Reads the options of argv; counts the operands. Returns false, having
// reported it, at the first that is wrong.
bool read_options(int argc, char *argv[], OptionsCall *options)
{
	// Once "--" has been seen, every later argument is an operand, including another "--", because
	// is_operand is checked first.
	bool ended = false;
	for (int i = 1; i < argc; i++) {
		char *argument = argv[i];
		if (is_operand(argument, ended)) {
			// Here operands are only counted. Their positions are found again later by
			// next_operand, which must walk argv the same way this loop does.
			options->operands++;
			continue;
		}
		if (std::strcmp(argument, "--") == 0) {
			ended = true;
			continue;
		}
		// This handles a cluster such as "-nv", which sets dry_run and verbose. The first letter
		// other than n, v or h rejects the argument, and flags stored before that letter stay set.
		if (argument[1] != '-') {
			// -n, -v and -h, alone or together ("-nv").
			for (const char *flag = argument + 1; *flag != '\0'; flag++) {
				// The two-character name built here is what the message shows, for example "-x:
				// unknown option".
				char name[3] = {'-', *flag, '\0'};
				if (*flag != 'n' && *flag != 'v' && *flag != 'h')
					return usage_error(name, "unknown option"), false;
				store_flag(name, options);
			}
			continue;
		}
		char *equals = std::strchr(argument, '=');
		// For "--shift=-2.5" the name is the seven characters before '='. Without '=', the whole
		// argument is the name.
		std::size_t name_length = equals != nullptr ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
		const OptionName *known = nullptr;
		for (const OptionName &option : kLongOptionsCall) {
			// Lengths must match exactly, so an abbreviation such as "--ver" is not accepted, and
			// neither is "--to-x" as "--to".
			if (std::strlen(option.name) == name_length && std::strncmp(option.name, argument, name_length) == 0)
				known = &option;
		}
		if (known == nullptr) {
			// Cutting at '=' makes the message show only the unknown name, not its value. This
			// writes into argv itself.
			if (equals != nullptr)
				*equals = '\0';
			return usage_error(argument, "unknown option"), false;
		}
		if (known->kind == Kind::kFlag) {
			if (equals != nullptr)
				return usage_error(known->name, "takes no value"), false;
			store_flag(known->name, options);
			continue;
		}
		// "--shift=" gives an empty value, which counts as given and is judged later, not reported
		// as missing.
		const char *value = equals != nullptr ? equals + 1 : nullptr;
		if (value == nullptr) {
			if (i + 1 >= argc)
				return usage_error(known->name, "needs a value"), false;
			// The next argument is taken even if it starts with '-', so "--shift -2.5" works.
			// next_operand skips the same argument so that it is not seen as an operand.
			value = argv[++i];
		}
		if (!store_value(known->name, value, options))
			return false;
	}
	return true;
}

bool read_rate_option(const char *name, const char *text, double *rate)
{
	// The rate is read as the first form reads its rates, in a copy so
	// that the text stays as given.
	char copy[kMaxPathSize];
	// Text too long for the copy is refused rather than cut.
	if (std::strlen(text) >= sizeof copy)
		return usage_error(name, "not a frame rate: too long"), false;
	std::strcpy(copy, text);
	*rate = read_rate(copy);
	if (!is_usable_rate(*rate))
		return usage_error(name, "not a frame rate above zero"), false;
	return true;
}

// Reads "OLD=NEW" into two times in milliseconds.
bool read_map_point(const char *text, std::int64_t *old_ms, std::int64_t *new_ms)
{
	const char *equals = std::strchr(text, '=');
	char old_text[64];
	// OLD must be at most 63 characters, so that it and its NUL fit in old_text. A point without
	// '=' is refused outright.
	if (equals == nullptr || static_cast<std::size_t>(equals - text) >= sizeof old_text)
		return false;
	// For "1:02=1:03,5", old_text becomes "1:02" and NEW is read straight from "1:03,5".
	std::memcpy(old_text, text, static_cast<std::size_t>(equals - text));
	old_text[equals - text] = '\0';
	// Both halves must parse for the point to be accepted.
	return read_duration(old_text, false, old_ms) && read_duration(equals + 1, false, new_ms);
}

// Turns the option texts into the job; false (reported) when they do not
// make one.
bool read_job(OptionsCall *options)
{
	StampJob *stamps = &options->stamps;
	// The checks run in a fixed order, so the first rule broken decides the message. For example,
	// with no job option at all, "nothing to do" is reported before anything else.
	if (options->from == nullptr && options->to == nullptr && options->shift == nullptr && options->map_count == 0)
		return usage_error(nullptr, "nothing to do: give --from and --to, --shift, or --map twice"), false;
	if (options->map_count > 0 && (options->from != nullptr || options->to != nullptr || options->shift != nullptr))
		return usage_error("--map", "cannot be combined with --from, --to or --shift"), false;
	// This refuses a rate given on one side only. For example, with only --from, the message is
	// "--from: needs --from and --to together".
	if ((options->from == nullptr) != (options->to == nullptr))
		return usage_error(options->from != nullptr ? "--from" : "--to", "needs --from and --to together"), false;
	if (options->from != nullptr) {
		stamps->convert_rates = true;
		// --to is read only when --from succeeded, so only the first bad rate is reported.
		if (!read_rate_option("--from", options->from, &stamps->source_rate) ||
		    !read_rate_option("--to", options->to, &stamps->target_rate))
			return false;
	}
	if (options->shift != nullptr) {
		stamps->shift = true;
		if (!read_duration(options->shift, true, &stamps->shift_ms))
			return usage_error("--shift", "not a duration such as -2.5, +1:02 or 0:01:02,500"), false;
	}
	if (options->map_count > 0) {
		// A map_count of 3 never reaches this point, because store_value refuses a third --map.
		if (options->map_count != 2)
			return usage_error("--map", "needs two points: give it twice"), false;
		stamps->map = true;
		if (!read_map_point(options->maps[0], &stamps->old1_ms, &stamps->new1_ms) ||
		    !read_map_point(options->maps[1], &stamps->old2_ms, &stamps->new2_ms))
			return usage_error("--map", "not OLD=NEW with two durations such as 00:01:02,000=00:01:03,500"),
			       false;
		// For example, points 1000=2000 and 61000=64500 give spans of 60000 and 62500, a slope of
		// about 1.0417.
		std::int64_t old_span = stamps->old2_ms - stamps->old1_ms;
		std::int64_t new_span = stamps->new2_ms - stamps->new1_ms;
		// A zero old span is refused here. rate_pair later divides by this span.
		if (old_span == 0)
			return usage_error("--map", "the two old times are the same"), false;
		if (new_span == 0)
			return usage_error("--map", "the two new times are the same"), false;
		// Spans of opposite sign would give a negative slope and reverse the order of the stamps.
		// The two points may be given in either order as long as both spans share a sign.
		if ((old_span < 0) != (new_span < 0))
			return usage_error("--map", "the two points run backwards"), false;
	}
	if (options->line_ends_text != nullptr) {
		const char *text = options->line_ends_text;
		if (std::strcmp(text, "keep") == 0)
			options->line_ends = LineEnds::kKeep;
		else if (std::strcmp(text, "crlf") == 0)
			options->line_ends = LineEnds::kCrLf;
		else if (std::strcmp(text, "lf") == 0)
			options->line_ends = LineEnds::kLf;
		else
			return usage_error("--line-ends", "not keep, crlf or lf"), false;
	}
	return true;
}

// The operands in order: call with *at = 0 first; false after the last.
bool next_operand(int argc, char *argv[], int *at, bool *ended, const char **operand)
{
	// The pre-increment means a start of *at = 0 skips argv[0]. Each later call resumes after the
	// operand last returned.
	while (++*at < argc) {
		const char *argument = argv[*at];
		if (is_operand(argument, *ended)) {
			*operand = argument;
			return true;
		}
		if (std::strcmp(argument, "--") == 0) {
			*ended = true;
			continue;
		}
		// A value option's value follows it unless it came after '='.
		if (argument[1] == '-' && std::strchr(argument, '=') == nullptr) {
			for (const OptionName &option : kLongOptionsCall) {
				// For example, "--output-dir out" makes this loop step over "out", so it is not
				// returned as an operand.
				if (option.kind == Kind::kValue && std::strcmp(option.name, argument) == 0)
					++*at;
			}
		}
	}
	return false;
}

// Checks the operands against the way of writing.
bool check_operands(const OptionsCall *options, int argc, char *argv[])
{
	if (options->backup != nullptr && !options->in_place)
		return usage_error("--backup", "only with --in-place"), false;
	if (options->in_place && options->output_dir != nullptr)
		return usage_error("--in-place", "cannot be combined with --output-dir"), false;
	// The in-place and output-folder forms take any number of inputs. The plain form takes INPUT
	// and OUTPUT.
	bool many = options->in_place || options->output_dir != nullptr;
	if (options->operands == 0)
		return usage_error(nullptr, many ? "missing INPUT" : "missing INPUT and OUTPUT"), false;
	// A dry run in the plain form may leave out OUTPUT, since nothing is written.
	if (!many && options->operands == 1 && !options->dry_run)
		return usage_error(nullptr, "missing OUTPUT"), false;
	if (!many && options->operands > 2)
		return usage_error(nullptr, "too many operands: give INPUT and OUTPUT, or use --in-place or --output-dir"),
		       false;
	int at = 0;
	bool ended = false;
	const char *operand;
	// Only the many-file forms forbid "-": a standard stream has neither a file to replace nor a
	// name to write under.
	while (many && next_operand(argc, argv, &at, &ended, &operand)) {
		if (std::strcmp(operand, "-") == 0)
			return usage_error(nullptr, options->in_place ? "'-' cannot be replaced in place"
								     : "'-' has no name to write under"),
			       false;
	}
	return true;
}

// ---- Reporting one file ----

// A time as H:MM:SS.F… or, below an hour, M:SS.F….
void add_stamp_time(Message *message, std::int64_t units, int fraction_digits)
{
	char text[kMaxStampLength + 1];
	std::size_t length = write_stamp_units(units, 0, fraction_digits, '.', text);
	// A text of six characters plus the fraction digits that starts with '0' loses that leading
	// zero.
	std::size_t skip = length == 6 + static_cast<std::size_t>(fraction_digits) && text[0] == '0' ? 1 : 0;
	add(message, text + skip, length - skip);
}

// The ratio and offset of the last stamp: "x1.04271, +4:47.438".
void add_ratio_and_offset(Message *message, const ShownStamp *last)
{
	Stamp before;
	Stamp after;
	// The shown before and after texts are parsed back into stamps so that their units can be
	// compared.
	read_stamp(last->before, std::strlen(last->before), &before);
	read_stamp(last->after, std::strlen(last->after), &after);
	std::int64_t before_units = stamp_units(&before);
	std::int64_t after_units = stamp_units(&after);
	// The ratio is skipped when the old time is 0 or less, which avoids a division by zero. For
	// example, 100000 units before and 104271 after give "x1.04271, +" followed by the time of
	// 4271 units.
	if (before_units > 0) {
		char ratio[32];
		double value = static_cast<double>(after_units) / static_cast<double>(before_units);
		std::size_t length = format_fixed(value, 1, 5, ratio, sizeof ratio);
		add(message, "x");
		// The length format_fixed returns is clamped to the buffer, in case it reports more than
		// the buffer could hold.
		add(message, ratio, length < sizeof ratio ? length : sizeof ratio - 1);
		add(message, ", ");
	}
	std::int64_t offset = after_units - before_units;
	add(message, offset < 0 ? "-" : "+");
	// The sign is written separately and the magnitude is written as a time, using the fraction
	// digit count of the old stamp.
	add_stamp_time(message, offset < 0 ? -offset : offset, before.fraction_digits);
}

// The frame-rate pair a map's slope stands for, if it is within 0.02 %
// of the ratio of two common rates.
const char *rate_pair(const StampJob *stamps, char *text, std::size_t size)
{
	static constexpr const char *kRates[] = {"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"};
	// The slope is the new span over the old span. read_job has already made the old span nonzero
	// for any map job.
	double slope = static_cast<double>(stamps->new2_ms - stamps->new1_ms) /
		       static_cast<double>(stamps->old2_ms - stamps->old1_ms);
	if (slope > 0.9998 && slope < 1.0002)
		return "an offset, not a frame-rate change";
	// Pairs are tried in table order and the first within tolerance wins. Comparing the pointers
	// excludes a rate paired with itself. For example, a slope of 1.04271 first matches source
	// "25" against target "23.976", giving "about 25 -> 23.976".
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
				// At most size - 1 characters are copied and then NUL-terminated, so size must be
				// at least 1.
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

std::size_t describe_last_stamp(const ShownStamp *last, char *text, std::size_t size)
{
	Message message{};
	add_ratio_and_offset(&message, last);
	// This uses the same clamp as rate_pair: the text is cut to size - 1 and always ends with a
	// NUL.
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

void report_file(const char *name, const FileOutcome *outcome, const OptionsCall *options)
{
	const TextJobReport *found = &outcome->report;
	// This warning goes out whenever some timing lines were skipped, with or without --verbose.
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
		send(&message);
	}
	// The summary line is produced only with --verbose or --dry-run. It goes to standard error
	// without the "srtretime: " prefix.
	if (!options->verbose && !options->dry_run)
		return;
	Message message{};
	add(&message, name);
	add(&message, ": SubRip, ");
	if (found->timing_lines == 0) {
		add(&message, "no timing line found");
		send(&message);
		return;
	}
	// The number retimed is the total number of timing lines minus those left unchanged.
	add_number(&message, found->timing_lines - found->left_unchanged);
	add(&message, " timing lines retimed, ");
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
	// A slope is named only for --map jobs. Rate and shift jobs show just the ratio and offset.
	const char *named = options->stamps.map ? describe_map_slope(&options->stamps, pair, sizeof pair) : nullptr;
	if (named != nullptr) {
		add(&message, "; ");
		add(&message, named);
	}
	add(&message, ")");
	send(&message);
}

// ---- Running the files ----

int worst(int a, int b)
{
	return a > b ? a : b;
}

// How an operand is opened and shown: '-' is a standard stream.
const char *path_of(const char *operand, bool output)
{
	if (std::strcmp(operand, "-") != 0)
		return operand;
	// A "-" operand is opened through these device paths, so the rest of the code handles only
	// paths.
	return output ? "/dev/stdout" : "/dev/stdin";
}

const char *shown_name(const char *operand, bool output)
{
	if (std::strcmp(operand, "-") != 0)
		return operand;
	return output ? "standard output" : "standard input";
}

// Runs the open input into `output` (null: a dry run) and reports it.
int retime_and_report(const File *input, const File *output, const char *input_name, const char *output_name,
		      const OptionsCall *options)
{
	FileOutcome outcome;
	retime_file(input, output, &options->stamps, options->line_ends, &outcome);
	// A read failure is reported in preference to a write failure. The per-file report follows
	// only when both succeeded.
	if (outcome.read_failed) {
		report(input_name, "read failed");
		return kExitIo;
	}
	if (outcome.write_failed) {
		report(output_name, "write failed");
		return kExitIo;
	}
	report_file(input_name, &outcome, options);
	return 0;
}

int run_one(const char *input_operand, const char *output_operand, const OptionsCall *options)
{
	const char *input_name = shown_name(input_operand, false);
	File input;
	if (!open_input_file(path_of(input_operand, false), &input)) {
		report(input_name, "cannot be opened for reading (missing, a folder, or no access)");
		return kExitInput;
	}
	// output_operand is null in two cases: a plain-form dry run given only INPUT, and
	// run_into_folder during a dry run.
	if (options->dry_run || output_operand == nullptr) {
		int status = retime_and_report(&input, nullptr, input_name, nullptr, options);
		file_close(&input);
		return status;
	}
	const char *output_name = shown_name(output_operand, true);
	File output;
	// open_output_file is given the open input as well as the output path. On failure the input is
	// closed before reporting.
	if (!open_output_file(path_of(output_operand, true), &input, &output)) {
		file_close(&input);
		report(output_name, "cannot be written (no access, read-only, or the input itself)");
		return kExitOutput;
	}
	int status = retime_and_report(&input, &output, input_name, output_name, options);
	// A failed close of the output counts as a write failure, but only when no earlier failure
	// already set the status.
	if (!file_close(&output) && status == 0) {
		report(output_name, "write failed");
		status = kExitIo;
	}
	file_close(&input);
	return status;
}

// The files a run of many has met, by identity: each input as it was,
// each file written. Bounded, as everything here: a run takes at most
// kMaxFiles inputs (xargs splits longer lists).
constexpr int kMaxFiles = 32768;

// A file is identified by its volume and index pair, so two paths naming one file match.
struct Identity {
	std::uint64_t volume;
	std::uint64_t index;
};

struct Met {
	// A file written in place is noted twice: once as an input when it is opened, and again as the
	// replacement target. That gives room for two entries per input.
	Identity inputs[kMaxFiles];
	int input_count;
	Identity written[2 * kMaxFiles];
	int written_count;
};

// These tables live at namespace scope and are emptied at the start of each run_many.
Met met;

// This is a linear search, so a run of n files does on the order of n squared comparisons.
bool is_among(const Identity *list, int count, Identity identity)
{
	for (int i = 0; i < count; i++) {
		if (list[i].volume == identity.volume && list[i].index == identity.index)
			return true;
	}
	return false;
}

void note_written(const char *path)
{
	Identity identity;
	// A path is silently left out when the list is full or the path cannot be identified.
	if (met.written_count < 2 * kMaxFiles && identify_path(path, &identity.volume, &identity.index))
		met.written[met.written_count++] = identity;
}

int run_in_place(const char *operand, const OptionsCall *options)
{
	File input;
	if (!open_input_file(operand, &input)) {
		report(operand, "cannot be opened for reading (missing, a folder, or no access)");
		return kExitInput;
	}
	// Only regular files are replaced. Devices and similar inputs are refused before anything is
	// written.
	if (!input.is_regular) {
		file_close(&input);
		report(operand, "not a regular file: cannot be replaced in place");
		return kExitInput;
	}
	Identity identity{input.volume, input.index};
	// This catches a second name for a file already met in this run, such as the same operand
	// given twice. The second one is refused with 253 rather than retimed again.
	if (is_among(met.written, met.written_count, identity)) {
		file_close(&input);
		report(operand, "the same file as an earlier input: not converted twice");
		return kExitOutput;
	}
	// The input is noted before the dry-run branch, so a dry run reports duplicates too.
	met.written[met.written_count++] = identity;
	if (options->dry_run) {
		int status = retime_and_report(&input, nullptr, operand, nullptr, options);
		file_close(&input);
		return status;
	}
	Replacement replacement;
	if (!begin_replacement(operand, &input, &replacement)) {
		file_close(&input);
		report(operand, "no new file can be created beside it (a read-only folder?)");
		return kExitOutput;
	}
	int status = retime_and_report(&input, &replacement.file, operand, operand, options);
	// The input is closed before the replacement is finished or abandoned.
	file_close(&input);
	// On any failure the new file is abandoned, and the original stays as it was.
	if (status != 0) {
		abandon_replacement(&replacement);
		return status;
	}
	// backup is null when --backup was not given.
	if (!finish_replacement(&replacement, options->backup)) {
		report(operand, "could not be replaced: left as it was");
		return kExitIo;
	}
	// The target is noted after the replacement because its identity after finish_replacement may
	// differ from that of the input.
	note_written(replacement.target);
	return 0;
}

// The file name of a path: what follows its last '/' (or '\' on Windows).
const char *file_name_of(const char *path)
{
	// The name starts as the whole path. For example, "subs/ep1.srt" gives "ep1.srt", while
	// "subs/" gives an empty name, which run_into_folder refuses.
	const char *name = path;
	for (const char *p = path; *p != '\0'; p++) {
#if defined(_WIN32)
		if (*p == '\\' || *p == ':')
			name = p + 1;
#endif
		if (*p == '/')
			name = p + 1;
	}
	return name;
}

int run_into_folder(const char *operand, const OptionsCall *options)
{
	char path[kMaxPathSize];
	const char *name = file_name_of(operand);
	std::size_t folder = std::strlen(options->output_dir);
	// The path is built as folder, '/', name and NUL, which must all fit. For example, "out" and
	// "ep1.srt" need 3 + 1 + 7 + 1 bytes.
	if (*name == '\0' || folder + 1 + std::strlen(name) >= sizeof path) {
		report(operand, "no file name to write under in the output folder");
		return kExitOutput;
	}
	std::memcpy(path, options->output_dir, folder);
	path[folder] = '/';
	std::strcpy(path + folder + 1, name);
	Identity existing;
	// Collisions are checked only when the target already exists; a missing target cannot be an
	// input or an earlier output.
	if (identify_path(path, &existing.volume, &existing.index)) {
		// Every input of the run was gathered before the first file ran, so even an input not yet
		// processed is protected.
		if (is_among(met.inputs, met.input_count, existing)) {
			report(path, "would overwrite an input: refused");
			return kExitOutput;
		}
		if (is_among(met.written, met.written_count, existing)) {
			report(path, "already written in this run: refused");
			return kExitOutput;
		}
	}
	int status = run_one(operand, options->dry_run ? nullptr : path, options);
	// Only real, successful writes are noted, so a failed or dry run leaves the written list as it
	// was.
	if (status == 0 && !options->dry_run)
		note_written(path);
	return status;
}

int run_many(int argc, char *argv[], const OptionsCall *options)
{
	// The count is checked before the inputs table, which holds kMaxFiles entries, is filled.
	if (options->operands > kMaxFiles)
		return usage_error(nullptr, "too many files for one run: at most 32768");
	if (options->output_dir != nullptr && !is_directory(options->output_dir)) {
		report(options->output_dir, "no such folder");
		return kExitOutput;
	}
	int at = 0;
	bool ended = false;
	const char *operand;
	met.input_count = 0;
	met.written_count = 0;
	// This first pass runs only for --output-dir. Operands that cannot be identified are left out
	// here and fail later when opened.
	while (options->output_dir != nullptr && next_operand(argc, argv, &at, &ended, &operand)) {
		Identity identity;
		if (identify_path(operand, &identity.volume, &identity.index))
			met.inputs[met.input_count++] = identity;
	}
	int status = 0;
	at = 0;
	ended = false;
	// In the second pass every operand is run even after a failure, and the status keeps the worst
	// one met.
	while (next_operand(argc, argv, &at, &ended, &operand)) {
		if (options->in_place)
			status = worst(status, run_in_place(operand, options));
		else
			status = worst(status, run_into_folder(operand, options));
	}
	return status;
}

} // namespace

bool read_options_call(int argc, char *argv[], OptionsCall *options)
{
	*options = OptionsCall{};
	if (!read_options(argc, argv, options))
		return false;
	// With --help or --version, the job and operands are not checked, so "srtretime --help" needs
	// nothing else.
	if (options->help || options->version)
		return true;
	// Job errors are reported before operand errors, and only the first error found is reported.
	return read_job(options) && check_operands(options, argc, argv);
}

int run_options_call(int argc, char *argv[])
{
	OptionsCall options;
	if (!read_options_call(argc, argv, &options))
		return kExitUsage;
	if (options.help)
		return write_standard_output(kHelp, sizeof kHelp - 1) ? 0 : kExitIo;
	if (options.version) {
		static constexpr char kVersion[] = "srtretime " SRTRETIME_VERSION "\n";
		return write_standard_output(kVersion, sizeof kVersion - 1) ? 0 : kExitIo;
	}
	if (options.in_place || options.output_dir != nullptr)
		return run_many(argc, argv, &options);
	int at = 0;
	bool ended = false;
	const char *input;
	const char *output = nullptr;
	// check_operands has ensured at least one operand in this form, so this first call always
	// finds INPUT.
	next_operand(argc, argv, &at, &ended, &input);
	// When there is no second operand, which happens only in a dry run, output stays null and
	// nothing is written.
	if (!next_operand(argc, argv, &at, &ended, &output))
		output = nullptr;
	return run_one(input, output, &options);
}
