// What the parts of the POSIX host's clock share: telling that some of the environment's
// settings stand as they did, the calendar's arithmetic, and the zone's offsets kept for a run.
#pragma once

#include "platform/HostClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace korvane {

// Where some settings of the environment ("NAME=") stood when they were last remembered, and
// what they said. Asking the environment for each one costs a search of it per setting; telling
// that none moved costs a look at its end and at the entries that hold them.
struct SettingsWatch {
    static constexpr std::size_t Most = 4;
    std::array<const char*, Most> names{}; // the first count are watched
    std::size_t count = 0;
    bool known = false;
    char** environment = nullptr;
    std::size_t length = 0;                // entries in the environment
    const char* lastEntry = nullptr;       // the environment's last entry
    std::array<std::size_t, Most> where{}; // length: not there
    std::array<const char*, Most> entry{};
    std::array<std::string, Most> text{};
};

// Whether every watched setting is as it was remembered: the same environment, as long, the same
// entries in the same places saying the same.
bool SettingsUnchanged(const SettingsWatch& watch);
void RememberSettings(SettingsWatch& watch);

// The fields of a broken-down time of the C library's.
HostLocalTime FieldsOf(const struct tm& fields);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (January is 1), and back.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
HostLocalTime CivilOfSeconds(std::int64_t seconds);

// Forgets the zone's offsets kept so far, for a zone taken afresh.
void ForgetZoneOffsets();

} // namespace korvane
