#include "dos/Files.h"

#include "support/Text.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

constexpr std::size_t LongestName = 64;
constexpr std::uint8_t FileExistsMask = DosReadOnly | DosHidden | DosSystem | DosArchive;

// The program's directory search, in a record that nothing else uses.
struct FileServicesState {
    DosSearchRecord dirSearchRecord{};
};

FileServicesState FileServices;

bool IsUsableName(const ByteString& name) {
    return !name.empty() && name.size() <= LongestName;
}

} // namespace

Flag FileExists(const ByteString& name) {
    DosSearchRecord record{}; // a look of its own, which leaves the directory search as it was
    return ToFlag(IsUsableName(name) && DosFindFirst(name, FileExistsMask, record) == 0);
}

std::int16_t OpenFile(const ByteString& name, int access, int sharing) {
    auto access16 = static_cast<std::uint16_t>(access);
    auto sharing16 = static_cast<std::uint16_t>(sharing);
    if (!IsUsableName(name) || access16 > 2 || sharing16 > 4) {
        return -1;
    }
    std::int16_t handle = -1;
    auto mode = static_cast<std::uint8_t>(sharing16 * 16 + access16);
    return DosOpen(name, mode, handle) == 0 ? handle : -1;
}

void ReadBlock(std::int16_t handle, ByteString& buffer) {
    // A count is 16 bits wide: a longer buffer is read in pieces until the file ends.
    std::size_t done = 0;
    while (done < buffer.size()) {
        auto count = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.size() - done, 65535));
        std::uint16_t read = 0;
        auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.data()) + done;
        if (DosRead(handle, bytes, count, read) != 0 || read == 0) {
            return;
        }
        done += read;
    }
}

void CloseFile(std::int16_t handle) {
    if (handle >= 0 && handle <= 4) {
        return; // the standard handles stay open
    }
    DosClose(handle);
}

int CurrentDriveLetter() {
    return 65 + DosCurrentDrive();
}

ByteString CurrentDirectory(const ByteString& drive) {
    const auto number = static_cast<std::uint8_t>(drive.empty() ? 0 : UpperCaseOf(drive[0]) - 0x40);
    ByteString path;
    return DosCurrentDirectory(number, path) == 0 ? "\\" + path : ByteString();
}

DosSearchRecord& DirSearch() {
    return FileServices.dirSearchRecord;
}

ByteString FoundName() {
    const char* name = FileServices.dirSearchRecord.name;
    return ByteString(name, strnlen(name, 12));
}

void ResetFileServices() {
    FileServices = FileServicesState{};
}

} // namespace korvane
