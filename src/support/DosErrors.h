// The error numbers DOS gives. The host's file services answer in them too, so they stand
// below both.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr std::int16_t DosFileNotFound = 2;
inline constexpr std::int16_t DosPathNotFound = 3;
inline constexpr std::int16_t DosTooManyOpenFiles = 4;
inline constexpr std::int16_t DosAccessDenied = 5;
inline constexpr std::int16_t DosInvalidHandle = 6;
inline constexpr std::int16_t DosInvalidAccess = 12;
inline constexpr std::int16_t DosInvalidData = 13;
inline constexpr std::int16_t DosInvalidDrive = 15;
inline constexpr std::int16_t DosNoMoreFiles = 18;
inline constexpr std::int16_t DosDriveNotReady = 21;
inline constexpr std::int16_t DosSharingViolation = 32;

} // namespace korvane
