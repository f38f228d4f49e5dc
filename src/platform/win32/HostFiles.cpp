// The DOS view's host side on Windows: the system's own drive letters and per-drive working
// directories, listings from FindFirstFileExW, and regular files opened with CreateFileW in the
// sharing mode DOS asks for. Every path goes to the system in its "\\?\" form, so a name such as
// "con.zip" or one ending in a dot is the file on disk and never a device or another file.
#include "platform/HostFiles.h"

#include "platform/Dos.h"
#include "platform/win32/FileTimes.h"
#include "platform/win32/WideText.h"

#include <windows.h>

namespace korvane {

namespace {

constexpr std::uint8_t DriveCount = 26;
constexpr std::uint8_t DriveC = 2;

// A drive without its medium answers with an error, never with the system's dialog.
void QuietDeviceErrors() {
    static const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr) != 0;
    (void)quiet;
}

// The form of a full path that the system takes as it stands, up to 32,767 characters long.
constexpr wchar_t AsItStands[] = L"\\\\?\\";

std::wstring ApiPath(const std::string& path) {
    return AsItStands + WideOf(path);
}

// The full path the system makes of a relative one: "." is the working directory, "X:" the one
// it keeps for drive X.
std::string FullPathOf(const std::wstring& relative) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetFullPathNameW(relative.c_str(), static_cast<DWORD>(path.size()),
                                      path.data(), nullptr)) >= path.size()) {
        path.resize(length + 1);
    }
    path.resize(length);
    return NarrowOf(path);
}

// A path as its entries are named on disk: a working directory keeps the case it was typed in,
// while the DOS view finds directories by their listed names.
bool OnDiskPath(const std::string& path, std::string& named) {
    const std::wstring asked = path.size() < MAX_PATH ? WideOf(path) : ApiPath(path);
    std::wstring found(asked.size() + 1, L'\0');
    DWORD length = 0;
    while ((length = GetLongPathNameW(asked.c_str(), found.data(),
                                      static_cast<DWORD>(found.size()))) >= found.size()) {
        found.resize(length + 1);
    }
    if (length == 0) {
        return false;
    }
    found.resize(length);
    const std::wstring prefix = AsItStands;
    named = NarrowOf(found.compare(0, prefix.size(), prefix) == 0 ? found.substr(prefix.size())
                                                                  : found);
    return true;
}

// The drive a full path lies on, counted from 0 for A; DriveCount when it names none.
std::uint8_t DriveOf(const std::string& path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') {
        return DriveCount;
    }
    const char letter =
        static_cast<char>(path[0] >= 'a' && path[0] <= 'z' ? path[0] - 32 : path[0]);
    return letter >= 'A' && letter <= 'Z' ? static_cast<std::uint8_t>(letter - 'A') : DriveCount;
}

HANDLE HandleOf(HostFile file) {
    return reinterpret_cast<HANDLE>(file);
}

HostFileInfo InfoOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written) {
    HostFileInfo info;
    info.kind = (attributes & FILE_ATTRIBUTE_DEVICE) != 0      ? HostKind::Outside
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? HostKind::Directory
                                                               : HostKind::Regular;
    info.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    info.size = (std::uint64_t{sizeHigh} << 32) | sizeLow;
    info.modified = SecondsOfFileTime(written);
    return info;
}

// What an open handle is: only a file on a disk is ever kept.
bool InfoOfHandle(HANDLE handle, HostFileInfo& info) {
    BY_HANDLE_FILE_INFORMATION found;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &found)) {
        return false;
    }
    info = InfoOf(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                  found.ftLastWriteTime);
    return true;
}

// Links and junctions name another entry; what they are is what that entry is.
bool IsLink(DWORD attributes, DWORD reparseTag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// Looks at what a path names, through its links: the entry is opened for its attributes only.
bool LookThrough(const std::string& path, HostFileInfo& info) {
    const HANDLE handle = CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (!InfoOfHandle(handle, info)) {
        info = HostFileInfo{}; // a device or a pipe at the link's end: outside the view
    }
    CloseHandle(handle);
    return true;
}

// One listed entry and the volume's own 8.3 name for it (empty where the name is one already,
// or the volume keeps none). Links are looked at where they lead as the listing is read.
struct FoundEntry {
    HostListedEntry listed;
    std::string shortName;
};

FoundEntry FoundEntryOf(const WIN32_FIND_DATAW& found) {
    FoundEntry entry;
    entry.listed.name = NarrowOf(found.cFileName);
    entry.listed.hidden =
        (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    entry.shortName = NarrowOf(found.cAlternateFileName);
    if (IsLink(found.dwFileAttributes, found.dwReserved0)) {
        entry.listed.info.kind = HostKind::Unknown;
        return entry;
    }
    entry.listed.infoKnown = true;
    entry.listed.info = InfoOf(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                               found.ftLastWriteTime);
    return entry;
}

bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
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

void SplitChange(const FILETIME& changed, std::int64_t& seconds, long& nanoseconds) {
    seconds = SecondsOfFileTime(changed);
    nanoseconds = static_cast<long>(
        (FileTimeUnits(changed) - EpochAsFileTime - seconds * FileTimeUnitsPerSecond) * 100);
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

// What others may do with the file while it is open. DOS has no sharing of deletion: none is
// granted.
DWORD ShareModeOf(HostSharing sharing) {
    switch (sharing) {
    case HostSharing::DenyAll:
        return 0;
    case HostSharing::DenyWrite:
        return FILE_SHARE_READ;
    case HostSharing::DenyRead:
        return FILE_SHARE_WRITE;
    case HostSharing::Compatibility:
    case HostSharing::DenyNone:
        break;
    }
    return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

// A stamp may be set on a handle of any access, so every open asks to write attributes too;
// writing asks for the data access that DOS sharing is about, though no byte is ever written.
DWORD DesiredAccessOf(HostAccess access) {
    switch (access) {
    case HostAccess::Read:
        return GENERIC_READ | FILE_WRITE_ATTRIBUTES;
    case HostAccess::Write:
        return FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_WRITE_DATA;
    case HostAccess::ReadWrite:
        break;
    }
    return GENERIC_READ | FILE_WRITE_ATTRIBUTES | FILE_WRITE_DATA;
}

HANDLE OpenExisting(const std::wstring& path, DWORD access, DWORD sharing) {
    return CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

std::uint8_t HostCurrentDrive() {
    const std::string directory = FullPathOf(L".");
    const std::uint8_t drive = DriveOf(directory);
    return drive < DriveCount ? drive : DriveC; // a working directory on a network share
}

bool HostDriveRoot(std::uint8_t drive, std::string& root) {
    if (drive >= DriveCount || (GetLogicalDrives() & (DWORD{1} << drive)) == 0) {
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
    FILETIME changed;
    if (!OnDiskPath(FullPathOf(WideOf(root.substr(0, 2))), full) || DriveOf(full) != drive ||
        !DirectoryChangedAt(full, changed)) {
        return false; // it was removed, or the drive is not ready
    }
    components.clear();
    for (std::size_t start = 3; start < full.size();) {
        std::size_t end = full.find('\\', start);
        end = end == std::string::npos ? full.size() : end;
        if (end > start) {
            components.push_back(full.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

bool HostListDirectory(const std::string& path, HostDirectory& directory,
                       std::vector<HostListedEntry>& entries) {
    QuietDeviceErrors();
    directory = HostDirectory{};
    directory.path = path;
    entries.clear();
    FILETIME changed;
    if (!DirectoryChangedAt(path, changed)) {
        return false;
    }
    SplitChange(changed, directory.changedSeconds, directory.changedNanoseconds);
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(ApiPath(HostChildPath(path, "*")).c_str(), FindExInfoStandard, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND; // a root without entries
    }
    do {
        if (!IsDotEntry(found.cFileName)) {
            // The short name waits here until the listing carries it to the DOS view.
            entries.push_back(FoundEntryOf(found).listed);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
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
    long nanoseconds = 0;
    SplitChange(changed, seconds, nanoseconds);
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

// Opening a disk path acts on nothing and never waits, so the open comes first whatever
// lookFirst says; what was opened is looked at before it is kept.
std::int16_t HostOpenFile(const HostDirectory& directory, const std::string& name,
                          HostAccess access, HostSharing sharing, bool, HostFile& file,
                          HostFileInfo& info) {
    QuietDeviceErrors();
    const std::wstring path = ApiPath(HostChildPath(directory.path, name));
    const DWORD share = ShareModeOf(sharing);
    HANDLE handle = OpenExisting(path, DesiredAccessOf(access), share);
    if (handle == INVALID_HANDLE_VALUE && access == HostAccess::Read &&
        GetLastError() == ERROR_ACCESS_DENIED) {
        handle = OpenExisting(path, GENERIC_READ, share); // readable, though not to be stamped
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return DosErrorOf(GetLastError());
    }
    std::int16_t error = 0;
    if (!InfoOfHandle(handle, info) || info.kind != HostKind::Regular) {
        error = DosFileNotFound;
    } else if (access != HostAccess::Read && !info.writable) {
        error = DosAccessDenied; // read-only to DOS, whoever runs the program
    }
    if (error != 0) {
        CloseHandle(handle);
        return error;
    }
    file = reinterpret_cast<HostFile>(handle);
    return 0;
}

long HostReadAt(HostFile file, std::uint8_t* buffer, std::size_t count, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    constexpr std::size_t LargestRead = 1 << 30;
    DWORD got = 0;
    if (!ReadFile(HandleOf(file), buffer,
                  static_cast<DWORD>(count < LargestRead ? count : LargestRead), &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<long>(got);
}

std::int16_t HostSetModified(HostFile file, std::int64_t seconds) {
    const FILETIME written = FileTimeOfSeconds(seconds);
    if (!SetFileTime(HandleOf(file), nullptr, nullptr, &written)) {
        const DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? DosAccessDenied
                                                                            : DosDriveNotReady;
    }
    return 0;
}

void HostCloseFile(HostFile file) {
    CloseHandle(HandleOf(file));
}

} // namespace korvane
