// The DOS view's host side on POSIX: one drive, C:, whose root is "/"; directories held open for
// openat and fstatat; regular files opened without following a device or waiting on a FIFO.
#include "host/HostFiles.h"

#include "host/linux/LinuxFiles.h"
#include "support/DosErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

// Who runs the program, and which opens the host refused it: learned once per run, since every
// look and every open of a wildcard run would otherwise ask again.
struct FileSideState {
    bool credentialsKnown = false;
    uid_t user = 0;
    std::vector<gid_t> groups; // the effective group first, then the supplementary ones
    // Only a file's owner (or root) may read it without touching its access time; once the host
    // refuses, reads of this run touch it, rather than pay a failed open for every file.
    bool accessTimeKept = true;
};

// Made before the program runs: every open looks at it.
constinit FileSideState TheFileSide{};

// Whether the permission bits let this process open the file for writing.
bool MayWrite(const struct stat& status) {
    FileSideState& us = TheFileSide;
    if (!us.credentialsKnown) {
        us.credentialsKnown = true;
        us.user = geteuid();
        us.groups.assign(1 + static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)),
                         getegid());
        if (us.groups.size() > 1 &&
            getgroups(static_cast<int>(us.groups.size() - 1), us.groups.data() + 1) < 0) {
            us.groups.resize(1);
        }
    }
    if (us.user == 0) {
        return true;
    }
    if (status.st_uid == us.user) {
        return (status.st_mode & S_IWUSR) != 0;
    }
    const bool member = std::ranges::find(us.groups, status.st_gid) != us.groups.end();
    return (status.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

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

// Only a regular file is kept, and for writing only one that is not read-only to DOS, even where
// the host would allow it.
std::int16_t Refusal(const HostFileInfo& info, HostAccess access) {
    if (info.kind != HostKind::Regular) {
        return DosFileNotFound;
    }
    return access != HostAccess::Read && !info.writable ? DosAccessDenied : 0;
}

// One directory entry; links and entries of unknown kind are looked at here, the others when a
// search needs them.
HostListedEntry ListedEntry(const HostDirectory& directory, const struct dirent& found) {
    HostListedEntry entry = EntryNamed(found.d_name);
    if (found.d_type == DT_LNK || found.d_type == DT_UNKNOWN) {
        LookAtEntry(PlaceOf(directory, entry.name), entry);
    } else {
        entry.info.kind = found.d_type == DT_REG   ? HostKind::Regular
                          : found.d_type == DT_DIR ? HostKind::Directory
                                                   : HostKind::Outside;
    }
    return entry;
}

// A directory opened for reading its names, reached as every other path is.
int OpenListing(const std::string& path) {
    return OpenThroughLinks(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Hands each entry of the directory open as fd to visit, "." and ".." left out, and closes it;
// false when it can't be read.
template <typename Visit> bool ReadListing(int fd, Visit visit) {
    DIR* stream = fd < 0 ? nullptr : fdopendir(fd);
    if (stream == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    while (const struct dirent* found = readdir(stream)) {
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0) {
            visit(*found);
        }
    }
    closedir(stream);
    return true;
}

} // namespace

HostListedEntry EntryNamed(const std::string& name) {
    HostListedEntry entry;
    entry.name = name;
    entry.hidden = name[0] == '.';
    return entry;
}

bool LookAtEntry(const Place& place, HostListedEntry& entry) {
    struct stat status {};
    entry.infoKnown = true;
    if (LookThroughLinks(place, true, status) != 0) {
        entry.info.kind = HostKind::Outside;
        return false;
    }
    entry.info = InfoOf(status);
    entry.link = entry.info.kind == HostKind::Directory &&
                 LookThroughLinks(place, false, status) == 0 && S_ISLNK(status.st_mode);
    return true;
}

Place PlaceOf(const HostDirectory& directory, const std::string& name) {
    if (directory.handle >= 0) {
        return {static_cast<int>(directory.handle), name};
    }
    return {AT_FDCWD, HostChildPath(directory.path, name)};
}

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
    const std::int16_t error =
        HostLookAtOpenFile(fd, info) ? Refusal(info, access) : DosFileNotFound;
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
    std::error_code error;
    const std::string path = std::filesystem::current_path(error).native();
    if (error || path.empty() || path[0] != '/') {
        return false; // an unreachable directory is reported as a path outside the root
    }
    components = PathParts(path);
    return true;
}

bool HostListDirectory(const std::string& path, HostDirectory& directory,
                       const std::function<void(HostListedEntry&)>& visit) {
    directory = HostDirectory{};
    directory.path = path;
    const int fd = OpenListing(path);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0) {
        directory.changedSeconds = status.st_mtim.tv_sec;
        directory.changedNanoseconds = status.st_mtim.tv_nsec;
    }
    // The directory listed is the one held: names in it are found where they were listed.
    directory.handle = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return ReadListing(fd, [&](const struct dirent& found) {
        HostListedEntry entry = ListedEntry(directory, found);
        visit(entry);
    });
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
    return looked == 0 && (status.st_mtim.tv_sec != directory.changedSeconds ||
                           status.st_mtim.tv_nsec != directory.changedNanoseconds);
}

bool HostFindEntry(const HostDirectory& directory, const std::string& name,
                   HostListedEntry& entry) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        return false;
    }
    entry = EntryNamed(name);
    // A link that leads nowhere, or is not followed, is an entry all the same, outside the view.
    struct stat own {};
    return LookAtEntry(PlaceOf(directory, name), entry) ||
           LookThroughLinks(PlaceOf(directory, name), false, own) == 0;
}

bool HostReadNames(const HostDirectory& directory,
                   const std::function<void(std::string_view)>& visit) {
    return ReadListing(OpenListing(directory.path),
                       [&](const struct dirent& found) { visit(found.d_name); });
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

// A name the listing saw as a link, or could not tell, is looked at before it is opened, since
// opening a device or a FIFO can act or wait. The open file is always looked at: what it turns
// out to be decides, and the look gives its size and stamp.
std::int16_t HostOpenFile(const HostDirectory& directory, const std::string& name,
                          HostAccess access, HostSharing, bool followLink, HostFile& file,
                          HostFileInfo& info) {
    if (followLink) {
        if (!HostLookAt(directory, name, info)) {
            return OpenError(errno);
        }
        if (std::int16_t error =
                info.kind == HostKind::Directory ? DosAccessDenied : Refusal(info, access)) {
            return error;
        }
    }
    const int fd = OpenAt(PlaceOf(directory, name), access, followLink);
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
    ssize_t got = 0;
    do {
        got = pread(static_cast<int>(file), buffer, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

// Some file systems accept a change of the last-write time alone and keep none of it, so the
// stamp is looked at once set. Where it did not hold, it is set once more with the access time
// given as it stands; a stamp that still does not hold is not one.
std::int16_t HostSetModified(HostFile file, std::int64_t seconds) {
    const int fd = static_cast<int>(file);
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (futimens(fd, times) != 0) {
            return errno == EPERM || errno == EACCES || errno == EROFS ? DosAccessDenied
                                                                       : DosDriveNotReady;
        }
        struct stat status {};
        if (fstat(fd, &status) == 0) {
            if (status.st_mtim.tv_sec == seconds) {
                return 0;
            }
            times[0] = status.st_atim;
        }
    }
    return DosAccessDenied;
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
