// The file interface's replacements on Windows: the held folder, a new file that deletes itself until it is whole, the move.
//
// The folder is held open without delete sharing, so it cannot be
// renamed away while the run works in it. The new file is marked for
// deletion as soon as it is created, so that however the run ends before
// it is finished (a kill included) the system removes it; the mark is
// taken off only once the name is found to hold, by file ID, size and
// times, the very file that was read.
#include "file_interface.h"

#include <cstring>
#include <cwchar>

#include <windows.h>

#include "windows_files.h"

namespace srtretime {

namespace {

// The wide paths of one step, and one block of a copy.
struct Scratch {
	wchar_t first[kWidePathSize];
	wchar_t second[kWidePathSize];
	char block[65536];
};

Scratch wide;
unsigned serial; // of the temporary names

bool is_separator(char c)
{
	return c == '\\' || c == '/' || c == ':';
}

// The length of the folder part of `path`, its last separator included.
std::size_t folder_length(const char *path)
{
	std::size_t length = 0;
	for (std::size_t i = 0; path[i] != '\0'; i++) {
		if (is_separator(path[i]))
			length = i + 1;
	}
	return length;
}

// `name` in the folder of `path`, as a wide path in `out`.
bool path_beside(const char *path, const char *name, wchar_t *out)
{
	char joined[kMaxPathSize + kMaxNameSize];
	std::size_t folder = folder_length(path);
	std::size_t length = std::strlen(name);
	if (folder + length >= sizeof joined)
		return false;
	std::memcpy(joined, path, folder);
	std::memcpy(joined + folder, name, length + 1);
	return widen_path(joined, out);
}

bool read_state(HANDLE handle, FileState *state)
{
	FILE_BASIC_INFO basic;
	FILE_STANDARD_INFO standard;
	if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
	    !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
		return false;
	File file{};
	read_identity(handle, &file);
	*state = FileState{};
	state->exists = true;
	state->is_directory = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
	state->is_link = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
	state->is_regular = !state->is_directory && !state->is_link;
	state->id = {file.volume, file.index};
	state->size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
	state->modified = basic.LastWriteTime.QuadPart;
	state->changed = basic.ChangeTime.QuadPart;
	state->mode = basic.FileAttributes;
	return true;
}

// What stands at the wide path (following a link or not): false when
// nothing does, or it cannot be looked at.
bool state_at(const wchar_t *path, bool follow, FileState *state)
{
	*state = FileState{};
	DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
	HANDLE handle = CreateFileW(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	bool read = read_state(handle, state);
	CloseHandle(handle);
	return read;
}

// Holds the folder of `path` (read and written in, never renamed away
// while held).
HANDLE hold_folder(const char *path)
{
	char folder[kMaxPathSize];
	std::size_t length = folder_length(path);
	if (length >= sizeof folder)
		return INVALID_HANDLE_VALUE;
	std::memcpy(folder, length == 0 ? "." : path, length == 0 ? 1 : length);
	folder[length == 0 ? 1 : length] = '\0';
	if (!widen_path(folder, wide.first))
		return INVALID_HANDLE_VALUE;
	return CreateFileW(wide.first, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
			   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool copy_text(char *to, std::size_t size, const char *text)
{
	std::size_t length = std::strlen(text);
	if (length >= size)
		return false;
	std::memcpy(to, text, length + 1);
	return true;
}

void start(Replacement *replacement)
{
	*replacement = Replacement{};
	replacement->input = File{-1, false, false, false, 0, 0};
	replacement->file = File{-1, false, false, false, 0, 0};
	replacement->folder = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

// Marks an open file to be deleted when its last handle closes, or takes
// the mark off. False where the system will not.
bool mark_for_deletion(HANDLE handle, bool deleted)
{
	FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleted ? TRUE : FALSE)};
	return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Creates a hidden new file beside `path`, marked for deletion: its name
// in `name`. Returns the handle, or INVALID_HANDLE_VALUE.
HANDLE create_beside(const char *path, char *name, std::size_t size)
{
	for (int attempt = 0; attempt < 100; attempt++) {
		if (size < 32)
			break;
		wsprintfA(name, ".srtretime-%08lx-%05x", GetCurrentProcessId(), serial++ & 0xFFFFFU);
		if (!path_beside(path, name, wide.first))
			break;
		HANDLE handle = CreateFileW(wide.first, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
					    FILE_ATTRIBUTE_NORMAL, nullptr);
		if (handle != INVALID_HANDLE_VALUE) {
			mark_for_deletion(handle, true);
			return handle;
		}
		if (GetLastError() != ERROR_FILE_EXISTS)
			break;
	}
	return INVALID_HANDLE_VALUE;
}

} // namespace

Refusal open_in_place(const char *path, Replacement *replacement)
{
	start(replacement);
	replacement->path = path;
	const char *name = path + folder_length(path);
	if (*name == '\0' || !copy_text(replacement->name, sizeof replacement->name, name) ||
	    !copy_text(replacement->shown, sizeof replacement->shown, path))
		return Refusal::kCannotOpen;
	HANDLE folder = hold_folder(path);
	if (folder == INVALID_HANDLE_VALUE || !widen_path(path, wide.first)) {
		if (folder != INVALID_HANDLE_VALUE)
			CloseHandle(folder);
		return Refusal::kCannotOpen;
	}
	replacement->folder = reinterpret_cast<std::intptr_t>(folder);
	HANDLE handle = CreateFileW(wide.first, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	bool read_only;
	if (handle == INVALID_HANDLE_VALUE)
		return Refusal::kCannotOpen;
	if (!describe(handle, true, &replacement->input, &read_only)) {
		CloseHandle(handle);
		return Refusal::kCannotOpen;
	}
	if (!replacement->input.is_regular || !read_state(handle, &replacement->before))
		return Refusal::kNotRegular;
	replacement->keeps_before = true;
	return Refusal::kNone;
}

Refusal open_in_folder(const char *, const char *name, const char *shown, Replacement *replacement)
{
	start(replacement);
	if (!copy_text(replacement->name, sizeof replacement->name, name) ||
	    !copy_text(replacement->shown, sizeof replacement->shown, shown))
		return Refusal::kNoNewFile;
	HANDLE folder = hold_folder(shown);
	if (folder == INVALID_HANDLE_VALUE)
		return Refusal::kNoNewFile;
	replacement->folder = reinterpret_cast<std::intptr_t>(folder);
	if (widen_path(shown, wide.first))
		state_at(wide.first, false, &replacement->before);
	replacement->keeps_before = replacement->before.is_regular;
	return Refusal::kNone;
}

bool identify_replaced(const Replacement *replacement, FileId *id)
{
	return identify_path(replacement->shown, &id->volume, &id->index);
}

Refusal check_replacement(const Replacement *replacement)
{
	const FileState &before = replacement->before;
	if (replacement->path != nullptr || !before.exists || before.is_link)
		return Refusal::kNone;
	if (before.is_directory || (before.mode & FILE_ATTRIBUTE_READONLY) != 0 || !widen_path(replacement->shown, wide.first))
		return Refusal::kNotWritable;
	HANDLE handle = CreateFileW(wide.first, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return Refusal::kNotWritable;
	CloseHandle(handle);
	return Refusal::kNone;
}

Refusal begin_replacement(Replacement *replacement)
{
	HANDLE handle = create_beside(replacement->shown, replacement->temporary, sizeof replacement->temporary);
	bool read_only;
	if (handle == INVALID_HANDLE_VALUE)
		return Refusal::kNoNewFile;
	describe(handle, true, &replacement->file, &read_only);
	replacement->named = true;
	return Refusal::kNone;
}

namespace {

// A copy of the file read, from the handle it was read through, beside
// it under a hidden name (in `name`), marked for deletion like the new
// file. Returns its handle, or INVALID_HANDLE_VALUE.
HANDLE copy_input(const Replacement *replacement, char *name, std::size_t size)
{
	HANDLE input = handle_of(&replacement->input);
	HANDLE copy = create_beside(replacement->shown, name, size);
	LARGE_INTEGER start{};
	bool copied = copy != INVALID_HANDLE_VALUE && SetFilePointerEx(input, start, nullptr, FILE_BEGIN) != 0;
	for (DWORD got = 0; copied;) {
		copied = ReadFile(input, wide.block, sizeof wide.block, &got, nullptr) != 0;
		if (!copied || got == 0)
			break;
		File out{reinterpret_cast<std::intptr_t>(copy), false, false, true, 0, 0};
		copied = file_write(&out, wide.block, got);
	}
	if (copied && FlushFileBuffers(copy))
		return copy;
	if (copy != INVALID_HANDLE_VALUE)
		CloseHandle(copy);
	return INVALID_HANDLE_VALUE;
}

// Whether the name still holds what stood there at the start, unchanged.
bool is_unchanged(const Replacement *replacement)
{
	FileState now;
	bool found = widen_path(replacement->shown, wide.first) &&
		     state_at(wide.first, replacement->path != nullptr, &now);
	const FileState &before = replacement->before;
	if (!before.exists)
		return !found && GetLastError() == ERROR_FILE_NOT_FOUND;
	return found && now.id == before.id && now.size == before.size && now.modified == before.modified &&
	       now.changed == before.changed;
}

// Moves the hidden file `name` over `to` (a wide path), which has the
// attributes `attributes` if it exists; the moved file then gets
// `attributes`. A read-only file can be neither replaced nor
// overwritten: its attribute is taken off for the moment.
bool move_over(const Replacement *replacement, const char *name, const wchar_t *to, bool replace, DWORD attributes)
{
	if (!path_beside(replacement->shown, name, wide.second))
		return false;
	bool read_only = replace && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
	if (read_only)
		SetFileAttributesW(to, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
	DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
	bool moved = MoveFileExW(wide.second, to, flags) != 0;
	if (read_only || (moved && attributes != 0))
		SetFileAttributesW(to, attributes);
	return moved;
}

// Lets a hidden file live on after its handle is closed.
bool keep(HANDLE handle)
{
	bool kept = mark_for_deletion(handle, false);
	return CloseHandle(handle) != 0 && kept;
}

// Moves the copy of the file read, `kept`, to its backup name (a file
// there, read-only or not, is replaced), with the input's attributes;
// removes it when that fails.
bool put_backup(const Replacement *replacement, const char *kept, const char *suffix)
{
	char backup[kMaxPathSize];
	std::size_t length = std::strlen(replacement->shown);
	bool done = length + std::strlen(suffix) < sizeof backup;
	if (done) {
		std::memcpy(backup, replacement->shown, length);
		std::strcpy(backup + length, suffix);
		done = widen_path(backup, wide.first);
	}
	FileState existing;
	DWORD existing_attributes = done && state_at(wide.first, false, &existing) ? existing.mode : 0;
	done = done && move_over(replacement, kept, wide.first, true, existing_attributes);
	if (done)
		SetFileAttributesW(wide.first, replacement->before.mode);
	else if (path_beside(replacement->shown, kept, wide.second))
		DeleteFileW(wide.second);
	return done;
}

} // namespace

Refusal finish_replacement(Replacement *replacement, const char *backup_suffix, FileId *written)
{
	HANDLE file = handle_of(&replacement->file);
	if (!FlushFileBuffers(file))
		return Refusal::kFailed;
	read_identity(file, &replacement->file);
	*written = {replacement->file.volume, replacement->file.index};
	char kept[64] = "";
	HANDLE copy = INVALID_HANDLE_VALUE;
	if (backup_suffix != nullptr && (copy = copy_input(replacement, kept, sizeof kept)) == INVALID_HANDLE_VALUE)
		return Refusal::kFailed;
	if (!is_unchanged(replacement)) {
		if (copy != INVALID_HANDLE_VALUE)
			CloseHandle(copy);
		return Refusal::kChanged;
	}
	// The file read goes: the system may refuse to replace a file open.
	file_close(&replacement->input);
	replacement->file.owned = false;
	bool done = keep(file);
	const FileState &before = replacement->before;
	DWORD attributes = replacement->keeps_before ? before.mode : 0;
	if (copy != INVALID_HANDLE_VALUE && done)
		done = keep(copy) && put_backup(replacement, kept, backup_suffix);
	else if (copy != INVALID_HANDLE_VALUE)
		CloseHandle(copy); // still marked: it goes
	done = done && widen_path(replacement->shown, wide.first) &&
	       move_over(replacement, replacement->temporary, wide.first, before.exists, attributes);
	if (done)
		replacement->named = false;
	return done ? Refusal::kNone : Refusal::kFailed;
}

void end_replacement(Replacement *replacement)
{
	file_close(&replacement->file); // a file still marked goes with its handle
	if (replacement->named && path_beside(replacement->shown, replacement->temporary, wide.first))
		DeleteFileW(wide.first);
	replacement->named = false;
	file_close(&replacement->input);
	auto folder = reinterpret_cast<HANDLE>(replacement->folder);
	if (folder != INVALID_HANDLE_VALUE)
		CloseHandle(folder);
	replacement->folder = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

namespace {

// A 64-bit FNV-1a hash of a name's UTF-16 units in upper case: Windows
// compares names without case.
std::uint64_t name_key(const char *name)
{
	if (!widen_path(name, wide.second))
		return 0;
	DWORD length = static_cast<DWORD>(std::wcslen(wide.second));
	CharUpperBuffW(wide.second, length);
	std::uint64_t hash = 14695981039346656037ULL;
	for (DWORD i = 0; i < length; i++)
		hash = (hash ^ static_cast<std::uint16_t>(wide.second[i])) * 1099511628211ULL;
	return hash;
}

FileId folder_id(const char *path, bool *found)
{
	HANDLE folder = hold_folder(path);
	File file{};
	*found = folder != INVALID_HANDLE_VALUE;
	if (*found) {
		read_identity(folder, &file);
		CloseHandle(folder);
	}
	return {file.volume, file.index};
}

} // namespace

void locate_backup(const char *path, const char *suffix, BackupPlace *place)
{
	*place = BackupPlace{};
	const char *name = path + folder_length(path);
	place->folder = folder_id(path, &place->folder_found);
	FileState entry;
	FileState file;
	if (*name == '\0' || !widen_path(path, wide.first) || !state_at(wide.first, false, &entry) ||
	    !state_at(wide.first, true, &file)) {
		place->missing_key = name_key(name);
		return;
	}
	place->found = true;
	place->entry = entry.id;
	place->file = file.id;
	char backup[kMaxNameSize];
	std::size_t length = std::strlen(name);
	if (length + std::strlen(suffix) >= sizeof backup || !copy_text(place->backup_shown, sizeof place->backup_shown, path) ||
	    std::strlen(path) + std::strlen(suffix) >= sizeof place->backup_shown)
		return;
	std::memcpy(backup, name, length);
	std::strcpy(backup + length, suffix);
	std::strcat(place->backup_shown, suffix);
	place->fits = widen_path(backup, wide.second) && std::wcslen(wide.second) <= 255;
	place->backup_key = name_key(backup);
	FileState existing;
	if (widen_path(place->backup_shown, wide.first) && state_at(wide.first, false, &existing)) {
		place->backup_exists = true;
		place->backup = existing.id;
	}
}

} // namespace srtretime
