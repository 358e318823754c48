// Eight bytes as one word, the same on a machine of either byte order, and the bits set in one: for the searches and tests that take text a word at a time.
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

// The number of bits set: the machine's instruction where the compiler
// may use it, else a few operations on the word, never a call to the
// compiler's runtime.
inline int bit_count(std::uint64_t bits)
{
#if defined(__POPCNT__) || defined(__ARM_NEON)
	return std::popcount(bits);
#else
	bits = bits - (bits >> 1 & 0x5555555555555555u);
	bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
	bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
	return static_cast<int>((bits * 0x0101010101010101u) >> 56);
#endif
}

} // namespace srtretime
