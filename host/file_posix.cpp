// The file interface on POSIX systems: descriptors, fstat identities, the broken-pipe signal.
#include "file_interface.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ascii.h"

namespace srtretime {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;

const char *const kStandardNames[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};

// A path is walked in a buffer of two paths' length: the part not yet
// walked (at most one path) with a link's text (at most one path) put in
// front of it. The kernel follows at most 40 links in one name.
constexpr std::size_t kPathRoom = 4096;
constexpr int kMaxLinks = 40;

// Reads a descriptor number written as the kernel writes it (no sign, no
// leading zero) from `text`, which it must fill. A descriptor is an int,
// so a longer number names none.
bool read_descriptor_number(const char *text, std::size_t length, int *fd)
{
	if (length == 0 || length > 8 || (text[0] == '0' && length > 1))
		return false;
	int value = 0;
	for (std::size_t i = 0; i < length; i++) {
		if (!is_digit(text[i]))
			return false;
		value = value * 10 + (text[i] - '0');
	}
	*fd = value;
	return true;
}

// Whether `text` (of `length` bytes) is this process's id in decimal.
bool is_own_pid(const char *text, std::size_t length)
{
	// A pid_t is at most 64 bits: 20 digits.
	char own[20];
	std::size_t digits = 0;
	for (auto pid = static_cast<std::uint64_t>(getpid()); digits < sizeof own && (digits == 0 || pid != 0); pid /= 10)
		own[sizeof own - ++digits] = static_cast<char>('0' + pid % 10);
	return digits == length && std::memcmp(own + sizeof own - digits, text, length) == 0;
}

// Whether `text` begins with `prefix`; if so, moves `*rest` past it.
bool take_prefix(const char *text, const char *prefix, const char **rest)
{
	std::size_t length = std::strlen(prefix);
	if (std::strncmp(text, prefix, length) != 0)
		return false;
	*rest = text + length;
	return true;
}

// Whether a walked path (absolute, no "." or "..", single slashes, no
// link in it) names one of this process's descriptors itself: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/<own pid>/fd/N or
// /proc/<own pid>/task/<thread>/fd/N. These entries are links the kernel
// answers with the open file itself; reading them as text would lose the
// descriptor's offset and mode.
bool is_descriptor_path(const char *path, int *fd)
{
	for (int i = 0; i < 3; i++) {
		if (std::strcmp(path, kStandardNames[i]) == 0) {
			*fd = i;
			return true;
		}
	}
	const char *rest = nullptr;
	if (take_prefix(path, "/dev/fd/", &rest))
		return read_descriptor_number(rest, std::strlen(rest), fd);
	if (!take_prefix(path, "/proc/", &rest))
		return false;
	const char *slash = std::strchr(rest, '/');
	if (slash == nullptr || !is_own_pid(rest, static_cast<std::size_t>(slash - rest)))
		return false;
	rest = slash;
	if (take_prefix(rest, "/task/", &rest)) {
		slash = std::strchr(rest, '/');
		int thread;
		if (slash == nullptr || !read_descriptor_number(rest, static_cast<std::size_t>(slash - rest), &thread))
			return false;
		rest = slash;
	}
	return take_prefix(rest, "/fd/", &rest) && read_descriptor_number(rest, std::strlen(rest), fd);
}

// Walks `path` as the kernel would, component by component, following
// symbolic links, and says whether it reaches one of this process's
// descriptors: so "/dev//stdout", "/dev/./stdout", "//dev/stdout",
// "/proc/thread-self/fd/1" and a link of the user's to /dev/stdout all
// name descriptor 1. Opening such a name anew would start a second open
// file at offset 0, and for an output would empty what the shell's `>>`
// or a `{ ...; } > f` group has written so far. A path that leaves the
// walk (a missing component, a name too long for the buffer, too many
// links) names no descriptor; the opening then decides.
bool is_named_descriptor(const char *path, int *fd)
{
	char walked[kPathRoom + 1]; // the components walked so far
	char rest[2 * kPathRoom + 2]; // what is still to walk
	std::size_t path_length = std::strlen(path);
	if (path_length == 0 || path_length > kPathRoom)
		return false;
	std::memcpy(rest, path, path_length + 1);
	// A relative walk keeps its leading ".." components: with no link
	// walked through yet, they cannot be resolved, and only an absolute
	// link's text can lead to a descriptor.
	std::size_t length = 0;
	bool absolute = path[0] == '/';
	walked[0] = '\0';
	int links = 0;
	const char *next = rest;
	while (*next != '\0') {
		while (*next == '/')
			next++;
		const char *end = std::strchr(next, '/');
		if (end == nullptr)
			end = next + std::strlen(next);
		auto name_length = static_cast<std::size_t>(end - next);
		if (name_length == 0 || (name_length == 1 && next[0] == '.')) {
			next = end;
			continue;
		}
		std::size_t before = length;
		if (name_length == 2 && next[0] == '.' && next[1] == '.') {
			const char *last = std::strrchr(walked, '/');
			std::size_t parent = last == nullptr ? 0 : static_cast<std::size_t>(last - walked);
			bool only_parents = std::strcmp(walked + (last == nullptr ? 0 : parent + 1), "..") == 0;
			if (length > 0 && !only_parents) {
				length = parent;
				walked[length] = '\0';
				next = end;
				continue;
			}
			if (absolute) { // ".." of the root is the root
				next = end;
				continue;
			}
		}
		if (length + name_length + 2 > sizeof walked)
			return false;
		if (absolute || length > 0)
			walked[length++] = '/';
		std::memcpy(walked + length, next, name_length);
		length += name_length;
		walked[length] = '\0';
		next = end;
		if (absolute && is_descriptor_path(walked, fd)) {
			while (*next == '/')
				next++;
			// "/dev/fd/1/" or "/dev/fd/1/x" is no descriptor.
			return *next == '\0' && next == end;
		}
		if (name_length == 2 && walked[length - 1] == '.' && walked[length - 2] == '.')
			continue;
		char target[kPathRoom + 1];
		ssize_t got = readlink(length == 0 ? "/" : walked, target, sizeof target);
		if (got < 0) {
			if (errno == EINVAL)
				continue; // not a link
			return false;
		}
		auto target_length = static_cast<std::size_t>(got);
		std::size_t rest_length = std::strlen(next);
		if (target_length == 0 || target_length > kPathRoom || ++links > kMaxLinks ||
		    target_length + 1 + rest_length + 1 > sizeof rest)
			return false;
		// The link's text replaces its name: from the root when it is
		// absolute, else from the folder that holds the link.
		std::size_t separator = rest_length > 0 ? 1 : 0;
		std::memmove(rest + target_length + separator, next, rest_length + 1);
		std::memcpy(rest, target, target_length);
		if (separator != 0)
			rest[target_length] = '/';
		next = rest;
		if (target[0] == '/') {
			absolute = true;
			length = 0;
			walked[0] = '\0';
		} else {
			length = before;
			walked[length] = '\0';
		}
	}
	return false;
}

// Fills in what the run needs to know of an open descriptor, and its
// permission bits in `*mode`. Returns false for a directory, which is
// never a text file.
bool describe(int fd, bool owned, File *file, mode_t *mode)
{
	struct stat status;
	if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode))
		return false;
	file->handle = fd;
	file->owned = owned;
	file->is_device = S_ISCHR(status.st_mode);
	file->is_regular = S_ISREG(status.st_mode);
	file->volume = static_cast<std::uint64_t>(status.st_dev);
	file->index = static_cast<std::uint64_t>(status.st_ino);
	*mode = status.st_mode;
	return true;
}

// Whether a held descriptor is open and allows reading (or writing).
bool is_open_for(int fd, bool writing)
{
	int flags = fcntl(fd, F_GETFL);
	if (flags < 0)
		return false;
	int access = flags & O_ACCMODE;
	return access == O_RDWR || access == (writing ? O_WRONLY : O_RDONLY);
}

// Opens the output path for writing without emptying it, and says whether
// this call created the file. An existing file is opened as it is; a
// missing one is created exclusively, so that a file which appears in
// between is never taken for a new one. A dangling symbolic link cannot be
// created exclusively; its target is created through it.
int open_output_path(const char *path, bool *created)
{
	for (int attempt = 0; attempt < 100; attempt++) {
		int fd = open(path, O_WRONLY | kOpenFlags);
		if (fd >= 0 || errno != ENOENT) {
			*created = false;
			return fd;
		}
		fd = open(path, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0644);
		if (fd >= 0 || errno != EEXIST) {
			*created = fd >= 0;
			return fd;
		}
		struct stat status;
		if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
			fd = open(path, O_WRONLY | O_CREAT | kOpenFlags, 0644);
			*created = fd >= 0;
			return fd;
		}
		// Created by someone else in between: open it as existing.
	}
	errno = EAGAIN;
	return -1;
}

// Whether emptying the open regular file `file` would destroy what a
// standard descriptor holds of it: the file is the one that descriptor
// 0, 1 or 2 has open, in append mode or past the file's start. That is
// what the shell's `>>` or a `{ ...; } > f` group hands over; a name that
// reached the file without being recognised as the descriptor (a link
// switched after the walk) must not empty it.
bool is_held_by_standard_descriptor(const File *file)
{
	for (int fd = 0; fd <= 2; fd++) {
		struct stat status;
		if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
		    static_cast<std::uint64_t>(status.st_dev) != file->volume ||
		    static_cast<std::uint64_t>(status.st_ino) != file->index)
			continue;
		int flags = fcntl(fd, F_GETFL);
		if (flags < 0 || (flags & O_APPEND) != 0 || lseek(fd, 0, SEEK_CUR) != 0)
			return true;
	}
	return false;
}

} // namespace

bool open_input_file(const char *path, File *file)
{
	int fd;
	mode_t mode;
	if (is_named_descriptor(path, &fd))
		return is_open_for(fd, false) && describe(fd, false, file, &mode);
	fd = open(path, O_RDONLY | kOpenFlags);
	if (fd < 0)
		return false;
	if (!describe(fd, true, file, &mode)) {
		close(fd);
		return false;
	}
	return true;
}

bool open_output_file(const char *path, const File *input, File *file)
{
	int fd;
	mode_t mode;
	if (is_named_descriptor(path, &fd))
		return is_open_for(fd, true) && describe(fd, false, file, &mode) && !is_same_file(file, input);

	bool created = false;
	fd = open_output_path(path, &created);
	if (fd < 0)
		return false;
	bool usable = describe(fd, true, file, &mode) && !is_same_file(file, input) &&
		      (created || (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0) &&
		      !(file->is_regular && is_held_by_standard_descriptor(file));
	// Only an ordinary file is emptied; a device or a pipe has nothing to
	// empty, as with O_TRUNC.
	if (usable && file->is_regular && ftruncate(fd, 0) != 0)
		usable = false;
	if (!usable) {
		close(fd);
		return false;
	}
	return true;
}

std::ptrdiff_t file_read(const File *file, void *buffer, std::size_t size)
{
	for (;;) {
		ssize_t got = read(static_cast<int>(file->handle), buffer, size);
		if (got >= 0 || errno != EINTR)
			return got;
	}
}

bool file_write(const File *file, const void *bytes, std::size_t size)
{
	const char *next = static_cast<const char *>(bytes);
	while (size > 0) {
		ssize_t wrote = write(static_cast<int>(file->handle), next, size);
		if (wrote < 0 && errno == EINTR)
			continue;
		if (wrote <= 0)
			return false;
		next += wrote;
		size -= static_cast<std::size_t>(wrote);
	}
	return true;
}

bool file_close(File *file)
{
	if (!file->owned)
		return true;
	file->owned = false;
	return close(static_cast<int>(file->handle)) == 0;
}

void ignore_write_signals()
{
	std::signal(SIGPIPE, SIG_IGN);
	// A file-size limit (ulimit -f) then fails the write that passes it.
	std::signal(SIGXFSZ, SIG_IGN);
}

void write_standard_error(const char *text, std::size_t length)
{
	File error{2, false, false, false, 0, 0};
	file_write(&error, text, length);
}

bool write_standard_output(const char *text, std::size_t length)
{
	File output{1, false, false, false, 0, 0};
	return file_write(&output, text, length);
}

bool identify_path(const char *path, std::uint64_t *volume, std::uint64_t *index)
{
	struct stat status;
	if (stat(path, &status) != 0)
		return false;
	*volume = static_cast<std::uint64_t>(status.st_dev);
	*index = static_cast<std::uint64_t>(status.st_ino);
	return true;
}

bool is_directory(const char *path)
{
	struct stat status;
	return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool check_output_file(const char *path, const File *input)
{
	int fd;
	mode_t mode;
	if (is_named_descriptor(path, &fd)) {
		File held;
		return is_open_for(fd, true) && describe(fd, false, &held, &mode) && !is_same_file(&held, input);
	}
	struct stat status;
	if (stat(path, &status) != 0) {
		if (errno != ENOENT)
			return false;
		// A new file: its folder must take one.
		char folder[kMaxPathSize];
		const char *slash = std::strrchr(path, '/');
		std::size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
		if (length >= sizeof folder)
			return false;
		std::memcpy(folder, slash == nullptr ? "." : path, slash == nullptr ? 1 : length);
		folder[slash == nullptr ? 1 : length] = '\0';
		return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
	}
	File existing{-1, false, S_ISCHR(status.st_mode), S_ISREG(status.st_mode),
		      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
	if (S_ISDIR(status.st_mode) || is_same_file(&existing, input))
		return false;
	if (existing.is_regular &&
	    ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || is_held_by_standard_descriptor(&existing)))
		return false;
	return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

} // namespace srtretime
