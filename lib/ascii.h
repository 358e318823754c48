// Character classes as the tool reads them: plain ASCII, whatever the locale.
#pragma once

#include <cstdint>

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
