// What the parts of the Linux host's file side share: how a name of a directory is opened, the
// look at what an open gave, and the read-ahead's way of closing.
#pragma once

#include "host/HostFiles.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace korvane {

// The one drive, whose root is "/".
inline constexpr std::uint8_t DriveC = 2;

// Where a system call finds a name of a directory: the directory's descriptor and the name, or,
// when the directory could not be held, the current directory's and the whole path.
struct Place {
    int directory;
    std::string name;
};

Place PlaceOf(const HostDirectory& directory, const std::string& name);

// An entry known by its name alone; a leading "." is the host's way to keep it out of sight.
HostListedEntry EntryNamed(const std::string& name);
// Looks at the entry a place names through the links the rule lets the view follow, and tells
// whether a folder reached is a link's; what is not reached is outside the view. False, with
// errno of the look, when nothing was reached.
bool LookAtEntry(const Place& place, HostListedEntry& entry);

// The entries a path names, "/" between them; empty ones left out.
std::vector<std::string> PathParts(const std::string& path);

// Links are followed only where the link's owner is the user running the program or owns what
// it leads to; any other link is refused as a link the caller would not follow (ELOOP). Opens a
// path from a directory as openat does, following such links on the way and, without O_NOFOLLOW,
// at its end; -1 and errno on a failure.
int OpenThroughLinks(int directory, const std::string& path, int flags);
// Looks at what a place leads to by the same rule, or at the entry itself (a link's own look)
// where followLast is false; 0, or -1 and errno.
int LookThroughLinks(const Place& place, bool followLast, struct stat& status);
std::int16_t OpenError(int error);

// The flags of an open of the view: never creating, truncating, waiting on a FIFO or taking a
// controlling terminal; a link followed only when asked; reads keep the access time while the
// host allows it.
int OpenFlags(HostAccess access, bool followLink);
// An open with those flags; where keeping the access time is refused, this open and the later
// ones of the run do without it.
int OpenAt(const Place& place, HostAccess access, bool followLink);
// Looks at what an open gave: 0 and what it is, or the DOS error (the descriptor is then
// closed). Only a regular file is kept, and for writing only a writable one.
std::int16_t CheckOpened(int fd, HostAccess access, HostFileInfo& info);

// Whether an error says the process, or the system, has no descriptor to give.
inline bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// Closes through the read-ahead's ring, with its next submission; false when there is none.
bool CloseAhead(int fd);

} // namespace korvane
