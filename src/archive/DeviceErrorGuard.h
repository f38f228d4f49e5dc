// Keeps the user from ever being asked about a device error while the reader has an archive open:
// the reader's own handler answers "ignore" and remembers the error, and the number of an
// operation that then failed tells what the device said.
#pragma once

#include <cstdint>

namespace korvane {

// Puts in the reader's handler and forgets any device error seen before.
void BeginDeviceErrorGuard();
// Puts the previous handler back.
void EndDeviceErrorGuard();
// The status of an operation under the guard: a failure's number is replaced by the device
// error's where one was met since the last look.
std::int16_t GuardedStatus(std::int16_t status);

// The number an operation that failed with status after deviceError (0: none) reports.
std::int16_t DeviceErrorNumber(std::int16_t status, std::uint16_t deviceError);

} // namespace korvane
