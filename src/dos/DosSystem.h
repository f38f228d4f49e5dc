// What the DOS services share among themselves: the device-error hook's pending error and the
// resets of each part.
#pragma once

#include "dos/Dos.h"

#include <cstdint>

namespace korvane {

// True when an injected device error is pending: the handler has then been asked, and the
// operation must fail with 21.
bool TakeDeviceError();

void ResetDosFiles();
void ResetDosSearch();

} // namespace korvane
