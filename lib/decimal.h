// Decimal number reading and writing with the tool's own exact rules.
//
// These are pure functions: no state, no locale (the decimal point is
// always '.', white space is TAB, LF, VT, FF, CR and SPACE) and no
// dependence on the floating-point environment. Their rules differ from
// the C library's on purpose, and the tool's output depends on every one
// of them, so nothing here is built on strtod, printf or the streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace srtretime {

// Reads the decimal number at the start of `text` (NUL-terminated) and
// returns the double nearest to it. Never fails: a text without a number
// reads as +0.0.
//
// Form: white space, an optional sign, a mantissa (5, 5., .5 or 5.5) and
// an optional exponent of e, E, d or D with an optional sign and at least
// one digit ("1e" reads as 1, "1d2" as 100). No infinity or NaN words, no
// hexadecimal. Reading stops at the first character that does not fit.
//
// Only the first 24 significant digits count; the 25th rounds the 24th
// half up. An exponent above 5200 counts as 5201. A value exactly halfway
// between two doubles goes to the one nearer zero, so 9007199254740993
// reads as 9007199254740992 (C's strtod gives 9007199254740994).
// Magnitudes from 2^1024 up read as infinity; results below the smallest
// normal double read as +0.0, whatever the sign.
//
// With `comma_point`, a ',' where the point goes is the point ("23,976"
// reads as 23.976): the same number as the text with its first ','
// written as '.', since a ',' before that place ends the number anyway.
double read_decimal(const char *text, bool comma_point = false);

// Where the number that read_decimal reads at the start of `text` ends:
// just after its last character, or `text` itself when there is none.
// "25fps" ends before the "f", "1e" and "1e+" before the "e".
const char *end_of_decimal(const char *text, bool comma_point = false);

// Reads the decimal integer at the start of `text`: white space, an
// optional sign, digits. Wraps modulo 2^32; no digits reads as 0.
// "07" gives 7, "--7" gives 0, "7x" gives 7.
std::int32_t read_integer(const char *text);

// Splits `value` into its integral part (truncated toward zero, keeping
// the sign: -0.3 gives -0.0) and its fraction, stored through `fraction`
// unless that is null. A zero fraction takes the sign of `value` (-7.0
// gives -0.0). An infinity gives itself and a signed zero; a NaN gives
// itself, made quiet, twice.
double integral_part(double value, double *fraction);

// Writes `value` in fixed-point notation with `decimals` digits after the
// point, zero-filled to at least `width` characters ("%0*.*f" in shape),
// into `out`: at most size - 1 characters and a NUL (nothing when size is
// 0). Returns the full length of the text, as snprintf does, so a result
// >= size means the text was cut. Negative width or decimals count as 0.
//
// The value is first reduced to 17 significant digits (its exact decimal
// expansion cut after 18, the 18th rounding the 17th half up) and that
// digit string is rounded half up to `decimals`. So 2.0625 with width 6
// and 3 decimals gives "02.063", and the double just below 0.0115 gives
// "00.012". A negative zero is written without its sign. Infinities and
// NaNs go through the same rounding with "1#INF", "1#IND" (the NaN
// 0xFFF8000000000000), "1#QNAN" or "1#SNAN" as their digits: +infinity
// gives "01.#IO" with width 6 and 3 decimals, "01" with width 2 and none.
//
// The longest text for widths up to 310: the largest finite magnitude
// with a sign, 310 characters with 0 decimals, 314 with 3.
std::size_t format_fixed(double value, int width, int decimals, char *out,
                         std::size_t size);

// The exact big-number paths that read_decimal and format_fixed fall back
// on outside their fast ranges. They give the same results for every
// input; the tests and fuzzers check the fast paths against them.
double read_decimal_exact(const char *text, bool comma_point = false);
std::size_t format_fixed_exact(double value, int width, int decimals,
                               char *out, std::size_t size);

} // namespace srtretime
