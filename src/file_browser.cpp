// The file interface in a web page: one input and one output, whose bytes the page's worker moves.
//
// The module runs in a browser, where there is no file system: the
// worker hands over the file the user picked through `read` and collects
// the output through `write`. Whatever the paths say, the input is that
// file and the output is the new one, so they are never the same file.
#include "file_interface.h"

#include <cstring>

extern "C" {
// Copies up to `size` bytes of the input into `buffer`: the count, 0 at
// its end, -1 when the file could not be read.
[[clang::import_module("host"), clang::import_name("read")]] int host_read(void *buffer, int size);
// Appends `size` bytes to the output; 1 when they were taken.
[[clang::import_module("host"), clang::import_name("write")]] int host_write(const void *bytes, int size);
}

namespace {

constexpr std::intptr_t kInput = 0;
constexpr std::intptr_t kOutput = 1;

void describe(std::intptr_t handle, File *file)
{
	file->handle = handle;
	file->owned = false;
	file->is_device = false;
	file->is_regular = true;
	file->volume = 0;
	file->index = static_cast<std::uint64_t>(handle);
}

} // namespace

bool open_input_file(const char *, File *file)
{
	describe(kInput, file);
	return true;
}

bool open_output_file(const char *, const File *, File *file)
{
	describe(kOutput, file);
	return true;
}

std::ptrdiff_t file_read(const File *, void *buffer, std::size_t size)
{
	return host_read(buffer, static_cast<int>(size));
}

bool file_write(const File *, const void *bytes, std::size_t size)
{
	return host_write(bytes, static_cast<int>(size)) == 1;
}

bool file_close(File *)
{
	return true;
}

void ignore_write_signals()
{
}

namespace {

// What the tool would print, kept for the page to show: its last words,
// cut to the room there is.
char messages[2048];
std::size_t message_length = 0;

void keep_message(const char *text, std::size_t length)
{
	std::size_t room = sizeof messages - 1 - message_length;
	if (length > room)
		length = room;
	std::memcpy(messages + message_length, text, length);
	message_length += length;
	messages[message_length] = '\0';
}

} // namespace

extern "C" {

// The messages since the last clearing, as one NUL-terminated text.
[[gnu::used]] const char *srtretime_messages()
{
	return messages;
}

[[gnu::used]] void srtretime_clear_messages()
{
	message_length = 0;
	messages[0] = '\0';
}

} // extern "C"

void write_standard_error(const char *text, std::size_t length)
{
	keep_message(text, length);
}

bool write_standard_output(const char *text, std::size_t length)
{
	keep_message(text, length);
	return true;
}

// A page has one input and one output, and no folders: nothing is
// replaced in place and no folder is written into.
bool identify_path(const char *, std::uint64_t *, std::uint64_t *)
{
	return false;
}

bool is_directory(const char *)
{
	return false;
}

bool check_output_file(const char *, const File *)
{
	return true;
}

Refusal open_in_place(const char *, Replacement *)
{
	return Refusal::kCannotOpen;
}

Refusal open_in_folder(const char *, const char *, const char *, Replacement *)
{
	return Refusal::kNoNewFile;
}

bool identify_replaced(const Replacement *, FileId *)
{
	return false;
}

Refusal check_replacement(const Replacement *)
{
	return Refusal::kNoNewFile;
}

Refusal begin_replacement(Replacement *)
{
	return Refusal::kNoNewFile;
}

Refusal finish_replacement(Replacement *, const char *, FileId *)
{
	return Refusal::kFailed;
}

void end_replacement(Replacement *)
{
}

void locate_backup(const char *, const char *, BackupPlace *place)
{
	*place = BackupPlace{};
}
