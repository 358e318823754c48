// The text streams in 16- and 32-bit code units: line pieces of units with the same rules as bytes, and their output in the same encoding.
//
// A file that begins with a UTF-16 or UTF-32 byte-order mark is text in
// code units of that width and byte order. Every rule of the byte streams
// holds for units in place of bytes: a CR unit directly before an LF unit
// is one LF, a lone CR stays, the first 0x1A unit ends the input, a piece
// holds at most 199 units, and every LF is written as a CR LF pair of
// units. A unit of 0x80 or above is ordinary text whatever its bytes
// are: U+0D0A holds a CR and an LF byte and ends no line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_stream.h"

// A piece as the retimer sees it: one character a unit, the unit itself
// below 0x80 and kWideCharacter for any other, so that such a unit is
// never a digit, white space, a sign or a line end. The units themselves
// are kept beside it, to be written back where the retimer left the
// character alone.
constexpr char kWideCharacter = static_cast<char>(0x80);

struct WidePiece {
	char line[kLineBufferSize];            // the characters, NUL after them
	std::uint32_t units[kLineBufferSize];  // the units they stand for
	std::size_t length;
};

// Writes the byte-order mark, which read_byte_order_mark left unread, to
// the output as it is: the output is in the input's encoding.
void copy_byte_order_mark(TextInput *input, TextOutput *output, TextEncoding encoding);

// Reads the next piece of units into `piece`, as read_text_line reads
// bytes. Returns false, with nothing stored, only when the input yields
// no unit at all; a failed read sets input->failed.
bool read_wide_line(TextInput *input, TextEncoding encoding, WidePiece *piece);

// The fast path for ordinary text, to call before each read_wide_line:
// copies the lines that lie whole in the input's buffer from the read
// position, as they are (a lone LF as CR LF), up to the first of 30
// characters, which it takes into `piece` and returns true for, so that
// the caller tests it and writes it with write_wide_text. Returns false
// when it stopped at a line for the piece reader: one whose end is not
// in the buffer, that holds a 0x1A unit, or that is longer than a piece.
bool copy_whole_wide_lines(TextInput *input, TextEncoding encoding, TextOutput *output, WidePiece *piece);

// Writes a piece in the encoding: each character the retimer changed or
// that is below 0x80 as its unit, each other its unit as read, each LF
// as CR LF. Returns false once a write has failed.
bool write_wide_text(const WidePiece *piece, TextEncoding encoding, TextOutput *output);

// Writes what the input holds after its last whole unit, the odd byte at
// the end of a UTF-16 file say, as it is; nothing when a 0x1A unit ended
// the input. Call at the end of the input.
void copy_partial_unit(TextInput *input, TextOutput *output);

// The bytes of one unit in the encoding: 2 or 4.
std::size_t width_of(TextEncoding encoding);

// Decodes the whole units of `count` bytes into their characters (as in
// a piece) and the units themselves. Returns how many: count ÷ width,
// any bytes after them left alone.
std::size_t decode_units(TextEncoding encoding, const unsigned char *bytes, std::size_t count, char *characters,
			 std::uint32_t *units);

// Writes `unit` as its width_of(encoding) bytes at `out`.
void encode_unit(TextEncoding encoding, std::uint32_t unit, unsigned char *out);
