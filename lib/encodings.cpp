// The encodings: byte-order marks from one table, units decoded into characters and encoded back.
#include "encodings.h"

#include <cstring>

#include "units.h"

namespace srtretime {

TextEncoding encoding_of_mark(const unsigned char *bytes, std::size_t count, std::size_t *length)
{
	struct Mark {
		const char *bytes;
		std::size_t length;
		TextEncoding encoding;
	};
	// UTF-32's little-endian mark begins like UTF-16's, so it is tried first.
	static constexpr Mark kMarks[] = {
		{"\xFF\xFE\x00\x00", 4, TextEncoding::kUtf32Le}, {"\x00\x00\xFE\xFF", 4, TextEncoding::kUtf32Be},
		{"\xFF\xFE", 2, TextEncoding::kUtf16Le},         {"\xFE\xFF", 2, TextEncoding::kUtf16Be},
		{"\xEF\xBB\xBF", 3, TextEncoding::kBytes},
	};
	for (const Mark &mark : kMarks) {
		// Testing count >= mark.length before memcmp keeps the compare within the given bytes. For
		// FF FE 00 00 with count 4 the UTF-32 LE entry matches; with count 2 only the UTF-16 LE
		// entry can.
		if (count >= mark.length && std::memcmp(bytes, mark.bytes, mark.length) == 0) {
			*length = mark.length;
			// A UTF-8 mark returns kBytes with a length of 3, so callers tell it from no mark only
			// by the length.
			return mark.encoding;
		}
	}
	*length = 0;
	return TextEncoding::kBytes;
}

std::size_t width_of(TextEncoding encoding)
{
	switch (encoding) {
	case TextEncoding::kUtf16Le:
	case TextEncoding::kUtf16Be:
		return 2;
	case TextEncoding::kUtf32Le:
	case TextEncoding::kUtf32Be:
		return 4;
	case TextEncoding::kBytes:
		break;
	}
	// kBytes, and any value outside the listed cases, gives a width of 1.
	return 1;
}

std::size_t decode_units(TextEncoding encoding, const unsigned char *bytes, std::size_t count, char *characters,
			 std::uint32_t *units)
{
	return with_unit_format(encoding, std::size_t{0}, [&](auto format) {
		using Format = decltype(format);
		std::size_t whole = count / Format::kWidth;
		for (std::size_t i = 0; i < whole; i++) {
			std::uint32_t unit = Format::decode(bytes + i * Format::kWidth);
			// Units from 0x80 up become kWideCharacter in the character array, while `units` keeps
			// their full value.
			characters[i] = unit < 0x80 ? static_cast<char>(unit) : kWideCharacter;
			if (units != nullptr)
				units[i] = unit;
		}
		return whole;
	});
}

void encode_unit(TextEncoding encoding, std::uint32_t unit, unsigned char *out)
{
	with_unit_format(encoding, false, [&](auto format) {
		// The bool the lambda returns is not used here.
		decltype(format)::encode(unit, out);
		return true;
	});
}

} // namespace srtretime
