#include "archive/ArchiveFile.h"

#include "dos/Dos.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace korvane {

namespace {

// The most one DOS read is asked for.
constexpr std::size_t ReadPiece = 0x8000;

// While its archive is open the reader answers device errors itself, so the user is never asked:
// its handler says "ignore" and keeps the device error, whose number the operation that failed
// then gives.
struct DeviceErrors {
    std::uint16_t met = 0;
    DosDeviceErrorHandler outside = nullptr; // the handler put back when the archive closes
};

DeviceErrors ReaderDeviceErrors;

std::uint8_t KeepDeviceError(std::uint16_t deviceError) {
    ReaderDeviceErrors.met = deviceError;
    return 0; // ignore
}

// The number of an operation that failed: a device error's own where one was met (1 to 3, unknown
// unit, not ready and unknown command, are the drive not ready), kept positive.
std::int16_t Failure(std::int16_t status) {
    const std::uint16_t met = std::exchange(ReaderDeviceErrors.met, 0);
    if (met == 0) {
        return status;
    }
    return met <= 3 ? DosDriveNotReady
                    : static_cast<std::int16_t>(std::min<std::uint16_t>(met, 0x7FFF));
}

bool Seek(ArchiveFile& file, int origin, std::int64_t offset) {
    std::uint64_t position = 0;
    if (const std::int16_t status = DosSeek(file.handle, origin, offset, position); status != 0) {
        Failure(status); // a move that failed leaves no device error for a later operation
        return false;
    }
    file.position = position;
    return true;
}

} // namespace

std::int16_t OpenArchiveFile(const ByteString& name, ArchiveFile& file) {
    // Others may read the archive while it is walked, but not change it.
    constexpr std::uint8_t Mode = DosShareDenyWrite * 16 + DosAccessRead;
    std::int16_t handle = NoFile;
    ReaderDeviceErrors = {0, DosGetDeviceErrorHandler()};
    DosSetDeviceErrorHandler(KeepDeviceError);
    if (const std::int16_t status = DosOpen(name, Mode, handle); status != 0) {
        DosSetDeviceErrorHandler(ReaderDeviceErrors.outside);
        return Failure(status);
    }
    file = ArchiveFile{handle, 0, 0};
    return 0;
}

void CloseArchiveFile(ArchiveFile& file) {
    DosClose(file.handle);
    DosSetDeviceErrorHandler(ReaderDeviceErrors.outside);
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
            file.readError = Failure(status);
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
