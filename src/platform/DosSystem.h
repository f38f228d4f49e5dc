// What the DOS services share among themselves: the device-error hook's pending error and the
// resets of each part.
#pragma once

#include <cstdint>

namespace korvane {

// True when an injected device error is pending: the handler has then been asked, and the
// operation must fail with 21.
bool TakeDeviceError();

// A host time as a local DosDate and DosTime, clamped to 1980-01-01 00:00:00 .. 2107-12-31
// 23:59:58.
void HostTimeToStamp(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);

void ResetDosFiles();
void ResetDosSearch();

} // namespace korvane
