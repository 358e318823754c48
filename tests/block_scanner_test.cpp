// The block scanner against the piece reader: the lines it takes whole
// must be exactly the pieces read_text_line returns from the same bytes,
// its timing-line candidates exactly those pieces of 30 characters, and
// what it writes exactly what write_text writes for those pieces.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "block_scanner.h"
#include "text_stream.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

const std::string kTiming = "00:01:00,000 --> 00:01:02,500";

struct ScanRow {
	const char *name;
	std::string bytes;  // the block; the rest of the buffer is filled with LFs and CRs
	std::size_t start;  // where the unread range begins
	std::size_t stop;   // where the scan must stop: after the last line it may take
};

// A File that is never read or written: the streams below work on their
// buffers alone.
const File kNoFile = {-1, false, false, false, 0, 0};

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

	// The same range through the piece reader, up to where the scan stopped.
	TextInput input;
	start_text_input(&input, &kNoFile);
	input.at_end = true; // everything there is, is in the buffer
	std::memcpy(input.buffer, buffer, kStreamBufferSize);
	input.start = row.start;
	input.end = end;
	TextOutput expected;
	start_text_output(&expected, &kNoFile);
	// The same, with each line of 30 characters rewritten to another
	// length: one character, or 45.
	const std::string rewrites[] = {"x", std::string(45, 'y')};
	TextOutput expected_rewritten;
	start_text_output(&expected_rewritten, &kNoFile);
	std::set<std::size_t> timing_pieces;
	char line[kLineBufferSize];
	std::size_t length = 0;
	while (input.start < lines.stop) {
		std::size_t piece_start = input.start;
		ASSERT_TRUE(read_text_line(line, sizeof line, &input, &length));
		ASSERT_EQ(line[length - 1], '\n') << "a line the scan takes ends in its LF, at " << piece_start;
		write_text(line, length, &expected);
		if (length == 30) {
			const std::string &rewrite = rewrites[timing_pieces.size() % 2];
			timing_pieces.insert(piece_start);
			write_text(rewrite.data(), rewrite.size(), &expected_rewritten);
			write_text("\n", 1, &expected_rewritten);
		} else {
			write_text(line, length, &expected_rewritten);
		}
	}
	EXPECT_EQ(input.start, lines.stop) << "the pieces end where the scan stopped";
	EXPECT_EQ(candidates, timing_pieces);

	// The stream's own fast path over the same block writes the same text.
	TextInput scanned_input;
	start_text_input(&scanned_input, &kNoFile);
	std::memcpy(scanned_input.buffer, buffer, kStreamBufferSize);
	scanned_input.start = row.start;
	scanned_input.end = end;
	LineBlock block;
	EXPECT_EQ(scan_whole_lines(&scanned_input, &block), found);
	TextOutput scanned;
	start_text_output(&scanned, &kNoFile);
	write_whole_lines(&scanned_input, &scanned, &block);
	EXPECT_EQ(scanned_input.start, lines.stop);
	ASSERT_LT(expected.length, kStreamBufferSize) << "a row must not fill the output buffer";
	EXPECT_EQ(std::string(scanned.buffer, scanned.length), std::string(expected.buffer, expected.length));

	// Rewritten to other lengths, the candidates in order of the block.
	std::vector<RewrittenLine> rewritten;
	for (std::size_t i = 0; i < found; i++)
		rewritten.push_back({rewrites[i % 2].data(), rewrites[i % 2].size()});
	scanned_input.start = row.start;
	TextOutput scanned_rewritten;
	start_text_output(&scanned_rewritten, &kNoFile);
	write_whole_lines(&scanned_input, &scanned_rewritten, &block, rewritten.data());
	ASSERT_LT(expected_rewritten.length, kStreamBufferSize) << "a row must not fill the output buffer";
	EXPECT_EQ(std::string(scanned_rewritten.buffer, scanned_rewritten.length),
		  std::string(expected_rewritten.buffer, expected_rewritten.length));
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
