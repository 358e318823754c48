// Finding the file a path leads to as a POSIX replacement does: its folder held, its links followed by hand; and where its backup would lie.
#pragma once

#include <cstddef>

#include <sys/stat.h>

#include "file_interface.h"

namespace srtretime {

// The kernel follows at most 40 links in one name; so does the tool.
constexpr int kMaxLinks = 40;

FileState state_of(const struct stat &status);

// Copies `text` into `to` (of `size`); false when it does not fit.
bool copy_text(char *to, std::size_t size, const char *text);

// Opens a folder to hold, `folder` taken from `at`: readable where it may
// be read (to flush it), else only as a place to name files in. Returns
// the descriptor, or -1.
int open_folder(int at, const char *folder);

// A replacement that holds nothing yet.
void start_replacement(Replacement *replacement);

// Holds the folder of `path` and puts its last name in `replacement`
// (and the path in `shown`). Returns the folder's descriptor, or -1.
int hold_folder_of(const char *path, Replacement *replacement);

// Follows the link `replacement->name` in `*folder` to the folder and
// name its text gives, as the kernel would, and only where the kernel
// would let the caller follow it: in a sticky, world-writable folder,
// only a link of the caller's or of the folder's owner. On success
// `*folder` holds the new folder (the old one closed); a name that is no
// longer a link is left as it is, to be looked at again. Returns kNone,
// kCannotOpen or kLinkNotFollowed.
Refusal follow_link(int *folder, Replacement *replacement);

// The backup's name: the replaced name and `suffix`, into `name`; false
// when it does not fit.
bool backup_name(const Replacement *replacement, const char *suffix, char *name, std::size_t size);

} // namespace srtretime
