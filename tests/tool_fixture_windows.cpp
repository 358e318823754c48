// Runs the built srtretime.exe with CreateProcessW, its standard handles as the options ask.
#include "tool_fixture.h"

#include <stdexcept>
#include <vector>

#include <windows.h>

#ifndef SRTRETIME_PATH
#error "SRTRETIME_PATH must name the built executable"
#endif

bool tool_runs_under_emulator()
{
	return false; // wine runs the test and the tool alike
}

namespace {

std::wstring widened(const std::string &text)
{
	if (text.empty())
		return std::wstring();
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
	std::wstring command = quoted(widened(SRTRETIME_PATH));
	for (const std::string &arg : args)
		command += L" " + (options.unquoted ? widened(arg) : quoted(widened(arg)));
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
	startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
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
	if (!options.stderr_file.empty()) {
		startup.hStdError = CreateFileW(widened(options.stderr_file).c_str(), GENERIC_WRITE, kShareAll, &inherit,
						CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
		handed.push_back(startup.hStdError);
	}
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
	for (HANDLE handle : handed)
		CloseHandle(handle);
	if (input_writer != nullptr) {
		const std::string &bytes = options.stdin_bytes;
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
	run.status = static_cast<int>(code & 0xFF); // as a shell that keeps 8 bits sees it
	return run;
}
