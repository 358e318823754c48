// Decimal number reading and writing.
//
// Every result is computed from integers and bits. Reading turns the text
// into D × 10^P (D at most 24 digits) and rounds that to 53 bits, with ties
// toward zero; writing takes the first 18 digits of a double's exact
// expansion, rounds them to 17 and then rounds that digit string half up.
// Each has a fast path that is itself exact integer arithmetic over a range
// where 128 bits suffice, and a big-number path for the rest.
#include "decimal.h"

#include <cfloat>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kSignBit = 0x8000000000000000u;
constexpr std::uint64_t kFractionMask = 0x000FFFFFFFFFFFFFu;
constexpr std::uint64_t kQuietBit = 0x0008000000000000u;
// The NaN that x86 and the tool's arithmetic produce for an invalid
// operation (0 × inf, inf - inf): sign set, only the quiet bit set.
constexpr std::uint64_t kDefaultNaN = 0xFFF8000000000000u;
constexpr int kExponentBias = 1023;
constexpr int kMantissaBits = 52;

std::uint64_t bits_of(double value)
{
	std::uint64_t bits;
	std::memcpy(&bits, &value, sizeof bits);
	return bits;
}

double double_of(std::uint64_t bits)
{
	double value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

double signed_zero(bool negative)
{
	return double_of(negative ? kSignBit : 0);
}

double signed_infinity(bool negative)
{
	return double_of((negative ? kSignBit : 0) | 0x7FF0000000000000u);
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

bool is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

int bit_length(u128 value)
{
	auto high = static_cast<std::uint64_t>(value >> 64);
	auto low = static_cast<std::uint64_t>(value);
	if (high != 0)
		return 128 - __builtin_clzll(high);
	return low != 0 ? 64 - __builtin_clzll(low) : 0;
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

constexpr PowersOfTen kPow10 = make_powers_of_ten();

int decimal_length(u128 value)
{
	int length = 1;
	while (length < 39 && value >= kPow10.value[length])
		length++;
	return length;
}

// ---------------------------------------------------------------------
// Fixed-size unsigned big numbers for the exact paths.
//
// The largest number either path builds is the exact decimal expansion
// of the smallest subnormal's neighbours: m × 5^1074 with m < 2^53, at
// most 53 + 1074 × log2(5) = 53 + 2493.9 < 2547 bits. Reading stays below
// 1,300 bits (at most 80 bits of digits times 10^310, or 10^332 shifted
// by 64 + 80 bits). 84 limbs of 32 bits = 2,688 bits hold either, so a
// big number never grows past its array.
constexpr int kBigLimbs = 84;

struct Big {
	std::uint32_t limb[kBigLimbs];
	int used; // limbs in use; the top one is non-zero, none for zero
};

void big_set(Big *big, u128 value)
{
	big->used = 0;
	while (value != 0) {
		big->limb[big->used++] = static_cast<std::uint32_t>(value);
		value >>= 32;
	}
}

void big_multiply_small(Big *big, std::uint32_t factor)
{
	std::uint64_t carry = 0;
	for (int i = 0; i < big->used; i++) {
		std::uint64_t product = std::uint64_t{big->limb[i]} * factor + carry;
		big->limb[i] = static_cast<std::uint32_t>(product);
		carry = product >> 32;
	}
	if (carry != 0)
		big->limb[big->used++] = static_cast<std::uint32_t>(carry);
}

// Multiplies by base^exponent, nine or thirteen factors at a time.
void big_multiply_power(Big *big, std::uint32_t base, std::int64_t exponent)
{
	// 10^9 and 5^13 are the largest powers of each that fit 32 bits.
	const std::uint32_t step_factor = base == 10 ? 1000000000u : 1220703125u;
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
	int top = big->used + limbs;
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
		big->limb[i] = (big->limb[i] >> 1) | (next << 31);
	}
	while (big->used > 0 && big->limb[big->used - 1] == 0)
		big->used--;
}

int big_bit_length(const Big *big)
{
	if (big->used == 0)
		return 0;
	return (big->used - 1) * 32 + bit_length(big->limb[big->used - 1]);
}

int big_compare(const Big *a, const Big *b)
{
	if (a->used != b->used)
		return a->used < b->used ? -1 : 1;
	for (int i = a->used - 1; i >= 0; i--) {
		if (a->limb[i] != b->limb[i])
			return a->limb[i] < b->limb[i] ? -1 : 1;
	}
	return 0;
}

// a -= b; requires a >= b.
void big_subtract(Big *a, const Big *b)
{
	std::int64_t borrow = 0;
	for (int i = 0; i < a->used; i++) {
		std::int64_t difference = std::int64_t{a->limb[i]} - borrow -
					  (i < b->used ? std::int64_t{b->limb[i]} : 0);
		borrow = difference < 0 ? 1 : 0;
		a->limb[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
	}
	while (a->used > 0 && a->limb[a->used - 1] == 0)
		a->used--;
}

// Divides in place by a divisor below 2^32 and returns the remainder.
std::uint32_t big_divide_small(Big *big, std::uint32_t divisor)
{
	std::uint64_t remainder = 0;
	for (int i = big->used - 1; i >= 0; i--) {
		std::uint64_t part = (remainder << 32) | big->limb[i];
		big->limb[i] = static_cast<std::uint32_t>(part / divisor);
		remainder = part % divisor;
	}
	while (big->used > 0 && big->limb[big->used - 1] == 0)
		big->used--;
	return static_cast<std::uint32_t>(remainder);
}

// ---------------------------------------------------------------------
// Reading.

struct Decimal {
	bool negative;
	u128 digits;        // D: no trailing zeros; 0 when the digits are all 0
	std::int64_t power; // P: the number is D × 10^P
};

// At most 24 significant digits count: 10^24 < 2^80, so D, even after
// the 25th digit has carried into it, fits 128 bits.
constexpr int kSignificantDigits = 24;
// An exponent part above this counts as kExponentCap + 1. Beyond it every
// D × 10^P is out of the double range in either direction anyway.
constexpr int kExponentCap = 5200;

// Skips the leading white space and an optional sign, which every number
// the tool reads may have; reports whether the sign was '-'.
const char *skip_space_and_sign(const char *p, bool *negative)
{
	while (is_space(*p))
		p++;
	*negative = *p == '-';
	if (*p == '+' || *p == '-')
		p++;
	return p;
}

const char *skip_digits(const char *p)
{
	while (is_digit(*p))
		p++;
	return p;
}

// Reads the exponent part at `p`, or returns 0 when there is none.
int scan_exponent(const char *p)
{
	if (*p != 'e' && *p != 'E' && *p != 'd' && *p != 'D')
		return 0;
	p++;
	bool negative = *p == '-';
	if (*p == '+' || *p == '-')
		p++;
	int exponent = 0;
	for (; is_digit(*p); p++) {
		exponent = exponent * 10 + (*p - '0');
		if (exponent > kExponentCap) {
			exponent = kExponentCap + 1;
			break;
		}
	}
	return negative ? -exponent : exponent;
}

// The significant digits as they are counted: the first 19 in `head`,
// up to five more in `tail`, and the 25th only as a rounding flag.
struct DigitCount {
	std::uint64_t head;
	std::uint64_t tail;
	int counted;        // digits in head and tail, at most 24
	int tail_digits;
	bool round_up;      // the 25th digit is 5 or more
	std::int64_t point; // the number is 0.d1d2d3... × 10^point
	bool seen;          // a non-zero digit has come
};

constexpr int kHeadDigits = 19; // 10^19 - 1 < 2^64

void count_digit(DigitCount *count, char c)
{
	auto digit = static_cast<std::uint64_t>(c - '0');
	if (count->counted < kHeadDigits) {
		count->head = count->head * 10 + digit;
	} else if (count->counted < kSignificantDigits) {
		count->tail = count->tail * 10 + digit;
		count->tail_digits++;
	} else {
		if (count->counted == kSignificantDigits)
			count->round_up = c >= '5';
		count->counted = kSignificantDigits + 1;
		return;
	}
	count->counted++;
}

void count_integer_digits(DigitCount *count, const char *p, const char *end)
{
	if (!count->seen) {
		while (p < end && *p == '0')
			p++;
		count->seen = p < end;
	}
	count->point += end - p;
	for (; p < end; p++)
		count_digit(count, *p);
}

void count_fraction_digits(DigitCount *count, const char *p, const char *end)
{
	if (!count->seen) {
		const char *first = p;
		while (p < end && *p == '0')
			p++;
		count->point -= p - first;
		count->seen = p < end;
	}
	for (; p < end; p++)
		count_digit(count, *p);
}

// Turns the text into D × 10^P. Returns false when it has no mantissa.
bool scan_decimal(const char *text, Decimal *dec)
{
	const char *p = skip_space_and_sign(text, &dec->negative);

	const char *integer = p;
	const char *integer_end = skip_digits(p);
	const char *fraction = integer_end;
	const char *fraction_end = integer_end;
	if (*integer_end == '.') {
		fraction = integer_end + 1;
		fraction_end = skip_digits(fraction);
	}
	if (integer_end == integer && fraction_end == fraction)
		return false;

	DigitCount count = {0, 0, 0, 0, false, 0, false};
	count_integer_digits(&count, integer, integer_end);
	count_fraction_digits(&count, fraction, fraction_end);
	if (!count.seen) {
		dec->digits = 0;
		dec->power = 0;
		return true;
	}
	int counted = count.counted;
	if (counted > kSignificantDigits)
		counted = kSignificantDigits;
	dec->power = count.point - counted + scan_exponent(fraction_end);

	if (count.counted <= kHeadDigits) {
		// The common case: at most 19 digits, all in 64 bits.
		std::uint64_t digits = count.head;
		while (digits % 10 == 0) {
			digits /= 10;
			dec->power++;
		}
		dec->digits = digits;
		return true;
	}
	u128 digits = u128{count.head} * static_cast<std::uint64_t>(kPow10.value[count.tail_digits]) + count.tail;
	// Rounds the 24th digit half up on the 25th alone; a carry out of 24
	// nines gives 10^24, which the trailing-zero loop folds into P.
	if (count.round_up)
		digits++;
	while (digits % 10 == 0) {
		digits /= 10;
		dec->power++;
	}
	// A significand wider than 64 bits keeps only its top 64 bits unless
	// it is an integer read as it stands.
	int length = bit_length(digits);
	if (length > 64 && dec->power != 0) {
		int shift = length - 64;
		digits = (digits >> shift) << shift;
	}
	dec->digits = digits;
	return true;
}

// The double nearest to (q + f) × 2^exponent, where 0 < f < 1 when
// `inexact` and f = 0 otherwise; `inexact` requires q >= 2^54 so that f
// only decides ties. Rounds to 53 bits with an unbounded exponent, ties
// toward zero, then maps magnitudes from 2^1024 up to infinity and those
// below 2^-1022 to +0.0.
double rounded_double(bool negative, u128 q, std::int64_t exponent, bool inexact)
{
	int length = bit_length(q);
	std::uint64_t mantissa;
	if (length <= 53) {
		mantissa = static_cast<std::uint64_t>(q) << (53 - length);
		exponent -= 53 - length;
	} else {
		int shift = length - 53;
		mantissa = static_cast<std::uint64_t>(q >> shift);
		u128 rest = q & ((u128{1} << shift) - 1);
		u128 half = u128{1} << (shift - 1);
		// Round to nearest; an exact tie goes toward zero.
		if (rest > half || (rest == half && inexact))
			mantissa++;
		exponent += shift;
		if (mantissa == std::uint64_t{1} << 53) {
			mantissa >>= 1;
			exponent++;
		}
	}
	std::int64_t top = exponent + kMantissaBits; // magnitude in [2^top, 2^(top+1))
	if (top >= 1024)
		return signed_infinity(negative);
	if (top < -1022)
		return 0.0;
	std::uint64_t bits = (static_cast<std::uint64_t>(top + kExponentBias) << kMantissaBits) |
			     (mantissa & kFractionMask);
	return double_of(bits | (negative ? kSignBit : 0));
}

// Settles the numbers whose size alone gives the result. D has at most 25
// digits; D × 10^P lies in [10^(P+n-1), 10^(P+n)) for n digits, so from
// P+n-1 >= 309 it is above the largest double and from P+n <= -308 it is
// below 10^-308 < 2^-1022.
bool out_of_range(const Decimal *dec, double *result)
{
	if (dec->power > -309 && dec->power < 285)
		return false; // with 1 to 25 digits, neither bound can be reached
	std::int64_t magnitude = dec->power + decimal_length(dec->digits);
	if (magnitude - 1 >= 309) {
		*result = signed_infinity(dec->negative);
		return true;
	}
	if (magnitude <= -308) {
		*result = 0.0;
		return true;
	}
	return false;
}

// 10^0 .. 10^22 as doubles: all exact, since 5^22 < 2^53.
constexpr double kPow10Double[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
				   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
				   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^-0 .. 10^-22 rounded to doubles, for cheap first candidates.
constexpr double kPow10Inverse[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
				    1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
				    1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// Whether the floating-point environment rounds each double operation to
// nearest: 1 + 0.75 ulp and -1 - 0.75 ulp must both round away from 1,
// which only rounding to nearest does. The barrier keeps the compiler
// from folding the sums at compile time, under its own rounding.
bool is_round_to_nearest()
{
#if FLT_EVAL_METHOD == 0
	double one = 1.0;
	double three_quarters_ulp = 0x1.8p-53;
	__asm__ volatile("" : "+m"(one), "+m"(three_quarters_ulp));
	return one + three_quarters_ulp == 0x1.0000000000001p0 &&
	       -one - three_quarters_ulp == -0x1.0000000000001p0;
#else
	return false; // excess precision could round twice
#endif
}

// Whether `candidate` is the double nearest to D / 10^k, for D below 2^53:
// with the candidate m × 2^-s, |m × 10^k - D × 2^s| < 10^k / 2, or a
// quarter on the low side of a power of two. A candidate far enough off
// to make these products overflow is refused before they are formed.
bool is_nearest_quotient(u128 digits, int k, double candidate)
{
	std::uint64_t bits = bits_of(candidate);
	int field = static_cast<int>(bits >> kMantissaBits);
	int shift = kExponentBias + kMantissaBits - field;
	if (field == 0 || field == 0x7FF || shift <= 0 || bit_length(digits) + shift > 127)
		return false;
	std::uint64_t m = (bits & kFractionMask) | (std::uint64_t{1} << kMantissaBits);
	u128 scale = kPow10.value[k];
	u128 ours = u128{m} * scale;
	u128 exact = digits << shift;
	u128 error = ours > exact ? ours - exact : exact - ours;
	bool low_side_of_power = exact < ours && m == (std::uint64_t{1} << kMantissaBits);
	return error * (low_side_of_power ? 4 : 2) < scale;
}

// D / 10^k for D below 2^53 and k up to 22. Hardware arithmetic on the
// exact D only proposes candidates (a product with a rounded 10^-k, then
// the quotient by the exact 10^k, which also depends on the rounding
// mode); a candidate is returned only once proven nearest. No tie can
// occur: a quotient exactly halfway would need 5^k to divide D and leave
// an odd multiple of 54 bits, more than D has.
bool nearest_quotient(const Decimal *dec, double *result)
{
	int k = static_cast<int>(-dec->power);
	auto d = static_cast<double>(static_cast<std::uint64_t>(dec->digits));
	if (is_round_to_nearest()) {
		// Exact operands and one correctly rounded division: the nearest.
		double quotient = d / kPow10Double[k];
		*result = dec->negative ? -quotient : quotient;
		return true;
	}
	double candidate = d * kPow10Inverse[k];
	if (!is_nearest_quotient(dec->digits, k, candidate)) {
		candidate = d / kPow10Double[k];
		if (!is_nearest_quotient(dec->digits, k, candidate))
			return false;
	}
	*result = dec->negative ? -candidate : candidate;
	return true;
}

// D × 10^P in 128-bit arithmetic: an integer up to 2^128, or D below 2^64
// over 10^k up to 10^19 (the quotient then has 64 bits or more, so the
// remainder only has to say whether the division was exact).
bool fast_decimal_to_double(const Decimal *dec, double *result)
{
	if (dec->power >= 0) {
		if (dec->power > 38)
			return false;
		u128 scale = kPow10.value[dec->power];
		if (dec->digits > ~u128{0} / scale)
			return false;
		*result = rounded_double(dec->negative, dec->digits * scale, 0, false);
		return true;
	}
	if (dec->power >= -22 && dec->digits < (u128{1} << 53) && nearest_quotient(dec, result))
		return true;
	if (dec->power < -19 || (dec->digits >> 64) != 0)
		return false;
	int shift = 128 - bit_length(dec->digits);
	u128 numerator = dec->digits << shift;
	auto denominator = static_cast<std::uint64_t>(kPow10.value[-dec->power]);
	u128 quotient = numerator / denominator;
	bool inexact = numerator != quotient * denominator;
	*result = rounded_double(dec->negative, quotient, -shift, inexact);
	return true;
}

// D × 10^P by big-number division: scales the ratio by 2^s so that its
// integer quotient has 63 to 65 bits, divides bit by bit, and rounds with
// the remainder as the inexact flag.
double exact_decimal_to_double(const Decimal *dec)
{
	Big numerator;
	Big denominator;
	big_set(&numerator, dec->digits);
	big_set(&denominator, 1);
	if (dec->power >= 0)
		big_multiply_power(&numerator, 10, dec->power);
	else
		big_multiply_power(&denominator, 10, -dec->power);
	int shift = 64 - (big_bit_length(&numerator) - big_bit_length(&denominator));
	if (shift > 0)
		big_shift_left(&numerator, shift);
	else
		big_shift_left(&denominator, -shift);
	// numerator < 2^(bits(denominator) + 64), so the quotient is below 2^65.
	big_shift_left(&denominator, 64);
	u128 quotient = 0;
	for (int bit = 64; bit >= 0; bit--) {
		if (big_compare(&numerator, &denominator) >= 0) {
			big_subtract(&numerator, &denominator);
			quotient |= u128{1} << bit;
		}
		big_shift_right_one(&denominator);
	}
	return rounded_double(dec->negative, quotient, -shift, numerator.used != 0);
}

// The plain form that rates and seconds fields take: at most 19 digits
// with at most one point and no exponent, so that D fits 64 bits and
// P = -(digits after the point). Returns false for anything else, which
// the general scanner then reads.
bool scan_plain_decimal(const char *text, Decimal *dec)
{
	const char *p = skip_space_and_sign(text, &dec->negative);
	std::uint64_t digits = 0;
	int count = 0;
	const char *point = nullptr;
	for (;; p++) {
		if (is_digit(*p)) {
			if (++count > kHeadDigits)
				return false;
			digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
		} else if (*p == '.' && point == nullptr) {
			point = p;
		} else {
			break;
		}
	}
	if (count == 0 || *p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')
		return false;
	dec->digits = digits;
	dec->power = point != nullptr ? -(p - point - 1) : 0;
	return true;
}

double read_decimal_with(const char *text, bool allow_fast)
{
	Decimal dec;
	if (allow_fast && scan_plain_decimal(text, &dec) && dec.digits < (u128{1} << 53)) {
		// Trailing zeros need not be removed: D and 10^k stay exact.
		if (dec.digits == 0)
			return signed_zero(dec.negative);
		double result;
		if (dec.power == 0) {
			// An integer below 2^53 converts exactly.
			auto value = static_cast<double>(static_cast<std::uint64_t>(dec.digits));
			return dec.negative ? -value : value;
		}
		if (nearest_quotient(&dec, &result))
			return result;
	}
	if (!scan_decimal(text, &dec))
		return 0.0;
	if (dec.digits == 0)
		return signed_zero(dec.negative);
	double result;
	if (out_of_range(&dec, &result))
		return result;
	if (allow_fast && fast_decimal_to_double(&dec, &result))
		return result;
	return exact_decimal_to_double(&dec);
}

// ---------------------------------------------------------------------
// Writing.

// A value as the fixed-point writer sees it: sign, digit string and the
// decimal exponent E of 0.d1d2d3... × 10^E. The digit string is either
// `text`, for infinities and NaNs, or the 17 digits d1..d17 held as an
// integer in `digits` (0 for a zero).
struct DigitString {
	bool negative;
	const char *text;
	std::uint64_t digits;
	int exponent;
};

constexpr int kDigits = 17;

// Rounds the first 18 significant digits of the exact expansion to 17:
// the 18th digit rounds the 17th half up, carrying through nines.
void set_seventeen_digits(DigitString *ds, std::uint64_t eighteen, int exponent)
{
	std::uint64_t seventeen = eighteen / 10;
	if (eighteen % 10 >= 5)
		seventeen++;
	if (seventeen == 100000000000000000u) { // 10^17: the carry passed d1
		seventeen /= 10;
		exponent++;
	}
	ds->text = nullptr;
	ds->digits = seventeen;
	ds->exponent = exponent;
}

constexpr std::uint64_t kTenTo17 = 100000000000000000u;
constexpr std::uint64_t kTenTo18 = 1000000000000000000u;

// The first 18 digits of m × 2^e where 128-bit integers hold them
// exactly: integers below 2^127, and fractions from about 10^-5 to 10^18,
// where floor(x × 10^j) = (m × 10^j) >> -e with 10^j up to 10^22.
bool fast_digits(std::uint64_t m, int e, DigitString *ds)
{
	u128 integer = 0;
	bool is_integer = false;
	if (e >= 0) {
		if (e > 74)
			return false;
		integer = u128{m} << e;
		is_integer = true;
	} else if (-e < 64 && (m & ((std::uint64_t{1} << -e) - 1)) == 0) {
		integer = m >> -e;
		is_integer = true;
	}
	if (is_integer) {
		int length = decimal_length(integer);
		u128 eighteen = length <= 18 ? integer * kPow10.value[18 - length]
					     : integer / kPow10.value[length - 18];
		set_seventeen_digits(ds, static_cast<std::uint64_t>(eighteen), length);
		return true;
	}
	int shift = -e;
	if (shift > 127)
		return false;
	// x lies in [2^(b-1), 2^b); 78913 / 2^18 is just below log10(2), so
	// this guess of floor(log10 x) + 1 is at most one too small and is
	// corrected below.
	int b = bit_length(m) + e;
	int guess = ((b - 1) * 78913 >> 18) + 1;
	int j = 18 - guess;
	for (int attempt = 0; attempt < 3; attempt++) {
		if (j < 0 || j > 22)
			return false;
		u128 eighteen = (u128{m} * kPow10.value[j]) >> shift;
		if (eighteen >= kTenTo18) {
			j--;
		} else if (eighteen < kTenTo17) {
			j++;
		} else {
			set_seventeen_digits(ds, static_cast<std::uint64_t>(eighteen), 18 - j);
			return true;
		}
	}
	return false;
}

// The first 18 digits of m × 2^e from its whole exact expansion: the
// integer m × 2^e, or m × 5^-e read as that many decimals. At most 767
// digits, in 86 chunks of nine.
void exact_digits(std::uint64_t m, int e, DigitString *ds)
{
	Big big;
	big_set(&big, m);
	int decimals = 0;
	if (e >= 0) {
		big_shift_left(&big, e);
	} else {
		big_multiply_power(&big, 5, -e);
		decimals = -e;
	}
	std::uint32_t chunk[90];
	int chunks = 0;
	while (big.used != 0)
		chunk[chunks++] = big_divide_small(&big, 1000000000u);
	int length = decimal_length(chunk[chunks - 1]) + (chunks - 1) * 9;
	std::uint64_t eighteen = 0;
	int taken = 0;
	for (int i = chunks - 1; i >= 0 && taken < 18; i--) {
		std::uint32_t value = chunk[i];
		int width = i == chunks - 1 ? decimal_length(value) : 9;
		for (int k = width - 1; k >= 0 && taken < 18; k--, taken++)
			eighteen = eighteen * 10 + value / static_cast<std::uint32_t>(kPow10.value[k]) % 10;
	}
	for (; taken < 18; taken++)
		eighteen *= 10;
	set_seventeen_digits(ds, eighteen, length - decimals);
}

void digit_string(double value, bool allow_fast, DigitString *ds)
{
	std::uint64_t bits = bits_of(value);
	int field = static_cast<int>((bits >> kMantissaBits) & 0x7FF);
	std::uint64_t fraction = bits & kFractionMask;
	ds->negative = (bits & kSignBit) != 0;
	if (field == 0x7FF) {
		if (fraction == 0)
			ds->text = "1#INF";
		else if (bits == kDefaultNaN)
			ds->text = "1#IND";
		else if ((fraction & kQuietBit) != 0)
			ds->text = "1#QNAN";
		else
			ds->text = "1#SNAN";
		ds->exponent = 1;
		return;
	}
	if (field == 0 && fraction == 0) {
		ds->negative = false; // a negative zero is written like +0
		ds->text = nullptr;
		ds->digits = 0;
		ds->exponent = 0;
		return;
	}
	std::uint64_t m = field == 0 ? fraction : fraction | (std::uint64_t{1} << kMantissaBits);
	int e = (field == 0 ? 1 : field) - kExponentBias - kMantissaBits;
	if (!allow_fast || !fast_digits(m, e, ds))
		exact_digits(m, e, ds);
}

// Output that never writes past `size`, while still counting the length
// of the whole text.
struct Sink {
	char *out;
	std::size_t size;
	std::size_t length;
};

void put_repeated(Sink *sink, char c, std::size_t count)
{
	if (sink->length + 1 < sink->size) {
		std::size_t room = sink->size - 1 - sink->length;
		std::memset(sink->out + sink->length, c, count < room ? count : room);
	}
	sink->length += count;
}

void put(Sink *sink, char c)
{
	put_repeated(sink, c, 1);
}

void put_bytes(Sink *sink, const char *bytes, std::size_t count)
{
	if (sink->length + 1 < sink->size) {
		std::size_t room = sink->size - 1 - sink->length;
		std::memcpy(sink->out + sink->length, bytes, count < room ? count : room);
	}
	sink->length += count;
}

// The same rounding and layout in integer arithmetic, for a numeric digit
// string whose kept characters fit 17 places: the kept digits form the
// integer q, rounded up when the next digit is 5 or more, and the text is
// q / 10^decimals, a point, and q % 10^decimals. Returns false when the
// case is not one of those.
bool layout_integers(const DigitString *ds, int width, int decimals, Sink *sink)
{
	std::int64_t n = std::int64_t{ds->exponent} + decimals;
	if (ds->text != nullptr || decimals > kDigits || n > kDigits)
		return false;
	std::uint64_t kept = 0;
	if (n >= 0) {
		auto unkept = static_cast<int>(kDigits - n);
		kept = ds->digits / static_cast<std::uint64_t>(kPow10.value[unkept]);
		// Round half up on the first dropped digit, if there is one.
		if (unkept > 0 && ds->digits / static_cast<std::uint64_t>(kPow10.value[unkept - 1]) % 10 >= 5)
			kept++;
	}
	auto scale = static_cast<std::uint64_t>(kPow10.value[decimals]);
	std::uint64_t integral = kept / scale;
	std::uint64_t fraction = kept % scale;

	// At most 18 integral digits, a point and 17 decimals.
	char body[40];
	char *end = body + sizeof body;
	char *p = end;
	for (int i = 0; i < decimals; i++, fraction /= 10)
		*--p = static_cast<char>('0' + fraction % 10);
	if (decimals > 0)
		*--p = '.';
	do {
		*--p = static_cast<char>('0' + integral % 10);
		integral /= 10;
	} while (integral != 0);
	auto length = static_cast<std::size_t>(end - p) + (ds->negative ? 1 : 0);
	if (ds->negative)
		put(sink, '-');
	if (static_cast<std::size_t>(width) > length)
		put_repeated(sink, '0', static_cast<std::size_t>(width) - length);
	put_bytes(sink, p, static_cast<std::size_t>(end - p));
	return true;
}

// Rounds the digit string to `decimals` places, half up on the character
// codes (so a 'N' followed by a letter becomes 'O'), and lays it out.
void layout_characters(const DigitString *ds, int width, int decimals, Sink *sink)
{
	char digits[kDigits];
	int length = 0;
	if (ds->text != nullptr) {
		length = static_cast<int>(std::strlen(ds->text));
		std::memcpy(digits, ds->text, static_cast<std::size_t>(length));
	} else {
		std::uint64_t value = ds->digits;
		for (int i = kDigits - 1; i >= 0; i--, value /= 10)
			digits[i] = static_cast<char>('0' + value % 10);
		length = kDigits;
		while (length > 1 && digits[length - 1] == '0')
			length--;
	}
	// kept[0..kept_length) are the kept characters that differ from '0';
	// kept_zeros more '0' characters follow them. One extra place takes
	// the '1' that a carry past the first character puts in front.
	char kept[20];
	int kept_length = 0;
	std::int64_t kept_zeros = 0;
	int exponent = ds->exponent;
	std::int64_t n = std::int64_t{exponent} + decimals;
	if (n >= 0) {
		kept_length = n < length ? static_cast<int>(n) : length;
		kept_zeros = n - kept_length;
		std::memcpy(kept, digits, static_cast<std::size_t>(kept_length));
		// Round half up on the first dropped character; an absent one
		// counts as below '5'.
		if (n < length && digits[n] >= '5') {
			int i = kept_length - 1;
			while (i >= 0 && kept[i] == '9')
				kept[i--] = '0';
			if (i >= 0) {
				kept[i]++;
			} else {
				std::memmove(kept + 1, kept, static_cast<std::size_t>(kept_length));
				kept[0] = '1';
				kept_length++;
				exponent++;
			}
		}
	}

	std::int64_t integral = exponent > 0 ? exponent : 1;
	std::int64_t leading_zeros = 0; // zeros between the point and the kept characters
	if (exponent <= 0)
		leading_zeros = -std::int64_t{exponent} < decimals ? -std::int64_t{exponent} : decimals;
	std::int64_t text_length = (ds->negative ? 1 : 0) + integral + (decimals > 0 ? 1 + decimals : 0);
	std::int64_t fill = width > text_length ? width - text_length : 0;

	if (ds->negative)
		put(sink, '-');
	put_repeated(sink, '0', static_cast<std::size_t>(fill));
	std::int64_t next = 0; // index of the next kept character to write
	if (exponent > 0) {
		for (; next < exponent && next < kept_length; next++)
			put(sink, kept[next]);
		put_repeated(sink, '0', static_cast<std::size_t>(exponent - next));
		next = exponent;
	} else {
		put(sink, '0');
	}
	if (decimals > 0) {
		put(sink, '.');
		put_repeated(sink, '0', static_cast<std::size_t>(leading_zeros));
		for (; next < kept_length; next++)
			put(sink, kept[next]);
		std::int64_t all = kept_length + kept_zeros;
		put_repeated(sink, '0', static_cast<std::size_t>(all > next ? all - next : 0));
	}
}

std::size_t format_fixed_with(double value, int width, int decimals, char *out,
			      std::size_t size, bool allow_fast)
{
	DigitString ds;
	digit_string(value, allow_fast, &ds);
	width = width < 0 ? 0 : width;
	decimals = decimals < 0 ? 0 : decimals;
	Sink sink = {out, size, 0};
	if (!allow_fast || !layout_integers(&ds, width, decimals, &sink))
		layout_characters(&ds, width, decimals, &sink);
	if (size > 0)
		out[sink.length < size ? sink.length : size - 1] = '\0';
	return sink.length;
}

} // namespace

double read_decimal(const char *text)
{
	return read_decimal_with(text, true);
}

double read_decimal_exact(const char *text)
{
	return read_decimal_with(text, false);
}

const char *end_of_decimal(const char *text)
{
	bool negative;
	const char *p = skip_space_and_sign(text, &negative);
	const char *integer_end = skip_digits(p);
	const char *end = integer_end;
	if (*integer_end == '.')
		end = skip_digits(integer_end + 1);
	if (end == p || (integer_end == p && end == p + 1))
		return text; // no digit in the mantissa
	if (*end == 'e' || *end == 'E' || *end == 'd' || *end == 'D') {
		const char *exponent = end + 1;
		if (*exponent == '+' || *exponent == '-')
			exponent++;
		if (is_digit(*exponent))
			end = skip_digits(exponent);
	}
	return end;
}

std::int32_t read_integer(const char *text)
{
	bool negative;
	const char *p = skip_space_and_sign(text, &negative);
	std::uint32_t value = 0; // wraps modulo 2^32, as the rule asks
	for (; is_digit(*p); p++)
		value = value * 10u + static_cast<std::uint32_t>(*p - '0');
	if (negative)
		value = 0u - value;
	return static_cast<std::int32_t>(value);
}

double integral_part(double value, double *fraction)
{
	std::uint64_t bits = bits_of(value);
	int field = static_cast<int>((bits >> kMantissaBits) & 0x7FF);
	bool negative = (bits & kSignBit) != 0;
	double integral;
	double rest;
	if (field == 0x7FF && (bits & kFractionMask) != 0) {
		integral = double_of(bits | kQuietBit);
		rest = integral;
	} else if (field >= kExponentBias + kMantissaBits) {
		// From 2^52 on every double is an integer; so is an infinity.
		integral = value;
		rest = signed_zero(negative);
	} else if (field < kExponentBias) {
		integral = signed_zero(negative);
		rest = value;
	} else {
		// Clearing the fraction bits truncates toward zero, and
		// value - integral is exact (Sterbenz: integral <= value < 2 × integral).
		std::uint64_t fraction_bits = kFractionMask >> (field - kExponentBias);
		integral = double_of(bits & ~fraction_bits);
		rest = value - integral;
		if (rest == 0.0)
			rest = signed_zero(negative);
	}
	if (fraction != nullptr)
		*fraction = rest;
	return integral;
}

std::size_t format_fixed(double value, int width, int decimals, char *out, std::size_t size)
{
	return format_fixed_with(value, width, decimals, out, size, true);
}

std::size_t format_fixed_exact(double value, int width, int decimals, char *out,
			       std::size_t size)
{
	return format_fixed_with(value, width, decimals, out, size, false);
}
