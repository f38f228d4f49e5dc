// What the parts of the Windows host's file side share: paths as the system takes them, the
// system's errors as DOS errors, and what a find or an open handle says an entry is.
#pragma once

#include "host/HostFiles.h"

#include <algorithm>
#include <string>
#include <windows.h>

namespace korvane {

// A drive without its medium answers with an error, never with the system's dialog.
void QuietDeviceErrors();

// The "\\?\" form of a full path, which the system takes as it stands: a name such as "con.zip"
// or one ending in a dot is the file on disk, never a device or another file.
std::wstring ApiPath(const std::string& path);

// A text the system writes into the room it is given: write gives its length, or at least the
// room when it did not fit, and is then asked again with more room. Empty when write fails.
template <typename Write> std::wstring SystemText(Write write) {
    std::wstring text(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = write(text.data(), static_cast<DWORD>(text.size()))) >= text.size()) {
        text.resize(std::max<std::size_t>(length + 1, text.size() * 2));
    }
    text.resize(length);
    return text;
}

inline HANDLE HandleOf(HostFile file) {
    return reinterpret_cast<HANDLE>(file);
}

std::int16_t DosErrorOf(DWORD error);

// Links and junctions stand for another entry (the system calls them name surrogates); other
// reparse points keep a file's own data elsewhere (compression, deduplication, the cloud).
inline bool IsLink(DWORD attributes, DWORD reparseTag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(reparseTag);
}

// What attributes, size and last-write time say an entry is. Only the read-only attribute keeps
// a file from being written, whoever runs the program.
HostFileInfo InfoOf(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written);
// What an open handle is: only a file on a disk is ever kept.
bool InfoOfHandle(HANDLE handle, HostFileInfo& info);

// The volume and the number it gives the file: the same pair is the same file.
struct FileIdentity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& found) {
    return {found.dwVolumeSerialNumber,
            (std::uint64_t{found.nFileIndexHigh} << 32) | found.nFileIndexLow};
}

} // namespace korvane
