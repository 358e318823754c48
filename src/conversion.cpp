// The conversion run and its text input and output.
//
// The line-end rules (CR LF read as LF, LF written as CR LF, 0x1A ends
// the input) are the tool's own on every platform, so both files are read
// and written through plain descriptors and these buffers, never through
// a text mode or a library's line reader.
#include "conversion.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "decimal.h"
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
		ssize_t got = read(input->fd, input->buffer + held, kStreamBufferSize - held);
		if (got < 0) {
			if (errno == EINTR)
				continue;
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

// The input is scanned for LFs 64 bytes at a time: a mask with bit i set
// where buffer[base + i] is an LF. The buffer holds a whole number of
// these windows, so a window at a multiple of 64 never leaves it; bytes
// outside the unread range are masked off by the caller. Walking the
// mask costs no branch per line, where a search per line would mispredict
// its exit on every line of a new length.
constexpr std::size_t kWindow = 64;
static_assert(kStreamBufferSize % kWindow == 0, "the buffer is a whole number of windows");

std::uint64_t line_feeds_in(const unsigned char *window)
{
#if defined(__SSE2__)
	const __m128i line_feed = _mm_set1_epi8('\n');
	std::uint64_t mask = 0;
	for (int i = 0; i < 4; i++) {
		__m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + 16 * i));
		auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
		mask |= std::uint64_t{bits} << (16 * i);
	}
	return mask;
#else
	std::uint64_t mask = 0;
	for (std::size_t i = 0; i < kWindow; i++)
		mask |= std::uint64_t{window[i] == '\n'} << i;
	return mask;
#endif
}

// A walk over the LFs of buffer[from, end), a 64-byte window at a time:
// `mask` holds the LFs of the window at `base` not yet returned.
struct LineFeeds {
	const unsigned char *buffer;
	std::size_t end;
	std::size_t base;
	std::uint64_t mask;
};

LineFeeds line_feeds_from(const unsigned char *buffer, std::size_t from, std::size_t end)
{
	std::size_t base = from - from % kWindow;
	std::uint64_t mask = from < end ? line_feeds_in(buffer + base) & (~std::uint64_t{0} << (from - base)) : 0;
	return {buffer, end, base, mask};
}

// The next LF of the walk, or its end when there is none before it.
std::size_t next_line_feed(LineFeeds *walk)
{
	while (walk->mask == 0) {
		walk->base += kWindow;
		if (walk->base >= walk->end)
			return walk->end;
		walk->mask = line_feeds_in(walk->buffer + walk->base);
	}
	std::size_t lf = walk->base + static_cast<std::size_t>(__builtin_ctzll(walk->mask));
	walk->mask &= walk->mask - 1;
	return lf < walk->end ? lf : walk->end;
}

// Retimes, in place in the input buffer, the timing lines among the lines
// that lie whole in the block from its read position, and returns where
// they end. At a piece boundary a line with its LF within reach is one
// piece, of translated length k (its CR LF counted as one LF), so a line
// that is not 30 characters long is no timing line. A 30-character piece
// is its first 29 bytes and an LF; the byte after them is that LF or the
// CR of a CR LF, which is looked at only for not being NUL, and retiming
// changes only the stamps, so the line is tested and retimed where it
// lies. Stops before the first line the piece reader must take: one whose
// LF is not in this block, or one longer than a piece.
std::size_t retime_whole_lines(TextInput *input, double source_rate, double target_rate)
{
	std::size_t start = input->start;
	LineFeeds walk = line_feeds_from(input->buffer, start, input->end);
	while (start < input->end) {
		std::size_t lf = next_line_feed(&walk);
		// A piece of 199 characters and a CR LF spans 201 bytes; any LF
		// within the first 200 ends a line short enough to be one piece.
		std::size_t k = lf - start;
		if (lf == input->end || k >= kLineBufferSize)
			break;
		bool has_cr = k > 0 && input->buffer[lf - 1] == '\r';
		std::size_t characters = has_cr ? k : k + 1;
		if (characters > kLineBufferSize - 1)
			break;
		if (characters == kTimingLineLength) {
			char *piece = reinterpret_cast<char *>(input->buffer + start);
			if (is_timing_line(piece, kTimingLineLength))
				retime_line(piece, source_rate, target_rate);
		}
		start = lf + 1;
	}
	return start;
}

// Writes the whole lines in buffer[from, stop) as text: every byte as it
// is, a lone LF as CR LF. Runs of lines that need no CR go out in one copy.
void write_whole_lines(TextOutput *output, const unsigned char *buffer, std::size_t from, std::size_t stop)
{
	LineFeeds walk = line_feeds_from(buffer, from, stop);
	std::size_t run = from;
	std::size_t line = from;
	for (std::size_t lf; line < stop && (lf = next_line_feed(&walk)) < stop; line = lf + 1) {
		if (lf > line && buffer[lf - 1] == '\r')
			continue;
		put_bytes(output, reinterpret_cast<const char *>(buffer + run), lf - run);
		put_bytes(output, "\r\n", 2);
		run = lf + 1;
	}
	put_bytes(output, reinterpret_cast<const char *>(buffer + run), stop - run);
}

// Converts the lines that lie whole in the input block, straight from the
// input buffer to the output buffer: the fast path for ordinary text. All
// of the block's timing lines are retimed before any of it is copied, so
// that no copy waits on a retiming and one line's retiming overlaps the
// next one's.
void convert_whole_lines(TextInput *input, TextOutput *output, double source_rate, double target_rate)
{
	std::size_t stop = retime_whole_lines(input, source_rate, target_rate);
	write_whole_lines(output, input->buffer, input->start, stop);
	input->start = stop;
}

// The rate arguments: the first ',' is a decimal comma.
double read_rate(char *text)
{
	char *comma = std::strchr(text, ',');
	if (comma != nullptr)
		*comma = '.';
	return read_decimal(text);
}

bool is_usable_rate(double rate)
{
	return rate > 0.0 && rate <= std::numeric_limits<double>::max();
}

// Opens the input read-only, never creating it; a directory is refused.
bool open_input(const char *path, int *fd, struct stat *status)
{
	*fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (*fd < 0)
		return false;
	if (fstat(*fd, status) != 0 || S_ISDIR(status->st_mode)) {
		close(*fd);
		return false;
	}
	return true;
}

// Creates or empties the output, after refusing the two cases where
// emptying it would lose data: the input itself under another name, and
// a file that grants nobody write access (which the superuser could
// otherwise write through).
bool open_output(const char *path, const struct stat *input_status, int *fd)
{
	struct stat status;
	if (stat(path, &status) == 0) {
		if (S_ISREG(status.st_mode) && S_ISREG(input_status->st_mode) &&
		    status.st_dev == input_status->st_dev && status.st_ino == input_status->st_ino)
			return false;
		if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
			return false;
	}
	*fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
	return *fd >= 0;
}

} // namespace

void start_text_input(TextInput *input, int fd, bool is_device)
{
	input->fd = fd;
	input->is_device = is_device;
	input->at_end = false;
	input->failed = false;
	input->start = 0;
	input->end = 0;
}

void start_text_output(TextOutput *output, int fd)
{
	output->fd = fd;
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
	std::size_t done = 0;
	while (done < output->length && !output->failed) {
		ssize_t wrote = write(output->fd, output->buffer + done, output->length - done);
		if (wrote < 0 && errno == EINTR)
			continue;
		if (wrote <= 0) {
			output->failed = true;
			break;
		}
		done += static_cast<std::size_t>(wrote);
	}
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

	int input_fd;
	struct stat input_status;
	if (!open_input(argv[1], &input_fd, &input_status))
		return kStatusInput;
	int output_fd;
	if (!open_output(argv[4], &input_status, &output_fd)) {
		close(input_fd);
		return kStatusOutput;
	}

	TextInput input;
	TextOutput output;
	start_text_input(&input, input_fd, S_ISCHR(input_status.st_mode));
	start_text_output(&output, output_fd);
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
	if (close(output_fd) != 0)
		written = false;
	close(input_fd);
	return written && !input.failed ? kStatusDone : kStatusIo;
}
