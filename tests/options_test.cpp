// The options form's parts: the call-form rule, durations, the timing-line pattern, the stamp jobs and the text pass.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call.h"
#include "option_readers.h"
#include "stamp_job.h"
#include "subtitle_format.h"
#include "text_job.h"
#include "timing_line.h"
#include "timing_pattern.h"

using namespace srtretime;

namespace {

TEST(CallForm, OnlyFourArgumentsWithTwoRatesAreClassic)
{
	struct Row {
		std::vector<std::string> args;
		bool classic;
	};
	const Row rows[] = {
		{{"in.srt", "23.976", "25", "out.srt"}, true},
		{{"in.srt", "23,976", "24000/1001", "out.srt"}, true},
		{{"-", "25fps", "24", "-"}, true}, // a rate is read as far as it goes
		{{"in.srt", "0", "25", "out.srt"}, false},
		{{"in.srt", "25", "x", "out.srt"}, false},
		{{"in.srt", "25", "-25", "out.srt"}, false},
		{{"--shift", "2", "1x01.srt", "out.srt"}, false},
		{{"--from=25", "24", "25", "out"}, false},
		{{"-n", "25", "24", "out"}, false},
		{{"-v", "25", "24", "out"}, false},
		{{"-h", "25", "24", "out"}, false},
		{{"-x", "25", "24", "out"}, true}, // only the form's own options are taken
		{{"./--shift", "25", "24", "out"}, true},
		{{"in.srt", "25", "24"}, false},
		{{"in.srt", "25", "24", "out", "more"}, false},
		{{}, false},
	};
	for (const Row &row : rows) {
		std::vector<std::string> storage = {"srtretime"};
		storage.insert(storage.end(), row.args.begin(), row.args.end());
		std::vector<char *> argv;
		for (std::string &arg : storage)
			argv.push_back(arg.data());
		argv.push_back(nullptr);
		double source = 0;
		double target = 0;
		std::vector<std::string> before = storage;
		EXPECT_EQ(is_classic_call(static_cast<int>(storage.size()), argv.data(), &source, &target), row.classic)
			<< (row.args.empty() ? "" : row.args[0]) << " " << (row.args.size() > 2 ? row.args[2] : "");
		EXPECT_EQ(storage, before) << "the arguments are read from copies";
	}
}

TEST(Duration, FormsAndRefusals)
{
	struct Row {
		const char *text;
		bool is_signed;
		bool valid;
		std::int64_t ms;
	};
	const Row rows[] = {
		{"-2.5", true, true, -2500},
		{"+90", true, true, 90000},
		{"+0:01.250", true, true, 1250},
		{"1:00:00,000", true, true, 3600000},
		{"0:01:02.50", false, true, 62500},
		{"00:01:02,000", false, true, 62000},
		{"01:02.000", false, true, 62000},
		{"999999999:59:59.999", false, true, 999999999LL * 3600000 + 3599999},
		{"999999999", true, true, 999999999000LL},
		{"1:75", true, false, 0},
		{"1.2345", true, false, 0},
		{"1000000000", true, false, 0},
		{"1:2", true, false, 0},
		{"1:02:03:04", true, false, 0},
		{"-2", false, false, 0},
		{"2.", true, false, 0},
		{".5", true, false, 0},
		{"", true, false, 0},
		{"+", true, false, 0},
		{"1 ", true, false, 0},
		{"1:60", true, false, 0},
	};
	for (const Row &row : rows) {
		std::int64_t ms = 0;
		EXPECT_EQ(read_duration(row.text, row.is_signed, &ms) == SRTRETIME_OPTIONS_FINE, row.valid) << row.text;
		if (row.valid) {
			EXPECT_EQ(ms, row.ms) << row.text;
		}
	}
}

TEST(TimingPattern, WhatIsATimingLine)
{
	struct Row {
		std::string line;
		PatternMatch match;
		std::size_t stamps[4]; // start and end of each stamp
	};
	const Row rows[] = {
		{"00:01:00,000 --> 00:01:02,500\n", PatternMatch::kYes, {0, 12, 17, 29}},
		{"00:01:00,000 --> 00:01:02,500", PatternMatch::kYes, {0, 12, 17, 29}},
		{"00:01:00,000 --> 00:01:02,500\r", PatternMatch::kYes, {0, 12, 17, 29}},
		{" \t0:00:01.5-->123456789:00:02,25 X1:40 Y2:50\n", PatternMatch::kYes, {2, 11, 14, 32}},
		{"00:01:00,000 --> 00:01:02,500   \n", PatternMatch::kYes, {0, 12, 17, 29}},
		{"00:01:00,000-->00:01:02,500\tx", PatternMatch::kYes, {0, 12, 15, 27}},
		{"00:01:00,000 --> 00:01:02,500x\n", PatternMatch::kNo, {}},
		{"00:01:00,0000 --> 00:01:02,500\n", PatternMatch::kNo, {}},
		{"00:01:00,000 --> 00:01:02,5000\n", PatternMatch::kNo, {}},
		{"1234567890:01:00,000 --> 00:01:02,500\n", PatternMatch::kNo, {}},
		{"00:1:00,000 --> 00:01:02,500\n", PatternMatch::kNo, {}},
		{"00:01:00 --> 00:01:02\n", PatternMatch::kNo, {}},
		{"00:01:00;000 --> 00:01:02,500\n", PatternMatch::kNo, {}},
		{"00:01:00,000 -> 00:01:02,500\n", PatternMatch::kNo, {}},
		{"00:01:00,000 --> \n00:01:02,500\n", PatternMatch::kNo, {}},
		{"1\n", PatternMatch::kNo, {}},
		// 64 characters up to the end of the second stamp, and one more.
		{std::string(35, ' ') + "0:00:01,000 --> 0:00:02,000\n", PatternMatch::kYes, {35, 46, 51, 62}},
		{std::string(37, ' ') + "0:00:01,000 --> 0:00:02,000\n", PatternMatch::kYes, {37, 48, 53, 64}},
		{std::string(38, ' ') + "0:00:01,000 --> 0:00:02,000\n", PatternMatch::kNo, {}},
		{std::string(100, ' ') + "\n", PatternMatch::kNo, {}},
		// A stamp that would run past column 64 is refused there.
		{std::string(64, ' ') + "00:00:00:01,0025 X1\n", PatternMatch::kNo, {}},
		{std::string(60, ' ') + "00:00:01,000 --> 00:00:02,000\n", PatternMatch::kNo, {}},
	};
	for (const Row &row : rows) {
		TimingSpans spans{};
		PatternMatch match = match_timing_line(row.line.data(), row.line.size(), true, &spans);
		EXPECT_EQ(match, row.match) << row.line;
		if (match == PatternMatch::kYes && row.match == PatternMatch::kYes) {
			EXPECT_EQ(spans.start[0], row.stamps[0]) << row.line;
			EXPECT_EQ(spans.end[0], row.stamps[1]) << row.line;
			EXPECT_EQ(spans.start[1], row.stamps[2]) << row.line;
			EXPECT_EQ(spans.end[1], row.stamps[3]) << row.line;
		}
		// 65 characters always decide.
		if (row.line.size() >= kMaxTimingHead + 1) {
			EXPECT_NE(match_timing_line(row.line.data(), kMaxTimingHead + 1, false, &spans),
				  PatternMatch::kNeedMore)
				<< row.line;
		}
		// Cut short with more to come, a line that needs its follower to
		// be judged asks for more; one already refused stays refused.
		for (std::size_t cut = 0; cut < row.line.size(); cut++) {
			PatternMatch part = match_timing_line(row.line.data(), cut, false, &spans);
			if (part != PatternMatch::kNeedMore) {
				EXPECT_EQ(part, row.match) << row.line << " cut at " << cut;
			}
		}
	}
}

TEST(TimingPattern, WebVttAndSbvLines)
{
	struct Row {
		std::string line;
		bool webvtt; // else SBV
		PatternMatch match;
	};
	const Row rows[] = {
		{"00:01.000 --> 00:02.500\n", true, PatternMatch::kYes},
		{"  123456789:00:01.000 --> 00:02.500 align:start line:0\n", true, PatternMatch::kYes},
		{"00:01.000 --> 00:02.500", true, PatternMatch::kYes},
		{"00:01.00 --> 00:02.500\n", true, PatternMatch::kNo},    // three fraction digits
		{"00:01.0000 --> 00:02.500\n", true, PatternMatch::kNo},
		{"00:01,000 --> 00:02.500\n", true, PatternMatch::kNo},   // '.' only
		{"60:01.000 --> 60:02.500\n", true, PatternMatch::kNo},   // minutes below 60
		{"1:01.000 --> 1:02.500\n", true, PatternMatch::kNo},     // minutes have two digits
		{"00:00:60.000 --> 00:01:00.000\n", true, PatternMatch::kNo},
		{"00:01.000 --> 00:02.500x\n", true, PatternMatch::kYes},   // the stamp ends before the x
		{"00:01.000 --> 00:02.5001\n", true, PatternMatch::kNo},    // but not before a digit
		{"\f00:01.000\f-->\f00:02.500\n", true, PatternMatch::kYes}, // a form feed is a blank
		{"0:00:01.000,0:00:02.000\n", false, PatternMatch::kYes},
		{"0:00:01.000,0:00:02.000  \r\n", false, PatternMatch::kYes},
		{"0:00:01.000,0:00:02.000 x\n", false, PatternMatch::kNo},
		{" 0:00:01.000,0:00:02.000\n", false, PatternMatch::kNo},
		{"0:00:01.000, 0:00:02.000\n", false, PatternMatch::kNo},
		{"0:00:01,000,0:00:02,000\n", false, PatternMatch::kNo},
	};
	for (const Row &row : rows) {
		TimingSpans spans;
		PatternMatch match = row.webvtt ? match_webvtt_timing_line(row.line.data(), row.line.size(), true, &spans)
						: match_sbv_timing_line(row.line.data(), row.line.size(), true, &spans);
		EXPECT_EQ(match, row.match) << row.line;
	}
	std::size_t end = 0;
	EXPECT_EQ(match_webvtt_tag_stamp("<01:02.500>x", 12, true, &end), PatternMatch::kYes);
	EXPECT_EQ(end, 10u);
	EXPECT_EQ(match_webvtt_tag_stamp("<01:02.500", 10, true, &end), PatternMatch::kYes);
	EXPECT_EQ(match_webvtt_tag_stamp("<01:02.500", 10, false, &end), PatternMatch::kNeedMore);
	EXPECT_EQ(match_webvtt_tag_stamp("<01:02.5001>", 12, true, &end), PatternMatch::kNo);
	EXPECT_EQ(match_webvtt_tag_stamp("<b>", 3, true, &end), PatternMatch::kNo);
	// An ASS stamp is the whole of its (trimmed) field.
	for (const char *stamp : {"0:01:02.50", "123456789:00:00.1", "0:00:00.123"})
		EXPECT_TRUE(is_ass_stamp(stamp, std::strlen(stamp))) << stamp;
	for (const char *stamp : {"1234567890:00:00.1", "0:01:02.5000", "0:01:02,50", "0:1:02.50", " 0:01:02.50",
				  "0:01:02.", "0:01:02.50 ", ""})
		EXPECT_FALSE(is_ass_stamp(stamp, std::strlen(stamp))) << stamp;
}

TEST(StampJob, DurationsScaleByTheStampsFactor)
{
	StampJob rates{};
	set_rates(&rates, 25, 23.976);
	StampJob map{};
	set_map(&map, 0, 0, 1000, 1500); // slope 3/2: halves are exact
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = 5000;
	struct Row {
		const StampJob *job;
		std::int64_t value;
		std::int64_t scaled;
	};
	const Row rows[] = {
		{&rates, 33, 34},     // 34.41
		{&rates, 1000, 1043}, // 1042.71
		{&rates, 0, 0},
		{&map, 1, 2},         // 1.5 to the even 2
		{&map, 3, 4},         // 4.5 to the even 4
		{&map, 5, 8},         // 7.5 to 8
		{&map, 100, 150},
		{&shift, 77, 77},     // a shift keeps the speed
	};
	for (const Row &row : rows)
		EXPECT_EQ(scale_duration(row.job, row.value), row.scaled) << row.value;
}

TEST(SubtitleFormat, DecidedByContent)
{
	struct Row {
		std::string text;
		SubtitleFormat format;
	};
	const Row rows[] = {
		{"WEBVTT\n\n00:01.000 --> 00:02.000\n", SubtitleFormat::kWebVtt},
		{"WEBVTT - a title\r\n", SubtitleFormat::kWebVtt},
		{"WEBVTT", SubtitleFormat::kWebVtt},
		{"WEBVTTX\n", SubtitleFormat::kSubRip},
		{"1\n00:00:01,000 --> 00:00:02,000\n", SubtitleFormat::kSubRip},
		{"0:00:01.000,0:00:02.000\nHi\n", SubtitleFormat::kSbv},
		{"notes first\n\n0:00:01.000,0:00:02.000\n00:00:01,000 --> 00:00:02,000\n", SubtitleFormat::kSbv},
		{"nothing here\n", SubtitleFormat::kSubRip},
		{"[Script Info]\r\nTitle: x\r\n", SubtitleFormat::kAss},
		{"\n\n[script info]  \n", SubtitleFormat::kAss},
		// Lines of blanks are not the first non-blank line, and the header
		// may have blanks around it (as writers that indent every line do).
		{" \n[Script Info]\n\n[Events]\nFormat: Start, End, Text\n", SubtitleFormat::kAss},
		{"\t \r\n  [Script Info]\t\r\n", SubtitleFormat::kAss},
		{" [Script Info]\n [Events]\n Format: Start, End, Text\n", SubtitleFormat::kAss},
		{"[Script Info] x\n", SubtitleFormat::kSubRip},
		{" x\n[Script Info]\n", SubtitleFormat::kSubRip},
		{"", SubtitleFormat::kSubRip},
	};
	for (const Row &row : rows)
		EXPECT_EQ(detect_format(row.text.data(), row.text.size()), row.format) << row.text;
}

// The new time a stamp job gives, by plain integer arithmetic on
// milliseconds and units, for times small enough that int64 holds every
// product (below 100 hours).
std::int64_t divide_half_even(std::int64_t numerator, std::int64_t denominator)
{
	if (denominator < 0) {
		numerator = -numerator;
		denominator = -denominator;
	}
	std::int64_t quotient = numerator / denominator;
	std::int64_t remainder = numerator % denominator;
	if (remainder < 0) {
		quotient -= 1;
		remainder += denominator;
	}
	if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
		quotient += 1;
	return quotient;
}

std::int64_t divide_half_away(std::int64_t numerator, std::int64_t denominator)
{
	std::int64_t magnitude = (2 * (numerator < 0 ? -numerator : numerator) + denominator) / (2 * denominator);
	return numerator < 0 ? -magnitude : magnitude;
}

std::string stamp_text(std::int64_t units, int hour_digits, int fraction_digits, char separator)
{
	std::int64_t per_second = fraction_digits == 1 ? 10 : fraction_digits == 2 ? 100 : 1000;
	std::int64_t seconds = units / per_second;
	char text[64];
	std::snprintf(text, sizeof text, "%0*lld:%02lld:%02lld%c%0*lld", hour_digits,
		      static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
		      static_cast<long long>(seconds % 60), separator, fraction_digits,
		      static_cast<long long>(units % per_second));
	return text;
}

struct RandomStamp {
	std::string text;
	std::int64_t units;
	int hour_digits;
	int fraction_digits;
	char separator;
};

RandomStamp random_stamp(std::mt19937_64 &random)
{
	RandomStamp stamp;
	stamp.fraction_digits = static_cast<int>(random() % 3) + 1;
	stamp.hour_digits = static_cast<int>(random() % 3) + 1;
	stamp.separator = random() % 2 == 0 ? ',' : '.';
	std::int64_t per_second = stamp.fraction_digits == 1 ? 10 : stamp.fraction_digits == 2 ? 100 : 1000;
	stamp.units = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(99 * 3600 * per_second));
	stamp.text = stamp_text(stamp.units, stamp.hour_digits, stamp.fraction_digits, stamp.separator);
	stamp.hour_digits = static_cast<int>(stamp.text.find(':')); // as written: "11" is two digits
	return stamp;
}

std::string retimed(const RandomStamp &stamp, const StampJob &job, bool *written)
{
	Stamp read;
	read_stamp(stamp.text.data(), stamp.text.size(), &read);
	NewStamp result;
	*written = retime_stamp(&read, &job, false, &result);
	return *written ? std::string(result.text, result.length) : std::string();
}

TEST(StampJob, ShiftIsExactAtEachPrecision)
{
	std::mt19937_64 random(19);
	for (int i = 0; i < 20000; i++) {
		RandomStamp stamp = random_stamp(random);
		StampJob job{};
		job.shift = true;
		job.shift_ms = static_cast<std::int64_t>(random() % 20000001) - 10000000;
		if (i % 4 == 0)
			job.shift_ms = (job.shift_ms / 50) * 50 + 5 * (job.shift_ms % 2); // halves of tenths and hundredths
		int scale = stamp.fraction_digits == 1 ? 100 : stamp.fraction_digits == 2 ? 10 : 1;
		std::int64_t expected = stamp.units + divide_half_away(job.shift_ms, scale);
		bool written;
		std::string text = retimed(stamp, job, &written);
		ASSERT_EQ(written, expected >= 0) << stamp.text << " " << job.shift_ms;
		if (written) {
			ASSERT_EQ(text, stamp_text(expected, stamp.hour_digits, stamp.fraction_digits, stamp.separator))
				<< stamp.text << " shifted by " << job.shift_ms << " ms";
		}
	}
}

TEST(StampJob, MapIsExactWithTiesToEven)
{
	std::mt19937_64 random(20);
	for (int i = 0; i < 20000; i++) {
		RandomStamp stamp = random_stamp(random);
		StampJob job{};
		auto time = [&] { return static_cast<std::int64_t>(random() % (3 * 3600 * 1000)); };
		std::int64_t old1 = time();
		std::int64_t old2 = time();
		std::int64_t new1 = time();
		std::int64_t new2 = time();
		if (i % 3 == 0) // slopes of small ratios, where halves are common
			new2 = new1 + (old2 - old1) * 3 / 2;
		if (old1 == old2 || new1 == new2 || (old2 > old1) != (new2 > new1))
			continue;
		set_map(&job, old1, new1, old2, new2);
		std::int64_t scale = stamp.fraction_digits == 1 ? 100 : stamp.fraction_digits == 2 ? 10 : 1;
		std::int64_t old_span = old2 - old1;
		std::int64_t numerator = new1 * old_span + (stamp.units * scale - old1) * (new2 - new1);
		std::int64_t expected = divide_half_even(numerator, old_span * scale);
		bool written;
		std::string text = retimed(stamp, job, &written);
		ASSERT_EQ(written, expected >= 0) << stamp.text;
		if (written) {
			ASSERT_EQ(text, stamp_text(expected, stamp.hour_digits, stamp.fraction_digits, stamp.separator))
				<< stamp.text;
		}
	}
}

TEST(StampJob, RatesGiveTheClassicStamps)
{
	std::mt19937_64 random(21);
	const double rates[][2] = {{23.976, 25}, {25, 23.976}, {24000.0 / 1001, 24}, {30, 29.97}, {1, 3}, {7, 1}};
	for (int i = 0; i < 20000; i++) {
		const double *pair = rates[i % 6];
		char line[31];
		auto start = static_cast<std::int64_t>(random() % (99LL * 3600 * 1000));
		auto end = static_cast<std::int64_t>(random() % (99LL * 3600 * 1000));
		std::snprintf(line, sizeof line, "%s --> %s", stamp_text(start, 2, 3, ',').c_str(),
			      stamp_text(end, 2, 3, ',').c_str());
		std::string classic = line;
		bool classic_done = try_retime_line(classic.data(), pair[0], pair[1]);
		StampJob job{};
		set_rates(&job, pair[0], pair[1]);
		Stamp stamps[2];
		NewStamp results[2];
		read_stamp(line, 12, &stamps[0]);
		read_stamp(line + 17, 12, &stamps[1]);
		bool first = retime_stamp(&stamps[0], &job, false, &results[0]);
		bool second = retime_stamp(&stamps[1], &job, false, &results[1]);
		if (!classic_done) {
			// Left alone by the classic call only past 99 hours, which
			// the options form writes with a third hour digit.
			EXPECT_TRUE(!first || !second || results[0].length == 13 || results[1].length == 13) << line;
			continue;
		}
		ASSERT_TRUE(first && second) << line;
		ASSERT_EQ(std::string(results[0].text, results[0].length) + " --> " +
				  std::string(results[1].text, results[1].length),
			  classic)
			<< line;
	}
}

TEST(StampJob, RatesShortPathAgreesWithTheSteps)
{
	// Stamps of every shape and precision at several rate pairs, with
	// times near an hour and near a half of the last place, where the
	// short path must decline.
	std::mt19937_64 random(23);
	const double rates[][2] = {{23.976, 25}, {25, 23.976}, {24000.0 / 1001, 24}, {30, 29.97}, {1, 3}, {7, 1},
				   {1, 1}, {2, 1}};
	for (int i = 0; i < 200000; i++) {
		RandomStamp stamp = random_stamp(random);
		StampJob job{};
		set_rates(&job, rates[i % 8][0], rates[i % 8][1]);
		Stamp read;
		read_stamp(stamp.text.data(), stamp.text.size(), &read);
		NewStamp quick;
		NewStamp steps;
		bool quick_done = retime_stamp(&read, &job, i % 2 == 0, &quick);
		bool steps_done = retime_stamp_by_steps(&read, &job, i % 2 == 0, &steps);
		ASSERT_EQ(quick_done, steps_done) << stamp.text;
		if (quick_done) {
			ASSERT_EQ(std::string(quick.text, quick.length), std::string(steps.text, steps.length))
				<< stamp.text;
		}
		// The same stamp in a line's pair, beside another of any shape:
		// the pair's own short path must give what each gets alone.
		RandomStamp other = random_stamp(random);
		Stamp pair[2];
		pair[i % 2] = read;
		read_stamp(other.text.data(), other.text.size(), &pair[1 - i % 2]);
		NewStamp other_steps;
		bool other_done = retime_stamp_by_steps(&pair[1 - i % 2], &job, i % 2 == 0, &other_steps);
		NewStamp results[2];
		bool pair_done = retime_stamp_pair(pair, &job, i % 2 == 0, results);
		ASSERT_EQ(pair_done, steps_done && other_done) << stamp.text << " " << other.text;
		if (pair_done) {
			ASSERT_EQ(std::string(results[i % 2].text, results[i % 2].length),
				  std::string(steps.text, steps.length))
				<< stamp.text;
			ASSERT_EQ(std::string(results[1 - i % 2].text, results[1 - i % 2].length),
				  std::string(other_steps.text, other_steps.length))
				<< other.text;
			EXPECT_EQ(results[i % 2].before, steps.before);
			EXPECT_EQ(results[i % 2].after, steps.after);
		}
	}
}

TEST(StampJob, ShapesAtTheLimits)
{
	struct Row {
		const char *stamp;
		std::int64_t shift_ms;
		const char *expected; // null: cannot be written
		double rates[2] = {0, 0}; // a conversion before the shift, when given
	};
	constexpr std::int64_t kHour = 3600000;
	const Row rows[] = {
		{"0:00:01.5", -2500, nullptr},           // -1.0 s
		{"0:00:01.5", -1500, "0:00:00.0"},       // exactly zero
		{"0:00:01.5", -1549, "0:00:00.0"},       // -0.049 rounds to -0.0 first: 1.5 - 1.5
		{"0:00:00.04", -5, "0:00:00.03"},        // -0.005 s rounds away from zero to -0.01
		{"00:00:00,000", -1, nullptr},
		{"99:59:59,999", 1, "100:00:00,000"},    // hours gain a digit
		{"999999999:59:59,999", 1, nullptr},     // a tenth hour digit
		{"999999998:59:59,999", 1, "999999999:00:00,000"},
		{"0000:00:01,000", 3600000, "0001:00:01,000"}, // hour digits are kept
		{"00:75:00,000", 0, "01:15:00,000"},    // minutes past 59 are read as written, then carried
		// The limit is on the new time: a conversion past 9 hour digits that
		// the shift brings back is written (the classic steps, then -500000000 h).
		{"999999999:00:00,000", -500000000 * kHour, "541666665:37:30,000", {25, 24}},
		{"999999999:00:01,000", -500000000 * kHour, "541666665:37:31,042", {25, 24}},
		{"999999999:00:01,000", -41666666 * kHour, "999999999:37:31,042", {25, 24}},
		{"999999999:00:01,000", -41666665 * kHour, nullptr, {25, 24}}, // still 10 hour digits
		{"999999999:00:01,000", -999999999 * kHour, "041666666:37:31,042", {25, 24}}, // hour digits kept
	};
	for (const Row &row : rows) {
		Stamp stamp;
		read_stamp(row.stamp, std::strlen(row.stamp), &stamp);
		StampJob job{};
		if (row.rates[0] != 0)
			set_rates(&job, row.rates[0], row.rates[1]);
		job.shift = true;
		job.shift_ms = row.shift_ms;
		NewStamp result;
		bool written = retime_stamp(&stamp, &job, false, &result);
		EXPECT_EQ(written, row.expected != nullptr) << row.stamp;
		if (written && row.expected != nullptr) {
			EXPECT_EQ(std::string(result.text, result.length), row.expected) << row.stamp;
		}
	}
	// The map at the full range: 9-digit hours on both sides.
	Stamp stamp;
	read_stamp("500000000:00:00,000", 19, &stamp);
	StampJob job{};
	set_map(&job, 0, 0, 999999999LL * 3600000, 999999999LL * 3600000 / 2);
	NewStamp result;
	ASSERT_TRUE(retime_stamp(&stamp, &job, false, &result));
	EXPECT_EQ(std::string(result.text, result.length), "250000000:00:00,000");
}

// The pass over `text`, given in chunks of the sizes `chunks` cycles
// through, as the run gives it: what a chunk leaves is given again.
std::string walk_in_chunks(const std::string &text, const StampJob &stamps, LineEnds line_ends,
			   std::size_t chunk_size, TextJobReport *report = nullptr,
			   SubtitleFormat format = SubtitleFormat::kSubRip)
{
	std::string output;
	unsigned char buffer[64];
	struct Owner {
		std::string *output;
	} owner{&output};
	ChunkOutput sink{buffer, sizeof buffer, 0,
			 [](ChunkOutput *out) {
				 static_cast<Owner *>(out->owner)->output->append(reinterpret_cast<char *>(out->bytes),
										 out->length);
				 out->length = 0;
			 },
			 &owner, false, 0, false};
	StampJob job_stamps = stamps;
	TextJob job;
	start_text_job(&job, &job_stamps, line_ends, TextEncoding::kBytes, format);
	std::string pending;
	std::size_t at = 0;
	for (;;) {
		std::size_t step = std::min(chunk_size, text.size() - at);
		pending += text.substr(at, step);
		at += step;
		bool complete = at == text.size();
		std::size_t taken = walk_text(&job, pending.data(), nullptr, pending.size(), complete, &sink);
		pending.erase(0, taken);
		if (complete)
			break;
	}
	sink.drain(&sink);
	if (report != nullptr)
		*report = job.report;
	return output;
}

TEST(TextJob, LineEndsKeptOrRewritten)
{
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = 1000;
	struct Row {
		std::string input;
		std::string keep;
		std::string crlf;
		std::string lf;
	};
	const std::string t = "00:00:01,000 --> 00:00:02,000";
	const std::string r = "00:00:02,000 --> 00:00:03,000";
	const Row rows[] = {
		{"1\n" + t + "\nA\n", "1\n" + r + "\nA\n", "1\r\n" + r + "\r\nA\r\n", "1\n" + r + "\nA\n"},
		{"1\r\n" + t + "\r\n", "1\r\n" + r + "\r\n", "1\r\n" + r + "\r\n", "1\n" + r + "\n"},
		{"1\r" + t + "\rA", "1\r" + r + "\rA", "1\r\n" + r + "\r\nA", "1\n" + r + "\nA"},
		{"1\r\r\n" + t + "\r\r\n", "1\r\r\n" + r + "\r\r\n", "1\r\n" + r + "\r\n", "1\n" + r + "\n"},
		{"a\r\rb\r\r\r", "a\r\rb\r\r\r", "a\r\n\r\nb\r\n\r\n\r\n", "a\n\nb\n\n\n"},
		{"\n\n" + t, "\n\n" + r, "\r\n\r\n" + r, "\n\n" + r},
		// Hours that gain a digit make the line longer: it is put after
		// what came before it.
		{"x\n99:59:59,500 --> 99:59:59,999\nA\n", "x\n100:00:00,500 --> 100:00:00,999\nA\n",
		 "x\r\n100:00:00,500 --> 100:00:00,999\r\nA\r\n", "x\n100:00:00,500 --> 100:00:00,999\nA\n"},
		{t + " X1:10\x1A\0" + "\n" + t, r + " X1:10\x1A\0" + "\n" + r, r + " X1:10\x1A\0" + "\r\n" + r,
		 r + " X1:10\x1A\0" + "\n" + r},
		{"", "", "", ""},
	};
	for (const Row &row : rows) {
		for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1000}}) {
			EXPECT_EQ(walk_in_chunks(row.input, shift, LineEnds::kKeep, chunk), row.keep) << chunk;
			EXPECT_EQ(walk_in_chunks(row.input, shift, LineEnds::kCrLf, chunk), row.crlf) << chunk;
			EXPECT_EQ(walk_in_chunks(row.input, shift, LineEnds::kLf, chunk), row.lf) << chunk;
		}
	}
}

TEST(TextJob, EveryStampShapeIsReadAsItStands)
{
	// --from 25 --to 25 gives every stamp below 10^8 hours its own time
	// back, so every line must come out as it went in, whatever the
	// shape of its stamps and the gap between them. Some of these lines
	// have 12-character stamps where the usual line has them
	// ("001:00:01,12 --> ...", "0001:00:01,1 --> ..."), which are no
	// usual stamps.
	StampJob same{};
	set_rates(&same, 25, 25);
	const std::string gaps[] = {" --> ", "\t-->\t", "  -->"};
	for (int hour_digits : {1, 2, 3, 4, 8}) {
		for (int fraction_digits = 1; fraction_digits <= 3; fraction_digits++) {
			for (char separator : {',', '.'}) {
				std::int64_t per_second = fraction_digits == 1 ? 10 : fraction_digits == 2 ? 100 : 1000;
				std::int64_t top = 1;
				for (int i = 0; i < hour_digits; i++)
					top *= 10;
				top -= 1;
				// Early and late times, the second with every field near its top.
				std::string first = stamp_text(1 * per_second + 1, hour_digits, fraction_digits, separator);
				std::string second = stamp_text(((top * 3600 + 59 * 60 + 58) * per_second) + per_second - 1,
								hour_digits, fraction_digits, separator);
				for (const std::string &gap : gaps) {
					std::string line = first + gap + second + "\n";
					for (LineEnds ends : {LineEnds::kKeep, LineEnds::kLf}) {
						TextJobReport report;
						EXPECT_EQ(walk_in_chunks(line, same, ends, 1000, &report), line);
						EXPECT_EQ(report.timing_lines - report.left_unchanged, 1) << line;
					}
				}
			}
		}
	}
	// At 9 hour digits the product x 25 / 25 is no longer exact: these
	// stamps move by 1 ms, as the classic steps move them (computed apart,
	// in another language's doubles, by the same operations).
	const std::string nine = "996824052:31:16.733 --> 998863238:38:59,249\n";
	EXPECT_EQ(walk_in_chunks(nine, same, LineEnds::kKeep, 1000), "996824052:31:16.732 --> 998863238:38:59,250\n");
	const std::string tabs = "781138564:07:49.598\t-->\t717151538:35:45,770\n";
	EXPECT_EQ(walk_in_chunks(tabs, same, LineEnds::kKeep, 1000), "781138564:07:49.599\t-->\t717151538:35:45,771\n");
	// And a real conversion of such a line: 0001:00:01,1 x 25 / 24.
	StampJob slower{};
	set_rates(&slower, 25, 24);
	EXPECT_EQ(walk_in_chunks("0001:00:01,1 --> 0001:00:02,5\n", slower, LineEnds::kKeep, 1000),
		  "0001:02:31,1 --> 0001:02:32,6\n");
}

TEST(TextJob, ChunksNeverChangeTheOutputOrTheReport)
{
	std::mt19937_64 random(22);
	const char *pieces[] = {"1", "\n", "\r", "\r\n", " ", "\t", "00:00:01,000 --> 00:00:02,000",
				"0:00:00,5-->0:00:00.1", "x", "\0", "-->", "00:00:00,100 --> 00:00:00,200 X",
				"123:00:00.0 --> 1:00:00.25"};
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = -150;
	for (int i = 0; i < 300; i++) {
		std::string text;
		int count = static_cast<int>(random() % 60);
		for (int k = 0; k < count; k++) {
			const char *piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
			text += piece[0] == '\0' ? std::string(1, '\0') : std::string(piece);
		}
		TextJobReport whole;
		TextJobReport parts;
		for (LineEnds ends : {LineEnds::kKeep, LineEnds::kCrLf, LineEnds::kLf}) {
			std::string expected = walk_in_chunks(text, shift, ends, text.size() + 1, &whole);
			auto chunk = static_cast<std::size_t>(1 + random() % 9);
			ASSERT_EQ(walk_in_chunks(text, shift, ends, chunk, &parts), expected) << text << " in " << chunk;
			EXPECT_EQ(parts.timing_lines, whole.timing_lines);
			EXPECT_EQ(parts.left_unchanged, whole.left_unchanged);
			EXPECT_EQ(parts.first_unchanged_line, whole.first_unchanged_line);
		}
	}
}

TEST(TextJob, TagsNearTheJudgedHeadGiveTheSameBytesHoweverCut)
{
	// An override tag is judged from the kMaxJudgedHead characters from
	// its '\\': one that closes later is left as it is, wherever the
	// input is cut (the bytes once depended on whether the tag's end was
	// at hand, so on the chunks; a fuzzer found it with 1,481 tabs among
	// a \\t tag's arguments on a last line without its line end).
	StampJob map{};
	set_map(&map, 1000, 2000, 61000, 59000);
	const std::string head = "[Events]\r\nFormat: Layer, Start, End, Text\r\nDialogue: 0,0:00:01.00,0:00:02.00,{";
	auto padded = [](std::size_t blanks) { return "\\t(0" + std::string(blanks, '\t') + ",500,\\fs9)"; };
	// From the backslash to the ")" inclusive, padded(n) is n + 14 characters.
	const std::size_t fits = kMaxJudgedHead - 14;
	struct Row {
		std::string text;    // after the head
		std::string retimed; // what the tag becomes
	};
	const Row rows[] = {
		{padded(1481) + "}x", padded(1481) + "}x"}, // the fuzzer's: no line end
		{padded(1481) + "}x\r\n", padded(1481) + "}x\r\n"},
		{padded(fits) + "}x", "\\t(0" + std::string(fits, '\t') + ",475,\\fs9)}x"}, // 500 at slope 0.95
		{padded(fits + 1) + "}x", padded(fits + 1) + "}x"},
		{"\\k" + std::string(2000, ' ') + "}x", "\\k" + std::string(2000, ' ') + "}x"},
	};
	for (const Row &row : rows) {
		const std::string text = head + row.text;
		const std::string expected = "[Events]\r\nFormat: Layer, Start, End, Text\r\nDialogue: 0,0:00:02.00,0:00:02.95,{" +
					     row.retimed;
		for (LineEnds ends : {LineEnds::kKeep, LineEnds::kCrLf}) {
			for (std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{100}, text.size()}) {
				std::string got = walk_in_chunks(text, map, ends, chunk, nullptr, SubtitleFormat::kAss);
				EXPECT_TRUE(got == expected) << row.text.substr(0, 8) << " " << row.text.size() << " in chunks of "
							    << chunk << "\n" << got.substr(head.size() - 1, 80);
			}
		}
	}
}

TEST(TextJob, AssStampsMustEndWithinTheJudgedHead)
{
	// An event's fields are judged from its first kMaxJudgedHead
	// characters. A stamp cut there is not a shorter stamp: the line is
	// left alone, not rewritten with a piece of its End.
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = 1000;
	const std::string head = "[Events]\nFormat: Layer, Start, Name, End, Text\nDialogue: 0,0:00:01.00,";
	const std::string stamp = "0:00:02.000";
	for (std::size_t cut = 1; cut < stamp.size(); cut++) {
		std::size_t line_start = head.find("Dialogue");
		std::size_t before_name = head.size() - line_start;
		std::string name(kMaxJudgedHead - before_name - 1 - stamp.size() + cut, 'n');
		std::string text = head + name + "," + stamp + ",Hi\n";
		ASSERT_EQ(text.find(",Hi"), line_start + kMaxJudgedHead + cut);
		TextJobReport report;
		for (std::size_t chunk : {std::size_t{100}, text.size()}) {
			EXPECT_EQ(walk_in_chunks(text, shift, LineEnds::kKeep, chunk, &report, SubtitleFormat::kAss), text)
				<< cut;
			EXPECT_EQ(report.left_unchanged, 1) << "an event whose End is no stamp is said to be left unchanged";
			EXPECT_EQ(report.timing_lines, 1);
		}
	}
	// Wholly within it, the same line is retimed.
	const std::string within = head + "n,0:00:02.00,Hi\n";
	EXPECT_EQ(walk_in_chunks(within, shift, LineEnds::kKeep, 7, nullptr, SubtitleFormat::kAss),
		  "[Events]\nFormat: Layer, Start, Name, End, Text\nDialogue: 0,0:00:02.00,n,0:00:03.00,Hi\n");
}

TEST(TextJob, WebVttTagsBlocksAndTimingLines)
{
	// As a WebVTT reader reads a file: every '<' of a cue's text opens a
	// tag that runs to the next '>' or to the end of the cue text, across
	// its lines, and only a tag that is one timestamp is one; every line
	// that holds "-->" ends its block and begins another, a cue when its
	// timings parse. Shifted by one second.
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = 1000;
	struct Row {
		std::string cues; // after "WEBVTT\n\n"
		std::string expected;
		std::int64_t timing_lines;
		std::int64_t left_unchanged;
	};
	const std::string cue = "00:01.000 --> 00:02.000\n";
	const std::string moved = "00:02.000 --> 00:03.000\n";
	const Row rows[] = {
		{cue + "<00:01.500>x\n", moved + "<00:02.500>x\n", 1, 0},
		{cue + "<v <00:01.500>>x\n", moved + "<v <00:01.500>>x\n", 1, 0},       // the <v> tag's annotation
		{cue + "<b\n<00:01.500>x\n", moved + "<b\n<00:01.500>x\n", 1, 0},         // <b runs on
		{cue + "<00:01.500 x\n<00:01.700>y\n", moved + "<00:01.500 x\n<00:01.700>y\n", 1, 0},
		{cue + "</b><00:01.500>x\n", moved + "</b><00:02.500>x\n", 1, 0},
		{cue + "<c.x\n<00:01.500>y<00:01.600>z\n", moved + "<c.x\n<00:01.500>y<00:02.600>z\n", 1, 0},
		// A tag that reaches the end of the cue text is one when its whole
		// content is a timestamp; one that runs on to another line is none.
		{cue + "x <00:01.500\n", moved + "x <00:02.500\n", 1, 0},
		{cue + "x <00:01.500", moved + "x <00:02.500", 1, 0},
		{cue + "x <00:01.500\r\n\r\n", moved + "x <00:02.500\r\n\r\n", 1, 0},
		{cue + "x <00:01.500\n00:05.000 --> 00:06.000\n", moved + "x <00:02.500\n00:06.000 --> 00:07.000\n", 2, 0},
		{cue + "x <00:01.500\ny>z\n", moved + "x <00:01.500\ny>z\n", 1, 0},
		// A blank line ends the cue text, and a tag open in it.
		{cue + "<b\n\n00:03.000 --> 00:04.000\n<00:03.500>x\n", moved + "<b\n\n00:04.000 --> 00:05.000\n<00:04.500>x\n",
		 2, 0},
		// A "-->" line in a cue begins a block: a cue when it parses, else none.
		{cue + "00:05.000 --> 00:06.000\n<00:05.500>x\n", moved + "00:06.000 --> 00:07.000\n<00:06.500>x\n", 2, 0},
		{cue + "1:00.000 --> 00:03.000\n<00:01.500>x\n", moved + "1:00.000 --> 00:03.000\n<00:01.500>x\n", 2, 1},
		{cue + "say --> this <00:01.500>\n<00:01.600>y\n", moved + "say --> this <00:01.500>\n<00:01.600>y\n", 1, 0},
		// The end stamp ends at the first character that cannot continue it;
		// a form feed is a blank.
		{"00:00:10.000 --> 00:00:12.000align:start\nx\n", "00:00:11.000 --> 00:00:13.000align:start\nx\n", 1, 0},
		{"\f00:01.000\f-->\f00:02.000\fline:0\n", "\f00:02.000\f-->\f00:03.000\fline:0\n", 1, 0},
		{"00:01.000 --> 00:02.0000\n<00:01.500>x\n", "00:01.000 --> 00:02.0000\n<00:01.500>x\n", 1, 1},
		// Cues the tool cannot write are said to be left unchanged: more
		// than 9 hour digits, or more than 64 characters to the second stamp.
		{"1234567890:00:00.000 --> 1234567890:00:01.000\n<00:00.500>x\n",
		 "1234567890:00:00.000 --> 1234567890:00:01.000\n<00:00.500>x\n", 1, 1},
		{std::string(50, ' ') + cue, std::string(50, ' ') + cue, 1, 1},
		// Look-alikes are counted too; settings are no cue text.
		{"00:01.00 --> 00:02.00\nx\n", "00:01.00 --> 00:02.00\nx\n", 1, 1},
		{"00:01.000 --> 00:02.000 <00:01.500>\nx\n", "00:02.000 --> 00:03.000 <00:01.500>\nx\n", 1, 0},
	};
	for (const Row &row : rows) {
		const std::string text = "WEBVTT\n\n" + row.cues;
		for (std::size_t chunk : {std::size_t{1}, std::size_t{6}, text.size()}) {
			TextJobReport report;
			EXPECT_EQ(walk_in_chunks(text, shift, LineEnds::kKeep, chunk, &report, SubtitleFormat::kWebVtt),
				  "WEBVTT\n\n" + row.expected)
				<< row.cues;
			EXPECT_EQ(report.timing_lines, row.timing_lines) << row.cues;
			EXPECT_EQ(report.left_unchanged, row.left_unchanged) << row.cues;
		}
	}
}

TEST(TextJob, LookAlikesAreCountedAsLeftUnchanged)
{
	// A line that begins, after blanks, with a digit and holds "-->" but
	// is no timing line of its format is kept, and counted among the lines
	// left unchanged; so is an ASS event whose Start or End is no stamp.
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = 1000;
	struct Row {
		SubtitleFormat format;
		std::string text;
		std::int64_t left_unchanged;
		std::int64_t first_line;
	};
	const std::string events = "[Events]\nFormat: Layer, Start, End, Text\n";
	const Row rows[] = {
		{SubtitleFormat::kSubRip, "1\n00:00:013,567 --> 00:00:015,567\nx\n", 1, 2},
		{SubtitleFormat::kSubRip, "1\r\n0:00:0,000 --> 0:00:1,000\r\n", 1, 2},
		{SubtitleFormat::kSubRip, " \t12 --> 13\n", 1, 1},
		{SubtitleFormat::kSubRip, "12\n1. -- > 2\nx 00:00:01,000 --> 00:00:02,000\n<i>1 --> 2</i>\n", 0, 0},
		{SubtitleFormat::kSbv, "x\n0:00:01.000 --> 0:00:02.000\n", 1, 2},
		{SubtitleFormat::kAss, events + "Dialogue: 0,0:00:04:56,0:00:05.00,x\n", 1, 3},
		{SubtitleFormat::kAss, events + "Comment: 0,0:00:04.56\n", 1, 3},
		{SubtitleFormat::kWebVtt, "WEBVTT\n\n00:01.00 --> 00:02.00\n", 1, 3},
	};
	for (const Row &row : rows) {
		for (std::size_t chunk : {std::size_t{1}, std::size_t{4}, row.text.size()}) {
			TextJobReport report;
			EXPECT_EQ(walk_in_chunks(row.text, shift, LineEnds::kKeep, chunk, &report, row.format), row.text);
			EXPECT_EQ(report.timing_lines, row.left_unchanged) << row.text;
			EXPECT_EQ(report.left_unchanged, row.left_unchanged) << row.text;
			EXPECT_EQ(report.first_unchanged_line, row.first_line) << row.text;
		}
	}
}

TEST(TextJob, AssSectionsAndKeysMayBeIndented)
{
	// Some writers begin every line with blanks: section headers, Format
	// lines and event lines are found after them.
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = 1000;
	StampJob twice{}; // a map of slope 2: tag times double
	set_map(&twice, 0, 0, 1000, 2000);
	struct Row {
		const StampJob *job;
		std::string input;
		std::string expected;
	};
	const Row rows[] = {
		{&shift, " [Script Info]\n [Events]\n Format: Start, End, Text\n Dialogue: 0:00:01.00,0:00:02.00,Hi\n",
		 " [Script Info]\n [Events]\n Format: Start, End, Text\n Dialogue: 0:00:02.00,0:00:03.00,Hi\n"},
		{&shift, "\t[Events]\r\n\tFormat: Layer, Start, End, Text\r\n \tComment: 0,0:00:01.00,0:00:02.00,x\r\n",
		 "\t[Events]\r\n\tFormat: Layer, Start, End, Text\r\n \tComment: 0,0:00:02.00,0:00:03.00,x\r\n"},
		{&twice, "  [Events]\n  Format: Layer, Start, End, Text\n  Dialogue: 0,0:00:01.00,0:00:02.00,{\\fad(100,200)}x\n",
		 "  [Events]\n  Format: Layer, Start, End, Text\n  Dialogue: 0,0:00:02.00,0:00:04.00,{\\fad(200,400)}x\n"},
		// An indented header ends the events as any header does.
		{&shift, "[Events]\nFormat: Start, End, Text\n [Fonts]\nDialogue: 0:00:01.00,0:00:02.00,x\n",
		 "[Events]\nFormat: Start, End, Text\n [Fonts]\nDialogue: 0:00:01.00,0:00:02.00,x\n"},
	};
	for (const Row &row : rows) {
		for (std::size_t chunk : {std::size_t{3}, row.input.size()})
			EXPECT_EQ(walk_in_chunks(row.input, *row.job, LineEnds::kKeep, chunk, nullptr, SubtitleFormat::kAss),
				  row.expected)
				<< row.input;
	}
}

TEST(TextJob, ReportCountsAndLineNumbers)
{
	StampJob shift{};
	shift.shift = true;
	shift.shift_ms = -1500;
	const std::string text = "1\r\n00:00:05,000 --> 00:00:06,000\r\n\r\n2\r\r\n00:00:01,000 --> 00:00:02,000\n"
				 "3\n00:00:01,000 --> 00:00:02,000\n";
	TextJobReport report;
	walk_in_chunks(text, shift, LineEnds::kKeep, 5, &report);
	EXPECT_EQ(report.timing_lines, 3);
	EXPECT_EQ(report.left_unchanged, 2);
	// Lines: 1 "1", 2 timing, 3 "", 4 "2" (its CR), 5 "" (CR LF), 6 timing.
	EXPECT_EQ(report.first_unchanged_line, 6);
	EXPECT_STREQ(report.first.before, "00:00:05,000");
	EXPECT_STREQ(report.first.after, "00:00:03,500");
	EXPECT_STREQ(report.last.before, "00:00:02,000");
	EXPECT_STREQ(report.last.after, "00:00:02,000"); // left as it was
	walk_in_chunks(text, shift, LineEnds::kLf, 5, &report);
	EXPECT_EQ(report.first_unchanged_line, 5) << "a run of CRs before an LF is one line end";
}

} // namespace
