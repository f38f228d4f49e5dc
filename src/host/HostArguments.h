// The host's side of arguments that name files in the host's own way: which arguments are paths
// of the host's form, whether they name something that exists, and their parts. Naming the parts
// in DOS terms is the shared DOS view's business. A host whose command line is one text, handed
// over as DOS would hand it, takes no argument as a host path.
#pragma once

#include "host/HostFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// A host path split into the entries it walks through.
struct HostPath {
    bool fromRoot = false;  // from the root of drive; otherwise from the working directory
    std::uint8_t drive = 0; // 0 is A
    // Entry names from the root or the working directory; ".." only at the start of a path from
    // the working directory, every other step up already taken.
    std::vector<std::string> components;
    // The entry the path names as the host's look at the argument saw it, which is the look the
    // entry gets when found by its name in its directory; its name is empty where the argument
    // walks other entries than the path does (it steps up) or ends in no name.
    HostListedEntry last;
};

// Whether an argument is written as a host path (on POSIX: it holds a "/", or a "\", which is
// only ever part of a name there), whatever it names.
bool WrittenAsHostPath(const std::string& argument);
// An argument written as a host path that names an existing file or directory: its parts. False
// for every other argument.
bool HostPathArgument(const std::string& argument, HostPath& path);
// An argument that, read as a host path whatever its form, names an existing entry: its parts, and
// whether the entry is a directory.
bool HostEntryArgument(const std::string& argument, HostPath& path, bool& isDirectory);

} // namespace korvane
