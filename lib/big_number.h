// Fixed-size unsigned big numbers for the exact decimal paths (private to the decimal conversions).
//
// The largest number either path builds is the exact decimal expansion
// of the smallest subnormal's neighbours: m × 5^1074 with m < 2^53, at
// most 53 + 1074 × log2(5) = 53 + 2493.9 < 2547 bits. Reading stays below
// 1,300 bits (at most 80 bits of digits times 10^310, or 10^332 shifted
// by 64 + 80 bits). 84 limbs of 32 bits = 2,688 bits hold either, so a
// big number never grows past its array; every write that lengthens one
// is checked against it all the same.
#pragma once

#include <cstdint>

#include "conversion_arithmetic.h"

namespace srtretime {

constexpr int kBigLimbs = 84;

struct Big {
	std::uint32_t limb[kBigLimbs]; // least significant first
	int used; // limbs in use; the top one is non-zero, none for zero
};

void big_set(Big *big, u128 value);
void big_multiply_small(Big *big, std::uint32_t factor);
// Multiplies by base^exponent; base is 5 or 10.
void big_multiply_power(Big *big, std::uint32_t base, std::int64_t exponent);
void big_shift_left(Big *big, int shift);
void big_shift_right_one(Big *big);
int big_bit_length(const Big *big);
// Returns -1, 0 or +1 as a is below, equal to or above b.
int big_compare(const Big *a, const Big *b);
// a -= b; requires a >= b.
void big_subtract(Big *a, const Big *b);
// Divides in place by a divisor below 2^32 and returns the remainder.
std::uint32_t big_divide_small(Big *big, std::uint32_t divisor);

} // namespace srtretime
