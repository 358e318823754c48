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

// The longest file name (one component of a path) the tool handles, with
// its NUL: 255 bytes on POSIX systems, 255 UTF-16 units (each up to three
// bytes here) on Windows.
constexpr std::size_t kMaxNameSize = 768;

// Checks the output as open_output_file would, without opening it for
// writing, creating it or emptying it (a dry run): false where
// open_output_file would refuse it, as far as that can be known.
bool check_output_file(const char *path, const File *input);

// Which file a name is: the same two numbers as File's.
struct FileId {
	std::uint64_t volume;
	std::uint64_t index;
};

inline bool operator==(FileId a, FileId b)
{
	return a.volume == b.volume && a.index == b.index;
}

// What stood at a name when a replacement began, to tell at its end
// whether anything has changed since.
struct FileState {
	bool exists;
	bool is_link;
	bool is_regular;
	bool is_directory;
	FileId id;
	std::uint64_t size;
	std::int64_t modified; // in the system's own units
	std::int64_t changed;
	std::uint32_t mode; // the permissions (POSIX) or the attributes (Windows)
	std::uint32_t owner;
	std::uint32_t group;
};

// Why a replacement cannot be made, or was given up; the file runs give
// each its status and words.
enum class Refusal {
	kNone,
	kCannotOpen,      // the input is missing, a folder, or cannot be read
	kNotRegular,      // the input is a pipe, a device or a socket
	kLinkNotFollowed, // a link in a shared folder, planted by another user
	kNoNewFile,       // no new file can be created in the folder
	kNotWritable,     // what stands at the name is a folder or may not be written
	kOwner,           // the new file cannot be given the owner and group
	kAttribute,       // an extended attribute cannot be kept (named in `attribute`)
	kChanged,         // the file, or what its name leads to, changed meanwhile
	kFailed,          // flushing or putting the new file in place failed
};

// A file replaced whole by a new one: the input of a run in place, or
// whatever stands at a name in an output folder. The folder is resolved
// once and held, and every step after that is taken in it, never by
// walking the path again. The new file has no name, or a short hidden
// one, until it is complete; it takes the place of the name only if
// what stands there is still what stood there at the start.
struct Replacement {
	File input;                    // in place: the file read
	File file;                     // the new file, open for writing
	std::intptr_t folder;          // the folder held (a descriptor or handle)
	const char *path;              // in place: the path given, which must still lead to the input
	char name[kMaxNameSize];       // the name replaced, in that folder
	char shown[kMaxPathSize];      // that name's path, for messages
	char temporary[64];            // the new file's name while it has one
	char attribute[kMaxNameSize];  // the attribute that could not be kept
	FileState before;              // what stood at the name at the start
	bool keeps_before;             // the new file takes the mode, owner and attributes of what stood there
	bool named;                    // the new file has a name (`temporary`)
	bool label_not_kept;           // the folder's security label stayed on the new file
};

// In place: finds the file `path` leads to, following a symbolic link
// only where the system would let the caller follow it (in a sticky,
// world-writable folder a link must be the caller's or the folder
// owner's), holds its folder and opens it for reading. A file that is not
// a regular one is refused without waiting for a writer (a named pipe).
// Returns kNone, or kCannotOpen, kNotRegular or kLinkNotFollowed.
Refusal open_in_place(const char *path, Replacement *replacement);

// Into a folder: holds `folder` and looks at what stands at `name` in it,
// not following a link there (a link is replaced, never written
// through). `shown` is the result's path as messages give it. Returns
// kNone, or kNoNewFile when the folder cannot be held.
Refusal open_in_folder(const char *folder, const char *name, const char *shown, Replacement *replacement);

// Which file the replaced name leads to, following links: false when it
// leads to none.
bool identify_replaced(const Replacement *replacement, FileId *id);

// What can be known before anything is written: that a new file can be
// created in the folder, that what stands at the name may be replaced,
// and that the new file can be given its owner and group. Returns kNone,
// or kNoNewFile, kNotWritable or kOwner.
Refusal check_replacement(const Replacement *replacement);

// Creates the new file in the held folder, open for writing. Returns
// kNone or kNoNewFile.
Refusal begin_replacement(Replacement *replacement);

// Finishes a new file that is fully written: gives it the owner, group,
// extended attributes and permissions of what it replaces (or the usual
// ones for a new name), flushes it to the disk, and puts it in place of
// the name, if what stands there is still what stood there at the start.
// In place with `backup_suffix` not null, the old file itself is then
// kept under its name plus the suffix (a file of that name is replaced).
// Returns kNone with `*written` the new file, or the refusal, having
// left every file as it was.
Refusal finish_replacement(Replacement *replacement, const char *backup_suffix, FileId *written);

// Lets go of a replacement, whatever happened: removes the new file
// unless it was put in place, closes the input and the folder.
void end_replacement(Replacement *replacement);

// Where a run in place would put a file's backup, for the checks made
// before any file is touched. Names are compared by key: a 64-bit hash of
// the name as the system compares names (Windows ignores case).
struct BackupPlace {
	bool found;                      // the path leads to a file
	FileId entry;                    // the name given itself, a link not followed
	FileId file;                     // the file it leads to
	bool folder_found;               // the folder holding that file, or the missing name, exists
	FileId folder;
	std::uint64_t missing_key;       // for a path that leads to no file: its last name's key
	bool fits;                       // the backup name is not too long for its folder
	bool backup_exists;              // something stands at the backup name
	FileId backup;                   // what stands there, a link not followed
	std::uint64_t backup_key;        // the backup name's key
	char backup_shown[kMaxPathSize]; // its path, for messages
};

// Locates `path` and its backup under `suffix` as a run in place would.
void locate_backup(const char *path, const char *suffix, BackupPlace *place);

} // namespace srtretime
