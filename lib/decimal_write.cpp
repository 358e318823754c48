// Writing numbers: format_fixed, and integral_part, which splits them for writing.
//
// The text is built from the first 18 digits of the double's exact
// expansion, rounded to 17, then rounded half up to the decimals asked
// for. The digits come from 128-bit integers where those hold them
// exactly, else from the whole expansion in big numbers.
#include "decimal.h"

#include <bit>
#include <cstring>

#include "big_number.h"
#include "conversion_arithmetic.h"

namespace srtretime {

namespace {

struct DigitString {
	bool negative;
	const char *text;
	std::uint64_t digits;
	int exponent;
};

constexpr int kDigits = 17;
// 10^17 and 10^18 as 64-bit integers, from the one table of powers.
constexpr auto kTenTo17 = static_cast<std::uint64_t>(kPow10.value[17]);
constexpr auto kTenTo18 = static_cast<std::uint64_t>(kPow10.value[18]);

// Rounds the first 18 significant digits of the exact expansion to 17:
// the 18th digit rounds the 17th half up, carrying through nines.
void set_seventeen_digits(DigitString *ds, std::uint64_t eighteen, int exponent)
{
	std::uint64_t seventeen = eighteen / 10;
	if (eighteen % 10 >= 5)
		seventeen++;
	if (seventeen == kTenTo17) { // the carry passed d1
		seventeen /= 10;
		exponent++;
	}
	ds->text = nullptr;
	ds->digits = seventeen;
	ds->exponent = exponent;
}

// Whether m × 2^e is an integer that 128 bits hold (below 2^127), and if
// so, that integer.
bool is_small_integer(std::uint64_t m, int e, u128 *integer)
{
	if (e >= 0) {
		if (e > 74) // m < 2^53
			return false;
		*integer = u128{m} << e;
		return true;
	}
	if (-e < 64 && (m & ((std::uint64_t{1} << -e) - 1)) == 0) {
		*integer = m >> -e;
		return true;
	}
	return false;
}

// The first 18 digits of an integer below 2^127.
void integer_digits(u128 integer, DigitString *ds)
{
	int length = decimal_length(integer);
	u128 eighteen = length <= 18 ? integer * kPow10.value[18 - length] : integer / kPow10.value[length - 18];
	set_seventeen_digits(ds, static_cast<std::uint64_t>(eighteen), length);
}

// The first 18 digits of m × 2^e, not an integer, where 128-bit integers
// hold them exactly: from about 10^-5 to 10^18, where
// floor(x × 10^j) = (m × 10^j) >> -e with 10^j up to 10^22.
bool fast_fraction_digits(std::uint64_t m, int e, DigitString *ds)
{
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
	while (big.used != 0) {
		require_capacity(chunks < 90);
		chunk[chunks++] = big_divide_small(&big, 1000000000u);
	}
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
	std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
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
	u128 integer;
	if (!allow_fast) {
		exact_digits(m, e, ds);
	} else if (is_small_integer(m, e, &integer)) {
		integer_digits(integer, ds);
	} else if (!fast_fraction_digits(m, e, ds)) {
		exact_digits(m, e, ds);
	}
}

// Output that never writes past `size`, while still counting the length
// of the whole text.
struct Sink {
	char *out;
	std::size_t size;
	std::size_t length;
};

// How many of `count` more characters fit before the NUL's place.
std::size_t fitting(const Sink *sink, std::size_t count)
{
	std::size_t room = sink->length + 1 < sink->size ? sink->size - 1 - sink->length : 0;
	return count < room ? count : room;
}

void sink_repeated(Sink *sink, char c, std::size_t count)
{
	if (std::size_t fits = fitting(sink, count); fits > 0)
		std::memset(sink->out + sink->length, c, fits);
	sink->length += count;
}

void sink_char(Sink *sink, char c)
{
	sink_repeated(sink, c, 1);
}

void sink_bytes(Sink *sink, const char *bytes, std::size_t count)
{
	if (std::size_t fits = fitting(sink, count); fits > 0)
		std::memcpy(sink->out + sink->length, bytes, fits);
	sink->length += count;
}

// The same rounding and layout in integer arithmetic, for a numeric digit
// string whose kept characters fit 17 places: the kept digits form the
// integer q, rounded up when the next digit is 5 or more, and the text is
// q / 10^decimals, a point, and q % 10^decimals. Returns false when the
// case is not one of those.
bool write_by_integers(const DigitString *ds, int width, int decimals, Sink *sink)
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
		sink_char(sink, '-');
	if (static_cast<std::size_t>(width) > length)
		sink_repeated(sink, '0', static_cast<std::size_t>(width) - length);
	sink_bytes(sink, p, static_cast<std::size_t>(end - p));
	return true;
}

// The digit string as characters: the text of an infinity or NaN, or
// the 17 digits without their trailing zeros. Returns its length.
int digit_characters(const DigitString *ds, char *digits)
{
	if (ds->text != nullptr) {
		auto length = std::strlen(ds->text);
		require_capacity(length <= kDigits);
		std::memcpy(digits, ds->text, length);
		return static_cast<int>(length);
	}
	std::uint64_t value = ds->digits;
	for (int i = kDigits - 1; i >= 0; i--, value /= 10)
		digits[i] = static_cast<char>('0' + value % 10);
	int length = kDigits;
	while (length > 1 && digits[length - 1] == '0')
		length--;
	return length;
}

// The characters a rounding keeps: text[0..length) differ from '0',
// `zeros` more '0' characters follow them, and `exponent` is E after any
// carry. One place beyond the 17 digits takes the '1' that a carry past
// the first character puts in front.
struct KeptCharacters {
	char text[kDigits + 1];
	int length;
	std::int64_t zeros;
	int exponent;
};

// Keeps the first E + decimals characters of the digit string, rounded
// half up on the character codes: the first dropped character at or above
// '5' adds one to the last kept one, so a 'N' followed by a letter becomes
// 'O'. An absent character counts as below '5'.
void round_characters(const char *digits, int length, int exponent, int decimals, KeptCharacters *kept)
{
	kept->length = 0;
	kept->zeros = 0;
	kept->exponent = exponent;
	std::int64_t n = std::int64_t{exponent} + decimals;
	if (n < 0)
		return; // nothing kept: the value is written as a zero
	kept->length = n < length ? static_cast<int>(n) : length;
	kept->zeros = n - kept->length;
	std::memcpy(kept->text, digits, static_cast<std::size_t>(kept->length));
	if (n >= length || digits[n] < '5')
		return;
	int i = kept->length - 1;
	while (i >= 0 && kept->text[i] == '9')
		kept->text[i--] = '0';
	if (i >= 0) {
		kept->text[i]++;
		return;
	}
	std::memmove(kept->text + 1, kept->text, static_cast<std::size_t>(kept->length));
	kept->text[0] = '1';
	kept->length++;
	kept->exponent++;
}

// Lays out the kept characters: sign, zero fill to `width`, the integral
// part (a single '0' when E is not positive), and with decimals a point,
// the zeros between it and the kept characters, and the rest of them.
void write_kept_characters(bool negative, const KeptCharacters *kept, int width, int decimals, Sink *sink)
{
	const int exponent = kept->exponent;
	std::int64_t integral = exponent > 0 ? exponent : 1;
	std::int64_t leading_zeros = 0; // zeros between the point and the kept characters
	if (exponent <= 0)
		leading_zeros = -std::int64_t{exponent} < decimals ? -std::int64_t{exponent} : decimals;
	std::int64_t text_length = (negative ? 1 : 0) + integral + (decimals > 0 ? 1 + decimals : 0);
	std::int64_t fill = width > text_length ? width - text_length : 0;

	if (negative)
		sink_char(sink, '-');
	sink_repeated(sink, '0', static_cast<std::size_t>(fill));
	std::int64_t next = 0; // index of the next kept character to write
	if (exponent > 0) {
		for (; next < exponent && next < kept->length; next++)
			sink_char(sink, kept->text[next]);
		sink_repeated(sink, '0', static_cast<std::size_t>(exponent - next));
		next = exponent;
	} else {
		sink_char(sink, '0');
	}
	if (decimals > 0) {
		sink_char(sink, '.');
		sink_repeated(sink, '0', static_cast<std::size_t>(leading_zeros));
		for (; next < kept->length; next++)
			sink_char(sink, kept->text[next]);
		std::int64_t all = kept->length + kept->zeros;
		sink_repeated(sink, '0', static_cast<std::size_t>(all > next ? all - next : 0));
	}
}

// Rounding and layout character by character: every digit string,
// including the texts of infinities and NaNs.
void write_by_characters(const DigitString *ds, int width, int decimals, Sink *sink)
{
	char digits[kDigits];
	int length = digit_characters(ds, digits);
	KeptCharacters kept;
	round_characters(digits, length, ds->exponent, decimals, &kept);
	write_kept_characters(ds->negative, &kept, width, decimals, sink);
}

std::size_t format_fixed_with(double value, int width, int decimals, char *out,
			      std::size_t size, bool allow_fast)
{
	DigitString ds;
	digit_string(value, allow_fast, &ds);
	width = width < 0 ? 0 : width;
	decimals = decimals < 0 ? 0 : decimals;
	Sink sink = {out, size, 0};
	if (!allow_fast || !write_by_integers(&ds, width, decimals, &sink))
		write_by_characters(&ds, width, decimals, &sink);
	if (size > 0)
		out[sink.length < size ? sink.length : size - 1] = '\0';
	return sink.length;
}

} // namespace

double integral_part(double value, double *fraction)
{
	std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
	int field = static_cast<int>((bits >> kMantissaBits) & 0x7FF);
	bool negative = (bits & kSignBit) != 0;
	double integral;
	double rest;
	if (field == 0x7FF && (bits & kFractionMask) != 0) {
		integral = std::bit_cast<double>(bits | kQuietBit);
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
		integral = std::bit_cast<double>(bits & ~fraction_bits);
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

} // namespace srtretime
