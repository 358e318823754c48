// The executable end to end, what Windows adds: the read-only attribute, names that differ only in case, UTF-16 names, redirected handles and pipes, replacing in place.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_rows.h"

namespace {

// With the read-only attribute set the run must be refused with 253 and leave the file untouched;
// once the attribute is cleared, the same call replaces it.
TEST(WindowsFiles, ReadOnlyAttributeIsRefused)
{
	ScratchDir dir;
	write_file(dir.path("in"), "a\n");
	write_file(dir.path("ro"), "read-only content");
	namespace fs = std::filesystem;
	// On Windows, std::filesystem maps removing every write bit to setting the read-only
	// attribute, which is what this test needs in place.
	fs::permissions(dir.path("ro"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
			fs::perm_options::remove);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("ro")}).status, 253);
	EXPECT_EQ(read_file(dir.path("ro")), "read-only content");
	// Adding owner_write back clears the attribute, so the second run may write the file.
	fs::permissions(dir.path("ro"), fs::perms::owner_write, fs::perm_options::add);
	EXPECT_EQ(run_tool({dir.path("in"), "25", "24", dir.path("ro")}).status, 0);
	// The input "a\n" holds no timing line, so only the line end changes: the tool writes CRLF.
	EXPECT_EQ(read_file(dir.path("ro")), "a\r\n");
}

// Each way of naming the input as the output must be refused with 253 and leave the input's bytes
// as they were.
TEST(WindowsFiles, TheInputUnderAnyNameIsRefused)
{
	ScratchDir dir;
	const std::string in = dir.path("in.srt");
	const std::string content = "1\n" + kTiming + "\n";
	write_file(in, content);
	// A hard link is a second name for the same file, so the check cannot rest on comparing the
	// text of the two names.
	std::filesystem::create_hard_link(in, dir.path("hard.srt"));
	// The names, in order, are: the input itself, its hard link, its name in capitals, a path
	// through "." and a path joined with a backslash.
	for (const std::string &out : {in, dir.path("hard.srt"), dir.path("IN.SRT"), dir.root + "/./in.srt",
				       dir.root + "\\in.srt"}) {
		EXPECT_EQ(run_tool({in, "23.976", "25", out}).status, 253) << out;
		EXPECT_EQ(read_file(in), content) << out;
	}
}

// Names outside ASCII must round-trip from the command line to the opened file and back, for both
// the input and the output.
TEST(WindowsFiles, AnyCharactersInNames)
{
	ScratchDir dir;
	// Latin, Greek, CJK, and a character outside the 16-bit plane, which
	// UTF-16 writes as a surrogate pair.
	const std::string in = dir.path("\xC3\xA9t\xC3\xA9 \xCE\xB1 \xE5\xAD\x97.srt");
	// This name holds a four-byte UTF-8 character.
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

	// stdout_file stands in for a shell's "> f". The tool is given "/dev/stdout" as a name and
	// must write into the handle it inherits.
	ToolOptions to_file; // > f
	to_file.stdout_file = f;
	EXPECT_EQ(run_tool({in, "23.976", "25", "/dev/stdout"}, to_file).status, 0);
	EXPECT_EQ(read_file(f), converted);

	// The appending run must keep "precious\n" and add the result after it. This shows the tool
	// writes where the handle stands rather than truncating.
	write_file(f, "precious\n");
	ToolOptions appending = to_file; // >> f
	appending.stdout_append = true;
	EXPECT_EQ(run_tool({in, "23.976", "25", "/dev/stdout"}, appending).status, 0);
	EXPECT_EQ(read_file(f), "precious\n" + converted);

	ToolOptions from_file; // < in.srt
	from_file.stdin_file = in;
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", f}, from_file).status, 0);
	EXPECT_EQ(read_file(f), converted);

	// A pipe cannot be seeked or reopened, so the input must be taken from the handle as a stream.
	ToolOptions piped; // a pipe
	piped.use_stdin_pipe = true;
	piped.stdin_bytes = content;
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", f}, piped).status, 0);
	EXPECT_EQ(read_file(f), converted);

	// The same file by name and by a redirect: refused, never read while
	// it is appended to or emptied.
	write_file(f, content);
	appending.stdout_file = f;
	// f is both the named input and the target of the append redirect. The run must refuse with
	// 253 before anything is added to f.
	EXPECT_EQ(run_tool({f, "23.976", "25", "/dev/stdout"}, appending).status, 253);
	EXPECT_EQ(read_file(f), content);
	ToolOptions from_f;
	from_f.stdin_file = f;
	// The input comes through stdin from f while f is also the named output. Refusing keeps f from
	// being emptied before it is read.
	EXPECT_EQ(run_tool({"/dev/stdin", "23.976", "25", f}, from_f).status, 253);
	EXPECT_EQ(read_file(f), content);
}

// The pipe's reader is closed before the tool writes. The tool must report this as a failed write,
// status 252, rather than as success.
TEST(WindowsFiles, AReaderThatWentAwayIsAFailedWrite)
{
	ScratchDir dir;
	// The 100001-byte input gives the tool output to push into the dead pipe.
	write_file(dir.path("big"), std::string(100000, 'x') + "\n");
	ToolOptions closed;
	closed.stdout_to_closed_pipe = true;
	EXPECT_EQ(run_tool({dir.path("big"), "25", "24", "/dev/stdout"}, closed).status, 252);
}

// The cues the rows write, and what they become shifted by a second.
const std::string kA = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n";
// kA shifted by one second, as "--shift 1" writes it.
const std::string kA1 = "1\r\n00:00:02,000 --> 00:00:03,000\r\nHi\r\n";
// This second cue lets rows tell an unconverted file apart from one converted from kA.
const std::string kB = "1\r\n00:00:05,000 --> 00:00:06,000\r\nB\r\n";

namespace fs = std::filesystem;

// One line for each entry below `root`, sorted: "name BYTES" for a file
// (A, A+1, B or the bytes in quotes), " ro" after its name when it has
// the read-only attribute; "name/" for a folder.
std::string listing(const std::string &root)
{
	std::vector<std::string> lines;
	// u8path reads root as UTF-8, so names such as the 244-character one are listed as written.
	for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(root))) {
		// generic_string gives forward slashes, so a nested file lists as "out/a.srt" to match the
		// rows' expectations.
		std::string name = fs::relative(entry.path(), fs::u8path(root)).generic_string();
		if (entry.is_directory()) {
			lines.push_back(name + "/");
			continue;
		}
		std::string bytes = read_file(entry.path().generic_string());
		// For example, a file holding exactly kA1 lists as "A+1". Any other content is shown
		// quoted, byte for byte.
		std::string shown = bytes == kA ? "A" : bytes == kA1 ? "A+1" : bytes == kB ? "B" : "\"" + bytes + "\"";
		// A missing owner_write bit is how std::filesystem reports the read-only attribute.
		bool read_only = (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none;
		lines.push_back(name + (read_only ? " ro " : " ") + shown);
	}
	// Sorting makes the listing independent of the iterator's order. "out/" sorts before
	// "out/a.srt".
	std::sort(lines.begin(), lines.end());
	std::string text;
	for (const std::string &line : lines)
		text += line + "\n";
	return text;
}

// In a row, W stands for the scratch folder.
std::string in_dir(std::string text, const ScratchDir &dir)
{
	for (std::size_t at = text.find("W"); at != std::string::npos; at = text.find("W", at)) {
		if (at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '\\'))
			text.replace(at, 1, dir.root), at += dir.root.size();
		else
			at++;
	}
	return text;
}

// One row: the files to create, which of them get the read-only attribute, the arguments, then the
// expected status, first error line and listing. W in args and error stands for the scratch
// folder.
struct Replacing {
	const char *name;
	std::vector<std::pair<std::string, std::string>> files; // before: name, bytes
	std::vector<std::string> read_only;                     // the files with the attribute
	std::vector<std::string> args;
	int status;
	std::string error; // the first line on standard error
	std::string after;
	// Passed as ToolOptions::unquoted. Only the wildcard row sets it.
	bool unquoted = false;
};

// A file name of 244 'n' characters. Its backup adds ".orig" on top of that length.
const std::string k244(244, 'n');

// Status 0 rows expect the listing after a successful run. The 253 and 255 rows expect every file
// left as it was.
const Replacing kReplacing[] = {
	{"wildcards are expanded", {{"a.srt", kA}, {"b.srt", kA}, {"c.txt", "x"}}, {}, {"--shift", "1", "--in-place", "W/*.srt"},
	 0, "", "a.srt A+1\nb.srt A+1\nc.txt \"x\"\n", true},
	{"a read-only input is replaced and keeps its attribute", {{"a.srt", kA}}, {"a.srt"},
	 {"--shift", "1", "--in-place", "W/a.srt"}, 0, "", "a.srt ro A+1\n"},
	{"the backup is the file read; a read-only backup is replaced", {{"a.srt", kA}, {"a.srt.orig", "old"}}, {"a.srt.orig"},
	 {"--shift", "1", "--in-place", "--backup", ".orig", "W/a.srt"}, 0, "", "a.srt A+1\na.srt.orig A\n"},
	{"a backup name that is another input", {{"a", "A"}, {"a.srt", kB}}, {},
	 {"--shift", "1", "--in-place", "--backup", ".srt", "W/a", "W/a.srt"}, 255,
	 "srtretime: W/a: its backup name W/a.srt is also an input", "a \"A\"\na.srt B\n"},
	{"a backup name that is an input to come, in another case", {{"a", "A"}}, {},
	 {"--shift", "1", "--in-place", "--backup", ".srt", "W/a", "W/A.SRT"}, 255,
	 "srtretime: W/a: its backup name W/a.srt is also an input", "a \"A\"\n"},
	{"a backup suffix with a backslash", {{"a.srt", kA}}, {}, {"--shift", "1", "--in-place", "--backup", "x\\y", "W/a.srt"},
	 255, "srtretime: --backup: the suffix holds a '\\' or ':': a backup lies beside its file", "a.srt A\n"},
	{"a 244-character name", {{k244, kA}}, {}, {"--shift", "1", "--in-place", "--backup", ".orig", "W/" + k244}, 0, "",
	 k244 + " A+1\n" + k244 + ".orig A\n"},
	{"dry run: the output is the input in another case", {{"a.srt", kA}}, {}, {"-n", "--shift", "1", "W/a.srt", "W/A.SRT"},
	 253, "srtretime: W/A.SRT: cannot be written (no access, read-only, or the input itself) (dry run: nothing written)",
	 "a.srt A\n"},
	{"an output folder ending in a backslash", {{"a.srt", kA}, {"out/a.srt", kB}}, {"out/a.srt"},
	 {"--shift", "1", "--output-dir", "W\\out\\", "W/a.srt"}, 253,
	 "srtretime: W\\out\\a.srt: cannot be written (a folder, no access, or read-only)", "a.srt A\nout/\nout/a.srt ro B\n"},
	{"an output folder's result replaces the file there", {{"a.srt", kA}, {"out/a.srt", kB}}, {},
	 {"--shift", "1", "--output-dir", "W\\out", "W/a.srt"}, 0, "", "a.srt A\nout/\nout/a.srt A+1\n"},
};

TEST(WindowsFiles, ReplacingLeavesEveryFileAsStated)
{
	for (const Replacing &row : kReplacing) {
		SCOPED_TRACE(row.name);
		// Each row gets its own folder, so the files of one row never reach another.
		ScratchDir dir;
		for (const auto &[name, bytes] : row.files) {
			// This creates "out" for rows whose files sit in a subfolder.
			fs::create_directories(fs::u8path(dir.path(name)).parent_path());
			write_file(dir.path(name), bytes);
		}
		for (const std::string &name : row.read_only)
			fs::permissions(fs::u8path(dir.path(name)), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
					fs::perm_options::remove);
		std::vector<std::string> args;
		for (const std::string &arg : row.args)
			args.push_back(in_dir(arg, dir));
		// Standard error goes to a separate folder, so the err file does not show up in the row's
		// listing.
		ScratchDir errors;
		ToolOptions options;
		options.unquoted = row.unquoted;
		options.stderr_file = errors.path("err");
		ToolRun run = run_tool(args, options);
		std::string error = read_file(errors.path("err"));
		EXPECT_EQ(run.status, row.status) << error;
		// Only the first line of standard error is compared, with W expanded to the folder in the
		// same way as the arguments.
		EXPECT_EQ(error.substr(0, error.find('\n')), in_dir(row.error, dir));
		EXPECT_EQ(listing(dir.root), row.after);
		// Write permission is restored on every entry, so no read-only file is left behind when
		// dir goes out of scope.
		for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(dir.root)))
			fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
	}
}

} // namespace
