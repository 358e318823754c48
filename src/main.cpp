// srtretime INPUT SOURCE_FPS TARGET_FPS OUTPUT
#include "run.h"
#include "file_interface.h"

int main(int argc, char *argv[])
{
	// A reader that goes away must show up as a failed write, reported
	// through the exit status, not as a silent death by SIGPIPE.
	ignore_broken_pipe();
	return run_conversion(argc, argv);
}
