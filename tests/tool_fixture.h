// Runs the built srtretime executable in a scratch directory and reports
// its exit status and files, for the end-to-end tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "test_files.h"

struct ToolRun {
	bool exited = false; // false when a signal ended it
	int status = -1;     // the exit status as a shell sees it (0-255)
	int signal = 0;
};

struct ToolOptions {
	std::string stdin_bytes;   // fed through a pipe when `use_stdin_pipe`
	bool use_stdin_pipe = false;
	std::function<void()> halfway; // called when half of stdin_bytes is written
	bool stdout_to_closed_pipe = false; // stdout is a pipe whose reader has gone
	int stdin_fd = -1; // a descriptor of the test's to hand the tool as its stdin
	int stdout_fd = -1; // and as its stdout
	// Files to hand the tool as its standard input, output or error, as a
	// shell's `< f`, `> f`, `>> f` or `2> f` would.
	std::string stdin_file;
	std::string stdout_file;
	bool stdout_append = false;
	std::string stderr_file;
	int umask = 022;
	bool unquoted = false; // Windows: the arguments as typed in cmd, so that the tool's C runtime expands wildcards
	std::vector<std::string> environment; // extra NAME=value entries
};

// Runs srtretime with `args` (not counting the program name).
ToolRun run_tool(const std::vector<std::string> &args, const ToolOptions &options = {});

// Whether the tool runs through an emulator (a cross build under
// qemu-user), where a shim cannot be preloaded into it.
bool tool_runs_under_emulator();

#if !defined(_WIN32)
struct ShellOptions {
	std::string tool;       // the tool "$T" names; the built one when empty
	bool as_nobody = false; // run the script as nobody, through setpriv
};

// Runs `script` with /bin/sh in `dir`, the built tool as "$T"; returns
// the exit status as a shell sees it (0-255), or -1 for a signal. A
// script to run as nobody that cannot drop to nobody (a test not run as
// root) ends with setpriv's failure.
int run_shell(const std::string &dir, const std::string &script, const ShellOptions &options = {});
#endif
