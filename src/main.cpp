// srtretime INPUT SOURCE_FPS TARGET_FPS OUTPUT
#include <csignal>

#include "conversion.h"

int main(int argc, char *argv[])
{
	// A reader that goes away must show up as a failed write, reported
	// through the exit status, not as a silent death by SIGPIPE.
	std::signal(SIGPIPE, SIG_IGN);
	return run_conversion(argc, argv);
}
