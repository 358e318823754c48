// The new file of a POSIX replacement: its temporary names, the signals that must not leave it behind, what it takes on.
#pragma once

#include <csignal>
#include <cstddef>

#include <sys/types.h>

#include "file_interface.h"

namespace srtretime {

// The next name for a new file while it has one: hidden, short and of
// one length whatever the replaced file's name (".srtretime-", the
// process id and a serial number, in hex).
void next_temporary_name(char *name, std::size_t size);

// Creates the new file under a fresh temporary name in the held folder,
// where it cannot be created without a name; it is removed should
// SIGINT, SIGTERM or SIGHUP end the run before it is finished. Returns
// the descriptor, or -1.
int create_named_file(Replacement *replacement, mode_t mode);

// Gives the open file `fd` the name `name` in `folder`: false (errno set)
// when it cannot, EEXIST when the name is taken.
bool link_descriptor(int fd, int folder, const char *name);

// Gives the file read a second, temporary name in the held folder (into
// `kept`), from its descriptor and never by its name: a copy of it where
// the file system has no second names.
bool keep_input(const Replacement *replacement, char *kept, std::size_t size);

// Gives the new file the owner, group, extended attributes and
// permissions of what it replaces. Returns kNone, kOwner, kAttribute (the
// attribute named in `replacement->attribute`) or kFailed.
Refusal take_on(Replacement *replacement);

// Holds off SIGINT, SIGTERM and SIGHUP (the previous mask in `previous`),
// and lets them through again.
void block_cleanup_signals(sigset_t *previous);
void restore_signals(const sigset_t *previous);

// The new file no longer has a name a signal must remove.
void disarm_cleanup();

} // namespace srtretime
