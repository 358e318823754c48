// The text streams: the input read as line pieces and the output written as text, each through its 4096-byte buffer.
//
// The line-end rules (CR LF read as LF, LF written as CR LF, 0x1A ends
// the input) are the tool's own on every platform, so both files are read
// and written through the file interface and these buffers, never through
// a text mode or a library's line reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_scanner.h"
#include "file_interface.h"
#include "text_limits.h"

// The input as text: a CR directly before an LF is dropped, a lone CR is
// kept, and the first 0x1A ends the input (on a character device it only
// drops the rest of that one read). The unread bytes are
// buffer[start, end); a CR at the very end of a block is held back until
// the next block says whether an LF follows it.
struct TextInput {
	const File *file;
	bool at_end; // end of file, a 0x1A or a failed read: nothing more comes
	bool failed; // a read failed
	std::size_t start;
	std::size_t end;
	unsigned char buffer[kStreamBufferSize];
};

// The output as text: every LF is written as CR LF, every other byte as
// it is. Once a write fails nothing more is written.
struct TextOutput {
	const File *file;
	bool failed;
	std::size_t length; // bytes waiting in buffer
	char buffer[kStreamBufferSize];
};

// Prepares `input` to read the open `file` (a character device such as a
// terminal gets the device rules).
void start_text_input(TextInput *input, const File *file);

// How the input's text is written: in bytes (ASCII, UTF-8 with or without
// its mark, a single-byte code page), or in the code units that a
// byte-order mark at its start names.
enum class TextEncoding { kBytes, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// Which encoding the byte-order mark at the start of `count` bytes names,
// and its length in `*length`: FF FE 00 00 and 00 00 FE FF (UTF-32, tried
// first, as the little-endian one begins like UTF-16's), FF FE and FE FF
// (UTF-16), EF BB BF (UTF-8, whose text is bytes); no mark is bytes, 0
// long.
TextEncoding encoding_of_mark(const unsigned char *bytes, std::size_t count, std::size_t *length);

// Reads the start of a freshly started input and says which encoding its
// byte-order mark names. The mark stays unread in the buffer. A device
// is always read as bytes. Call once, before anything else is read.
TextEncoding read_byte_order_mark(TextInput *input);

// Moves the bytes not yet taken to the front of the buffer and appends
// one read of raw bytes after them, with no text rule applied. Returns
// the count read: 0 at the end of the input (or an empty read from a
// device), -1 when the read failed (which sets input->failed).
std::ptrdiff_t read_block(TextInput *input);

// Prepares `output` to write the open `file`.
void start_text_output(TextOutput *output, const File *file);

// The lines that lie whole in the input's block from its read position,
// and where those that may be timing lines start.
struct LineBlock {
	WholeLines lines;
	std::size_t candidates;
	std::uint16_t starts[kMaxTimingCandidates];
};

// The fast path for ordinary text, to call before each read_text_line:
// finds the lines in the input's block that the piece reader would
// return whole, and those among them of 30 characters (29 bytes and an LF,
// or 29 bytes and a CR LF). Returns how many of those there are; each is
// candidate_line(input, block, i), to test and rewrite in place, and then
// write_whole_lines writes them all.
std::size_t scan_whole_lines(TextInput *input, LineBlock *block);

// The characters of candidate `i` of the block, where they lie in the
// input's buffer: 29 of them, and after them its LF or the CR of its
// CR LF (tested only for not being NUL).
char *candidate_line(TextInput *input, const LineBlock *block, std::size_t i);

// A candidate's characters before its line end written anew, as a text
// of any length (a stamp may gain or lose digits); null `text` keeps them
// as they lie.
struct RewrittenLine {
	const char *text;
	std::size_t length;
};
// What a rewritten text stands for: a candidate's characters before its
// line end.
constexpr std::size_t kRewrittenCharacters = 29;

// Writes the block's lines as text, each byte as it is and a lone LF as
// CR LF, and moves the input's read position past them. Where
// `rewritten` is not null it has an entry for each candidate, and the
// candidates with a text go out as that text followed by their line end.
// (The classic run rewrites its lines in place at their length and
// passes null.)
void write_whole_lines(TextInput *input, TextOutput *output, const LineBlock *block,
		       const RewrittenLine *rewritten = nullptr);

// Reads the next line piece into `line`: the characters up to and
// including the next LF, or size - 1 characters when no LF comes within
// them, or what is left at the end of the input. Stores the piece's
// length in `*length` and a NUL after it (the piece itself may hold NUL
// bytes). Returns false, with nothing stored, only when the input yields
// no character at all; a failed read sets input->failed.
bool read_text_line(char *line, std::size_t size, TextInput *input, std::size_t *length);

// Writes `length` characters of `text`, each LF as CR LF. Returns false
// once a write has failed.
bool write_text(const char *text, std::size_t length, TextOutput *output);

// Writes out what the buffer holds. Returns false once a write has failed.
bool flush_text(TextOutput *output);

// Appends `count` bytes to the output buffer as they are, with no line-end
// translation, writing the buffer out whenever it fills.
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
