// The file interface's replacements on POSIX systems: the checks against the file read, the new file and its swap.
//
// A replacement resolves the input's folder once and holds it open; every
// later step names files relative to it (the *at calls), so a folder or a
// link on the path switched meanwhile redirects nothing. The new file has
// no name while it is written (O_TMPFILE), or a short hidden one removed
// on the usual signals; it replaces the name only after a check that the
// name still holds the file that was read, unchanged.
#include "file_interface.h"

#include <cerrno>
#include <csignal>
#include <cstdio> // renameat, and renameat2 with its flags where the C library has them
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "find_file_posix.h"
#include "new_file_posix.h"

namespace srtretime {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Takes the opened input: a regular file, read from now on as any other
// (the opening did not wait for a writer).
Refusal take_input(int fd, Replacement *replacement)
{
	struct stat status;
	if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
		close(fd);
		return Refusal::kCannotOpen;
	}
	int flags = S_ISREG(status.st_mode) ? fcntl(fd, F_GETFL) : -1;
	if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
		close(fd);
		return S_ISREG(status.st_mode) ? Refusal::kCannotOpen : Refusal::kNotRegular;
	}
	replacement->input = File{fd, true, false, true, static_cast<std::uint64_t>(status.st_dev),
				  static_cast<std::uint64_t>(status.st_ino)};
	replacement->before = state_of(status);
	replacement->keeps_before = true;
	return Refusal::kNone;
}

} // namespace

Refusal open_in_place(const char *path, Replacement *replacement)
{
	start_replacement(replacement);
	replacement->path = path;
	int folder = hold_folder_of(path, replacement);
	if (folder < 0)
		return Refusal::kCannotOpen;
	for (int links = 0; links <= kMaxLinks; links++) {
		// Not following a link, and not waiting for a pipe's writer.
		int fd = openat(folder, replacement->name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
		if (fd >= 0) {
			replacement->folder = folder;
			return take_input(fd, replacement);
		}
		if (errno != ELOOP && errno != EMLINK)
			break;
		Refusal refusal = follow_link(&folder, replacement);
		if (refusal != Refusal::kNone) {
			close(folder);
			return refusal;
		}
	}
	close(folder);
	return Refusal::kCannotOpen;
}

Refusal open_in_folder(const char *folder, const char *name, const char *shown, Replacement *replacement)
{
	start_replacement(replacement);
	if (!copy_text(replacement->name, sizeof replacement->name, name) ||
	    !copy_text(replacement->shown, sizeof replacement->shown, shown))
		return Refusal::kNoNewFile;
	int held = open_folder(AT_FDCWD, folder);
	if (held < 0)
		return Refusal::kNoNewFile;
	replacement->folder = held;
	struct stat status;
	if (fstatat(held, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
		replacement->before = state_of(status);
	else if (errno != ENOENT)
		return Refusal::kNoNewFile;
	// A regular file is succeeded by one like it; a link or a new name
	// gets a new file of the usual kind.
	replacement->keeps_before = replacement->before.is_regular;
	return Refusal::kNone;
}

bool identify_replaced(const Replacement *replacement, FileId *id)
{
	struct stat status;
	if (fstatat(static_cast<int>(replacement->folder), replacement->name, &status, 0) != 0)
		return false;
	*id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
	return true;
}

namespace {

// Whether the new file can be given the owner and group of what it
// replaces: the superuser may give any; anyone else only their own
// files, and only a group of theirs (or the one a set-group-ID folder
// gives every new file).
bool can_keep_owner(const Replacement *replacement)
{
	uid_t user = geteuid();
	if (user == 0)
		return true;
	if (replacement->before.owner != user)
		return false;
	auto group = static_cast<gid_t>(replacement->before.group);
	struct stat folder;
	if (group == getegid() || (fstat(static_cast<int>(replacement->folder), &folder) == 0 &&
				   (folder.st_mode & S_ISGID) != 0 && folder.st_gid == group))
		return true;
	gid_t groups[1024];
	int count = getgroups(1024, groups);
	if (count < 0)
		return errno == EINVAL; // more groups than that: the real run will tell
	for (int i = 0; i < count; i++) {
		if (groups[i] == group)
			return true;
	}
	return false;
}

} // namespace

Refusal check_replacement(const Replacement *replacement)
{
	auto folder = static_cast<int>(replacement->folder);
	// Write access as the run has it: read-only mounts included.
	if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
		return Refusal::kNoNewFile;
	const FileState &before = replacement->before;
	if (replacement->path == nullptr && before.exists &&
	    (before.is_directory ||
	     (before.is_regular && ((before.mode & kWriteBits) == 0 ||
				    faccessat(folder, replacement->name, W_OK, AT_EACCESS) != 0))))
		return Refusal::kNotWritable;
	if (replacement->keeps_before && !can_keep_owner(replacement))
		return Refusal::kOwner;
	return Refusal::kNone;
}

Refusal begin_replacement(Replacement *replacement)
{
	auto folder = static_cast<int>(replacement->folder);
	// Readable by its owner alone until it is finished; a new name gets
	// the usual permissions, less the umask, from the start.
	mode_t mode = replacement->keeps_before ? 0600 : 0644;
	int fd = -1;
#if defined(O_TMPFILE)
	fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
	if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
		return Refusal::kNoNewFile;
#endif
	if (fd < 0)
		fd = create_named_file(replacement, mode);
	if (fd < 0)
		return Refusal::kNoNewFile;
	replacement->file = File{fd, true, false, true, 0, 0};
	return Refusal::kNone;
}

namespace {

bool is_same_content(const FileState &now, const FileState &before)
{
	return now.exists && now.id == before.id && now.is_link == before.is_link && now.size == before.size &&
	       now.modified == before.modified;
}

// Whether the name still holds what stood there at the start, unchanged
// (its change time `changed`), and, in place, the path given still leads
// to it: a folder above it or a link on the way switched meanwhile would
// otherwise leave the result where the user no longer looks.
bool is_unchanged(const Replacement *replacement, std::int64_t changed)
{
	struct stat status;
	int found = fstatat(static_cast<int>(replacement->folder), replacement->name, &status, AT_SYMLINK_NOFOLLOW);
	if (!replacement->before.exists)
		return found != 0 && errno == ENOENT;
	if (found != 0 || !is_same_content(state_of(status), replacement->before) || state_of(status).changed != changed)
		return false;
	if (replacement->path == nullptr)
		return true;
	return stat(replacement->path, &status) == 0 && state_of(status).id == replacement->before.id;
}

// Whether the name `name` in the held folder holds the file that was
// read, with its content as it was (its change time aside).
bool holds_the_file_read(const Replacement *replacement, const char *name)
{
	struct stat status;
	return fstatat(static_cast<int>(replacement->folder), name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
	       is_same_content(state_of(status), replacement->before);
}

// Gives the new file a name in the held folder (it has none yet).
bool name_new_file(Replacement *replacement)
{
	for (int attempt = 0; attempt < 100; attempt++) {
		next_temporary_name(replacement->temporary, sizeof replacement->temporary);
		if (link_descriptor(static_cast<int>(replacement->file.handle), static_cast<int>(replacement->folder),
				    replacement->temporary)) {
			replacement->named = true;
			return true;
		}
		if (errno != EEXIST)
			return false;
	}
	return false;
}

void remove_temporary(Replacement *replacement)
{
	unlinkat(static_cast<int>(replacement->folder), replacement->temporary, 0);
	replacement->named = false;
}

// 0: exchanged; 1: the system or the file system has no exchange; -1:
// it failed.
int exchange(const Replacement *replacement)
{
#if defined(RENAME_EXCHANGE)
	auto folder = static_cast<int>(replacement->folder);
	if (renameat2(folder, replacement->temporary, folder, replacement->name, RENAME_EXCHANGE) == 0)
		return 0;
	return errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ? 1 : -1;
#else
	(void)replacement;
	return 1;
#endif
}

// After the exchange the new file has the name and the file it displaced
// the temporary name. That must be the file read: anything else was put
// there after the check, and goes back. Then the old file becomes the
// backup, or goes.
Refusal after_exchange(Replacement *replacement, const char *backup_suffix)
{
	auto folder = static_cast<int>(replacement->folder);
	char backup[kMaxNameSize];
	bool same = holds_the_file_read(replacement, replacement->temporary);
	if (same && backup_suffix == nullptr) {
		unlinkat(folder, replacement->temporary, 0);
		replacement->named = false;
		return Refusal::kNone;
	}
	if (same && backup_name(replacement, backup_suffix, backup, sizeof backup) &&
	    renameat(folder, replacement->temporary, folder, backup) == 0) {
		replacement->named = false;
		return Refusal::kNone;
	}
	// Back as it was: the new file at the temporary name again, removed.
	if (exchange(replacement) == 0)
		remove_temporary(replacement);
	else
		replacement->named = false; // what is there now is not ours to remove
	return same ? Refusal::kFailed : Refusal::kChanged;
}

// Where the file system has no exchange: the backup is a second name of
// the file read, made from its descriptor; the name is checked once more
// just before the rename (the remaining window).
Refusal replace_by_rename(Replacement *replacement, const char *backup_suffix)
{
	auto folder = static_cast<int>(replacement->folder);
	char kept[64] = "";
	char backup[kMaxNameSize];
	if (backup_suffix != nullptr &&
	    (!backup_name(replacement, backup_suffix, backup, sizeof backup) || !keep_input(replacement, kept, sizeof kept)))
		return Refusal::kFailed;
	// A second name changes the file's change time: take it from the file.
	struct stat input;
	if (fstat(static_cast<int>(replacement->input.handle), &input) != 0 ||
	    !is_same_content(state_of(input), replacement->before) || !is_unchanged(replacement, state_of(input).changed)) {
		if (kept[0] != '\0')
			unlinkat(folder, kept, 0);
		return Refusal::kChanged;
	}
	if (kept[0] != '\0' && renameat(folder, kept, folder, backup) != 0) {
		unlinkat(folder, kept, 0);
		return Refusal::kFailed;
	}
	if (renameat(folder, replacement->temporary, folder, replacement->name) != 0)
		return Refusal::kFailed;
	replacement->named = false;
	return Refusal::kNone;
}

// A new name in an output folder: taken only if it is still free.
Refusal put_at_new_name(Replacement *replacement)
{
	auto folder = static_cast<int>(replacement->folder);
	if (!replacement->named) {
		if (link_descriptor(static_cast<int>(replacement->file.handle), folder, replacement->name))
			return Refusal::kNone;
		return errno == EEXIST ? Refusal::kChanged : Refusal::kFailed;
	}
#if defined(RENAME_NOREPLACE)
	if (renameat2(folder, replacement->temporary, folder, replacement->name, RENAME_NOREPLACE) == 0) {
		replacement->named = false;
		return Refusal::kNone;
	}
	if (errno == EEXIST)
		return Refusal::kChanged;
	if (errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
		return Refusal::kFailed;
#endif
	if (!is_unchanged(replacement, 0))
		return Refusal::kChanged;
	if (renameat(folder, replacement->temporary, folder, replacement->name) != 0)
		return Refusal::kFailed;
	replacement->named = false;
	return Refusal::kNone;
}

Refusal put_in_place(Replacement *replacement, const char *backup_suffix)
{
	if (!is_unchanged(replacement, replacement->before.changed))
		return Refusal::kChanged;
	if (!replacement->before.exists)
		return put_at_new_name(replacement);
	if (!replacement->named && !name_new_file(replacement))
		return Refusal::kFailed;
	int exchanged = exchange(replacement);
	if (exchanged == 0)
		return after_exchange(replacement, backup_suffix);
	if (exchanged > 0)
		return replace_by_rename(replacement, backup_suffix);
	return Refusal::kFailed;
}

} // namespace

Refusal finish_replacement(Replacement *replacement, const char *backup_suffix, FileId *written)
{
	auto fd = static_cast<int>(replacement->file.handle);
	Refusal refusal = replacement->keeps_before ? take_on(replacement) : Refusal::kNone;
	if (refusal != Refusal::kNone)
		return refusal;
	struct stat status;
	if (fsync(fd) != 0 || fstat(fd, &status) != 0)
		return Refusal::kFailed;
	*written = state_of(status).id;
	// Nothing but SIGKILL stops the few calls that name and swap it.
	sigset_t signals;
	block_cleanup_signals(&signals);
	refusal = put_in_place(replacement, backup_suffix);
	if (replacement->named && refusal != Refusal::kNone)
		remove_temporary(replacement);
	disarm_cleanup();
	restore_signals(&signals);
	if (refusal == Refusal::kNone) {
		// Some file systems cannot flush a folder; the rename stands anyway.
		(void)fsync(static_cast<int>(replacement->folder));
	}
	return refusal;
}

void end_replacement(Replacement *replacement)
{
	if (replacement->named)
		remove_temporary(replacement);
	disarm_cleanup();
	file_close(&replacement->file);
	file_close(&replacement->input);
	if (replacement->folder >= 0)
		close(static_cast<int>(replacement->folder));
	replacement->folder = -1;
}

} // namespace srtretime
