// A portable 128-bit unsigned integer for targets whose compiler has none (private to the decimal conversions).
//
// Two 64-bit halves and the operators the conversions use, each exact
// modulo 2^128 like the built-in type: the results are the same bits on
// every target. Division is bit by bit; it is only on the rare paths.
#pragma once

#include <cstdint>

namespace srtretime {

struct u128 {
	std::uint64_t high;
	std::uint64_t low;

	constexpr u128() : high(0), low(0) {}
	// Implicit from smaller unsigned values, as the built-in type converts.
	constexpr u128(std::uint64_t value) : high(0), low(value) {}
	constexpr u128(std::uint64_t high_half, std::uint64_t low_half) : high(high_half), low(low_half) {}
	constexpr explicit operator std::uint64_t() const { return low; }
	constexpr explicit operator std::uint32_t() const { return static_cast<std::uint32_t>(low); }
	constexpr explicit operator bool() const { return (high | low) != 0; }
};

constexpr bool operator==(u128 a, u128 b)
{
	return a.high == b.high && a.low == b.low;
}

constexpr bool operator<(u128 a, u128 b)
{
	return a.high != b.high ? a.high < b.high : a.low < b.low;
}

constexpr bool operator!=(u128 a, u128 b) { return !(a == b); }
constexpr bool operator>(u128 a, u128 b) { return b < a; }
constexpr bool operator<=(u128 a, u128 b) { return !(b < a); }
constexpr bool operator>=(u128 a, u128 b) { return !(a < b); }

constexpr u128 operator+(u128 a, u128 b)
{
	std::uint64_t low = a.low + b.low;
	return u128(a.high + b.high + (low < a.low ? 1 : 0), low);
}

constexpr u128 operator-(u128 a, u128 b)
{
	return u128(a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low);
}

constexpr u128 operator~(u128 a)
{
	return u128(~a.high, ~a.low);
}

constexpr u128 operator&(u128 a, u128 b) { return u128(a.high & b.high, a.low & b.low); }
constexpr u128 operator|(u128 a, u128 b) { return u128(a.high | b.high, a.low | b.low); }

constexpr u128 operator<<(u128 a, int shift)
{
	if (shift == 0)
		return a;
	if (shift >= 64)
		return u128(a.low << (shift - 64), 0);
	return u128(a.high << shift | a.low >> (64 - shift), a.low << shift);
}

constexpr u128 operator>>(u128 a, int shift)
{
	if (shift == 0)
		return a;
	if (shift >= 64)
		return u128(0, a.high >> (shift - 64));
	return u128(a.high >> shift, a.low >> shift | a.high << (64 - shift));
}

// The full product of two 64-bit numbers, from four 32-bit products.
constexpr u128 multiply_64(std::uint64_t a, std::uint64_t b)
{
	const std::uint64_t mask = 0xFFFFFFFFu;
	std::uint64_t a0 = a & mask, a1 = a >> 32, b0 = b & mask, b1 = b >> 32;
	std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
	// The middle column: at most 3 × (2^32 - 1), no overflow of 64 bits.
	std::uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);
	return u128(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & mask));
}

constexpr u128 operator*(u128 a, u128 b)
{
	u128 product = multiply_64(a.low, b.low);
	product.high += a.high * b.low + a.low * b.high;
	return product;
}

// Quotient and remainder by shifting and subtracting, one bit at a time.
// A divisor of 0 is never passed.
constexpr u128 divide(u128 numerator, u128 divisor, u128 *remainder)
{
	u128 quotient;
	u128 rest;
	for (int bit = 127; bit >= 0; bit--) {
		rest = rest << 1 | ((numerator >> bit).low & 1);
		quotient = quotient << 1;
		if (rest >= divisor) {
			rest = rest - divisor;
			quotient.low |= 1;
		}
	}
	*remainder = rest;
	return quotient;
}

constexpr u128 operator/(u128 a, u128 b)
{
	u128 rest;
	return divide(a, b, &rest);
}

constexpr u128 operator%(u128 a, u128 b)
{
	u128 rest;
	divide(a, b, &rest);
	return rest;
}

constexpr u128 &operator+=(u128 &a, u128 b) { return a = a + b; }
constexpr u128 &operator*=(u128 &a, u128 b) { return a = a * b; }
constexpr u128 &operator/=(u128 &a, u128 b) { return a = a / b; }
constexpr u128 &operator|=(u128 &a, u128 b) { return a = a | b; }
constexpr u128 &operator>>=(u128 &a, int shift) { return a = a >> shift; }
constexpr u128 &operator<<=(u128 &a, int shift) { return a = a << shift; }
constexpr u128 &operator++(u128 &a) { return a = a + 1; }
constexpr u128 operator++(u128 &a, int)
{
	u128 before = a;
	a = a + 1;
	return before;
}

} // namespace srtretime
