// The executable end to end, what Windows adds: the read-only attribute, names that differ only in case, UTF-16 names, redirected handles and pipes.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tool_rows.h"

namespace {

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

} // namespace
