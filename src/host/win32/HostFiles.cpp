// The DOS view's host side on Windows: the system's own drive letters and per-drive working
// directories, listings from FindFirstFileExW with the volume's own 8.3 names, and single names
// found by the same call on their exact path, without listing the directory.
#include "host/HostFiles.h"

#include "support/DosErrors.h"
#include "host/win32/DrivePaths.h"
#include "host/win32/FileTimes.h"
#include "host/win32/VolumeShortNames.h"
#include "host/win32/WideText.h"
#include "host/win32/WindowsFiles.h"

namespace korvane {

namespace {

constexpr wchar_t AsItStands[] = L"\\\\?\\";

struct ListingState {
    // Whether listings give the volume's own short names; tests turn it off to stand for a
    // volume that keeps none.
    bool shortNamesTaken = true;
};

ListingState TheListings;

// The full path the system makes of a relative one: "." is the working directory, "X:" the one
// it keeps for drive X.
std::string FullPathOf(const std::wstring& relative) {
    return NarrowOf(SystemText([&relative](wchar_t* room, DWORD size) {
        return GetFullPathNameW(relative.c_str(), size, room, nullptr);
    }));
}

// A path as its entries are named on disk: a working directory keeps the case it was typed in,
// while the DOS view finds directories by their listed names.
bool OnDiskPath(const std::string& path, std::string& named) {
    const std::wstring asked = path.size() < MAX_PATH ? WideOf(path) : ApiPath(path);
    const std::wstring found = SystemText([&asked](wchar_t* room, DWORD size) {
        return GetLongPathNameW(asked.c_str(), room, size);
    });
    if (found.empty()) {
        return false;
    }
    const std::wstring prefix = AsItStands;
    named = NarrowOf(found.starts_with(prefix) ? found.substr(prefix.size()) : found);
    return true;
}

// Opens what a path names for its attributes alone, through its links, or with atTheName the
// entry itself.
HANDLE OpenForLook(const std::string& path, bool atTheName) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (atTheName ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

bool LookThrough(const std::string& path, HostFileInfo& info) {
    const HANDLE handle = OpenForLook(path, false);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!InfoOfHandle(handle, info)) {
        info = HostFileInfo{}; // a device or a pipe at the link's end: outside the view
    }
    CloseHandle(handle);
    return true;
}

// The number the volume gives the entry at a path itself, a link's own and not its target's; 0
// when it can't be told.
std::uint64_t FileIndexAt(const std::string& path) {
    const HANDLE handle = OpenForLook(path, true);
    if (handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION found;
    const bool known = GetFileInformationByHandle(handle, &found) != 0;
    CloseHandle(handle);
    return known ? IdentityOf(found).index : 0;
}

// The 8.3 name the volume keeps for an entry, where it keeps one the DOS view can carry as it
// stands (upper-case ASCII, as the system makes them).
std::string VolumeShortName(const WIN32_FIND_DATAW& found) {
    if (!TheListings.shortNamesTaken) {
        return std::string();
    }
    for (const wchar_t* c = found.cAlternateFileName; *c != L'\0'; ++c) {
        if (*c <= L' ' || *c > L'~' || (*c >= L'a' && *c <= L'z')) {
            return std::string();
        }
    }
    return NarrowOf(found.cAlternateFileName);
}

// An entry as a listing gives it: what it is, and whether it is hidden; a link is of a kind only
// a look through it tells.
HostListedEntry ListedEntryOf(const WIN32_FIND_DATAW& found) {
    HostListedEntry entry;
    entry.name = NarrowOf(found.cFileName);
    entry.hidden = (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    entry.shortName = VolumeShortName(found);
    entry.info = InfoOf(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                        found.ftLastWriteTime);
    if (IsLink(found.dwFileAttributes, found.dwReserved0)) {
        entry.info.kind = HostKind::Unknown;
    }
    // A reparse point listed without its tag, as wine lists a Linux link, is taken for a link:
    // no reparse point the system makes has tag 0.
    entry.link =
        IsLink(found.dwFileAttributes, found.dwReserved0) ||
        ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && found.dwReserved0 == 0);
    return entry;
}

// Whether an entry could have this name: the system reads some characters as wildcards, streams
// or separators, and no name holds them.
bool CanBeAName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Finds the entry of a directory named exactly so. The system also finds an entry by its short
// name, and in any case on most volumes: only the entry whose own name this is counts.
bool FindNamed(const std::string& directory, const std::string& name, FINDEX_INFO_LEVELS level,
               WIN32_FIND_DATAW& found) {
    if (!CanBeAName(name)) {
        return false;
    }
    const HANDLE search = FindFirstFileExW(ApiPath(HostChildPath(directory, name)).c_str(), level,
                                           &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return NarrowOf(found.cFileName) == name;
}

// Visits every entry of a directory but "." and ".."; false when it can't be read.
template <typename Visit>
bool ForEachEntry(const std::string& directory, FINDEX_INFO_LEVELS level, Visit visit) {
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(ApiPath(HostChildPath(directory, "*")).c_str(), level, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND; // a root without entries
    }
    do {
        if (const std::wstring_view name = found.cFileName; name != L"." && name != L"..") {
            visit(found);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

// The last change of a directory, as its own last-write time.
bool DirectoryChangedAt(const std::string& path, FILETIME& changed) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(ApiPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    changed = data.ftLastWriteTime;
    return true;
}

// A moment as whole seconds since the epoch and the nanoseconds past them.
void SplitMoment(const FILETIME& moment, std::int64_t& seconds, std::int64_t& nanoseconds) {
    seconds = SecondsOfFileTime(moment);
    nanoseconds =
        (FileTimeUnits(moment) - EpochAsFileTime - seconds * FileTimeUnitsPerSecond) * 100;
}

} // namespace

void QuietDeviceErrors() {
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr);
}

std::wstring ApiPath(const std::string& path) {
    return AsItStands + WideOf(path);
}

HostFileInfo InfoOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
    HostFileInfo info;
    info.kind = (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? HostKind::Outside
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? HostKind::Directory
                                                               : HostKind::Regular;
    info.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    info.mayWrite = info.writable;
    info.size = (std::uint64_t{sizeHigh} << 32) | sizeLow;
    info.modified = SecondsOfFileTime(written);
    return info;
}

bool InfoOfHandle(HANDLE handle, HostFileInfo& info) {
    BY_HANDLE_FILE_INFORMATION found;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &found)) {
        return false;
    }
    info = InfoOf(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                  found.ftLastWriteTime);
    return true;
}

std::int16_t DosErrorOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return DosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return DosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return DosTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return DosAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return DosSharingViolation;
    default:
        return DosDriveNotReady;
    }
}

void HostTakeVolumeShortNames(bool taken) {
    TheListings.shortNamesTaken = taken;
}

std::uint8_t HostCurrentDrive() {
    std::uint8_t drive = NoHostDrive;
    std::vector<std::string> components;
    return SplitDrivePath(FullPathOf(L"."), drive, components) ? drive : NoHostDrive;
}

bool HostDriveRoot(std::uint8_t drive, std::string& root) {
    if (drive >= NoHostDrive || (GetLogicalDrives() & (DWORD{1} << drive)) == 0) {
        return false;
    }
    root = std::string(1, static_cast<char>('A' + drive)) + ":\\";
    return true;
}

std::string HostChildPath(const std::string& directory, const std::string& name) {
    return !directory.empty() && directory.back() == '\\' ? directory + name
                                                          : directory + "\\" + name;
}

// The working directory of the current drive is the process's own; the others' are the ones the
// system keeps per drive, as "X:" names them.
bool HostWorkingDirectory(std::uint8_t drive, std::vector<std::string>& components) {
    QuietDeviceErrors();
    std::string root;
    if (!HostDriveRoot(drive, root)) {
        return false;
    }
    std::string full;
    std::uint8_t on = NoHostDrive;
    std::vector<std::string> below;
    FILETIME changed;
    if (!OnDiskPath(FullPathOf(WideOf(root.substr(0, 2))), full) ||
        !SplitDrivePath(full, on, below) || on != drive || !DirectoryChangedAt(full, changed)) {
        return false; // it was removed, or the drive is not ready
    }
    components = std::move(below);
    return true;
}

bool HostListDirectory(const std::string& path, HostDirectory& directory,
                       const std::function<void(HostListedEntry&)>& visit) {
    QuietDeviceErrors();
    directory = HostDirectory{};
    directory.path = path;
    FILETIME changed;
    if (!DirectoryChangedAt(path, changed)) {
        return false;
    }
    SplitMoment(changed, directory.changedSeconds, directory.changedNanoseconds);
    return ForEachEntry(path, FindExInfoStandard, [&visit](const WIN32_FIND_DATAW& found) {
        HostListedEntry entry = ListedEntryOf(found);
        visit(entry);
    });
}

void HostReleaseDirectory(HostDirectory& directory) {
    directory.handle = -1; // nothing is held: names are always found by path
}

bool HostDirectoryChanged(const HostDirectory& directory) {
    FILETIME changed;
    if (!DirectoryChangedAt(directory.path, changed)) {
        return false;
    }
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    SplitMoment(changed, seconds, nanoseconds);
    return seconds != directory.changedSeconds || nanoseconds != directory.changedNanoseconds;
}

bool HostLookAt(const HostDirectory& directory, const std::string& name, HostFileInfo& info) {
    QuietDeviceErrors();
    const std::string path = HostChildPath(directory.path, name);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(ApiPath(path).c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return LookThrough(path, info);
    }
    info =
        InfoOf(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
    return true;
}

// The find gives everything a look gives, but for a link, which is looked at where it leads.
bool HostFindEntry(const HostDirectory& directory, const std::string& name,
                   HostListedEntry& entry) {
    QuietDeviceErrors();
    WIN32_FIND_DATAW found;
    if (!FindNamed(directory.path, name, FindExInfoStandard, found)) {
        return false;
    }
    entry = ListedEntryOf(found);
    entry.infoKnown = true;
    if (entry.info.kind == HostKind::Unknown &&
        !LookThrough(HostChildPath(directory.path, name), entry.info)) {
        entry.info = HostFileInfo{}; // a link that leads nowhere: outside the view
    }
    return true;
}

bool HostReadNames(const HostDirectory& directory,
                   const std::function<void(std::string_view)>& visit) {
    QuietDeviceErrors();
    return ForEachEntry(directory.path, FindExInfoBasic, [&visit](const WIN32_FIND_DATAW& found) {
        visit(NarrowOf(found.cFileName));
    });
}

// An entry arrives when it is made: its creation time, which a copy gets anew and a rename
// keeps. A volume that keeps none gives the file's number instead.
bool HostArrivalOf(const HostDirectory& directory, const std::string& name, HostArrival& arrival) {
    QuietDeviceErrors();
    WIN32_FIND_DATAW found;
    if (!FindNamed(directory.path, name, FindExInfoBasic, found)) {
        return false;
    }
    arrival = HostArrival{};
    arrival.born = FileTimeUnits(found.ftCreationTime) != 0;
    if (arrival.born) {
        SplitMoment(found.ftCreationTime, arrival.seconds, arrival.nanoseconds);
    } else {
        arrival.serial = FileIndexAt(HostChildPath(directory.path, name));
    }
    return true;
}

} // namespace korvane
