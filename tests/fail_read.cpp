// A test-only shim, loaded with LD_PRELOAD, that makes read() fail with
// EIO from the Nth call on (FAIL_READ_AFTER=N; 0 fails the first read).
// It keeps the shipped tool free of test hooks: the failure is injected at
// the seam between the tool and the C library.
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

namespace {

long calls = 0;

} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
	using ReadFunction = ssize_t (*)(int, void *, size_t);
	static auto next = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
	const char *after = std::getenv("FAIL_READ_AFTER");
	if (after != nullptr && fd > 2 && calls++ >= std::atol(after)) {
		errno = EIO;
		return -1;
	}
	return next(fd, buffer, count);
}
