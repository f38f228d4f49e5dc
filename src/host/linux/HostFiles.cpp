// The DOS view's host side on POSIX: one drive, C:, whose root is "/"; directories held open for
// openat and fstatat; regular files opened without following a device or waiting on a FIFO.
#include "host/HostFiles.h"

#include "dos/Dos.h"
#include "host/linux/LinuxFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

// Who runs the program, and which opens the host refused it: learned once per run, since every
// look and every open of a wildcard run would otherwise ask again.
struct FileSideState {
    bool credentialsKnown = false;
    uid_t user = 0;
    gid_t group = 0;
    std::vector<gid_t> groups;
    // Only a file's owner (or root) may read it without touching its access time; once the host
    // refuses, reads of this run touch it, rather than pay a failed open for every file.
    bool accessTimeKept = true;
};

// Made before the program runs: every open looks at it.
constinit FileSideState TheFileSide{};

const FileSideState& Credentials() {
    FileSideState& state = TheFileSide;
    if (!state.credentialsKnown) {
        state.credentialsKnown = true;
        state.user = geteuid();
        state.group = getegid();
        const int count = getgroups(0, nullptr);
        state.groups.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
        if (count > 0 && getgroups(count, state.groups.data()) != count) {
            state.groups.clear();
        }
    }
    return state;
}

// Whether the permission bits let this process open the file for writing.
bool MayWrite(const struct stat& status) {
    const FileSideState& us = Credentials();
    if (us.user == 0) {
        return true;
    }
    if (status.st_uid == us.user) {
        return (status.st_mode & S_IWUSR) != 0;
    }
    const bool member = status.st_gid == us.group || std::find(us.groups.begin(), us.groups.end(),
                                                               status.st_gid) != us.groups.end();
    return (status.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

} // namespace

HostFileInfo InfoOf(const struct stat& status) {
    HostFileInfo info;
    info.kind = S_ISREG(status.st_mode)   ? HostKind::Regular
                : S_ISDIR(status.st_mode) ? HostKind::Directory
                                          : HostKind::Outside;
    info.writable = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    info.mayWrite = info.writable && MayWrite(status);
    info.size = status.st_size < 0 ? 0 : static_cast<std::uint64_t>(status.st_size);
    info.modified = status.st_mtim.tv_sec;
    return info;
}

Place PlaceOf(const HostDirectory& directory, const std::string& name) {
    if (directory.handle >= 0) {
        return {static_cast<int>(directory.handle), name};
    }
    return {AT_FDCWD, HostChildPath(directory.path, name)};
}

namespace {

// Whether what a look through links saw as a folder is a link's: the entry's own look tells.
bool IsFolderLink(const Place& place, const HostFileInfo& info) {
    struct stat own {};
    return info.kind == HostKind::Directory && LookThroughLinks(place, false, own) == 0 &&
           S_ISLNK(own.st_mode);
}

// One directory entry; links and entries of unknown kind are looked at here, the others when a
// search needs them.
HostListedEntry ListedEntry(const HostDirectory& directory, const struct dirent& found) {
    HostListedEntry entry;
    entry.name = found.d_name;
    entry.hidden = entry.name[0] == '.';
    if (found.d_type != DT_LNK && found.d_type != DT_UNKNOWN) {
        entry.info.kind = found.d_type == DT_REG   ? HostKind::Regular
                          : found.d_type == DT_DIR ? HostKind::Directory
                                                   : HostKind::Outside;
        return entry;
    }
    struct stat status {};
    entry.infoKnown = true;
    const Place place = PlaceOf(directory, entry.name);
    if (LookThroughLinks(place, true, status) == 0) {
        entry.info = InfoOf(status);
    }
    entry.link = IsFolderLink(place, entry.info);
    return entry;
}

// A directory opened for reading its names, reached as every other path is.
DIR* OpenListing(const std::string& path) {
    const int fd = OpenThroughLinks(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* stream = fd < 0 ? nullptr : fdopendir(fd);
    if (stream == nullptr && fd >= 0) {
        close(fd);
    }
    return stream;
}

// Hands each entry of a listing to visit, "." and ".." left out, and closes the listing.
template <typename Visit> void ReadListing(DIR* stream, Visit visit) {
    while (const struct dirent* found = readdir(stream)) {
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0) {
            visit(*found);
        }
    }
    closedir(stream);
}

} // namespace

std::int16_t OpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ELOOP: // a link where the listing saw none
        return DosFileNotFound;
    case ENOTDIR:
        return DosPathNotFound;
    case EMFILE:
    case ENFILE:
        return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return DosAccessDenied;
    case ETXTBSY:
        return DosSharingViolation;
    default:
        return DosDriveNotReady;
    }
}

namespace {

// What a name must be before it is opened: only a regular file is ever opened, since opening a
// device or a FIFO can act or wait.
std::int16_t CheckBeforeOpen(const Place& place, HostAccess access) {
    struct stat status {};
    if (LookThroughLinks(place, true, status) != 0) {
        return OpenError(errno);
    }
    const HostFileInfo info = InfoOf(status);
    if (info.kind == HostKind::Directory) {
        return DosAccessDenied;
    }
    if (info.kind != HostKind::Regular) {
        return DosFileNotFound;
    }
    if (access != HostAccess::Read && !info.writable) {
        return DosAccessDenied; // read-only to DOS, even where the host would allow it
    }
    return 0;
}

} // namespace

int OpenFlags(HostAccess access, bool followLink) {
    const int mode = access == HostAccess::Read    ? O_RDONLY
                     : access == HostAccess::Write ? O_WRONLY
                                                   : O_RDWR;
    const int keepAccessTime =
        access == HostAccess::Read && TheFileSide.accessTimeKept ? O_NOATIME : 0;
    return mode | keepAccessTime | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC | O_NOCTTY |
           O_NONBLOCK;
}

int OpenAt(const Place& place, HostAccess access, bool followLink) {
    const int flags = OpenFlags(access, followLink);
    const int fd = OpenThroughLinks(place.directory, place.name, flags);
    if (fd >= 0 || errno != EPERM || (flags & O_NOATIME) == 0) {
        return fd;
    }
    TheFileSide.accessTimeKept = false;
    return OpenThroughLinks(place.directory, place.name, flags & ~O_NOATIME);
}

std::int16_t CheckOpened(int fd, HostAccess access, HostFileInfo& info) {
    struct stat status; // filled by fstat, and read only when it was
    std::int16_t error = 0;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = DosFileNotFound;
    } else {
        info = InfoOf(status);
        if (access != HostAccess::Read && !info.writable) {
            error = DosAccessDenied;
        }
    }
    if (error != 0) {
        close(fd);
    }
    return error;
}

std::uint8_t HostCurrentDrive() {
    return DriveC;
}

bool HostDriveRoot(std::uint8_t drive, std::string& root) {
    if (drive != DriveC) {
        return false;
    }
    root.assign(1, '/');
    return true;
}

std::string HostChildPath(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

bool HostWorkingDirectory(std::uint8_t drive, std::vector<std::string>& components) {
    if (drive != DriveC) {
        return false;
    }
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (buffer[0] != '/') {
        return false; // an unreachable directory is reported as a path outside the root
    }
    components = PathParts(buffer.c_str());
    return true;
}

bool HostListDirectory(const std::string& path, HostDirectory& directory,
                       std::vector<HostListedEntry>& entries) {
    directory = HostDirectory{};
    directory.path = path;
    entries.clear();
    DIR* stream = OpenListing(path);
    if (stream == nullptr) {
        return false;
    }
    struct stat status {};
    if (fstat(dirfd(stream), &status) == 0) {
        directory.changedSeconds = status.st_mtim.tv_sec;
        directory.changedNanoseconds = status.st_mtim.tv_nsec;
    }
    // The directory listed is the one held: names in it are found where they were listed.
    directory.handle = fcntl(dirfd(stream), F_DUPFD_CLOEXEC, 0);
    ReadListing(stream, [&](const struct dirent& found) {
        entries.push_back(ListedEntry(directory, found));
    });
    return true;
}

void HostReleaseDirectory(HostDirectory& directory) {
    if (directory.handle >= 0) {
        close(static_cast<int>(directory.handle));
    }
    directory.handle = -1;
}

bool HostDirectoryChanged(const HostDirectory& directory) {
    struct stat status {};
    const int looked = directory.handle >= 0
                           ? fstat(static_cast<int>(directory.handle), &status)
                           : LookThroughLinks({AT_FDCWD, directory.path}, true, status);
    if (looked != 0) {
        return false;
    }
    return status.st_mtim.tv_sec != directory.changedSeconds ||
           status.st_mtim.tv_nsec != directory.changedNanoseconds;
}

bool HostFindEntry(const HostDirectory& directory, const std::string& name,
                   HostListedEntry& entry) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        return false;
    }
    const Place place = PlaceOf(directory, name);
    struct stat status {};
    entry = HostListedEntry{};
    entry.name = name;
    entry.hidden = name[0] == '.';
    entry.infoKnown = true;
    if (LookThroughLinks(place, true, status) == 0) {
        entry.info = InfoOf(status);
        entry.link = IsFolderLink(place, entry.info);
        return true;
    }
    // A link that leads nowhere, or is not followed, is an entry all the same, outside the view.
    entry.info.kind = HostKind::Outside;
    return LookThroughLinks(place, false, status) == 0;
}

bool HostReadNames(const HostDirectory& directory,
                   const std::function<void(std::string_view)>& visit) {
    DIR* stream = OpenListing(directory.path);
    if (stream == nullptr) {
        return false;
    }
    ReadListing(stream, [&](const struct dirent& found) { visit(found.d_name); });
    return true;
}

bool HostArrivalOf(const HostDirectory& directory, const std::string& name, HostArrival& arrival) {
    const Place place = PlaceOf(directory, name);
    struct statx status {};
    if (statx(place.directory, place.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
              STATX_BTIME | STATX_INO, &status) != 0) {
        return false;
    }
    arrival = HostArrival{};
    arrival.born = (status.stx_mask & STATX_BTIME) != 0;
    if (arrival.born) {
        arrival.seconds = status.stx_btime.tv_sec;
        arrival.nanoseconds = status.stx_btime.tv_nsec;
    }
    arrival.serial = status.stx_ino;
    return true;
}

bool HostLookAt(const HostDirectory& directory, const std::string& name, HostFileInfo& info) {
    struct stat status {};
    if (LookThroughLinks(PlaceOf(directory, name), true, status) != 0) {
        return false;
    }
    info = InfoOf(status);
    return true;
}

// The open file is always looked at: what it turns out to be decides, and the look gives its
// size and stamp.
std::int16_t HostOpenFile(const HostDirectory& directory, const std::string& name,
                          HostAccess access, HostSharing, bool followLink, HostFile& file,
                          HostFileInfo& info) {
    const Place place = PlaceOf(directory, name);
    if (followLink) {
        if (std::int16_t error = CheckBeforeOpen(place, access); error != 0) {
            return error;
        }
    }
    const int fd = OpenAt(place, access, followLink);
    if (fd < 0) {
        return OpenError(errno);
    }
    if (std::int16_t error = CheckOpened(fd, access, info); error != 0) {
        return error;
    }
    file = fd;
    return 0;
}

bool HostLookAtOpenFile(HostFile file, HostFileInfo& info) {
    struct stat status {};
    if (fstat(static_cast<int>(file), &status) != 0) {
        return false;
    }
    info = InfoOf(status);
    return true;
}

long HostReadAt(HostFile file, std::uint8_t* buffer, std::size_t count, std::uint64_t offset) {
    while (true) {
        const ssize_t got =
            pread(static_cast<int>(file), buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<long>(got);
    }
}

namespace {

std::int16_t StampError(int error) {
    return error == EPERM || error == EACCES || error == EROFS ? DosAccessDenied : DosDriveNotReady;
}

// Whether the file's last-write time is the moment just set; the file's access time as it stands
// now is kept in accessed.
bool StampHeld(int fd, std::int64_t seconds, struct timespec& accessed) {
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return false;
    }
    accessed = status.st_atim;
    return status.st_mtim.tv_sec == seconds;
}

} // namespace

// Some file systems accept a change of the last-write time alone and keep none of it, so the
// stamp is looked at once set. Where it did not hold, it is set once more with the access time
// given as it stands; a stamp that still does not hold is not one.
std::int16_t HostSetModified(HostFile file, std::int64_t seconds) {
    const int fd = static_cast<int>(file);
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    if (futimens(fd, times) != 0) {
        return StampError(errno);
    }
    if (StampHeld(fd, seconds, times[0])) {
        return 0;
    }
    if (futimens(fd, times) != 0) {
        return StampError(errno);
    }
    return StampHeld(fd, seconds, times[0]) ? 0 : DosAccessDenied;
}

std::int16_t HostShareFile(HostFile&, HostSharing) {
    return 0; // every mode is deny none
}

void HostCloseFile(HostFile file) {
    if (!CloseAhead(static_cast<int>(file))) {
        close(static_cast<int>(file));
    }
}

bool HostShortOfDescriptors() {
    return OutOfDescriptors(errno);
}

void HostResetFiles() {
    HostDropAhead();
    TheFileSide = FileSideState{};
}

} // namespace korvane
