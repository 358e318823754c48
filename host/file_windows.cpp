// The file interface on Windows: handles, volume serial numbers and file indexes, UTF-16 paths.
#include "file_interface.h"

#include <cstring>

#include "windows_files.h"

namespace srtretime {

namespace {

// The standard handles, by the names the POSIX build also knows them by,
// so that the same command lines work with a pipe on either system.
struct StandardName {
	const char *name;
	DWORD which;
};

const StandardName kStandardNames[] = {
	{"/dev/stdin", STD_INPUT_HANDLE}, {"/dev/stdout", STD_OUTPUT_HANDLE}, {"/dev/stderr", STD_ERROR_HANDLE}};

// Decodes one code point of the tool's 8-bit text at `p` (UTF-8, with
// the three-byte forms of lone surrogates allowed, so that any Windows
// file name survives the round trip), or returns -1 for bytes that are
// not such text.
long decode_utf8(const unsigned char **p)
{
	const unsigned char *s = *p;
	unsigned char lead = s[0];
	int count = lead < 0x80 ? 0 : lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
	if (count < 0 || (count == 2 && lead >= 0xF0))
		return -1;
	long code = count == 0 ? lead : lead & (0x3F >> count);
	for (int i = 1; i <= count; i++) {
		if ((s[i] & 0xC0) != 0x80)
			return -1;
		code = code << 6 | (s[i] & 0x3F);
	}
	static_assert(sizeof(long) >= 4, "a code point needs 21 bits");
	const long kLeast[] = {0, 0x80, 0x800, 0x10000};
	if (code < kLeast[count] || code > 0x10FFFF)
		return -1; // an overlong or out-of-range form
	*p = s + count + 1;
	return code;
}

} // namespace

bool widen_path(const char *path, wchar_t *wide)
{
	const auto *p = reinterpret_cast<const unsigned char *>(path);
	std::size_t length = 0;
	while (*p != 0) {
		long code = decode_utf8(&p);
		if (code < 0 || length + 3 > kWidePathSize)
			return false;
		if (code >= 0x10000) {
			code -= 0x10000;
			wide[length++] = static_cast<wchar_t>(0xD800 + (code >> 10));
			wide[length++] = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
		} else {
			wide[length++] = static_cast<wchar_t>(code);
		}
	}
	wide[length] = 0;
	return true;
}

void read_identity(HANDLE handle, File *file)
{
	BY_HANDLE_FILE_INFORMATION info;
	if (GetFileInformationByHandle(handle, &info)) {
		file->volume = info.dwVolumeSerialNumber;
		file->index = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
		return;
	}
	FILE_ID_INFO id;
	if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
		std::uint64_t low = 0;
		std::uint64_t high = 0;
		for (int i = 0; i < 8; i++) {
			low |= std::uint64_t{id.FileId.Identifier[i]} << (8 * i);
			high |= std::uint64_t{id.FileId.Identifier[8 + i]} << (8 * i);
		}
		file->volume = id.VolumeSerialNumber;
		file->index = low ^ high;
	}
}

bool describe(HANDLE handle, bool owned, File *file, bool *read_only)
{
	*read_only = false;
	file->handle = reinterpret_cast<std::intptr_t>(handle);
	file->owned = owned;
	DWORD type = GetFileType(handle);
	file->is_device = type == FILE_TYPE_CHAR;
	file->is_regular = false;
	file->volume = 0;
	file->index = 0;
	if (type != FILE_TYPE_DISK)
		return true;
	FILE_BASIC_INFO basic;
	if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
		if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
			return false;
		*read_only = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
	}
	FILE_STANDARD_INFO standard;
	if (GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) && standard.Directory)
		return false;
	file->is_regular = true;
	read_identity(handle, file);
	return true;
}

namespace {

// Whether the final paths of two open files differ; false when either
// cannot be had, so that such files are taken for one.
bool have_different_final_paths(const File *a, const File *b)
{
	wchar_t a_path[kWidePathSize];
	wchar_t b_path[kWidePathSize];
	DWORD a_length = GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(a->handle), a_path, kWidePathSize, 0);
	DWORD b_length = GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(b->handle), b_path, kWidePathSize, 0);
	if (a_length == 0 || a_length >= kWidePathSize || b_length == 0 || b_length >= kWidePathSize)
		return false;
	return CompareStringOrdinal(a_path, static_cast<int>(a_length), b_path, static_cast<int>(b_length), TRUE) !=
	       CSTR_EQUAL;
}

// Whether the output may be the input. Files on a disk whose identities
// are known are one file when their indexes agree and their volumes do
// too, or one volume is not known. Where either identity is not known
// at all, the final paths decide, and where those cannot be had either
// the files are taken for one: `f 25 24 /dev/stdout >> f` must never read
// f while appending to it.
bool may_be_same_file(const File *a, const File *b)
{
	if (!a->is_regular || !b->is_regular)
		return false;
	if (a->index != 0 && b->index != 0)
		return a->index == b->index && (a->volume == b->volume || a->volume == 0 || b->volume == 0);
	return !have_different_final_paths(a, b);
}

bool is_standard_name(const char *path, HANDLE *handle)
{
	for (const StandardName &standard : kStandardNames) {
		if (std::strcmp(path, standard.name) == 0) {
			*handle = GetStdHandle(standard.which);
			return *handle != nullptr && *handle != INVALID_HANDLE_VALUE;
		}
	}
	return false;
}

} // namespace

HANDLE handle_of(const File *file)
{
	return reinterpret_cast<HANDLE>(file->handle);
}

bool open_input_file(const char *path, File *file)
{
	HANDLE handle;
	bool read_only;
	if (is_standard_name(path, &handle))
		return describe(handle, false, file, &read_only);
	static_assert(kWidePathSize * sizeof(wchar_t) <= 65536, "the wide path fits the stack");
	wchar_t wide[kWidePathSize];
	if (!widen_path(path, wide))
		return false;
	handle = CreateFileW(wide, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return false; // missing, no access, a directory, an invalid name
	if (!describe(handle, true, file, &read_only)) {
		CloseHandle(handle);
		return false;
	}
	return true;
}

bool open_output_file(const char *path, const File *input, File *file)
{
	HANDLE handle;
	bool read_only;
	if (is_standard_name(path, &handle))
		return describe(handle, false, file, &read_only) && !may_be_same_file(file, input);
	wchar_t wide[kWidePathSize];
	if (!widen_path(path, wide))
		return false;
	// Opened, or created, without emptying: the checks come first. A file
	// with the read-only attribute is refused even where the opening
	// succeeds (an administrator's, or one under a compatibility layer);
	// a file created here never has it.
	handle = CreateFileW(wide, GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	bool usable = describe(handle, true, file, &read_only) && !may_be_same_file(file, input) && !read_only;
	// Only a file on a disk is emptied; a device or a pipe has nothing to empty.
	if (usable && file->is_regular)
		usable = SetEndOfFile(handle) != 0; // the position is at 0 after opening
	if (!usable) {
		CloseHandle(handle);
		return false;
	}
	return true;
}

std::ptrdiff_t file_read(const File *file, void *buffer, std::size_t size)
{
	DWORD got = 0;
	if (ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &got, nullptr))
		return static_cast<std::ptrdiff_t>(got);
	// A pipe whose writer has closed ends the input like the end of a file.
	return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool file_write(const File *file, const void *bytes, std::size_t size)
{
	const char *next = static_cast<const char *>(bytes);
	while (size > 0) {
		DWORD wrote = 0;
		if (!WriteFile(handle_of(file), next, static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0)
			return false; // a full disk, or a pipe whose reader has gone
		next += wrote;
		size -= wrote;
	}
	return true;
}

bool file_close(File *file)
{
	if (!file->owned)
		return true;
	file->owned = false;
	return CloseHandle(handle_of(file)) != 0;
}

void ignore_write_signals()
{
	// Windows sends no signal: a write to a pipe without a reader fails.
}

void write_standard_error(const char *text, std::size_t length)
{
	File error{reinterpret_cast<std::intptr_t>(GetStdHandle(STD_ERROR_HANDLE)), false, false, false, 0, 0};
	file_write(&error, text, length);
}

bool write_standard_output(const char *text, std::size_t length)
{
	File output{reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)), false, false, false, 0, 0};
	return file_write(&output, text, length);
}

bool identify_path(const char *path, std::uint64_t *volume, std::uint64_t *index)
{
	wchar_t wide[kWidePathSize];
	if (!widen_path(path, wide))
		return false;
	// No access asked for: enough to read the identity, even of a file
	// opened elsewhere without sharing. A folder needs the backup flag.
	HANDLE handle = CreateFileW(wide, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	File file{};
	read_identity(handle, &file);
	CloseHandle(handle);
	*volume = file.volume;
	*index = file.index;
	return file.index != 0;
}

bool is_directory(const char *path)
{
	wchar_t wide[kWidePathSize];
	if (!widen_path(path, wide))
		return false;
	DWORD attributes = GetFileAttributesW(wide);
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool check_output_file(const char *path, const File *input)
{
	HANDLE handle;
	bool read_only;
	File existing;
	if (is_standard_name(path, &handle))
		return describe(handle, false, &existing, &read_only) && !may_be_same_file(&existing, input);
	static_assert(kWidePathSize * sizeof(wchar_t) <= 65536, "the wide path fits the stack");
	wchar_t wide[kWidePathSize];
	if (!widen_path(path, wide))
		return false;
	// A new file needs its folder; an existing one must be a writable
	// file other than the input.
	DWORD attributes = GetFileAttributesW(wide);
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return GetLastError() == ERROR_FILE_NOT_FOUND;
	if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
		return false;
	handle = CreateFileW(wide, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (handle == INVALID_HANDLE_VALUE)
		return false;
	bool usable = describe(handle, true, &existing, &read_only) && !may_be_same_file(&existing, input);
	CloseHandle(handle);
	return usable;
}

} // namespace srtretime
