// The classic pass against the plain reference (translate the whole text first, cut it into pieces, retime, write), however the text is pushed; and a device's reads, whose edges are part of the rule.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "push.h"
#include "reference.h"
#include "test_files.h"

namespace {

const std::string kTiming = "00:01:00,000 --> 00:01:02,500";
// kTiming at 23.976 -> 25.
const std::string kRetimed = "00:00:57,542 --> 00:00:59,940";

srtretime_options classic(double source, double target, bool device = false)
{
	srtretime_options options;
	srtretime_options_init(&options);
	options.classic = 1;
	options.rates = 1;
	options.source_rate = source;
	options.target_rate = target;
	options.device = device ? 1 : 0;
	return options;
}

// Mostly text with CR, LF, timing lines and an occasional 0x1A or NUL, in
// lengths that cross the pass's blocks, with lines long enough to be cut.
std::string random_text(std::mt19937_64 &random)
{
	static const std::string kPieces[] = {"ab", "\r", "\n", "\r\n", "x", kTiming, "99:59:59,999 --> 99:59:59,999",
					      "-1:00:00,000 --> 00:00:01,000", "\xC3\xA9"};
	std::size_t count = static_cast<std::size_t>(random()) % 3000;
	std::string text;
	for (std::size_t i = 0; i < count; i++) {
		if (random() % 50 == 0)
			text += std::string(150 + static_cast<std::size_t>(random() % 100), 'L');
		text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
	}
	if (random() % 8 == 0 && !text.empty())
		text[static_cast<std::size_t>(random()) % text.size()] = '\x1A';
	if (random() % 8 == 0 && !text.empty())
		text[static_cast<std::size_t>(random()) % text.size()] = '\0';
	return text;
}

// The same text in units behind a mark, now and then with an odd byte at
// its end.
std::string in_units(const std::string &text, const char *mark, std::size_t width, bool big_endian, bool odd)
{
	std::string bytes(mark, width);
	for (char c : text) {
		for (std::size_t i = 0; i < width; i++)
			bytes += i == (big_endian ? width - 1 : 0) ? c : '\0';
	}
	return odd ? bytes + "z" : bytes;
}

TEST(ClassicPass, MatchesTheReferenceHoweverTheTextIsPushed)
{
	std::mt19937_64 random(31);
	for (int i = 0; i < 120; i++) {
		std::string text = random_text(random);
		std::string inputs[] = {text, in_units(text, "\xFF\xFE", 2, false, i % 3 == 0),
					in_units(text, "\x00\x00\xFE\xFF", 4, true, i % 5 == 0)};
		for (const std::string &input : inputs) {
			std::string expected = reference_output(input, 23.976, 25);
			srtretime_options options = classic(23.976, 25);
			Pushed whole = push_whole(options, input);
			ASSERT_EQ(whole.status, 0);
			ASSERT_EQ(whole.output, expected) << escaped(input.substr(0, 200));
			std::size_t most = 1 + static_cast<std::size_t>(random() % 5000);
			Pushed cut = push_pieces(options, input, [&] { return static_cast<std::size_t>(random() % most); },
						 1 + static_cast<std::size_t>(random() % 300));
			ASSERT_EQ(cut.output, expected) << "pieces of up to " << most;
			EXPECT_EQ(describe(cut.findings), describe(whole.findings));
		}
	}
}

TEST(ClassicPass, CountsItsTimingLines)
{
	// Line 4's new start would be below zero: left as it is, the first
	// such; the last line's 30th character stands where its line end would.
	const std::string negative = "-1:00:00,000 --> 00:00:01,000";
	std::string input = "1\n" + kTiming + "\r\n\n" + negative + "\n" + kTiming + " \x1A" + kTiming + "\n";
	Pushed pushed = push_bytewise(classic(23.976, 25), input);
	EXPECT_EQ(pushed.output, "1\r\n" + kRetimed + "\r\n\r\n" + negative + "\r\n" + kRetimed + " ");
	EXPECT_EQ(pushed.findings.timing_lines, 3) << "a last line of 30 characters without its line end counts";
	EXPECT_EQ(pushed.findings.left_unchanged, 1);
	EXPECT_EQ(pushed.findings.first_unchanged_line, 4);
	EXPECT_STREQ(pushed.findings.first_before, "00:01:00,000");
	EXPECT_STREQ(pushed.findings.first_after, "00:00:57,542");
	EXPECT_STREQ(pushed.findings.last_after, "00:00:59,940");
	EXPECT_EQ(pushed.findings.ended, 1) << "the 0x1A ended the text";
}

// On a device each push is one read (a typed line, say): a 0x1A drops
// only the rest of its own read, and reading goes on; a read that begins
// with one is no read at all.
TEST(ClassicPass, DeviceEndOfTextDropsOnlyTheRestOfItsRead)
{
	Pushed pushed = push_reads(classic(25, 25, true), {"ab\x1A" "dropped\n", "cd\r", "\nef\n", "\x1A" "all gone", "gh\n", ""});
	// The CR at the end of one read still meets the LF that starts the next.
	EXPECT_EQ(pushed.output, "abcd\r\nef\r\ngh\r\n");
	EXPECT_EQ(pushed.findings.ended, 1);
}

// A read that yields nothing ends the piece being read; at the start of a
// piece it ends the text, whatever the device might deliver later.
TEST(ClassicPass, DeviceEmptyReadEndsThePiece)
{
	Pushed pushed = push_reads(classic(23.976, 25, true),
				   {"half", "", "rest\n", kTiming.substr(0, 9), kTiming.substr(9) + " ", "", "\n", "cd\r", "",
				    "\nx\n", "", "later\n"});
	// "half" and "rest\n" are two pieces; the timing line typed in two
	// reads is one piece of 30 characters, ended by the empty read, and
	// its line end comes alone in the next piece; so does the LF after a
	// CR that an empty read took.
	EXPECT_EQ(pushed.output, "halfrest\r\n" + kRetimed + " \r\ncd\r\r\nx\r\n");
	EXPECT_EQ(pushed.findings.timing_lines, 1);
	EXPECT_EQ(pushed.findings.ended, 1);
}

TEST(ClassicPass, AMarkIsReadOnlyWhereItCanBeWaitedFor)
{
	// UTF-16 by its mark from a file; the same bytes from a device are
	// bytes, and a UTF-8 mark is text in the classic pass either way.
	std::string utf16 = in_units(kTiming + "\n", "\xFF\xFE", 2, false, false);
	EXPECT_EQ(push_bytewise(classic(23.976, 25), utf16).output, in_units(kRetimed + "\r\n", "\xFF\xFE", 2, false, false));
	EXPECT_EQ(push_reads(classic(23.976, 25, true), {utf16, ""}).findings.timing_lines, 0);
	std::string marked = "\xEF\xBB\xBF" + kTiming + "\n";
	EXPECT_EQ(push_whole(classic(23.976, 25), marked).output, "\xEF\xBB\xBF" + kTiming + "\r\n")
		<< "33 characters: no timing line";
}

} // namespace
