// The wide text streams: units decoded from the input's blocks into pieces, and pieces encoded into the output's.
#include "wide_text.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace {

constexpr std::uint32_t kCr = '\r';
constexpr std::uint32_t kLf = '\n';
constexpr std::uint32_t kEndOfText = 0x1A;
// A line of 29 characters and its LF, the only length a timing line has.
constexpr std::size_t kTimingCharacters = 30;

// A unit format: its width in bytes and its byte order. Each format gets
// its own copy of the per-unit loops, so that a unit is read and written
// with no test of the format.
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

	// Eight bytes as a word, byte i in bits 8i to 8i + 7 whatever the
	// machine's byte order: units of the little-endian formats stand in
	// the word's lanes as their values, those of the big-endian ones with
	// their bytes swapped.
	static std::uint64_t eight_bytes(const unsigned char *bytes)
	{
		if constexpr (std::endian::native == std::endian::little) {
			std::uint64_t word;
			std::memcpy(&word, bytes, 8);
			return word;
		}
		std::uint64_t word = 0;
		for (unsigned i = 0; i < 8; i++)
			word |= std::uint64_t{bytes[i]} << (8 * i);
		return word;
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
};

// Puts `unit` at `index` of the piece: its character (the unit below
// 0x80, kWideCharacter from 0x80 on) and the unit itself.
void put_unit(WidePiece *piece, std::size_t index, std::uint32_t unit)
{
	piece->line[index] = unit < 0x80 ? static_cast<char>(unit) : kWideCharacter;
	piece->units[index] = unit;
}

// Whether the buffer holds at least `count` more bytes, reading as
// needed (the held bytes move to the front, so indices from start stay
// valid). False at the end of the input or after a failed read.
bool have_bytes(TextInput *input, std::size_t count)
{
	while (input->end - input->start < count) {
		if (input->at_end || read_block(input) <= 0)
			return false;
	}
	return true;
}

template <typename Format>
bool read_units(TextInput *input, WidePiece *piece)
{
	constexpr std::size_t kWidth = Format::kWidth;
	const std::size_t limit = kLineBufferSize - 1;
	std::size_t length = 0;
	while (length < limit && have_bytes(input, kWidth)) {
		// The units whole in the buffer, up to the piece's room, taken
		// with no read between them.
		std::size_t count = (input->end - input->start) / kWidth;
		if (count > limit - length)
			count = limit - length;
		const unsigned char *bytes = input->buffer + input->start;
		// First where the ordinary units end, then those units taken in
		// a loop with no exit, which the compiler can widen.
		std::size_t i = 0;
		std::uint32_t unit = 0;
		for (; i < count; i++) {
			unit = Format::decode(bytes + i * kWidth);
			if (unit == kCr || unit == kLf || unit == kEndOfText)
				break;
		}
		for (std::size_t k = 0; k < i; k++)
			put_unit(piece, length + k, Format::decode(bytes + k * kWidth));
		length += i;
		input->start += i * kWidth;
		if (i == count)
			continue;
		if (unit == kEndOfText) {
			// Nothing after it is text, not even a partial unit.
			input->at_end = true;
			input->start = input->end;
			break;
		}
		if (unit == kCr && have_bytes(input, 2 * kWidth) &&
		    Format::decode(input->buffer + input->start + kWidth) == kLf) {
			input->start += kWidth; // the CR goes; its LF ends the piece
			unit = kLf;
		}
		put_unit(piece, length++, unit);
		input->start += kWidth;
		if (unit == kLf)
			break;
	}
	piece->line[length] = '\0';
	piece->length = length;
	return length > 0;
}

template <typename Format>
bool write_units(const WidePiece *piece, TextOutput *output)
{
	constexpr std::size_t kWidth = Format::kWidth;
	// A piece of 199 units, one of them an LF that becomes two, in units
	// of at most 4 bytes.
	unsigned char bytes[(kLineBufferSize + 1) * 4];
	std::size_t count = piece->length;
	// Only a piece's last character can be an LF.
	bool ends_line = count > 0 && piece->line[count - 1] == '\n';
	if (ends_line)
		count--;
	for (std::size_t i = 0; i < count; i++) {
		auto character = static_cast<unsigned char>(piece->line[i]);
		std::uint32_t unit = piece->units[i];
		// The retimer writes only characters below 0x80, so a unit it
		// left alone is still kWideCharacter where the unit was wide.
		bool kept = character == static_cast<unsigned char>(kWideCharacter) && unit >= 0x80;
		Format::encode(kept ? unit : character, bytes + i * kWidth);
	}
	std::size_t length = count * kWidth;
	if (ends_line) {
		Format::encode(kCr, bytes + length);
		Format::encode(kLf, bytes + length + kWidth);
		length += 2 * kWidth;
	}
	put_bytes(output, reinterpret_cast<const char *>(bytes), length);
	return !output->failed;
}

// Copies the whole lines at the read position straight from the input
// buffer to the output, stopping before the first line that could be a
// timing line (30 characters), which it decodes into `piece` and takes.
// A line is whole when its LF is in the buffer, no 0x1A comes before it,
// and it has at most 199 characters: then the piece reader would return
// it as one piece, and its bytes go out as they came, a lone LF as CR LF.
// Returns whether it took a line of 30 characters; it stops without one
// at the first line that is not whole, for the piece reader.
template <typename Format>
bool copy_lines(TextInput *input, TextOutput *output, WidePiece *piece)
{
	constexpr std::size_t kWidth = Format::kWidth;
	const unsigned char *bytes = input->buffer;
	std::size_t line = input->start;       // where the current line starts
	std::size_t copied = input->start;     // the first byte not yet written
	const std::size_t units_end = input->start + (input->end - input->start) / kWidth * kWidth;
	bool taken = false;
	for (;;) {
		// The line's LF, looking at no more units than a piece holds.
		std::size_t stop = units_end - line > kLineBufferSize * kWidth ? line + kLineBufferSize * kWidth : units_end;
		std::size_t at = line;
		// Eight bytes at a time to the word that holds an LF or 0x1A ...
		while (stop - at >= 8) {
			std::uint64_t word = Format::eight_bytes(bytes + at);
			if ((Format::lanes_equal_to(word, kLf) | Format::lanes_equal_to(word, kEndOfText)) != 0)
				break;
			at += 8;
		}
		// ... and then unit by unit.
		std::uint32_t unit = 0;
		for (; at < stop; at += kWidth) {
			unit = Format::decode(bytes + at);
			if (unit == kLf || unit == kEndOfText)
				break;
		}
		if (at == stop || unit != kLf)
			break;
		std::size_t units = (at - line) / kWidth; // before the LF
		bool paired = units > 0 && Format::decode(bytes + at - kWidth) == kCr;
		std::size_t characters = paired ? units : units + 1;
		if (characters > kLineBufferSize - 1)
			break;
		std::size_t next = at + kWidth;
		if (characters == kTimingCharacters) {
			std::size_t length = 0;
			for (std::size_t k = line; k < at - (paired ? kWidth : 0); k += kWidth)
				put_unit(piece, length++, Format::decode(bytes + k));
			put_unit(piece, length, kLf);
			piece->line[length + 1] = '\0';
			piece->length = length + 1;
			put_bytes(output, reinterpret_cast<const char *>(bytes + copied), line - copied);
			copied = next;
			line = next;
			taken = true;
			break;
		}
		if (!paired) {
			// Out up to the LF, then a CR; the LF begins the next copy.
			unsigned char cr[kWidth];
			Format::encode(kCr, cr);
			put_bytes(output, reinterpret_cast<const char *>(bytes + copied), at - copied);
			put_bytes(output, reinterpret_cast<const char *>(cr), kWidth);
			copied = at;
		}
		line = next;
	}
	put_bytes(output, reinterpret_cast<const char *>(bytes + copied), line - copied);
	input->start = line;
	return taken;
}

using Utf16Le = UnitFormat<2, false>;
using Utf16Be = UnitFormat<2, true>;
using Utf32Le = UnitFormat<4, false>;
using Utf32Be = UnitFormat<4, true>;

// Calls `call` with the unit format of `encoding`, so that each format
// runs its own copy of the loops; false for bytes, which are no units.
template <typename Call>
bool with_format(TextEncoding encoding, Call call)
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
	return false;
}

} // namespace

std::size_t width_of(TextEncoding encoding)
{
	return encoding == TextEncoding::kUtf32Le || encoding == TextEncoding::kUtf32Be ? 4 : 2;
}

std::size_t decode_units(TextEncoding encoding, const unsigned char *bytes, std::size_t count, char *characters,
			 std::uint32_t *units)
{
	std::size_t whole = count / width_of(encoding);
	with_format(encoding, [&](auto format) {
		using Format = decltype(format);
		for (std::size_t i = 0; i < whole; i++) {
			std::uint32_t unit = Format::decode(bytes + i * Format::kWidth);
			characters[i] = unit < 0x80 ? static_cast<char>(unit) : kWideCharacter;
			units[i] = unit;
		}
		return true;
	});
	return whole;
}

void encode_unit(TextEncoding encoding, std::uint32_t unit, unsigned char *out)
{
	with_format(encoding, [&](auto format) {
		decltype(format)::encode(unit, out);
		return true;
	});
}

void copy_byte_order_mark(TextInput *input, TextOutput *output, TextEncoding encoding)
{
	std::size_t width = width_of(encoding);
	put_bytes(output, reinterpret_cast<const char *>(input->buffer + input->start), width);
	input->start += width;
}

bool read_wide_line(TextInput *input, TextEncoding encoding, WidePiece *piece)
{
	return with_format(encoding, [&](auto format) { return read_units<decltype(format)>(input, piece); });
}

bool copy_whole_wide_lines(TextInput *input, TextEncoding encoding, TextOutput *output, WidePiece *piece)
{
	return with_format(encoding,
			   [&](auto format) { return copy_lines<decltype(format)>(input, output, piece); });
}

bool write_wide_text(const WidePiece *piece, TextEncoding encoding, TextOutput *output)
{
	return with_format(encoding, [&](auto format) { return write_units<decltype(format)>(piece, output); });
}

void copy_partial_unit(TextInput *input, TextOutput *output)
{
	put_bytes(output, reinterpret_cast<const char *>(input->buffer + input->start), input->end - input->start);
	input->start = input->end;
}
