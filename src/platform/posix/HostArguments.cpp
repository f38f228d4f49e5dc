// Host paths on POSIX: "/" separates entries, a path from "/" is absolute and every other one is
// relative to the working directory. Drive C: is the root.
#include "platform/HostArguments.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace korvane {

namespace {

constexpr std::uint8_t DriveC = 2;

std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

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

// The path the host means once every ".." is taken: a step up from a plain directory drops it;
// a step up from a link is taken where the link leads, so the rest is read from there.
bool Resolve(const std::string& argument, HostPath& path) {
    path = HostPath{};
    path.fromRoot = !argument.empty() && argument[0] == '/';
    path.drive = DriveC;
    for (const std::string& part : Split(argument)) {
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
        if (IsLink(Joined(path))) {
            char real[PATH_MAX];
            if (realpath((Joined(path) + "/..").c_str(), real) == nullptr) {
                return false;
            }
            path.fromRoot = true;
            path.components = Split(real);
            continue;
        }
        path.components.pop_back();
    }
    return true;
}

} // namespace

// A "\" is part of a name here, never a separator: an argument that holds one and names an
// existing entry is that entry, whatever its text would name read the DOS way (a file planted as
// "C:\OTHER\*.ZIP" and handed over alone by the shell's "*" names itself, not another folder).
bool HostPathArgument(const std::string& argument, HostPath& path) {
    struct stat status {};
    return argument.find_first_of("/\\") != std::string::npos &&
           stat(argument.c_str(), &status) == 0 && Resolve(argument, path);
}

bool HostEntryArgument(const std::string& argument, HostPath& path, bool& isDirectory) {
    struct stat status {};
    if (argument.empty() || stat(argument.c_str(), &status) != 0) {
        return false;
    }
    isDirectory = S_ISDIR(status.st_mode);
    return Resolve(argument, path);
}

} // namespace korvane
