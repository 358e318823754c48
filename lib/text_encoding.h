// How a text is written, bytes or code units, and how a unit stands among the characters the passes read.
#pragma once

namespace srtretime {

// How a text is written: in bytes (ASCII, UTF-8 with or without its mark,
// a single-byte code page), or in the code units that a byte-order mark at
// its start names.
enum class TextEncoding { kBytes, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// A unit as a character for the passes, which work on characters: the
// unit itself below 0x80, kWideCharacter from 0x80 on, so that such a unit
// is never a digit, white space, a sign or a line end (U+0D0A ends no
// line). The units are kept beside the characters and written back where
// a pass left the character alone.
constexpr char kWideCharacter = static_cast<char>(0x80);

} // namespace srtretime
