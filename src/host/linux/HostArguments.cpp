// Host paths on POSIX: "/" separates entries, a path from "/" is absolute and every other one is
// relative to the working directory. Drive C: is the root.
#include "host/HostArguments.h"

#include "host/linux/LinuxFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace korvane {

namespace {

std::string Joined(const HostPath& path) {
    std::string joined = path.fromRoot ? "/" : "";
    for (const std::string& component : path.components) {
        joined += (joined.empty() || joined == "/" ? "" : "/") + component;
    }
    return joined.empty() ? "." : joined;
}

bool IsLink(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Where a step up from a link leads: the parent of the directory reached through the link, by
// the rule for links. The name of it is checked against what was reached, so a link swapped
// meanwhile can't give the path of a directory the link was never allowed to lead to. False
// when the link is not followed.
bool StepUpThroughLink(const std::string& link, std::vector<std::string>& components) {
    const std::string up = link + "/..";
    struct stat reached {
    }, named{};
    char real[PATH_MAX];
    if (LookThroughLinks({AT_FDCWD, up}, true, reached) != 0 ||
        realpath(up.c_str(), real) == nullptr ||
        LookThroughLinks({AT_FDCWD, real}, true, named) != 0 || reached.st_dev != named.st_dev ||
        reached.st_ino != named.st_ino) {
        return false;
    }
    components = PathParts(real);
    return true;
}

// The path the host means once every ".." is taken: a step up from a plain directory drops it;
// a step up from a link is taken where the link leads, so the rest is read from there. A step up
// from a link that is not followed stays in the path, which then names nothing in the view.
bool Resolve(const std::string& argument, HostPath& path) {
    path = HostPath{};
    path.fromRoot = !argument.empty() && argument[0] == '/';
    path.drive = DriveC;
    for (const std::string& part : PathParts(argument)) {
        if (part == ".") {
            continue;
        }
        if (part != "..") {
            path.components.push_back(part);
            continue;
        }
        if (path.components.empty() || path.components.back() == "..") {
            if (!path.fromRoot) {
                path.components.push_back(part); // above the working directory
            }
            continue;
        }
        const std::string reached = Joined(path);
        if (!IsLink(reached)) {
            path.components.pop_back();
        } else if (StepUpThroughLink(reached, path.components)) {
            path.fromRoot = true;
        } else {
            path.components.push_back(part);
        }
    }
    return true;
}

// Looks at what an argument names by the rule for links, as an entry found by its name is looked
// at. A link that is not followed is there all the same, as an entry outside the view, so the
// argument names it, and finds nothing.
bool Exists(const std::string& argument, HostListedEntry& seen) {
    const std::vector<std::string> parts = PathParts(argument);
    seen = EntryNamed(parts.empty() ? "" : parts.back());
    return LookAtEntry({AT_FDCWD, argument}, seen) || errno == ELOOP;
}

// Whether the look at an argument is the look at its path's last entry by its name: the argument
// walks the same entries, stepping up nowhere, and ends in that name.
bool SeenAsLast(const std::string& argument, const HostPath& path, const HostListedEntry& seen) {
    const std::vector<std::string> parts = PathParts(argument);
    return !argument.ends_with('/') && std::ranges::find(parts, "..") == parts.end() &&
           !path.components.empty() && path.components.back() == seen.name;
}

} // namespace

// A "\" is part of a name here, never a separator: an argument that holds one and names an
// existing entry is that entry, whatever its text would name read the DOS way (a file planted as
// "C:\OTHER\*.ZIP" and handed over alone by the shell's "*" names itself, not another folder).
bool WrittenAsHostPath(const std::string& argument) {
    return argument.find_first_of("/\\") != std::string::npos;
}

bool HostPathArgument(const std::string& argument, HostPath& path) {
    HostListedEntry seen;
    return WrittenAsHostPath(argument) && Exists(argument, seen) && Resolve(argument, path);
}

bool HostEntryArgument(const std::string& argument, HostPath& path, bool& isDirectory) {
    HostListedEntry seen;
    if (argument.empty() || !Exists(argument, seen)) {
        return false;
    }
    isDirectory = seen.info.kind == HostKind::Directory;
    Resolve(argument, path);
    if (SeenAsLast(argument, path, seen)) {
        path.last = std::move(seen);
    }
    return true;
}

} // namespace korvane
