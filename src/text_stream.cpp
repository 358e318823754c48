// The text streams: line pieces from the input's blocks, text into the output's blocks.
#include "text_stream.h"

#include <cstring>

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

