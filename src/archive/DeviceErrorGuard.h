// Keeps the user from ever being asked about a device error while the reader works on a file:
// the reader's own handler answers "ignore" and remembers the error, and the operation's error
// number then tells what the device said.
#pragma once

#include "platform/Dos.h"

#include <cstdint>

namespace korvane {

// Puts in the reader's handler and forgets any device error seen before.
void BeginDeviceErrorGuard();
// Puts the previous handler back and gives the operation's status, with its error number
// replaced by the device error's where one was met.
std::int16_t EndDeviceErrorGuard(std::int16_t status);

// The number an operation that failed with status after deviceError (0: none) reports.
std::int16_t DeviceErrorNumber(std::int16_t status, std::uint16_t deviceError);

// Runs one file operation (a callable giving a DOS status) under the guard. Where no device
// error can come, no handler could be asked, and the operation runs as it is.
template <typename Operation> std::int16_t DeviceErrorGuard(Operation operation) {
    if (!DosDeviceErrorExpected()) {
        return operation();
    }
    BeginDeviceErrorGuard();
    return EndDeviceErrorGuard(operation());
}

} // namespace korvane
