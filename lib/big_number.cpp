// Fixed-size unsigned big numbers: schoolbook arithmetic on 32-bit limbs.
#include "big_number.h"

namespace srtretime {

// Splits value into 32-bit limbs, low first; zero leaves used at 0. For 2^32 + 5 the limbs are 5
// then 1, with used at 2.
void big_set(Big *big, u128 value)
{
	big->used = 0;
	while (value != 0) { // at most 4 limbs
		big->limb[big->used++] = static_cast<std::uint32_t>(value);
		value >>= 32;
	}
}

void big_multiply_small(Big *big, std::uint32_t factor)
{
	std::uint64_t carry = 0;
	for (int i = 0; i < big->used; i++) {
		// A limb times a 32-bit factor plus the carry stays below 2^64, since (2^32 − 1)² + (2^32
		// − 1) < 2^64.
		std::uint64_t product = std::uint64_t{big->limb[i]} * factor + carry;
		big->limb[i] = static_cast<std::uint32_t>(product);
		carry = product >> 32;
	}
	if (carry != 0) {
		require_capacity(big->used < kBigLimbs);
		big->limb[big->used++] = static_cast<std::uint32_t>(carry);
	}
}

// Multiplies by base^exponent, nine or thirteen factors at a time.
void big_multiply_power(Big *big, std::uint32_t base, std::int64_t exponent)
{
	// 10^9 and 5^13 are the largest powers of each that fit 32 bits.
	const std::uint32_t step_factor = base == 10 ? 1000000000u : 1220703125u;
	// For base 10 and exponent 20 there are two multiplications by 10^9, then rest = 100.
	const int step = base == 10 ? 9 : 13;
	for (; exponent >= step; exponent -= step)
		big_multiply_small(big, step_factor);
	std::uint32_t rest = 1;
	for (; exponent > 0; exponent--)
		rest *= base;
	big_multiply_small(big, rest);
}

void big_shift_left(Big *big, int shift)
{
	if (big->used == 0)
		return;
	const int limbs = shift / 32;
	const int bits = shift % 32;
	// Walking from the top limb down reads each limb before any lower limb's shifted bits are
	// written over it. limb[top] is cleared first because the top limb's high part is ORed into
	// it.
	int top = big->used + limbs;
	require_capacity(top < kBigLimbs);
	big->limb[top] = 0;
	for (int i = big->used - 1; i >= 0; i--) {
		std::uint64_t wide = std::uint64_t{big->limb[i]} << bits;
		big->limb[i + limbs + 1] |= static_cast<std::uint32_t>(wide >> 32);
		big->limb[i + limbs] = static_cast<std::uint32_t>(wide);
	}
	for (int i = 0; i < limbs; i++)
		big->limb[i] = 0;
	big->used = top + 1;
	while (big->used > 0 && big->limb[big->used - 1] == 0)
		big->used--;
}

void big_shift_right_one(Big *big)
{
	for (int i = 0; i < big->used; i++) {
		std::uint32_t next = i + 1 < big->used ? big->limb[i + 1] : 0;
		// Each limb takes the low bit of the limb above as its new top bit.
		big->limb[i] = (big->limb[i] >> 1) | (next << 31);
	}
	while (big->used > 0 && big->limb[big->used - 1] == 0)
		big->used--;
}

int big_bit_length(const Big *big)
{
	if (big->used == 0)
		return 0;
	// Two limbs with a top limb of 1 give 32 + 1 = 33 bits.
	return (big->used - 1) * 32 + bit_length(big->limb[big->used - 1]);
}

int big_compare(const Big *a, const Big *b)
{
	// With no zero top limb, more limbs always means a larger number.
	if (a->used != b->used)
		return a->used < b->used ? -1 : 1;
	for (int i = a->used - 1; i >= 0; i--) {
		if (a->limb[i] != b->limb[i])
			return a->limb[i] < b->limb[i] ? -1 : 1;
	}
	return 0;
}

void big_subtract(Big *a, const Big *b)
{
	std::int64_t borrow = 0;
	for (int i = 0; i < a->used; i++) {
		std::int64_t difference = std::int64_t{a->limb[i]} - borrow -
					  (i < b->used ? std::int64_t{b->limb[i]} : 0);
		// A negative difference borrows 1 from the next limb and is brought back into range by
		// adding 2^32.
		borrow = difference < 0 ? 1 : 0;
		a->limb[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
	}
	while (a->used > 0 && a->limb[a->used - 1] == 0)
		a->used--;
}

std::uint32_t big_divide_small(Big *big, std::uint32_t divisor)
{
	std::uint64_t remainder = 0;
	for (int i = big->used - 1; i >= 0; i--) {
		// The remainder is below the divisor, so remainder · 2^32 + limb fits 64 bits. Dividing
		// 2^32 + 5 by 2, the top limb gives 0 remainder 1, then 2^32 + 5 gives 2^31 + 2 remainder
		// 1.
		std::uint64_t part = (remainder << 32) | big->limb[i];
		big->limb[i] = static_cast<std::uint32_t>(part / divisor);
		remainder = part % divisor;
	}
	while (big->used > 0 && big->limb[big->used - 1] == 0)
		big->used--;
	return static_cast<std::uint32_t>(remainder);
}

} // namespace srtretime
