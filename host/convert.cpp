// Converting between two open files through the push, and srtretime_convert_file: the two-file form's rules for any program.
#include "convert.h"

#include <cstdlib>
#include <cstring>

namespace srtretime {

namespace {

// The classic call keeps its 4096-byte reads and writes (the output goes
// out in whole pieces of 4096 bytes, the last as it is); the options form
// takes 64 KiB, fewer calls to the system for the same bytes, and writes
// what each push made. Reads gather into a block of 64 KiB before a push
// (a device's each pushed as it comes), and the output buffer has the room
// for the pass to write straight into it.
constexpr std::size_t kClassicPiece = 4096;
constexpr std::size_t kPiece = 65536;
constexpr std::size_t kGathered = 65536;

struct Loop {
	srtretime_session *session;
	const File *input;
	const File *output;
	bool device_reads; // a device in the classic pass: each read is a push, an empty one too
	bool whole_pieces; // the classic pass: the output written in pieces of `piece` bytes
	std::size_t piece;
	unsigned char *in;
	std::size_t gathered;
	srtretime_output out;
	int failed;
};

// Writes what the output buffer holds: in the classic pass its whole
// pieces (everything, when `all`), the rest kept at its front; after a
// failed write, nothing more.
void write_out(Loop *loop, bool all)
{
	auto *bytes = static_cast<unsigned char *>(loop->out.dst);
	std::size_t written = 0;
	all = all || !loop->whole_pieces;
	while (loop->out.pos - written >= loop->piece || (all && written < loop->out.pos)) {
		std::size_t count = loop->out.pos - written < loop->piece ? loop->out.pos - written : loop->piece;
		if (loop->output != nullptr && loop->failed != SRTRETIME_FAILED_WRITE &&
		    !file_write(loop->output, bytes + written, count))
			loop->failed = SRTRETIME_FAILED_WRITE;
		written += count;
	}
	std::memmove(bytes, bytes + written, loop->out.pos - written);
	loop->out.pos -= written;
}

// Pushes the gathered bytes, writing the output as it comes. Returns false
// when a write failed (or the pass refused, which checked options never
// make it do).
bool push_gathered(Loop *loop, bool last)
{
	srtretime_input in{loop->in, loop->gathered, 0};
	for (;;) {
		std::ptrdiff_t left = srtretime_push(loop->session, &loop->out, &in, last ? 1 : 0);
		if (left < 0)
			return false;
		write_out(loop, false);
		if (loop->failed == SRTRETIME_FAILED_WRITE)
			return false;
		if (left == 0)
			break;
	}
	loop->gathered = 0;
	return true;
}

bool has_ended(const Loop *loop)
{
	srtretime_findings report{};
	report.size = offsetof(srtretime_findings, ended) + sizeof report.ended;
	srtretime_report(loop->session, &report);
	return report.ended != 0;
}

// Reads and pushes until the text ends, a read or write fails, or (on a
// device, in the options pass) a read brings nothing.
void run_loop(Loop *loop)
{
	for (;;) {
		std::size_t room = kGathered - loop->gathered;
		std::ptrdiff_t got = file_read(loop->input, loop->in + loop->gathered, room < loop->piece ? room : loop->piece);
		if (got < 0) {
			loop->failed = SRTRETIME_FAILED_READ;
			push_gathered(loop, true); // what came before the failure is converted
			break;
		}
		loop->gathered += static_cast<std::size_t>(got);
		bool last = got == 0 && !loop->device_reads;
		if (!last && !loop->device_reads && loop->gathered < kGathered)
			continue;
		if (!push_gathered(loop, last) || last || has_ended(loop))
			break;
	}
	write_out(loop, true);
}

} // namespace

int convert_open_files(const File *input, const File *output, const srtretime_options *options,
		       srtretime_findings *report)
{
	srtretime_options known;
	srtretime_options_init(&known);
	std::memcpy(&known, options, options->size < sizeof known ? options->size : sizeof known);
	known.size = sizeof known;
	known.device = input->is_device ? 1 : 0;
	if (srtretime_check_options(&known) != SRTRETIME_OPTIONS_FINE)
		return SRTRETIME_USAGE;
	std::size_t piece = known.classic ? kClassicPiece : kPiece;
	std::size_t session_size = srtretime_session_size();
	std::size_t out_size = srtretime_output_size() + piece;
	auto *memory = static_cast<unsigned char *>(std::malloc(session_size + kGathered + out_size));
	srtretime_session *session = memory == nullptr ? nullptr : srtretime_session_init(memory, session_size, &known);
	if (session == nullptr) {
		std::free(memory);
		return memory == nullptr ? SRTRETIME_IO : SRTRETIME_USAGE;
	}
	Loop loop{session, input, output, known.device && known.classic, known.classic != 0, piece, memory + session_size, 0,
		  {memory + session_size + kGathered, out_size, 0}, SRTRETIME_FAILED_NONE};
	run_loop(&loop);
	if (report != nullptr) {
		srtretime_report(session, report);
		if (report->size >= offsetof(srtretime_findings, failed) + sizeof report->failed)
			report->failed = loop.failed;
	}
	std::free(memory);
	return loop.failed == SRTRETIME_FAILED_NONE ? SRTRETIME_DONE : SRTRETIME_IO;
}

namespace {

void note_failed_write(srtretime_findings *report)
{
	if (report != nullptr && report->size >= offsetof(srtretime_findings, failed) + sizeof report->failed)
		report->failed = SRTRETIME_FAILED_WRITE;
}

} // namespace

int convert_paths(const char *input_path, const char *output_path, bool check_only, const srtretime_options *options,
		  srtretime_findings *report)
{
	if (srtretime_check_options(options) != SRTRETIME_OPTIONS_FINE)
		return SRTRETIME_USAGE;
	File input;
	if (!open_input_file(input_path, &input))
		return SRTRETIME_INPUT;
	File output;
	bool writes = output_path != nullptr && !check_only;
	if (output_path != nullptr &&
	    !(writes ? open_output_file(output_path, &input, &output) : check_output_file(output_path, &input))) {
		file_close(&input);
		return SRTRETIME_OUTPUT;
	}
	int status = convert_open_files(&input, writes ? &output : nullptr, options, report);
	if (writes && !file_close(&output) && status == SRTRETIME_DONE) {
		status = SRTRETIME_IO;
		note_failed_write(report);
	}
	file_close(&input);
	return status;
}

} // namespace srtretime

extern "C" int srtretime_convert_file(const char *input, const char *output, const srtretime_options *options,
				      srtretime_findings *report)
{
	if (input == nullptr || options == nullptr)
		return SRTRETIME_USAGE;
	return srtretime::convert_paths(input, output, false, options, report);
}
