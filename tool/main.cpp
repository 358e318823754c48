// The entry point: hands the command line to the call and its status to the process exit.
#include "call.h"
#include "file_interface.h"

int main(int argc, char *argv[])
{
	// A reader that goes away, or a file-size limit, must show up as a
	// failed write, reported through the exit status, not as a silent
	// death by a signal.
	srtretime::ignore_write_signals();
	return run_call(argc, argv);
}
