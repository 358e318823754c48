// Replacing users' files on POSIX systems, end to end: a table of hazards, races made at the tool's seams, signals.
//
// Each case sets up a folder, runs the tool, and compares the folder
// afterwards, file by file (bytes, mode, owner, links, attributes), with
// what it must be. Rows that need another user run the tool as nobody
// (the suite runs as root in CI); a row that cannot drop to nobody fails.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tool_rows.h"

namespace {

namespace fs = std::filesystem;

// The cues the rows write, and what they become shifted by a second.
const std::string kA = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
const std::string kA1 = "1\n00:00:02,000 --> 00:00:03,000\nHi\n";
const std::string kB = "1\n00:00:05,000 --> 00:00:06,000\nB\n";

// What a setup script may call: A and B print those cues.
const std::string kPrelude = "A() { printf '1\\n00:00:01,000 --> 00:00:02,000\\nHi\\n'; }\n"
			     "B() { printf '1\\n00:00:05,000 --> 00:00:06,000\\nB\\n'; }\n"
			     "set -e\n";

// A file's bytes as the listing gives them: A, A+1, B, A*N for A written
// N times, else the bytes in quotes with \n for LF.
std::string render(const std::string &bytes)
{
	if (bytes == kA)
		return "A";
	if (bytes == kA1)
		return "A+1";
	if (bytes == kB)
		return "B";
	if (bytes.size() > kA.size() && bytes.size() % kA.size() == 0 && bytes == repeat(kA, bytes.size() / kA.size()))
		return "A*" + std::to_string(bytes.size() / kA.size());
	std::string text = "\"";
	for (char c : bytes)
		text += c == '\n' ? std::string("\\n") : std::string(1, c);
	return text + "\"";
}

std::string owner_of(const struct stat &status)
{
	const passwd *user = getpwuid(status.st_uid);
	const group *group = getgrgid(status.st_gid);
	std::string text = user != nullptr ? user->pw_name : std::to_string(status.st_uid);
	return text + ":" + (group != nullptr ? group->gr_name : std::to_string(status.st_gid));
}

std::string mode_of(const struct stat &status)
{
	char text[8];
	std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(status.st_mode & 07777));
	return text;
}

// The named entries of an access ACL ("u:65534:r--"): the others follow
// the mode. The attribute is a version word and 8-byte entries (tag,
// permissions, id), little-endian.
std::string acl_of(const std::string &value)
{
	std::string text;
	for (std::size_t at = 4; at + 8 <= value.size(); at += 8) {
		auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(value[at + i])); };
		unsigned tag = byte(0) | byte(1) << 8;
		unsigned permissions = byte(2);
		unsigned long id = byte(4) | byte(5) << 8 | byte(6) << 16 | static_cast<unsigned long>(byte(7)) << 24;
		if (tag != 0x02 && tag != 0x08)
			continue;
		text += std::string(" acl=") + (tag == 0x02 ? "u:" : "g:") + std::to_string(id) + ":" +
			((permissions & 4) ? "r" : "-") + ((permissions & 2) ? "w" : "-") + ((permissions & 1) ? "x" : "-");
	}
	return text;
}

// A file's extended attributes: user.* and security.* (but a security
// label, which some systems put on everything) by name and value, and the
// named entries of its ACL.
std::string attributes_of(const std::string &path)
{
	char names[4096];
	ssize_t length = llistxattr(path.c_str(), names, sizeof names);
	std::vector<std::string> found;
	for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1)
		found.push_back(names + at);
	std::sort(found.begin(), found.end());
	std::string text;
	for (const std::string &name : found) {
		char value[4096];
		ssize_t size = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
		std::string bytes(value, size > 0 ? static_cast<std::size_t>(size) : 0);
		if (name == "system.posix_acl_access")
			text += acl_of(bytes);
		else if (name.rfind("user.", 0) == 0 || (name.rfind("security.", 0) == 0 && name != "security.selinux"))
			text += " " + name + "=" + bytes;
	}
	return text;
}

// One line for each entry below `root`, sorted: "path MODE owner BYTES"
// for files (owner only when not root:root; links=N when it has other
// names; attributes), "path/ MODE owner" for folders, "path -> TARGET
// owner" for links, "path fifo".
std::string listing(const std::string &root)
{
	std::vector<std::string> lines;
	for (const auto &entry : fs::recursive_directory_iterator(root)) {
		std::string path = entry.path().string();
		std::string name = path.substr(root.size() + 1);
		if (name == ".srtretime-launcher")
			continue;
		struct stat status;
		if (lstat(path.c_str(), &status) != 0)
			continue;
		std::string line = name;
		std::string owner = owner_of(status);
		owner = owner == "root:root" ? std::string() : std::string(" ").append(owner);
		if (S_ISDIR(status.st_mode)) {
			line.append("/ ").append(mode_of(status)).append(owner);
		} else if (S_ISLNK(status.st_mode)) {
			line.append(" -> ").append(fs::read_symlink(path).string()).append(owner);
		} else if (S_ISFIFO(status.st_mode)) {
			line.append(" fifo");
		} else {
			line.append(" ").append(mode_of(status)).append(owner).append(" ").append(render(read_file(path)));
			if (status.st_nlink > 1)
				line.append(" links=").append(std::to_string(status.st_nlink));
			line.append(attributes_of(path));
		}
		lines.push_back(line);
	}
	std::sort(lines.begin(), lines.end());
	std::string text;
	for (const std::string &line : lines)
		text += line + "\n";
	return text;
}

// A scratch folder for one case: the tool copied into bin/ (so that
// nobody may run it), the folder the case works in, w/, and its standard
// error in err.
struct Stage {
	ScratchDir dir;
	std::string work = dir.path("w");
	std::string tool = dir.path("bin/srtretime");
	explicit Stage(bool copy_tool = true)
	{
		fs::create_directories(dir.path("bin"));
		fs::create_directories(work);
		if (copy_tool)
			fs::copy_file(SRTRETIME_PATH, tool);
		write_file(dir.path("err"), "");
		chmod(dir.root.c_str(), 0755);
		chmod(work.c_str(), 0755);
		chmod(dir.path("bin").c_str(), 0755);
		if (copy_tool)
			chmod(tool.c_str(), 0755);
		chmod(dir.path("err").c_str(), 0666);
	}
	std::string first_error_line() const
	{
		std::string error = read_file(dir.path("err"));
		return error.substr(0, error.find('\n'));
	}
};

struct Hazard {
	const char *name;
	std::string setup;   // shell, as root, in w/
	std::string command; // shell, in w/: "$T" is the tool
	bool as_nobody;
	int status;
	std::string error; // the first line on standard error
	std::string after; // the listing of w/ afterwards
};

const std::string k244(244, 'n');
const std::string k251(251, 'n');

const Hazard kHazards[] = {
	// A backup name is checked against every input before anything is touched.
	{"a backup name that is another input", "B > a.srt; printf 'A\\n' > a",
	 "\"$T\" --shift 1 --in-place --backup .srt a a.srt", false, 255,
	 "srtretime: a: its backup name a.srt is also an input", "a 0644 \"A\\n\"\na.srt 0644 B\n"},
	{"a rerun over last run's backups", "A > a.srt; B > a.srt.orig",
	 "\"$T\" --shift 1 --in-place --backup .orig a.srt a.srt.orig", false, 255,
	 "srtretime: a.srt: its backup name a.srt.orig is also an input", "a.srt 0644 A\na.srt.orig 0644 B\n"},
	{"a backup name that is an input still to be created", "printf 'A\\n' > a",
	 "\"$T\" --shift 1 --in-place --backup .srt a a.srt", false, 255,
	 "srtretime: a: its backup name a.srt is also an input", "a 0644 \"A\\n\"\n"},
	{"a link's backup lies beside its target, and may clash there", "mkdir s; A > s/t.srt; B > s/t.srt.orig; ln -s s/t.srt l.srt",
	 "\"$T\" --shift 1 --in-place --backup .orig l.srt s/t.srt.orig", false, 255,
	 "srtretime: l.srt: its backup name s/t.srt.orig is also an input",
	 "l.srt -> s/t.srt\ns/ 0755\ns/t.srt 0644 A\ns/t.srt.orig 0644 B\n"},
	{"the backup is the old file itself, beside the link's target", "mkdir s; A > s/t.srt; ln s/t.srt s/other; ln -s s/t.srt l.srt; B > s/t.srt.orig",
	 "\"$T\" --shift 1 --in-place --backup .orig l.srt", false, 0, "",
	 "l.srt -> s/t.srt\ns/ 0755\ns/other 0644 A links=2\ns/t.srt 0644 A+1\ns/t.srt.orig 0644 A links=2\n"},
	{"a backup suffix that is empty", "A > a.srt", "\"$T\" --shift 1 --in-place --backup '' a.srt", false, 255,
	 "srtretime: --backup: the suffix is empty", "a.srt 0644 A\n"},
	{"a backup suffix with a slash", "A > a.srt", "\"$T\" --shift 1 --in-place --backup /x a.srt", false, 255,
	 "srtretime: --backup: the suffix holds a '/': a backup lies beside its file", "a.srt 0644 A\n"},
	{"a backup name too long for the folder", "A > " + k251, "\"$T\" --shift 1 --in-place --backup .orig " + k251,
	 false, 255, "srtretime: " + k251 + ": its backup name " + k251 + ".orig is longer than its folder allows",
	 k251 + " 0644 A\n"},
	// Temporary names fit whatever the input's name.
	{"a 244-byte name", "A > " + k244, "\"$T\" --shift 1 --in-place --backup .orig " + k244, false, 0, "",
	 k244 + " 0644 A+1\n" + k244 + ".orig 0644 A\n"},
	// Only regular files are replaced, and a pipe holds up nothing.
	{"a named pipe among the inputs", "mkfifo f.srt; A > a.srt", "timeout 20 \"$T\" --shift 1 --in-place f.srt a.srt",
	 false, 254, "srtretime: f.srt: not a regular file: cannot be replaced in place", "a.srt 0644 A+1\nf.srt fifo\n"},
	// The owner and group are kept, or nothing happens.
	{"another's read-only file in one's own folder", "mkdir u; chown nobody:nogroup u; A > u/r.srt; chmod 444 u/r.srt",
	 "\"$T\" --shift 1 --in-place u/r.srt", true, 253, "srtretime: u/r.srt: cannot keep its owner: left as it was",
	 "u/ 0755 nobody:nogroup\nu/r.srt 0444 A\n"},
	{"one's own read-only file is replaced, its mode kept", "mkdir u; A > u/r.srt; chmod 444 u/r.srt; chown -R nobody:nogroup u",
	 "\"$T\" --shift 1 --in-place u/r.srt", true, 0, "", "u/ 0755 nobody:nogroup\nu/r.srt 0444 nobody:nogroup A+1\n"},
	{"a read-only folder", "mkdir ro; A > ro/a.srt; chown -R nobody:nogroup ro; chmod 555 ro",
	 "\"$T\" --shift 1 --in-place ro/a.srt", true, 253,
	 "srtretime: ro/a.srt: no new file can be created beside it (a read-only folder?)",
	 "ro/ 0555 nobody:nogroup\nro/a.srt 0644 nobody:nogroup A\n"},
	// Extended attributes and ACLs are kept, and none is inherited.
	{"attributes and an ACL", "A > a.srt; setfattr -n user.note -v hello a.srt; setfacl -m u:nobody:r a.srt",
	 "\"$T\" --shift 1 --in-place a.srt", false, 0, "", "a.srt 0644 A+1 acl=u:65534:r-- user.note=hello\n"},
	{"no ACL from the folder's default", "mkdir w; setfacl -d -m u:nobody:rw w; A > w/a.srt; setfacl -b w/a.srt; chmod 644 w/a.srt",
	 "\"$T\" --shift 1 --in-place w/a.srt", false, 0, "", "w/ 0755\nw/a.srt 0644 A+1\n"},
	{"an attribute that cannot be kept", "mkdir u; A > u/a.srt; chown -R nobody:nogroup u; setfattr -n security.note -v x u/a.srt",
	 "\"$T\" --shift 1 --in-place u/a.srt", true, 253,
	 "srtretime: u/a.srt: cannot keep its attribute security.note: left as it was",
	 "u/ 0755 nobody:nogroup\nu/a.srt 0644 nobody:nogroup A security.note=x\n"},
	// Links planted in a shared folder are followed only as the kernel would.
	{"another user's link in a sticky shared folder", "mkdir -m 1777 tmp; A > v.srt; ln -s ../v.srt tmp/x.srt; chown -h nobody tmp/x.srt",
	 "\"$T\" --shift 1 --in-place tmp/x.srt", false, 254,
	 "srtretime: tmp/x.srt: a link in a shared folder, neither yours nor the folder owner's: not followed",
	 "tmp/ 1777\ntmp/x.srt -> ../v.srt nobody:root\nv.srt 0644 A\n"},
	{"the shared folder owner's link", "mkdir -m 1777 tmp; chown nobody tmp; A > v.srt; ln -s ../v.srt tmp/x.srt; chown -h nobody tmp/x.srt",
	 "\"$T\" --shift 1 --in-place tmp/x.srt", false, 0, "",
	 "tmp/ 1777 nobody:root\ntmp/x.srt -> ../v.srt nobody:root\nv.srt 0644 A+1\n"},
	// An output folder: a new file put in place of the name.
	{"a link in the output folder is replaced, not written through", "mkdir out; printf 'keep\\n' > keep.txt; ln -s ../keep.txt out/a.srt; A > a.srt",
	 "\"$T\" --shift 1 --output-dir out a.srt", false, 0, "", "a.srt 0644 A\nkeep.txt 0644 \"keep\\n\"\nout/ 0755\nout/a.srt 0644 A+1\n"},
	{"a dangling link in the output folder", "mkdir out; ln -s ../gone.txt out/a.srt; A > a.srt",
	 "\"$T\" --shift 1 --output-dir out a.srt", false, 0, "", "a.srt 0644 A\nout/ 0755\nout/a.srt 0644 A+1\n"},
	{"a hard link in the output folder", "mkdir out; printf 'other\\n' > other.txt; ln other.txt out/a.srt; A > a.srt",
	 "\"$T\" --shift 1 --output-dir out a.srt", false, 0, "",
	 "a.srt 0644 A\nother.txt 0644 \"other\\n\"\nout/ 0755\nout/a.srt 0644 A+1\n"},
	{"a failed write leaves the previous result", "mkdir out; i=0; while [ $i -lt 3000 ]; do A; i=$((i+1)); done > a.srt; printf 'previous\\n' > out/a.srt",
	 "ulimit -f 10; \"$T\" --shift 1 --output-dir out a.srt", false, 252, "srtretime: out/a.srt: write failed",
	 "a.srt 0644 A*3000\nout/ 0755\nout/a.srt 0644 \"previous\\n\"\n"},
	{"the result takes the replaced file's mode, owner and attributes",
	 "mkdir out; A > a.srt; B > out/a.srt; chmod 640 out/a.srt; chown nobody:nogroup out/a.srt; setfattr -n user.note -v kept out/a.srt",
	 "\"$T\" --shift 1 --output-dir out a.srt", false, 0, "",
	 "a.srt 0644 A\nout/ 0755\nout/a.srt 0640 nobody:nogroup A+1 user.note=kept\n"},
	{"a new name gets 0644 less the umask", "mkdir out; A > a.srt", "umask 027; \"$T\" --shift 1 --output-dir out a.srt",
	 false, 0, "", "a.srt 0644 A\nout/ 0755\nout/a.srt 0640 A+1\n"},
	{"a read-only file in the output folder", "mkdir out; A > a.srt; B > out/a.srt; chmod 444 out/a.srt",
	 "\"$T\" --shift 1 --output-dir out a.srt", false, 253,
	 "srtretime: out/a.srt: cannot be written (a folder, no access, or read-only)", "a.srt 0644 A\nout/ 0755\nout/a.srt 0444 B\n"},
	{"a name in the output folder that leads to an input", "mkdir out; A > a.srt; ln -s ../a.srt out/a.srt",
	 "\"$T\" --shift 1 --output-dir out a.srt", false, 253, "srtretime: out/a.srt: would overwrite an input: refused",
	 "a.srt 0644 A\nout/ 0755\nout/a.srt -> ../a.srt\n"},
	// A dry run says what the real run would say.
	{"dry run: the output is the input", "A > a.srt", "\"$T\" -n --shift 1 a.srt a.srt", false, 253,
	 "srtretime: a.srt: cannot be written (no access, read-only, or the input itself) (dry run: nothing written)",
	 "a.srt 0644 A\n"},
	{"dry run: a read-only folder", "mkdir ro; A > ro/a.srt; chown -R nobody:nogroup ro; chmod 555 ro",
	 "\"$T\" -n --shift 1 --in-place ro/a.srt", true, 253,
	 "srtretime: ro/a.srt: no new file can be created beside it (a read-only folder?) (dry run: nothing written)",
	 "ro/ 0555 nobody:nogroup\nro/a.srt 0644 nobody:nogroup A\n"},
	{"dry run: another's file", "mkdir u; chown nobody:nogroup u; A > u/r.srt",
	 "\"$T\" --dry-run --shift 1 --in-place u/r.srt", true, 253,
	 "srtretime: u/r.srt: cannot keep its owner: left as it was (dry run: nothing written)",
	 "u/ 0755 nobody:nogroup\nu/r.srt 0644 A\n"},
	{"dry run: a backup name that is an input", "A > a.srt; B > a.srt.orig",
	 "\"$T\" -n --shift 1 --in-place --backup .orig a.srt a.srt.orig", false, 255,
	 "srtretime: a.srt: its backup name a.srt.orig is also an input (dry run: nothing written)",
	 "a.srt 0644 A\na.srt.orig 0644 B\n"},
	{"dry run: a read-only file in the output folder", "mkdir out; A > a.srt; B > out/a.srt; chmod 444 out/a.srt",
	 "\"$T\" -n --shift 1 --output-dir out a.srt", false, 253,
	 "srtretime: out/a.srt: cannot be written (a folder, no access, or read-only) (dry run: nothing written)",
	 "a.srt 0644 A\nout/ 0755\nout/a.srt 0444 B\n"},
	{"dry run: a link in a sticky shared folder", "mkdir -m 1777 tmp; A > v.srt; ln -s ../v.srt tmp/x.srt; chown -h nobody tmp/x.srt",
	 "\"$T\" -n --shift 1 --in-place tmp/x.srt", false, 254,
	 "srtretime: tmp/x.srt: a link in a shared folder, neither yours nor the folder owner's: not followed (dry run: "
	 "nothing written)",
	 "tmp/ 1777\ntmp/x.srt -> ../v.srt nobody:root\nv.srt 0644 A\n"},
};

TEST(Replacing, HazardsLeaveEveryFileAsStated)
{
	for (const Hazard &hazard : kHazards) {
		SCOPED_TRACE(hazard.name);
		Stage stage;
		ASSERT_EQ(run_shell(stage.work, kPrelude + hazard.setup), 0) << "setup";
		ShellOptions options;
		options.tool = stage.tool;
		options.as_nobody = hazard.as_nobody;
		int status = run_shell(stage.work, "{ " + hazard.command + "; } 2>../err", options);
		EXPECT_EQ(status, hazard.status) << read_file(stage.dir.path("err"));
		EXPECT_EQ(stage.first_error_line(), hazard.error);
		EXPECT_EQ(listing(stage.work), hazard.after);
	}
}

// Another process meddles at a fixed point of the run, through the shim:
// before the checks (at the new file's flush) or after them (at the
// exchange). W/ stands for the working folder in arguments and settings.
struct Race {
	const char *name;
	std::string setup;
	std::vector<std::string> args;
	std::vector<std::string> shim; // SHIM_ settings
	int status;
	std::string after;
};

const std::vector<std::string> kInPlace = {"--shift", "1", "--in-place", "W/a.srt"};
const std::vector<std::string> kWithBackup = {"--shift", "1", "--in-place", "--backup", ".orig", "W/a.srt"};
const std::vector<std::string> kIntoOut = {"--shift", "1", "--output-dir", "W/out", "W/a.srt"};

const Race kRaces[] = {
	{"a save by rename before the check", "A > a.srt; B > edited", kInPlace,
	 {"SHIM_AT=fsync", "SHIM_RENAMES=W/edited>W/a.srt"}, 253, "a.srt 0644 B\n"},
	{"a save by rename after the check, inside the swap", "A > a.srt; B > edited", kInPlace,
	 {"SHIM_AT=exchange", "SHIM_RENAMES=W/edited>W/a.srt"}, 253, "a.srt 0644 B\n"},
	{"a line appended meanwhile", "A > a.srt", kInPlace, {"SHIM_AT=fsync", "SHIM_APPEND=W/a.srt"}, 253,
	 "a.srt 0644 \"1\\n00:00:01,000 --> 00:00:02,000\\nHi\\nlate\\n\"\n"},
	{"the input's link switched to another file", "A > mine.srt; B > victim.srt; ln -s mine.srt a.srt; ln -s victim.srt new",
	 kInPlace, {"SHIM_AT=fsync", "SHIM_RENAMES=W/new>W/a.srt"}, 253,
	 "a.srt -> victim.srt\nmine.srt 0644 A\nvictim.srt 0644 B\n"},
	{"a folder above switched for a link", "mkdir -p d/sub d/other; A > d/sub/a.srt; B > d/other/a.srt; ln -s other d/new",
	 {"--shift", "1", "--in-place", "W/d/sub/a.srt"}, {"SHIM_AT=fsync", "SHIM_RENAMES=W/d/sub>W/d/moved;W/d/new>W/d/sub"},
	 253, "d/ 0755\nd/moved/ 0755\nd/moved/a.srt 0644 A\nd/other/ 0755\nd/other/a.srt 0644 B\nd/sub -> other\n"},
	{"with a backup, the name switched inside the swap", "A > a.srt; B > edited; printf 'old\\n' > a.srt.orig",
	 kWithBackup, {"SHIM_AT=exchange", "SHIM_RENAMES=W/edited>W/a.srt"}, 253, "a.srt 0644 B\na.srt.orig 0644 \"old\\n\"\n"},
	{"no exchange: the name switched just before the rename", "A > a.srt; B > edited", kWithBackup,
	 {"SHIM_REFUSE_EXCHANGE=1", "SHIM_AT=exchange", "SHIM_RENAMES=W/edited>W/a.srt"}, 253, "a.srt 0644 B\n"},
	{"no exchange: the backup is still the file read", "A > a.srt; ln a.srt other", kWithBackup,
	 {"SHIM_REFUSE_EXCHANGE=1"}, 0, "a.srt 0644 A+1\na.srt.orig 0644 A links=2\nother 0644 A links=2\n"},
	{"no exchange and no unnamed file: done all the same", "A > a.srt", kWithBackup,
	 {"SHIM_REFUSE_EXCHANGE=1", "SHIM_REFUSE_TMPFILE=1"}, 0, "a.srt 0644 A+1\na.srt.orig 0644 A\n"},
	{"output folder: a file put at the new name meanwhile", "mkdir out; A > a.srt; B > theirs", kIntoOut,
	 {"SHIM_AT=fsync", "SHIM_RENAMES=W/theirs>W/out/a.srt"}, 253, "a.srt 0644 A\nout/ 0755\nout/a.srt 0644 B\n"},
	{"output folder: the old result switched inside the swap", "mkdir out; A > a.srt; A > out/a.srt; B > theirs",
	 kIntoOut, {"SHIM_AT=exchange", "SHIM_RENAMES=W/theirs>W/out/a.srt"}, 253,
	 "a.srt 0644 A\nout/ 0755\nout/a.srt 0644 B\n"},
};

std::string in_stage(std::string text, const Stage &stage)
{
	for (std::size_t at = text.find("W/"); at != std::string::npos; at = text.find("W/", at))
		text.replace(at, 1, stage.work), at += stage.work.size();
	return text;
}

ToolOptions shimmed(const Stage &stage, const std::vector<std::string> &settings)
{
	ToolOptions options;
	options.stderr_file = stage.dir.path("err");
	options.environment = {std::string("LD_PRELOAD=") + REPLACE_SHIM_PATH, "ASAN_OPTIONS=verify_asan_link_order=0"};
	for (const std::string &setting : settings)
		options.environment.push_back(in_stage(setting, stage));
	return options;
}

TEST(Replacing, RacesLeaveEveryFileAsTheOtherLeftIt)
{
	if (tool_runs_under_emulator())
		GTEST_SKIP() << "the shim cannot be preloaded into an emulated, static tool";
	for (const Race &race : kRaces) {
		SCOPED_TRACE(race.name);
		Stage stage(false);
		ASSERT_EQ(run_shell(stage.work, kPrelude + race.setup), 0) << "setup";
		std::vector<std::string> args;
		for (const std::string &arg : race.args)
			args.push_back(in_stage(arg, stage));
		ToolRun run = run_tool(args, shimmed(stage, race.shim));
		EXPECT_EQ(run.status, race.status) << read_file(stage.dir.path("err"));
		if (race.status == 253) {
			EXPECT_NE(stage.first_error_line().find(": changed while it was being converted: left as it was"),
				  std::string::npos)
				<< stage.first_error_line();
		}
		EXPECT_EQ(listing(stage.work), race.after);
	}
}

// A signal while the new file is written leaves no file behind, whichever
// way the new file was made: with no name (O_TMPFILE), or where that is
// refused with a hidden name removed on the way out (SIGKILL cannot be
// caught, so only the unnamed file survives it).
TEST(Replacing, SignalsLeaveNoNewFile)
{
	if (tool_runs_under_emulator())
		GTEST_SKIP() << "the shim cannot be preloaded into an emulated, static tool";
	const std::string big = repeat(kA, 30000);
	for (bool named : {false, true}) {
		for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
			if (named && signal_number == SIGKILL)
				continue;
			SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " new file, signal " + std::to_string(signal_number));
			Stage stage(false);
			write_file(stage.work + "/big.srt", big);
			std::vector<std::string> settings = {"SHIM_SIGNAL=" + std::to_string(signal_number),
							     "SHIM_SIGNAL_AFTER=100000", "SHIM_LOG=" + stage.dir.path("log")};
			if (named)
				settings.push_back("SHIM_REFUSE_TMPFILE=1");
			ToolRun run = run_tool({"--shift", "1", "--in-place", stage.work + "/big.srt"}, shimmed(stage, settings));
			EXPECT_EQ(run.signal, signal_number);
			EXPECT_EQ(read_file(stage.dir.path("log")), named ? "named\n" : "tmpfile\n");
			EXPECT_EQ(listing(stage.work), "big.srt 0644 A*30000\n");
		}
	}
}

} // namespace
