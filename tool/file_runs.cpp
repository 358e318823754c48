// The options form's files: INPUT into OUTPUT, each INPUT replaced in place, or each into a folder; each run and reported.
#include "file_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert.h"
#include "file_interface.h"
#include "messages.h"

using namespace srtretime;

namespace {

constexpr char kCannotRead[] = "cannot be opened for reading (missing, a folder, or no access)";
constexpr char kCannotWrite[] = "cannot be written (no access, read-only, or the input itself)";

// How an operand is opened: '-' is a standard stream. (Messages name it
// as it was given, '-' too.)
const char *path_of(const char *operand, bool output)
{
	if (std::strcmp(operand, "-") != 0)
		return operand;
	return output ? "/dev/stdout" : "/dev/stdin";
}

// Reports one file's failure as the run would meet it; returns `status`.
int fail(const char *name, const char *reason, int status, const FileRunSettings *options)
{
	report_run_failure(name, reason, nullptr, nullptr, options->dry_run);
	return status;
}

// A run's end in words: the failure, with the name of what failed, or
// what the pass found. Returns `status`.
int report_run(int status, const srtretime_findings *found, const char *input_name, const char *output_name,
	       const FileRunSettings *options)
{
	switch (status) {
	case SRTRETIME_DONE:
		report_file(input_name, found, &options->job, options->verbose || options->dry_run);
		return status;
	case SRTRETIME_INPUT:
		return fail(input_name, kCannotRead, status, options);
	case SRTRETIME_OUTPUT:
		return fail(output_name, kCannotWrite, status, options);
	default:
		return fail(found->failed == SRTRETIME_FAILED_READ ? input_name : output_name,
			    found->failed == SRTRETIME_FAILED_READ ? "read failed" : "write failed", status, options);
	}
}

// Runs the open input into `output` (null: a dry run) and reports it.
int retime_and_report(const File *input, const File *output, const char *input_name, const char *output_name,
		      const FileRunSettings *options)
{
	srtretime_findings found{};
	found.size = sizeof found;
	int status = convert_open_files(input, output, &options->job, &found);
	return report_run(status, &found, input_name, output_name, options);
}

} // namespace

int run_one_file(const char *input_name, const char *output_name, const FileRunSettings *options)
{
	// A dry run refuses the output the real run would refuse.
	srtretime_findings found{};
	found.size = sizeof found;
	const char *output = output_name == nullptr ? nullptr : path_of(output_name, true);
	int status = convert_paths(path_of(input_name, false), output, options->dry_run, &options->job, &found);
	return report_run(status, &found, input_name, output_name, options);
}

namespace {

// The files a run of many has met, by identity: each input as it was,
// each file written; and the operands themselves. Bounded, as everything
// here: a run takes at most kMaxFiles inputs (xargs splits longer lists).
constexpr int kMaxFiles = 32768;

struct Met {
	FileId inputs[kMaxFiles];
	int input_count;
	FileId written[2 * kMaxFiles];
	int written_count;
	const char *operands[kMaxFiles];
	int operand_count;
};

Met met;

bool is_among(const FileId *list, int count, FileId id)
{
	for (int i = 0; i < count; i++) {
		if (list[i] == id)
			return true;
	}
	return false;
}

void note_written(FileId id)
{
	if (met.written_count < 2 * kMaxFiles)
		met.written[met.written_count++] = id;
}

// Each refusal of a replacement: its status and its words.
struct RefusalWords {
	Refusal refusal;
	int status;
	const char *reason;
};

constexpr RefusalWords kRefusals[] = {
	{Refusal::kCannotOpen, SRTRETIME_INPUT, kCannotRead},
	{Refusal::kNotRegular, SRTRETIME_INPUT, "not a regular file: cannot be replaced in place"},
	{Refusal::kLinkNotFollowed, SRTRETIME_INPUT,
	 "a link in a shared folder, neither yours nor the folder owner's: not followed"},
	{Refusal::kNoNewFile, SRTRETIME_OUTPUT, "no new file can be created beside it (a read-only folder?)"},
	{Refusal::kNotWritable, SRTRETIME_OUTPUT, "cannot be written (a folder, no access, or read-only)"},
	{Refusal::kOwner, SRTRETIME_OUTPUT, "cannot keep its owner: left as it was"},
	{Refusal::kAttribute, SRTRETIME_OUTPUT, "cannot keep its attribute "},
	{Refusal::kChanged, SRTRETIME_OUTPUT, "changed while it was being converted: left as it was"},
	{Refusal::kFailed, SRTRETIME_IO, "could not be replaced: left as it was"},
};

int report_refusal(const char *name, Refusal refusal, const Replacement *replacement, const FileRunSettings *options)
{
	for (const RefusalWords &words : kRefusals) {
		if (words.refusal != refusal)
			continue;
		if (refusal == Refusal::kAttribute)
			report_run_failure(name, words.reason, replacement->attribute, ": left as it was", options->dry_run);
		else
			report_run_failure(name, words.reason, nullptr, nullptr, options->dry_run);
		return words.status;
	}
	return SRTRETIME_IO;
}

// Writes the result of `input` in place of the replacement's name (in
// place: the input itself), or on a dry run checks what can be checked
// and reads; reports either.
int replace_with_result(Replacement *replacement, const File *input, const char *input_name, const char *output_name,
			const FileRunSettings *options)
{
	Refusal refusal = check_replacement(replacement);
	if (refusal == Refusal::kNone && !options->dry_run)
		refusal = begin_replacement(replacement);
	if (refusal != Refusal::kNone)
		return report_refusal(output_name, refusal, replacement, options);
	if (options->dry_run)
		return retime_and_report(input, nullptr, input_name, output_name, options);
	int status = retime_and_report(input, &replacement->file, input_name, output_name, options);
	if (status != 0)
		return status;
	FileId written;
	const char *backup = replacement->path != nullptr ? options->backup : nullptr;
	refusal = finish_replacement(replacement, backup, &written);
	if (refusal != Refusal::kNone)
		return report_refusal(output_name, refusal, replacement, options);
	if (replacement->label_not_kept && options->verbose)
		report_run_failure(output_name, "has its folder's security label: its own could not be kept", nullptr,
				   nullptr, false);
	note_written(written);
	return 0;
}

} // namespace

int run_in_place_file(const char *operand, const FileRunSettings *options)
{
	Replacement replacement;
	Refusal refusal = open_in_place(operand, &replacement);
	int status;
	FileId input{replacement.input.volume, replacement.input.index};
	if (refusal != Refusal::kNone) {
		status = report_refusal(operand, refusal, &replacement, options);
	} else if (is_among(met.written, met.written_count, input)) {
		status = fail(operand, "the same file as an earlier input: not converted twice", SRTRETIME_OUTPUT, options);
	} else {
		note_written(input);
		status = replace_with_result(&replacement, &replacement.input, operand, operand, options);
	}
	end_replacement(&replacement);
	return status;
}

namespace {

bool is_separator(char c)
{
#if defined(_WIN32)
	if (c == '\\' || c == ':')
		return true;
#endif
	return c == '/';
}

// The file name of a path: what follows its last '/' (or '\' on Windows).
const char *file_name_of(const char *path)
{
	const char *name = path;
	for (const char *p = path; *p != '\0'; p++) {
		if (is_separator(*p))
			name = p + 1;
	}
	return name;
}

// Writes `operand`'s result over `replacement`'s name, unless that name
// is, or leads to, an input or a file this run has written.
int run_into(Replacement *replacement, const char *operand, const char *path, const FileRunSettings *options)
{
	FileId existing;
	if (identify_replaced(replacement, &existing)) {
		if (is_among(met.inputs, met.input_count, existing))
			return fail(path, "would overwrite an input: refused", SRTRETIME_OUTPUT, options);
		if (is_among(met.written, met.written_count, existing))
			return fail(path, "already written in this run: refused", SRTRETIME_OUTPUT, options);
	}
	File input;
	if (!open_input_file(path_of(operand, false), &input))
		return fail(operand, kCannotRead, SRTRETIME_INPUT, options);
	int status = replace_with_result(replacement, &input, operand, path, options);
	file_close(&input);
	return status;
}

} // namespace

int run_into_folder_file(const char *operand, const FileRunSettings *options)
{
	char path[kMaxPathSize];
	const char *name = file_name_of(operand);
	std::size_t folder = std::strlen(options->output_dir);
	if (*name == '\0' || folder + 1 + std::strlen(name) >= sizeof path)
		return fail(operand, "no file name to write under in the output folder", SRTRETIME_OUTPUT, options);
	std::memcpy(path, options->output_dir, folder);
	// "synced/" and "synced" name the same folder: one separator between,
	// the one the folder ends in if it ends in one.
	if (folder == 0 || !is_separator(path[folder - 1]))
		path[folder++] = '/';
	std::strcpy(path + folder, name);
	Replacement replacement;
	Refusal refusal = open_in_folder(options->output_dir, name, path, &replacement);
	int status = refusal != Refusal::kNone ? report_refusal(path, refusal, &replacement, options)
					       : run_into(&replacement, operand, path, options);
	end_replacement(&replacement);
	return status;
}

int begin_file_runs(const FileRunSettings *options, int inputs)
{
	met.input_count = 0;
	met.written_count = 0;
	met.operand_count = 0;
	if (inputs > kMaxFiles)
		return report_usage_error(nullptr, "too many files for one run: at most 32768");
	if (options->output_dir != nullptr && !is_directory(options->output_dir))
		return fail(options->output_dir, "no such folder", SRTRETIME_OUTPUT, options);
	return 0;
}

void note_input(const char *operand, const FileRunSettings *options)
{
	if (met.operand_count < kMaxFiles)
		met.operands[met.operand_count++] = operand;
	FileId id;
	if (options->output_dir != nullptr && met.input_count < kMaxFiles &&
	    identify_path(operand, &id.volume, &id.index))
		met.inputs[met.input_count++] = id;
}

namespace {

// What the backup check knows of all the inputs: every name given and
// every file they lead to, sorted; and for each path that leads to no
// file, its folder and its name's key (a backup made under that name
// would turn up as the input when its turn came).
struct Missing {
	FileId folder;
	std::uint64_t key;
};

struct InputNames {
	FileId found[2 * kMaxFiles];
	int found_count;
	Missing missing[kMaxFiles];
	int missing_count;
};

InputNames input_names;

bool precedes(FileId a, FileId b)
{
	return a.volume < b.volume || (a.volume == b.volume && a.index < b.index);
}

void gather_input_names(const char *suffix)
{
	input_names.found_count = 0;
	input_names.missing_count = 0;
	BackupPlace place;
	for (int i = 0; i < met.operand_count; i++) {
		locate_backup(met.operands[i], suffix, &place);
		if (place.found) {
			input_names.found[input_names.found_count++] = place.entry;
			input_names.found[input_names.found_count++] = place.file;
		} else if (place.folder_found) {
			input_names.missing[input_names.missing_count++] = {place.folder, place.missing_key};
		}
	}
	std::sort(input_names.found, input_names.found + input_names.found_count, precedes);
}

// Whether the backup of a located input would stand where an input is.
bool is_an_input(const BackupPlace *place)
{
	if (place->backup_exists &&
	    std::binary_search(input_names.found, input_names.found + input_names.found_count, place->backup, precedes))
		return true;
	for (int i = 0; i < input_names.missing_count; i++) {
		if (input_names.missing[i].folder == place->folder && input_names.missing[i].key == place->backup_key)
			return true;
	}
	return false;
}

} // namespace

int check_backup_names(const FileRunSettings *options)
{
	if (options->backup == nullptr)
		return 0;
	gather_input_names(options->backup);
	BackupPlace place;
	for (int i = 0; i < met.operand_count; i++) {
		const char *operand = met.operands[i];
		locate_backup(operand, options->backup, &place);
		if (!place.found)
			continue; // refused when its turn comes
		if (!place.fits)
			return report_run_usage_error(operand, "its backup name ", place.backup_shown,
						      " is longer than its folder allows", options->dry_run);
		if (is_an_input(&place))
			return report_run_usage_error(operand, "its backup name ", place.backup_shown, " is also an input",
						      options->dry_run);
	}
	return 0;
}
