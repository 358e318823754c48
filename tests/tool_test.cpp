// The executable end to end: input bytes, rates, expected bytes, status.
#include <atomic>
#include <filesystem>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "reference.h"
#include "tool_fixture.h"

namespace {

const std::string kTiming = "00:01:00,000 --> 00:01:02,500";
const std::string kRetimed = "00:00:57,542 --> 00:00:59,940"; // 23.976 -> 25

struct StreamRow {
	const char *name;
	std::string input;
	std::string expected;
};

void expect_conversions(const std::vector<StreamRow> &rows, const char *source = "23.976",
			const char *target = "25")
{
	ScratchDir dir;
	for (const auto &row : rows) {
		std::string in = dir.path("in.srt");
		std::string out = dir.path("out.srt");
		write_file(in, row.input);
		ToolRun run = run_tool({in, source, target, out});
		std::string got = read_file(out);
		EXPECT_TRUE(run.exited && run.status == 0 && got == row.expected)
			<< row.name << ": status " << run.status << "\n  input    " << escaped(row.input)
			<< "\n  expected " << escaped(row.expected) << "\n  got      " << escaped(got);
	}
}

std::string repeat(char c, std::size_t count)
{
	return std::string(count, c);
}

std::string repeat_text(const std::string &text, std::size_t count)
{
	std::string all;
	for (std::size_t i = 0; i < count; i++)
		all += text;
	return all;
}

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
		 repeat_text("\r\n", 40) + kRetimed + "\r\n" + repeat_text("\r\n", 40)},
		{"an LF inside the columns, CR LF after", "1\n00:00:01,000 -->\n00:00:02,000\r\n",
		 "1\r\n00:00:01,000 -->\r\n00:00:02,000\r\n"},
	});
}

TEST(TextRules, LongLinesArriveInPieces)
{
	// 199 characters fill a piece; the LF then comes alone.
	std::string l199 = repeat('a', 199);
	std::string l198 = repeat('b', 198);
	std::string l200 = repeat('c', 200);
	// A line's last piece of 29 characters and its LF is a timing line.
	std::string tail = repeat('d', 199) + kTiming;
	std::string long_line = repeat('e', 100000);
	expect_conversions({
		{"199", l199 + "\n", l199 + "\r\n"},
		{"199 with CR LF", l199 + "\r\n", l199 + "\r\n"},
		{"198", l198 + "\r\n" + kTiming + "\n", l198 + "\r\n" + kRetimed + "\r\n"},
		{"200", l200 + "\n", l200 + "\r\n"},
		{"timing line as a last piece", tail + "\n", repeat('d', 199) + kRetimed + "\r\n"},
		{"timing line as a last piece after 398", repeat('d', 398) + kTiming + "\r\n",
		 repeat('d', 398) + kRetimed + "\r\n"},
		{"100000 characters, no line end", long_line, long_line},
	});
}

TEST(TextRules, BlockBoundaries)
{
	// Reads are 4096 bytes; put a CR LF pair, a lone CR and a timing line
	// across the boundary.
	std::vector<StreamRow> rows;
	for (std::size_t before : {4094u, 4095u, 4096u, 4097u, 8190u, 8191u}) {
		std::string filler = repeat('x', 150) + "\n";
		std::string head;
		while (head.size() + filler.size() <= before)
			head += filler;
		head += repeat('y', before - head.size());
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
		{"199 units", ascii_units(repeat('d', 199) + kTiming + "\n" + repeat('e', 200) + "\r\n"), ""},
		{"no line end", ascii_units("1\n" + kTiming), ""},
	};
	// A CR LF pair, and a timing line, across the first 4096-byte block.
	for (std::size_t before : {1020u, 1021u, 1022u, 1023u, 2045u, 2046u, 2047u, 2048u}) {
		std::u32string head;
		while (head.size() + 41 <= before)
			head += ascii_units(repeat('x', 40) + "\n");
		head += ascii_units(repeat('y', before - head.size()));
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
		{"a piece of 199 units", std::u32string(100, U'\u00E9') + ascii_units(repeat('x', 99) + kTiming + "\n"),
		 std::u32string(100, U'\u00E9') + ascii_units(repeat('x', 99) + kRetimed + "\r\n")},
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

#if !defined(_WIN32)
// What POSIX systems add: modes and the umask, links, held descriptors,
// pipes, devices and signals.

TEST(Statuses, ReadOnlyOutputIsRefusedEvenForRoot)
{
	ScratchDir dir;
	write_file(dir.path("in"), "a\n");
	write_file(dir.path("ro"), "read-only content");
	ASSERT_EQ(chmod(dir.path("ro").c_str(), 0444), 0);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("ro")}).status, 253);
	EXPECT_EQ(read_file(dir.path("ro")), "read-only content");
	// Write access for anyone at all is enough to be an ordinary file.
	ASSERT_EQ(chmod(dir.path("ro").c_str(), 0402), 0);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("ro")}).status, 0);
	EXPECT_EQ(read_file(dir.path("ro")), "a\r\n");
}

TEST(Statuses, OutputNamingTheInputIsRefused)
{
	ScratchDir dir;
	const std::string in = dir.path("in.srt");
	const std::string content = "1\n" + kTiming + "\n";
	write_file(in, content);
	ASSERT_EQ(link(in.c_str(), dir.path("hard").c_str()), 0);
	ASSERT_EQ(symlink(in.c_str(), dir.path("soft").c_str()), 0);
	for (const std::string &out : {in, dir.path("hard"), dir.path("soft"), dir.root + "/./in.srt"}) {
		EXPECT_EQ(run_tool({in, "23.976", "25", out}).status, 253) << out;
		EXPECT_EQ(read_file(in), content) << out;
	}
	EXPECT_EQ(run_tool({dir.path("soft"), "23.976", "25", dir.path("hard")}).status, 253);
	EXPECT_EQ(read_file(in), content);
}

// The output's link is switched back and forth between a scratch file and
// the input while the tool runs: whatever it opens, the input is never
// emptied, since the check is made on the opened file.
TEST(Statuses, LinkSwitchedDuringTheOpeningNeverEmptiesTheInput)
{
	ScratchDir dir;
	const std::string in = dir.path("in.srt");
	const std::string content = "1\n" + kTiming + "\n";
	write_file(in, content);
	write_file(dir.path("scratch"), "");
	const std::string link_path = dir.path("out");
	ASSERT_EQ(symlink(in.c_str(), link_path.c_str()), 0);
	std::atomic<bool> stop{false};
	std::thread flipper([&] {
		const std::string targets[] = {in, dir.path("scratch")};
		const std::string next = dir.path("next");
		for (unsigned i = 0; !stop; i++) {
			unlink(next.c_str());
			if (symlink(targets[i % 2].c_str(), next.c_str()) == 0)
				rename(next.c_str(), link_path.c_str());
		}
	});
	int done = 0;
	int refused = 0;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	for (int i = 0; i < 3000 && std::chrono::steady_clock::now() < until; i++) {
		ToolRun run = run_tool({in, "23.976", "25", link_path});
		(run.status == 0 ? done : refused)++;
		EXPECT_TRUE(run.status == 0 || run.status == 253) << "status " << run.status;
	}
	stop = true;
	flipper.join();
	EXPECT_EQ(read_file(in), content) << done << " runs written, " << refused << " refused";
	EXPECT_GT(done, 0);
	EXPECT_GT(refused, 0);
}

// A file the run creates itself is written whatever mode the umask gives
// it; the same file, now existing without a write bit, is refused.
TEST(Statuses, OwnNewFileIsNeverRefusedForItsMode)
{
	ScratchDir dir;
	write_file(dir.path("in"), "a\n");
	ToolOptions read_only;
	read_only.umask = 0222;
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("new")}, read_only).status, 0);
	EXPECT_EQ(read_file(dir.path("new")), "a\r\n");
	struct stat status;
	ASSERT_EQ(stat(dir.path("new").c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 07777, 0444u);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("new")}).status, 253);
	EXPECT_EQ(read_file(dir.path("new")), "a\r\n");
}

// Names of descriptors the process already holds are used as they stand:
// the output is written at the shell's offset and never emptied, the
// input read from where it stands.
TEST(HeldDescriptors, OutputIsWrittenWhereTheShellStands)
{
	ScratchDir dir;
	write_file(dir.path("a"), "1\n" + kTiming + "\n");
	write_file(dir.path("b"), "2\nb\n");
	const std::string a = "1\r\n" + kRetimed + "\r\n";
	const std::string b = "2\r\nb\r\n";
	for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
		const std::string tool = "\"$T\" ";
		EXPECT_EQ(run_shell(dir.root, "printf 'old\\n' > log && " + tool + "a 23.976 25 " + name + " >> log"), 0);
		EXPECT_EQ(read_file(dir.path("log")), "old\n" + a) << name << " after >>";
		EXPECT_EQ(run_shell(dir.root, "{ echo header; " + tool + "a 23.976 25 " + name + "; echo footer; } > f"), 0);
		EXPECT_EQ(read_file(dir.path("f")), "header\n" + a + "footer\n") << name << " in a group";
		EXPECT_EQ(run_shell(dir.root, "{ " + tool + "a 23.976 25 " + name + "; " + tool + "b 23.976 25 " + name + "; } > both"), 0);
		EXPECT_EQ(read_file(dir.path("both")), a + b) << name << " twice in a group";
	}
}

// Any way of spelling a held descriptor is that descriptor: repeated
// slashes, "." and ".." components, /proc/thread-self, the process's own
// id, and links of the user's that lead to one. Each keeps every byte the
// shell's `>>` or group has written.
TEST(HeldDescriptors, AnySpellingIsTheDescriptor)
{
	ScratchDir dir;
	write_file(dir.path("a"), "1\n" + kTiming + "\n");
	ASSERT_EQ(symlink("/dev/stdout", dir.path("to-stdout").c_str()), 0);
	ASSERT_EQ(symlink("to-stdout", dir.path("to-link").c_str()), 0);
	ASSERT_EQ(symlink("/proc/self/fd", dir.path("fds").c_str()), 0);
	ASSERT_EQ(mkdir(dir.path("sub").c_str(), 0755), 0);
	const std::string a = "1\r\n" + kRetimed + "\r\n";
	for (const std::string name :
	     {"/dev//stdout", "/dev/./stdout", "//dev/stdout", "/dev/fd//1", "/dev/../dev/stdout",
	      "/proc/thread-self/fd/1", "/proc/self/../self/fd/1", "/proc/$$/fd/1", "to-stdout", "./to-link",
	      "sub/../to-stdout", "fds/1", "fds/./1"}) {
		// "$$" is the shell, which execs the tool: the same process.
		const std::string tool = "exec \"$T\" a 23.976 25 " + name;
		EXPECT_EQ(run_shell(dir.root, "printf 'precious\\n' > all && " + tool + " >> all"), 0) << name;
		EXPECT_EQ(read_file(dir.path("all")), "precious\n" + a) << name << " after >>";
		EXPECT_EQ(run_shell(dir.root, "exec > f && echo header && " + tool), 0) << name;
		EXPECT_EQ(read_file(dir.path("f")), "header\n" + a) << name << " after a header";
	}
	for (const char *name : {"/dev//stdin", "/proc/thread-self/fd/0", "fds/0"}) {
		EXPECT_EQ(run_shell(dir.root, std::string("{ read -r first; \"$T\" ") + name + " 23.976 25 out; } < a"), 0);
		EXPECT_EQ(read_file(dir.path("out")), kRetimed + "\r\n") << name;
	}
	// Not a descriptor: a name below one, or a link that leads nowhere.
	ASSERT_EQ(symlink("missing", dir.path("dangling").c_str()), 0);
	EXPECT_EQ(run_shell(dir.root, "\"$T\" a 23.976 25 /dev/stdout/x >> all"), 253);
	EXPECT_EQ(run_shell(dir.root, "\"$T\" a 23.976 25 dangling >> all && cat missing > /dev/null"), 0);
}

// A link flipped between a scratch file and /dev/stdout while the tool
// runs: whichever it meets, what the shell's `>>` has written stays. A
// name that opens the standard output's file without being taken for it
// is refused, since that file is in append mode.
TEST(HeldDescriptors, LinkFlippedToStandardOutputNeverEmptiesIt)
{
	ScratchDir dir;
	write_file(dir.path("a"), "1\n" + kTiming + "\n");
	const std::string a = "1\r\n" + kRetimed + "\r\n";
	const std::string link_path = dir.path("out");
	ASSERT_EQ(symlink("/dev/stdout", link_path.c_str()), 0);
	std::atomic<bool> stop{false};
	std::thread flipper([&] {
		const std::string targets[] = {"/dev/stdout", dir.path("scratch")};
		const std::string next = dir.path("next");
		for (unsigned i = 0; !stop; i++) {
			unlink(next.c_str());
			if (symlink(targets[i % 2].c_str(), next.c_str()) == 0)
				rename(next.c_str(), link_path.c_str());
		}
	});
	write_file(dir.path("f"), "precious\n");
	int appended = 0;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	for (int i = 0; i < 300 && std::chrono::steady_clock::now() < until; i++) {
		int status = run_shell(dir.root, "\"$T\" a 23.976 25 out >> f");
		EXPECT_TRUE(status == 0 || status == 253) << "status " << status;
		std::string f = read_file(dir.path("f"));
		appended = static_cast<int>((f.size() - 9) / a.size());
		ASSERT_EQ(f, "precious\n" + repeat_text(a, static_cast<std::size_t>(appended))) << "run " << i;
	}
	stop = true;
	flipper.join();
	EXPECT_GT(appended, 0);

	// The same refusal without a race: a name the walk cannot take for
	// the descriptor (a /proc entry of another process, the shell's)
	// that opens the file standard output holds in append mode.
	write_file(dir.path("f"), "precious\n");
	EXPECT_EQ(run_shell(dir.root, "exec >> f && \"$T\" a 23.976 25 /proc/$$/fd/1"), 253);
	EXPECT_EQ(read_file(dir.path("f")), "precious\n");
}

TEST(HeldDescriptors, InputIsReadFromWhereItStands)
{
	ScratchDir dir;
	write_file(dir.path("in"), "skipped\n1\n" + kTiming + "\n");
	for (const char *name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
		EXPECT_EQ(run_shell(dir.root, std::string("{ read -r first; \"$T\" ") + name + " 23.976 25 out; } < in"), 0);
		EXPECT_EQ(read_file(dir.path("out")), "1\r\n" + kRetimed + "\r\n") << name;
	}

	// A socket cannot be opened again by its name; held, it is read.
	int fds[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
	const std::string bytes = "1\n" + kTiming + "\n";
	ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
	ASSERT_EQ(shutdown(fds[1], SHUT_WR), 0);
	ToolOptions socket_input;
	socket_input.stdin_fd = fds[0];
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", dir.path("out")}, socket_input).status, 0);
	EXPECT_EQ(read_file(dir.path("out")), "1\r\n" + kRetimed + "\r\n");
	close(fds[0]);
	close(fds[1]);
}

TEST(HeldDescriptors, UnusableOrSameDescriptorsAreRefused)
{
	ScratchDir dir;
	write_file(dir.path("a"), "1\n" + kTiming + "\n");
	const std::string keep = "1\n" + kTiming + "\n";
	struct Row {
		const char *script;
		int status;
	};
	const Row rows[] = {
		{"\"$T\" /dev/fd/97 25 24 new", 254},             // not open
		{"\"$T\" /proc/self/fd/97 25 24 new", 254},       // not open
		{"\"$T\" /dev/stdout 25 24 new > other", 254},    // open for writing only
		{"\"$T\" a 25 24 /dev/fd/97", 253},               // not open
		{"\"$T\" a 25 24 /dev/stdin < f", 253},           // open for reading only
		{"\"$T\" /dev/stdin 25 24 /dev/stdout < f >> f", 253}, // the same file twice
		{"\"$T\" f 25 24 /dev/stdout >> f", 253},         // a name and a descriptor of one file
		{"\"$T\" /dev/stdin 25 24 f < f", 253},           // a descriptor and a name of one file
	};
	for (const Row &row : rows) {
		write_file(dir.path("f"), keep);
		EXPECT_EQ(run_shell(dir.root, row.script), row.status) << row.script;
		EXPECT_EQ(read_file(dir.path("f")), keep) << row.script;
		EXPECT_FALSE(file_exists(dir.path("new"))) << row.script;
	}
}

TEST(Statuses, OutputIsCreatedOrEmptied)
{
	ScratchDir dir;
	write_file(dir.path("in"), "ab\n");
	write_file(dir.path("long"), std::string(10000, 'z'));
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("long")}).status, 0);
	EXPECT_EQ(read_file(dir.path("long")), "ab\r\n");

	ToolOptions strict;
	strict.umask = 077;
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("new644")}).status, 0);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("new600")}, strict).status, 0);
	struct stat status;
	ASSERT_EQ(stat(dir.path("new644").c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 07777, 0644u);
	ASSERT_EQ(stat(dir.path("new600").c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST(Statuses, FailedWritesAndReadsAreReported)
{
	ScratchDir dir;
	write_file(dir.path("in"), "1\n" + kTiming + "\n");
	write_file(dir.path("empty"), "");
	write_file(dir.path("big"), std::string(100000, 'x') + "\n");
	// A full device: the write fails.
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", "/dev/full"}).status, 252);
	// Nothing to write, so nothing failed.
	EXPECT_EQ(run_tool({dir.path("empty"), "25", "24", "/dev/full"}).status, 0);

	// A reader that has gone: a failed write, not a death by SIGPIPE.
	ToolOptions closed;
	closed.stdout_to_closed_pipe = true;
	ToolRun run = run_tool({dir.path("big"), "25", "24", "/dev/stdout"}, closed);
	EXPECT_TRUE(run.exited) << "signal " << run.signal;
	EXPECT_EQ(run.status, 252);

	// A file whose very first read fails (offset 0 of the process's own
	// memory is never mapped).
	EXPECT_EQ(run_tool({"/proc/self/mem", "25", "24", dir.path("out")}).status, 252);
	EXPECT_EQ(read_file(dir.path("out")), "");
}

// A file-size limit fails the write that passes it, like a full disk,
// instead of ending the tool with SIGXFSZ.
TEST(Faults, FileSizeLimitIsAFailedWrite)
{
	ScratchDir dir;
	write_file(dir.path("in"), repeat_text("1\n" + kTiming + "\n", 100000));
	// ulimit -f counts blocks of 512 bytes.
	EXPECT_EQ(run_shell(dir.root, "ulimit -f 8 && \"$T\" in 23.976 25 out"), 252);
	EXPECT_EQ(read_file(dir.path("out")).size(), 8u * 512);
}

// Offsets past 2 GiB, which a 32-bit build without 64-bit file offsets
// can neither open, read nor write. The files are sparse: only their
// last bytes are on the disk.
TEST(Faults, FilesPastTwoGigabytes)
{
	ScratchDir dir;
	constexpr off_t kFar = (off_t{1} << 31) + 4096;
	const std::string cue = "1\n" + kTiming + "\n";
	const std::string big = dir.path("big");
	int fd = open(big.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
	ASSERT_GE(fd, 0);
	// The file opens by name and ends at its first byte, a 0x1A.
	ASSERT_EQ(pwrite(fd, "\x1A", 1, 0), 1);
	ASSERT_EQ(pwrite(fd, cue.data(), cue.size(), kFar), static_cast<ssize_t>(cue.size()));
	EXPECT_EQ(run_tool({big, "23.976", "25", dir.path("out")}).status, 0);
	EXPECT_EQ(read_file(dir.path("out")), "");

	// Read from a held descriptor standing past 2 GiB.
	ASSERT_EQ(lseek(fd, kFar, SEEK_SET), kFar);
	ToolOptions far_input;
	far_input.stdin_fd = fd;
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", dir.path("out")}, far_input).status, 0);
	EXPECT_EQ(read_file(dir.path("out")), "1\r\n" + kRetimed + "\r\n");

	// Written through a held descriptor standing past 2 GiB.
	write_file(dir.path("in"), cue);
	ASSERT_EQ(lseek(fd, kFar + 1000, SEEK_SET), kFar + 1000);
	ToolOptions far_output;
	far_output.stdout_fd = fd;
	EXPECT_EQ(run_tool({dir.path("in"), "23.976", "25", "/dev/stdout"}, far_output).status, 0);
	const std::string expected = "1\r\n" + kRetimed + "\r\n";
	std::string written(expected.size(), '\0');
	ASSERT_EQ(pread(fd, written.data(), written.size(), kFar + 1000), static_cast<ssize_t>(written.size()));
	EXPECT_EQ(written, expected);
	close(fd);
}

// Read failures injected below the tool, at its calls of read().
TEST(Faults, ReadFailuresAreReported)
{
	if (tool_runs_under_emulator())
		GTEST_SKIP() << "the read-failure shim cannot be preloaded into an emulated, static tool";
	ScratchDir dir;
	std::string input;
	for (int i = 0; i < 2000; i++)
		input += std::to_string(i) + "\n" + kTiming + "\nsome words of text\n\n";
	write_file(dir.path("in"), input);
	ASSERT_EQ(run_tool({dir.path("in"), "23.976", "25", dir.path("whole")}).status, 0);
	const std::string whole = read_file(dir.path("whole"));

	for (const char *after : {"0", "1", "5"}) {
		ToolOptions failing;
		failing.environment = {std::string("LD_PRELOAD=") + FAIL_READ_PATH,
				       std::string("FAIL_READ_AFTER=") + after,
				       "ASAN_OPTIONS=verify_asan_link_order=0"};
		ToolRun run = run_tool({dir.path("in"), "23.976", "25", dir.path("out")}, failing);
		EXPECT_EQ(run.status, 252) << "failing from read " << after;
		// What was read before the failure was converted and stays: its
		// whole lines are the start of the full output (the line being
		// read when the read failed goes out as far as it came).
		std::string partial = read_file(dir.path("out"));
		EXPECT_LT(partial.size(), whole.size());
		std::size_t lines = partial.rfind("\r\n");
		std::string complete = lines == std::string::npos ? "" : partial.substr(0, lines + 2);
		EXPECT_EQ(whole.compare(0, complete.size(), complete), 0) << "failing from read " << after;
		if (std::string(after) != "0") {
			EXPECT_GT(partial.size(), 4096u * std::stoul(after) / 2);
		}
	}
}

// The output's folder is removed while the tool writes: the open file
// lives on until closed, so the run completes as any Unix tool's would.
// A folder that is gone before the run is a folder that does not exist.
TEST(Faults, OutputFolderVanishes)
{
	ScratchDir dir;
	ASSERT_EQ(mkdir(dir.path("sub").c_str(), 0755), 0);
	ToolOptions piped;
	piped.use_stdin_pipe = true;
	piped.stdin_bytes = std::string(300000, 'a') + "\n" + kTiming + "\n";
	piped.halfway = [&] {
		// The tool has the output open by now: it has read from the pipe.
		while (!file_exists(dir.path("sub/out")))
			usleep(1000);
		EXPECT_EQ(std::system(("rm -rf '" + dir.path("sub") + "'").c_str()), 0);
	};
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", dir.path("sub/out")}, piped).status, 0);
	EXPECT_FALSE(file_exists(dir.path("sub")));

	piped.halfway = nullptr;
	EXPECT_EQ(run_tool({"/dev/stdin", "25", "24", dir.path("sub/out")}, piped).status, 253);
}

TEST(Streams, PipeInput)
{
	ScratchDir dir;
	ToolOptions piped;
	piped.use_stdin_pipe = true;
	piped.stdin_bytes = "1\n" + kTiming + "\r\nHi\x1A" "after\n";
	ToolRun run = run_tool({"/dev/stdin", "23.976", "25", dir.path("out")}, piped);
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(read_file(dir.path("out")), "1\r\n" + kRetimed + "\r\nHi");
}

#else
// What Windows adds: the read-only attribute, names that differ only in
// case, UTF-16 names, and pipes.
TEST(WindowsFiles, ReadOnlyAttributeIsRefused)
{
	ScratchDir dir;
	write_file(dir.path("in"), "a\n");
	write_file(dir.path("ro"), "read-only content");
	namespace fs = std::filesystem;
	fs::permissions(dir.path("ro"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
			fs::perm_options::remove);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("ro")}).status, 253);
	EXPECT_EQ(read_file(dir.path("ro")), "read-only content");
	fs::permissions(dir.path("ro"), fs::perms::owner_write, fs::perm_options::add);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("ro")}).status, 0);
	EXPECT_EQ(read_file(dir.path("ro")), "a\r\n");
}

TEST(WindowsFiles, TheInputUnderAnyNameIsRefused)
{
	ScratchDir dir;
	const std::string in = dir.path("in.srt");
	const std::string content = "1\n" + kTiming + "\n";
	write_file(in, content);
	std::filesystem::create_hard_link(in, dir.path("hard.srt"));
	for (const std::string &out : {in, dir.path("hard.srt"), dir.path("IN.SRT"), dir.root + "/./in.srt",
				       dir.root + "\\in.srt"}) {
		EXPECT_EQ(run_tool({in, "23.976", "25", out}).status, 253) << out;
		EXPECT_EQ(read_file(in), content) << out;
	}
}

TEST(WindowsFiles, AnyCharactersInNames)
{
	ScratchDir dir;
	// Latin, Greek, CJK, and a character outside the 16-bit plane, which
	// UTF-16 writes as a surrogate pair.
	const std::string in = dir.path("\xC3\xA9t\xC3\xA9 \xCE\xB1 \xE5\xAD\x97.srt");
	const std::string out = dir.path("\xF0\x9F\x8E\xAC out.srt");
	write_file(in, "1\n" + kTiming + "\n");
	EXPECT_EQ(run_tool({in, "23.976", "25", out}).status, 0);
	EXPECT_EQ(read_file(out), "1\r\n" + kRetimed + "\r\n");
}

// The standard handles by name, redirected as a shell does: used where
// they stand, and the input under a redirect is still the input.
TEST(WindowsFiles, RedirectedStandardHandles)
{
	ScratchDir dir;
	const std::string in = dir.path("in.srt");
	const std::string content = "1\n" + kTiming + "\n";
	const std::string converted = "1\r\n" + kRetimed + "\r\n";
	write_file(in, content);
	const std::string f = dir.path("f");

	ToolOptions to_file; // > f
	to_file.stdout_file = f;
	EXPECT_EQ(run_tool({in, "23.976", "25", "/dev/stdout"}, to_file).status, 0);
	EXPECT_EQ(read_file(f), converted);

	write_file(f, "precious\n");
	ToolOptions appending = to_file; // >> f
	appending.stdout_append = true;
	EXPECT_EQ(run_tool({in, "23.976", "25", "/dev/stdout"}, appending).status, 0);
	EXPECT_EQ(read_file(f), "precious\n" + converted);

	ToolOptions from_file; // < in.srt
	from_file.stdin_file = in;
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", f}, from_file).status, 0);
	EXPECT_EQ(read_file(f), converted);

	ToolOptions piped; // a pipe
	piped.use_stdin_pipe = true;
	piped.stdin_bytes = content;
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", f}, piped).status, 0);
	EXPECT_EQ(read_file(f), converted);

	// The same file by name and by a redirect: refused, never read while
	// it is appended to or emptied.
	write_file(f, content);
	appending.stdout_file = f;
	EXPECT_EQ(run_tool({f, "23.976", "25", "/dev/stdout"}, appending).status, 253);
	EXPECT_EQ(read_file(f), content);
	ToolOptions from_f;
	from_f.stdin_file = f;
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", f}, from_f).status, 253);
	EXPECT_EQ(read_file(f), content);
}

TEST(WindowsFiles, AReaderThatWentAwayIsAFailedWrite)
{
	ScratchDir dir;
	write_file(dir.path("big"), std::string(100000, 'x') + "\n");
	ToolOptions closed;
	closed.stdout_to_closed_pipe = true;
	EXPECT_EQ(run_tool({dir.path("big"), "25", "24", "/dev/stdout"}, closed).status, 252);
}
#endif

} // namespace
