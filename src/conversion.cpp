// The conversion run and its text input and output.
//
// The line-end rules (CR LF read as LF, LF written as CR LF, 0x1A ends
// the input) are the tool's own on every platform, so both files are read
// and written through plain descriptors and these buffers, never through
// a text mode or a library's line reader.
#include "conversion.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "decimal.h"
#include "file_interface.h"
#include "timing_line.h"

namespace {

constexpr unsigned char kEndOfText = 0x1A;

// Appends the next read after the one held byte (a CR waiting for its
// follower), if any. Returns false when it brought nothing: the end of
// the input, a failed read, or an empty read from a device.
bool fill(TextInput *input)
{
	if (input->at_end)
		return false;
	std::size_t held = input->end - input->start;
	if (held != 0)
		input->buffer[0] = input->buffer[input->start];
	input->start = 0;
	input->end = held;
	for (;;) {
		std::ptrdiff_t got = file_read(input->file, input->buffer + held, kStreamBufferSize - held);
		if (got < 0) {
			input->failed = true;
			input->at_end = true;
			return false;
		}
		if (got == 0) {
			// A device may deliver more after an empty read; the
			// caller still ends the run if it came at a piece's start.
			if (!input->is_device)
				input->at_end = true;
			return false;
		}
		auto count = static_cast<std::size_t>(got);
		const void *stop = std::memchr(input->buffer + held, kEndOfText, count);
		if (stop != nullptr) {
			count = static_cast<std::size_t>(static_cast<const unsigned char *>(stop) -
							  (input->buffer + held));
			if (!input->is_device)
				input->at_end = true;
			else if (count == 0)
				continue; // the whole read was dropped; read on
			if (count == 0)
				return false;
		}
		input->end = held + count;
		return true;
	}
}

// Moves `count` bytes from the input buffer into the line.
void take(TextInput *input, char *line, std::size_t *length, std::size_t count)
{
	std::memcpy(line + *length, input->buffer + input->start, count);
	*length += count;
	input->start += count;
}

// Appends `count` bytes to the output buffer, writing it out when full.
void put_bytes_through(TextOutput *output, const char *bytes, std::size_t count);

[[gnu::always_inline]] inline void put_bytes(TextOutput *output, const char *bytes, std::size_t count)
{
	if (count < kStreamBufferSize - output->length) {
		// Fits without filling the buffer: the usual case.
		std::memcpy(output->buffer + output->length, bytes, count);
		output->length += count;
		return;
	}
	put_bytes_through(output, bytes, count);
}

// The rest of put_bytes: fills the buffer, writes it out, and goes on.
void put_bytes_through(TextOutput *output, const char *bytes, std::size_t count)
{
	while (count > 0 && !output->failed) {
		std::size_t room = kStreamBufferSize - output->length;
		std::size_t part = count < room ? count : room;
		std::memcpy(output->buffer + output->length, bytes, part);
		output->length += part;
		bytes += part;
		count -= part;
		if (output->length == kStreamBufferSize)
			flush_text(output);
	}
}

// The input is scanned 64 bytes at a time, a window: masks with bit i set
// where buffer[base + i] is an LF, or a CR. The buffer holds a whole
// number of windows, so a window at a multiple of 64 never leaves it;
// bytes outside the unread range are masked off by the caller. Working
// on masks costs no branch per line, where a search per line would
// mispredict its exit on every line of a new length.
constexpr std::size_t kWindow = 64;
constexpr std::size_t kWindows = kStreamBufferSize / kWindow;
static_assert(kStreamBufferSize % kWindow == 0, "the buffer is a whole number of windows");

struct WindowMasks {
	std::uint64_t line_feeds;
	std::uint64_t returns;
};

WindowMasks masks_in(const unsigned char *window)
{
	WindowMasks masks{0, 0};
#if defined(__SSE2__)
	const __m128i line_feed = _mm_set1_epi8('\n');
	const __m128i carriage_return = _mm_set1_epi8('\r');
	for (int i = 0; i < 4; i++) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + 16 * i));
		auto feeds = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
		auto returns = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, carriage_return)));
		masks.line_feeds |= std::uint64_t{feeds} << (16 * i);
		masks.returns |= std::uint64_t{returns} << (16 * i);
	}
#else
	for (std::size_t i = 0; i < kWindow; i++) {
		masks.line_feeds |= std::uint64_t{window[i] == '\n'} << i;
		masks.returns |= std::uint64_t{window[i] == '\r'} << i;
	}
#endif
	return masks;
}

// The lines that lie whole in a block from its read position, as masks
// of the windows from the one holding that position on.
struct WholeLines {
	std::size_t base;  // where the first window starts
	std::size_t start; // where the first line starts
	std::size_t stop;  // where the last line ends, after its LF
	std::size_t count; // windows
	bool any_lone;     // whether any LF has no CR before it
	// One more window than the block holds: the one after the last is
	// stored empty, so that every window has a next one to look into.
	std::uint64_t line_feeds[kWindows + 1];
	std::uint64_t lone_line_feeds[kWindows + 1]; // the LFs with no CR before them
};

// Finds the lines that the piece reader would return whole, each at once:
// those whose LF is in this block and that are short enough to be one
// piece. A line of 199 bytes or more before its LF may not be; it holds
// two whole windows with no LF, so the scan stops at two such windows in
// a row and leaves the line (and, now and then, a shorter one of 128 or
// more) to the piece reader.
void find_whole_lines(const TextInput *input, WholeLines *lines)
{
	const std::size_t start = input->start;
	const std::size_t end = input->end;
	lines->base = start - start % kWindow;
	lines->start = start;
	lines->stop = start;
	lines->any_lone = false;
	std::uint64_t carried_return = 0; // a CR in the last byte of the window before
	bool previous_empty = false;
	std::size_t w = 0;
	// Bytes before `start` and from `end` on are not part of the block.
	std::uint64_t in_block = ~std::uint64_t{0} << (start - lines->base);
	for (std::size_t at = lines->base; at < end; at += kWindow, w++) {
		WindowMasks masks = masks_in(input->buffer + at);
		if (end - at < kWindow)
			in_block &= (std::uint64_t{1} << (end - at)) - 1;
		std::uint64_t line_feeds = masks.line_feeds & in_block;
		std::uint64_t returns = masks.returns & in_block;
		in_block = ~std::uint64_t{0};
		if (line_feeds == 0) {
			if (previous_empty)
				break;
			previous_empty = true;
		} else {
			previous_empty = false;
			lines->stop = at + kWindow - static_cast<std::size_t>(std::countl_zero(line_feeds));
		}
		// A CR before `start` was read with the line before; it pairs
		// with no LF here.
		std::uint64_t lone = line_feeds & ~(returns << 1 | carried_return);
		lines->line_feeds[w] = line_feeds;
		lines->lone_line_feeds[w] = lone;
		lines->any_lone |= lone != 0;
		carried_return = returns >> 63;
	}
	lines->line_feeds[w] = 0;
	lines->lone_line_feeds[w] = 0;
	lines->count = w;
}

// Where the lines of `lines` that may be timing lines start: those 30
// characters long, 29 bytes and an LF or 29 bytes and a CR LF. Writes
// their offsets to `starts` (room for 3 a window: such lines lie at least
// 30 bytes apart, plus 3 spare) and returns how many.
std::size_t find_timing_candidates(const WholeLines *lines, std::uint16_t *starts)
{
	constexpr std::uint64_t kFirst29 = (std::uint64_t{1} << 29) - 1;
	std::size_t found = 0;
	// Line starts: the read position, and after each LF.
	std::uint64_t carried_starts = std::uint64_t{1} << (lines->start - lines->base);
	for (std::size_t w = 0; w < lines->count; w++) {
		std::size_t at = lines->base + w * kWindow;
		std::uint64_t line_feeds = lines->line_feeds[w];
		std::uint64_t lone = lines->lone_line_feeds[w];
		std::uint64_t next_feeds = lines->line_feeds[w + 1];
		std::uint64_t next_lone = lines->lone_line_feeds[w + 1];
		std::uint64_t line_starts = line_feeds << 1 | carried_starts;
		carried_starts = line_feeds >> 63;
		// A start with a lone LF 29 bytes on, or a CR LF's LF 30 on ...
		std::uint64_t paired = line_feeds & ~lone;
		std::uint64_t next_paired = next_feeds & ~next_lone;
		std::uint64_t lone_ahead = lone >> 29 | next_lone << 35;
		std::uint64_t paired_ahead = paired >> 30 | next_paired << 34;
		std::uint64_t candidates = line_starts & (lone_ahead | paired_ahead);
		// ... and no LF in its first 29 bytes, which would end it sooner.
		// Lines that pass lie 30 bytes apart or more, so at most 3 a
		// window; those three are taken without a branch, the rest (a
		// run of short lines) by a loop.
		auto take = [&] {
			auto offset = static_cast<unsigned>(std::countr_zero(candidates)) & 63;
			std::uint64_t feeds_ahead = line_feeds >> offset | next_feeds << 1 << (63 - offset);
			starts[found] = static_cast<std::uint16_t>(at + offset);
			found += candidates != 0 && (feeds_ahead & kFirst29) == 0 ? 1 : 0;
			candidates &= candidates - 1;
		};
		take();
		take();
		take();
		while (candidates != 0)
			take();
	}
	return found;
}

// Writes the whole lines as text: every byte as it is, a lone LF as
// CR LF. A block with no lone LF goes out in one copy. Otherwise each
// window's bytes go out in segments that end before a lone LF, each
// followed by a CR; the segments are copied 64 bytes at a time, whatever
// their length, which costs no branch on it: the bytes copied past a
// segment's end are overwritten by the next one or lie beyond the
// output's length. That needs 64 bytes to read past the window in the
// input buffer and 192 bytes of room in the output buffer (a window
// grows to at most 128); a window without them goes through put_bytes.
void write_whole_lines(TextOutput *output, const unsigned char *buffer, const WholeLines *lines)
{
	std::size_t run = lines->start; // the first byte not yet written
	if (!lines->any_lone) {
		put_bytes(output, reinterpret_cast<const char *>(buffer + run), lines->stop - run);
		return;
	}
	constexpr std::size_t kOutputRoom = 3 * kWindow;
	for (std::size_t w = 0; w < lines->count; w++) {
		std::size_t at = lines->base + w * kWindow;
		std::size_t end = at + kWindow < lines->stop ? at + kWindow : lines->stop;
		std::uint64_t lone = lines->lone_line_feeds[w];
		if (at + 2 * kWindow <= kStreamBufferSize && output->length + kOutputRoom <= kStreamBufferSize) {
			char *out = output->buffer + output->length;
			for (; lone != 0; lone &= lone - 1) {
				std::size_t lf = at + static_cast<std::size_t>(__builtin_ctzll(lone));
				std::memcpy(out, buffer + run, kWindow);
				out += lf - run;
				*out++ = '\r';
				run = lf; // the LF begins the next segment
			}
			std::memcpy(out, buffer + run, kWindow);
			out += end - run;
			output->length = static_cast<std::size_t>(out - output->buffer);
		} else {
			for (; lone != 0; lone &= lone - 1) {
				std::size_t lf = at + static_cast<std::size_t>(std::countr_zero(lone));
				put_bytes(output, reinterpret_cast<const char *>(buffer + run), lf - run);
				put_bytes(output, "\r", 1);
				run = lf;
			}
			put_bytes(output, reinterpret_cast<const char *>(buffer + run), end - run);
		}
		run = end;
	}
}

// Converts the lines that lie whole in the input block, straight from the
// input buffer to the output buffer: the fast path for ordinary text. At
// a piece boundary a line with its LF within reach is one piece, of
// translated length k (its CR LF counted as one LF), so only a line of 30
// characters can be a timing line. Its first 29 bytes and the byte after
// them (its LF, or the CR of its CR LF, looked at only for not being NUL)
// are tested and retimed where they lie, since retiming changes only the
// stamps. All of the block's timing lines are retimed, one after another,
// before any of it is copied, so that the retimings overlap each other
// and no copy waits on one.
void convert_whole_lines(TextInput *input, TextOutput *output, double source_rate, double target_rate)
{
	WholeLines lines;
	find_whole_lines(input, &lines);
	std::uint16_t starts[kWindows * 3 + 3];
	std::size_t found = find_timing_candidates(&lines, starts);
	for (std::size_t i = 0; i < found; i++) {
		char *piece = reinterpret_cast<char *>(input->buffer + starts[i]);
		if (is_timing_line(piece, kTimingLineLength))
			retime_line(piece, source_rate, target_rate);
	}
	write_whole_lines(output, input->buffer, &lines);
	input->start = lines.stop;
}

// Reads one rate number: the first ',' of `text` is a decimal comma.
double read_rate_number(char *text)
{
	char *comma = std::strchr(text, ',');
	if (comma != nullptr)
		*comma = '.';
	return read_decimal(text);
}

// A rate argument: a number ("25", "23,976"), or a fraction of two
// numbers ("24000/1001"), the way video tools write the NTSC rates; the
// rate is then one division of the two.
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

} // namespace

void start_text_input(TextInput *input, const File *file)
{
	input->file = file;
	input->is_device = file->is_device;
	input->at_end = false;
	input->failed = false;
	input->start = 0;
	input->end = 0;
}

void start_text_output(TextOutput *output, const File *file)
{
	output->file = file;
	output->failed = false;
	output->length = 0;
}

bool read_text_line(char *line, std::size_t size, TextInput *input, std::size_t *length)
{
	const std::size_t limit = size - 1;
	std::size_t taken = 0;
	while (taken < limit) {
		std::size_t available = input->end - input->start;
		const unsigned char *bytes = input->buffer + input->start;
		if (available == 0 || (available == 1 && bytes[0] == '\r')) {
			if (fill(input))
				continue;
			if (available == 1)
				take(input, line, &taken, 1); // a CR with nothing after it
			break;
		}
		// The piece has room for `room` more characters. A CR LF pair is
		// two bytes for one character, so an LF up to room + 1 bytes
		// ahead may still end this piece.
		std::size_t room = limit - taken;
		std::size_t scan = available < room + 1 ? available : room + 1;
		const void *found = std::memchr(bytes, '\n', scan);
		if (found != nullptr) {
			auto k = static_cast<std::size_t>(static_cast<const unsigned char *>(found) - bytes);
			if (k > 0 && bytes[k - 1] == '\r') {
				take(input, line, &taken, k - 1);
				line[taken++] = '\n';
				input->start += 2;
			} else {
				// k == room: the piece fills up just before the LF.
				take(input, line, &taken, k < room ? k + 1 : room);
			}
			break;
		}
		if (available > room) {
			take(input, line, &taken, room);
			break;
		}
		// No LF in this block: take it all but a final CR, which waits
		// for the next block to say whether an LF follows.
		take(input, line, &taken, bytes[available - 1] == '\r' ? available - 1 : available);
	}
	line[taken] = '\0';
	*length = taken;
	return taken > 0;
}

bool write_text(const char *text, std::size_t length, TextOutput *output)
{
	const char *end = text + length;
	while (text < end) {
		const void *found = std::memchr(text, '\n', static_cast<std::size_t>(end - text));
		const char *stop = found != nullptr ? static_cast<const char *>(found) : end;
		put_bytes(output, text, static_cast<std::size_t>(stop - text));
		if (stop == end)
			break;
		put_bytes(output, "\r\n", 2);
		text = stop + 1;
	}
	return !output->failed;
}

bool flush_text(TextOutput *output)
{
	if (output->length > 0 && !output->failed && !file_write(output->file, output->buffer, output->length))
		output->failed = true;
	output->length = 0;
	return !output->failed;
}

int run_conversion(int argc, char *argv[])
{
	if (argc != 5)
		return kStatusUsage;
	double source_rate = read_rate(argv[2]);
	double target_rate = read_rate(argv[3]);
	if (!is_usable_rate(source_rate) || !is_usable_rate(target_rate))
		return kStatusUsage;

	File input_file;
	if (!open_input_file(argv[1], &input_file))
		return kStatusInput;
	File output_file;
	if (!open_output_file(argv[4], &input_file, &output_file)) {
		file_close(&input_file);
		return kStatusOutput;
	}

	TextInput input;
	TextOutput output;
	start_text_input(&input, &input_file);
	start_text_output(&output, &output_file);
	char line[kLineBufferSize];
	std::size_t length;
	for (;;) {
		convert_whole_lines(&input, &output, source_rate, target_rate);
		if (output.failed || !read_text_line(line, sizeof line, &input, &length))
			break;
		if (is_timing_line(line, length))
			retime_line(line, source_rate, target_rate);
		if (!write_text(line, length, &output) || input.failed)
			break;
	}
	bool written = flush_text(&output);
	if (!file_close(&output_file))
		written = false;
	file_close(&input_file);
	return written && !input.failed ? kStatusDone : kStatusIo;
}
