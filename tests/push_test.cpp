// The C API: one byte at a time gives what the whole text gives, for every format, encoding and job; the findings, the cue records, a segmented map; what the API refuses.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "push.h"
#include "test_files.h"

namespace {

using namespace std::string_literals;

// ---- Fixtures: every format, with the cases that cross a line's parts ----

const std::string kSubRip =
	"1\r\n00:00:01,000 --> 00:00:02,500\r\nHello \xC3\xA9\r\n\r\n2\n0:00:03.5-->0:00:04,25 X1:10\nlf\n\n"
	"3\r00:59:59,999 --> 01:00:01,000\rcr\r\r\n4\r\r\n99:59:59,500 --> 99:59:59,999\n\x1A\x00tail\n"
	"00:00:05,000 --> 00:00:06,000"s;
// Covers a header with text after WEBVTT, a timing line right after a NOTE line (which the cue
// records show is read as a cue), an X-TIMESTAMP-MAP line, cue settings, inline timestamp tags,
// and a cue written in minutes that crosses the hour.
const std::string kWebVtt =
	"WEBVTT - a header\n\nNOTE kept\n00:00:01.000 --> 00:00:02.000\n\nX-TIMESTAMP-MAP=MPEGTS:0\n\n"
	"id\n00:01.000 --> 00:02.500 align:start\n<00:01.500>Hi <b>there</b>\n\n"
	"59:59.500 --> 01:00:00.000\nLate<00:59:59.900>\n";
const std::string kSbv = "0:00:01.000,0:00:02.000\r\nHi\r\n\r\n0:59:59.500,1:00:00.000  \r\nBye\r\n";
// Holds an event before the Format line, karaoke, transform, move and fade tags, a Comment line,
// and a last event with spaces around its times and with one and three fraction digits.
const std::string kAss =
	"[Script Info]\nTitle: t\n\n[Events]\nDialogue: 0,0:00:00.50,0:00:01.00,early,,0,0,0,,before Format\n"
	"Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
	"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\k50\\kf33}Hi{\\t(100,200,\\fs9)\\move(1,2,3,4,50,60)}\n"
	"Comment: 0,0:59:59.50,1:00:00.00,Default,,0,0,0,,{\\fad(100,200)}Bye\n"
	"Dialogue: 0, 0:00:03.0 , 0:00:04.000,Default,,0,0,0,,plain\n";
const std::string kSsa =
	"[Script Info]\r\nScriptType: v4.00\r\n\r\n[Events]\r\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, "
	"MarginV, Effect, Text\r\nDialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\r\n";

struct Encoding {
	const char *name;
	// The mark needs its own length because the UTF-32 marks hold zero bytes, where a C string
	// would stop.
	const char *mark;
	std::size_t mark_length;
	std::size_t width; // 1: bytes (UTF-8)
	bool big_endian;
};

// Tests pick entries by position: [1] is UTF-8 with mark, [2] UTF-16 LE, [3] UTF-16 BE, [4] UTF-32
// LE and [5] UTF-32 BE.
const Encoding kEncodings[] = {
	{"bytes", "", 0, 1, false},
	{"UTF-8 with mark", "\xEF\xBB\xBF", 3, 1, false},
	{"UTF-16 LE", "\xFF\xFE", 2, 2, false},
	{"UTF-16 BE", "\xFE\xFF", 2, 2, true},
	{"UTF-32 LE", "\xFF\xFE\x00\x00", 4, 4, false},
	{"UTF-32 BE", "\x00\x00\xFE\xFF", 4, 4, true},
};

// `text` (UTF-8, characters of the first plane) in an encoding behind its
// mark.
std::string encoded(const std::string &text, const Encoding &encoding)
{
	std::string bytes(encoding.mark, encoding.mark_length);
	if (encoding.width == 1)
		return bytes + text;
	for (std::size_t i = 0; i < text.size(); i++) {
		auto c = static_cast<unsigned char>(text[i]);
		std::uint32_t unit = c;
		// A lead byte of 0xC0 or more is joined with the next byte as a two-byte sequence:
		// "\xC3\xA9" gives (0x03 << 6) | 0x29 = 0xE9. Every other byte, 0x1A and 0x00 among them,
		// is one unit by itself.
		if (c >= 0xC0 && i + 1 < text.size())
			unit = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
		for (std::size_t k = 0; k < encoding.width; k++) {
			// Sets the byte order: in UTF-16, 0xE9 comes out as E9 00 little-endian and as 00 E9
			// big-endian.
			std::size_t shift = 8 * (encoding.big_endian ? encoding.width - 1 - k : k);
			bytes += static_cast<char>(unit >> shift & 0xFF);
		}
	}
	return bytes;
}

// ---- Jobs ----

srtretime_options base_options()
{
	srtretime_options options;
	// The defaults alone make no job, as the first row of the API test shows, so each job sets at
	// least one more option.
	srtretime_options_init(&options);
	return options;
}

// Segments begin at cues 0, 2 and 3, with offsets of 0, +1500 and -250 ms; the refused options
// show that the first segment must begin at cue 0 and that the cue numbers must rise.
const srtretime_segment kSegments[] = {{0, 0}, {2, 1500}, {3, -250}};

std::vector<std::pair<std::string, srtretime_options>> jobs()
{
	// Builds six jobs; tests also take them by index, with [1] the shift of -1.5 s and [4] the
	// segments.
	std::vector<std::pair<std::string, srtretime_options>> all;
	srtretime_options rates = base_options();
	rates.rates = 1;
	rates.source_rate = 23.976;
	rates.target_rate = 25;
	all.emplace_back("rates", rates);
	srtretime_options shift = base_options();
	shift.shift = 1;
	shift.shift_ms = -1500;
	all.emplace_back("shift", shift);
	// Copied from the rates job, so it keeps the 23.976 to 25 rates and adds a shift of 2.75 s.
	srtretime_options both = rates;
	both.shift = 1;
	both.shift_ms = 2750;
	all.emplace_back("rates and shift", both);
	srtretime_options map = base_options();
	map.map = 1;
	// Two points: 1 s goes to 2 s, and 1 h goes to 1 h + 3.6 s.
	map.map_old1_ms = 1000;
	map.map_new1_ms = 2000;
	map.map_old2_ms = 3600000;
	map.map_new2_ms = 3603600;
	all.emplace_back("map", map);
	srtretime_options segments = base_options();
	segments.segmented = 1;
	segments.slope_p = 25;
	segments.slope_q = 24;
	segments.segments = kSegments;
	segments.segment_count = 3;
	all.emplace_back("segments", segments);
	srtretime_options cues = base_options();
	cues.read_cues = 1;
	all.emplace_back("cues", cues);
	return all;
}

void expect_same(const Pushed &got, const Pushed &whole, const std::string &what)
{
	// ASSERT in a helper returns only from the helper, so the calling loop goes on to its next
	// case. Findings are compared through describe so that a failure shows every member.
	ASSERT_EQ(got.status, 0) << what;
	ASSERT_EQ(got.output, whole.output) << what;
	ASSERT_EQ(describe(got.findings), describe(whole.findings)) << what;
}

TEST(Push, OneByteAtATimeIsTheWhole)
{
	const std::pair<const char *, std::string> texts[] = {
		{"SubRip", kSubRip}, {"WebVTT", kWebVtt}, {"SBV", kSbv}, {"ASS", kAss}, {"SSA", kSsa}, {"empty", ""}};
	// Six texts, six encodings, six jobs and three line-end modes make 648 cases, each pushed
	// whole and then byte by byte.
	for (const auto &[name, text] : texts) {
		for (const Encoding &encoding : kEncodings) {
			std::string input = encoded(text, encoding);
			for (auto [job, options] : jobs()) {
				for (int ends : {SRTRETIME_LINE_ENDS_KEEP, SRTRETIME_LINE_ENDS_CRLF, SRTRETIME_LINE_ENDS_LF}) {
					options.line_ends = ends;
					std::string what = std::string(name) + " in " + encoding.name + ", " + job + ", line ends " +
							   std::to_string(ends);
					Pushed whole = push_whole(options, input);
					ASSERT_EQ(whole.status, 0) << what;
					expect_same(push_bytewise(options, input), whole, what);
				}
			}
		}
	}
}

// A text much longer than a block, pushed in pieces of random sizes, and
// taken through output buffers of random sizes.
TEST(Push, PiecesOfAnySizeAcrossBlocks)
{
	// The fixed seed gives the same piece and buffer sizes on every run.
	std::mt19937_64 random(41);
	const std::string texts[] = {repeat(kSubRip, 900), repeat(kWebVtt.substr(0, kWebVtt.size() - 1), 600),
				     repeat(kAss, 400), repeat(kSbv, 1500)};
	for (const std::string &text : texts) {
		// Takes one encoding for each code-unit width: bytes, UTF-16 LE and UTF-32 BE.
		for (const Encoding &encoding : {kEncodings[0], kEncodings[2], kEncodings[5]}) {
			std::string input = encoded(text, encoding);
			for (auto [job, options] : jobs()) {
				options.line_ends = static_cast<int>(random() % 3);
				Pushed whole = push_whole(options, input);
				// Piece sizes run from 0 to most - 1, so empty pieces occur; most itself is 1 to
				// 100000, and the output buffer is 40 to 70039 bytes.
				std::size_t most = 1 + static_cast<std::size_t>(random() % 100000);
				std::size_t out = 40 + static_cast<std::size_t>(random() % 70000);
				// The lambda takes `random` by reference, so the piece sizes continue the same
				// stream.
				Pushed cut = push_pieces(options, input, [&] { return static_cast<std::size_t>(random() % most); },
							 out);
				expect_same(cut, whole, job + " in " + encoding.name + ", pieces up to " + std::to_string(most));
			}
		}
	}
}

// A run of CRs before a line is rewritten waits for what follows it, so
// its line ends may outgrow any buffer: they still come out whole.
TEST(Push, ALongRunOfCarriageReturnsUnderRewrittenLineEnds)
{
	srtretime_options options = jobs()[1].second;
	options.line_ends = SRTRETIME_LINE_ENDS_CRLF;
	std::string input = std::string(300000, '\r') + "x" + std::string(200000, '\r') + "\n";
	Pushed pushed = push_whole(options, input);
	// Each of the first 300000 CRs ends a line and becomes CRLF, while the 200000 CRs before the
	// LF come out as one CRLF.
	EXPECT_EQ(pushed.output, repeat("\r\n", 300000) + "x\r\n");
	EXPECT_EQ(pushed.findings.line_ends_seen, SRTRETIME_SEEN_CR | SRTRETIME_SEEN_CRLF);
}

TEST(Push, FindingsNameFormatEncodingAndLineEnds)
{
	struct Row {
		std::string input;
		int format;
		int encoding;
		int seen;
	};
	// The empty text is taken as SubRip in bytes, with no line ends seen.
	const Row rows[] = {
		{kSubRip, SRTRETIME_FORMAT_SUBRIP, SRTRETIME_ENCODING_BYTES,
		 SRTRETIME_SEEN_CRLF | SRTRETIME_SEEN_LF | SRTRETIME_SEEN_CR},
		{encoded(kWebVtt, kEncodings[1]), SRTRETIME_FORMAT_WEBVTT, SRTRETIME_ENCODING_UTF8_MARK, SRTRETIME_SEEN_LF},
		{encoded(kSbv, kEncodings[3]), SRTRETIME_FORMAT_SBV, SRTRETIME_ENCODING_UTF16BE, SRTRETIME_SEEN_CRLF},
		{encoded(kAss, kEncodings[4]), SRTRETIME_FORMAT_ASS, SRTRETIME_ENCODING_UTF32LE, SRTRETIME_SEEN_LF},
		{kSsa, SRTRETIME_FORMAT_SSA, SRTRETIME_ENCODING_BYTES, SRTRETIME_SEEN_CRLF},
		{"a\rb", SRTRETIME_FORMAT_SUBRIP, SRTRETIME_ENCODING_BYTES, SRTRETIME_SEEN_CR},
		{"a\r", SRTRETIME_FORMAT_SUBRIP, SRTRETIME_ENCODING_BYTES, SRTRETIME_SEEN_CR}, // the text's last character
		{"", SRTRETIME_FORMAT_SUBRIP, SRTRETIME_ENCODING_BYTES, 0},
	};
	for (const Row &row : rows) {
		for (auto [job, options] : jobs()) {
			// Each row must give the same findings under every job, cue reading included.
			Pushed pushed = push_bytewise(options, row.input);
			EXPECT_EQ(pushed.findings.format, row.format) << escaped(row.input.substr(0, 20)) << " " << job;
			EXPECT_EQ(pushed.findings.encoding, row.encoding) << escaped(row.input.substr(0, 20));
			EXPECT_EQ(pushed.findings.line_ends_seen, row.seen) << escaped(row.input.substr(0, 20)) << " " << job;
			EXPECT_EQ(pushed.findings.ended, 1);
		}
	}
}

TEST(Push, FindingsSayHowTheLastStampMoved)
{
	// Both points move by exactly 1 s, so the slope is 1 and the map is a pure offset.
	srtretime_options offset = base_options(); // one second later everywhere
	offset.map = 1;
	offset.map_old1_ms = 1000;
	offset.map_new1_ms = 2000;
	offset.map_old2_ms = 3601000;
	offset.map_new2_ms = 3602000;
	Pushed pushed = push_whole(offset, "00:00:01,000 --> 00:00:02,000\n0:01:00.0 --> 0:59:59.9\n");
	// The last stamp is the last one in the text, 0:59:59.9. Its ratio, 3600.9 / 3599.9 =
	// 1.000278, shows as 1.00028.
	EXPECT_STREQ(pushed.findings.last_before, "0:59:59.9");
	EXPECT_STREQ(pushed.findings.last_after, "1:00:00.9");
	EXPECT_STREQ(pushed.findings.last_ratio, "1.00028");
	EXPECT_STREQ(pushed.findings.last_offset, "+0:01.0");
	EXPECT_EQ(pushed.findings.slope_is_offset, 1);
	EXPECT_STREQ(pushed.findings.slope_source, "");
	srtretime_options slope = offset; // 25/24
	// The points (0, 0) and (24 s, 25 s) give a slope of 25/24.
	slope.map_old1_ms = slope.map_new1_ms = 0;
	slope.map_old2_ms = 24000;
	slope.map_new2_ms = 25000;
	// The last stamp is the end time, 2 s: 2000 x 25/24 = 2083.3, which rounds to 2083 ms. That
	// gives a ratio of 1.04150 and an offset of +83 ms.
	pushed = push_whole(slope, "00:00:04,000 --> 00:00:02,000\n");
	EXPECT_EQ(pushed.findings.slope_is_offset, 0);
	EXPECT_STREQ(pushed.findings.slope_source, "25");
	EXPECT_STREQ(pushed.findings.slope_target, "24");
	EXPECT_STREQ(pushed.findings.last_ratio, "1.04150");
	EXPECT_STREQ(pushed.findings.last_offset, "+0:00.083");
	srtretime_options shift = jobs()[1].second;
	// The last stamp, 1.5 s, less 1.5 s is 0, so the ratio is 0 / 1500 and the offset is -1.5 s.
	pushed = push_whole(shift, "0:00:02.0 --> 0:00:01.5\n");
	EXPECT_STREQ(pushed.findings.last_ratio, "0.00000") << "the new time ÷ the old";
	EXPECT_STREQ(pushed.findings.last_offset, "-0:01.5");
	pushed = push_whole(shift, "no cue\n");
	EXPECT_STREQ(pushed.findings.last_offset, "") << "no stamp, no change";
}

// ---- Reading the cues ----

std::vector<srtretime_cue> cues_of(const std::string &input, int format = SRTRETIME_FORMAT_AUTO)
{
	// With read_cues set the session writes cue records instead of text; format forces a format in
	// place of detection.
	srtretime_options options = base_options();
	options.read_cues = 1;
	options.format = format;
	Pushed pushed = push_bytewise(options, input);
	EXPECT_EQ(pushed.output.size() % sizeof(srtretime_cue), 0u);
	std::vector<srtretime_cue> cues(pushed.output.size() / sizeof(srtretime_cue));
	// The records are copied out with memcpy because the string's bytes need not be aligned for
	// srtretime_cue.
	std::memcpy(cues.data(), pushed.output.data(), pushed.output.size());
	// A timing line whose times cannot be read (an ASS event before its
	// Format line) is counted among those left unchanged, with no record.
	EXPECT_EQ(pushed.findings.timing_lines - pushed.findings.left_unchanged, static_cast<std::int64_t>(cues.size()));
	return cues;
}

// Holds the expected fields of one cue. line is the 1-based line of the timing line, and the
// digits count each stamp's fraction digits (00:00:01,000 has 3, 0:00:03.5 has 1). counts is 0 for
// an ASS Comment, and text_column is the 0-based offset of an event's Text.
struct CueRow {
	std::int64_t start_ms;
	std::int64_t end_ms;
	std::int64_t line;
	int start_digits;
	int end_digits;
	int counts;
	int text_column = 0;
};

void expect_cues(const std::vector<srtretime_cue> &cues, const std::vector<CueRow> &rows, const char *what)
{
	ASSERT_EQ(cues.size(), rows.size()) << what;
	for (std::size_t i = 0; i < rows.size(); i++) {
		const srtretime_cue &c = cues[i];
		const CueRow &r = rows[i];
		// Compared as vectors so that a failure prints all seven values together.
		EXPECT_EQ(std::vector<std::int64_t>(
				  {c.start_ms, c.end_ms, c.line, c.start_digits, c.end_digits, c.counts, c.text_column}),
			  std::vector<std::int64_t>(
				  {r.start_ms, r.end_ms, r.line, r.start_digits, r.end_digits, r.counts, r.text_column}))
			<< what << ", cue " << i;
	}
}

TEST(Push, CuesReadInFileOrderWithTheirShapes)
{
	expect_cues(cues_of(kSubRip),
		    {{1000, 2500, 2, 3, 3, 1}, {3500, 4250, 6, 1, 2, 1}, {3599999, 3601000, 10, 3, 3, 1},
		     {359999500, 359999999, 15, 3, 3, 1}, {5000, 6000, 17, 3, 3, 1}},
		    "SubRip");
	expect_cues(cues_of(encoded(kWebVtt, kEncodings[2])),
		    {{1000, 2000, 4, 3, 3, 1}, {1000, 2500, 9, 3, 3, 1}, {3599500, 3600000, 12, 3, 3, 1}}, "WebVTT");
	expect_cues(cues_of(kSbv), {{1000, 2000, 1, 3, 3, 1}, {3599500, 3600000, 4, 3, 3, 1}}, "SBV");
	// The event before the Format line has no known fields: no record. A
	// Comment is no cue for a fit. Each event's Text has its column.
	expect_cues(cues_of(kAss),
		    {{1000, 2000, 7, 2, 2, 1, 50}, {3599500, 3600000, 8, 2, 2, 0, 49}, {3000, 4000, 9, 1, 3, 1, 53}}, "ASS");
	// Start and End in either order, as Format names them.
	expect_cues(cues_of("[Events]\nFormat: End, Start, Text\nDialogue: 0:00:05.00,0:00:01.50,x\n", SRTRETIME_FORMAT_ASS),
		    {{1500, 5000, 3, 2, 2, 1, 32}}, "End before Start");
}

// ---- A segmented map ----

TEST(Push, SegmentsTakeTheirOwnOffsetFromTheirFirstCue)
{
	srtretime_options options = jobs()[4].second; // 25/24, +0 from cue 0, +1.5 s from cue 2, -0.25 s from cue 3
	// Cue 1 is still in segment 0 and keeps its times. Cue 3, in the last segment, gives 24 s ->
	// 25 s - 0.25 = 24.75 s and 48 s -> 50 s - 0.25 = 49.75 s.
	std::string input = "00:00:24,000 --> 00:00:48,000\n00:00:00,001 --> 00:00:00,012\n"
			    "0:00:24.0 --> 0:00:24.1\n00:00:24,000 --> 00:00:48,000\n";
	// 24 s x 25/24 = 25 s; 1 ms x 25/24 = 1.04 -> 1, 12 ms -> 12.5 -> 12
	// (a half to even); 24.1 x 25/24 = 25.104 + 1.5 = 26.604 -> 26.6.
	EXPECT_EQ(push_bytewise(options, input).output,
		  "00:00:25,000 --> 00:00:50,000\n00:00:00,001 --> 00:00:00,012\n"
		  "0:00:26.5 --> 0:00:26.6\n00:00:24,750 --> 00:00:49,750\n");
	// A WebVTT tag takes its cue's segment; an ASS tag the slope alone.
	std::string webvtt = "WEBVTT\n\n00:00.000 --> 00:01.000\nx\n\n00:00.000 --> 00:01.000\nx\n\n"
			     "00:00.000 --> 00:01.000\n<00:00.480>y\n";
	// The third cue is cue 2, so it gets +1.5 s: 1 s x 25/24 = 1041.7 -> 1042 + 1500 = 2.542 s.
	// Its tag gives 480 x 25/24 = 500 + 1500 = 2.000 s.
	std::string got = push_whole(options, webvtt).output;
	EXPECT_NE(got.find("00:01.500 --> 00:02.542\n<00:02.000>y"), std::string::npos) << got;
	std::string ass = "[Script Info]\n\n[Events]\nFormat: Start, End, Text\nDialogue: 0:00:00.00,0:00:01.00,{\\k48}a\n"
			  "Dialogue: 0:00:00.00,0:00:01.00,b\nDialogue: 0:00:00.00,0:00:01.00,{\\k48}c\n";
	// The third event starts at 0 + 1.5 s and ends at 1.042 + 1.5 = 2.54 s, while \k48 takes only
	// the slope: 48 x 25/24 = 50.
	got = push_whole(options, ass).output;
	EXPECT_NE(got.find("Dialogue: 0:00:01.50,0:00:02.54,{\\k50}c"), std::string::npos) << got;
}

// ---- What the API refuses ----

TEST(Api, OptionsThatMakeNoJob)
{
	struct Row {
		const char *what;
		void (*set)(srtretime_options *);
		int problem;
	};
	// In "a rate of 0" only source_rate is set, so target_rate keeps its default, which is refused
	// as not above zero. "format SSA" is refused although SSA is detected in the findings test. "a
	// size too small" covers the size member alone.
	const Row rows[] = {
		{"nothing", [](srtretime_options *) {}, SRTRETIME_NO_JOB},
		{"cues alone", [](srtretime_options *o) { o->read_cues = 1; }, SRTRETIME_OPTIONS_FINE},
		{"a rate of 0", [](srtretime_options *o) { o->rates = 1, o->source_rate = 25; }, SRTRETIME_RATE_NOT_ABOVE_ZERO},
		{"map and shift", [](srtretime_options *o) { o->map = o->shift = 1; }, SRTRETIME_JOBS_CLASH},
		{"a map of one point",
		 [](srtretime_options *o) { o->map = 1, o->map_old2_ms = 0, o->map_new2_ms = 5; }, SRTRETIME_MAP_SAME_OLD_TIMES},
		{"a map backwards",
		 [](srtretime_options *o) { o->map = 1, o->map_old2_ms = 5, o->map_new1_ms = 9, o->map_new2_ms = 2; },
		 SRTRETIME_MAP_BACKWARDS},
		{"classic with a shift",
		 [](srtretime_options *o) { o->classic = o->rates = o->shift = 1, o->source_rate = o->target_rate = 25; },
		 SRTRETIME_JOBS_CLASH},
		{"classic with lf",
		 [](srtretime_options *o) {
			 o->classic = o->rates = 1, o->source_rate = o->target_rate = 25, o->line_ends = SRTRETIME_LINE_ENDS_LF;
		 },
		 SRTRETIME_JOBS_CLASH},
		{"segments out of order",
		 [](srtretime_options *o) {
			 // The segment cue numbers run 0, 5, 4, so they fall.
			 static const srtretime_segment kBackwards[] = {{0, 0}, {5, 0}, {4, 0}};
			 o->segmented = 1, o->segments = kBackwards, o->segment_count = 3;
		 },
		 SRTRETIME_BAD_SEGMENTS},
		{"segments not from cue 0",
		 [](srtretime_options *o) {
			 static const srtretime_segment kLate[] = {{1, 0}};
			 o->segmented = 1, o->segments = kLate, o->segment_count = 1;
		 },
		 SRTRETIME_BAD_SEGMENTS},
		{"a slope past 2^32", [](srtretime_options *o) { o->segmented = 1, o->segments = kSegments, o->segment_count = 1, o->slope_p = std::int64_t{1} << 33; },
		 SRTRETIME_BAD_SEGMENTS},
		{"format SSA", [](srtretime_options *o) { o->shift = 1, o->format = SRTRETIME_FORMAT_SSA; }, SRTRETIME_UNKNOWN_FORMAT},
		{"a size too small", [](srtretime_options *o) { o->shift = 1, o->size = sizeof o->size; }, SRTRETIME_BAD_OPTIONS},
	};
	// Each row changes the defaults; srtretime_check_options must name the row's problem, and
	// srtretime_session_new must give a session only for SRTRETIME_OPTIONS_FINE.
	for (const Row &row : rows) {
		srtretime_options options = base_options();
		row.set(&options);
		EXPECT_EQ(srtretime_check_options(&options), row.problem) << row.what;
		srtretime_session *session = srtretime_session_new(&options);
		EXPECT_EQ(session != nullptr, row.problem == SRTRETIME_OPTIONS_FINE) << row.what;
		srtretime_session_free(session);
	}
}

TEST(Api, OptionsOfAnOlderOrNewerCaller)
{
	// A newer caller's larger structure is taken if what this build does
	// not know is unset.
	struct Newer {
		srtretime_options options;
		std::int64_t unknown;
	} newer{};
	srtretime_options_init(&newer.options);
	// size covers the unknown member too, so the library checks it: zero is accepted and anything
	// else is refused.
	newer.options.size = sizeof newer;
	newer.options.shift = 1;
	newer.options.shift_ms = 1000;
	EXPECT_EQ(srtretime_check_options(&newer.options), SRTRETIME_OPTIONS_FINE);
	newer.unknown = 1;
	EXPECT_EQ(srtretime_check_options(&newer.options), SRTRETIME_BAD_OPTIONS);
	// Options the session refuses make push_pieces stop before any push, with -SRTRETIME_USAGE.
	Pushed pushed = push_whole(newer.options, "00:00:01,000 --> 00:00:02,000\n");
	EXPECT_EQ(pushed.status, -SRTRETIME_USAGE);
	newer.unknown = 0;
	pushed = push_whole(newer.options, "00:00:01,000 --> 00:00:02,000\n");
	EXPECT_EQ(pushed.output, "00:00:02,000 --> 00:00:03,000\n");
}

TEST(Api, SessionsInTheCallersMemory)
{
	srtretime_options options = base_options();
	options.shift = 1;
	// The count rounds down and adds 2 units, giving at least size + 1 bytes, so a start one byte
	// in still leaves room for a whole session and only the alignment differs.
	std::vector<std::max_align_t> memory(srtretime_session_size() / sizeof(std::max_align_t) + 2);
	EXPECT_EQ(srtretime_session_init(memory.data(), srtretime_session_size() - 1, &options), nullptr) << "too small";
	EXPECT_EQ(srtretime_session_init(reinterpret_cast<char *>(memory.data()) + 1, srtretime_session_size(), &options),
		  nullptr)
		<< "misaligned";
	srtretime_session *session = srtretime_session_init(memory.data(), srtretime_session_size(), &options);
	ASSERT_NE(session, nullptr);
	char out[8];
	srtretime_output buffer{out, sizeof out, 0};
	srtretime_input in{"x", 1, 0};
	EXPECT_EQ(srtretime_push(session, &buffer, &in, 1), 0);
	EXPECT_EQ(std::string(out, buffer.pos), "x");
	// Misuse is a usage status, never a fault.
	EXPECT_EQ(srtretime_push(nullptr, &buffer, &in, 1), -SRTRETIME_USAGE);
	// pos 2 lies past the single byte of input.
	srtretime_input past{"x", 1, 2};
	EXPECT_EQ(srtretime_push(session, &buffer, &past, 1), -SRTRETIME_USAGE);
	srtretime_findings tiny{};
	tiny.size = 1;
	// srtretime_report gives the status as it stands, while srtretime_push gives it negated.
	EXPECT_EQ(srtretime_report(session, &tiny), SRTRETIME_USAGE);
	EXPECT_EQ(srtretime_status_text(SRTRETIME_OUTPUT), std::string("the output cannot be written"));
	EXPECT_EQ(srtretime_version(), static_cast<unsigned>(SRTRETIME_VERSION_NUMBER));
}

TEST(Api, ReadersTakeTheToolsTexts)
{
	struct Rate {
		const char *text;
		int problem;
		double rate;
	};
	// The readers take a comma as the decimal point, a trailing fps and a quotient; 1e999 and 25/0
	// are too large, while 0/0 is not above zero.
	const Rate rates[] = {
		{"23.976", SRTRETIME_OPTIONS_FINE, 23.976},     {"23,976", SRTRETIME_OPTIONS_FINE, 23.976},
		{"25fps", SRTRETIME_OPTIONS_FINE, 25},          {"24000/1001", SRTRETIME_OPTIONS_FINE, 24000.0 / 1001},
		{"2,4/1,2", SRTRETIME_OPTIONS_FINE, 2.4 / 1.2}, {" ,5", SRTRETIME_OPTIONS_FINE, 0.5},
		{"0", SRTRETIME_RATE_NOT_ABOVE_ZERO, 0},        {"-25", SRTRETIME_RATE_NOT_ABOVE_ZERO, 0},
		{"x", SRTRETIME_RATE_NOT_ABOVE_ZERO, 0},        {"1e999", SRTRETIME_RATE_TOO_LARGE, 0},
		{"25/0", SRTRETIME_RATE_TOO_LARGE, 0},          {"0/0", SRTRETIME_RATE_NOT_ABOVE_ZERO, 0},
	};
	for (const Rate &row : rates) {
		double rate = -1;
		EXPECT_EQ(srtretime_read_rate(row.text, &rate), row.problem) << row.text;
		EXPECT_EQ(rate, row.problem == SRTRETIME_OPTIONS_FINE ? row.rate : -1) << row.text << ": untouched when refused";
	}
	std::int64_t old_ms = -1;
	std::int64_t new_ms = -1;
	// A map point is old=new: 00:01:02,000 is 62000 ms and 1:03.5 is 63500 ms.
	EXPECT_EQ(srtretime_read_map("00:01:02,000=1:03.5", &old_ms, &new_ms), SRTRETIME_OPTIONS_FINE);
	EXPECT_EQ(old_ms, 62000);
	EXPECT_EQ(new_ms, 63500);
	// A single stamp, an empty side, a negative time and a third side are each refused.
	for (const char *text : {"00:01:02,000", "=1", "1=", "-1=2", "1=2=3"})
		EXPECT_EQ(srtretime_read_map(text, &old_ms, &new_ms), SRTRETIME_NOT_A_MAP_POINT) << text;
	int value = -1;
	EXPECT_EQ(srtretime_read_format("vtt", &value), SRTRETIME_OPTIONS_FINE);
	EXPECT_EQ(value, SRTRETIME_FORMAT_WEBVTT);
	// ssa is refused as a format name, just as format SSA is refused in the options.
	EXPECT_EQ(srtretime_read_format("ssa", &value), SRTRETIME_UNKNOWN_FORMAT);
	EXPECT_EQ(srtretime_read_line_ends("lf", &value), SRTRETIME_OPTIONS_FINE);
	EXPECT_EQ(value, SRTRETIME_LINE_ENDS_LF);
	EXPECT_EQ(srtretime_read_line_ends("LF", &value), SRTRETIME_UNKNOWN_LINE_ENDS);
}

// ---- Files ----

TEST(Api, ConvertFileKeepsTheToolsFileRules)
{
	ScratchDir dir;
	write_file(dir.path("in.srt"), "00:00:01,000 --> 00:00:02,000\n");
	srtretime_options options = base_options();
	options.shift = 1;
	options.shift_ms = 1000;
	srtretime_findings findings{};
	findings.size = sizeof findings;
	EXPECT_EQ(srtretime_convert_file(dir.path("in.srt").c_str(), dir.path("out.srt").c_str(), &options, &findings), 0);
	EXPECT_EQ(read_file(dir.path("out.srt")), "00:00:02,000 --> 00:00:03,000\n");
	EXPECT_EQ(findings.timing_lines, 1);
	// Writing over the input is refused as SRTRETIME_OUTPUT and leaves the input as it was.
	EXPECT_EQ(srtretime_convert_file(dir.path("in.srt").c_str(), dir.path("in.srt").c_str(), &options, nullptr),
		  SRTRETIME_OUTPUT);
	EXPECT_EQ(read_file(dir.path("in.srt")), "00:00:01,000 --> 00:00:02,000\n") << "the input is never emptied";
	// A missing input gives SRTRETIME_INPUT and makes no output file.
	EXPECT_EQ(srtretime_convert_file(dir.path("none.srt").c_str(), dir.path("out2.srt").c_str(), &options, nullptr),
		  SRTRETIME_INPUT);
	EXPECT_FALSE(file_exists(dir.path("out2.srt")));
	// Without an output path the input is only read, and the findings are still filled.
	EXPECT_EQ(srtretime_convert_file(dir.path("in.srt").c_str(), nullptr, &options, &findings), 0) << "read only";
	EXPECT_EQ(findings.timing_lines, 1);
	// A shift this large is refused as options, with SRTRETIME_USAGE, before any file is opened.
	options.shift_ms = -5000000000000000;
	EXPECT_EQ(srtretime_convert_file(dir.path("in.srt").c_str(), dir.path("out3.srt").c_str(), &options, nullptr),
		  SRTRETIME_USAGE);
	EXPECT_FALSE(file_exists(dir.path("out3.srt"))) << "nothing opened for options that make no job";
#if !defined(_WIN32)
	options.shift_ms = 0;
	// /dev/full takes writes only to fail them, so the status is SRTRETIME_IO and the findings
	// name a failed write.
	EXPECT_EQ(srtretime_convert_file(dir.path("in.srt").c_str(), "/dev/full", &options, &findings), SRTRETIME_IO);
	EXPECT_EQ(findings.failed, SRTRETIME_FAILED_WRITE);
#endif
}

} // namespace
