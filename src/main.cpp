// The entry point: hands the command line to the run and its status to the process exit.
#include "file_interface.h"
#include "run.h"

#if defined(_WIN32)
#include <cstddef>

// The command line is at most 32,767 UTF-16 units, each of which becomes
// at most 3 bytes, and five arguments bring five NULs.
constexpr std::size_t kArgumentBytes = 32767 * 3 + 5;

int wmain(int argc, wchar_t *wide_argv[])
{
	ignore_write_signals();
	char text[kArgumentBytes];
	char *argv[5] = {};
	// The run looks at the arguments only when there are four of them
	// after the program name; any other count ends it with -1 first.
	if (argc == 5) {
		std::size_t used = 0;
		for (int i = 0; i < argc; i++) {
			std::size_t length = narrow_argument(wide_argv[i], text + used, sizeof text - used);
			if (length == 0)
				return kStatusUsage;
			argv[i] = text + used;
			used += length;
		}
	}
	return run_conversion(argc, argv);
}
#else
int main(int argc, char *argv[])
{
	// A reader that goes away must show up as a failed write, reported
	// through the exit status, not as a silent death by a signal.
	ignore_write_signals();
	return run_conversion(argc, argv);
}
#endif
