// What the end-to-end tests share: the usual timing line, and a table of conversions run through the tool.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_fixture.h"

inline const std::string kTiming = "00:01:00,000 --> 00:01:02,500";
inline const std::string kRetimed = "00:00:57,542 --> 00:00:59,940"; // 23.976 -> 25

struct StreamRow {
	const char *name;
	std::string input;
	std::string expected;
};

// Converts each row's input with the tool and expects its bytes and status 0.
inline void expect_conversions(const std::vector<StreamRow> &rows, const char *source = "23.976",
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
