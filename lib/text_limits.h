// The sizes the text streams are built around: the stream buffer and the line piece.
#pragma once

#include <cstddef>

namespace srtretime {

// Each file is read or written through a buffer of this size.
constexpr std::size_t kStreamBufferSize = 4096;
// One line piece of at most 199 characters and its NUL. A timing line
// needs 30; longer lines arrive as several pieces, so every line fits.
constexpr std::size_t kLineBufferSize = 200;

} // namespace srtretime
