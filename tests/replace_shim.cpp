// A test-only shim, loaded with LD_PRELOAD, that meddles with a replacement at its seams with the C library:
//
//   SHIM_AT=fsync|exchange  where to act: at the first fsync (the new file
//                           is written, nothing checked yet) or at the
//                           exchange (after the checks)
//   SHIM_RENAMES=a>b;c>d    the renames another process makes there
//   SHIM_APPEND=path        or a line another writer appends there
//   SHIM_REFUSE_EXCHANGE=1  renameat2's exchange fails with EINVAL, as on
//                           a file system without it
//   SHIM_REFUSE_TMPFILE=1   O_TMPFILE fails with EOPNOTSUPP, likewise
//   SHIM_SIGNAL=N, SHIM_SIGNAL_AFTER=BYTES  raise signal N once that many
//                           bytes have gone to files (not to fds 0-2)
//   SHIM_LOG=path           appends "tmpfile" or "named" for each new file
//                           the tool creates, so a test knows which path ran
//
// Everything happens inside the tool's own calls, at a fixed point, so
// each race is the same every time.
#undef _FILE_OFFSET_BITS // openat and openat64 are both defined here

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool acted = false;
long long bytes_written = 0;
bool raised = false;

bool is_set(const char *name)
{
	const char *value = std::getenv(name);
	return value != nullptr && *value != '\0';
}

void log_creation(const char *what)
{
	const char *path = std::getenv("SHIM_LOG");
	if (path == nullptr)
		return;
	FILE *log = std::fopen(path, "a");
	if (log == nullptr)
		return;
	std::fprintf(log, "%s\n", what);
	std::fclose(log);
}

// Makes the renames of SHIM_RENAMES ("a>b;c>d"), or the append of
// SHIM_APPEND, once, if this is the place SHIM_AT names.
void act(const char *place)
{
	const char *at = std::getenv("SHIM_AT");
	if (acted || at == nullptr || std::strcmp(at, place) != 0)
		return;
	acted = true;
	if (const char *renames = std::getenv("SHIM_RENAMES")) {
		char list[4096];
		std::snprintf(list, sizeof list, "%s", renames);
		for (char *pair = std::strtok(list, ";"); pair != nullptr; pair = std::strtok(nullptr, ";")) {
			char *arrow = std::strchr(pair, '>');
			if (arrow == nullptr || (*arrow = '\0', std::rename(pair, arrow + 1)) != 0)
				std::abort(); // a broken row, not a finding
		}
	}
	if (const char *path = std::getenv("SHIM_APPEND")) {
		FILE *file = std::fopen(path, "a");
		if (file == nullptr || std::fputs("late\n", file) < 0 || std::fclose(file) != 0)
			std::abort();
	}
}

template <typename Function>
Function next_of(const char *name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool is_tmpfile(int flags)
{
#if defined(O_TMPFILE)
	return (flags & O_TMPFILE) == O_TMPFILE;
#else
	(void)flags;
	return false;
#endif
}

template <typename Open>
int open_at(Open next, int folder, const char *path, int flags, mode_t mode)
{
	if (is_tmpfile(flags) && is_set("SHIM_REFUSE_TMPFILE")) {
		errno = EOPNOTSUPP;
		return -1;
	}
	int fd = next(folder, path, flags, mode);
	if (fd >= 0 && is_tmpfile(flags))
		log_creation("tmpfile");
	else if (fd >= 0 && (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0 && std::strncmp(path, ".srtretime-", 11) == 0)
		log_creation("named");
	return fd;
}

mode_t mode_argument(int flags, va_list arguments)
{
	return (flags & O_CREAT) != 0 || is_tmpfile(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" int fsync(int fd)
{
	static auto next = next_of<int (*)(int)>("fsync");
	act("fsync");
	return next(fd);
}

extern "C" int renameat2(int from_folder, const char *from, int to_folder, const char *to, unsigned int flags)
{
	using Rename = int (*)(int, const char *, int, const char *, unsigned int);
	static auto next = next_of<Rename>("renameat2");
#if defined(RENAME_EXCHANGE)
	if ((flags & RENAME_EXCHANGE) != 0) {
		act("exchange");
		if (is_set("SHIM_REFUSE_EXCHANGE")) {
			errno = EINVAL;
			return -1;
		}
	}
#endif
	return next(from_folder, from, to_folder, to, flags);
}

extern "C" int openat(int folder, const char *path, int flags, ...)
{
	static auto next = next_of<int (*)(int, const char *, int, ...)>("openat");
	va_list arguments;
	va_start(arguments, flags);
	mode_t mode = mode_argument(flags, arguments);
	va_end(arguments);
	return open_at(next, folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char *path, int flags, ...)
{
	static auto next = next_of<int (*)(int, const char *, int, ...)>("openat64");
	va_list arguments;
	va_start(arguments, flags);
	mode_t mode = mode_argument(flags, arguments);
	va_end(arguments);
	return open_at(next, folder, path, flags, mode);
}

extern "C" ssize_t write(int fd, const void *bytes, size_t count)
{
	static auto next = next_of<ssize_t (*)(int, const void *, size_t)>("write");
	const char *after = std::getenv("SHIM_SIGNAL_AFTER");
	if (after != nullptr && fd > 2) {
		bytes_written += static_cast<long long>(count);
		if (!raised && bytes_written >= std::atoll(after)) {
			raised = true;
			raise(std::atoi(std::getenv("SHIM_SIGNAL")));
		}
	}
	return next(fd, bytes, count);
}
