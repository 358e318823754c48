#include "reference.h"

#include "text_stream.h"
#include "timing_line.h"

std::vector<std::string> reference_pieces(const std::string &bytes)
{
	std::string text;
	for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; i++) {
		if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
			text += bytes[i];
	}
	std::vector<std::string> pieces;
	std::string piece;
	for (char c : text) {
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

std::string reference_output(const std::string &input, double source, double target)
{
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
