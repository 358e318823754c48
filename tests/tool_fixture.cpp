/*
 * Starts the built tool as a child process and waits for it to end: CreateProcessW on Windows,
 * fork and execve elsewhere. Its standard streams are wired as ToolOptions ask. Pipes and files
 * for the child are opened before the start, and the parent's copies are closed after it, so end
 * of input and a vanished reader reach the tool. run_shell runs a /bin/sh script in a directory
 * with $T naming the tool, going through the emulator when SRTRETIME_LAUNCHER is set.
 */
#include "tool_fixture.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SRTRETIME_PATH
#error "SRTRETIME_PATH must name the built executable"
#endif

#endif

#ifndef SRTRETIME_LAUNCHER
// An empty string means no emulator; the argv and $T setups below test only its first byte.
#define SRTRETIME_LAUNCHER "" // an emulator that runs the tool for a cross build
#endif

bool tool_runs_under_emulator()
{
	return *SRTRETIME_LAUNCHER != '\0';
}

#if defined(_WIN32)

namespace {

std::wstring widened(const std::string &text)
{
	if (text.empty())
		return std::wstring();
	// The first call passes no buffer and only measures the UTF-16 length; the second fills a
	// string of exactly that size.
	int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
	std::wstring wide(static_cast<std::size_t>(length), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
	return wide;
}

// One argument quoted the way the C runtime splits a command line:
// backslashes double only before a quote.
std::wstring quoted(const std::wstring &argument)
{
	std::wstring out = L"\"";
	std::size_t backslashes = 0;
	for (wchar_t c : argument) {
		if (c == L'\\') {
			backslashes++;
			continue;
		}
		// Held-back backslashes are written only once a non-backslash follows: doubled plus one
		// before a quote, as they are otherwise.
		out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
		backslashes = 0;
		out += c;
	}
	out.append(backslashes * 2, L'\\');
	return out + L"\"";
}

} // namespace

ToolRun run_tool(const std::vector<std::string> &args, const ToolOptions &options)
{
	// The program path is quoted like any argument, so a path with spaces stays one word.
	std::wstring command = quoted(widened(SRTRETIME_PATH));
	for (const std::string &arg : args)
		command += L" " + quoted(widened(arg));
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
	startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	// Handles made with these attributes are inheritable, and CreateProcessW with inheritance TRUE
	// passes them to the tool.
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	std::vector<HANDLE> handed; // closed once the tool has started
	HANDLE input_writer = nullptr;
	if (options.stdout_to_closed_pipe) {
		HANDLE read_end = nullptr;
		HANDLE write_end = nullptr;
		if (!CreatePipe(&read_end, &write_end, &inherit, 0))
			throw std::runtime_error("CreatePipe failed");
		CloseHandle(read_end); // the reader is gone before the tool writes
		startup.hStdOutput = write_end;
		handed.push_back(write_end);
	}
	if (options.use_stdin_pipe) {
		HANDLE read_end = nullptr;
		// The writer end is made non-inheritable; if the child held a copy, closing ours would
		// never give it end of file.
		if (!CreatePipe(&read_end, &input_writer, &inherit, 0) ||
		    !SetHandleInformation(input_writer, HANDLE_FLAG_INHERIT, 0))
			throw std::runtime_error("CreatePipe failed");
		startup.hStdInput = read_end;
		handed.push_back(read_end);
	}
	constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
	if (!options.stdin_file.empty()) {
		startup.hStdInput = CreateFileW(widened(options.stdin_file).c_str(), GENERIC_READ, kShareAll, &inherit,
						OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
		handed.push_back(startup.hStdInput);
	}
	if (!options.stdout_file.empty()) {
		// `>> f` opens for appending only; `> f` creates or empties.
		startup.hStdOutput = CreateFileW(widened(options.stdout_file).c_str(),
						 options.stdout_append ? FILE_APPEND_DATA : GENERIC_WRITE, kShareAll,
						 &inherit, options.stdout_append ? OPEN_ALWAYS : CREATE_ALWAYS,
						 FILE_ATTRIBUTE_NORMAL, nullptr);
		handed.push_back(startup.hStdOutput);
	}
	// CreateFileW reports failure as INVALID_HANDLE_VALUE, so opened files are checked here,
	// before any start.
	for (HANDLE handle : handed) {
		if (handle == INVALID_HANDLE_VALUE)
			throw std::runtime_error("a standard handle for the tool could not be opened");
	}
	// Under wine on a busy machine a start now and then fails with
	// ERROR_INTERNAL_ERROR, the tool never having run; a start that fails
	// is tried again, up to five times in all.
	PROCESS_INFORMATION process = {};
	for (int attempt = 1;; attempt++) {
		if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
				   &process))
			break;
		DWORD error = GetLastError();
		if (attempt == 5)
			throw std::runtime_error("CreateProcessW failed, error " + std::to_string(error));
		Sleep(200);
	}
	// The child now holds its own copies, so closing ours leaves the tool as the only holder of
	// these ends.
	for (HANDLE handle : handed)
		CloseHandle(handle);
	if (input_writer != nullptr) {
		const std::string &bytes = options.stdin_bytes;
		// Feeding starts only after the child runs, since the pipe may hold less than the input; a
		// failed or zero-byte write stops it.
		for (std::size_t done = 0; done < bytes.size();) {
			DWORD wrote = 0;
			if (!WriteFile(input_writer, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote,
				       nullptr) ||
			    wrote == 0)
				break;
			done += wrote;
		}
		CloseHandle(input_writer);
	}
	WaitForSingleObject(process.hProcess, INFINITE);
	DWORD code = 0;
	GetExitCodeProcess(process.hProcess, &code);
	CloseHandle(process.hThread);
	CloseHandle(process.hProcess);
	ToolRun run;
	run.exited = true;
	// Example: exit code 0x103 reads as 3. exited is set unconditionally, and signal stays 0.
	run.status = static_cast<int>(code & 0xFF); // as a shell that keeps 8 bits sees it
	return run;
}

#else

extern char **environ;

ToolRun run_tool(const std::vector<std::string> &args, const ToolOptions &options)
{
	std::vector<std::string> storage;
	// Under an emulator, argv[0] is the launcher and the tool path becomes its first argument.
	if (*SRTRETIME_LAUNCHER != '\0')
		storage.push_back(SRTRETIME_LAUNCHER);
	storage.push_back(SRTRETIME_PATH);
	storage.insert(storage.end(), args.begin(), args.end());
	std::vector<char *> argv;
	for (auto &arg : storage)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	std::vector<std::string> env_storage;
	for (char **e = environ; *e != nullptr; e++)
		env_storage.push_back(*e);
	// Extra entries follow the inherited ones, so a name given both ways appears twice in the
	// child's environment.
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
		// Example: with the default 022, a file the tool creates asking for 0666 gets 0644.
		umask(static_cast<mode_t>(options.umask));
		if (options.use_stdin_pipe) {
			dup2(in_pipe[0], 0);
			close(in_pipe[0]);
			close(in_pipe[1]);
		}
		// This is applied after the pipe, so stdin_fd wins over use_stdin_pipe; likewise the
		// closed pipe below wins over stdout_fd.
		if (options.stdin_fd >= 0)
			dup2(options.stdin_fd, 0);
		if (options.stdout_fd >= 0)
			dup2(options.stdout_fd, 1);
		if (options.stdout_to_closed_pipe) {
			dup2(out_pipe[1], 1);
			close(out_pipe[0]);
			close(out_pipe[1]);
		}
		execve(argv[0], argv.data(), envp.data());
		// Reached only when execve failed; _exit skips atexit handlers and stdio buffers copied by
		// fork.
		_exit(127);
	}
	if (options.use_stdin_pipe) {
		close(in_pipe[0]);
		const std::string &bytes = options.stdin_bytes;
		// Writes stop at exactly half so that halfway runs with half delivered. Example: 7 bytes
		// give 3, then 4. With under 2 bytes, half is 0 and halfway is never called.
		std::size_t half = bytes.size() / 2;
		for (std::size_t done = 0; done < bytes.size();) {
			std::size_t stop = done < half ? half : bytes.size();
			ssize_t wrote = write(in_pipe[1], bytes.data() + done, stop - done);
			// With SIGPIPE ignored, a tool that quit reading makes write fail with EPIPE, which
			// ends the feed.
			if (wrote <= 0)
				break;
			done += static_cast<std::size_t>(wrote);
			if (done == half && options.halfway)
				options.halfway();
		}
		close(in_pipe[1]);
	}
	if (options.stdout_to_closed_pipe) {
		// The child closed its read end before exec, so after this no reader remains.
		close(out_pipe[0]);
		close(out_pipe[1]);
	}
	int status = 0;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	ToolRun run;
	run.exited = WIFEXITED(status);
	// A signal death gives status -1 and the signal's number; a normal exit leaves signal 0.
	run.status = run.exited ? WEXITSTATUS(status) : -1;
	run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
	return run;
}

int run_shell(const std::string &dir, const std::string &script)
{
	pid_t child = fork();
	if (child < 0)
		throw std::runtime_error("fork failed");
	if (child == 0) {
		std::signal(SIGPIPE, SIG_DFL);
		if (chdir(dir.c_str()) != 0 || setenv("T", SRTRETIME_PATH, 1) != 0)
			_exit(127);
		if (*SRTRETIME_LAUNCHER != '\0') {
			// "$T" must stay one word: a script that starts the emulator.
			std::string script_path = dir + "/.srtretime-launcher";
			// Example: launcher L and tool P give a script that runs exec L P "$@", which passes
			// its arguments on unsplit.
			std::string text = std::string("#!/bin/sh\nexec ") + SRTRETIME_LAUNCHER + " " + SRTRETIME_PATH + " \"$@\"\n";
			FILE *launcher = std::fopen(script_path.c_str(), "w");
			if (launcher == nullptr || std::fputs(text.c_str(), launcher) < 0 || std::fclose(launcher) != 0 ||
			    chmod(script_path.c_str(), 0755) != 0 || setenv("T", script_path.c_str(), 1) != 0)
				_exit(127);
		}
		execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
		_exit(127);
	}
	int status = 0;
	while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif
