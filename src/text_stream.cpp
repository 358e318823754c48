// The text streams: line pieces from the input's blocks, text into the output's blocks.
#include "text_stream.h"

#include <bit>
#include <cstring>

namespace {

constexpr unsigned char kEndOfText = 0x1A;

// Applies the end-of-text rule to the bytes just read, from `from` on: a
// 0x1A and everything after it are dropped, and a file ends there (a
// character device only drops the rest of that read). Returns whether
// any byte of the read is left.
bool keep_before_end_of_text(TextInput *input, std::size_t from)
{
	const void *stop = std::memchr(input->buffer + from, kEndOfText, input->end - from);
	if (stop == nullptr)
		return true;
	input->end = static_cast<std::size_t>(static_cast<const unsigned char *>(stop) - input->buffer);
	if (!input->file->is_device)
		input->at_end = true;
	return input->end > from;
}

// Appends the next read of text after the bytes still held (a CR waiting
// for its follower), if any. Returns false when it brought nothing: the
// end of the input, a failed read, or an empty read from a device.
bool fill(TextInput *input)
{
	while (!input->at_end) {
		std::size_t held = input->end - input->start;
		if (read_block(input) <= 0)
			return false;
		if (keep_before_end_of_text(input, held))
			return true;
		// A device's read that began with 0x1A was dropped whole: read on.
	}
	return false;
}

} // namespace

std::ptrdiff_t read_block(TextInput *input)
{
	std::size_t held = input->end - input->start;
	std::memmove(input->buffer, input->buffer + input->start, held);
	input->start = 0;
	input->end = held;
	std::ptrdiff_t got = file_read(input->file, input->buffer + held, kStreamBufferSize - held);
	if (got < 0) {
		input->failed = true;
		input->at_end = true;
	} else if (got == 0) {
		// A device may deliver more after an empty read; the caller
		// still ends the run if it came at a piece's start.
		if (!input->file->is_device)
			input->at_end = true;
	} else {
		input->end = held + static_cast<std::size_t>(got);
	}
	return got;
}

TextEncoding encoding_of_mark(const unsigned char *bytes, std::size_t count, std::size_t *length)
{
	struct Mark {
		const char *bytes;
		std::size_t length;
		TextEncoding encoding;
	};
	// UTF-32's little-endian mark begins like UTF-16's, so it is tried first.
	static constexpr Mark kMarks[] = {
		{"\xFF\xFE\x00\x00", 4, TextEncoding::kUtf32Le}, {"\x00\x00\xFE\xFF", 4, TextEncoding::kUtf32Be},
		{"\xFF\xFE", 2, TextEncoding::kUtf16Le},         {"\xFE\xFF", 2, TextEncoding::kUtf16Be},
		{"\xEF\xBB\xBF", 3, TextEncoding::kBytes},
	};
	for (const Mark &mark : kMarks) {
		if (count >= mark.length && std::memcmp(bytes, mark.bytes, mark.length) == 0) {
			*length = mark.length;
			return mark.encoding;
		}
	}
	*length = 0;
	return TextEncoding::kBytes;
}

TextEncoding read_byte_order_mark(TextInput *input)
{
	// A terminal or another device is read as it comes, as bytes: waiting
	// for four bytes there would hold up what was typed.
	if (input->file->is_device)
		return TextEncoding::kBytes;
	while (input->end - input->start < 4 && !input->at_end)
		read_block(input);
	const unsigned char *bytes = input->buffer + input->start;
	std::size_t count = input->end - input->start;
	std::size_t length;
	TextEncoding encoding = encoding_of_mark(bytes, count, &length);
	if (encoding != TextEncoding::kBytes)
		return encoding;
	if (count > 0)
		keep_before_end_of_text(input, input->start);
	return TextEncoding::kBytes;
}

namespace {

// Moves `count` bytes from the input buffer into the line.
void take_bytes(TextInput *input, char *line, std::size_t *length, std::size_t count)
{
	std::memcpy(line + *length, input->buffer + input->start, count);
	*length += count;
	input->start += count;
}

} // namespace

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

void start_text_input(TextInput *input, const File *file)
{
	input->file = file;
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
				take_bytes(input, line, &taken, 1); // a CR with nothing after it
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
				take_bytes(input, line, &taken, k - 1);
				line[taken++] = '\n';
				input->start += 2;
			} else {
				// k == room: the piece fills up just before the LF.
				take_bytes(input, line, &taken, k < room ? k + 1 : room);
			}
			break;
		}
		if (available > room) {
			take_bytes(input, line, &taken, room);
			break;
		}
		// No LF in this block: take it all but a final CR, which waits
		// for the next block to say whether an LF follows.
		take_bytes(input, line, &taken, bytes[available - 1] == '\r' ? available - 1 : available);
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

std::size_t scan_whole_lines(TextInput *input, LineBlock *block)
{
	find_whole_lines(input->buffer, input->start, input->end, &block->lines);
	block->candidates = find_timing_candidates(&block->lines, block->starts);
	return block->candidates;
}

char *candidate_line(TextInput *input, const LineBlock *block, std::size_t i)
{
	return reinterpret_cast<char *>(input->buffer + block->starts[i]);
}

namespace {

// Writes bytes [run, end) of the window at `at` as text, `lone` holding
// the lone LFs among them. Each goes out in segments that end before a
// lone LF, each followed by a CR; the segments are copied 64 bytes at a
// time, whatever their length, which costs no branch on it: the bytes
// copied past a segment's end are overwritten by the next one or lie
// beyond the output's length. That needs 64 bytes to read past the window
// in the input buffer and 192 bytes of room in the output buffer (a
// window grows to at most 128); a window without them goes through
// put_bytes.
[[gnu::always_inline]] inline void write_window(const unsigned char *buffer, std::size_t at, std::size_t run,
						 std::size_t end, std::uint64_t lone, TextOutput *output)
{
	constexpr std::size_t kOutputRoom = 3 * kWindow;
	if (at + 2 * kWindow <= kStreamBufferSize && output->length + kOutputRoom <= kStreamBufferSize) {
		char *out = output->buffer + output->length;
		for (; lone != 0; lone &= lone - 1) {
			std::size_t lf = at + static_cast<std::size_t>(std::countr_zero(lone));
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
}

// Writes bytes [from, to) of the block's lines as text: in one copy where
// the block has no lone LF, else window by window, the first and last
// windows' LFs masked to the range.
void write_line_range(const unsigned char *buffer, const WholeLines *lines, std::size_t from, std::size_t to,
		      TextOutput *output)
{
	if (!lines->any_lone) {
		put_bytes(output, reinterpret_cast<const char *>(buffer + from), to - from);
		return;
	}
	if (from == to)
		return;
	const std::size_t first = (from - lines->base) / kWindow;
	const std::size_t last = (to - 1 - lines->base) / kWindow;
	auto at_of = [&](std::size_t w) { return lines->base + w * kWindow; };
	// The lone LFs of a window from `start` on, and of a window up to `stop`.
	auto from_on = [&](std::size_t w, std::size_t start) {
		return lines->lone_line_feeds[w] & ~std::uint64_t{0} << (start - at_of(w));
	};
	auto up_to = [&](std::uint64_t lone, std::size_t w, std::size_t stop) {
		return stop - at_of(w) < kWindow ? lone & ((std::uint64_t{1} << (stop - at_of(w))) - 1) : lone;
	};
	if (first == last) {
		write_window(buffer, at_of(first), from, to, up_to(from_on(first, from), first, to), output);
		return;
	}
	write_window(buffer, at_of(first), from, at_of(first) + kWindow, from_on(first, from), output);
	for (std::size_t w = first + 1; w < last; w++)
		write_window(buffer, at_of(w), at_of(w), at_of(w) + kWindow, lines->lone_line_feeds[w], output);
	write_window(buffer, at_of(last), at_of(last), to, up_to(lines->lone_line_feeds[last], last, to), output);
}

} // namespace

void write_whole_lines(TextInput *input, TextOutput *output, const LineBlock *block, const RewrittenLine *rewritten)
{
	const WholeLines *lines = &block->lines;
	std::size_t from = lines->start;
	if (rewritten != nullptr) {
		// Each rewritten candidate's 29 characters go out as its new text;
		// its line end stays in the block and goes out with what follows.
		for (std::size_t i = 0; i < block->candidates; i++) {
			if (rewritten[i].text == nullptr)
				continue;
			write_line_range(input->buffer, lines, from, block->starts[i], output);
			put_bytes(output, rewritten[i].text, rewritten[i].length);
			from = block->starts[i] + kRewrittenCharacters;
		}
	}
	write_line_range(input->buffer, lines, from, lines->stop, output);
	input->start = lines->stop;
}
