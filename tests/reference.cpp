#include "reference.h"

#include <cstdint>

#include "text_limits.h"
#include "timing_line.h"

using namespace srtretime;

namespace {

// The pieces of a text of bytes or units: CR LF read as LF, nothing
// from the first 0x1A on, cut after each LF and after every 199
// characters.
template <typename Text>
std::vector<Text> cut_pieces(const Text &characters)
{
	Text text;
	for (std::size_t i = 0; i < characters.size() && characters[i] != 0x1A; i++) {
		if (!(characters[i] == '\r' && i + 1 < characters.size() && characters[i + 1] == '\n'))
			text += characters[i];
	}
	std::vector<Text> pieces;
	Text piece;
	for (auto c : text) {
		piece += c;
		if (c == '\n' || piece.size() == kLineBufferSize - 1) {
			pieces.push_back(piece);
			piece.clear();
		}
	}
	if (!piece.empty())
		pieces.push_back(piece);
	return pieces;
}

struct Encoding {
	const char *mark;
	std::size_t width;
	bool big_endian;
};

// UTF-32's little-endian mark first: it begins like UTF-16's.
const Encoding kEncodings[] = {
	{"\xFF\xFE\x00\x00", 4, false},
	{"\x00\x00\xFE\xFF", 4, true},
	{"\xFF\xFE", 2, false},
	{"\xFE\xFF", 2, true},
};

const Encoding *encoding_of(const std::string &input)
{
	for (const Encoding &encoding : kEncodings) {
		if (input.size() >= encoding.width && input.compare(0, encoding.width, encoding.mark, encoding.width) == 0)
			return &encoding;
	}
	return nullptr;
}

void append_unit(std::string *bytes, char32_t unit, const Encoding &encoding)
{
	for (std::size_t i = 0; i < encoding.width; i++) {
		std::size_t shift = 8 * (encoding.big_endian ? encoding.width - 1 - i : i);
		*bytes += static_cast<char>(static_cast<std::uint32_t>(unit) >> shift & 0xFF);
	}
}

// Text in units: decoded whole, cut, each piece's characters (a unit of
// 0x80 or above as the character 0x80) tested and retimed, and written
// back unit for unit, where the retimer left a character as it was the
// unit as read.
std::string reference_wide_output(const std::string &input, const Encoding &encoding, double source,
				  double target)
{
	std::u32string units;
	std::size_t whole = encoding.width + (input.size() - encoding.width) / encoding.width * encoding.width;
	for (std::size_t at = encoding.width; at < whole; at += encoding.width) {
		std::uint32_t unit = 0;
		for (std::size_t i = 0; i < encoding.width; i++) {
			auto byte = static_cast<unsigned char>(input[at + (encoding.big_endian ? i : encoding.width - 1 - i)]);
			unit = unit << 8 | byte;
		}
		units += static_cast<char32_t>(unit);
	}
	std::string output(encoding.mark, encoding.width);
	for (const std::u32string &piece : cut_pieces(units)) {
		std::string line;
		for (char32_t unit : piece)
			line += unit < 0x80 ? static_cast<char>(unit) : '\x80';
		if (is_timing_line(line.data(), line.size()))
			retime_line(line.data(), source, target);
		for (std::size_t i = 0; i < piece.size(); i++) {
			char32_t unit = line[i] == '\x80' && piece[i] >= 0x80 ? piece[i] : static_cast<unsigned char>(line[i]);
			if (unit == '\n')
				append_unit(&output, '\r', encoding);
			append_unit(&output, unit, encoding);
		}
	}
	// A partial unit at the end is copied, unless a 0x1A unit came first.
	if (units.find(U'\x1A') == std::u32string::npos)
		output += input.substr(whole);
	return output;
}

} // namespace

std::vector<std::string> reference_pieces(const std::string &bytes)
{
	return cut_pieces(bytes);
}

std::string reference_output(const std::string &input, double source, double target)
{
	if (const Encoding *encoding = encoding_of(input))
		return reference_wide_output(input, *encoding, source, target);
	std::string output;
	for (std::string piece : reference_pieces(input)) {
		if (is_timing_line(piece.data(), piece.size()))
			retime_line(piece.data(), source, target);
		for (char c : piece) {
			if (c == '\n')
				output += '\r';
			output += c;
		}
	}
	return output;
}
