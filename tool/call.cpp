// The two forms of call: the classic four arguments run as they always have; every other command line is the options form.
#include "call.h"

#include <cstring>

#include "options_call.h"
#include "srtretime.h"

bool is_classic_call(int argc, char *argv[], double *source_rate, double *target_rate)
{
	if (argc != 5)
		return false;
	const char *first = argv[1];
	if (std::strncmp(first, "--", 2) == 0 || std::strcmp(first, "-n") == 0 || std::strcmp(first, "-v") == 0 ||
	    std::strcmp(first, "-h") == 0)
		return false;
	return srtretime_read_rate(argv[2], source_rate) == SRTRETIME_OPTIONS_FINE &&
	       srtretime_read_rate(argv[3], target_rate) == SRTRETIME_OPTIONS_FINE;
}

int run_call(int argc, char *argv[])
{
	srtretime_options options;
	srtretime_options_init(&options);
	if (!is_classic_call(argc, argv, &options.source_rate, &options.target_rate))
		return run_options_call(argc, argv);
	// Silent: the exit status is the classic call's only report.
	options.classic = 1;
	options.rates = 1;
	return srtretime_convert_file(argv[1], argv[4], &options, nullptr);
}
