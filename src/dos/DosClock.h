// Stamps and host time: a DosDate and DosTime are local times in the host's time zone.
#pragma once

#include <cstdint>

namespace korvane {

// A host time as a local DosDate and DosTime, clamped to 1980-01-01 00:00:00 .. 2107-12-31
// 23:59:58.
void HostTimeToStamp(std::int64_t seconds, std::uint16_t& date, std::uint16_t& time);

// The host time of a local stamp; false when the stamp names no real moment (31 February,
// minute 60).
bool StampToHostSeconds(std::uint16_t date, std::uint16_t time, std::int64_t& seconds);

} // namespace korvane
