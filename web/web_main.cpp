// The page's entry point: the run for one file, called from the worker, with what happened in figures.
//
// The worker writes the two rate texts into `srtretime_rates`, calls
// srtretime_convert, and reads the report back; the file's bytes move
// through the host's read and write (file_browser.cpp). Every rule is the
// tool's own: this only hands the run its arguments.
#include <cstddef>
#include <cstring>

#include "run.h"

namespace {

// Two rate texts as typed, each with its NUL. Far more than a rate needs.
constexpr std::size_t kRateTextSize = 256;

struct PageCall {
	char source[kRateTextSize];
	char target[kRateTextSize];
	RunReport report;
};

// The one region the worker and the module share.
PageCall page_call;

} // namespace

extern "C" {

// Where the worker writes the source rate text; the target rate text
// follows kRateTextSize bytes on.
[[gnu::used]] char *srtretime_rates()
{
	return page_call.source;
}

[[gnu::used]] std::size_t srtretime_rate_text_size()
{
	return kRateTextSize;
}

// Whether the rate text at `text` (in the shared region) is one the tool
// would use. Reading changes the text in place (a decimal comma), so the
// worker writes it anew before the conversion.
[[gnu::used]] int srtretime_is_usable_rate(char *text)
{
	return is_usable_rate(read_rate(text)) ? 1 : 0;
}

// Converts the host's input into its output: the exit status of
// `srtretime input SOURCE TARGET output`.
[[gnu::used]] int srtretime_convert()
{
	page_call.source[kRateTextSize - 1] = '\0';
	page_call.target[kRateTextSize - 1] = '\0';
	char program[] = "srtretime";
	char input[] = "input";
	char output[] = "output";
	char *argv[] = {program, input, page_call.source, page_call.target, output, nullptr};
	return run_conversion_reporting(5, argv, &page_call.report);
}

[[gnu::used]] const RunReport *srtretime_report()
{
	return &page_call.report;
}

} // extern "C"
