// The options form: reads the options and operands, checks them against each other, and hands each file to its run.
#include "options_call.h"

#include <cstdint>
#include <cstring>

#include "file_interface.h"
#include "file_runs.h"
#include "messages.h"

using srtretime::write_standard_error;
using srtretime::write_standard_output;

#ifndef SRTRETIME_VERSION
// A build can define the version; without it, --version prints "srtretime unknown".
#define SRTRETIME_VERSION "unknown"
#endif

namespace {

// The usage lines, which a call with no arguments prints too.
constexpr char kUsage[] =
	"Usage: srtretime INPUT SOURCE_FPS TARGET_FPS OUTPUT\n"
	"  or:  srtretime [OPTIONS] INPUT OUTPUT\n"
	"  or:  srtretime [OPTIONS] --in-place INPUT...\n"
	"  or:  srtretime [OPTIONS] --output-dir DIR INPUT...\n";

// Printed after kUsage on standard output for -h or --help. The call exits 0, or SRTRETIME_IO when
// either write fails.
constexpr char kHelp[] =
	"Retime the stamps of subtitle files (SubRip, WebVTT, ASS/SSA, SBV) and keep\n"
	"every other byte; the first form writes each LF as CR LF.\n"
	"\n"
	"The first form converts SubRip for another frame rate, as it always has,\n"
	"and reports only through its exit status. The others do one of these jobs:\n"
	"  --from RATE --to RATE  convert each stamp t to t x FROM / TO\n"
	"  --shift DURATION       add DURATION (such as -2.5, +1:02 or 0:00:01,250)\n"
	"                         after any conversion\n"
	"  --map OLD=NEW          given twice: move two stamps to their right times\n"
	"                         and every other along the same line; OLD and NEW\n"
	"                         are times such as 00:01:02,000, 1:02.5 or 62\n"
	"Under --from/--to and --map the times of ASS override tags (karaoke, \\t,\n"
	"\\move, \\fad, \\fade) are scaled too.\n"
	"Options:\n"
	"  --format auto|srt|vtt|ass|sbv  the subtitle format; auto (the default)\n"
	"                         tells SubRip, WebVTT, ASS/SSA and SBV apart by content\n"
	"  --line-ends keep|crlf|lf  keep line ends (the default) or rewrite them\n"
	"  --in-place             replace each INPUT whole, and only if it is unchanged\n"
	"                         since it was read\n"
	"  --backup SUFFIX        with --in-place: keep each original as INPUT followed\n"
	"                         by SUFFIX, beside the file a link leads to\n"
	"  --output-dir DIR       write each result to DIR under its input's name\n"
	"  -n, --dry-run          read, check and report as the real run would; write\n"
	"                         nothing\n"
	"  -v, --verbose          one line per file on what was done\n"
	"  -h, --help             show this help\n"
	"      --version          show the version\n"
	"'-' is standard input or output. A RATE may be a fraction (24000/1001) or\n"
	"use a decimal comma. Exit status: 0 done, 255 usage, 254 an input failed,\n"
	"253 an output failed, 252 a read or write failed.\n";

// Whether a long option takes a value, either after '=' or in the next argument, or stands alone.
enum class Kind { kFlag, kValue };

// One long option's spelling and kind. The short flags -n, -v and -h are not listed here;
// read_options reads them letter by letter.
struct OptionName {
	const char *name;
	Kind kind;
};

// read_options matches names against this table, and next_operand uses it to skip a value option's
// separate value. A name must match in full length, so "--fro" or "--formats" is an unknown
// option, never an abbreviation.
constexpr OptionName kLongOptions[] = {
	{"--from", Kind::kValue},       {"--to", Kind::kValue},        {"--shift", Kind::kValue},
	{"--map", Kind::kValue},        {"--line-ends", Kind::kValue}, {"--backup", Kind::kValue},
	{"--output-dir", Kind::kValue}, {"--format", Kind::kValue},    {"--in-place", Kind::kFlag},
	{"--dry-run", Kind::kFlag},     {"--verbose", Kind::kFlag},    {"--help", Kind::kFlag},
	{"--version", Kind::kFlag},
};

// Stores a value option; false (reported) when it was given before.
bool store_value(const char *name, const char *value, OptionsCall *options)
{
	// Every value field starts null, because read_options_call resets the whole OptionsCall, so a
	// non-null slot means the option was given before.
	const char **slot = nullptr;
	// --map gathers its points in order. A third one is refused before it is stored, so maps[0]
	// and maps[1] are never overrun.
	if (std::strcmp(name, "--map") == 0) {
		if (options->map_count == 2)
			return report_usage_error(name, "given more than twice"), false;
		options->maps[options->map_count++] = value;
		return true;
	}
	// The last else takes --output-dir, the only value option left. store_value only ever gets
	// names from kLongOptions.
	if (std::strcmp(name, "--from") == 0)
		slot = &options->from;
	else if (std::strcmp(name, "--to") == 0)
		slot = &options->to;
	else if (std::strcmp(name, "--shift") == 0)
		slot = &options->shift;
	else if (std::strcmp(name, "--line-ends") == 0)
		slot = &options->line_ends_text;
	else if (std::strcmp(name, "--backup") == 0)
		slot = &options->settings.backup;
	else if (std::strcmp(name, "--format") == 0)
		slot = &options->format_text;
	else
		slot = &options->settings.output_dir;
	// A repeated option is refused rather than the last one winning: "--shift 1 --shift 2" is a
	// usage error.
	if (*slot != nullptr)
		return report_usage_error(name, "given twice"), false;
	*slot = value;
	return true;
}

// Called with a long name from the table or a two-character short name. The last else is
// --version, the only flag left.
void store_flag(const char *name, OptionsCall *options)
{
	if (std::strcmp(name, "--in-place") == 0)
		options->in_place = true;
	else if (std::strcmp(name, "--dry-run") == 0 || std::strcmp(name, "-n") == 0)
		options->settings.dry_run = true;
	else if (std::strcmp(name, "--verbose") == 0 || std::strcmp(name, "-v") == 0)
		options->settings.verbose = true;
	else if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0)
		options->help = true;
	else
		options->version = true;
}

// "-" alone is an operand, the standard stream, and after "--" every argument is one. "-x" is an
// option; "x" and "-" are operands.
bool is_operand(const char *argument, bool options_ended)
{
	return options_ended || argument[0] != '-' || argument[1] == '\0';
}

// Reads the options of argv; counts the operands. Returns false, having
// reported it, at the first that is wrong.
bool read_options(int argc, char *argv[], OptionsCall *options)
{
	// Set by "--". Every later argument, "-v" too, counts as an operand.
	bool ended = false;
	for (int i = 1; i < argc; i++) {
		char *argument = argv[i];
		if (is_operand(argument, ended)) {
			// Operands are only counted here. next_operand walks them again later and must keep
			// the same rules, skipping values the same way.
			options->operands++;
			continue;
		}
		if (std::strcmp(argument, "--") == 0) {
			ended = true;
			continue;
		}
		// Each letter is a flag: "-nv" sets dry_run and verbose. "-nx" sets dry_run, then reports
		// "-x" as unknown. No short option takes a value.
		if (argument[1] != '-') {
			// -n, -v and -h, alone or together ("-nv").
			for (const char *flag = argument + 1; *flag != '\0'; flag++) {
				char name[3] = {'-', *flag, '\0'};
				if (*flag != 'n' && *flag != 'v' && *flag != 'h')
					return report_usage_error(name, "unknown option"), false;
				store_flag(name, options);
			}
			continue;
		}
		// The name ends at the first '=', so "--map=1=2" has a name length of 5 ("--map") and the
		// value "1=2".
		char *equals = std::strchr(argument, '=');
		std::size_t name_length = equals != nullptr ? static_cast<std::size_t>(equals - argument) : std::strlen(argument);
		const OptionName *known = nullptr;
		for (const OptionName &option : kLongOptions) {
			if (std::strlen(option.name) == name_length && std::strncmp(option.name, argument, name_length) == 0)
				known = &option;
		}
		// The '=' is overwritten in argv, so that the message names only the option and not its
		// value.
		if (known == nullptr) {
			if (equals != nullptr)
				*equals = '\0';
			return report_usage_error(argument, "unknown option"), false;
		}
		// A flag given a value, such as "--verbose=1", is refused.
		if (known->kind == Kind::kFlag) {
			if (equals != nullptr)
				return report_usage_error(known->name, "takes no value"), false;
			store_flag(known->name, options);
			continue;
		}
		// A value after '=' may be empty ("--shift=" gives ""). Otherwise the next argument is
		// taken even if it starts with '-', so "--shift -2.5" works. Advancing i keeps the value
		// from being counted as an operand.
		const char *value = equals != nullptr ? equals + 1 : nullptr;
		if (value == nullptr) {
			if (i + 1 >= argc)
				return report_usage_error(known->name, "needs a value"), false;
			value = argv[++i];
		}
		if (!store_value(known->name, value, options))
			return false;
	}
	// The options are only stored as text here; read_job parses them.
	return true;
}

// Reads one option's value with a reader of the library's; false
// (reported in the option's name) when the reader refuses it.
template <typename Reader>
bool read_option(const char *name, Reader reader)
{
	// The reader returns one of the library's problem codes. option_reason turns it into words,
	// and the message names the option rather than the value.
	int problem = reader();
	if (problem != SRTRETIME_OPTIONS_FINE)
		return report_usage_error(name, option_reason(problem)), false;
	return true;
}

bool read_rates(const OptionsCall *options, srtretime_options *job)
{
	// A bad rate ends the whole call, so setting the flag before parsing leaves nothing half-read
	// in use.
	job->rates = 1;
	return read_option("--from", [&] { return srtretime_read_rate(options->from, &job->source_rate); }) &&
	       read_option("--to", [&] { return srtretime_read_rate(options->to, &job->target_rate); });
}

bool read_map(const OptionsCall *options, srtretime_options *job)
{
	// Exactly two points are needed. One point is refused here; a third was already refused in
	// store_value.
	if (options->map_count != 2)
		return report_usage_error("--map", "needs two points: give it twice"), false;
	job->map = 1;
	// Both points are read first, because srtretime_check_options judges them together: the same
	// old times, the same new times, or points that run backwards.
	if (!read_option("--map", [&] { return srtretime_read_map(options->maps[0], &job->map_old1_ms, &job->map_new1_ms); }) ||
	    !read_option("--map", [&] { return srtretime_read_map(options->maps[1], &job->map_old2_ms, &job->map_new2_ms); }))
		return false;
	// The two points must make a line that runs forward.
	return read_option("--map", [&] { return srtretime_check_options(job); });
}

// Turns the option texts into the job; false (reported) when they do not
// make one.
bool read_job(OptionsCall *options)
{
	// The job starts from the library's defaults. Only the options given overwrite them, in the
	// order below.
	srtretime_options *job = &options->settings.job;
	srtretime_options_init(job);
	// --map excludes the other jobs, but --shift may join --from/--to; the help says it applies
	// after the conversion.
	if (options->map_count > 0 && (options->from != nullptr || options->to != nullptr || options->shift != nullptr))
		return report_usage_error("--map", "cannot be combined with --from, --to or --shift"), false;
	// Exactly one of the pair is refused, named by the one given: "--from 25" alone reports
	// --from.
	if ((options->from == nullptr) != (options->to == nullptr))
		return report_usage_error(options->from != nullptr ? "--from" : "--to", "needs --from and --to together"), false;
	if (options->from != nullptr && !read_rates(options, job))
		return false;
	if (options->shift != nullptr) {
		job->shift = 1;
		if (!read_option("--shift", [&] { return srtretime_read_duration(options->shift, 1, &job->shift_ms); }))
			return false;
	}
	if (options->map_count > 0 && !read_map(options, job))
		return false;
	if (options->format_text != nullptr &&
	    !read_option("--format", [&] { return srtretime_read_format(options->format_text, &job->format); }))
		return false;
	return options->line_ends_text == nullptr ||
	       read_option("--line-ends", [&] { return srtretime_read_line_ends(options->line_ends_text, &job->line_ends); });
}

// The operands in order: call with *at = 0 first; false after the last.
bool next_operand(int argc, char *argv[], int *at, bool *ended, const char **operand)
{
	// *at is incremented before use, so starting from 0 skips argv[0]. The walk goes on from *at
	// and *ended, and resetting both starts it over.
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
			for (const OptionName &option : kLongOptions) {
				if (option.kind == Kind::kValue && std::strcmp(option.name, argument) == 0)
					++*at;
			}
		}
	}
	return false;
}

// A backup lies beside its file, under its name and the suffix: so the
// suffix is part of one name. False (reported) when it is not.
bool check_backup_suffix(const char *suffix)
{
	// An empty suffix would make each backup's name the name of its input.
	if (*suffix == '\0')
		return report_usage_error("--backup", "the suffix is empty"), false;
	for (const char *p = suffix; *p != '\0'; p++) {
#if defined(_WIN32)
		// On Windows '\\' and ':' also split a path, so a suffix holding them could place the
		// backup elsewhere.
		if (*p == '\\' || *p == ':')
			return report_usage_error("--backup", "the suffix holds a '\\' or ':': a backup lies beside its file"),
			       false;
#endif
		if (*p == '/')
			return report_usage_error("--backup", "the suffix holds a '/': a backup lies beside its file"), false;
	}
	return true;
}

// Checks the operands against the way of writing.
bool check_operands(const OptionsCall *options, int argc, char *argv[])
{
	// The --backup checks come first, so a wrong suffix without --in-place reports the missing
	// --in-place.
	if (options->settings.backup != nullptr && !options->in_place)
		return report_usage_error("--backup", "only with --in-place"), false;
	if (options->settings.backup != nullptr && !check_backup_suffix(options->settings.backup))
		return false;
	if (options->in_place && options->settings.output_dir != nullptr)
		return report_usage_error("--in-place", "cannot be combined with --output-dir"), false;
	// In-place and folder runs take any number of inputs; otherwise the form is INPUT OUTPUT.
	bool many = options->in_place || options->settings.output_dir != nullptr;
	if (options->operands == 0)
		return report_usage_error(nullptr, many ? "missing INPUT" : "missing INPUT and OUTPUT"), false;
	// A dry run writes nothing, so a single INPUT is enough; run_one_file then gets a null output.
	if (!many && options->operands == 1 && !options->settings.dry_run)
		return report_usage_error(nullptr, "missing OUTPUT"), false;
	if (!many && options->operands > 2)
		return report_usage_error(nullptr, "too many operands: give INPUT and OUTPUT, or use --in-place or --output-dir"),
		       false;
	int at = 0;
	bool ended = false;
	const char *operand;
	// '-' is refused anywhere among the many inputs, as in "--in-place a.srt -".
	while (many && next_operand(argc, argv, &at, &ended, &operand)) {
		if (std::strcmp(operand, "-") == 0)
			return report_usage_error(nullptr, options->in_place ? "'-' cannot be replaced in place"
								     : "'-' has no name to write under"),
			       false;
	}
	return true;
}

// Whether an operand reads as a rate, as the classic call reads its rates.
bool reads_as_rate(const char *text)
{
	double rate;
	return srtretime_read_rate(text, &rate) == SRTRETIME_OPTIONS_FINE;
}

// The usage error of a command line with no job. Four operands whose
// second and third read as rates are most likely the classic call with an
// option added (-v): say how to write those rates as options.
bool report_no_job(int argc, char *argv[], const OptionsCall *options)
{
	// For example "srtretime -v in.srt 23.976 25 out.srt" has four operands, and the middle two
	// read as rates. The message suggests "--from 23.976 --to 25".
	if (options->operands == 4) {
		// The operands were counted as four, so the walk fills all four slots.
		const char *operands[4] = {};
		int at = 0;
		bool ended = false;
		for (const char *&operand : operands)
			next_operand(argc, argv, &at, &ended, &operand);
		if (reads_as_rate(operands[1]) && reads_as_rate(operands[2]))
			return report_rates_without_job(operands[1], operands[2]), false;
	}
	return report_usage_error(nullptr, "nothing to do: give --from and --to, --shift, or --map twice"), false;
}

// Runs each operand in place or into the folder; the status is the
// largest met (255 > 254 > 253 > 252 > 0).
int run_many(int argc, char *argv[], const OptionsCall *options)
{
	// The order matters. begin_file_runs checks the count and the folder and forgets any earlier
	// run. Every input is then noted before any is run, so that no result overwrites a later
	// input. Backup names are checked against all inputs, and only then is each file run.
	const FileRunSettings *settings = &options->settings;
	int status = begin_file_runs(settings, options->operands);
	if (status != 0)
		return status;
	int at = 0;
	bool ended = false;
	const char *operand;
	while (next_operand(argc, argv, &at, &ended, &operand))
		note_input(operand, settings);
	status = check_backup_names(settings);
	if (status != 0)
		return status;
	at = 0;
	ended = false;
	while (next_operand(argc, argv, &at, &ended, &operand)) {
		int met = options->in_place ? run_in_place_file(operand, settings) : run_into_folder_file(operand, settings);
		// The highest number wins: statuses 0, 253 and 254 give 254, so a failed input outranks a
		// failed output.
		status = met > status ? met : status;
	}
	return status;
}

} // namespace

bool read_options_call(int argc, char *argv[], OptionsCall *options)
{
	*options = OptionsCall{};
	if (!read_options(argc, argv, options))
		return false;
	// Help and version come before any job check, so "--help --map x" still prints the help.
	if (options->help || options->version)
		return true;
	// With no job, report_no_job reports and returns false.
	if (options->from == nullptr && options->to == nullptr && options->shift == nullptr && options->map_count == 0)
		return report_no_job(argc, argv, options);
	return read_job(options) && check_operands(options, argc, argv);
}

int run_options_call(int argc, char *argv[])
{
	// With no arguments at all, the usage lines go to standard error and are followed by the Try
	// line; the status is SRTRETIME_USAGE.
	if (argc <= 1) {
		// No arguments at all: how to call it.
		write_standard_error(kUsage, sizeof kUsage - 1);
		return report_usage_error(nullptr, nullptr);
	}
	OptionsCall options;
	// Every refusal has already been reported; only the status is left to return.
	if (!read_options_call(argc, argv, &options))
		return SRTRETIME_USAGE;
	if (options.help)
		return write_standard_output(kUsage, sizeof kUsage - 1) && write_standard_output(kHelp, sizeof kHelp - 1)
			       ? 0
			       : SRTRETIME_IO;
	if (options.version) {
		static constexpr char kVersion[] = "srtretime " SRTRETIME_VERSION "\n";
		return write_standard_output(kVersion, sizeof kVersion - 1) ? 0 : SRTRETIME_IO;
	}
	if (options.in_place || options.settings.output_dir != nullptr)
		return run_many(argc, argv, &options);
	int at = 0;
	bool ended = false;
	const char *input;
	const char *output = nullptr;
	// check_operands ensured at least one operand, so input is set. The output stays null on a dry
	// run given INPUT alone.
	next_operand(argc, argv, &at, &ended, &input);
	if (!next_operand(argc, argv, &at, &ended, &output))
		output = nullptr;
	return run_one_file(input, output, &options.settings);
}
