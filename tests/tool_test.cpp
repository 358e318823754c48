// The executable end to end on every system: input bytes, rates, expected bytes, status.
#include <atomic>
#include <filesystem>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reference.h"
#include "tool_rows.h"

namespace {

TEST(TextRules, LineEndsAndEndOfText)
{
	expect_conversions({
		{"CR LF is copied", "a\r\nb\r\n", "a\r\nb\r\n"},
		{"LF gains a CR", "a\nb\n", "a\r\nb\r\n"},
		{"lone CR stays", "a\rb\r", "a\rb\r"},
		{"CR CR LF stays", "a\r\r\nb", "a\r\r\nb"},
		{"no final line end", "a\r\nlast", "a\r\nlast"},
		{"CR as the last byte", "a\nb\r", "a\r\nb\r"},
		{"empty input", "", ""},
		{"0x1A mid-file", "ab\r\ncd\x1A" "ef\r\n", "ab\r\ncd"},
		{"0x1A first", "\x1A" "ab\r\n", ""},
		{"0x1A after a CR", "ab\r\x1A\n", "ab\r"},
		{"bytes from 0x80 up and a BOM", "\xEF\xBB\xBF\xC3\xA9\xFF\n", "\xEF\xBB\xBF\xC3\xA9\xFF\r\n"},
		{"NUL bytes are kept", std::string("a\0b\n\0\n", 6), std::string("a\0b\r\n\0\r\n", 8)},
	});
}

TEST(TextRules, TimingLinesInEachLineEnd)
{
	expect_conversions({
		{"CR LF", "1\r\n" + kTiming + "\r\nHello\r\n\r\n", "1\r\n" + kRetimed + "\r\nHello\r\n\r\n"},
		{"LF", "1\n" + kTiming + "\nHello\n", "1\r\n" + kRetimed + "\r\nHello\r\n"},
		// Without LF, lines are 199-character pieces: no timing line is seen.
		{"CR only", "1\r" + kTiming + "\rHello\r", "1\r" + kTiming + "\rHello\r"},
		{"last line without line end", "1\n" + kTiming, "1\r\n" + kTiming},
		{"CR CR LF makes 31 characters", kTiming + "\r\r\n", kTiming + "\r\r\n"},
		{"a NUL byte in a timing line", std::string("00:01:00,000 --> 00:01:0\0,500\n", 30),
		 std::string("00:01:00,000 --> 00:01:0\0,500\r\n", 31)},
		{"a timing line after 0x1A", "x\n\x1A" + kTiming + "\n", "x\r\n"},
		// Commas and arrow in their columns and an LF 29 bytes on, but
		// the line ends sooner: two short lines, no timing line.
		{"an LF inside the columns", "1\n00:00:01,000 -->\n00:00:02,000\n",
		 "1\r\n00:00:01,000 -->\r\n00:00:02,000\r\n"},
		{"after a run of blank lines", std::string(40, '\n') + kTiming + "\n" + std::string(40, '\n'),
		 repeat("\r\n", 40) + kRetimed + "\r\n" + repeat("\r\n", 40)},
		{"an LF inside the columns, CR LF after", "1\n00:00:01,000 -->\n00:00:02,000\r\n",
		 "1\r\n00:00:01,000 -->\r\n00:00:02,000\r\n"},
	});
}

TEST(TextRules, LongLinesArriveInPieces)
{
	// 199 characters fill a piece; the LF then comes alone.
	std::string l199 = std::string(199, 'a');
	std::string l198 = std::string(198, 'b');
	std::string l200 = std::string(200, 'c');
	// A line's last piece of 29 characters and its LF is a timing line.
	std::string tail = std::string(199, 'd') + kTiming;
	std::string long_line = std::string(100000, 'e');
	expect_conversions({
		{"199", l199 + "\n", l199 + "\r\n"},
		{"199 with CR LF", l199 + "\r\n", l199 + "\r\n"},
		{"198", l198 + "\r\n" + kTiming + "\n", l198 + "\r\n" + kRetimed + "\r\n"},
		{"200", l200 + "\n", l200 + "\r\n"},
		{"timing line as a last piece", tail + "\n", std::string(199, 'd') + kRetimed + "\r\n"},
		{"timing line as a last piece after 398", std::string(398, 'd') + kTiming + "\r\n",
		 std::string(398, 'd') + kRetimed + "\r\n"},
		{"100000 characters, no line end", long_line, long_line},
	});
}

TEST(TextRules, BlockBoundaries)
{
	// Reads are 4096 bytes; put a CR LF pair, a lone CR and a timing line
	// across the boundary.
	std::vector<StreamRow> rows;
	for (std::size_t before : {4094u, 4095u, 4096u, 4097u, 8190u, 8191u}) {
		std::string filler = std::string(150, 'x') + "\n";
		std::string head;
		while (head.size() + filler.size() <= before)
			head += filler;
		head += std::string(before - head.size(), 'y');
		std::string head_out;
		for (char c : head)
			head_out += c == '\n' ? std::string("\r\n") : std::string(1, c);
		rows.push_back({"CR LF across", head + "\r\nz", head_out + "\r\nz"});
		rows.push_back({"lone CR across", head + "\rz\r", head_out + "\rz\r"});
		rows.push_back({"timing across", head + "\n" + kTiming + "\r\n",
				head_out + "\r\n" + kRetimed + "\r\n"});
	}
	expect_conversions(rows);
}

// Text in 16- or 32-bit units, behind its byte-order mark.
struct UnitEncoding {
	const char *name;
	std::size_t width;
	bool big_endian;
	const char *mark;
};

const UnitEncoding kUnitEncodings[] = {
	{"UTF-16LE", 2, false, "\xFF\xFE"},
	{"UTF-16BE", 2, true, "\xFE\xFF"},
	{"UTF-32LE", 4, false, "\xFF\xFE\x00\x00"},
	{"UTF-32BE", 4, true, "\x00\x00\xFE\xFF"},
};

// The units written out in the encoding, the mark first; a unit wider
// than the encoding's keeps only its low bytes.
std::string encode_units(const std::u32string &units, const UnitEncoding &encoding)
{
	std::string bytes(encoding.mark, encoding.width);
	for (char32_t unit : units) {
		for (std::size_t i = 0; i < encoding.width; i++) {
			std::size_t shift = 8 * (encoding.big_endian ? encoding.width - 1 - i : i);
			bytes += static_cast<char>(static_cast<std::uint32_t>(unit) >> shift & 0xFF);
		}
	}
	return bytes;
}

// What the tool must write for `units` in any encoding, found through the
// byte path: each unit of 0x80 or above goes through as the byte 0x80,
// which no rule treats specially, and comes back as itself in order.
// (No such unit may sit in a stamp that is retimed.)
std::u32string units_through_the_byte_path(const std::u32string &units, const char *source, const char *target)
{
	ScratchDir dir;
	std::string bytes;
	for (char32_t unit : units)
		bytes += unit < 0x80 ? static_cast<char>(unit) : '\x80';
	write_file(dir.path("in"), bytes);
	EXPECT_EQ(run_tool({dir.path("in"), source, target, dir.path("out")}).status, 0);
	std::u32string out;
	std::size_t next_wide = 0;
	for (char byte : read_file(dir.path("out"))) {
		if (byte != '\x80') {
			out += static_cast<char32_t>(static_cast<unsigned char>(byte));
			continue;
		}
		while (units[next_wide] < 0x80)
			next_wide++;
		out += units[next_wide++];
	}
	return out;
}

std::u32string ascii_units(const std::string &text)
{
	return std::u32string(text.begin(), text.end());
}

// Each encoding retimes exactly as bytes do, unit for unit, and writes
// the output in its own encoding behind the same mark. A partial unit at
// the very end (an odd byte of UTF-16) is copied unless a 0x1A unit came
// before it.
TEST(WideText, EachEncodingRetimesAsBytesDo)
{
	struct Row {
		const char *name;
		std::u32string units;
		std::string trailing; // bytes after the last whole unit
	};
	const std::u32string timing = ascii_units("1\r\n" + kTiming + "\r\nHi\r\n\r\n");
	std::vector<Row> rows = {
		{"CR LF", timing, ""},
		{"LF", ascii_units("1\n" + kTiming + "\nHi\n"), ""},
		{"lone CR", ascii_units("1\r" + kTiming + "\rHi\r"), ""},
		{"CR CR LF", ascii_units(kTiming + "\r\r\n" + kTiming + "\n"), ""},
		{"a 0x1A unit ends the text", ascii_units(kTiming + "\nab\x1A" "cd\n") , "\x01"},
		{"a 0x1A byte in a wider unit", U"\u011A\u1A00\n" + ascii_units(kTiming + "\n"), ""},
		{"units holding CR and LF bytes", U"\u0D0A\u0A0D\u0D0D\n" + ascii_units(kTiming + "\n"), ""},
		{"a lone surrogate", U"\xD800 x\n" + ascii_units(kTiming + "\n") + U"\xDC00", ""},
		{"NUL units", std::u32string(U"a\0b\n", 4) + ascii_units(kTiming + "\n"), ""},
		{"an odd final byte", timing + U"x", "\x7F"},
		{"empty", U"", ""},
		{"199 units", ascii_units(std::string(199, 'd') + kTiming + "\n" + std::string(200, 'e') + "\r\n"), ""},
		{"no line end", ascii_units("1\n" + kTiming), ""},
	};
	// A CR LF pair, and a timing line, across the first 4096-byte block.
	for (std::size_t before : {1020u, 1021u, 1022u, 1023u, 2045u, 2046u, 2047u, 2048u}) {
		std::u32string head;
		while (head.size() + 41 <= before)
			head += ascii_units(std::string(40, 'x') + "\n");
		head += ascii_units(std::string(before - head.size(), 'y'));
		rows.push_back({"across a block", head + ascii_units("\r\n" + kTiming + "\r\nz"), ""});
	}
	// Random text: CR, LF, wide units holding CR, LF or 0x1A bytes, long
	// runs, NUL, now and then a 0x1A unit, timing lines between, in
	// lengths that cross several blocks.
	std::mt19937_64 random(17);
	const std::u32string alphabet = std::u32string(U"ab\r\n\r\n\r\r\n\n\u0D0A\u011A\0", 12);
	for (int i = 0; i < 40; i++) {
		std::u32string units;
		std::size_t length = static_cast<std::size_t>(random() % 6000);
		while (units.size() < length) {
			std::size_t pick = static_cast<std::size_t>(random() % 16);
			if (pick < alphabet.size())
				units += alphabet[pick];
			else if (pick < 15)
				units += std::u32string(static_cast<std::size_t>(random() % 300), U'x');
			else
				units += ascii_units(kTiming + (random() % 2 ? "\n" : "\r\n"));
		}
		if (random() % 8 == 0 && !units.empty())
			units[static_cast<std::size_t>(random()) % units.size()] = U'\x1A';
		rows.push_back({"random", units, random() % 2 ? "\x55\x66\x77" : ""});
	}
	ScratchDir dir;
	for (const Row &row : rows) {
		const std::u32string expected = units_through_the_byte_path(row.units, "23.976", "25");
		const bool ended_by_0x1A = row.units.find(U'\x1A') != std::u32string::npos;
		for (const UnitEncoding &encoding : kUnitEncodings) {
			std::string trailing = row.trailing.substr(0, encoding.width - 1);
			write_file(dir.path("in"), encode_units(row.units, encoding) + trailing);
			ToolRun run = run_tool({dir.path("in"), "23.976", "25", dir.path("out")});
			std::string want = encode_units(expected, encoding) + (ended_by_0x1A ? "" : trailing);
			std::string got = read_file(dir.path("out"));
			EXPECT_TRUE(run.status == 0 && got == want)
				<< row.name << " in " << encoding.name << ": status " << run.status << "\n  expected "
				<< escaped(want) << "\n  got      " << escaped(got);
		}
	}
}

// Lengths and columns count units: a wide unit is one character, so a
// line that is a timing line in units may not be one in UTF-8, and the
// 199-unit pieces fall where the units say.
TEST(WideText, LengthsAndColumnsCountUnits)
{
	const std::string start = "00:01:00,000";
	const std::string end = "00:01:02,500";
	const std::u32string e_acute = U"\u00E9";
	struct Row {
		const char *name;
		std::u32string input;
		std::u32string expected;
	};
	const Row rows[] = {
		// 29 units and an LF, with "é" in the untested columns 12 and 16.
		{"wide units around the arrow", ascii_units(start) + e_acute + U"-->" + e_acute + ascii_units(end + "\n"),
		 ascii_units("00:00:57,542") + e_acute + U"-->" + e_acute + ascii_units("00:00:59,940\r\n")},
		// 100 wide and 99 narrow units fill one piece; the timing line
		// after them is the next piece (in UTF-8 it would not be).
		{"a piece of 199 units", std::u32string(100, U'\u00E9') + ascii_units(std::string(99, 'x') + kTiming + "\n"),
		 std::u32string(100, U'\u00E9') + ascii_units(std::string(99, 'x') + kRetimed + "\r\n")},
		// A unit of 0x80 or above is no digit: the field reads as 0.
		{"a wide unit in a stamp", e_acute + ascii_units("1:00:00,000 --> 00:00:02,500\n"),
		 ascii_units("00:00:00,000 --> 00:00:02,398\r\n")},
	};
	ScratchDir dir;
	for (const Row &row : rows) {
		for (const UnitEncoding &encoding : kUnitEncodings) {
			write_file(dir.path("in"), encode_units(row.input, encoding));
			ToolRun run = run_tool({dir.path("in"), "23.976", "25", dir.path("out")});
			EXPECT_EQ(run.status, 0);
			EXPECT_EQ(escaped(read_file(dir.path("out"))), escaped(encode_units(row.expected, encoding)))
				<< row.name << " in " << encoding.name;
		}
	}
	// UTF-32LE's mark begins like UTF-16LE's: FF FE 00 00 is UTF-32LE.
	write_file(dir.path("in"), std::string("\xFF\xFE\x00\x00\x0A\x00\x00\x00", 8));
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("out")}).status, 0);
	EXPECT_EQ(escaped(read_file(dir.path("out"))), escaped(std::string("\xFF\xFE\x00\x00\x0D\x00\x00\x00\x0A\x00\x00\x00", 12)));
}

TEST(Rates, DecimalCommaAndTrailingText)
{
	const std::string input = "1\r\n" + kTiming + "\r\n";
	const std::string expected = "1\r\n" + kRetimed + "\r\n";
	for (const char *source : {"23.976", "23,976", "23,976,5", " 23.976fps", "2.3976e1"}) {
		ScratchDir dir;
		write_file(dir.path("in"), input);
		ToolRun run = run_tool({dir.path("in"), source, "25", dir.path("out")});
		EXPECT_EQ(run.status, 0) << source;
		EXPECT_EQ(read_file(dir.path("out")), expected) << source;
	}
	// "1.000,5" becomes "1.000.5", read as 1: the stamps stay as they are.
	ScratchDir dir;
	write_file(dir.path("in"), input);
	EXPECT_EQ(run_tool({dir.path("in"), "1.000,5", "1", dir.path("out")}).status, 0);
	EXPECT_EQ(read_file(dir.path("out")), input);
}

// A rate written as a fraction, as video tools write the NTSC rates, is
// the quotient of its two numbers, each read with its decimal comma.
TEST(Rates, Fractions)
{
	struct Row {
		const char *source;
		const char *target;
		const char *expected;
	};
	const Row rows[] = {
		{"24000/1001", "25", "00:57:32,547 --> 00:57:34,945"},
		{"23.976", "25", "00:57:32,544 --> 00:57:34,942"}, // what 24000 alone was mistaken for
		{"25", "30000/1001", "00:50:03,000 --> 00:50:05,085"},
		{"47,952/2", "25", "00:57:32,544 --> 00:57:34,942"}, // 23.976
		{"23976/1000,0", "25", "00:57:32,544 --> 00:57:34,942"},
		{"25/1", "1", "25:00:00,000 --> 25:01:02,500"},
		{"25/1/2", "1", "25:00:00,000 --> 25:01:02,500"},   // reading stops at the second '/'
		{"25 /2", "1", "25:00:00,000 --> 25:01:02,500"},    // not directly after the number
	};
	for (const Row &row : rows) {
		ScratchDir dir;
		write_file(dir.path("in"), "01:00:00,000 --> 01:00:02,500\n");
		ToolRun run = run_tool({dir.path("in"), row.source, row.target, dir.path("out")});
		EXPECT_EQ(run.status, 0) << row.source << " -> " << row.target;
		EXPECT_EQ(read_file(dir.path("out")), std::string(row.expected) + "\r\n") << row.source << " -> " << row.target;
	}
}

TEST(Rates, UnusableRatesOpenNoFile)
{
	ScratchDir dir;
	write_file(dir.path("in"), kTiming + "\n");
	write_file(dir.path("kept"), "keep me");
	for (const char *rate : {"abc", "", "0", "-25", "0,0", "1e400", "-0", "1/0", "25/abc", "0/1", "25/", "-25/1"}) {
		EXPECT_EQ(run_tool({dir.path("in"), rate, "25", dir.path("new")}).status, 255) << rate;
		EXPECT_EQ(run_tool({dir.path("in"), "25", rate, dir.path("kept")}).status, 255) << rate;
	}
	EXPECT_FALSE(file_exists(dir.path("new")));
	EXPECT_EQ(read_file(dir.path("kept")), "keep me");
}

TEST(Statuses, ArgumentsAndOpenings)
{
	ScratchDir dir;
	const std::string in = dir.path("in.srt");
	const std::string out = dir.path("out.srt");
	write_file(in, "a\n");
	write_file(out, "old");

	EXPECT_EQ(run_tool({in, "25", "24"}).status, 255);
	EXPECT_EQ(run_tool({in, "25", "24", out, "extra"}).status, 255);
	EXPECT_EQ(run_tool({}).status, 255);
	EXPECT_EQ(run_tool({in, "25", "24", dir.path("never"), "extra"}).status, 255);
	EXPECT_FALSE(file_exists(dir.path("never")));
	EXPECT_EQ(read_file(out), "old");

	EXPECT_EQ(run_tool({dir.path("missing"), "25", "24", out}).status, 254);
	EXPECT_EQ(run_tool({dir.root, "25", "24", out}).status, 254); // a directory
	EXPECT_EQ(read_file(out), "old");

	EXPECT_EQ(run_tool({in, "25", "24", dir.path("no/such/folder/out")}).status, 253);
	EXPECT_EQ(run_tool({in, "25", "24", dir.root}).status, 253); // a directory
	EXPECT_EQ(run_tool({in, "25", "24", ""}).status, 253);
	EXPECT_EQ(run_tool({"", "25", "24", out}).status, 254);
}

TEST(Faults, OddInputs)
{
	expect_conversions({
		{"only CR bytes", std::string(10000, '\r'), std::string(10000, '\r')},
		{"only LF bytes", std::string(5000, '\n'), [] {
			 std::string s;
			 for (int i = 0; i < 5000; i++)
				 s += "\r\n";
			 return s;
		 }()},
		{"CR LF pairs only", std::string(4096, '\r') + "\n", std::string(4096, '\r') + "\n"},
	});
}

std::string random_subtitles(std::mt19937_64 &random)
{
	const char *const ends[] = {"\r\n", "\n", "\r", "\r\r\n", ""};
	std::string text;
	int lines = static_cast<int>(random() % 400);
	for (int i = 0; i < lines; i++) {
		switch (random() % 8) {
		case 0:
		case 1:
		case 2: { // a timing line, sometimes with an odd field
			std::string line = "01:23:45,678 --> 01:23:49,012";
			line[random() % 2 ? 1 : 20] = static_cast<char>('0' + random() % 10);
			if (random() % 10 == 0)
				line[static_cast<std::size_t>(random()) % line.size()] = "x -:,.\0"[static_cast<std::size_t>(random()) % 7];
			text += line;
			break;
		}
		case 3: // a long line, sometimes ending in a timing line's tail
			text += std::string(150 + static_cast<std::size_t>(random()) % 300, 'L');
			if (random() % 2)
				text += "00:00:01,000 --> 00:00:02,000";
			break;
		default:
			text += std::string(static_cast<std::size_t>(random()) % 40, 'w');
			break;
		}
		text += ends[random() % 5 == 0 ? random() % 5 : 0];
	}
	if (random() % 10 == 0 && !text.empty())
		text[static_cast<std::size_t>(random()) % text.size()] = '\x1A';
	return text;
}

TEST(WholeRun, MatchesTheReferenceOnRandomFiles)
{
	ScratchDir dir;
	std::mt19937_64 random(17);
	for (int i = 0; i < 120; i++) {
		std::string input = random_subtitles(random);
		// One in four behind a UTF-16 or UTF-32 mark: the bytes then
		// stand in units (a byte's value, or one with bits above 0x80, in
		// stamps too), and an odd byte may follow the last whole unit.
		if (i % 4 == 3) {
			const UnitEncoding &encoding = kUnitEncodings[static_cast<std::size_t>(i / 4) % 4];
			std::u32string units;
			for (char c : input) {
				auto byte = static_cast<unsigned char>(c);
				units += byte >= 0x80 && random() % 2 ? static_cast<char32_t>(byte << 8 | 0x41) : byte;
			}
			input = encode_units(units, encoding) + input.substr(0, static_cast<std::size_t>(random() % encoding.width));
		}
		write_file(dir.path("in"), input);
		ToolRun run = run_tool({dir.path("in"), "25", "23.976", dir.path("out")});
		std::string got = read_file(dir.path("out"));
		std::string expected = reference_output(input, 25, 23.976);
		ASSERT_EQ(run.status, 0);
		ASSERT_TRUE(got == expected) << "input    " << escaped(input) << "\nexpected "
					     << escaped(expected) << "\ngot      " << escaped(got);
	}
}

} // namespace
