#include "archive/DeviceErrorGuard.h"

#include "platform/Dos.h"

namespace korvane {

namespace {

constexpr std::uint8_t IgnoreDeviceError = 0;
// Device errors 1 to 3: unknown unit, drive not ready, unknown command.
constexpr std::uint16_t LastNotReadyError = 3;

std::uint16_t RecordedDeviceError = 0;
DosDeviceErrorHandler PreviousHandler = nullptr;

std::uint8_t RecordDeviceError(std::uint16_t deviceError) {
    RecordedDeviceError = deviceError;
    return IgnoreDeviceError;
}

} // namespace

std::int16_t DeviceErrorNumber(std::int16_t status, std::uint16_t deviceError) {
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
    RecordedDeviceError = 0;
    PreviousHandler = DosGetDeviceErrorHandler();
    DosSetDeviceErrorHandler(RecordDeviceError);
}

std::int16_t EndDeviceErrorGuard(std::int16_t status) {
    DosSetDeviceErrorHandler(PreviousHandler);
    return DeviceErrorNumber(status, RecordedDeviceError);
}

} // namespace korvane
