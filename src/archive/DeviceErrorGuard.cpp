/*
 * The installed handler leaves the latest device error in one shared record, from which the next
 * status check takes it. That record has room for one previous handler, so each begin needs its
 * end before another begin.
 */
#include "archive/DeviceErrorGuard.h"

#include "dos/Dos.h"

namespace korvane {

namespace {

constexpr std::uint8_t IgnoreDeviceError = 0;
// Device errors 1 to 3: unknown unit, drive not ready, unknown command.
constexpr std::uint16_t LastNotReadyError = 3;

struct GuardState {
    std::uint16_t recorded = 0;
    DosDeviceErrorHandler previous = nullptr;
};

GuardState Guard;

std::uint8_t RecordDeviceError(std::uint16_t deviceError) {
    Guard.recorded = deviceError;
    return IgnoreDeviceError;
}

} // namespace

std::int16_t DeviceErrorNumber(std::int16_t status, std::uint16_t deviceError) {
    // A device error alone fails nothing: status 0 with error 2 stays 0, status 5 with error 2
    // becomes DosDriveNotReady.
    if (status == 0 || deviceError == 0) {
        return status;
    }
    if (deviceError <= LastNotReadyError) {
        return DosDriveNotReady;
    }
    // A status stays positive, whatever the driver said.
    return static_cast<std::int16_t>(deviceError > 0x7FFF ? 0x7FFF : deviceError);
}

void BeginDeviceErrorGuard() {
    // Saved before the next line replaces it, or the handler put back later would be
    // RecordDeviceError itself.
    Guard = GuardState{0, DosGetDeviceErrorHandler()};
    DosSetDeviceErrorHandler(RecordDeviceError);
}

void EndDeviceErrorGuard() {
    DosSetDeviceErrorHandler(Guard.previous);
}

std::int16_t GuardedStatus(std::int16_t status) {
    const std::uint16_t deviceError = Guard.recorded;
    // Cleared after a success too, so that an ignored error is not charged to a later operation.
    Guard.recorded = 0;
    return DeviceErrorNumber(status, deviceError);
}

} // namespace korvane
