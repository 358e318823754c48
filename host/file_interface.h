// The operating system's side of the run: opening and identifying the two files, reading, writing, closing.
//
// Everything the tool asks of the system goes through these few calls, so
// that another system needs only another implementation of this header.
// The run itself never sees a descriptor or a handle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace srtretime {

// An open file as the run holds it.
struct File {
	std::intptr_t handle; // the system's descriptor or handle
	bool owned;           // opened by the run, so closed by it
	bool is_device;       // a character device such as a terminal or console
	bool is_regular;      // an ordinary file on a disk
	// Which file it is, for regular files: two names open the same file
	// exactly when both numbers are equal.
	std::uint64_t volume;
	std::uint64_t index;
};

// Whether two open files are one regular file. A pipe or a terminal named
// twice is not: opening it cannot empty it.
inline bool is_same_file(const File *a, const File *b)
{
	return a->is_regular && b->is_regular && a->volume == b->volume && a->index == b->index;
}

// Opens the input for reading, never creating it. A name for a descriptor
// the process already holds (standard input, say) gives that descriptor
// as it stands, read from its current offset. Returns false for a file
// that does not exist, a directory, no access, an invalid name, or a
// held descriptor that is not open for reading.
bool open_input_file(const char *path, File *file);

// Opens the output for writing and empties it; a newly created file gets
// the usual permissions (0644 less the file-creation mask). A name for a
// descriptor the process already holds gives that descriptor as it stands:
// not emptied, written at its current offset. Returns false, having
// emptied nothing, when the file cannot be opened for writing, when it is
// `input` itself under any name, or when an existing file grants nobody
// write access (the superuser could otherwise write through it). The
// checks are made on the opened file, not on its name, so a link switched
// between check and opening cannot redirect the emptying.
bool open_output_file(const char *path, const File *input, File *file);

// Reads up to `size` bytes. Returns the count, 0 at the end of the input
// (or an empty read from a device), -1 when the read failed.
std::ptrdiff_t file_read(const File *file, void *buffer, std::size_t size);

// Writes all `size` bytes. Returns false when a write failed.
bool file_write(const File *file, const void *bytes, std::size_t size);

// Closes a file the run opened; a held descriptor stays open. Returns
// false when the close reported a failure (on some file systems a late
// write error shows here).
bool file_close(File *file);

// Makes a write to a pipe whose reader has gone, or one past the
// process's file-size limit, fail like any other write, instead of
// ending the process with a signal.
void ignore_write_signals();

// Writes a message to standard error as it is; a failure is ignored, as
// there is nowhere left to report it.
void write_standard_error(const char *text, std::size_t length);

// Writes to standard output (the help text). Returns false when the write
// failed.
bool write_standard_output(const char *text, std::size_t length);

// Which file `path` names, following links: false when there is none or
// it cannot be looked at.
bool identify_path(const char *path, std::uint64_t *volume, std::uint64_t *index);

// Whether `path` names a folder (following links).
bool is_directory(const char *path);

// The longest path the tool handles in full, with its NUL.
constexpr std::size_t kMaxPathSize = 4096;

// A file replaced in place: a new file written beside it, then renamed
// over it, so that the old content stays whole until the new one is.
struct Replacement {
	char target[kMaxPathSize];         // the file replaced: where a chain of links ends
	char temporary[kMaxPathSize + 64]; // the new file, in the target's folder
	File file;                         // the new file, open for writing
	std::uint32_t mode;                // the input's permissions, owner and group
	std::uint32_t owner;
	std::uint32_t group;
};

// Starts replacing `path`, the file `input` has open: creates the new file
// beside its target, empty and writable by its owner only. Returns false,
// having created nothing, when that cannot be done (a read-only folder, a
// name too long).
bool begin_replacement(const char *path, const File *input, Replacement *replacement);

// Finishes a replacement whose new file is fully written: closes it after
// flushing it to the disk, gives it the input's permissions (and owner and
// group, where allowed), keeps the old file as target + `backup_suffix`
// when that is not null (a file of that name is replaced), renames the new
// file over the target and flushes the folder. Returns false, having
// removed the new file and left the target as it was, when a step failed.
bool finish_replacement(Replacement *replacement, const char *backup_suffix);

// Gives up a replacement: closes and removes the new file.
void abandon_replacement(Replacement *replacement);

} // namespace srtretime
