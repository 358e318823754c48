// Driving a session through the C API as a caller would, for the tests and the fuzzers.
#include "push.h"

#include <cstdint>
#include <sstream>
#include <vector>

namespace {

// Pushes one piece, taking output until the push leaves none to write.
std::ptrdiff_t push_piece(srtretime_session *session, srtretime_input *in, bool last, std::vector<unsigned char> *out,
			  std::string *output)
{
	// A positive result means the session still holds output for this input, so the buffer is
	// emptied into `output` and the same input is pushed again; the loop stops at zero or at a
	// negative status.
	for (;;) {
		// The position starts at 0 on each round, so the whole buffer is offered again once its
		// bytes have been appended.
		srtretime_output buffer{out->data(), out->size(), 0};
		std::ptrdiff_t left = srtretime_push(session, &buffer, in, last ? 1 : 0);
		output->append(reinterpret_cast<const char *>(out->data()), buffer.pos);
		if (left <= 0)
			return left;
	}
}

srtretime_findings findings_of(const srtretime_session *session)
{
	srtretime_findings findings{};
	// The size member tells srtretime_report how large the caller's structure is; the API tests
	// show that a size of 1 is refused.
	findings.size = sizeof findings;
	srtretime_report(session, &findings);
	return findings;
}

} // namespace

Pushed push_pieces(const srtretime_options &options, const std::string &input,
		   const std::function<std::size_t()> &next_piece, std::size_t out_size)
{
	Pushed pushed{};
	srtretime_session *session = srtretime_session_new(&options);
	if (session == nullptr) {
		pushed.status = -SRTRETIME_USAGE;
		return pushed;
	}
	std::vector<unsigned char> out(out_size);
	std::size_t at = 0;
	for (;;) {
		std::size_t size = next_piece();
		// Clamping lets next_piece ask for more than remains: push_whole asks for the whole input
		// every time, and the piece still stops at the input's end.
		if (size > input.size() - at)
			size = input.size() - at;
		srtretime_input in{input.data() + at, size, 0};
		// An empty input gives one empty piece, and that piece is already the last.
		bool last = at + size == input.size();
		pushed.status = push_piece(session, &in, last, &out, &pushed.output);
		// The position moves by what the session took, in.pos, and not by the piece's size, so
		// whatever it left is offered again at the start of the next piece.
		at += in.pos;
		if (pushed.status < 0 || last)
			break;
	}
	pushed.findings = findings_of(session);
	srtretime_session_free(session);
	return pushed;
}

Pushed push_whole(const srtretime_options &options, const std::string &input)
{
	return push_pieces(options, input, [&] { return input.size(); }, 1 << 16);
}

Pushed push_bytewise(const srtretime_options &options, const std::string &input)
{
	return push_pieces(options, input, [] { return std::size_t{1}; },
			   options.read_cues != 0 ? sizeof(srtretime_cue) : 1);
}

Pushed push_reads(const srtretime_options &options, const std::initializer_list<std::string> &reads)
{
	Pushed pushed{};
	srtretime_session *session = srtretime_session_new(&options);
	if (session == nullptr) {
		pushed.status = -SRTRETIME_USAGE;
		return pushed;
	}
	std::vector<unsigned char> out(7); // small, so that output waits between pushes too
	for (const std::string &read : reads) {
		srtretime_input in{read.data(), read.size(), 0};
		// Every read is pushed as not last, so the run ends only when the session's own findings
		// say that the text has ended.
		pushed.status = push_piece(session, &in, false, &out, &pushed.output);
		pushed.findings = findings_of(session);
		if (pushed.status < 0 || pushed.findings.ended)
			break;
	}
	srtretime_session_free(session);
	return pushed;
}

std::string describe(const srtretime_findings &f)
{
	std::ostringstream text;
	text << "format " << f.format << ", encoding " << f.encoding << ", line ends " << f.line_ends_seen
	     << ", ended " << f.ended << ", " << f.timing_lines << " timing lines, " << f.left_unchanged
	     << " left unchanged from line " << f.first_unchanged_line << "; " << f.first_before << " -> "
	     << f.first_after << " ... " << f.last_before << " -> " << f.last_after << " (" << f.last_ratio << ", "
	     << f.last_offset << "; " << f.slope_source << " -> " << f.slope_target << ", offset " << f.slope_is_offset
	     << ")";
	return text.str();
}
