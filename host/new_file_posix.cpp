// The new file of a POSIX replacement: its temporary names, the signals that must not leave it behind, what it takes on.
#include "new_file_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace srtretime {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one named new file a signal must not leave behind (the run makes
// one at a time). The handler reads it, so it is plain data, filled in
// before `armed` is set. SIGPIPE needs none: the tool ignores it.
struct Cleanup {
	int folder;
	char name[64];
	volatile std::sig_atomic_t armed;
	bool installed;
	unsigned serial; // of the temporary names
};

Cleanup cleanup;

extern "C" void remove_new_file(int signal_number)
{
	if (cleanup.armed != 0)
		unlinkat(cleanup.folder, cleanup.name, 0);
	// Then end as the signal would have ended the run.
	struct sigaction fallback{};
	fallback.sa_handler = SIG_DFL;
	sigemptyset(&fallback.sa_mask);
	sigaction(signal_number, &fallback, nullptr);
	raise(signal_number);
}

void install_cleanup()
{
	if (cleanup.installed)
		return;
	cleanup.installed = true;
	for (int signal_number : kCleanupSignals) {
		struct sigaction previous{};
		// A signal ignored from the start (nohup's SIGHUP) stays ignored.
		if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
			continue;
		struct sigaction action{};
		action.sa_handler = remove_new_file;
		sigemptyset(&action.sa_mask);
		for (int other : kCleanupSignals)
			sigaddset(&action.sa_mask, other);
		sigaction(signal_number, &action, nullptr);
	}
}

// A file created under a fresh temporary name in `folder`, or -1.
int create_temporary(int folder, char *name, std::size_t size, mode_t mode)
{
	for (int attempt = 0; attempt < 100; attempt++) {
		next_temporary_name(name, size);
		int fd = openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	return -1;
}

// Room for one list of attribute names and one value (the largest the
// kernel allows), or one block of a copy.
struct Scratch {
	char names[65536];
	char value[65536];
};

Scratch scratch;

// A copy of the file read, from its descriptor.
bool copy_input(const Replacement *replacement, char *kept, std::size_t size)
{
	auto folder = static_cast<int>(replacement->folder);
	auto input = static_cast<int>(replacement->input.handle);
	int to = create_temporary(folder, kept, size, 0600);
	if (to < 0)
		return false;
	bool copied = true;
	for (off_t at = 0;;) {
		ssize_t got = pread(input, scratch.value, sizeof scratch.value, at);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0) {
			copied = got == 0;
			break;
		}
		File out{to, false, false, true, 0, 0};
		if (!file_write(&out, scratch.value, static_cast<std::size_t>(got))) {
			copied = false;
			break;
		}
		at += got;
	}
	const FileState &before = replacement->before;
	(void)!fchown(to, static_cast<uid_t>(before.owner), static_cast<gid_t>(before.group));
	copied = copied && fchmod(to, static_cast<mode_t>(before.mode)) == 0 && fsync(to) == 0;
	if (close(to) != 0)
		copied = false;
	if (!copied)
		unlinkat(folder, kept, 0);
	return copied;
}

#if defined(__linux__)

// The attributes a file's successor keeps: the user's, its access ACL,
// and the security ones but the kernel's own integrity records.
bool is_kept_attribute(const char *name)
{
	if (std::strncmp(name, "user.", 5) == 0 || std::strcmp(name, "system.posix_acl_access") == 0)
		return true;
	return std::strncmp(name, "security.", 9) == 0 && std::strcmp(name, "security.evm") != 0 &&
	       std::strcmp(name, "security.ima") != 0;
}

// Where the attributes come from: the input's descriptor, or for what
// stands in an output folder its path through /proc (a descriptor opened
// only as a path reads none itself).
struct Source {
	int fd;
	char path[64];
};

ssize_t list_attributes(const Source *source)
{
	return source->path[0] != '\0' ? listxattr(source->path, scratch.names, sizeof scratch.names)
				       : flistxattr(source->fd, scratch.names, sizeof scratch.names);
}

ssize_t read_attribute(const Source *source, const char *name)
{
	return source->path[0] != '\0' ? getxattr(source->path, name, scratch.value, sizeof scratch.value)
				       : fgetxattr(source->fd, name, scratch.value, sizeof scratch.value);
}

Refusal refuse_attribute(Replacement *replacement, const char *name)
{
	// A name is at most 255 bytes; anything longer is cut, never overrun.
	std::size_t length = std::strlen(name);
	if (length >= sizeof replacement->attribute)
		length = sizeof replacement->attribute - 1;
	std::memcpy(replacement->attribute, name, length);
	replacement->attribute[length] = '\0';
	return Refusal::kAttribute;
}

// Copies the kept attributes to the new file, and takes from it an ACL
// it inherited from its folder that the file it replaces lacked. A
// security label that cannot be copied leaves the folder's in place.
Refusal copy_attributes(const Source *source, Replacement *replacement)
{
	auto to = static_cast<int>(replacement->file.handle);
	ssize_t length = list_attributes(source);
	if (length < 0 && errno != ENOTSUP)
		return refuse_attribute(replacement, "(the list of them)");
	bool had_acl = false;
	for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(scratch.names + at)) + 1) {
		const char *name = scratch.names + at;
		if (!is_kept_attribute(name))
			continue;
		had_acl = had_acl || std::strcmp(name, "system.posix_acl_access") == 0;
		ssize_t size = read_attribute(source, name);
		if (size >= 0 && fsetxattr(to, name, scratch.value, static_cast<std::size_t>(size), 0) == 0)
			continue;
		if (std::strcmp(name, "security.selinux") != 0)
			return refuse_attribute(replacement, name);
		replacement->label_not_kept = true;
	}
	if (!had_acl && fremovexattr(to, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP)
		return refuse_attribute(replacement, "system.posix_acl_access");
	return Refusal::kNone;
}

Refusal keep_attributes(Replacement *replacement)
{
	Source source{static_cast<int>(replacement->input.handle), ""};
	if (replacement->path != nullptr)
		return copy_attributes(&source, replacement);
	// What stands in the output folder, held while its attributes are read.
	int fd = openat(static_cast<int>(replacement->folder), replacement->name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
	struct stat status;
	if (fd < 0 || fstat(fd, &status) != 0 || static_cast<std::uint64_t>(status.st_ino) != replacement->before.id.index) {
		if (fd >= 0)
			close(fd);
		return Refusal::kChanged;
	}
	source.fd = fd;
	std::snprintf(source.path, sizeof source.path, "/proc/self/fd/%d", fd);
	Refusal refusal = copy_attributes(&source, replacement);
	close(fd);
	return refusal;
}

#else

Refusal keep_attributes(Replacement *)
{
	return Refusal::kNone; // no extended attributes this build knows of
}

#endif

} // namespace

void next_temporary_name(char *name, std::size_t size)
{
	auto pid = static_cast<unsigned long>(getpid()) & 0xFFFFFFFFUL;
	std::snprintf(name, size, ".srtretime-%08lx-%05x", pid, cleanup.serial++ & 0xFFFFFU);
}

int create_named_file(Replacement *replacement, mode_t mode)
{
	install_cleanup();
	sigset_t signals;
	block_cleanup_signals(&signals);
	auto folder = static_cast<int>(replacement->folder);
	int fd = create_temporary(folder, replacement->temporary, sizeof replacement->temporary, mode);
	if (fd >= 0) {
		replacement->named = true;
		cleanup.folder = folder;
		std::snprintf(cleanup.name, sizeof cleanup.name, "%s", replacement->temporary);
		cleanup.armed = 1;
	}
	restore_signals(&signals);
	return fd;
}

bool link_descriptor(int fd, int folder, const char *name)
{
#if defined(AT_EMPTY_PATH)
	// Allowed to the superuser; anyone may link through /proc instead.
	if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
		return true;
	if (errno == EEXIST)
		return false;
#endif
	char path[32];
	std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
	return linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

bool keep_input(const Replacement *replacement, char *kept, std::size_t size)
{
	for (int attempt = 0; attempt < 100; attempt++) {
		next_temporary_name(kept, size);
		if (link_descriptor(static_cast<int>(replacement->input.handle), static_cast<int>(replacement->folder), kept))
			return true;
		if (errno != EEXIST)
			break;
	}
	return copy_input(replacement, kept, size);
}

Refusal take_on(Replacement *replacement)
{
	auto fd = static_cast<int>(replacement->file.handle);
	const FileState &before = replacement->before;
	struct stat now;
	if (fstat(fd, &now) != 0)
		return Refusal::kFailed;
	// The owner first: a change of owner clears the set-ID bits and
	// file capabilities, which the attributes and the mode then give back.
	if ((now.st_uid != before.owner || now.st_gid != before.group) &&
	    fchown(fd, static_cast<uid_t>(before.owner), static_cast<gid_t>(before.group)) != 0)
		return Refusal::kOwner;
	Refusal refusal = keep_attributes(replacement);
	if (refusal != Refusal::kNone)
		return refusal;
	return fchmod(fd, static_cast<mode_t>(before.mode)) == 0 ? Refusal::kNone : Refusal::kFailed;
}

void block_cleanup_signals(sigset_t *previous)
{
	sigset_t signals;
	sigemptyset(&signals);
	for (int signal_number : kCleanupSignals)
		sigaddset(&signals, signal_number);
	sigprocmask(SIG_BLOCK, &signals, previous);
}

void restore_signals(const sigset_t *previous)
{
	sigprocmask(SIG_SETMASK, previous, nullptr);
}

void disarm_cleanup()
{
	cleanup.armed = 0;
}

} // namespace srtretime
