// Reading decimal text: read_decimal and read_integer, with the tool's own rules.
//
// The text becomes D × 10^P (D at most 24 digits), and that is rounded to
// 53 bits with ties toward zero. The fast paths are themselves exact
// integer arithmetic over a range where 128 bits suffice, or hardware
// arithmetic proven nearest; the big-number path takes the rest.
#include "decimal.h"

#include <bit>
#include <cfloat>

#include "ascii.h"
#include "big_number.h"
#include "conversion_arithmetic.h"

namespace srtretime {

namespace {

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

// Whether `c` stands where the decimal point goes: '.', or with
// `comma_point` a ',' too (the decimal comma of a rate, "23,976").
bool is_point(char c, bool comma_point)
{
	return c == '.' || (comma_point && c == ',');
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
bool scan_decimal(const char *text, bool comma_point, Decimal *dec)
{
	const char *p = skip_space_and_sign(text, &dec->negative);

	const char *integer = p;
	const char *integer_end = skip_digits(p);
	const char *fraction = integer_end;
	const char *fraction_end = integer_end;
	if (is_point(*integer_end, comma_point)) {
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

	u128 digits = u128{count.head} * static_cast<std::uint64_t>(kPow10.value[count.tail_digits]) + count.tail;
	// Rounds the 24th digit half up on the 25th alone; a carry out of 24
	// nines gives 10^24, which the trailing zeros fold into P.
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
	return std::bit_cast<double>(bits | (negative ? kSignBit : 0));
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
// which only rounding to nearest does. Reading the operands through
// volatile keeps the compiler from folding the sums at compile time,
// under its own rounding.
bool is_round_to_nearest()
{
#if FLT_EVAL_METHOD == 0
	volatile double one = 1.0;
	volatile double three_quarters_ulp = 0x1.8p-53;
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
	std::uint64_t bits = std::bit_cast<std::uint64_t>(candidate);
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
// occur: a point halfway between two doubles is q × 2^j with q odd and of
// 54 bits, so D / 10^k = (D / 5^k) / 2^k could be one only if 5^k divided
// D with a quotient of 54 bits, and D itself has at most 53.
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
bool scan_plain_decimal(const char *text, bool comma_point, Decimal *dec)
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
		} else if (is_point(*p, comma_point) && point == nullptr) {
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

double read_decimal_with(const char *text, bool comma_point, bool allow_fast)
{
	Decimal dec;
	if (allow_fast && scan_plain_decimal(text, comma_point, &dec) && dec.digits < (u128{1} << 53)) {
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
	if (!scan_decimal(text, comma_point, &dec))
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

} // namespace

double read_decimal(const char *text, bool comma_point)
{
	return read_decimal_with(text, comma_point, true);
}

double read_decimal_exact(const char *text, bool comma_point)
{
	return read_decimal_with(text, comma_point, false);
}

const char *end_of_decimal(const char *text, bool comma_point)
{
	bool negative;
	const char *p = skip_space_and_sign(text, &negative);
	const char *integer_end = skip_digits(p);
	const char *end = integer_end;
	if (is_point(*integer_end, comma_point))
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

} // namespace srtretime
