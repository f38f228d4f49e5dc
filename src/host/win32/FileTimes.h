// Windows keeps moments as FILETIMEs, 100-nanosecond units since 1601; the seam speaks in seconds
// since 1970.
#pragma once

#include <cstdint>
#include <windows.h>

namespace korvane {

inline constexpr std::int64_t FileTimeUnitsPerSecond = 10000000;
inline constexpr std::int64_t EpochAsFileTime = 11644473600LL * FileTimeUnitsPerSecond;

inline std::int64_t FileTimeUnits(const FILETIME& time) {
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
}

// Whole seconds, rounded down: a moment belongs to the second it falls in.
inline std::int64_t SecondsOfFileTime(const FILETIME& time) {
    const std::int64_t units = FileTimeUnits(time) - EpochAsFileTime;
    const std::int64_t seconds = units / FileTimeUnitsPerSecond;
    return units % FileTimeUnitsPerSecond < 0 ? seconds - 1 : seconds;
}

// A moment as a FILETIME, held to the range one can express.
inline FILETIME FileTimeOfSeconds(std::int64_t seconds) {
    constexpr std::int64_t Earliest = -EpochAsFileTime / FileTimeUnitsPerSecond;
    constexpr std::int64_t Latest = (INT64_MAX - EpochAsFileTime) / FileTimeUnitsPerSecond;
    const std::int64_t held = seconds < Earliest ? Earliest : seconds > Latest ? Latest : seconds;
    const std::int64_t units = held * FileTimeUnitsPerSecond + EpochAsFileTime;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(units) & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(units) >> 32);
    return time;
}

} // namespace korvane
