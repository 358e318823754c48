// The file interface on POSIX systems: descriptors, fstat identities, the broken-pipe signal.
#include "file_interface.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ascii.h"

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;

struct StandardName {
	const char *name;
	int fd;
};

const StandardName kStandardNames[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};

// The folders whose entries name the process's descriptors by number.
const char *const kDescriptorFolders[] = {"/dev/fd/", "/proc/self/fd/"};

// The descriptor that `path` names without reopening it: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N. Opening such a
// name anew would start a second open file at offset 0, and for an output
// would empty what the shell's `>>` or a `{ ...; } > f` group has written
// so far. N is written as the kernel writes it: no sign, no leading zero.
bool is_named_descriptor(const char *path, int *fd)
{
	for (const StandardName &standard : kStandardNames) {
		if (std::strcmp(path, standard.name) == 0) {
			*fd = standard.fd;
			return true;
		}
	}
	const char *number = nullptr;
	for (const char *prefix : kDescriptorFolders) {
		std::size_t length = std::strlen(prefix);
		if (std::strncmp(path, prefix, length) == 0)
			number = path + length;
	}
	if (number == nullptr || !is_digit(*number) || (number[0] == '0' && number[1] != '\0'))
		return false;
	long value = 0;
	for (const char *p = number; *p != '\0'; p++) {
		// A descriptor is an int; a longer number names none.
		if (!is_digit(*p) || value > 99999999)
			return false;
		value = value * 10 + (*p - '0');
	}
	*fd = static_cast<int>(value);
	return true;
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
		      (created || (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0);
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

void ignore_broken_pipe()
{
	std::signal(SIGPIPE, SIG_IGN);
}
