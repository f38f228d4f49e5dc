// DOS paths resolved to the entries they name. A wildcard run resolves each match's path three
// times over (the existence check, the walk's open, the stamp's open): the last path resolved
// from a drive's root is kept, for as long as no listing is read anew.
#pragma once

#include "dos/DosView.h"
#include "support/ByteString.h"

#include <cstdint>

namespace korvane {

// The listing of a path's directory and its last component as typed; whether that holds a
// wildcard; and the entry it names, -1 when none has that name (or it is empty, or a search
// pattern's with a wildcard, which names no one entry).
struct ResolvedPath {
    DosLocation location;
    bool wildcards = false;
    long index = -1;
};

// LocateDosPath, then FindEntry for the last component; 0 or the error of LocateDosPath. On
// success resolved points at what the path names: the resolution kept for the path, or
// worked, which it is resolved into when none is kept.
std::int16_t ResolveDosPath(const ByteString& path, bool isPattern, ResolvedPath& worked,
                            const ResolvedPath*& resolved);

// Whether a path starts at a drive's root ("C:\"): only such a path names the same entry
// whatever the working directory.
bool FromDriveRoot(const ByteString& path);

// Keeps what a path from a drive's root names, known without resolving it: a search that has
// found an entry knows the path its caller makes of the directory searched (as typed, with its
// last "\") and the name found.
void KeepFoundPath(const ByteString& directory, const std::string& name, std::uint32_t listing,
                   long index);

void ResetResolvedPaths();

} // namespace korvane
