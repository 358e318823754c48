// Eight bytes as one word, the same on a machine of either byte order: for the searches and tests that take text a word at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace srtretime {

// The eight bytes at `bytes` as a word, byte i in bits 8i to 8i + 7
// whatever the machine's byte order: one load where the machine is
// little-endian, shifts elsewhere.
inline std::uint64_t load_word(const void *bytes)
{
	const auto *p = static_cast<const unsigned char *>(bytes);
	if constexpr (std::endian::native == std::endian::little) {
		std::uint64_t word;
		std::memcpy(&word, p, sizeof word);
		return word;
	}
	std::uint64_t word = 0;
	for (unsigned i = 0; i < 8; i++)
		word |= std::uint64_t{p[i]} << (8 * i);
	return word;
}

} // namespace srtretime
