#include "archive/ArchiveFile.h"

#include "dos/Dos.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvane {

namespace {

// The farthest position a file can hold.
constexpr auto Farthest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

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

// Whether a read went well; where it failed, the walk keeps why.
bool ReadWell(ArchiveFile& file, std::int16_t status) {
    if (status != 0) {
        file.readError = Failure(status);
    }
    return status == 0;
}

} // namespace

std::int16_t OpenArchiveFile(const ByteString& name, ArchiveFile& file) {
    ReaderDeviceErrors = {0, DosGetDeviceErrorHandler()};
    DosSetDeviceErrorHandler(KeepDeviceError);
    file = ArchiveFile{};
    // Others may read the archive while it is walked, but not change it.
    if (const std::int16_t status = OpenNamed(name, DosAccessRead, DosShareDenyWrite, file.opened);
        status != 0) {
        DosSetDeviceErrorHandler(ReaderDeviceErrors.outside);
        return Failure(status);
    }
    return 0;
}

void CloseArchiveFile(ArchiveFile& file) {
    CloseOpened(std::move(file.opened));
    DosSetDeviceErrorHandler(ReaderDeviceErrors.outside);
    file = ArchiveFile{};
}

bool ArchiveFileIsOpen(const ArchiveFile& file) {
    return file.opened.file != NoHostFile;
}

std::size_t ReadUpTo(ArchiveFile& file, std::uint8_t* buffer, std::size_t count) {
    std::size_t read = 0;
    ReadWell(file, ReadOpened(file.opened, file.position, buffer, count, read));
    return read;
}

bool ReadExactly(ArchiveFile& file, std::uint8_t* buffer, std::size_t count) {
    std::size_t read = 0;
    return ReadWell(file, ReadOpened(file.opened, file.position, buffer, count, read)) &&
           read == count;
}

// Only the last of the bytes is read: it is there only where all the others are.
bool ReadOver(ArchiveFile& file, std::size_t count) {
    std::uint8_t last = 0;
    return count == 0 || (MoveForward(file, count - 1) && ReadExactly(file, &last, 1));
}

bool MoveForward(ArchiveFile& file, std::uint64_t distance) {
    const std::uint64_t room = file.position >= Farthest ? 0 : Farthest - file.position;
    file.position += std::min(distance, room);
    return true;
}

bool MoveTo(ArchiveFile& file, std::uint64_t position) {
    if (position > Farthest) {
        return false;
    }
    file.position = position;
    return true;
}

bool MoveToEnd(ArchiveFile& file, std::uint64_t& size) {
    if (!LookNow(file.opened)) {
        return false;
    }
    file.position = std::min(file.opened.info.size, Farthest);
    size = file.position;
    return true;
}

} // namespace korvane
