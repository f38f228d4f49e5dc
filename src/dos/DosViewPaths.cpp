// DOS paths walked through the DOS view: DOS paths resolved to listings, the working directory
// named in DOS names, and host paths given their DOS names.
#include "dos/Dos.h"
#include "dos/DosArguments.h"
#include "dos/DosSystem.h"
#include "dos/DosView.h"
#include "host/HostArguments.h"
#include "support/Text.h"

namespace korvane {

namespace {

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

// The host names below a drive's root of its current directory: the one a program made current,
// else the host's working directory; false when it can't be named.
bool CurrentComponents(std::uint8_t drive, std::vector<std::string>& components) {
    const auto& made = MadeCurrentDirectories();
    if (const auto current = made.find(drive); current != made.end()) {
        components = current->second;
        return true;
    }
    auto& asked = AskedWorkingDirectories();
    if (const auto known = asked.find(drive); known != asked.end()) {
        components = known->second;
        return true;
    }
    if (!HostWorkingDirectory(drive, components)) {
        return false;
    }
    asked[drive] = components;
    return true;
}

// The steps to a drive's current directory; false when it can't be named.
bool WorkingSteps(std::uint8_t drive, HostSteps& steps) {
    return HostDriveRoot(drive, steps.root) && CurrentComponents(drive, steps.components);
}

std::vector<std::string> SplitDos(const std::string& path) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == '\\') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// ".." at the root stays there.
void StepUp(HostSteps& steps) {
    if (!steps.components.empty()) {
        steps.components.pop_back();
    }
}

// Steps from the directory of steps into the directory typed; 0 or 3. A folder link is stepped
// into only where links may be.
std::int16_t StepInto(HostSteps& steps, const std::string& typed, bool throughLink = true) {
    if (typed == "..") {
        StepUp(steps);
    }
    if (typed == "." || typed == "..") {
        return 0;
    }
    if (typed.empty() || HasWildcard(typed)) {
        return DosPathNotFound;
    }
    std::uint32_t listing = ListingOf(JoinHost(steps));
    long index = FindEntry(listing, typed);
    if (index < 0) {
        return DosPathNotFound;
    }
    const DosEntry& entry = ListingByNumber(listing)->entries[static_cast<std::size_t>(index)];
    if (!entry.isDirectory || (entry.link && !throughLink)) {
        return DosPathNotFound;
    }
    steps.components.push_back(entry.hostName);
    return 0;
}

// The drive a path names with its letter and ":", taken off the path; the current drive when it
// names none. False for a letter that is no drive letter.
bool TakeDrive(std::string& path, std::uint8_t& drive) {
    drive = HostCurrentDrive();
    if (path.size() < 2 || path[1] != ':') {
        return true;
    }
    const char letter = UpperCaseOf(path[0]);
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    drive = static_cast<std::uint8_t>(letter - 'A');
    path.erase(0, 2);
    return true;
}

// Walks a DOS path to the directory of its last component; 0 or 3.
std::int16_t WalkToLast(std::string path, std::uint8_t& drive, HostSteps& steps,
                        std::string& last) {
    if (!TakeDrive(path, drive) || !HostDriveRoot(drive, steps.root)) {
        return DosPathNotFound;
    }
    bool fromRoot = !path.empty() && path[0] == '\\';
    if (fromRoot) {
        path.erase(0, 1);
    } else if (!WorkingSteps(drive, steps)) {
        return DosPathNotFound;
    }
    std::vector<std::string> parts = SplitDos(path);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (std::int16_t error = StepInto(steps, parts[i]); error != 0) {
            return error;
        }
    }
    last = parts.back();
    return 0;
}

// The DOS name a file of this host name would have alone in its directory: the path of an entry
// outside the view shows it in the entry's place, so the host name is never read as a DOS path.
std::string ShownNameOf(const std::string& hostName) {
    return AssignDosNames(std::vector<std::string>{hostName}).front();
}

// The DOS path of a host path; Outside when an entry on the way is outside the view, and Nothing
// when the path's start can't be named.
HostEntryNamed DosPathOf(const HostPath& path, ByteString& dosPath) {
    HostSteps steps;
    std::string named;
    if (path.fromRoot) {
        if (!HostDriveRoot(path.drive, steps.root)) {
            return HostEntryNamed::Nothing;
        }
        named = std::string(1, static_cast<char>('A' + path.drive)) + ":\\";
    } else if (!WorkingSteps(HostCurrentDrive(), steps)) {
        return HostEntryNamed::Nothing;
    }
    HostEntryNamed found = HostEntryNamed::File;
    const std::size_t start = named.size();
    for (std::size_t i = 0; i < path.components.size(); ++i) {
        const std::string& component = path.components[i];
        named += named.size() > start ? "\\" : "";
        if (component == "..") {
            named += component;
            StepUp(steps);
            continue;
        }
        // The host looked at the last entry already: the view takes what it saw.
        const bool last = i + 1 == path.components.size() && !path.last.name.empty();
        std::string dosName;
        if (!DosNameOfHostEntry(JoinHost(steps), component, dosName, last ? &path.last : nullptr)) {
            found = HostEntryNamed::Outside;
            dosName = ShownNameOf(component);
        }
        named += dosName;
        steps.components.push_back(component);
    }
    dosPath = named.empty() ? "." : named;
    return found;
}

// Whether a name is the DOS name of the entry a search found last, in the listing it was found
// in: the entry a lookup of the name would give.
bool NamesFound(const DosKeptWalk& kept, const DosLocation& location) {
    if (kept.found < 0 || location.listing != kept.foundListing) {
        return false;
    }
    const DosListing& listing = *ListingByNumber(location.listing);
    return DosNameOf(listing.entries[static_cast<std::size_t>(kept.found)].places) == location.last;
}

} // namespace

std::int16_t ResolveDosPath(const ByteString& dosPath, bool isPattern, ResolvedPath& resolved) {
    // The path is handed over as a zero-terminated string: a zero byte ends it.
    const ByteString path = dosPath.substr(0, dosPath.find('\0'));
    const std::size_t cut = path.rfind('\\') + 1;
    const bool fromRoot = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    DosKeptWalk& kept = KeptWalk();
    if (fromRoot && path == kept.path) {
        resolved = kept.resolved;
        return 0;
    }
    resolved = ResolvedPath{};
    DosLocation& location = resolved.location;
    if (fromRoot && path.compare(0, cut, kept.directory) == 0) {
        location = DosLocation{kept.listing, path.substr(cut)};
    } else {
        std::uint8_t drive = 0;
        HostSteps steps;
        if (std::int16_t error = WalkToLast(path, drive, steps, location.last); error != 0) {
            return error;
        }
        location.listing = ListingOf(JoinHost(steps));
        if (fromRoot) {
            kept = DosKeptWalk{path.substr(0, cut), location.listing, "", {}};
        }
    }
    resolved.wildcards = HasWildcard(location.last);
    if (resolved.wildcards) {
        location.listing = WholeListingOf(ListingByNumber(location.listing)->directory.path);
    }
    // A search pattern's wildcards are never looked up as a name.
    if (!location.last.empty() && !(isPattern && resolved.wildcards)) {
        resolved.index =
            NamesFound(kept, location) ? kept.found : FindEntry(location.listing, location.last);
    }
    // Kept while the walk is: no listing was read anew meanwhile.
    if (fromRoot && !kept.directory.empty() && resolved.index >= 0 && !resolved.wildcards) {
        kept.path = path;
        kept.resolved = resolved;
    }
    return 0;
}

std::int16_t DosSetCurrentDirectory(const ByteString& dosPath) {
    if (TakeDeviceError()) {
        return DosDriveNotReady;
    }
    const std::string path = dosPath.substr(0, dosPath.find('\0'));
    std::uint8_t drive = 0;
    HostSteps steps;
    std::string last;
    if (std::int16_t error = WalkToLast(path, drive, steps, last); error != 0) {
        return error;
    }
    // Only the root's path ends in "\".
    const bool root = last.empty() && steps.components.empty() && path.ends_with('\\');
    if (std::int16_t error = root ? 0 : StepInto(steps, last, false); error != 0) {
        return error;
    }
    MadeCurrentDirectories()[drive] = std::move(steps.components);
    return 0;
}

void DosReturnToHostDirectories() {
    MadeCurrentDirectories().clear();
}

std::int16_t CurrentDosDirectory(std::uint8_t drive, std::string& path) {
    HostPath working{true, drive, {}, {}};
    ByteString named; // "C:\" and the names below it
    if (!CurrentComponents(drive, working.components) ||
        DosPathOf(working, named) != HostEntryNamed::File) {
        return DosPathNotFound;
    }
    path = named.substr(3);
    return 0;
}

ByteString DosFormOfArgument(const ByteString& argument) {
    ByteString dosPath, form;
    ReadHostArgument(argument, dosPath, form);
    return form;
}

bool IsHostPath(const ByteString& argument) {
    HostPath path;
    return HostPathArgument(argument, path);
}

HostEntryNamed DosPathOfHostEntry(const ByteString& argument, ByteString& dosPath) {
    HostPath path;
    bool isDirectory = false;
    if (!HostEntryArgument(argument, path, isDirectory)) {
        return HostEntryNamed::Nothing;
    }
    const HostEntryNamed found = DosPathOf(path, dosPath);
    return found == HostEntryNamed::File && isDirectory ? HostEntryNamed::Directory : found;
}

HostEntryNamed ReadHostArgument(const ByteString& argument, ByteString& dosPath, ByteString& form) {
    const HostEntryNamed named = DosPathOfHostEntry(argument, dosPath);
    // What exists and is written as a host path is a host path.
    form = named != HostEntryNamed::Nothing && WrittenAsHostPath(argument) ? dosPath : argument;
    return named;
}

} // namespace korvane
