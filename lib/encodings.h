// The encodings a text comes in: bytes, or 16- or 32-bit code units in the order their byte-order mark names; the mark, and units turned into characters and back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_encoding.h"

namespace srtretime {

// The longest byte-order mark, and so what must be at hand to tell one.
constexpr std::size_t kLongestMark = 4;

// Which encoding the byte-order mark at the start of `count` bytes names,
// and its length in `*length`: FF FE 00 00 and 00 00 FE FF (UTF-32, tried
// first, as the little-endian one begins like UTF-16's), FF FE and FE FF
// (UTF-16), EF BB BF (UTF-8, whose text is bytes: 3 long); no mark is
// bytes, 0 long. With fewer than 4 bytes a UTF-16 LE mark may yet turn
// out UTF-32's: give 4 unless the text is shorter.
TextEncoding encoding_of_mark(const unsigned char *bytes, std::size_t count, std::size_t *length);

// The bytes of one unit: 1 for bytes, 2 or 4.
std::size_t width_of(TextEncoding encoding);

// Decodes the whole units of `count` bytes into their characters and the
// units themselves (`units` may be null). Returns how many: count ÷ width,
// any bytes after them left alone.
std::size_t decode_units(TextEncoding encoding, const unsigned char *bytes, std::size_t count, char *characters,
			 std::uint32_t *units);

// Writes `unit` as its width_of(encoding) bytes at `out`.
void encode_unit(TextEncoding encoding, std::uint32_t unit, unsigned char *out);

} // namespace srtretime
