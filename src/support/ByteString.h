// The program's one text type and its flag convention.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// A length-counted string of 8-bit code page 437 characters. NUL is an ordinary byte.
// Positions into a ByteString are 1-based; a search that finds nothing gives 0.
using ByteString = std::string;

// Flags are stored, returned and compared as -1 (true) and 0 (false).
using Flag = std::int16_t;
inline constexpr Flag FlagTrue = -1;
inline constexpr Flag FlagFalse = 0;

inline Flag ToFlag(bool value) {
    return value ? FlagTrue : FlagFalse;
}

} // namespace korvane
