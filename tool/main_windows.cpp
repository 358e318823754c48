// The entry point on Windows: the UTF-16 command line narrowed to the run's 8-bit text, the run's status to the process exit.
#include <cstddef>
#include <cstring>

#include "file_interface.h"
#include "call.h"

namespace {

// The command line is at most 32,767 UTF-16 units, each of which becomes
// at most 3 bytes; there are fewer arguments than units, each with a NUL.
constexpr std::size_t kCommandLineUnits = 32767;
constexpr std::size_t kArgumentBytes = kCommandLineUnits * 4;

// Converts one argument to the 8-bit text the run works on: UTF-8, with a
// lone surrogate written in the three-byte form of its value, so that
// every file name comes back unchanged when the file interface widens it
// again. Writes the text and its NUL into `out` and returns their
// length, or 0 when `size` is short.
std::size_t narrow_argument(const wchar_t *argument, char *out, std::size_t size)
{
	std::size_t length = 0;
	for (const wchar_t *p = argument; *p != 0; p++) {
		unsigned long code = static_cast<unsigned short>(*p);
		if (code >= 0xD800 && code < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
			code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned short>(p[1]) - 0xDC00);
			p++;
		}
		// A lone surrogate is written in the three-byte form of its value.
		char encoded[4];
		std::size_t count = 0;
		if (code < 0x80) {
			encoded[count++] = static_cast<char>(code);
		} else if (code < 0x800) {
			encoded[count++] = static_cast<char>(0xC0 | code >> 6);
			encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
		} else if (code < 0x10000) {
			encoded[count++] = static_cast<char>(0xE0 | code >> 12);
			encoded[count++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
			encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
		} else {
			encoded[count++] = static_cast<char>(0xF0 | code >> 18);
			encoded[count++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
			encoded[count++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
			encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
		}
		if (length + count + 1 > size)
			return 0;
		std::memcpy(out + length, encoded, count);
		length += count;
	}
	if (length + 1 > size)
		return 0;
	out[length] = '\0';
	return length + 1;
}

} // namespace

// The C runtime expands wildcards in the arguments (`*.srt`), as a POSIX
// shell would: cmd leaves that to each program.
extern "C" {
int _dowildcard = -1;
}

// wmain: Windows hands the command line over in UTF-16, whatever the code
// page, so that any file name reaches the run.
int wmain(int argc, wchar_t *wide_argv[])
{
	srtretime::ignore_write_signals();
	static char text[kArgumentBytes];
	static char *argv[kCommandLineUnits + 1];
	if (argc < 0 || static_cast<std::size_t>(argc) > kCommandLineUnits)
		return 255;
	std::size_t used = 0;
	for (int i = 0; i < argc; i++) {
		std::size_t length = narrow_argument(wide_argv[i], text + used, sizeof text - used);
		if (length == 0)
			return 255;
		argv[i] = text + used;
		used += length;
	}
	argv[argc] = nullptr;
	return run_call(argc, argv);
}
