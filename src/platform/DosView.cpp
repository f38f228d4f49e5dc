#include "platform/DosView.h"

#include "platform/Dos.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

namespace {

// The directory part of the last path resolved from the root, as typed, and its listing: a
// wildcard run resolves every match, three times over, in the same directory.
struct LastDirectory {
    bool known = false;
    std::string typed;
    std::uint32_t listing = 0;
};

struct ViewState {
    std::vector<std::unique_ptr<DosListing>> listings;
    std::unordered_map<std::string, std::uint32_t> currentListing; // by host path
    LastDirectory last;
};

ViewState& View() {
    static ViewState state;
    return state;
}

// Fills an entry's details from a stat of what it names; false when it is outside the view.
bool TakeDetails(DosEntry& entry, const struct stat& info) {
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return false;
    }
    entry.isDirectory = S_ISDIR(info.st_mode);
    entry.attribute = entry.isDirectory ? DosDirectory : DosArchive;
    if (!entry.isDirectory && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        entry.attribute |= DosReadOnly;
    }
    if (entry.hostName[0] == '.') {
        entry.attribute |= DosHidden;
    }
    entry.size = entry.isDirectory
                     ? 0
                     : static_cast<std::uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
    entry.modified = info.st_mtim.tv_sec;
    entry.detailsRead = true;
    return true;
}

// One directory entry as the view sees it; false for entries outside the view. Only links and
// entries of unknown kind are looked at here; the others are stat'ed when a search needs them.
bool ReadDirectoryEntry(const std::string& directory, const struct dirent& found, DosEntry& entry) {
    entry.hostName = found.d_name;
    if (found.d_type == DT_REG || found.d_type == DT_DIR) {
        entry.isDirectory = found.d_type == DT_DIR;
        return true;
    }
    if (found.d_type != DT_LNK && found.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat info {};
    entry.readWhenListed = true;
    return stat(HostPathOf(directory, entry.hostName).c_str(), &info) == 0 &&
           TakeDetails(entry, info);
}

void NameEntries(DosListing& listing) {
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
        listing.byHostUpper.emplace(DosUpper(entry.hostName), i);
    }
}

std::unique_ptr<DosListing> ReadListing(const std::string& hostPath) {
    auto listing = std::make_unique<DosListing>();
    listing->hostPath = hostPath;
    DIR* directory = opendir(hostPath.c_str());
    if (directory == nullptr) {
        return listing;
    }
    struct stat info {};
    if (fstat(dirfd(directory), &info) == 0) {
        listing->changedSeconds = info.st_mtim.tv_sec;
        listing->changedNanoseconds = info.st_mtim.tv_nsec;
    }
    listing->directoryFd = open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (const struct dirent* found = readdir(directory)) {
        std::string name = found->d_name;
        DosEntry entry;
        if (name != "." && name != ".." && ReadDirectoryEntry(hostPath, *found, entry)) {
            listing->entries.push_back(std::move(entry));
        }
    }
    closedir(directory);
    NameEntries(*listing);
    return listing;
}

std::uint32_t StoreListing(const std::string& hostPath) {
    ViewState& view = View();
    view.listings.push_back(ReadListing(hostPath));
    auto number = static_cast<std::uint32_t>(view.listings.size() - 1);
    view.currentListing[hostPath] = number;
    return number;
}

bool ChangedSinceRead(const DosListing& listing) {
    struct stat info {};
    const int looked = listing.directoryFd >= 0 ? fstat(listing.directoryFd, &info)
                                                : stat(listing.hostPath.c_str(), &info);
    if (looked != 0) {
        return false;
    }
    return info.st_mtim.tv_sec != listing.changedSeconds ||
           info.st_mtim.tv_nsec != listing.changedNanoseconds;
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

// The host names of the working directory's components; false when it can't be named.
bool WorkingComponents(std::vector<std::string>& components) {
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::string path = buffer.c_str();
    if (path.empty() || path[0] != '/') {
        return false; // an unreachable directory is reported as a path outside the root
    }
    components.clear();
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

std::string JoinHost(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& component : components) {
        path += "/" + component;
    }
    return path.empty() ? "/" : path;
}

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

// Steps from the directory of components into the directory typed; 0 or 3.
std::int16_t StepInto(std::vector<std::string>& components, const std::string& typed) {
    if (typed == ".") {
        return 0;
    }
    if (typed == "..") {
        if (!components.empty()) {
            components.pop_back();
        }
        return 0;
    }
    if (typed.empty() || HasWildcard(typed)) {
        return DosPathNotFound;
    }
    std::uint32_t listing = ListingOf(JoinHost(components));
    long index = FindEntry(listing, typed);
    if (index < 0) {
        return DosPathNotFound;
    }
    const DosEntry& entry = ListingByNumber(listing)->entries[static_cast<std::size_t>(index)];
    if (!entry.isDirectory) {
        return DosPathNotFound;
    }
    components.push_back(entry.hostName);
    return 0;
}

// The entry of a directory with exactly this host name, read anew once if it is missing.
const DosEntry* EntryByHostName(const std::string& directory, const std::string& hostName) {
    std::uint32_t number = ListingOf(directory);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DosListing& listing = *ListingByNumber(number);
        auto found = std::lower_bound(
            listing.entries.begin(), listing.entries.end(), hostName,
            [](const DosEntry& entry, const std::string& name) { return entry.hostName < name; });
        if (found != listing.entries.end() && found->hostName == hostName) {
            return &*found;
        }
        if (!ChangedSinceRead(listing)) {
            break;
        }
        number = StoreListing(directory);
    }
    return nullptr;
}

} // namespace

std::string HostPathOf(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

std::uint32_t ListingOf(const std::string& hostPath) {
    ViewState& view = View();
    auto known = view.currentListing.find(hostPath);
    return known != view.currentListing.end() ? known->second : StoreListing(hostPath);
}

DosListing* ListingByNumber(std::uint32_t number) {
    ViewState& view = View();
    return number < view.listings.size() ? view.listings[number].get() : nullptr;
}

long FindEntry(std::uint32_t& listing, const std::string& typed) {
    DosListing* current = ListingByNumber(listing);
    if (current == nullptr) {
        return -1;
    }
    long index = LookUp(*current, typed);
    if (index >= 0 || !ChangedSinceRead(*current)) {
        return index;
    }
    listing = StoreListing(current->hostPath);
    return LookUp(*ListingByNumber(listing), typed);
}

bool ReadEntryDetails(const DosListing& listing, DosEntry& entry) {
    if (entry.gone || entry.detailsRead) {
        return !entry.gone;
    }
    struct stat info {};
    const HostPlace place = PlaceOf(listing, entry.hostName);
    if (fstatat(place.directory, place.name.c_str(), &info, 0) != 0 || !TakeDetails(entry, info)) {
        entry.gone = true;
    }
    return !entry.gone;
}

namespace {

bool IsCurrent(std::uint32_t number) {
    const ViewState& view = View();
    const DosListing* listing = ListingByNumber(number);
    auto current = listing == nullptr ? view.currentListing.end()
                                      : view.currentListing.find(listing->hostPath);
    return current != view.currentListing.end() && current->second == number;
}

// The listing of the directory part of a path from the root, when it is the one resolved last.
bool RecallDirectory(const std::string& path, std::size_t lastSeparator, DosLocation& location) {
    const LastDirectory& last = View().last;
    if (!last.known || lastSeparator == std::string::npos ||
        path.compare(0, lastSeparator, last.typed) != 0 || last.typed.size() != lastSeparator ||
        !IsCurrent(last.listing)) {
        return false;
    }
    location.listing = last.listing;
    location.last = path.substr(lastSeparator + 1);
    return true;
}

} // namespace

std::int16_t LocateDosPath(const ByteString& dosPath, DosLocation& location) {
    // The path is handed over as a zero-terminated string: a zero byte ends it.
    std::string path = dosPath.substr(0, dosPath.find('\0'));
    const std::size_t lastSeparator = path.rfind('\\');
    const bool fromRootWithDrive = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    if ((fromRootWithDrive || (!path.empty() && path[0] == '\\')) &&
        RecallDirectory(path, lastSeparator, location)) {
        return 0;
    }
    const std::string typedDirectory =
        lastSeparator == std::string::npos ? std::string() : path.substr(0, lastSeparator);
    if (path.size() >= 2 && path[1] == ':') {
        if (path[0] != 'C' && path[0] != 'c') {
            return DosPathNotFound;
        }
        path.erase(0, 2);
    }
    std::vector<std::string> components;
    bool fromRoot = !path.empty() && path[0] == '\\';
    if (fromRoot) {
        path.erase(0, 1);
    } else if (!WorkingComponents(components)) {
        return DosPathNotFound;
    }
    std::vector<std::string> parts = SplitDos(path);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (std::int16_t error = StepInto(components, parts[i]); error != 0) {
            return error;
        }
    }
    location.listing = ListingOf(JoinHost(components));
    location.last = parts.back();
    if (fromRoot && !typedDirectory.empty()) {
        View().last = LastDirectory{true, typedDirectory, location.listing};
    }
    return 0;
}

std::int16_t CurrentDosDirectory(std::string& path) {
    std::vector<std::string> components;
    if (!WorkingComponents(components)) {
        return DosPathNotFound;
    }
    std::string named;
    std::vector<std::string> parents;
    for (const std::string& component : components) {
        const DosEntry* entry = EntryByHostName(JoinHost(parents), component);
        if (entry == nullptr) {
            return DosPathNotFound;
        }
        named += (named.empty() ? "" : "\\") + entry->dosName;
        parents.push_back(component);
    }
    path = named;
    return 0;
}

HostPlace PlaceOf(const DosListing& listing, const std::string& hostName) {
    if (listing.directoryFd >= 0) {
        return {listing.directoryFd, hostName};
    }
    return {AT_FDCWD, HostPathOf(listing.hostPath, hostName)};
}

void ResetDosView() {
    ViewState& view = View();
    for (const std::unique_ptr<DosListing>& listing : view.listings) {
        if (listing->directoryFd >= 0) {
            close(listing->directoryFd);
        }
    }
    view.listings.clear();
    view.currentListing.clear();
    view.last = LastDirectory{};
}

} // namespace korvane
