// Timing lines: what is recognised, and what each stamp becomes.
#include <cstring>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "timing_line.h"

using namespace srtretime;

namespace {

bool is_timing(const std::string &line)
{
	return is_timing_line(line.data(), line.size());
}

TEST(IsTimingLine, LooksAtLengthArrowAndCommasOnly)
{
	const struct {
		std::string line;
		bool expected;
	} rows[] = {
		{"00:01:00,000 --> 00:01:02,500\n", true},
		{"00:01:00,000 --> 00:01:02,500", false},    // 29 characters: a last line without LF
		{"00:01:00,000 --> 00:01:02,500 \n", false}, // trailing space
		{"0:01:00,000 --> 00:01:02,500\n", false},   // one-digit hours
		{"00:01:00.000 --> 00:01:02,500\n", false},  // '.' before the milliseconds
		{"00:01:00,000 --> 00:01:02.500\n", false},
		{"00:01:00,000 -> 00:01:02,5000\n", false},
		{"xx:yy:zz,www --> aa:bb:cc,ddd\n", true},   // only three columns are tested
		{"00:01:00,000 --> 00:01:02,500x", true},    // nor is the last one
		{std::string("00:01:00,000 --> 00:01:0\0,500\n", 30), false}, // a NUL byte
		{std::string("\0" "0:01:00,000 --> 00:01:02,500\n", 30), false},  // ... first
		{std::string("00:01:00,000 --> 00:01:02,500\0", 30), false},      // ... last
		{"", false},
	};
	for (const auto &row : rows)
		EXPECT_EQ(is_timing(row.line), row.expected) << '"' << row.line << '"';
}

struct RetimeRow {
	const char *line;
	double source;
	double target;
	const char *expected;
};

void expect_retimed(std::initializer_list<RetimeRow> rows)
{
	for (const RetimeRow &row : rows) {
		std::string line = row.line;
		retime_line(line.data(), row.source, row.target);
		EXPECT_EQ(line, row.expected) << row.line << " " << row.source << " -> " << row.target;
	}
}

TEST(RetimeLine, RescalesBothStamps)
{
	expect_retimed({
		{"00:01:00,000 --> 00:01:02,500\n", 23.976, 25, "00:00:57,542 --> 00:00:59,940\n"},
		{"00:01:00,000 --> 00:01:02,500\n", 25, 23.976, "00:01:02,563 --> 00:01:05,169\n"},
		{"00:00:20,000 --> 00:00:24,400\n", 24, 25, "00:00:19,200 --> 00:00:23,424\n"},
		{"00:00:20,000 --> 00:00:24,400\n", 25, 24, "00:00:20,833 --> 00:00:25,417\n"},
		{"01:00:00,000 --> 02:00:00,000\n", 25, 25, "01:00:00,000 --> 02:00:00,000\n"},
		// Times that stay below 100 hours are written in full.
		{"95:00:00,000 --> 99:59:59,999\n", 24, 25, "91:12:00,000 --> 95:59:59,999\n"},
		{"00:00:00,001 --> 00:00:00,001\n", 1, 1000, "00:00:00,000 --> 00:00:00,000\n"},
	});
}

TEST(RetimeLine, ChangesOnlyTheStampColumns)
{
	// The arrow, its spaces and the last column stay as they are.
	expect_retimed({
		{"00:00:20,000X-->Y00:00:24,400\r", 24, 25, "00:00:19,200X-->Y00:00:23,424\r"},
	});
}

TEST(RetimeLine, ReadsFieldsAsNumbersWithoutCheckingThem)
{
	expect_retimed({
		// A space reads as nothing, letters and other bytes as 0.
		{" 1:02:03,004 --> 01:02:05,000\n", 25, 25, "01:02:03,004 --> 01:02:05,000\n"},
		{"xx:yy:zz,www --> 00:00:01,000\n", 25, 25, "00:00:00,000 --> 00:00:01,000\n"},
		{"0\xFA:00:01,000 --> 00:00:01,000\n", 25, 25, "00:00:01,000 --> 00:00:01,000\n"},
		{"00:00:0/,000 --> 00:00:01,00:\n", 25, 25, "00:00:00,000 --> 00:00:01,000\n"},
		// Minutes and seconds of 60 and more count as what they say.
		{"00:99:99,999 --> 00:00:00,000\n", 25, 25, "01:40:39,999 --> 00:00:00,000\n"},
	});
}

TEST(RetimeLine, CarriesRoundedSixtySeconds)
{
	expect_retimed({
		// 6660 s comes out a hair below 01:51:00 and would be written
		// 01:50:60,000; the rounded 60 seconds carry into the minutes.
		{"01:51:00,000 --> 01:51:00,000\n", 25, 25, "01:51:00,000 --> 01:51:00,000\n"},
		{"08:17:16,800 --> 08:17:16,800\n", 25, 24, "08:38:00,000 --> 08:38:00,000\n"},
		// ... and on into the hours: 01:59:60,000 is 02:00:00,000.
		{"02:00:07,207 --> 04:00:14,414\n", 23.976, 24, "02:00:00,000 --> 04:00:00,000\n"},
	});
}

TEST(RetimeLine, LeavesTheLineWhenAStampDoesNotFit)
{
	expect_retimed({
		// 100 hours or more ...
		{"00:00:01,000 --> 99:00:00,000\n", 25, 23.976, "00:00:01,000 --> 99:00:00,000\n"},
		{"99:59:59,999 --> 99:59:59,999\n", 25, 24.9, "99:59:59,999 --> 99:59:59,999\n"},
		// ... or a negative time.
		{"-1:00:00,000 --> 00:00:01,000\n", 25, 24, "-1:00:00,000 --> 00:00:01,000\n"},
		{"00:00:01,000 --> 00:00:-1,000\n", 25, 24, "00:00:01,000 --> 00:00:-1,000\n"},
		{"00:00:00,000 --> 00:00:00,001\n", 1e300, 1e-300, "00:00:00,000 --> 00:00:00,001\n"},
	});
}

TEST(RetimeLine, RoundsHalfMillisecondsOnTheWrittenDigits)
{
	expect_retimed({
		// 10.005 / 2 is the double nearest 5.0025, a hair above it, and
		// rounds up; 1.001 / 2 is a hair below 0.5005 and rounds down.
		{"00:00:00,001 --> 00:00:10,005\n", 1, 2, "00:00:00,001 --> 00:00:05,003\n"},
		{"00:00:01,000 --> 00:00:01,001\n", 1, 2, "00:00:00,500 --> 00:00:00,500\n"},
	});
}

} // namespace
