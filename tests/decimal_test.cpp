// Decimal reading and writing: the rules row by row, whole small domains
// against independent integer arithmetic, and the fast paths against the
// exact big-number paths on random inputs of every class.
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decimal.h"

using namespace srtretime;

namespace {

std::uint64_t bits(double value)
{
	return std::bit_cast<std::uint64_t>(value);
}

double from_bits(std::uint64_t value)
{
	return std::bit_cast<double>(value);
}

std::string fixed(double value, int width, int decimals)
{
	char out[400];
	std::size_t length = format_fixed(value, width, decimals, out, sizeof out);
	EXPECT_EQ(length, std::strlen(out));
	return out;
}

const double kInf = from_bits(0x7FF0000000000000u);

struct ReadRow {
	const char *text;
	double expected;
};

void expect_reads(const ReadRow *rows, std::size_t count)
{
	for (std::size_t i = 0; i < count; i++) {
		double got = read_decimal(rows[i].text);
		EXPECT_EQ(bits(got), bits(rows[i].expected))
			<< "text \"" << rows[i].text << "\" gave " << got << " (bits " << std::hex
			<< bits(got) << ")";
	}
}

TEST(ReadDecimal, WhatIsRead)
{
	const ReadRow rows[] = {
		{"", 0.0},
		{".", 0.0},
		{"-", 0.0},  // a lone sign has no mantissa: +0.0, not -0.0
		{"-.", 0.0},
		{"inf", 0.0}, // no words for infinity or NaN
		{"nan", 0.0},
		{"-0.000", -0.0},
		{"-0", -0.0},
		{"0e9999", 0.0},
		{"-0e5", -0.0},
		{"5.", 5.0},
		{".5", 0.5},
		{"+7", 7.0},
		{"1e", 1.0},   // no digit after the letter: the exponent is not read
		{"1e+", 1.0},
		{"1ex", 1.0},
		{"1d2", 100.0}, // d and D are exponent letters too
		{"1D2", 100.0},
		{"1E-2", 0x1.47ae147ae147bp-7},
		{"0x1A", 0.0},  // no hexadecimal
		{"1,5", 1.0},   // the comma is not a decimal point here
		{"1.5+3", 1.5},
		{"\t\n\v\f\r 2.5", 2.5},
		{"\xA0" "2.5", 0.0}, // only the six ASCII white-space characters are skipped
		{"25fps", 25.0},
		{"23.976", 0x1.7f9db22d0e560p+4},
		{"29.97", 0x1.df851eb851eb8p+4},
		{"25.000", 25.0},
		{"0025", 25.0},
	};
	expect_reads(rows, std::size(rows));
}

TEST(ReadDecimal, TiesGoTowardZero)
{
	const ReadRow rows[] = {
		{"9007199254740993", 0x1p+53}, // 2^53 + 1: strtod would give 2^53 + 2
		{"9007199254740995", 0x1.0000000000001p+53},
		{"-9007199254740993", -0x1p+53},
		{"18014398509481990", 0x1.0000000000001p+54}, // ties-to-even would go up to 2^54 + 8
		{"9007199254740993e0", 0x1p+53},
		{"90071992547409930e-1", 0x1p+53},  // the same D once trailing zeros are gone
		{"9007199254740993.001", 0x1.0000000000001p+53}, // above the tie
	};
	expect_reads(rows, std::size(rows));
}

TEST(ReadDecimal, OnlyTwentyFourDigitsCount)
{
	const ReadRow rows[] = {
		// The 25th digit (1) is dropped: what is left is exactly the tie.
		{"9007199254740993.000000001", 0x1p+53},
		// The 25th digit rounds the 24th up, carrying through nines.
		{"9007199254740992.999999995", 0x1p+53},
		{"999999999999999999999999.5", 1e24},
		// Dropped digits before the point still count for its position.
		{"12345678901234567890123456789", 0x1.3f20d99235f65p+93},
	};
	expect_reads(rows, std::size(rows));
}

TEST(ReadDecimal, WideSignificandsKeepTheirTop64Bits)
{
	const ReadRow rows[] = {
		// D = 9007199254740993000001 needs 73 bits; with P = -6 its low
		// 9 bits (65) are cleared, which moves the value below the tie.
		{"9007199254740993000001e-6", 0x1p+53},
		// The same for 24 digits, all of them counted: 80 bits, 16 cleared.
		{"9007199254740993.00000001", 0x1p+53},
		// With P = 0 the integer is read as it stands.
		{"9007199254740993000001", 0x1.e848000000001p+72},
	};
	expect_reads(rows, std::size(rows));
}

TEST(ReadDecimal, Range)
{
	std::string tiny = "0." + std::string(5300, '0') + "1e5301";
	const ReadRow rows[] = {
		{"1e400", kInf},
		{"-1e400", -kInf},
		{"1e-400", 0.0},
		{"-1e-400", 0.0}, // below the normal range: +0.0 whatever the sign
		{"4.9e-324", 0.0}, // a subnormal double could hold it; still +0.0
		{"2.2250738585072011e-308", 0.0},
		{"2.2250738585072014e-308", 0x1p-1022},
		{"1.7976931348623158e308", DBL_MAX},
		{"1.7976931348623159e308", kInf},
		{"1e5200", kInf},
		{"1e99999999999", kInf},
		{"1e-99999999999", 0.0},
		// 10^-5301 × 10^5201: the exponent counts as 5201, not 5301.
		{tiny.c_str(), 0x1.bff2ee48e0530p-333},
	};
	expect_reads(rows, std::size(rows));
}

// The nearest double to D / 1000, checked with integers: x = m × 2^e is
// nearest when |1000 × m - D × 2^-e| is at most half of 1000 (a quarter
// on the low side of a power of two).
TEST(ReadDecimal, EverySecondsFieldIsNearest)
{
	char text[8];
	for (int value = 0; value < 100000; value++) {
		std::snprintf(text, sizeof text, "%02d.%03d", value / 1000, value % 1000);
		double got = read_decimal(text);
		if (value == 0) {
			ASSERT_EQ(bits(got), 0u);
			continue;
		}
		std::uint64_t b = bits(got);
		int e = static_cast<int>(b >> 52) - 1075;
		std::uint64_t m = (b & 0xFFFFFFFFFFFFFu) | (std::uint64_t{1} << 52);
		// Every field from 00.001 on is at least 2^-10, so e >= -62, and
		// value × 2^-e lies within 500 of m × 1000 < 2^63 for a nearest
		// result: 64 bits hold both.
		ASSERT_LT(e, 0);
		ASSERT_GE(e, -62) << text;
		std::uint64_t scaled = static_cast<std::uint64_t>(value) << -e;
		std::uint64_t ours = m * 1000u;
		std::uint64_t error = ours > scaled ? ours - scaled : scaled - ours;
		bool low_side_of_power = scaled < ours && m == (std::uint64_t{1} << 52);
		ASSERT_TRUE(error < (low_side_of_power ? 250u : 500u)) << text;
	}
}

TEST(ReadInteger, Rows)
{
	const struct {
		const char *text;
		std::int32_t expected;
	} rows[] = {
		{"07", 7},   {" 7", 7}, {"+7", 7},   {"-7", -7}, {"7x", 7}, {"x7", 0},
		{"--7", 0},  {"", 0},   {"\t\v-12", -12},
		{"4294967297", 1},            // wraps modulo 2^32
		{"2147483648", INT32_MIN},
		{"-2147483648", INT32_MIN},
		{"3.9", 3},                   // no decimal point
	};
	for (const auto &row : rows)
		EXPECT_EQ(read_integer(row.text), row.expected) << '"' << row.text << '"';
}

TEST(IntegralPart, Rows)
{
	const double qnan = from_bits(0x7FF8000000000001u);
	const double snan = from_bits(0x7FF0000000000001u);
	const struct {
		double value;
		double integral;
		double fraction;
	} rows[] = {
		{7.0, 7.0, 0.0},
		{-7.0, -7.0, -0.0}, // a zero fraction takes the sign of the value
		{2.7, 2.0, 2.7 - 2.0},
		{-2.7, -2.0, -2.7 + 2.0},
		{-0.3, -0.0, -0.3},
		{-0.0, -0.0, -0.0},
		{0x1p-1074, 0.0, 0x1p-1074},
		{0x1.fffffffffffffp+51, 0x1.ffffffffffffep+51, 0.5},
		{0x1p+52, 0x1p+52, 0.0},
		{-0x1.0000000000001p+60, -0x1.0000000000001p+60, -0.0},
		{kInf, kInf, 0.0},
		{-kInf, -kInf, -0.0},
		{qnan, qnan, qnan},
		{snan, from_bits(0x7FF8000000000001u), from_bits(0x7FF8000000000001u)}, // made quiet
	};
	for (const auto &row : rows) {
		double fraction = 1.0;
		double integral = integral_part(row.value, &fraction);
		EXPECT_EQ(bits(integral), bits(row.integral)) << row.value;
		EXPECT_EQ(bits(fraction), bits(row.fraction)) << row.value;
	}
}

// Whole hours 0-199 and whole minutes 0-59 come back exactly through the
// multiplications by the doubles nearest 1/3600 and 1/60.
TEST(IntegralPart, WholeHoursAndMinutesSurviveTheSplit)
{
	const double per_hour = from_bits(0x3F323456789ABCDFu);
	const double per_minute = from_bits(0x3F91111111111111u);
	for (int h = 0; h < 200; h++) {
		for (int m = 0; m < 60; m++) {
			double t = static_cast<double>(h * 3600 + m * 60);
			double hours = integral_part(t * per_hour, nullptr);
			ASSERT_EQ(hours, h);
			double rest = t - hours * 3600.0;
			ASSERT_EQ(integral_part(rest * per_minute, nullptr), m);
		}
	}
}

struct FixedRow {
	double value;
	int width;
	int decimals;
	const char *expected;
};

void expect_fixed(const FixedRow *rows, std::size_t count)
{
	for (std::size_t i = 0; i < count; i++) {
		const FixedRow &row = rows[i];
		EXPECT_EQ(fixed(row.value, row.width, row.decimals), row.expected)
			<< std::hexfloat << row.value << " width " << row.width << " decimals "
			<< row.decimals;
	}
}

TEST(FormatFixed, HalfUpOnSeventeenDigits)
{
	const FixedRow rows[] = {
		{2.0625, 6, 3, "02.063"},  // exact ties round up, not to even
		{0.0115, 6, 3, "00.012"},  // just below 0.0115, but its 17 digits end in 5
		{59.9996, 6, 3, "60.000"},
		{9.9996, 6, 3, "10.000"},
		{59.9995, 6, 3, "59.999"}, // just below; its 17 digits 59999499999999999 round down
		{-0.0004, 6, 3, "-0.000"},
		{-0.0, 6, 3, "00.000"},
		{100.0, 6, 3, "100.000"},
		{0.5, 2, 0, "01"},
		{2.5, 2, 0, "03"},
		{-0.5, 2, 0, "-1"},
		{-0.0, 2, 0, "00"},
		{100.0, 2, 0, "100"},
		{1e20, 2, 0, "100000000000000000000"},
		{0x1p+64, 2, 0, "18446744073709552000"}, // 17 significant digits, then zeros
		{0.0999, 4, 2, "0.10"},
		{0.0005, 0, 3, "0.001"},
		{0.00001, 0, 3, "0.000"},
		{1.5, 0, 0, "2"},
		{123.456, 10, 1, "00000123.5"},
		{-1.25, 8, 2, "-0001.25"},
		{0x1p-1074, 0, 3, "0.000"},
	};
	expect_fixed(rows, std::size(rows));
	// The smallest subnormal, 4.9406564584124654e-324: 323 zeros, then its 17 digits.
	std::string tiny = "0." + std::string(323, '0') + "49406564584124654";
	EXPECT_EQ(fixed(0x1p-1074, 0, 340), tiny);
	// Cut at 330 decimals: the 8th digit (4) rounds nothing up.
	EXPECT_EQ(fixed(0x1p-1074, 0, 330), "0." + std::string(323, '0') + "4940656");
	EXPECT_EQ(fixed(0x1p-1074, 0, 328), "0." + std::string(323, '0') + "49407");
}

TEST(FormatFixed, InfinitiesAndNaNs)
{
	const double quiet = from_bits(0x7FF8000000000000u);
	const double quiet_negative = from_bits(0xFFF8000000000001u);
	const double signalling = from_bits(0x7FF0000000000001u);
	const double invalid = from_bits(0xFFF8000000000000u); // what 0 × inf gives
	const FixedRow rows[] = {
		{kInf, 2, 0, "01"},           {kInf, 6, 3, "01.#IO"},
		{-kInf, 2, 0, "-1"},          {-kInf, 6, 3, "-1.#IO"},
		{invalid, 2, 0, "-1"},        {invalid, 6, 3, "-1.#IO"},
		{quiet, 2, 0, "01"},          {quiet, 6, 3, "01.#QO"},
		{quiet_negative, 2, 0, "-1"}, {quiet_negative, 6, 3, "-1.#QO"},
		{signalling, 2, 0, "01"},     {signalling, 6, 3, "01.#SO"},
		{kInf, 0, 6, "1.#INF00"},     {invalid, 0, 1, "-1.$"}, // '#' + 1 is '$'
	};
	expect_fixed(rows, std::size(rows));
}

TEST(FormatFixed, NeverWritesPastSize)
{
	char out[400];
	std::memset(out, 'x', sizeof out);
	EXPECT_EQ(format_fixed(-DBL_MAX, 0, 3, out, sizeof out), 314u);
	EXPECT_EQ(std::strlen(out), 314u);
	EXPECT_EQ(format_fixed(-DBL_MAX, 2, 0, out, sizeof out), 310u);

	std::memset(out, 'x', sizeof out);
	EXPECT_EQ(format_fixed(12.5, 6, 3, out, 4), 6u); // "12.500" cut to 3 and a NUL
	EXPECT_STREQ(out, "12.");
	EXPECT_EQ(out[4], 'x');
	EXPECT_EQ(format_fixed(12.5, 6, 3, out, 0), 6u); // nothing written
	EXPECT_EQ(out[0], '1');
	EXPECT_EQ(format_fixed(1.0, 1000000, 2, out, 8), 1000000u);
	EXPECT_STREQ(out, "0000000");
	EXPECT_EQ(format_fixed(1.0, -5, -5, out, sizeof out), 1u); // negatives count as 0
	EXPECT_STREQ(out, "1");
}

// ---------------------------------------------------------------------
// An independent reference for format_fixed: the exact expansion built
// digit by digit in base 10, then the three roundings applied to a
// string. Slow, so it is used on values with small binary exponents.

std::string exact_expansion(double value, int *exponent)
{
	std::uint64_t b = bits(value);
	int field = static_cast<int>((b >> 52) & 0x7FF);
	std::uint64_t m = b & 0xFFFFFFFFFFFFFu;
	int e = field == 0 ? -1074 : field - 1075;
	if (field != 0)
		m |= std::uint64_t{1} << 52;
	std::vector<int> digits; // least significant first
	for (; m != 0; m /= 10)
		digits.push_back(static_cast<int>(m % 10));
	int factor = e >= 0 ? 2 : 5;
	for (int i = 0; i < (e >= 0 ? e : -e); i++) {
		int carry = 0;
		for (int &d : digits) {
			int v = d * factor + carry;
			d = v % 10;
			carry = v / 10;
		}
		for (; carry != 0; carry /= 10)
			digits.push_back(carry % 10);
	}
	std::string text;
	for (auto it = digits.rbegin(); it != digits.rend(); ++it)
		text += static_cast<char>('0' + *it);
	*exponent = static_cast<int>(text.size()) - (e >= 0 ? 0 : -e);
	return text;
}

// Adds one to the last character of `text`, carrying through nines;
// returns whether the carry ran off the front.
bool increment(std::string &text)
{
	for (std::size_t i = text.size(); i-- > 0;) {
		if (text[i] != '9') {
			text[i]++;
			return false;
		}
		text[i] = '0';
	}
	return true;
}

std::string reference_fixed(double value, int width, int decimals)
{
	bool negative = std::signbit(value) && value != 0.0;
	int e = 0;
	std::string digits = value == 0.0 ? "0" : exact_expansion(std::fabs(value), &e);
	if (value != 0.0) {
		digits.resize(18, '0');
		bool up = digits[17] >= '5';
		digits.resize(17);
		if (up && increment(digits)) {
			digits.pop_back();
			digits.insert(0, 1, '1');
			e++;
		}
	}
	int n = e + decimals;
	std::string kept;
	if (n >= 0) {
		kept = digits.substr(0, static_cast<std::size_t>(std::min<int>(n, static_cast<int>(digits.size()))));
		bool up = n < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(n)] >= '5';
		kept.resize(static_cast<std::size_t>(n), '0');
		if (up && increment(kept)) {
			kept.insert(0, 1, '1');
			e++;
		}
	}
	std::string integral = e > 0 ? kept.substr(0, static_cast<std::size_t>(e)) : "0";
	std::string text = integral;
	if (decimals > 0) {
		text += '.';
		if (e < 0)
			text += std::string(static_cast<std::size_t>(std::min(decimals, -e)), '0');
		text += e > 0 ? kept.substr(static_cast<std::size_t>(e)) : kept;
	}
	std::size_t used = text.size() + (negative ? 1 : 0);
	if (used < static_cast<std::size_t>(width))
		text.insert(0, static_cast<std::size_t>(width) - used, '0');
	if (negative)
		text.insert(0, 1, '-');
	return text;
}

TEST(FormatFixed, SecondsAndFieldsMatchTheReference)
{
	std::mt19937_64 random(20261213);
	std::uniform_real_distribution<double> seconds(0.0, 120.0);
	for (int i = 0; i < 20000; i++) {
		double s = seconds(random);
		ASSERT_EQ(fixed(s, 6, 3), reference_fixed(s, 6, 3)) << std::hexfloat << s;
		// Values a hair around each millisecond's half-way point.
		double near = std::nextafter(std::floor(s * 1000.0) / 1000.0 + 0.0005, 0.0);
		ASSERT_EQ(fixed(near, 6, 3), reference_fixed(near, 6, 3)) << std::hexfloat << near;
	}
	for (int v = 0; v < 400; v++) {
		double whole = static_cast<double>(v);
		ASSERT_EQ(fixed(whole, 2, 0), reference_fixed(whole, 2, 0));
		ASSERT_EQ(fixed(-whole, 2, 0), reference_fixed(-whole, 2, 0));
	}
}

// ---------------------------------------------------------------------
// The fast paths against the exact paths.

double random_double(std::mt19937_64 &random)
{
	switch (random() % 6) {
	case 0: // any bit pattern: subnormals, infinities, NaNs of every kind
		return from_bits(random());
	case 1: // the tool's own range
		return std::ldexp(static_cast<double>(random() >> 11), -53) * 400000.0;
	case 2: // small exponents around 1
		return from_bits((random() & 0x800FFFFFFFFFFFFFu) |
				 (std::uint64_t{1023 - 40 + random() % 120} << 52));
	case 3: // whole numbers
		return static_cast<double>(static_cast<std::int64_t>(random() >> (random() % 64)));
	case 4: // subnormals and zeros of both signs
		return from_bits((random() & 0x800FFFFFFFFFFFFFu) >> (random() % 2 ? 0 : 52));
	default: // near a millisecond's half-way point
		return std::nextafter(static_cast<double>(random() % 120000) / 1000.0 + 0.0005,
				      random() % 2 ? 0.0 : 1000.0);
	}
}

TEST(FastPaths, FormatFixedMatchesExact)
{
	std::mt19937_64 random(7);
	char fast[800];
	char exact[800];
	for (int i = 0; i < 200000; i++) {
		double value = random_double(random);
		int width = static_cast<int>(random() % 24);
		int decimals = static_cast<int>(random() % 8 == 0 ? random() % 400 : random() % 5);
		std::size_t a = format_fixed(value, width, decimals, fast, sizeof fast);
		std::size_t b = format_fixed_exact(value, width, decimals, exact, sizeof exact);
		ASSERT_EQ(a, b);
		ASSERT_STREQ(fast, exact) << std::hexfloat << value << " " << width << " " << decimals;
	}
}

std::string random_decimal_text(std::mt19937_64 &random)
{
	static const char kPieces[] = "0123456789000000999999.eEdD+-, \t";
	std::string text;
	switch (random() % 4) {
	case 0: { // arbitrary short soup of the characters that matter
		auto length = static_cast<std::size_t>(random() % 30);
		for (std::size_t i = 0; i < length; i++)
			text += kPieces[random() % (sizeof kPieces - 1)];
		return text;
	}
	case 1: // seconds fields and rates
		text = std::to_string(random() % 100);
		text += '.';
		text += std::to_string(random() % 1000);
		return text;
	default: { // digits, a point, an exponent
		if (random() % 4 == 0)
			text += '-';
		auto before = static_cast<std::size_t>(random() % 30);
		auto after = static_cast<std::size_t>(random() % 30);
		for (std::size_t i = 0; i < before; i++)
			text += static_cast<char>('0' + random() % 10);
		text += '.';
		for (std::size_t i = 0; i < after; i++)
			text += static_cast<char>('0' + (random() % 3 == 0 ? 9 : random() % 10));
		if (random() % 2)
		{
			text += 'e';
			text += std::to_string(static_cast<int>(random() % 700) - 350);
		}
		return text;
	}
	}
}

TEST(FastPaths, ReadDecimalMatchesExact)
{
	std::mt19937_64 random(11);
	for (int i = 0; i < 200000; i++) {
		std::string text = random_decimal_text(random);
		ASSERT_EQ(bits(read_decimal(text.c_str())), bits(read_decimal_exact(text.c_str())))
			<< '"' << text << '"';
	}
}

// The conversions never depend on the rounding mode: under each of the
// other three modes every result matches the one under round-to-nearest.
TEST(FastPaths, IndependentOfRoundingMode)
{
	std::mt19937_64 random(13);
	std::vector<std::string> texts;
	std::vector<double> values;
	for (int i = 0; i < 20000; i++) {
		texts.push_back(random_decimal_text(random));
		values.push_back(random_double(random));
	}
	std::vector<std::uint64_t> read;
	std::vector<std::string> written;
	for (std::size_t i = 0; i < texts.size(); i++) {
		read.push_back(bits(read_decimal(texts[i].c_str())));
		written.push_back(fixed(values[i], 6, 3));
	}
	for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
		ASSERT_EQ(std::fesetround(mode), 0);
		for (std::size_t i = 0; i < texts.size(); i++) {
			EXPECT_EQ(bits(read_decimal(texts[i].c_str())), read[i]) << mode << " " << texts[i];
			EXPECT_EQ(fixed(values[i], 6, 3), written[i]) << mode << " " << std::hexfloat << values[i];
			double fraction;
			integral_part(values[i], &fraction);
			if (fraction == 0.0) {
				EXPECT_EQ(std::signbit(fraction), std::signbit(values[i]));
			}
		}
		std::fesetround(FE_TONEAREST);
	}
}

} // namespace
