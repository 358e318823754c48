// The page's entry point: the run for one file, called from the worker, with what happened read back through accessors.
//
// The worker asks for room for the two rate texts, writes them there,
// calls srtretime_convert, and reads what the run did through the
// accessors below; the file's bytes move through the host's read and
// write (file_browser.cpp). Every rule is the tool's own: this only hands
// the run its arguments, as a command line would.
#include <cstddef>
#include <cstdint>

#include "run.h"

namespace {

// A WebAssembly page of memory.
constexpr std::size_t kPageBytes = 65536;

// The rate texts as typed, each with its NUL, in memory taken from the
// host for them: a command line gives the tool arguments of any length,
// and so does the page, so that any rate text reads here exactly as the
// tool reads it. The room only grows, to the longest texts asked for.
char *rate_texts = nullptr;
std::size_t rate_room = 0;

RunReport report;

} // namespace

extern "C" {

// Room for `size` bytes of rate texts: the source rate's text and its
// NUL, then the target rate's and its NUL. Null when the host has no
// more memory to give.
[[gnu::used]] char *srtretime_rate_texts(std::size_t size)
{
	if (size > rate_room) {
		std::size_t pages = (size + kPageBytes - 1) / kPageBytes;
		auto old_pages = __builtin_wasm_memory_grow(0, pages);
		if (old_pages == static_cast<decltype(old_pages)>(-1))
			return nullptr;
		rate_texts = reinterpret_cast<char *>(static_cast<std::uintptr_t>(old_pages) * kPageBytes);
		rate_room = pages * kPageBytes;
	}
	return rate_texts;
}

// Converts the host's input into its output: the exit status of
// `srtretime input SOURCE TARGET output`, the target rate's text starting
// `target_offset` bytes into the rate texts.
[[gnu::used]] int srtretime_convert(std::size_t target_offset)
{
	char program[] = "srtretime";
	char input[] = "input";
	char output[] = "output";
	char *argv[] = {program, input, rate_texts, rate_texts + target_offset, output, nullptr};
	return run_conversion_reporting(5, argv, &report);
}

// What the last conversion did.
[[gnu::used]] int srtretime_source_usable()
{
	return is_usable_rate(report.source_rate) ? 1 : 0;
}

[[gnu::used]] int srtretime_target_usable()
{
	return is_usable_rate(report.target_rate) ? 1 : 0;
}

[[gnu::used]] double srtretime_timing_lines()
{
	return static_cast<double>(report.timing_lines);
}

[[gnu::used]] double srtretime_left_unchanged()
{
	return static_cast<double>(report.left_unchanged);
}

[[gnu::used]] int srtretime_first_unchanged()
{
	return report.first_unchanged ? 1 : 0;
}

// The first timing line as read and as written, each a NUL-terminated
// text (empty when there was none).
[[gnu::used]] const char *srtretime_first_before()
{
	return report.first_before;
}

[[gnu::used]] const char *srtretime_first_after()
{
	return report.first_after;
}

} // extern "C"
