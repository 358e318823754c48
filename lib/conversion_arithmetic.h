// The arithmetic the decimal conversions and the stamp job share: the bit patterns of doubles, 128-bit integers, powers of ten, the capacity check.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>

// 128-bit unsigned integers: the compiler's own where it has them (GCC and
// clang on 64-bit targets), else a pair of 64-bit halves with the same
// operators, so that 32-bit targets get the same results bit for bit.
// SRTRETIME_PORTABLE_INT128 forces the pair, to test it on any target.
#if defined(__SIZEOF_INT128__) && !defined(SRTRETIME_PORTABLE_INT128)
#define SRTRETIME_BUILTIN_INT128 1
#else
#include "uint128.h"
#endif

namespace srtretime {

#if defined(SRTRETIME_BUILTIN_INT128)
__extension__ typedef unsigned __int128 u128;
#endif

constexpr std::uint64_t kSignBit = 0x8000000000000000u;
constexpr std::uint64_t kFractionMask = 0x000FFFFFFFFFFFFFu;
constexpr std::uint64_t kQuietBit = 0x0008000000000000u;
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000u;
// The NaN that x86 and the tool's arithmetic produce for an invalid
// operation (0 × inf, inf - inf): sign set, only the quiet bit set.
constexpr std::uint64_t kDefaultNaN = 0xFFF8000000000000u;
constexpr int kExponentBias = 1023;
constexpr int kMantissaBits = 52;

inline double signed_zero(bool negative)
{
	return std::bit_cast<double>(negative ? kSignBit : 0);
}

inline double signed_infinity(bool negative)
{
	return std::bit_cast<double>((negative ? kSignBit : 0) | kInfinityBits);
}

// The number of significant bits: 0 for 0, 128 from 2^127 on.
inline int bit_length(u128 value)
{
	auto high = static_cast<std::uint64_t>(value >> 64);
	auto low = static_cast<std::uint64_t>(value);
	if (high != 0)
		return 128 - std::countl_zero(high);
	return 64 - std::countl_zero(low);
}

// 10^0 .. 10^38; 10^38 < 2^128 < 10^39.
struct PowersOfTen {
	u128 value[39];
};

constexpr PowersOfTen make_powers_of_ten()
{
	PowersOfTen table{};
	u128 power = 1;
	for (int i = 0; i < 39; i++) {
		table.value[i] = power;
		power *= 10;
	}
	return table;
}

inline constexpr PowersOfTen kPow10 = make_powers_of_ten();

// The number of decimal digits of `value`, 1 for 0.
inline int decimal_length(u128 value)
{
	int length = 1;
	while (length < 39 && value >= kPow10.value[length])
		length++;
	return length;
}

// Stops the program when a fixed buffer would be overrun. Every capacity
// here is derived from the largest input there can be, so this never
// fires; it turns a mistake in that derivation into a clean stop instead
// of a write past the buffer.
inline void require_capacity(bool fits)
{
	if (!fits)
		std::abort();
}

} // namespace srtretime
