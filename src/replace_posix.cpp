// The file interface's replacements on POSIX systems: the held folder, links followed by hand, the new file and its swap.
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
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "new_file_posix.h"

namespace {

// The kernel follows at most 40 links in one name; so does the tool.
constexpr int kMaxLinks = 40;

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

std::int64_t nanoseconds(const struct timespec &time)
{
	return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileState state_of(const struct stat &status)
{
	FileState state{};
	state.exists = true;
	state.is_link = S_ISLNK(status.st_mode);
	state.is_regular = S_ISREG(status.st_mode);
	state.is_directory = S_ISDIR(status.st_mode);
	state.id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
	state.size = static_cast<std::uint64_t>(status.st_size);
#if defined(__APPLE__)
	state.modified = nanoseconds(status.st_mtimespec);
	state.changed = nanoseconds(status.st_ctimespec);
#else
	state.modified = nanoseconds(status.st_mtim);
	state.changed = nanoseconds(status.st_ctim);
#endif
	state.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
	state.owner = static_cast<std::uint32_t>(status.st_uid);
	state.group = static_cast<std::uint32_t>(status.st_gid);
	return state;
}

// Splits `path` into its folder (into `folder`: "." for a bare name, "/"
// for one in the root) and its last name. False for a path that ends in
// '/' (a folder) or does not fit.
bool split_path(const char *path, char *folder, std::size_t size, const char **name)
{
	const char *slash = std::strrchr(path, '/');
	*name = slash == nullptr ? path : slash + 1;
	if (**name == '\0')
		return false;
	const char *start = slash == nullptr ? "." : path;
	std::size_t length = slash == nullptr ? 1 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
	if (length >= size)
		return false;
	std::memcpy(folder, start, length);
	folder[length] = '\0';
	return true;
}

bool copy_text(char *to, std::size_t size, const char *text)
{
	std::size_t length = std::strlen(text);
	if (length >= size)
		return false;
	std::memcpy(to, text, length + 1);
	return true;
}

// Opens a folder to hold: readable where it may be read (to flush it),
// else only as a place to name files in.
int open_folder(int at, const char *folder)
{
	int fd = openat(at, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
	if (fd < 0 && errno == EACCES)
		fd = openat(at, folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
	return fd;
}

// Reads the link `name` in `folder`: its owner into `*link`, its text
// into `text`. Returns 1 for a link, 0 for a name that is no link (any
// more), -1 when it cannot be read.
int read_link(int folder, const char *name, struct stat *link, char *text, std::size_t size)
{
#if defined(O_PATH)
	// Held open, the link read is the link whose owner was looked at.
	int fd = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return -1;
	int kind = fstat(fd, link) != 0 ? -1 : S_ISLNK(link->st_mode) ? 1 : 0;
	ssize_t length = kind == 1 ? readlinkat(fd, "", text, size) : 0;
	close(fd);
#else
	int kind = fstatat(folder, name, link, AT_SYMLINK_NOFOLLOW) != 0 ? -1 : S_ISLNK(link->st_mode) ? 1 : 0;
	ssize_t length = kind == 1 ? readlinkat(folder, name, text, size) : 0;
#endif
	if (kind == 1 && (length <= 0 || static_cast<std::size_t>(length) >= size))
		return -1;
	if (kind == 1)
		text[length] = '\0';
	return kind;
}

// Follows the link `replacement->name` in `*folder` to the folder and
// name its text gives, as the kernel would, and only where the kernel
// would let the caller follow it: in a sticky, world-writable folder,
// only a link of the caller's or of the folder's owner. On success
// `*folder` holds the new folder (the old one closed).
Refusal follow_link(int *folder, Replacement *replacement)
{
	char text[kMaxPathSize];
	struct stat link;
	struct stat holder;
	int kind = read_link(*folder, replacement->name, &link, text, sizeof text);
	if (kind == 0)
		return Refusal::kNone; // no longer a link: look again
	if (kind < 0 || fstat(*folder, &holder) != 0)
		return Refusal::kCannotOpen;
	bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
	if (shared && link.st_uid != geteuid() && link.st_uid != holder.st_uid)
		return Refusal::kLinkNotFollowed;
	char next[kMaxPathSize];
	const char *name;
	if (!split_path(text, next, sizeof next, &name) || std::strlen(name) >= sizeof replacement->name)
		return Refusal::kCannotOpen;
	// The path shown: the link's text, from the link's folder when relative.
	char shown[kMaxPathSize];
	std::size_t kept = 0;
	if (text[0] != '/') {
		const char *slash = std::strrchr(replacement->shown, '/');
		kept = slash == nullptr ? 0 : static_cast<std::size_t>(slash - replacement->shown) + 1;
	}
	if (kept + std::strlen(text) >= sizeof shown)
		return Refusal::kCannotOpen;
	std::memcpy(shown, replacement->shown, kept);
	std::strcpy(shown + kept, text);
	int opened = open_folder(text[0] == '/' ? AT_FDCWD : *folder, next);
	if (opened < 0)
		return Refusal::kCannotOpen;
	close(*folder);
	*folder = opened;
	std::strcpy(replacement->name, name);
	std::strcpy(replacement->shown, shown);
	return Refusal::kNone;
}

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

void start(Replacement *replacement)
{
	replacement->input = File{-1, false, false, false, 0, 0};
	replacement->file = File{-1, false, false, false, 0, 0};
	replacement->folder = -1;
	replacement->path = nullptr;
	replacement->name[0] = '\0';
	replacement->shown[0] = '\0';
	replacement->temporary[0] = '\0';
	replacement->attribute[0] = '\0';
	replacement->before = FileState{};
	replacement->keeps_before = false;
	replacement->named = false;
	replacement->label_not_kept = false;
}

// Holds the folder of `path` and puts its last name in `replacement`.
int hold_folder_of(const char *path, Replacement *replacement)
{
	char folder[kMaxPathSize];
	const char *name;
	if (!split_path(path, folder, sizeof folder, &name) || !copy_text(replacement->name, sizeof replacement->name, name) ||
	    !copy_text(replacement->shown, sizeof replacement->shown, path))
		return -1;
	return open_folder(AT_FDCWD, folder);
}

} // namespace

Refusal open_in_place(const char *path, Replacement *replacement)
{
	start(replacement);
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
	start(replacement);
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

bool backup_name(const Replacement *replacement, const char *suffix, char *name, std::size_t size)
{
	std::size_t length = std::strlen(replacement->name);
	if (length + std::strlen(suffix) >= size)
		return false;
	std::memcpy(name, replacement->name, length);
	std::strcpy(name + length, suffix);
	return true;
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

namespace {

// A 64-bit FNV-1a hash of a name: names are compared byte for byte here.
std::uint64_t name_key(const char *name)
{
	std::uint64_t hash = 14695981039346656037ULL;
	for (const char *p = name; *p != '\0'; p++)
		hash = (hash ^ static_cast<unsigned char>(*p)) * 1099511628211ULL;
	return hash;
}

FileId id_of(const struct stat &status)
{
	return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Fills in the backup's part of `place` for the file `replacement->name`
// in `folder`.
void locate_backup_in(int folder, const Replacement *replacement, const char *suffix, BackupPlace *place)
{
	char name[kMaxNameSize];
	long longest = fpathconf(folder, _PC_NAME_MAX);
	std::size_t length = std::strlen(replacement->name) + std::strlen(suffix);
	place->fits = backup_name(replacement, suffix, name, sizeof name) &&
		      (longest < 0 || length <= static_cast<std::size_t>(longest));
	struct stat status;
	if (place->fits && fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
		place->backup_exists = true;
		place->backup = id_of(status);
	}
	place->backup_key = place->fits ? name_key(name) : 0;
	std::size_t shown = std::strlen(replacement->shown);
	if (shown + std::strlen(suffix) < sizeof place->backup_shown) {
		std::memcpy(place->backup_shown, replacement->shown, shown);
		std::strcpy(place->backup_shown + shown, suffix);
	}
}

} // namespace

void locate_backup(const char *path, const char *suffix, BackupPlace *place)
{
	*place = BackupPlace{};
	Replacement replacement;
	start(&replacement);
	int folder = hold_folder_of(path, &replacement);
	struct stat status;
	for (int links = 0; folder >= 0 && links <= kMaxLinks; links++) {
		if (fstatat(folder, replacement.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
			place->folder_found = fstat(folder, &status) == 0;
			place->folder = id_of(status);
			place->missing_key = name_key(replacement.name);
			break;
		}
		if (links == 0)
			place->entry = id_of(status);
		if (!S_ISLNK(status.st_mode)) {
			place->found = true;
			place->file = id_of(status);
			place->folder_found = fstat(folder, &status) == 0;
			place->folder = id_of(status);
			locate_backup_in(folder, &replacement, suffix, place);
			break;
		}
		if (follow_link(&folder, &replacement) != Refusal::kNone)
			break;
	}
	if (folder >= 0)
		close(folder);
}
