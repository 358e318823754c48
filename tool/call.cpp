// The two forms of call: the classic four arguments run as they always have; every other command line is the options form.
#include "call.h"

#include <cstring>

#include "file_interface.h"
#include "options_call.h"
#include "run.h"

namespace {

// Reads a rate argument as the classic call does, but from a copy: a
// command line that turns out to be the options form keeps its texts (a
// file named "a,b" stays so). A text too long to copy is no file name
// that can be opened, and is read in place.
double read_rate_copy(char *text)
{
	char copy[kMaxPathSize];
	if (std::strlen(text) >= sizeof copy)
		return read_rate(text);
	std::strcpy(copy, text);
	return read_rate(copy);
}

} // namespace

bool is_classic_call(int argc, char *argv[], double *source_rate, double *target_rate)
{
	if (argc != 5)
		return false;
	const char *first = argv[1];
	if (std::strncmp(first, "--", 2) == 0 || std::strcmp(first, "-n") == 0 || std::strcmp(first, "-v") == 0 ||
	    std::strcmp(first, "-h") == 0)
		return false;
	*source_rate = read_rate_copy(argv[2]);
	if (!is_usable_rate(*source_rate))
		return false;
	*target_rate = read_rate_copy(argv[3]);
	return is_usable_rate(*target_rate);
}

int run_call(int argc, char *argv[])
{
	double source_rate;
	double target_rate;
	if (is_classic_call(argc, argv, &source_rate, &target_rate)) {
		RunReport report;
		return run_classic(argv[1], source_rate, target_rate, argv[4], &report);
	}
	return run_options_call(argc, argv);
}
