// Packed DOS stamp words from fields as stored, unchecked: months up to 15, days up to 31,
// hours up to 31, minutes up to 63, years up to 2107, seconds halved.
#pragma once

#include <cstdint>

namespace korvane::test {

inline std::uint16_t PackDate(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

inline std::uint16_t PackTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

} // namespace korvane::test
