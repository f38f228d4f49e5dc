// The host's side of time: its clock, its time zone's rules for local time, and its locale's
// order of the parts of a date. Each host has its own implementation of this header, but for
// the moment of a local time, which every host finds alike from its local time of a moment
// (LocalMoments.cpp).
#pragma once

#include <cstdint>

namespace korvane {

// A local time in the host's time zone; fields as people write them (the year in full, January
// is 1).
struct HostLocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const HostLocalTime&) const = default;
};

// The local time of a host moment; false when the host can't express it.
bool HostLocalTimeOf(std::int64_t seconds, HostLocalTime& local);
// The host moment of a real local time, by the zone's own rules. A local time that occurs twice,
// when summer time ends, is the earlier moment; one skipped when it begins is read with the
// offset before the change.
std::int64_t HostSecondsOfLocal(const HostLocalTime& local);
// The present local time, and the hundredths of its second.
HostLocalTime HostLocalNow(int& hundredths);

// The locale's date order: 0 month first, 1 day first, 2 year first.
std::uint8_t HostDateFormat();

// Takes the time zone afresh, as at the start of a run.
void HostResetClock();

} // namespace korvane
