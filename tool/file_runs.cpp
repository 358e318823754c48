// The options form's files: INPUT into OUTPUT, each INPUT replaced in place, or each into a folder; each run and reported.
#include "file_runs.h"

#include <cstdint>
#include <cstring>

#include "convert.h"
#include "file_interface.h"
#include "messages.h"

using srtretime::File;

namespace {

// How an operand is opened: '-' is a standard stream. (Messages name it
// as it was given, '-' too.)
const char *path_of(const char *operand, bool output)
{
	if (std::strcmp(operand, "-") != 0)
		return operand;
	return output ? "/dev/stdout" : "/dev/stdin";
}

// A run's failure or its report: the names of what failed, or the report.
int report_run(int status, const srtretime_findings *found, const char *input_name, const char *output_name,
	       const FileRunSettings *options)
{
	switch (status) {
	case SRTRETIME_INPUT:
		report_failure(input_name, "cannot be opened for reading (missing, a folder, or no access)");
		break;
	case SRTRETIME_OUTPUT:
		report_failure(output_name, "cannot be written (no access, read-only, or the input itself)");
		break;
	case SRTRETIME_IO:
		if (found->failed == SRTRETIME_FAILED_READ)
			report_failure(input_name, "read failed");
		else
			report_failure(output_name, "write failed");
		break;
	case SRTRETIME_DONE:
		report_file(input_name, found, options->verbose || options->dry_run);
		break;
	default:
		break;
	}
	return status;
}

// Runs the open input into `output` (null: a dry run) and reports it.
int retime_and_report(const File *input, const File *output, const char *input_name, const char *output_name,
		      const FileRunSettings *options)
{
	srtretime_findings found{};
	found.size = sizeof found;
	int status = srtretime::convert_open_files(input, output, &options->job, &found);
	return report_run(status, &found, input_name, output_name, options);
}

} // namespace

int run_one_file(const char *input_name, const char *output_name, const FileRunSettings *options)
{
	srtretime_findings found{};
	found.size = sizeof found;
	const char *output = options->dry_run || output_name == nullptr ? nullptr : path_of(output_name, true);
	int status = srtretime_convert_file(path_of(input_name, false), output, &options->job, &found);
	return report_run(status, &found, input_name, output_name, options);
}

namespace {

// The files a run of many has met, by identity: each input as it was,
// each file written. Bounded, as everything here: a run takes at most
// kMaxFiles inputs (xargs splits longer lists).
constexpr int kMaxFiles = 32768;

struct Identity {
	std::uint64_t volume;
	std::uint64_t index;
};

struct Met {
	Identity inputs[kMaxFiles];
	int input_count;
	Identity written[2 * kMaxFiles];
	int written_count;
};

Met met;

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
	if (met.written_count < 2 * kMaxFiles && srtretime::identify_path(path, &identity.volume, &identity.index))
		met.written[met.written_count++] = identity;
}

} // namespace

int run_in_place_file(const char *operand, const FileRunSettings *options)
{
	File input;
	if (!srtretime::open_input_file(operand, &input)) {
		report_failure(operand, "cannot be opened for reading (missing, a folder, or no access)");
		return SRTRETIME_INPUT;
	}
	if (!input.is_regular) {
		srtretime::file_close(&input);
		report_failure(operand, "not a regular file: cannot be replaced in place");
		return SRTRETIME_INPUT;
	}
	Identity identity{input.volume, input.index};
	if (is_among(met.written, met.written_count, identity)) {
		srtretime::file_close(&input);
		report_failure(operand, "the same file as an earlier input: not converted twice");
		return SRTRETIME_OUTPUT;
	}
	met.written[met.written_count++] = identity;
	if (options->dry_run) {
		int status = retime_and_report(&input, nullptr, operand, nullptr, options);
		srtretime::file_close(&input);
		return status;
	}
	srtretime::Replacement replacement;
	if (!srtretime::begin_replacement(operand, &input, &replacement)) {
		srtretime::file_close(&input);
		report_failure(operand, "no new file can be created beside it (a read-only folder?)");
		return SRTRETIME_OUTPUT;
	}
	int status = retime_and_report(&input, &replacement.file, operand, operand, options);
	srtretime::file_close(&input);
	if (status != 0) {
		srtretime::abandon_replacement(&replacement);
		return status;
	}
	if (!srtretime::finish_replacement(&replacement, options->backup)) {
		report_failure(operand, "could not be replaced: left as it was");
		return SRTRETIME_IO;
	}
	note_written(replacement.target);
	return 0;
}

namespace {

// The file name of a path: what follows its last '/' (or '\' on Windows).
const char *file_name_of(const char *path)
{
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

} // namespace

int run_into_folder_file(const char *operand, const FileRunSettings *options)
{
	char path[srtretime::kMaxPathSize];
	const char *name = file_name_of(operand);
	std::size_t folder = std::strlen(options->output_dir);
	if (*name == '\0' || folder + 1 + std::strlen(name) >= sizeof path) {
		report_failure(operand, "no file name to write under in the output folder");
		return SRTRETIME_OUTPUT;
	}
	std::memcpy(path, options->output_dir, folder);
	// "synced/" and "synced" name the same folder; one slash between.
	if (folder == 0 || path[folder - 1] != '/')
		path[folder++] = '/';
	std::strcpy(path + folder, name);
	Identity existing;
	if (srtretime::identify_path(path, &existing.volume, &existing.index)) {
		if (is_among(met.inputs, met.input_count, existing)) {
			report_failure(path, "would overwrite an input: refused");
			return SRTRETIME_OUTPUT;
		}
		if (is_among(met.written, met.written_count, existing)) {
			report_failure(path, "already written in this run: refused");
			return SRTRETIME_OUTPUT;
		}
	}
	int status = run_one_file(operand, options->dry_run ? nullptr : path, options);
	if (status == 0 && !options->dry_run)
		note_written(path);
	return status;
}

int begin_file_runs(const FileRunSettings *options, int inputs)
{
	met.input_count = 0;
	met.written_count = 0;
	if (inputs > kMaxFiles)
		return report_usage_error(nullptr, "too many files for one run: at most 32768");
	if (options->output_dir != nullptr && !srtretime::is_directory(options->output_dir)) {
		report_failure(options->output_dir, "no such folder");
		return SRTRETIME_OUTPUT;
	}
	return 0;
}

void note_input(const char *operand)
{
	Identity identity;
	if (met.input_count < kMaxFiles && srtretime::identify_path(operand, &identity.volume, &identity.index))
		met.inputs[met.input_count++] = identity;
}
