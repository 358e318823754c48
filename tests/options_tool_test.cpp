// The options form end to end on every system: options, errors and messages, kept bytes, many files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_rows.h"

namespace {

// One run of the tool in `dir`, its standard error kept.
struct Outcome {
	// Exit status of the tool, or -1 when run_tool reports that the run did not exit; no check in
	// this file expects -1, so such a run fails every status check.
	int status;
	// Everything the tool wrote to standard error, read back from stderr.txt after the run.
	std::string error;
	std::string output; // standard output
};

// Standard error always goes to stderr.txt in dir, and standard output goes to stdout.txt unless
// the caller already named a file. Every call in one ScratchDir reuses the same names, so the
// Outcome must be read from this return value and not from the files after a later call. options
// is taken by value, so the caller's ToolOptions is never altered.
Outcome run_in(const ScratchDir &dir, const std::vector<std::string> &args, ToolOptions options = {})
{
	// Set unconditionally, so a stderr_file passed in by the caller is replaced.
	options.stderr_file = dir.path("stderr.txt");
	// Only an empty name is replaced, which lets StandardStreamsOnBothSides collect piped output
	// in a file of its own.
	if (options.stdout_file.empty())
		options.stdout_file = dir.path("stdout.txt");
	ToolRun run = run_tool(args, options);
	// Both files are read only after the run has finished, so each holds the whole of that stream.
	return {run.exited ? run.status : -1, read_file(options.stderr_file), read_file(options.stdout_file)};
}

std::string first_line(const std::string &text)
{
	// When text has no newline, find gives npos and substr(0, npos) returns all of text; for an
	// empty text the result is empty.
	return text.substr(0, text.find('\n'));
}

// Each row is a bad command line. Every row must give status 255, a first line of standard error
// that starts with the prefix naming the faulty option (or just the tool name when no option is to
// blame), and then exactly one more line pointing to --help.
TEST(OptionsForm, UsageErrorsNameTheOptionAndPointToHelp)
{
	ScratchDir dir;
	std::string in = dir.path("in.srt");
	write_file(in, "1\n" + kTiming + "\n");
	std::string out = dir.path("out.srt");
	struct Row {
		std::vector<std::string> args;
		std::string prefix; // of the first line
	};
	// Rows cover no job at all, values that do not parse, repeated options, a --map pair that
	// repeats an old or new stamp or runs backwards, --map mixed with --shift, unknown options,
	// conflicting output modes and wrong counts of file arguments.
	const Row rows[] = {
		{{in, out}, "srtretime: "},                                     // no job
		{{"--shift", "1:75", in, out}, "srtretime: --shift: "},
		{{"--shift", "1.2345", in, out}, "srtretime: --shift: "},
		{{"--shift=2", "--shift=3", in, out}, "srtretime: --shift: "},
		{{"--shift"}, "srtretime: --shift: "},                          // missing value
		{{"--from", "25", in, out}, "srtretime: --from: "},
		{{"--from", "x", "--to", "25", in, out}, "srtretime: --from: "},
		{{"--from", "25", "--to", "0", in, out}, "srtretime: --to: "},
		{{"--map", "1=2", in, out}, "srtretime: --map: "},
		{{"--map", "1=2", "--map", "1=3", in, out}, "srtretime: --map: "},     // OLD1 = OLD2
		{{"--map", "1=2", "--map", "3=2", in, out}, "srtretime: --map: "},     // NEW1 = NEW2
		{{"--map", "1=5", "--map", "3=2", in, out}, "srtretime: --map: "},     // backwards
		{{"--map", "1=2", "--map", "3=4", "--shift", "1", in, out}, "srtretime: --map: "},
		{{"--map", "-1=2", "--map", "3=4", in, out}, "srtretime: --map: "},    // no sign
		{{"--line-ends", "cr", "--shift", "1", in, out}, "srtretime: --line-ends: "},
		{{"--backup", ".bak", "--shift", "1", in, out}, "srtretime: --backup: "},
		{{"--in-place", "--output-dir", ".", "--shift", "1", in}, "srtretime: --in-place: "},
		{{"--frob", in, out}, "srtretime: --frob: "},
		{{"--verbose=yes", "--shift", "1", in, out}, "srtretime: --verbose: "},
		{{"-x", "--shift", "1", in, out}, "srtretime: -x: "},
		{{"--shift", "1", in}, "srtretime: "},                           // missing OUTPUT
		{{"--shift", "1", in, out, out}, "srtretime: "},
		{{"--shift", "1", "--in-place", "-"}, "srtretime: "},
		{{"--shift", "1", "--output-dir", ".", "-"}, "srtretime: "},
		{{"--shift", "1", "--in-place"}, "srtretime: "},
	};
	// in and out are shared by every row, so the check after the loop covers all of the rows at
	// once.
	for (const Row &row : rows) {
		Outcome outcome = run_in(dir, row.args);
		// The arguments, joined with spaces, go into each failure message so that a failing row
		// can be identified.
		std::string joined;
		for (const std::string &arg : row.args)
			joined += arg + " ";
		EXPECT_EQ(outcome.status, 255) << joined;
		// rfind(prefix, 0) returns 0 only when the line begins with prefix, which makes it a
		// starts-with test.
		EXPECT_EQ(first_line(outcome.error).rfind(row.prefix, 0), 0u) << joined << "\n" << outcome.error;
		// With no newline, find gives npos and adding 1 wraps to 0, so the whole error text is
		// compared with the --help line and the check fails.
		std::size_t second = outcome.error.find('\n') + 1;
		EXPECT_EQ(outcome.error.substr(second), "Try 'srtretime --help'.\n") << joined;
	}
	// out was never created by any row, and read_file is expected to give an empty string for it.
	EXPECT_EQ(read_file(out), "") << "no usage error writes anything";
	// A rate that reads as infinity is said to be too large.
	EXPECT_EQ(first_line(run_in(dir, {"--from", "1e999", "--to", "25", in, out}).error),
		  "srtretime: --from: not a frame rate: too large");
	// "0/0" is written as a ratio, and the message says the rate is not above zero.
	EXPECT_EQ(first_line(run_in(dir, {"--from", "25", "--to", "0/0", in, out}).error),
		  "srtretime: --to: not a frame rate above zero");
}

// Both help spellings exit with 0 and print a usage text on standard output with an Options
// section, while standard error stays empty. --version prints a line starting with the tool name.
TEST(OptionsForm, HelpVersionAndQuietRuns)
{
	ScratchDir dir;
	for (const char *help : {"--help", "-h"}) {
		Outcome outcome = run_in(dir, {help});
		EXPECT_EQ(outcome.status, 0);
		// rfind with position 0 is a starts-with test: the help text must begin with "Usage:
		// srtretime".
		EXPECT_EQ(outcome.output.rfind("Usage: srtretime", 0), 0u) << outcome.output;
		EXPECT_NE(outcome.output.find("\nOptions:\n"), std::string::npos) << outcome.output;
		EXPECT_EQ(outcome.error, "");
	}
	Outcome version = run_in(dir, {"--version"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.output.rfind("srtretime ", 0), 0u);

	// Nothing to report: nothing said.
	std::string in = dir.path("in.srt");
	// The input has CR LF line ends and no cue text. The expected output keeps every CR LF, and +1
	// moves 00:01:00,000 to 00:01:01,000 and 00:01:02,500 to 00:01:03,500.
	write_file(in, "1\r\n" + kTiming + "\r\n");
	Outcome quiet = run_in(dir, {"--shift", "+1", in, dir.path("out.srt")});
	EXPECT_EQ(quiet.status, 0);
	// A successful run with nothing to report writes nothing to standard error.
	EXPECT_EQ(quiet.error, "");
	EXPECT_EQ(read_file(dir.path("out.srt")), "1\r\n00:01:01,000 --> 00:01:03,500\r\n");
}

// Each row is retimed by +2 s, and everything but the stamps on a timing line must come out byte
// for byte as it went in. This includes line ends, a byte-order mark, control bytes, very long
// lines, stamps in other positions and text that is not SubRip.
TEST(OptionsForm, EveryByteOutsideTheStampsIsKept)
{
	const std::string t = "00:01:00,000 --> 00:01:02,500";
	const std::string s = "00:01:02,000 --> 00:01:04,500"; // +2
	// Among the rows: a stamp inside <i> tags is not at the line start and stays as written, while
	// the leading-spaces line moves. "other shapes" keeps one-digit hours and the fraction's
	// length (1.5 -> 3.5). 99:59:59 + 2 s becomes 100:00:01. The UTF-16LE text has no timing line
	// and passes through untouched.
	const std::vector<StreamRow> rows = {
		{"LF", "1\n" + t + "\nHi\n\n", "1\n" + s + "\nHi\n\n"},
		{"CR LF", "1\r\n" + t + "\r\nHi\r\n", "1\r\n" + s + "\r\nHi\r\n"},
		{"lone CR", "1\r" + t + "\rHi\r", "1\r" + s + "\rHi\r"},
		{"CR CR LF", "1\r\r\n" + t + "\r\r\n", "1\r\r\n" + s + "\r\r\n"},
		{"no last line end", "1\n" + t, "1\n" + s},
		{"UTF-8 mark", "\xEF\xBB\xBF" + t + "\n", "\xEF\xBB\xBF" + s + "\n"},
		{"0x1A and NUL are ordinary", "\x1A\n" + t + "\n" + std::string(1, '\0') + "\n" + t,
		 "\x1A\n" + s + "\n" + std::string(1, '\0') + "\n" + s},
		{"tags, positions, trailing spaces", "  " + t + "  X1:10 \n<i>" + t + "</i>\n",
		 "  " + s + "  X1:10 \n<i>" + t + "</i>\n"},
		{"cue numbers are never renumbered", "7\n" + t + "\n\n\n\n3\n", "7\n" + s + "\n\n\n\n3\n"},
		{"a long line is streamed", std::string(200000, 'x') + "\n" + t + "\n",
		 std::string(200000, 'x') + "\n" + s + "\n"},
		{"other shapes", "0:00:01.5 --> 123:00:00.25\n", "0:00:03.5 --> 123:00:02.25\n"},
		{"hours gain a digit", "a\n99:59:59,000 --> 99:59:59,000\nb\n", "a\n100:00:01,000 --> 100:00:01,000\nb\n"},
		{"no timing line", "just text\r\n", "just text\r\n"},
		{"UTF-16LE", std::string("\xFF\xFE", 2) + std::string("1\0\n\0", 4),
		 std::string("\xFF\xFE", 2) + std::string("1\0\n\0", 4)},
	};
	// All rows share in.srt and out.srt, and each row overwrites both before its check.
	ScratchDir dir;
	for (const StreamRow &row : rows) {
		write_file(dir.path("in.srt"), row.input);
		Outcome outcome = run_in(dir, {"--shift", "2", dir.path("in.srt"), dir.path("out.srt")});
		std::string got = read_file(dir.path("out.srt"));
		// A single check per row, so a failure prints the row name, the status, standard error,
		// and both byte strings passed through escaped.
		EXPECT_TRUE(outcome.status == 0 && got == row.expected)
			<< row.name << ": status " << outcome.status << " " << outcome.error << "\n  expected "
			<< escaped(row.expected) << "\n  got      " << escaped(got);
	}
}

// "text" in UTF-16LE after its mark.
std::string utf16le(const std::string &text)
{
	// The two-byte mark comes first. Each input byte is then followed by a zero byte, which makes
	// a UTF-16LE code unit only for ASCII input.
	std::string bytes = "\xFF\xFE";
	for (char c : text) {
		bytes += c;
		bytes += '\0';
	}
	return bytes;
}

// Wide text is retimed and converted to LF line ends in its own encoding, and a stray trailing
// byte after the wide text is kept. --line-ends=crlf turns CR CR LF, lone CR and LF into CR LF,
// and adds no end to a last line that lacks one.
TEST(OptionsForm, WideTextAndLineEnds)
{
	ScratchDir dir;
	write_file(dir.path("in.srt"), utf16le("1\r\n" + kTiming + "\n") + "\x01");
	// A shift of -1:00 is minus 60 s: 00:01:00,000 -> 00:00:00,000 and 00:01:02,500 ->
	// 00:00:02,500.
	Outcome outcome = run_in(dir, {"--line-ends", "lf", "--shift=-1:00", dir.path("in.srt"), dir.path("out.srt")});
	EXPECT_EQ(outcome.status, 0) << outcome.error;
	EXPECT_EQ(read_file(dir.path("out.srt")), utf16le("1\n00:00:00,000 --> 00:00:02,500\n") + "\x01");

	// Three different line ends come before kTiming, which has no line end of its own.
	write_file(dir.path("in.srt"), "a\r\r\nb\rc\n" + kTiming);
	outcome = run_in(dir, {"--line-ends=crlf", "--shift", "0", dir.path("in.srt"), dir.path("out.srt")});
	EXPECT_EQ(read_file(dir.path("out.srt")), "a\r\nb\r\nc\r\n" + kTiming);
}

// For each pair of rates, the options form must give the same bytes as the classic positional
// call, IN FROM TO OUT.
TEST(OptionsForm, FromToGivesTheClassicBytes)
{
	ScratchDir dir;
	// Below 80 hours, so that no new stamp passes 99 hours, where the
	// classic call leaves a line alone and the options form adds a digit.
	std::string text;
	// There are 500 cues with CR LF ends, and hours are taken modulo 80, so they stay between 0
	// and 79. For example, i = 1 gives "2", 01:07:13,997 --> 02:11:17,991.
	for (int i = 0; i < 500; i++) {
		char line[64];
		// The longest record, for cue 500, is about 41 bytes, which fits in the 64-byte buffer.
		std::snprintf(line, sizeof line, "%d\r\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\r\nx\r\n\r\n", i + 1,
			      i % 80, (i * 7) % 60, (i * 13) % 60, (i * 997) % 1000, (i + 1) % 80, (i * 11) % 60,
			      (i * 17) % 60, (i * 991) % 1000);
		text += line;
	}
	write_file(dir.path("in.srt"), text);
	// The rates are written in three forms: a decimal with '.', a ratio, and a decimal with ','.
	const char *pairs[][2] = {{"23.976", "25"}, {"24000/1001", "29,97"}, {"25", "23.976"}};
	for (const auto &pair : pairs) {
		// ASSERT is used because, if the classic call fails, classic.srt cannot be used as the
		// reference.
		ASSERT_EQ(run_in(dir, {dir.path("in.srt"), pair[0], pair[1], dir.path("classic.srt")}).status, 0);
		Outcome outcome = run_in(dir, {"--from", pair[0], "--to", pair[1], dir.path("in.srt"), dir.path("out.srt")});
		EXPECT_EQ(outcome.status, 0) << outcome.error;
		// EXPECT_TRUE on == prints only the pair when it fails, rather than both 500-cue files.
		EXPECT_TRUE(read_file(dir.path("out.srt")) == read_file(dir.path("classic.srt"))) << pair[0] << " " << pair[1];
	}
}

// With -3 s, the first cue (1 s to 2 s) would go below zero, so it is kept as written and
// reported. The second cue moves from 5 s and 6 s to 2 s and 3 s. The run still exits with 0.
TEST(OptionsForm, UnwritableStampsAreReportedAndKept)
{
	ScratchDir dir;
	write_file(dir.path("in.srt"), "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:05,000 --> 00:00:06,000\n");
	Outcome outcome = run_in(dir, {"--shift", "-3", dir.path("in.srt"), dir.path("out.srt")});
	EXPECT_EQ(outcome.status, 0);
	EXPECT_EQ(read_file(dir.path("out.srt")),
		  "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:02,000 --> 00:00:03,000\n");
	// The notice starts with the tool name and the input's path, then gives the count of timing
	// lines left unchanged.
	EXPECT_EQ(outcome.error.rfind("srtretime: " + dir.path("in.srt") + ": 1 timing line left unchanged", 0), 0u)
		<< outcome.error;
	// The notice names the input line of the kept stamp: its timing line is the second line of
	// in.srt.
	EXPECT_NE(outcome.error.find("line 2"), std::string::npos) << outcome.error;
	// Exactly one newline in standard error means the notice takes a single line.
	EXPECT_EQ(std::count(outcome.error.begin(), outcome.error.end(), '\n'), 1);
}

// With -n, nothing is written, yet a report line goes to standard error. For 25 -> 23.976 the
// factor is 25/23.976 ≈ 1.04271. For example, 01:52:12,000 = 6732 s becomes ≈7019.520 s =
// 01:56:59,520, which is 287.520 s later, shown as +4:47.520.
TEST(OptionsForm, VerboseAndDryRunReport)
{
	ScratchDir dir;
	std::string in = dir.path("in.srt");
	write_file(in, "1\n00:00:01,000 --> 00:00:02,000\n\n2\n01:52:10,100 --> 01:52:12,000\n");
	Outcome outcome = run_in(dir, {"-n", "--from", "25", "--to", "23.976", in, dir.path("out.srt")});
	EXPECT_EQ(outcome.status, 0);
	EXPECT_FALSE(file_exists(dir.path("out.srt"))) << "a dry run writes nothing";
	EXPECT_EQ(outcome.error, in + ": SubRip, 2 timing lines retimed, 0 left unchanged; 00:00:01,000 -> "
				      "00:00:01,043 ... 01:52:12,000 -> 01:56:59,520 (x1.04271, +4:47.520)\n");

	// The two --map points give a ratio of (6736.831 - 1.001)/(6730.100 - 1.000) ≈ 1.001001. This
	// is close to 24/23.976, which the -v report names as a pair of rates.
	outcome = run_in(dir, {"-v", "--map", "00:00:01,000=00:00:01,001", "--map", "01:52:10,100=01:52:16,831", in,
			       dir.path("out.srt")});
	EXPECT_NE(outcome.error.find("about 24 -> 23.976"), std::string::npos) << outcome.error;
	// Both points move by +2 s, so the ratio is 1 and the report calls the map an offset.
	outcome = run_in(dir, {"-v", "--map", "1=3", "--map", "100=102", in, dir.path("out.srt")});
	EXPECT_NE(outcome.error.find("an offset"), std::string::npos) << outcome.error;

	// A shift alone has no ratio to show.
	outcome = run_in(dir, {"-v", "--shift", "1", in, dir.path("out.srt")});
	// Only the shift is shown in parentheses, with no ratio.
	EXPECT_EQ(outcome.error, in + ": SubRip, 2 timing lines retimed, 0 left unchanged; 00:00:01,000 -> 00:00:02,000 ... "
				      "01:52:12,000 -> 01:52:13,000 (+0:01.000)\n");
}

TEST(OptionsForm, FilesWithNothingToRetimeAreNamed)
{
	// Said without -v; with -v or -n it is the report line.
	ScratchDir dir;
	std::string in = dir.path("in.srt");
	struct Row {
		const char *name;
		std::string text;
		std::string format;
	};
	// Text without cues, an empty file, unmarked UTF-16, a binary file, ASS with no [Events]
	// section and WebVTT with only a NOTE block all give the same message. The rows show that the
	// format named is ASS or WebVTT when their headers are there, and SubRip otherwise.
	const Row rows[] = {
		{"text", "no cues here\n", "SubRip"},
		{"empty", "", "SubRip"},
		{"UTF-16 without its mark", std::string("1\0\n\0" "0\0" "0\0" ":\0", 10), "SubRip"},
		{"a binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "SubRip"},
		{"ASS without [Events]", "[Script Info]\nTitle: x\n", "ASS"},
		{"WebVTT with no cue", "WEBVTT\n\nNOTE x\n", "WebVTT"},
	};
	for (const Row &row : rows) {
		write_file(in, row.text);
		// With no flag, with -v and with -n, the run must give status 0 and this single line.
		for (const std::vector<std::string> &flags : {std::vector<std::string>{}, {"-v"}, {"-n"}}) {
			std::vector<std::string> args = flags;
			// The job and the file arguments go after the flags, so args[0] in the failure message
			// is the flag, or "--shift" when there is none.
			args.insert(args.end(), {"--shift", "1", in, dir.path("out")});
			Outcome outcome = run_in(dir, args);
			EXPECT_EQ(outcome.status, 0) << row.name;
			EXPECT_EQ(outcome.error, "srtretime: " + in + ": no timing line found (" + row.format + ")\n")
				<< row.name << " " << args[0];
		}
	}
	// Look-alikes are said to be left unchanged, with why the first was.
	write_file(in, "1\n00:00:013,567 --> 00:00:015,567\nx\n\n2\n00:00:16,000 --> 00:00:17,000\ny\n");
	Outcome outcome = run_in(dir, {"--shift", "1", in, dir.path("out")});
	EXPECT_EQ(outcome.error, "srtretime: " + in + ": 1 timing line left unchanged, the first at line 2: not a SubRip "
							  "timing line, though it looks like one\n");
	// "0:00:04:56" is not an ASS stamp. With -v, the notice about unchanged lines comes first and
	// the report line follows.
	write_file(in, "[Script Info]\n[Events]\nFormat: Layer, Start, End, Text\nDialogue: 0,0:00:04:56,0:00:05.00,x\n");
	outcome = run_in(dir, {"-v", "--shift", "1", in, dir.path("out")});
	EXPECT_EQ(outcome.error, "srtretime: " + in + ": 1 timing line left unchanged, the first at line 4: an event "
							  "whose Start or End is not a stamp\n" +
					 in + ": ASS, 0 timing lines retimed, 1 left unchanged\n");
}

TEST(OptionsForm, ClassicRatesWithAnOptionAndNoArguments)
{
	ScratchDir dir;
	// The classic call with -v: its rates are to be options.
	Outcome outcome = run_in(dir, {"-v", "film.srt", "23.976", "25", "out.srt"});
	EXPECT_EQ(outcome.status, 255);
	EXPECT_EQ(outcome.error, "srtretime: nothing to do: for the classic call's rates write --from 23.976 --to 25\n"
				 "Try 'srtretime --help'.\n");
	// -n also counts as an option when it comes last, and "25fps" is accepted as a rate in the
	// suggested options.
	outcome = run_in(dir, {"film.srt", "24000/1001", "25fps", "out.srt", "-n"});
	EXPECT_EQ(first_line(outcome.error), "srtretime: nothing to do: for the classic call's rates write --from 24000/1001 "
					     "--to 25fps");
	// "x" does not parse as a rate, so only the general list of jobs is given.
	outcome = run_in(dir, {"-v", "film.srt", "x", "25", "out.srt"});
	EXPECT_EQ(first_line(outcome.error), "srtretime: nothing to do: give --from and --to, --shift, or --map twice");
	// No arguments: how to call it.
	outcome = run_in(dir, {});
	EXPECT_EQ(outcome.status, 255);
	Outcome help = run_in(dir, {"--help"});
	EXPECT_EQ(outcome.error, help.output.substr(0, help.output.find("Retime")) + "Try 'srtretime --help'.\n");
	EXPECT_EQ(std::count(outcome.error.begin(), outcome.error.end(), '\n'), 5) << outcome.error;
	EXPECT_EQ(outcome.output, "");
}

#if !defined(_WIN32) // (such names cannot be given there)
// A missing input exits with 254. Its name is written shell-style: printable runs go in single
// quotes, each control byte becomes $'\n', $'\t', $'\r' or octal such as $'\001', and a quote
// becomes '\''. UTF-8 bytes stay inside the quotes. A name with no control byte is written exactly
// as given.
TEST(OptionsForm, NamesWithControlCharactersAreQuoted)
{
	ScratchDir dir;
	struct Row {
		std::string name;
		std::string written;
	};
	const Row rows[] = {
		{"a\nb.srt", "'a'$'\\n''b.srt'"},
		{"tab\there\r", "'tab'$'\\t''here'$'\\r'"},
		{"\x01x\x7f", "$'\\001''x'$'\\177'"},
		{"it's\x1b", "'it'\\''s'$'\\033'"},
		{"caf\xc3\xa9\n", "'caf\xc3\xa9'$'\\n'"},
		{"it's caf\xc3\xa9.srt", "it's caf\xc3\xa9.srt"}, // no control character: as it is
	};
	for (const Row &row : rows) {
		Outcome outcome = run_in(dir, {"--shift", "1", row.name, dir.path("out.srt")});
		EXPECT_EQ(outcome.status, 254);
		EXPECT_EQ(outcome.error.rfind("srtretime: " + row.written + ": ", 0), 0u) << outcome.error;
		// The error for each name fits on one line, so no raw newline from the name reaches
		// standard error.
		EXPECT_EQ(std::count(outcome.error.begin(), outcome.error.end(), '\n'), 1) << outcome.error;
	}
}
#endif

// "-" as input reads standard input and "-" as output writes standard output. Setting stdout_file
// keeps run_in from replacing it, so piped.srt collects the result: -60 s takes 00:01:00,000 to
// 00:00:00,000.
TEST(OptionsForm, StandardStreamsOnBothSides)
{
	ScratchDir dir;
	write_file(dir.path("in.srt"), "1\n" + kTiming + "\n");
	ToolOptions options;
	options.stdin_file = dir.path("in.srt");
	options.stdout_file = dir.path("piped.srt");
	Outcome outcome = run_in(dir, {"--shift", "-60", "-", "-"}, options);
	EXPECT_EQ(outcome.status, 0) << outcome.error;
	EXPECT_EQ(read_file(dir.path("piped.srt")), "1\n00:00:00,000 --> 00:00:02,500\n");
}

TEST(OptionsForm, OutputFolderAndMixedFailures)
{
	ScratchDir dir;
	// Running --help gives stdout.txt, an existing file to use as input before any subtitle has
	// been written.
	run_in(dir, {"--help"}); // an input to hand: its standard output
	std::string a = dir.path("a");
	std::string b = dir.path("b");
	std::string outdir = dir.path("out");
	// The folder must exist.
	EXPECT_EQ(run_in(dir, {"--shift", "1", "--output-dir", outdir, dir.path("stdout.txt")}).status, 253);
	std::filesystem::create_directories(a);
	std::filesystem::create_directories(b);
	std::filesystem::create_directories(outdir);
	write_file(a + "/ep1.srt", "1\n" + kTiming + "\n");
	write_file(a + "/ep2.srt", "2\n" + kTiming + "\n");
	write_file(b + "/ep1.srt", "3\n" + kTiming + "\n");
	// a/ep1.srt and b/ep1.srt would both be written as out/ep1.srt. The first one is written, and
	// the second is refused with an error naming out/ep1.srt. missing.srt fails, and ep2.srt is
	// still written after both failures.
	Outcome outcome = run_in(dir, {"--shift", "1", "--output-dir", outdir, a + "/ep1.srt", a + "/missing.srt",
				       b + "/ep1.srt", a + "/ep2.srt"});
	EXPECT_EQ(outcome.status, 254) << outcome.error; // 254 (missing) beats 253 (a name written twice)
	// out/ep1.srt holds cue "1", from a/ep1.srt, so the first input to claim a name keeps it.
	EXPECT_EQ(read_file(outdir + "/ep1.srt"), "1\n00:01:01,000 --> 00:01:03,500\n");
	EXPECT_EQ(read_file(outdir + "/ep2.srt"), "2\n00:01:01,000 --> 00:01:03,500\n");
	EXPECT_NE(outcome.error.find("srtretime: " + a + "/missing.srt: "), std::string::npos) << outcome.error;
	EXPECT_NE(outcome.error.find("srtretime: " + outdir + "/ep1.srt: "), std::string::npos) << outcome.error;

	// A result that would overwrite an input, even a later one.
	outcome = run_in(dir, {"--shift", "1", "--output-dir", b, a + "/ep1.srt", b + "/ep1.srt"});
	EXPECT_EQ(outcome.status, 253) << outcome.error;
	EXPECT_EQ(read_file(b + "/ep1.srt"), "3\n" + kTiming + "\n");
}

// A WebVTT file with a header, NOTE, STYLE and REGION blocks, cue
// identifiers, settings, timestamp tags, hours present, absent and
// gained; and a header that runs straight into a cue.
const std::string kWebVtt = "WEBVTT - a film\n"
			    "X-TIMESTAMP-MAP=LOCAL:00:00:00.000,MPEGTS:900000\n"
			    "\n"
			    "NOTE 00:00:01.000 is not a cue\n"
			    "\n"
			    "STYLE\n"
			    "::cue { color: yellow }\n"
			    "\n"
			    "REGION\n"
			    "id:fred width:40%\n"
			    "\n"
			    "intro\n"
			    "00:01.000 --> 00:02.500 align:start region:fred\n"
			    "Hello <00:01.500>there <c.x>you</c>\n"
			    "\n"
			    "59:59.500 --> 01:00:00.000\n"
			    "Late <59:59.900>tag\n"
			    "\n"
			    "2\n"
			    "00:00:10.000 --> 00:00:12.000\n"
			    "<00:00:11.000>Karaoke\n";

// +0.5 s: stamps without hours gain hours once they pass an hour, inline timestamp tags move with
// their cues, and the header, NOTE, STYLE and REGION blocks are copied unchanged.
TEST(Formats, WebVttKeepsItsBlocksAndMovesItsCues)
{
	ScratchDir dir;
	write_file(dir.path("in.vtt"), kWebVtt);
	// +0.5 s: hours are gained by stamps without them, tags move with
	// their cues, the header, NOTE, STYLE and REGION blocks stay.
	std::string shifted = kWebVtt;
	// Each from string must occur in kWebVtt: find would otherwise give npos and replace would
	// throw std::out_of_range. Only the first occurrence is replaced. For example, 59:59.500 + 0.5
	// s = 01:00:00.000.
	for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
		     {"00:01.000 --> 00:02.500 align", "00:01.500 --> 00:03.000 align"},
		     {"<00:01.500>", "<00:02.000>"},
		     {"59:59.500 --> 01:00:00.000", "01:00:00.000 --> 01:00:00.500"},
		     {"<59:59.900>", "<01:00:00.400>"},
		     {"00:00:10.000 --> 00:00:12.000", "00:00:10.500 --> 00:00:12.500"},
		     {"<00:00:11.000>", "<00:00:11.500>"}})
		shifted.replace(shifted.find(from), from.size(), to);
	Outcome outcome = run_in(dir, {"-v", "--shift", "0.5", dir.path("in.vtt"), dir.path("out.vtt")});
	EXPECT_EQ(outcome.status, 0) << outcome.error;
	EXPECT_EQ(read_file(dir.path("out.vtt")), shifted);
	// Three cues are retimed: "intro", the cue that crosses the hour, and cue "2". The NOTE stamp
	// is not counted.
	EXPECT_NE(outcome.error.find(": WebVTT, 3 timing lines retimed"), std::string::npos) << outcome.error;

	// A cue left unchanged keeps its tags; a header that runs into a cue.
	write_file(dir.path("in.vtt"), "WEBVTT\n00:00.500 --> 00:02.000\n<00:01.000>a\n\n00:03.000 --> 00:04.000\n<00:03.500>b\n");
	// With -1 s, the first cue would start at -0.5 s, so it stays as written together with its
	// <00:01.000> tag. The second cue moves from 3 s and 4 s to 2 s and 3 s, and its tag moves
	// from 3.5 s to 2.5 s.
	outcome = run_in(dir, {"--shift", "-1", dir.path("in.vtt"), dir.path("out.vtt")});
	EXPECT_EQ(read_file(dir.path("out.vtt")),
		  "WEBVTT\n00:00.500 --> 00:02.000\n<00:01.000>a\n\n00:02.000 --> 00:03.000\n<00:02.500>b\n");

	// The rates give the classic call's stamps, with '.'.
	write_file(dir.path("in.vtt"), "WEBVTT\n\n00:01:00.000 --> 00:01:02.500\n");
	outcome = run_in(dir, {"--from", "23.976", "--to", "25", dir.path("in.vtt"), dir.path("out.vtt")});
	// 60 s × 23.976/25 = 57.5424 s -> 00:00:57.542, and 62.5 s × 23.976/25 = 59.94 s ->
	// 00:00:59.940.
	EXPECT_EQ(read_file(dir.path("out.vtt")), "WEBVTT\n\n00:00:57.542 --> 00:00:59.940\n");
}

// An ASS file: a reordered Format line (End before Start), blanks around
// fields, a Comment line, an event before its section's Format line, 1-
// and 3-digit fractions, karaoke and \t, \move and \fad tags.
const std::string kAss = "[Script Info]\r\n"
			 "Title: test\r\n"
			 "ScriptType: v4.00+\r\n"
			 "Timer: 100.0000\r\n"
			 "\r\n"
			 "[V4+ Styles]\r\n"
			 "Format: Name, Fontname, Fontsize\r\n"
			 "Style: Default,Arial,20\r\n"
			 "\r\n"
			 "[Events]\r\n"
			 "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,too early\r\n"
			 "Format: Layer, End, Start, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
			 "Dialogue: 0, 0:00:12.00 ,0:00:10.00,Default,,0,0,0,,{\\k33}Ka{\\kf33}ra{\\ko34}o, {\\K10.5}ke\r\n"
			 "Comment: 0,0:01:00.5,0:00:59.000,Default,,0,0,0,,{\\t(0,1000,\\fs20)\\move(1,2,3,4,500,1500)\\fad(250,250)}x\r\n";

// The Format line puts End before Start, so the second field is End and the third is Start. The
// Dialogue line before Format cannot be read and is kept. The expected output keeps {\K10.5},
// which lies outside the replaced text.
TEST(Formats, AssStartAndEndAndTheirTags)
{
	ScratchDir dir;
	write_file(dir.path("in.ass"), kAss);
	// --from 25 --to 23.976: stamps as the classic arithmetic gives them
	// (10 s -> 10.427 s -> 0:00:10.43; 60.5 s -> 63.084 s -> 0:01:03.1), tag times × 25/23.976 rounded
	// (karaoke by its running sums: 33, 66, 100 -> 34, 69, 104).
	std::string expected = kAss;
	for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
		     {"0, 0:00:12.00 ,0:00:10.00", "0, 0:00:12.51 ,0:00:10.43"},
		     {"{\\k33}Ka{\\kf33}ra{\\ko34}o", "{\\k34}Ka{\\kf35}ra{\\ko35}o"},
		     {"0,0:01:00.5,0:00:59.000", "0,0:01:03.1,0:01:01.520"}, // 63.084, 61.5199
		     {"\\t(0,1000,", "\\t(0,1043,"},
		     {"\\move(1,2,3,4,500,1500)", "\\move(1,2,3,4,521,1564)"},
		     {"\\fad(250,250)", "\\fad(261,261)"}})
		expected.replace(expected.find(from), from.size(), to);
	// -v adds the report line after the notice, so both are checked with find.
	Outcome outcome = run_in(dir, {"-v", "--from", "25", "--to", "23.976", dir.path("in.ass"), dir.path("out.ass")});
	EXPECT_EQ(outcome.status, 0) << outcome.error;
	EXPECT_EQ(read_file(dir.path("out.ass")), expected);
	// The unchanged event is the eleventh line of kAss, the "too early" Dialogue line.
	EXPECT_NE(outcome.error.find("1 timing line left unchanged, the first at line 11"), std::string::npos)
		<< outcome.error;
	EXPECT_NE(outcome.error.find(": ASS, 2 timing lines retimed, 1 left unchanged"), std::string::npos)
		<< outcome.error;

	// A shift moves the stamps and leaves the tags.
	outcome = run_in(dir, {"--shift", "+1.25", dir.path("in.ass"), dir.path("out.ass")});
	expected = kAss;
	for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
		     {"0, 0:00:12.00 ,0:00:10.00", "0, 0:00:13.25 ,0:00:11.25"},
		     {"0,0:01:00.5,0:00:59.000", "0,0:01:01.8,0:01:00.250"}})
		expected.replace(expected.find(from), from.size(), to);
	EXPECT_EQ(read_file(dir.path("out.ass")), expected);
}

// The first field in Format is Marked, and the event's "Marked=0" value stays as written. -0.5 s
// moves 1.00 -> 0.50 and 2.00 -> 1.50, and the report names the format SSA.
TEST(Formats, SsaIsNamedByItsMarkedField)
{
	ScratchDir dir;
	write_file(dir.path("in.ssa"), "[Script Info]\nScriptType: v4.00\n\n[V4 Styles]\nFormat: Name\n\n[Events]\n"
				       "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
				       "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,NTP,0000,0000,0000,!Effect,Hi\n");
	Outcome outcome = run_in(dir, {"-v", "--shift", "-0.5", dir.path("in.ssa"), dir.path("out.ssa")});
	// Only the last Dialogue line is compared, taken from the last "Dialogue" in the output to its
	// end.
	EXPECT_EQ(read_file(dir.path("out.ssa")).substr(read_file(dir.path("out.ssa")).rfind("Dialogue")),
		  "Dialogue: Marked=0,0:00:00.50,0:00:01.50,Default,NTP,0000,0000,0000,!Effect,Hi\n");
	EXPECT_NE(outcome.error.find(": SSA, 1 timing line retimed"), std::string::npos) << outcome.error;
}

TEST(Formats, SbvAndTheFormatOption)
{
	ScratchDir dir;
	// One-digit hours, CR LF ends and two trailing spaces after the second timing line must all
	// survive the retiming.
	const std::string sbv = "0:00:01.000,0:00:02.000\r\nHi\r\n\r\n0:59:59.500,1:00:00.000  \r\nBye\r\n";
	write_file(dir.path("in.sbv"), sbv);
	// The map through (1 s, 2 s) and (3601 s, 3603 s): t' = 2 + (t - 1) × 3601/3600.
	Outcome outcome = run_in(dir, {"-v", "--map", "0:00:01.000=0:00:02.000", "--map", "1:00:01=1:00:03",
				       dir.path("in.sbv"), dir.path("out.sbv")});
	EXPECT_EQ(outcome.status, 0) << outcome.error;
	// 2 s -> 2 + 3601/3600 = 3.000277… -> 3.000; 3599.5 -> 2 + 3598.5 × 3601/3600
	// = 3601.499583… -> 3601.500; 3600 -> 2 + 3599 × 3601/3600 = 3601.999722… -> 3602.000.
	EXPECT_EQ(read_file(dir.path("out.sbv")),
		  "0:00:02.000,0:00:03.000\r\nHi\r\n\r\n1:00:01.500,1:00:02.000  \r\nBye\r\n");
	EXPECT_NE(outcome.error.find(": SBV, 2 timing lines retimed"), std::string::npos) << outcome.error;

	// The rates give the classic call's stamps (kTiming -> kRetimed).
	write_file(dir.path("in.sbv"), "00:01:00.000,00:01:02.500\n");
	outcome = run_in(dir, {"--from", "23.976", "--to", "25", dir.path("in.sbv"), dir.path("out.sbv")});
	// The stamps are the same as for WebVTT, written in SBV's comma-separated form.
	EXPECT_EQ(read_file(dir.path("out.sbv")), "00:00:57.542,00:00:59.940\n");

	// --format overrides what the content says; a wrong name is refused.
	write_file(dir.path("in.txt"), "00:00:01,000 --> 00:00:02,000\n");
	// The content is a SubRip timing line, but with --format sbv it is read as SBV, so no stamp
	// moves and the output equals the input.
	outcome = run_in(dir, {"--format", "sbv", "--shift", "1", dir.path("in.txt"), dir.path("out.txt")});
	EXPECT_EQ(read_file(dir.path("out.txt")), "00:00:01,000 --> 00:00:02,000\n");
	outcome = run_in(dir, {"--format=xml", "--shift", "1", dir.path("in.txt"), dir.path("out.txt")});
	// An unknown format name is a usage error, and its first line names --format.
	EXPECT_EQ(outcome.status, 255);
	EXPECT_EQ(first_line(outcome.error).rfind("srtretime: --format: ", 0), 0u) << outcome.error;
}

} // namespace
