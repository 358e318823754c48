// Finding the file a path leads to as a POSIX replacement does: its folder held, its links followed by hand; and where its backup would lie.
#include "find_file_posix.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace srtretime {

namespace {

std::int64_t nanoseconds(const struct timespec &time)
{
	return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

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

namespace {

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

} // namespace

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

namespace {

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

} // namespace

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

void start_replacement(Replacement *replacement)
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

bool backup_name(const Replacement *replacement, const char *suffix, char *name, std::size_t size)
{
	std::size_t length = std::strlen(replacement->name);
	if (length + std::strlen(suffix) >= size)
		return false;
	std::memcpy(name, replacement->name, length);
	std::strcpy(name + length, suffix);
	return true;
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
	start_replacement(&replacement);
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

} // namespace srtretime
