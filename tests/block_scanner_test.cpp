// The block scanner against the classic call's pieces: the lines it
// takes whole must be exactly the pieces the reference cuts from the same
// bytes, and its timing-line candidates exactly those pieces of 30
// characters. (What the classic pass writes for them is held to the
// reference's output by the pass's own tests.)
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block_scanner.h"
#include "reference.h"
#include "test_files.h"

using namespace srtretime;

namespace {

using namespace std::string_literals;

const std::string kTiming = "00:01:00,000 --> 00:01:02,500";

struct ScanRow {
	const char *name;
	std::string bytes;  // the block; the rest of the buffer is filled with LFs and CRs
	std::size_t start;  // where the unread range begins
	std::size_t stop;   // where the scan must stop: after the last line it may take
};

// A piece of the classic text with where it lies in the bytes.
struct RawPiece {
	std::size_t begin;
	std::size_t end;
	std::string characters;
};

// The pieces of bytes[start, end), cut the plain way: a CR directly
// before an LF and the LF are one LF, and a piece ends after its LF or
// at 199 characters; the last is whatever is left.
std::vector<RawPiece> raw_pieces(const std::string &bytes, std::size_t start, std::size_t end)
{
	std::vector<RawPiece> pieces;
	RawPiece piece{start, start, ""};
	for (std::size_t i = start; i < end; i++) {
		bool pair = bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n';
		piece.characters += pair ? '\n' : bytes[i];
		i += pair ? 1 : 0;
		if (piece.characters.back() == '\n' || piece.characters.size() == 199) {
			piece.end = i + 1;
			pieces.push_back(piece);
			piece = RawPiece{i + 1, i + 1, ""};
		}
	}
	if (!piece.characters.empty()) {
		piece.end = end;
		pieces.push_back(piece);
	}
	return pieces;
}

void check_row(const ScanRow &row)
{
	SCOPED_TRACE(row.name);
	ASSERT_LE(row.bytes.size(), kStreamBufferSize);
	unsigned char buffer[kStreamBufferSize];
	// Bytes outside the unread range must not count: fill them with line ends.
	for (std::size_t i = 0; i < kStreamBufferSize; i++)
		buffer[i] = i % 2 == 0 ? '\n' : '\r';
	std::memcpy(buffer, row.bytes.data(), row.bytes.size());
	const std::size_t end = row.bytes.size();

	WholeLines lines;
	find_whole_lines(buffer, row.start, end, &lines);
	EXPECT_EQ(lines.stop, row.stop) << escaped(row.bytes);
	std::uint16_t starts[kMaxTimingCandidates];
	std::size_t found = find_timing_candidates(&lines, starts);
	std::set<std::size_t> candidates(starts, starts + found);

	std::set<std::size_t> timing_pieces;
	std::string taken;
	for (const RawPiece &piece : raw_pieces(row.bytes, row.start, end)) {
		if (piece.begin >= lines.stop)
			break;
		ASSERT_EQ(piece.characters.back(), '\n') << "a line the scan takes ends in its LF, at " << piece.begin;
		ASSERT_LE(piece.end, lines.stop) << "the pieces end where the scan stopped";
		if (piece.characters.size() == 30)
			timing_pieces.insert(piece.begin);
		taken += piece.characters;
	}
	EXPECT_EQ(candidates, timing_pieces);
	std::string expected;
	for (const std::string &piece : reference_pieces(row.bytes.substr(row.start, lines.stop - row.start)))
		expected += piece;
	EXPECT_EQ(taken, expected) << "the plain cut agrees with the reference";
}

TEST(BlockScanner, TakesTheLinesThePieceReaderWouldReturnWhole)
{
	const std::string a63(63, 'a');
	const ScanRow rows[] = {
		{"LF at byte 63, the end of a window", a63 + "\n"s + "tail", 0, 64},
		{"LF at byte 64, the start of the next", a63 + "a\n"s + "x", 0, 65},
		{"CR at 63 with its LF at 64", a63 + "\r\nb\n", 0, 67},
		{"LF at 63 with no CR before it", std::string(62, 'a') + "x\nb\r\n", 0, 67},
		{"191 bytes with no LF", std::string(191, 'a'), 0, 0},
		{"a line of 191 bytes is left to the piece reader", std::string(191, 'a') + "\nb\n", 0, 0},
		{"127 bytes over a window with no LF", "1\n"s + std::string(127, 'a') + "\nb\n", 0, 132},
		{"190 bytes, the longest line the scan takes", "\n"s + std::string(190, 'a') + "\nb\n", 0, 194},
		{"190 bytes one place on is left", "1\n"s + std::string(190, 'a') + "\nb\n", 0, 2},
		{"a 199-character line", "1\n"s + std::string(199, 'a') + "\n", 0, 2},
		{"a timing line as the last piece of a long line",
		 "1\n"s + std::string(199, 'L') + kTiming + "\nnext\n", 0, 2},
		{"a block ending in CR", "a\nb\r", 0, 2},
		{"a block ending in CR LF", "a\nb\r\n", 0, 5},
		{"the read position mid-window", "skip\nab\ncd\n", 5, 11},
		{"a CR before the read position pairs with nothing", "xx\r\nyy\n", 3, 7},
		{"timing lines in LF and CR LF", repeat("1\n"s + kTiming + "\nHi\n\n2\r\n"s + kTiming + "\r\nHo\r\n\r\n", 20),
		 0, 20 * 76},
		{"lines of 28 to 31 characters", "1\n"s + kTiming.substr(1) + "\n"s + kTiming.substr(1) + "\r\n"s + kTiming +
						"\n"s + kTiming + "\r\n"s + kTiming + "x\n"s + kTiming + "x\r\n",
		 0, 2 + 29 + 30 + 30 + 31 + 31 + 32},
		{"a run of blank lines before a timing line", std::string(40, '\n') + kTiming + "\n", 0, 70},
		{"NUL bytes are ordinary bytes", std::string("a\0b\n", 4) + kTiming + "\n", 0, 34},
	};
	for (const ScanRow &row : rows)
		check_row(row);
}

// Every start and end of a block of timing lines: the windows' edges fall
// at every offset of a line.
TEST(BlockScanner, AgreesAtEveryReadPositionAndBlockEnd)
{
	const std::string block = repeat("12\n"s + kTiming + "\r\nsome text\n\n", 60).substr(0, 2500);
	for (std::size_t start = 0; start < 130; start += 7) {
		for (std::size_t end = 2300; end < 2500; end += 13) {
			// Only whole pieces from `start` on: begin after a line end.
			std::size_t from = start == 0 ? 0 : block.find('\n', start) + 1;
			std::string bytes = block.substr(0, end);
			std::size_t last = bytes.rfind('\n');
			ScanRow row = {"timing lines cut anywhere", bytes, from, last + 1};
			check_row(row);
		}
	}
}

// The searches the text pass makes, against a plain loop: every start and
// end over texts where the characters looked for fall at every offset of
// a word and a vector, with bytes just above and below them.
TEST(BlockScanner, FindsLineEndsAndBytesWhereAPlainLoopDoes)
{
	std::string text;
	const char alphabet[] = {'a', '\n', '\r', '{', 'z', '\x0c', '\x0e', '\x7a', '\x7c', '\xfb', '\0', ','};
	unsigned seed = 7;
	for (int i = 0; i < 300; i++) {
		seed = seed * 1103515245 + 12345;
		// Mostly plain letters, so that runs of every length occur.
		text += (seed >> 16) % 4 == 0 ? alphabet[(seed >> 20) % sizeof alphabet] : 'x';
	}
	for (std::size_t at = 0; at < 140; at++) {
		for (std::size_t count = at; count <= 160; count++) {
			std::size_t line_end = at;
			while (line_end < count && text[line_end] != '\n' && text[line_end] != '\r')
				line_end++;
			std::size_t brace = at;
			while (brace < count && text[brace] != '\n' && text[brace] != '\r' && text[brace] != '{')
				brace++;
			ASSERT_EQ(find_line_end(text.data(), at, count), line_end) << at << " " << count;
			ASSERT_EQ(find_line_end_or(text.data(), at, count, '{'), brace) << at << " " << count;
		}
	}
	for (std::size_t base = 0; base + 64 <= text.size(); base += 5) {
		for (char wanted : {',', '{', '\0', '\xfb'}) {
			std::uint64_t expected = 0;
			for (std::size_t i = 0; i < 64; i++)
				expected |= std::uint64_t{text[base + i] == wanted} << i;
			ASSERT_EQ(byte_mask(reinterpret_cast<const unsigned char *>(text.data() + base),
					    static_cast<unsigned char>(wanted)),
				  expected)
				<< base;
		}
	}
}

} // namespace
