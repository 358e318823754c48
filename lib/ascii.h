// Characters as the tool reads and writes them, whatever the locale: digits, blanks and white space; runs of digits read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace srtretime {

// '0' to '9'; no other character, whatever the locale says.
inline bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// TAB, LF, VT, FF, CR and SPACE: the white space before a number.
inline bool is_space(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// SPACE and TAB: the blanks between the fields of a line.
inline bool is_blank(char c)
{
	return c == ' ' || c == '\t';
}

// How many of the `count` characters at `text` are digits before the
// first that is not.
inline std::size_t digit_run(const char *text, std::size_t count)
{
	std::size_t run = 0;
	while (run < count && is_digit(text[run]))
		run++;
	return run;
}

// The value of the `count` digits at `text` (at most 18: it stays below
// 10^18).
inline std::int64_t digits_value(const char *text, std::size_t count)
{
	std::int64_t value = 0;
	for (std::size_t i = 0; i < count; i++)
		value = value * 10 + (text[i] - '0');
	return value;
}

// The two digits of 0 to 99 ("00" to "99"), for writing the fixed-width
// fields of a stamp a pair at a time.
struct TwoDigits {
	char text[100][2];
};

constexpr TwoDigits make_two_digits()
{
	TwoDigits table{};
	for (int i = 0; i < 100; i++) {
		table.text[i][0] = static_cast<char>('0' + i / 10);
		table.text[i][1] = static_cast<char>('0' + i % 10);
	}
	return table;
}

inline constexpr TwoDigits kTwoDigits = make_two_digits();

// Writes 0 to 99 as two digits at `out`.
inline void write_two_digits(unsigned value, char *out)
{
	std::memcpy(out, kTwoDigits.text[value], 2);
}

// Writes `value` (0 to 10^width - 1) as `width` digits at `out`, leading
// zeros and all.
inline void write_digits(std::int64_t value, int width, char *out)
{
	for (int i = width - 1; i >= 0; i--) {
		out[i] = static_cast<char>('0' + value % 10);
		value /= 10;
	}
}

// Whether the bytes of `word` where `places` has 0xFF are all digits: a
// byte is a digit exactly when its high half is 3 and stays 3 after adding
// 6. Adding 6 to a whole word can carry out of a byte of 0xFA or more into
// the next; that can only turn a digit into a non-digit, never the
// reverse, so a "yes" is always right and a "no" sends the caller to its
// general path, which decides the same way.
constexpr std::uint64_t kDigitHighHalves = 0xF0F0F0F0F0F0F0F0u;
constexpr std::uint64_t kDigitThrees = 0x3030303030303030u;

inline bool are_digits_at(std::uint64_t word, std::uint64_t places)
{
	constexpr std::uint64_t kSixes = 0x0606060606060606u;
	return (word & kDigitHighHalves & places) == (kDigitThrees & places) &&
	       ((word + kSixes) & kDigitHighHalves & places) == (kDigitThrees & places);
}

} // namespace srtretime
