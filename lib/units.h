// Code units of 16 and 32 bits in either byte order: read, written and searched eight bytes at a time, whatever the machine's own order.
//
// Private to the passes over text in units. Each format is a type, so
// that a loop over units is compiled once for each format and reads a
// unit with no test of the format.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "text_encoding.h"
#include "words.h"

namespace srtretime {

template <std::size_t Width, bool BigEndian>
struct UnitFormat {
	static constexpr std::size_t kWidth = Width;
	// A unit as the machine holds it, where its order is the machine's.
	using Word = std::conditional_t<Width == 2, std::uint16_t, std::uint32_t>;

	// The unit whose bytes begin at `bytes`, assembled by shifts so that
	// the result is the same on a machine of either byte order.
	static std::uint32_t decode(const unsigned char *bytes)
	{
		if constexpr (std::endian::native == (BigEndian ? std::endian::big : std::endian::little)) {
			// The machine's own order: one load.
			Word word;
			std::memcpy(&word, bytes, Width);
			return word;
		}
		std::uint32_t unit = 0;
		for (std::size_t i = 0; i < Width; i++)
			unit = unit << 8 | bytes[BigEndian ? i : Width - 1 - i];
		return unit;
	}

	static void encode(std::uint32_t unit, unsigned char *out)
	{
		if constexpr (std::endian::native == (BigEndian ? std::endian::big : std::endian::little)) {
			auto word = static_cast<Word>(unit);
			std::memcpy(out, &word, Width);
			return;
		}
		for (std::size_t i = 0; i < Width; i++)
			out[BigEndian ? Width - 1 - i : i] = static_cast<unsigned char>(unit >> (8 * i));
	}

	// Eight bytes as a word, byte i in bits 8i to 8i + 7 (load_word):
	// units of the little-endian formats stand in the word's lanes as their
	// values, those of the big-endian ones with their bytes swapped.
	static std::uint64_t eight_bytes(const unsigned char *bytes)
	{
		return load_word(bytes);
	}

	// A unit's value as it stands in a lane of such a word.
	static constexpr std::uint64_t lane_value(std::uint32_t unit)
	{
		std::uint64_t lane = 0;
		for (std::size_t i = 0; i < Width; i++)
			lane |= std::uint64_t{(unit >> (8 * (BigEndian ? Width - 1 - i : i))) & 0xFF} << (8 * i);
		return lane;
	}

	// The top bit of each lane of `word` set where the lane is `unit`.
	// Adding the low bits' all-ones to the low bits of a lane sets its top
	// bit unless they are all zero, and carries into no other lane.
	static std::uint64_t lanes_equal_to(std::uint64_t word, std::uint32_t unit)
	{
		constexpr std::uint64_t kOnes = Width == 2 ? 0x0001000100010001 : 0x0000000100000001;
		constexpr std::uint64_t kLow = kOnes * (Width == 2 ? 0x7FFF : 0x7FFFFFFF);
		std::uint64_t differs = word ^ (lane_value(unit) * kOnes);
		return ~(((differs & kLow) + kLow) | differs | kLow);
	}
};

using Utf16Le = UnitFormat<2, false>;
using Utf16Be = UnitFormat<2, true>;
using Utf32Le = UnitFormat<4, false>;
using Utf32Be = UnitFormat<4, true>;

// Calls `call` with the unit format of `encoding`, so that each format
// runs its own copy of a loop; returns `otherwise` for bytes, which are no
// units.
template <typename Result, typename Call>
Result with_unit_format(TextEncoding encoding, Result otherwise, Call call)
{
	switch (encoding) {
	case TextEncoding::kUtf16Le:
		return call(Utf16Le{});
	case TextEncoding::kUtf16Be:
		return call(Utf16Be{});
	case TextEncoding::kUtf32Le:
		return call(Utf32Le{});
	case TextEncoding::kUtf32Be:
		return call(Utf32Be{});
	case TextEncoding::kBytes:
		break;
	}
	return otherwise;
}

} // namespace srtretime
