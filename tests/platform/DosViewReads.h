// What the DOS view's tests read through it: the bytes a DOS path opens.
#pragma once

#include "platform/Dos.h"

#include <string>

namespace korvane::test {

// What opening a DOS path (in this open mode) reads (at most 64 bytes), or the error as "#n".
inline std::string ContentOf(const std::string& dosPath, std::uint8_t mode = 0) {
    std::int16_t handle = -1;
    if (std::int16_t error = DosOpen(dosPath, mode, handle); error != 0) {
        return "#" + std::to_string(error);
    }
    char bytes[64] = {};
    std::uint16_t read = 0;
    DosRead(handle, reinterpret_cast<std::uint8_t*>(bytes), sizeof bytes, read);
    DosClose(handle);
    return std::string(bytes, read);
}

} // namespace korvane::test
