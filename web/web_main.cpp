// The page's entry point: the options form's run for one file, called from the worker, with what happened read back through accessors.
//
// The worker asks for room for the arguments, writes the page's choices
// there as an options-form command line would give them ("--from",
// "23.976", "--to", "25", "--line-ends", "keep"), calls srtretime_retime,
// and reads what the run did through the accessors below; the file's
// bytes move through the host's read and write (file_browser.cpp). Every
// rule is the tool's own: the options are read by the tool's parser, and
// a refusal is the tool's own message.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "file_interface.h"
#include "messages.h"
#include "options_call.h"
#include "options_run.h"

extern "C" void srtretime_clear_messages();

namespace {

// A WebAssembly page of memory.
constexpr std::size_t kPageBytes = 65536;
// The arguments the page gives: its choices, and the two file operands.
constexpr int kMaxArguments = 16;

// The argument texts as typed, each with its NUL, in memory taken from
// the host for them: a command line gives the tool arguments of any
// length, and so does the page. The room only grows.
char *argument_texts = nullptr;
std::size_t argument_room = 0;

FileOutcome outcome;
OptionsCall call;
char last_change[96];
char slope[64];
char unchanged_reason[160];

} // namespace

extern "C" {

// Room for `size` bytes of argument texts, each followed by its NUL. Null
// when the host has no more memory to give.
[[gnu::used]] char *srtretime_arguments(std::size_t size)
{
	if (size > argument_room) {
		std::size_t pages = (size + kPageBytes - 1) / kPageBytes;
		auto old_pages = __builtin_wasm_memory_grow(0, pages);
		if (old_pages == static_cast<decltype(old_pages)>(-1))
			return nullptr;
		argument_texts = reinterpret_cast<char *>(static_cast<std::uintptr_t>(old_pages) * kPageBytes);
		argument_room = pages * kPageBytes;
	}
	return argument_texts;
}

// Retimes the host's input into its output as `srtretime ARGUMENTS input
// output` would, the `count` argument texts lying one after another in
// the room above. Returns the exit status: 0, 255 for choices the tool
// refuses (its message in srtretime_messages), 252 for a failed read or
// write.
[[gnu::used]] int srtretime_retime(int count)
{
	srtretime_clear_messages();
	outcome = FileOutcome{};
	last_change[0] = '\0';
	slope[0] = '\0';
	unchanged_reason[0] = '\0';
	char program[] = "srtretime";
	char input[] = "input";
	char output[] = "output";
	char *argv[kMaxArguments + 4] = {program};
	if (count < 0 || count > kMaxArguments)
		return 255;
	char *text = argument_texts;
	for (int i = 0; i < count; i++) {
		argv[1 + i] = text;
		text += std::strlen(text) + 1;
	}
	argv[1 + count] = input;
	argv[2 + count] = output;
	if (!read_options_call(count + 3, argv, &call) || call.help || call.version)
		return 255;
	File input_file;
	File output_file;
	open_input_file(input, &input_file);
	open_output_file(output, &input_file, &output_file);
	retime_file(&input_file, &output_file, &call.settings.stamps, call.settings.line_ends,
		    call.settings.format_given ? &call.settings.format : nullptr, &outcome);
	if (outcome.report.last.before[0] != '\0')
		describe_last_stamp(&outcome.report.last, &call.settings.stamps, last_change, sizeof last_change);
	if (outcome.report.left_unchanged > 0)
		describe_unchanged(outcome_format_name(&outcome), &outcome.report, unchanged_reason, sizeof unchanged_reason);
	if (call.settings.stamps.map) {
		const char *named = describe_map_slope(&call.settings.stamps, slope, sizeof slope);
		if (named == nullptr)
			slope[0] = '\0';
		else if (named != slope && std::strlen(named) < sizeof slope)
			std::strcpy(slope, named);
	}
	return outcome.read_failed || outcome.write_failed ? 252 : 0;
}

// What the last run did.
[[gnu::used]] double srtretime_timing_lines()
{
	return static_cast<double>(outcome.report.timing_lines);
}

[[gnu::used]] double srtretime_left_unchanged()
{
	return static_cast<double>(outcome.report.left_unchanged);
}

// The line number of the first timing line left unchanged; 0 for none.
[[gnu::used]] double srtretime_first_unchanged_line()
{
	return static_cast<double>(outcome.report.first_unchanged_line);
}

// Why that line was left unchanged, as the tool says it; empty for none.
[[gnu::used]] const char *srtretime_unchanged_reason()
{
	return unchanged_reason;
}

// The target rate as the tool read it (0 when the job has none), for the
// result's name.
[[gnu::used]] double srtretime_target_rate()
{
	return call.settings.stamps.convert_rates ? call.settings.stamps.target_rate : 0.0;
}

// The first timing line's first stamp and the last one's second, as read
// and as written (the same when their line was left as it was); each a
// NUL-terminated text, empty when there was no timing line.
[[gnu::used]] const char *srtretime_first_before()
{
	return outcome.report.first.before;
}

[[gnu::used]] const char *srtretime_first_after()
{
	return outcome.report.first.after;
}

[[gnu::used]] const char *srtretime_last_before()
{
	return outcome.report.last.before;
}

[[gnu::used]] const char *srtretime_last_after()
{
	return outcome.report.last.after;
}

// The last stamp's ratio and offset ("x1.04271, +4:47.438"), and the
// frame-rate pair a two-point sync stands for ("about 25 -> 23.976"),
// each empty when there is none.
[[gnu::used]] const char *srtretime_last_change()
{
	return last_change;
}

[[gnu::used]] const char *srtretime_slope()
{
	return slope;
}

// The format the file was read in: "SubRip", "WebVTT", "ASS", "SSA" or
// "SBV".
[[gnu::used]] const char *srtretime_format()
{
	return outcome_format_name(&outcome);
}

} // extern "C"
