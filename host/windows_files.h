// What the two halves of the Windows file interface share: wide paths, and what a handle says of its file.
#pragma once

#include <cstddef>

#include <windows.h>

#include "file_interface.h"

namespace srtretime {

// A path of up to 32,767 UTF-16 units, the longest Windows accepts, and
// its NUL.
constexpr std::size_t kWidePathSize = 32768;

// Others may read, write, rename and delete a file the tool has open, as
// on POSIX systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path as UTF-16 for the wide file functions (`wide` holds
// kWidePathSize units). Returns false for a path that is not UTF-8 or is
// too long.
bool widen_path(const char *path, wchar_t *wide);

// Reads which file a handle on a disk has open into file->volume and
// file->index. The usual call fails under wine for a redirected standard
// handle; the file id call works there but gives the volume as 0. So a
// volume of 0 means the volume is not known, and an index of 0 that the
// file is not known at all (no file of NTFS, nor of wine, has index 0).
// A 128-bit id is folded into 64 bits: two files that fold alike are
// taken for one and refused, never mistaken for two.
void read_identity(HANDLE handle, File *file);

// Fills in what the run needs to know of an open handle, and whether it
// has the read-only attribute. Returns false for a directory: only one
// known to be a directory, so that a handle the system says little about
// is still used.
bool describe(HANDLE handle, bool owned, File *file, bool *read_only);

HANDLE handle_of(const File *file);

} // namespace srtretime
