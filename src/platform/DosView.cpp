/*
 * Turns DOS paths into entries of host directories by reading whole directories into numbered
 * listings and looking names up in them. LocateDosPath takes the drive off, walks the directory
 * components with StepInto and yields a listing number with the still unresolved last name, which
 * FindEntry can then look up. All of this shares one ViewState: listings are appended and stay
 * until ResetDosView, while currentListing tells which number is the newest for a host path. A
 * directory is read again after a failed lookup, if it has changed, so a hit may come from an
 * older reading.
 */
#include "platform/DosView.h"

#include "platform/Dos.h"

#include <algorithm>
#include <memory>

namespace korvane {

namespace {

// The directory part of the last path resolved from the root, as typed, and its listing: a
// wildcard run resolves every match, three times over, in the same directory.
struct LastDirectory {
    bool known = false;
    // Without the separator that ends it: "C:\A" for "C:\A\F.TXT".
    std::string typed;
    std::uint32_t listing = 0;
};

struct ViewState {
    // A listing's number is its index here, so nothing may be removed or reordered during a run.
    // The pointers keep a DosListing at its address when the vector grows.
    std::vector<std::unique_ptr<DosListing>> listings;
    std::unordered_map<std::string, std::uint32_t> currentListing; // by host path
    LastDirectory last;
};

ViewState& View() {
    static ViewState state;
    return state;
}

// Fills an entry's details from a look at what it names; false when it is outside the view.
bool TakeDetails(DosEntry& entry, const HostFileInfo& info) {
    if (info.kind != HostKind::Regular && info.kind != HostKind::Directory) {
        return false;
    }
    entry.isDirectory = info.kind == HostKind::Directory;
    entry.attribute = entry.isDirectory ? DosDirectory : DosArchive;
    if (!entry.isDirectory && !info.writable) {
        entry.attribute |= DosReadOnly;
    }
    if (entry.hidden) {
        entry.attribute |= DosHidden;
    }
    // The DOS size has 32 bits: a file of 5,000,000,000 bytes shows as 4,294,967,295 instead of
    // wrapping to a small number.
    entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(info.size, UINT32_MAX));
    entry.modified = info.modified;
    entry.detailsRead = true;
    return true;
}

// One listed entry as the view sees it; false for entries outside the view. Entries the listing
// had to look at already keep what it saw; the others are looked at when a search needs them.
bool TakeListedEntry(const HostDirectory& directory, const HostListedEntry& listed,
                     DosEntry& entry) {
    entry.hostName = listed.name;
    entry.hidden = listed.hidden;
    HostFileInfo info = listed.info;
    bool known = listed.infoKnown;
    // Without a kind it can't be decided whether the entry belongs to the view, so this look can't
    // be put off.
    if (info.kind == HostKind::Unknown) {
        known = HostLookAt(directory, listed.name, info);
        if (!known) {
            return false;
        }
    }
    // The kind is enough to list the entry. detailsRead stays false, which makes ReadEntryDetails
    // look at it later.
    if (!known) {
        entry.isDirectory = info.kind == HostKind::Directory;
        return info.kind == HostKind::Regular || info.kind == HostKind::Directory;
    }
    entry.readWhenListed = true;
    return TakeDetails(entry, info);
}

void NameEntries(DosListing& listing) {
    // AssignDosNames expects byte order, and EntryByHostName searches the entries by halves, so
    // both depend on this sort.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const DosEntry& a, const DosEntry& b) { return a.hostName < b.hostName; });
    std::vector<std::string> hostNames;
    hostNames.reserve(listing.entries.size());
    for (const DosEntry& entry : listing.entries) {
        hostNames.push_back(entry.hostName);
    }
    std::vector<std::string> dosNames = AssignDosNames(hostNames);
    for (std::uint32_t i = 0; i < listing.entries.size(); ++i) {
        DosEntry& entry = listing.entries[i];
        entry.dosName = dosNames[i];
        entry.places = ToDosPlaces(entry.dosName);
        listing.byDosName.emplace(entry.dosName, i);
        // emplace leaves an existing key alone: of "README" and "readme", the first sorts lower
        // and keeps the key "README".
        listing.byHostUpper.emplace(DosUpper(entry.hostName), i);
    }
}

std::unique_ptr<DosListing> ReadListing(const std::string& hostPath) {
    auto listing = std::make_unique<DosListing>();
    std::vector<HostListedEntry> listed;
    HostListDirectory(hostPath, listing->directory, listed);
    listing->entries.reserve(listed.size());
    for (const HostListedEntry& found : listed) {
        DosEntry entry;
        // Entries outside the view are dropped before names are given out, so they take no DOS
        // name from the others.
        if (TakeListedEntry(listing->directory, found, entry)) {
            listing->entries.push_back(std::move(entry));
        }
    }
    NameEntries(*listing);
    return listing;
}

std::uint32_t StoreListing(const std::string& hostPath) {
    ViewState& view = View();
    view.listings.push_back(ReadListing(hostPath));
    auto number = static_cast<std::uint32_t>(view.listings.size() - 1);
    // Replaces the number of an earlier reading. The earlier listing itself stays, so numbers
    // already handed out still work.
    view.currentListing[hostPath] = number;
    return number;
}

long LookUp(const DosListing& listing, const std::string& typed) {
    std::string upper = DosUpper(typed);
    auto byDos = listing.byDosName.find(upper);
    if (byDos != listing.byDosName.end()) {
        return byDos->second;
    }
    auto byHost = listing.byHostUpper.find(upper);
    return byHost == listing.byHostUpper.end() ? -1 : static_cast<long>(byHost->second);
}

// A host directory as the root of a drive and the components below it.
struct HostSteps {
    std::string root;
    std::vector<std::string> components;
};

std::string JoinHost(const HostSteps& steps) {
    std::string path = steps.root;
    for (const std::string& component : steps.components) {
        path = HostChildPath(path, component);
    }
    return path;
}

// The steps to a drive's working directory; false when it can't be named.
bool WorkingSteps(std::uint8_t drive, HostSteps& steps) {
    return HostDriveRoot(drive, steps.root) && HostWorkingDirectory(drive, steps.components);
}

// Gives at least one part, even for an empty path, and keeps empty ones: "A\B\" becomes "A", "B"
// and "". LocateDosPath relies on this when it takes the last part unchecked.
std::vector<std::string> SplitDos(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

// Steps from the directory of steps into the directory typed; 0 or 3.
std::int16_t StepInto(HostSteps& steps, const std::string& typed) {
    if (typed == ".") {
        return 0;
    }
    if (typed == "..") {
        // At the root ".." has nothing to take off and stays there without an error.
        if (!steps.components.empty()) {
            steps.components.pop_back();
        }
        return 0;
    }
    // An empty component comes from a doubled separator, as in "A\\B".
    if (typed.empty() || HasWildcard(typed)) {
        return DosPathNotFound;
    }
    std::uint32_t listing = ListingOf(JoinHost(steps));
    // FindEntry may read the directory anew and change listing, so the entry below must be fetched
    // by the number as it stands after this call.
    long index = FindEntry(listing, typed);
    if (index < 0) {
        return DosPathNotFound;
    }
    const DosEntry& entry = ListingByNumber(listing)->entries[static_cast<std::size_t>(index)];
    if (!entry.isDirectory) {
        return DosPathNotFound;
    }
    // The host's own spelling is kept, not the typed one, because JoinHost builds a real host path
    // from it.
    steps.components.push_back(entry.hostName);
    return 0;
}

// The entry of a directory with exactly this host name, read anew once if it is missing.
const DosEntry* EntryByHostName(const std::string& directory, const std::string& hostName) {
    std::uint32_t number = ListingOf(directory);
    // The second pass searches the listing just read; a miss there ends the search after one more
    // check for a change.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DosListing& listing = *ListingByNumber(number);
        auto found = std::lower_bound(
            listing.entries.begin(), listing.entries.end(), hostName,
            [](const DosEntry& entry, const std::string& name) { return entry.hostName < name; });
        if (found != listing.entries.end() && found->hostName == hostName) {
            return &*found;
        }
        if (!HostDirectoryChanged(listing.directory)) {
            break;
        }
        number = StoreListing(directory);
    }
    return nullptr;
}

} // namespace

// A known listing is given back without asking whether the directory has changed; FindEntry and
// EntryByHostName ask that when a name is missing.
std::uint32_t ListingOf(const std::string& hostPath) {
    ViewState& view = View();
    auto known = view.currentListing.find(hostPath);
    return known != view.currentListing.end() ? known->second : StoreListing(hostPath);
}

DosListing* ListingByNumber(std::uint32_t number) {
    ViewState& view = View();
    return number < view.listings.size() ? view.listings[number].get() : nullptr;
}

std::uint32_t ListingsRead() {
    return static_cast<std::uint32_t>(View().listings.size());
}

long FindEntry(std::uint32_t& listing, const std::string& typed) {
    DosListing* current = ListingByNumber(listing);
    if (current == nullptr) {
        return -1;
    }
    long index = LookUp(*current, typed);
    if (index >= 0 || !HostDirectoryChanged(current->directory)) {
        return index;
    }
    // current stays valid while the new listing is stored, since old ones aren't freed. The
    // caller's number moves to the new listing even if the name is missing there too.
    listing = StoreListing(current->directory.path);
    return LookUp(*ListingByNumber(listing), typed);
}

bool ReadEntryDetails(const DosListing& listing, DosEntry& entry) {
    // An entry marked gone isn't looked at again here, so one failed look settles it for later
    // calls.
    if (entry.gone || entry.detailsRead) {
        return !entry.gone;
    }
    HostFileInfo info;
    if (!HostLookAt(listing.directory, entry.hostName, info) || !TakeDetails(entry, info)) {
        entry.gone = true;
    }
    return !entry.gone;
}

bool TakeEntryDetails(DosEntry& entry, const HostFileInfo& info) {
    // Unlike ReadEntryDetails, this replaces details already read, and a good look clears an
    // earlier gone mark.
    entry.gone = !TakeDetails(entry, info);
    return !entry.gone;
}

namespace {

// False for an unknown number, and for a listing whose directory has since been read anew under a
// higher number.
bool IsCurrent(std::uint32_t number) {
    const ViewState& view = View();
    const DosListing* listing = ListingByNumber(number);
    auto current = listing == nullptr ? view.currentListing.end()
                                      : view.currentListing.find(listing->directory.path);
    return current != view.currentListing.end() && current->second == number;
}

// The listing of the directory part of a path from the root, when it is the one resolved last.
bool RecallDirectory(const std::string& path, std::size_t lastSeparator, DosLocation& location) {
    const LastDirectory& last = View().last;
    // The text must match exactly, case included: after "C:\A\F.TXT", "C:\A\G.TXT" is recalled but
    // "c:\a\G.TXT" is walked in full. A superseded listing also forces the walk.
    if (!last.known || lastSeparator == std::string::npos ||
        path.compare(0, lastSeparator, last.typed) != 0 || last.typed.size() != lastSeparator ||
        !IsCurrent(last.listing)) {
        return false;
    }
    location.listing = last.listing;
    location.last = path.substr(lastSeparator + 1);
    return true;
}

// The drive a path names with its letter and ":", taken off the path; the current drive when it
// names none. False for a letter that is no drive letter.
bool TakeDrive(std::string& path, std::uint8_t& drive) {
    drive = HostCurrentDrive();
    if (path.size() < 2 || path[1] != ':') {
        return true;
    }
    // DosUpper changes a-z alone, so "c:" gives drive 2 and other bytes fail the range check.
    const char letter = DosUpper(path.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    drive = static_cast<std::uint8_t>(letter - 'A');
    path.erase(0, 2);
    return true;
}

} // namespace

std::int16_t LocateDosPath(const ByteString& dosPath, DosLocation& location) {
    // The path is handed over as a zero-terminated string: a zero byte ends it.
    std::string path = dosPath.substr(0, dosPath.find('\0'));
    // Taken while the path is whole. TakeDrive and the erase below shorten it, after which this
    // position no longer fits.
    const std::size_t lastSeparator = path.rfind('\\');
    const bool fromRootWithDrive = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    if ((fromRootWithDrive || (!path.empty() && path[0] == '\\')) &&
        RecallDirectory(path, lastSeparator, location)) {
        return 0;
    }
    const std::string typedDirectory =
        lastSeparator == std::string::npos ? std::string() : path.substr(0, lastSeparator);
    std::uint8_t drive = 0;
    HostSteps steps;
    if (!TakeDrive(path, drive) || !HostDriveRoot(drive, steps.root)) {
        return DosPathNotFound;
    }
    // Tested after the drive is off: "C:\A\F.TXT" is now "\A\F.TXT" and starts at the root, while
    // "C:F.TXT" is now "F.TXT" and starts in that drive's working directory.
    bool fromRoot = !path.empty() && path[0] == '\\';
    if (fromRoot) {
        path.erase(0, 1);
    } else if (!WorkingSteps(drive, steps)) {
        return DosPathNotFound;
    }
    std::vector<std::string> parts = SplitDos(path);
    // Stops before the last part, which may be a pattern or a name that doesn't exist. An error
    // returns with location untouched.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (std::int16_t error = StepInto(steps, parts[i]); error != 0) {
            return error;
        }
    }
    location.listing = ListingOf(JoinHost(steps));
    location.last = parts.back();
    // A relative path means something else once the working directory changes, so it isn't
    // remembered. "\F.TXT" isn't either, as its directory text is empty.
    if (fromRoot && !typedDirectory.empty()) {
        View().last = LastDirectory{true, typedDirectory, location.listing};
    }
    return 0;
}

std::int16_t CurrentDosDirectory(std::uint8_t drive, std::string& path) {
    HostSteps working;
    if (!WorkingSteps(drive, working)) {
        return DosPathNotFound;
    }
    std::string named;
    // Follows the working directory one level behind, because a component's DOS name is found in
    // the listing of its parent. Host names go into parents, DOS names into named.
    HostSteps parents{working.root, {}};
    for (const std::string& component : working.components) {
        const DosEntry* entry = EntryByHostName(JoinHost(parents), component);
        if (entry == nullptr) {
            return DosPathNotFound;
        }
        named += (named.empty() ? "" : "\\") + entry->dosName;
        parents.components.push_back(component);
    }
    // Set only when the whole path has been named; on an error the caller's text is unchanged.
    path = named;
    return 0;
}

void ResetDosView() {
    ViewState& view = View();
    // The host directories are released while the listings that hold them still exist. Afterwards
    // numbering starts at 0 again, so earlier listing numbers and entry pointers must not be used.
    for (const std::unique_ptr<DosListing>& listing : view.listings) {
        HostReleaseDirectory(listing->directory);
    }
    view.listings.clear();
    view.currentListing.clear();
    view.last = LastDirectory{};
}

} // namespace korvane
