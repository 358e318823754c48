// The executable end to end, what POSIX systems add: modes and the umask, links, held descriptors, pipes, devices and signals.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_rows.h"

namespace {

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
		ASSERT_EQ(f, "precious\n" + repeat(a, static_cast<std::size_t>(appended))) << "run " << i;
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
	write_file(dir.path("in"), repeat("1\n" + kTiming + "\n", 100000));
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

} // namespace

namespace {

// The names in a folder, for checking that nothing stray is left (but
// the script that starts the tool under an emulator).
std::vector<std::string> names_in(const std::string &folder)
{
	std::vector<std::string> names;
	for (const auto &entry : std::filesystem::directory_iterator(folder)) {
		if (entry.path().filename() != ".srtretime-launcher")
			names.push_back(entry.path().filename().string());
	}
	std::sort(names.begin(), names.end());
	return names;
}

const std::string kShifted = "00:01:01,000 --> 00:01:03,500";

TEST(InPlace, ReplacesSafelyKeepingModeLinksAndOtherNames)
{
	ScratchDir dir;
	std::string cue = "1\r\n" + kTiming + "\r\n";
	std::string done = "1\r\n" + kShifted + "\r\n";
	write_file(dir.path("plain.srt"), cue);
	write_file(dir.path("readonly.srt"), cue);
	chmod(dir.path("readonly.srt").c_str(), 0444);
	write_file(dir.path("target.srt"), cue);
	ASSERT_EQ(symlink("target.srt", dir.path("link.srt").c_str()), 0);
	write_file(dir.path("hard.srt"), cue);
	ASSERT_EQ(link(dir.path("hard.srt").c_str(), dir.path("other-name.srt").c_str()), 0);

	ToolOptions options;
	options.stderr_file = dir.path("stderr.txt");
	ToolRun run = run_tool({"--shift", "1", "--in-place", dir.path("plain.srt"), dir.path("readonly.srt"),
				dir.path("link.srt"), dir.path("hard.srt")},
			       options);
	EXPECT_EQ(run.status, 0) << read_file(dir.path("stderr.txt"));
	for (const char *name : {"plain.srt", "readonly.srt", "target.srt", "hard.srt"})
		EXPECT_EQ(read_file(dir.path(name)), done) << name;
	struct stat status;
	ASSERT_EQ(stat(dir.path("readonly.srt").c_str(), &status), 0);
	EXPECT_EQ(status.st_mode & 07777, 0444u);
	ASSERT_EQ(lstat(dir.path("link.srt").c_str(), &status), 0);
	EXPECT_TRUE(S_ISLNK(status.st_mode)) << "a link stays a link";
	EXPECT_EQ(read_file(dir.path("other-name.srt")), cue) << "another name keeps the old content";
	EXPECT_EQ(names_in(dir.root), (std::vector<std::string>{"hard.srt", "link.srt", "other-name.srt", "plain.srt",
								  "readonly.srt", "stderr.txt", "target.srt"}));

	// A backup of each original; an existing backup is replaced.
	write_file(dir.path("plain.srt.bak"), "old backup");
	run = run_tool({"--shift=-1", "--in-place", "--backup", ".bak", dir.path("plain.srt")}, options);
	EXPECT_EQ(run.status, 0) << read_file(dir.path("stderr.txt"));
	EXPECT_EQ(read_file(dir.path("plain.srt")), cue);
	EXPECT_EQ(read_file(dir.path("plain.srt.bak")), done);
}

TEST(InPlace, FailuresLeaveTheInputAndNoStrayFile)
{
	ScratchDir dir;
	std::string big = repeat("1\n" + kTiming + "\n", 100000);
	write_file(dir.path("big.srt"), big);
	// A write that fails (past the file-size limit, in 512-byte blocks).
	EXPECT_EQ(run_shell(dir.root, "ulimit -f 64 && \"$T\" --shift 1 --in-place big.srt 2>err"), 252);
	EXPECT_EQ(read_file(dir.path("big.srt")), big);
	EXPECT_EQ(read_file(dir.path("err")).rfind("srtretime: big.srt: ", 0), 0u) << read_file(dir.path("err"));
	EXPECT_EQ(names_in(dir.root), (std::vector<std::string>{"big.srt", "err"}));

	// A folder where no new file can be created (root may write anyway).
	std::filesystem::create_directories(dir.path("locked"));
	write_file(dir.path("locked/a.srt"), "1\n" + kTiming + "\n");
	chmod(dir.path("locked").c_str(), 0555);
	int status = run_shell(dir.root, "\"$T\" --shift 1 --in-place locked/a.srt 2>err");
	chmod(dir.path("locked").c_str(), 0755);
	if (geteuid() != 0) {
		EXPECT_EQ(status, 253);
		EXPECT_EQ(read_file(dir.path("locked/a.srt")), "1\n" + kTiming + "\n");
	}
	EXPECT_EQ(names_in(dir.path("locked")), std::vector<std::string>{"a.srt"});

	// Not a regular file, a repeated input, and both statuses mixed: the
	// largest is the run's.
	write_file(dir.path("a.srt"), "1\n" + kTiming + "\n");
	ASSERT_EQ(symlink("a.srt", dir.path("same.srt").c_str()), 0);
	EXPECT_EQ(run_shell(dir.root, "\"$T\" --shift 1 --in-place a.srt same.srt a.srt 2>err"), 253);
	EXPECT_EQ(read_file(dir.path("a.srt")), "1\n" + kShifted + "\n") << "converted once";
	EXPECT_EQ(run_shell(dir.root, "\"$T\" --shift 1 --in-place a.srt /dev/null 2>err"), 254);
	EXPECT_EQ(read_file(dir.path("a.srt")), "1\n00:01:02,000 --> 00:01:04,500\n") << "the run goes on";
	EXPECT_EQ(run_shell(dir.root, "\"$T\" --shift 1 --in-place -n a.srt 2>err"), 0);
	EXPECT_EQ(read_file(dir.path("a.srt")), "1\n00:01:02,000 --> 00:01:04,500\n") << "a dry run writes nothing";
}

} // namespace
