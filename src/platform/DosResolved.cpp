#include "platform/DosResolved.h"

#include "platform/DosNames.h"

#include <string>

namespace korvane {

namespace {

struct ResolvedPath {
    bool known = false;
    ByteString path;
    std::uint32_t listingsRead = 0; // when it was resolved
    DosLocation location;
    long index = -1;
};

ResolvedPath& Resolved() {
    static ResolvedPath resolved;
    return resolved;
}

// A path from a drive's root names the same entry until a listing is read anew; a relative one
// depends on the working directory, which may change.
bool FromDriveRoot(const ByteString& path) {
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\';
}

} // namespace

std::int16_t ResolveDosPath(const ByteString& path, bool isPattern, DosLocation& location,
                            long& index) {
    ResolvedPath& resolved = Resolved();
    if (resolved.known && resolved.listingsRead == ListingsRead() && resolved.path == path) {
        location = resolved.location;
        index = isPattern && HasWildcard(location.last) ? -1 : resolved.index;
        return 0;
    }
    if (std::int16_t error = LocateDosPath(path, location); error != 0) {
        return error;
    }
    const bool named = !location.last.empty() && !(isPattern && HasWildcard(location.last));
    index = named ? FindEntry(location.listing, location.last) : -1;
    if (index >= 0 && FromDriveRoot(path)) {
        resolved = ResolvedPath{true, path, ListingsRead(), location, index};
    }
    return 0;
}

void ResetResolvedPaths() {
    Resolved() = ResolvedPath{};
}

} // namespace korvane
