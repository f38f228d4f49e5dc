#include "archive/ArchiveFile.h"

#include "archive/DeviceErrorGuard.h"
#include "dos/Dos.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace korvane {

namespace {

// The most one DOS read is asked for.
constexpr std::size_t ReadPiece = 0x8000;

// A move that failed leaves no device error behind for a later operation's number.
bool Moved(std::int16_t status) {
    return GuardedStatus(status) == 0;
}

bool Seek(ArchiveFile& file, int origin, std::int64_t offset) {
    std::uint64_t position = 0;
    if (!Moved(DosSeek(file.handle, origin, offset, position))) {
        return false;
    }
    file.position = position;
    return true;
}

} // namespace

std::int16_t OpenArchiveFile(const ByteString& name, ArchiveFile& file) {
    // Others may read the archive while it is walked, but not change it.
    const std::uint8_t mode =
        DosMajorVersion() >= 3 ? DosShareDenyWrite * 16 + DosAccessRead : DosAccessRead;
    std::int16_t handle = NoFile;
    // The reader answers device errors itself for as long as the archive is open.
    BeginDeviceErrorGuard();
    const std::int16_t status = GuardedStatus(DosOpen(name, mode, handle));
    if (status != 0) {
        EndDeviceErrorGuard();
        return status;
    }
    file = ArchiveFile{handle, 0, 0};
    return 0;
}

void CloseArchiveFile(ArchiveFile& file) {
    DosClose(file.handle);
    EndDeviceErrorGuard();
    file = ArchiveFile{};
}

bool ArchiveFileIsOpen(const ArchiveFile& file) {
    return file.handle != NoFile;
}

std::size_t ReadUpTo(ArchiveFile& file, std::uint8_t* buffer, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        const auto piece = static_cast<std::uint16_t>(std::min(count - total, ReadPiece));
        std::uint16_t got = 0;
        const std::int16_t status = DosRead(file.handle, buffer + total, piece, got);
        if (status != 0) {
            file.readError = GuardedStatus(status);
            break;
        }
        total += got;
        file.position += got;
        if (got < piece) {
            break;
        }
    }
    return total;
}

bool ReadExactly(ArchiveFile& file, std::uint8_t* buffer, std::size_t count) {
    return ReadUpTo(file, buffer, count) == count;
}

bool ReadOver(ArchiveFile& file, std::size_t count) {
    if (count == 0) {
        return true;
    }
    std::vector<std::uint8_t> passed(count);
    return ReadExactly(file, passed.data(), count);
}

bool MoveForward(ArchiveFile& file, std::uint64_t distance) {
    if (distance <= std::numeric_limits<std::uint32_t>::max()) {
        const auto step = static_cast<std::uint32_t>(distance);
        if (!Moved(DosMoveForward(file.handle, step))) {
            return false;
        }
        file.position += distance;
        return true;
    }
    constexpr auto Farthest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t room = file.position >= Farthest ? 0 : Farthest - file.position;
    return Seek(file, 1, static_cast<std::int64_t>(std::min(distance, room)));
}

bool MoveTo(ArchiveFile& file, std::uint64_t position) {
    return Seek(file, 0, static_cast<std::int64_t>(position));
}

bool MoveToEnd(ArchiveFile& file, std::uint64_t& size) {
    if (!Seek(file, 2, 0)) {
        return false;
    }
    size = file.position;
    return true;
}

} // namespace korvane
