// Files of the DOS view opened on Windows: CreateFileW in the sharing mode DOS asks for, never
// creating or truncating, at the name itself; reads at an offset, and the stamp set with
// SetFileTime on the very handle that was read, and read back there.
#include "support/DosErrors.h"
#include "host/HostFiles.h"
#include "host/win32/FileTimes.h"
#include "host/win32/WindowsFiles.h"

#include <algorithm>
#include <vector>

namespace korvane {

namespace {

// One open handle, how it was opened and what the system says of it. The view keeps one for each
// file it holds open: sharing it anew opens the same file again with the same access.
struct OpenedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD access = 0;
    DWORD share = 0;
    BY_HANDLE_FILE_INFORMATION found{};
    DWORD reparseTag = 0;
    bool stampable = true; // the handle may set the file's times
};

struct OpenState {
    std::vector<OpenedFile> records;
};

OpenState TheOpens;

std::vector<OpenedFile>::iterator RecordOf(HANDLE handle) {
    std::vector<OpenedFile>& records = TheOpens.records;
    return std::find_if(records.begin(), records.end(),
                        [handle](const OpenedFile& record) { return record.handle == handle; });
}

// What others may do with the file while it is open, for each DOS sharing mode in its order:
// compatibility, deny all, deny write, deny read, deny none. DOS has no sharing of deletion: none
// is granted, so no name of a file the view holds open can be taken by another file.
constexpr DWORD ShareModes[] = {FILE_SHARE_READ | FILE_SHARE_WRITE, 0, FILE_SHARE_READ,
                                FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};

DWORD ShareModeOf(HostSharing sharing) {
    return ShareModes[static_cast<std::size_t>(sharing)];
}

// The access asked for reading, writing, and both. A stamp may be set on a handle of any access,
// so every open asks to write attributes too; writing asks for the data access that DOS sharing
// is about, though no byte is ever written.
constexpr DWORD Accesses[] = {GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                              FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_WRITE_DATA,
                              GENERIC_READ | FILE_WRITE_ATTRIBUTES | FILE_WRITE_DATA};

void Close(OpenedFile& opened) {
    CloseHandle(opened.handle);
    opened.handle = INVALID_HANDLE_VALUE;
}

// Opens a path as asked; atTheName opens a link or other reparse point itself, not what it
// stands for. A file that can be read but whose times may not be set is opened for reading
// alone. Gives 0, or the DOS error; only a file on a disk is kept open.
std::int16_t OpenAsAsked(const std::wstring& path, HostAccess access, HostSharing sharing,
                         bool atTheName, OpenedFile& opened) {
    const DWORD flags = atTheName ? FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
    opened = OpenedFile{};
    opened.access = Accesses[static_cast<std::size_t>(access)];
    opened.share = ShareModeOf(sharing);
    opened.handle = CreateFileW(path.c_str(), opened.access, opened.share, nullptr, OPEN_EXISTING,
                                flags, nullptr);
    if (opened.handle == INVALID_HANDLE_VALUE && access == HostAccess::Read &&
        (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_WRITE_PROTECT)) {
        opened.stampable = false;
        opened.access = GENERIC_READ;
        opened.handle = CreateFileW(path.c_str(), opened.access, opened.share, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
    }
    if (opened.handle == INVALID_HANDLE_VALUE) {
        return DosErrorOf(GetLastError());
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileType(opened.handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(opened.handle, &opened.found) ||
        ((opened.found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         !GetFileInformationByHandleEx(opened.handle, FileAttributeTagInfo, &tag, sizeof tag))) {
        Close(opened);
        return DosFileNotFound; // a device or a pipe: outside the view
    }
    opened.reparseTag = tag.ReparseTag;
    return 0;
}

// Opens what is at the name. A link is followed only where the listing saw one; otherwise one
// found there now is outside the view, as if the name had gone. A file whose data the system
// keeps elsewhere is opened again in the ordinary way, which brings its data, and kept only
// when that open reached the same file.
std::int16_t OpenAtTheName(const std::wstring& path, HostAccess access, HostSharing sharing,
                           bool followLink, OpenedFile& opened) {
    if (std::int16_t error = OpenAsAsked(path, access, sharing, true, opened); error != 0) {
        return error;
    }
    if ((opened.found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return 0;
    }
    const bool link = IsLink(opened.found.dwFileAttributes, opened.reparseTag);
    const FileIdentity seen = IdentityOf(opened.found);
    Close(opened); // closed first: its own sharing would refuse the second open
    if (link && !followLink) {
        return DosFileNotFound;
    }
    if (std::int16_t error = OpenAsAsked(path, access, sharing, false, opened); error != 0) {
        return error;
    }
    if (!link && IdentityOf(opened.found) != seen) {
        Close(opened);
        return DosFileNotFound; // the name was taken by another file meanwhile
    }
    return 0;
}

// Opens the file of a handle again through that handle. Only the very file is kept: a system
// that opens it again by its name may find another file there now.
HANDLE OpenAgain(HANDLE handle, DWORD access, DWORD share, const FileIdentity& identity) {
    const HANDLE again = ReOpenFile(handle, access, share, 0);
    if (again == INVALID_HANDLE_VALUE) {
        return again;
    }
    BY_HANDLE_FILE_INFORMATION found;
    if (!GetFileInformationByHandle(again, &found) || IdentityOf(found) != identity) {
        CloseHandle(again);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return again;
}

// Whether a file's own handle would refuse a second open of it with the same access and this
// sharing: it reads and the sharing denies reading, and so on.
bool InItsOwnWay(const OpenedFile& record, DWORD share) {
    const DWORD both = share & record.share;
    const bool reads = (record.access & (GENERIC_READ | FILE_READ_DATA)) != 0;
    const bool writes = (record.access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
    return (reads && (both & FILE_SHARE_READ) == 0) || (writes && (both & FILE_SHARE_WRITE) == 0);
}

// Access to a file's attributes alone has no part in anyone's sharing.
constexpr DWORD AttributesOnly = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Shares a file anew where its own handle stands in the way: a handle that only keeps hold of
// the file takes its place while the new one is opened. Where the new sharing is refused, the
// file is opened again as it was, or failing that kept by that handle, which still takes the
// stamp; 0 or the DOS error.
std::int16_t ShareInItsOwnWay(OpenedFile& kept, DWORD share) {
    const FileIdentity identity = IdentityOf(kept.found);
    const HANDLE holding = OpenAgain(kept.handle, AttributesOnly, ShareAll, identity);
    if (holding == INVALID_HANDLE_VALUE) {
        return DosErrorOf(GetLastError());
    }
    CloseHandle(kept.handle);
    HANDLE again = OpenAgain(holding, kept.access, share, identity);
    const std::int16_t error = again == INVALID_HANDLE_VALUE ? DosErrorOf(GetLastError()) : 0;
    if (error == 0) {
        kept.share = share;
    } else if ((again = OpenAgain(holding, kept.access, kept.share, identity)) ==
               INVALID_HANDLE_VALUE) {
        again = holding;
        kept.access = AttributesOnly;
        kept.share = ShareAll;
    }
    if (again != holding) {
        CloseHandle(holding);
    }
    kept.handle = again;
    return error;
}

} // namespace

// What was opened is looked at before it is kept: a regular file, and for writing one without
// the read-only attribute, whoever runs the program.
std::int16_t HostOpenFile(const HostDirectory& directory, const std::string& name,
                          HostAccess access, HostSharing sharing, bool followLink, HostFile& file,
                          HostFileInfo& info) {
    QuietDeviceErrors();
    OpenedFile opened;
    const std::wstring path = ApiPath(HostChildPath(directory.path, name));
    if (std::int16_t error = OpenAtTheName(path, access, sharing, followLink, opened); error != 0) {
        return error;
    }
    const BY_HANDLE_FILE_INFORMATION& found = opened.found;
    info = InfoOf(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                  found.ftLastWriteTime);
    info.mayWrite = info.writable && opened.stampable;
    std::int16_t error = 0;
    if (info.kind != HostKind::Regular) {
        error = info.kind == HostKind::Directory ? DosAccessDenied : DosFileNotFound;
    } else if (access != HostAccess::Read && !info.writable) {
        error = DosAccessDenied;
    }
    if (error != 0) {
        Close(opened);
        return error;
    }
    TheOpens.records.push_back(opened);
    file = reinterpret_cast<HostFile>(opened.handle);
    return 0;
}

// A look tells the attribute alone; a handle opened without the right to set times still fails
// at the stamp, with the same outcome.
bool HostLookAtOpenFile(HostFile file, HostFileInfo& info) {
    return InfoOfHandle(HandleOf(file), info);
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

namespace {

std::int16_t StampError(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? DosAccessDenied
                                                                        : DosDriveNotReady;
}

// Whether the file's last-write time is the moment just set, to the second; the file's
// last-access time as it stands now is kept in accessed.
bool StampHeld(HANDLE handle, std::int64_t seconds, FILETIME& accessed) {
    FILETIME created;
    FILETIME written;
    return GetFileTime(handle, &created, &accessed, &written) &&
           SecondsOfFileTime(written) == seconds;
}

} // namespace

// Some file systems accept a change of the last-write time alone and keep none of it, so the
// stamp is read back once set. Where it did not hold, it is set once more with the access time
// given as it stands; a stamp that still does not hold is not one.
std::int16_t HostSetModified(HostFile file, std::int64_t seconds) {
    const HANDLE handle = HandleOf(file);
    const FILETIME written = FileTimeOfSeconds(seconds);
    FILETIME accessed{};
    if (!SetFileTime(handle, nullptr, nullptr, &written)) {
        return StampError(GetLastError());
    }
    if (StampHeld(handle, seconds, accessed)) {
        return 0;
    }
    if (!SetFileTime(handle, nullptr, &accessed, &written)) {
        return StampError(GetLastError());
    }
    return StampHeld(handle, seconds, accessed) ? 0 : DosAccessDenied;
}

// The file is opened again through its handle, so it is the same file whatever its name has come
// to name; the system then checks the new sharing against every other open of it.
std::int16_t HostShareFile(HostFile& file, HostSharing sharing) {
    const auto record = RecordOf(HandleOf(file));
    const DWORD share = ShareModeOf(sharing);
    if (record == TheOpens.records.end() || record->share == share) {
        return 0;
    }
    OpenedFile& kept = *record;
    std::int16_t error = 0;
    if (InItsOwnWay(kept, share)) {
        error = ShareInItsOwnWay(kept, share);
    } else if (const HANDLE again =
                   OpenAgain(kept.handle, kept.access, share, IdentityOf(kept.found));
               again == INVALID_HANDLE_VALUE) {
        error = DosErrorOf(GetLastError());
    } else {
        CloseHandle(kept.handle);
        kept.handle = again;
        kept.share = share;
    }
    file = reinterpret_cast<HostFile>(kept.handle);
    return error;
}

void HostCloseFile(HostFile file) {
    if (const auto record = RecordOf(HandleOf(file)); record != TheOpens.records.end()) {
        TheOpens.records.erase(record);
    }
    CloseHandle(HandleOf(file));
}

bool HostShortOfDescriptors() {
    const DWORD error = GetLastError();
    return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES;
}

// The file side learns nothing in a run but what is asked ahead and which files are open.
void HostResetFiles() {
    HostDropAhead();
    TheOpens = OpenState{};
}

} // namespace korvane
