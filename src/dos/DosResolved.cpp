#include "dos/DosResolved.h"

#include "dos/DosNames.h"

namespace korvane {

namespace {

struct KeptPath {
    bool known = false;
    ByteString path;
    std::uint32_t listingsRead = 0; // when it was resolved
    ResolvedPath resolved;
};

KeptPath KeptResolution;

KeptPath& Kept() {
    return KeptResolution;
}

void Keep(const ByteString& path, const ResolvedPath& resolved) {
    KeptPath& kept = Kept();
    kept.known = true;
    kept.path = path;
    kept.listingsRead = ListingsRead();
    kept.resolved = resolved;
}

} // namespace

bool FromDriveRoot(const ByteString& path) {
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\';
}

// A path from a drive's root names the same entry until a listing is read anew. What is kept
// names one entry, without wildcards.
std::int16_t ResolveDosPath(const ByteString& path, bool isPattern, ResolvedPath& worked,
                            const ResolvedPath*& resolved) {
    const KeptPath& kept = Kept();
    if (kept.known && kept.listingsRead == ListingsRead() && kept.path == path) {
        resolved = &kept.resolved;
        return 0;
    }
    worked = ResolvedPath{};
    if (std::int16_t error = LocateDosPath(path, worked.location); error != 0) {
        return error;
    }
    DosLocation& location = worked.location;
    worked.wildcards = HasWildcard(location.last);
    // A search pattern's wildcards are never looked up as a name.
    const bool named = !location.last.empty() && !(isPattern && worked.wildcards);
    worked.index = named ? FindEntry(location.listing, location.last) : -1;
    if (worked.index >= 0 && FromDriveRoot(path)) {
        Keep(path, worked);
    }
    if (isPattern && worked.wildcards) {
        worked.index = -1;
    }
    resolved = &worked;
    return 0;
}

void KeepFoundPath(const ByteString& directory, const std::string& name, std::uint32_t listing,
                   long index) {
    KeptPath& kept = Kept();
    if (!FromDriveRoot(directory)) {
        return;
    }
    // Assigned in place: the texts keep their room from one match to the next.
    kept.known = true;
    kept.path.assign(directory).append(name);
    kept.listingsRead = ListingsRead();
    kept.resolved.location.listing = listing;
    kept.resolved.location.last.assign(name);
    kept.resolved.wildcards = false; // a DOS name holds none
    kept.resolved.index = index;
}

void ResetResolvedPaths() {
    Kept() = KeptPath{};
}

} // namespace korvane
