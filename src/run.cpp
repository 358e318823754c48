// The run: reads the rates, opens the files, converts block by block and piece by piece, and says how it ended.
#include "run.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "decimal.h"
#include "file_interface.h"
#include "text_stream.h"
#include "timing_line.h"
#include "wide_text.h"

namespace {

// Retimes one timing line, and counts it in the run's report.
void retime_timing_line(char *line, double source_rate, double target_rate, RunReport *report)
{
	constexpr std::size_t kShown = kTimingLineLength - 1; // the line without its line end
	static_assert(kShown < sizeof report->first_before, "room for the line and its NUL");
	bool first = report->timing_lines++ == 0;
	if (first)
		std::memcpy(report->first_before, line, kShown);
	bool retimed = try_retime_line(line, source_rate, target_rate);
	if (!retimed)
		report->left_unchanged++;
	if (first) {
		report->first_unchanged = !retimed;
		std::memcpy(report->first_after, line, kShown);
	}
}

// Retimes `line` (of `length` characters) if it is a timing line.
void retime_if_timing_line(char *line, std::size_t length, double source_rate, double target_rate,
			   RunReport *report)
{
	if (is_timing_line(line, length))
		retime_timing_line(line, source_rate, target_rate, report);
}

// Converts the lines that lie whole in the input block, straight from the
// input buffer to the output buffer: the fast path for ordinary text. Only
// a line of 30 characters can be a timing line; each is tested and
// retimed where it lies, since retiming changes only the stamps. All of
// the block's timing lines are retimed, one after another, before any of
// it is written, so that the retimings overlap each other and no copy
// waits on one.
void convert_whole_lines(TextInput *input, TextOutput *output, double source_rate, double target_rate,
			 RunReport *report)
{
	LineBlock block;
	std::size_t found = scan_whole_lines(input, &block);
	for (std::size_t i = 0; i < found; i++)
		retime_if_timing_line(candidate_line(input, &block, i), kTimingLineLength, source_rate, target_rate, report);
	write_whole_lines(input, output, &block);
}

// Converts text in bytes, piece by piece.
void convert_text(TextInput *input, TextOutput *output, double source_rate, double target_rate, RunReport *report)
{
	char line[kLineBufferSize];
	std::size_t length;
	for (;;) {
		// Before each piece, the lines that lie whole in the block read so
		// far go straight from block to block; the piece reader then takes
		// the one line the scan left, which may span blocks or be long,
		// and reads the next block when it needs one.
		convert_whole_lines(input, output, source_rate, target_rate, report);
		if (output->failed || !read_text_line(line, sizeof line, input, &length))
			break;
		retime_if_timing_line(line, length, source_rate, target_rate, report);
		if (!write_text(line, length, output) || input->failed)
			break;
	}
}

// Converts text in 16- or 32-bit units, piece by piece: the same rules,
// with the units' characters in the line, so the same lines are timing
// lines and are retimed the same way.
void convert_wide_text(TextInput *input, TextOutput *output, TextEncoding encoding, double source_rate,
		       double target_rate, RunReport *report)
{
	copy_byte_order_mark(input, output, encoding);
	WidePiece piece;
	for (;;) {
		while (!output->failed && copy_whole_wide_lines(input, encoding, output, &piece)) {
			retime_if_timing_line(piece.line, piece.length, source_rate, target_rate, report);
			write_wide_text(&piece, encoding, output);
		}
		if (output->failed || !read_wide_line(input, encoding, &piece))
			break;
		retime_if_timing_line(piece.line, piece.length, source_rate, target_rate, report);
		if (!write_wide_text(&piece, encoding, output) || input->failed)
			break;
	}
	copy_partial_unit(input, output);
}

// Reads one rate number: the first ',' of `text` is a decimal comma.
double read_rate_number(char *text)
{
	char *comma = std::strchr(text, ',');
	if (comma != nullptr)
		*comma = '.';
	return read_decimal(text);
}

} // namespace

// A fraction is how video tools write the NTSC rates; the rate is then
// one division of its two numbers.
double read_rate(char *text)
{
	double rate = read_rate_number(text);
	auto length = static_cast<std::size_t>(end_of_decimal(text) - text);
	if (length == 0 || text[length] != '/')
		return rate;
	double divisor = read_rate_number(text + length + 1);
	return rate / divisor;
}

bool is_usable_rate(double rate)
{
	return rate > 0.0 && rate <= std::numeric_limits<double>::max();
}

int run_conversion_reporting(int argc, char *argv[], RunReport *report)
{
	*report = RunReport{};
	if (argc != 5)
		return kStatusUsage;
	double source_rate = read_rate(argv[2]);
	double target_rate = read_rate(argv[3]);
	report->source_rate = source_rate;
	report->target_rate = target_rate;
	if (!is_usable_rate(source_rate) || !is_usable_rate(target_rate))
		return kStatusUsage;
	return run_classic(argv[1], source_rate, target_rate, argv[4], report);
}

int run_classic(const char *input_path, double source_rate, double target_rate, const char *output_path,
		RunReport *report)
{
	*report = RunReport{};
	report->source_rate = source_rate;
	report->target_rate = target_rate;
	File input_file;
	if (!open_input_file(input_path, &input_file))
		return kStatusInput;
	File output_file;
	if (!open_output_file(output_path, &input_file, &output_file)) {
		file_close(&input_file);
		return kStatusOutput;
	}

	TextInput input;
	TextOutput output;
	start_text_input(&input, &input_file);
	start_text_output(&output, &output_file);
	TextEncoding encoding = read_byte_order_mark(&input);
	if (encoding != TextEncoding::kBytes)
		convert_wide_text(&input, &output, encoding, source_rate, target_rate, report);
	else
		convert_text(&input, &output, source_rate, target_rate, report);
	bool written = flush_text(&output);
	if (!file_close(&output_file))
		written = false;
	file_close(&input_file);
	return written && !input.failed ? kStatusDone : kStatusIo;
}
