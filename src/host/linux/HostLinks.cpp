// Symbolic links on POSIX are followed only where their owner may speak for what they lead to:
// the link belongs to the user running the program, or to the owner of its target. Anyone who
// may write in a folder can plant a link there, and a run that followed it blindly would read
// and stamp, with its own rights, a file that the link's owner could not even see. A link is
// followed by the text read from the very link that was looked at, and its owner is held against
// what was opened through it, so a link swapped in meanwhile is never taken for the one checked.
#include "host/linux/LinuxFiles.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvane {

namespace {

constexpr int MostLinks = 40; // as many as the kernel follows on one path

// A directory on the way, held only to find the next entry in it.
constexpr int WayFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

int Walk(int from, const std::string& path, int flags, int& links);

// Closes fd, leaving errno as the call that failed before set it.
void CloseKeepingError(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
}

// Whether the link's owner may speak for what was opened through it.
bool OwnerMatches(const struct stat& link, int opened) {
    struct stat target {};
    return fstat(opened, &target) == 0 &&
           (link.st_uid == geteuid() || link.st_uid == target.st_uid);
}

bool SameFile(int one, int other) {
    struct stat a {};
    struct stat b {};
    return fstat(one, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Opens with flags what a link's target was looked at as: the same file, or nothing (ELOOP, as
// if never followed, when it changed since). Closes looked.
int OpenLooked(int directory, const std::string& target, int flags, int looked, int& links) {
    const int fd = Walk(directory, target, flags, links);
    const bool same = fd >= 0 && SameFile(looked, fd);
    CloseKeepingError(looked);
    if (fd < 0 || same) {
        return fd;
    }
    close(fd);
    errno = ELOOP;
    return -1;
}

// Follows the link held by linkFd, an entry of directory, by its own text.
int Follow(int directory, int linkFd, const struct stat& link, int flags, int& links) {
    if (++links > MostLinks) {
        errno = ELOOP;
        return -1;
    }
    char text[PATH_MAX];
    const ssize_t length = readlinkat(linkFd, "", text, sizeof text);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof text)) {
        errno = length < 0 ? errno : ENAMETOOLONG;
        return -1;
    }
    const std::string target(text, static_cast<std::size_t>(length));
    // What the link leads to is looked at before anything opens it: opening a device can act.
    const int before = links;
    const int looked = Walk(directory, target, O_PATH | O_CLOEXEC | (flags & O_DIRECTORY), links);
    if (looked >= 0 && OwnerMatches(link, looked)) {
        if ((flags & O_PATH) != 0) {
            return looked;
        }
        links = before;
        return OpenLooked(directory, target, flags, looked, links);
    }
    if (looked >= 0) {
        close(looked);
    } else if (link.st_uid == geteuid()) {
        return looked; // the user's own link, dangling: as the host says
    }
    // As for a link the caller would not follow; whether another's link leads nowhere is never
    // told, since that would tell what lies where only the target's owner may look.
    errno = ELOOP;
    return -1;
}

// Opens an entry of a directory, following it where it is a link that may be followed.
int Step(int directory, const std::string& name, int flags, int& links) {
    const int fd = openat(directory, name.c_str(), flags | O_NOFOLLOW);
    const bool mayBeLink = fd >= 0 ? (flags & O_PATH) != 0 : errno == ELOOP || errno == ENOTDIR;
    if (!mayBeLink || (flags & O_NOFOLLOW) != 0) {
        return fd;
    }
    const int refusal = errno;
    const int link =
        fd >= 0 ? fd : openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (link < 0 || fstat(link, &status) != 0 || !S_ISLNK(status.st_mode)) {
        if (link >= 0 && fd < 0) {
            close(link);
        }
        errno = refusal;
        return fd; // a plain entry after all: what its open gave
    }
    const int target = Follow(directory, link, status, flags, links);
    CloseKeepingError(link);
    return target;
}

// Opens path from the directory from, entry by entry, with flags for the last one.
int Walk(int from, const std::string& path, int flags, int& links) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> parts = PathParts(path);
    if (parts.empty() || path.back() == '/') {
        parts.push_back("."); // the directory itself
    }
    int current = path[0] == '/' ? open("/", WayFlags) : from;
    bool held = path[0] == '/';
    for (std::size_t i = 0; i < parts.size() && (current >= 0 || !held); ++i) {
        const int next = Step(current, parts[i], i + 1 < parts.size() ? WayFlags : flags, links);
        if (held) {
            CloseKeepingError(current);
        }
        current = next;
        held = true;
    }
    return current;
}

// Whether an open that refused every link failed only for meeting one, or for not being known.
bool MetLinkOrUnknown(int error) {
    return error == ELOOP || error == ENOSYS || error == EINVAL || error == EPERM;
}

// A look made where no descriptor is left to walk a path with: each directory on the way is
// looked at in place, and a path with a link on it is not looked through at all, as the view
// cannot hold the link's owner against its target without a descriptor. The files the view keeps
// for later give way to the open that follows, which the rule guards as ever.
int LookWithoutDescriptor(const Place& place, bool followLast, struct stat& status) {
    const int shortOf = errno;
    const std::vector<std::string> parts = PathParts(place.name);
    std::string way = place.name[0] == '/' ? "/" : "";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        way += parts[i];
        if (fstatat(place.directory, way.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return -1;
        }
        if (!S_ISDIR(status.st_mode)) {
            errno = S_ISLNK(status.st_mode) ? shortOf : ENOTDIR;
            return -1;
        }
        way += '/';
    }
    if (fstatat(place.directory, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return -1;
    }
    if (followLast && S_ISLNK(status.st_mode)) {
        errno = shortOf;
        return -1;
    }
    return 0;
}

} // namespace

std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

int OpenThroughLinks(int directory, const std::string& path, int flags) {
    // Most paths hold no link: one call opens them, refusing any, and only a path with a link
    // on it is walked entry by entry.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    const auto fd =
        static_cast<int>(syscall(SYS_openat2, directory, path.c_str(), &how, sizeof how));
    if (fd >= 0 || !MetLinkOrUnknown(errno)) {
        return fd;
    }
    int links = 0;
    return Walk(directory, path, flags, links);
}

int LookThroughLinks(const Place& place, bool followLast, struct stat& status) {
    const int fd = OpenThroughLinks(place.directory, place.name,
                                    O_PATH | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return OutOfDescriptors(errno) ? LookWithoutDescriptor(place, followLast, status) : -1;
    }
    const int looked = fstat(fd, &status);
    CloseKeepingError(fd);
    return looked;
}

} // namespace korvane
