// Runs the built srtretime with fork and execve, through the cross build's emulator where there is one.
#include "tool_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SRTRETIME_PATH
#error "SRTRETIME_PATH must name the built executable"
#endif

#ifndef SRTRETIME_LAUNCHER
// Empty means no emulator; only the first byte is tested.
#define SRTRETIME_LAUNCHER "" // an emulator that runs the tool for a cross build
#endif

bool tool_runs_under_emulator()
{
	return *SRTRETIME_LAUNCHER != '\0';
}

extern char **environ;

ToolRun run_tool(const std::vector<std::string> &args, const ToolOptions &options)
{
	std::vector<std::string> storage;
	if (*SRTRETIME_LAUNCHER != '\0')
		storage.push_back(SRTRETIME_LAUNCHER);
	storage.push_back(SRTRETIME_PATH);
	storage.insert(storage.end(), args.begin(), args.end());
	std::vector<char *> argv;
	// argv points into storage, which stays alive until execve.
	for (auto &arg : storage)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	std::vector<std::string> env_storage;
	for (char **e = environ; *e != nullptr; e++)
		env_storage.push_back(*e);
	env_storage.insert(env_storage.end(), options.environment.begin(), options.environment.end());
	std::vector<char *> envp;
	for (auto &entry : env_storage)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	int in_pipe[2] = {-1, -1};
	int out_pipe[2] = {-1, -1};
	if (options.use_stdin_pipe && pipe(in_pipe) != 0)
		throw std::runtime_error("pipe failed");
	if (options.stdout_to_closed_pipe && pipe(out_pipe) != 0)
		throw std::runtime_error("pipe failed");

	// Feeding a tool that has stopped reading must not kill the test.
	std::signal(SIGPIPE, SIG_IGN);
	pid_t child = fork();
	if (child < 0)
		throw std::runtime_error("fork failed");
	if (child == 0) {
		// The tool starts as a shell would start it: SIGPIPE at its default.
		std::signal(SIGPIPE, SIG_DFL);
		umask(static_cast<mode_t>(options.umask));
		if (options.use_stdin_pipe) {
			dup2(in_pipe[0], 0);
			close(in_pipe[0]);
			close(in_pipe[1]);
		}
		if (options.stdin_fd >= 0)
			dup2(options.stdin_fd, 0);
		// Asks for mode 0644, which umask then narrows. A failed open or dup2 exits 126, kept
		// apart from the 127 of a failed exec.
		auto redirect = [](const std::string &path, int flags, int fd) {
			int opened = open(path.c_str(), flags, 0644);
			if (opened < 0 || dup2(opened, fd) < 0)
				_exit(126);
			close(opened);
		};
		// Each later step replaces fd 0 or 1: stdin_fd, then stdin_file; then the stdout file,
		// stdout_fd, and the closed pipe last.
		if (!options.stdin_file.empty())
			redirect(options.stdin_file, O_RDONLY, 0);
		if (!options.stdout_file.empty())
			redirect(options.stdout_file, O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC), 1);
		if (!options.stderr_file.empty())
			redirect(options.stderr_file, O_WRONLY | O_CREAT | O_TRUNC, 2);
		if (options.stdout_fd >= 0)
			dup2(options.stdout_fd, 1);
		if (options.stdout_to_closed_pipe) {
			dup2(out_pipe[1], 1);
			close(out_pipe[0]);
			close(out_pipe[1]);
		}
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
	if (options.use_stdin_pipe) {
		close(in_pipe[0]);
		const std::string &bytes = options.stdin_bytes;
		// Example: 9 bytes give half 4, written first with halfway called, then 5; with under 2
		// bytes, halfway is never called.
		std::size_t half = bytes.size() / 2;
		for (std::size_t done = 0; done < bytes.size();) {
			std::size_t stop = done < half ? half : bytes.size();
			// A tool that quit reading makes this fail with EPIPE rather than raising a signal,
			// since the parent ignores SIGPIPE.
			ssize_t wrote = write(in_pipe[1], bytes.data() + done, stop - done);
			if (wrote <= 0)
				break;
			done += static_cast<std::size_t>(wrote);
			if (done == half && options.halfway)
				options.halfway();
		}
		close(in_pipe[1]);
	}
	// The child closed its read end before exec; once these go, its stdout has no reader at all.
	if (options.stdout_to_closed_pipe) {
		close(out_pipe[0]);
		close(out_pipe[1]);
	}
	int status = 0;
	// waitpid is retried when a signal interrupts it, so status is filled in by the child's end.
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	ToolRun run;
	run.exited = WIFEXITED(status);
	run.status = run.exited ? WEXITSTATUS(status) : -1;
	run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
	return run;
}

int run_shell(const std::string &dir, const std::string &script, const ShellOptions &options)
{
	// An empty tool means the built executable; $T names it directly, or names the launcher script
	// that wraps it.
	const std::string tool = options.tool.empty() ? SRTRETIME_PATH : options.tool;
	pid_t child = fork();
	if (child < 0)
		throw std::runtime_error("fork failed");
	if (child == 0) {
		std::signal(SIGPIPE, SIG_DFL);
		if (chdir(dir.c_str()) != 0 || setenv("T", tool.c_str(), 1) != 0)
			_exit(127);
		if (*SRTRETIME_LAUNCHER != '\0') {
			// "$T" must stay one word: a script that starts the emulator.
			std::string script_path = dir + "/.srtretime-launcher";
			// Example: launcher L and tool P give exec L P "$@", so the script's arguments reach
			// the tool unsplit.
			std::string text = std::string("#!/bin/sh\nexec ") + SRTRETIME_LAUNCHER + " " + tool + " \"$@\"\n";
			FILE *launcher = std::fopen(script_path.c_str(), "w");
			if (launcher == nullptr || std::fputs(text.c_str(), launcher) < 0 || std::fclose(launcher) != 0 ||
			    chmod(script_path.c_str(), 0755) != 0 || setenv("T", script_path.c_str(), 1) != 0)
				_exit(127);
		}
		// setpriv sets real and effective user and group ids and clears supplementary groups
		// before sh runs the script.
		if (options.as_nobody)
			execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh",
			      "-c", script.c_str(), static_cast<char *>(nullptr));
		else
			execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
		// Reached only when exec failed; 127 is what a shell reports for a command it could not
		// run.
		_exit(127);
	}
	int status = 0;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	// A shell ended by a signal gives -1; otherwise the result is its 0-255 exit status.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
