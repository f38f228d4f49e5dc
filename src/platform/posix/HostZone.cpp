// Local time on a POSIX host: the C library's time zone, with the offsets it gives at a grid of
// moments kept for as long as the settings that choose the zone stay as they were. A wildcard
// run converts two stamps per archive; most conversions then need no call of the C library.
#include "platform/posix/PosixClock.h"

#include <ctime>

namespace korvane {

namespace {

constexpr std::int64_t Day = 24 * 60 * 60;
// The grid's step. No zone changes its offset twice within two days (the closest changes in the
// time-zone database since 1970 are a week apart), so equal offsets at two moments this far
// apart hold all the way between them.
constexpr std::int64_t GridStep = 2 * Day;
// Moments further from 1970 than this are converted by the C library alone.
constexpr std::int64_t GridReach = std::int64_t{1} << 40;
constexpr std::size_t GridSlots = 8192; // one per grid point, by its number

struct GridSlot {
    std::uint32_t generation = 0; // 0: empty
    std::int32_t offset = 0;
    std::int64_t point = 0;
};

struct ZoneState {
    SettingsWatch settings{{"TZ=", "TZDIR="}, 2};
    std::uint32_t generation = 1;
    // Local time is universal time and the offset: a zone that counts leap seconds is not, and
    // its local times are all taken from the C library.
    bool plain = true;
    std::array<GridSlot, GridSlots> slots{};
};

// Made with the program: every conversion looks at it.
ZoneState TheZone{};

ZoneState& Zone() {
    return TheZone;
}

bool SameFields(const HostLocalTime& a, const HostLocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

// A local time's fields read as if they were universal time.
time_t AsIfUniversal(const HostLocalTime& local) {
    const std::int64_t days = DaysFromCivil(local.year, local.month, local.day);
    return static_cast<time_t>(days * Day + local.hour * 3600 + local.minute * 60 + local.second);
}

// How far a host moment's local time is from the moment, in seconds: the zone's offset, and in a
// zone that counts leap seconds, less those that came before the moment.
time_t OffsetAt(time_t moment) {
    struct tm local {};
    localtime_r(&moment, &local);
    return AsIfUniversal(FieldsOf(local)) - moment;
}

// The offsets kept hold while the settings that choose the zone are as they were.
void KeepZoneCurrent() {
    ZoneState& zone = Zone();
    if (!SettingsUnchanged(zone.settings)) {
        RememberSettings(zone.settings);
        ForgetZoneOffsets();
    }
}

// The C library's offset at a grid point, kept in its slot; false when it can't tell.
bool ProbeGrid(std::int64_t point, GridSlot& slot, std::int32_t& offset) {
    ZoneState& zone = Zone();
    const auto moment = static_cast<time_t>(point * GridStep);
    struct tm fields {};
    if (localtime_r(&moment, &fields) == nullptr) {
        return false;
    }
    offset = static_cast<std::int32_t>(fields.tm_gmtoff);
    slot = GridSlot{zone.generation, offset, point};
    return true;
}

// The offset at a grid point, by its number; false when the C library can't tell.
inline bool GridOffset(std::int64_t point, std::int32_t& offset) {
    const ZoneState& zone = Zone();
    GridSlot& slot = TheZone.slots[static_cast<std::uint64_t>(point) % GridSlots];
    if (slot.generation == zone.generation && slot.point == point) {
        offset = slot.offset;
        return true;
    }
    return ProbeGrid(point, slot, offset);
}

// The one offset the zone has from grid point first to grid point last; false when it changes
// there, or the grid can't tell.
bool SteadyOffset(std::int64_t first, std::int64_t last, std::int32_t& offset) {
    if (!GridOffset(first, offset)) {
        return false;
    }
    for (std::int64_t point = first + 1; point <= last; ++point) {
        std::int32_t other = 0;
        if (!GridOffset(point, other) || other != offset) {
            return false;
        }
    }
    return true;
}

bool WithinReach(std::int64_t seconds) {
    return seconds > -GridReach && seconds < GridReach;
}

// A zone that counts leap seconds is off universal time and its offset at every moment after
// the first leap second, in 1972: one look at a later moment tells.
bool CountsNoLeapSeconds() {
    constexpr time_t Year2000 = 946684800;
    struct tm fields {};
    return localtime_r(&Year2000, &fields) != nullptr &&
           SameFields(FieldsOf(fields), CivilOfSeconds(Year2000 + fields.tm_gmtoff));
}

} // namespace

HostLocalTime FieldsOf(const struct tm& fields) {
    return HostLocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                         fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The calendar's days counted from 1 March of year 0, whose eras of 400 years begin in March, so
// that a leap day is the last of its year: unsigned arithmetic over moments from year 0 on.
HostLocalTime CivilOfSeconds(std::int64_t seconds) {
    constexpr std::int64_t DaysBefore1970 = 719468; // from 0000-03-01
    const std::int64_t days = FloorDivide(seconds, Day);
    const auto within = static_cast<std::uint32_t>(seconds - days * Day);
    if (days < -DaysBefore1970) { // before year 0: the general way
        const std::int64_t shifted = days + DaysBefore1970;
        const std::int64_t era = FloorDivide(shifted, 146097);
        HostLocalTime local =
            CivilOfSeconds((shifted - era * 146097 - DaysBefore1970) * Day + within);
        local.year += static_cast<int>(era * 400);
        return local;
    }
    const auto shifted = static_cast<std::uint64_t>(days + DaysBefore1970);
    const std::uint64_t era = shifted / 146097;
    const std::uint64_t dayOfEra = shifted - era * 146097;
    const std::uint64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto month =
        static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    HostLocalTime local;
    local.year = static_cast<int>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
    local.month = month;
    local.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    local.hour = static_cast<int>(within / 3600);
    local.minute = static_cast<int>(within / 60 % 60);
    local.second = static_cast<int>(within % 60);
    return local;
}

void ForgetZoneOffsets() {
    ZoneState& zone = Zone();
    zone.generation = zone.generation + 1 == 0 ? 1 : zone.generation + 1;
    zone.plain = CountsNoLeapSeconds();
}

// Where the offset is the same on both sides of the moment's grid step, the moment's local time
// is its universal time and that offset.
bool HostLocalTimeOf(std::int64_t seconds, HostLocalTime& local) {
    KeepZoneCurrent();
    if (WithinReach(seconds)) {
        const std::int64_t point = FloorDivide(seconds, GridStep);
        std::int32_t offset = 0;
        if (Zone().plain && SteadyOffset(point, point + 1, offset)) {
            local = CivilOfSeconds(seconds + offset);
            return true;
        }
    }
    struct tm fields {};
    auto moment = static_cast<time_t>(seconds);
    if (localtime_r(&moment, &fields) == nullptr) {
        return false;
    }
    local = FieldsOf(fields);
    return true;
}

// The standard conversion looks at the zone's file on disk every time it is called, so the
// offsets are taken from the zone already loaded. Where the offset is the same a day before and
// a day after the moment, it is the moment's; only where it changes near it do the two ways of
// reading the local time need a look of their own. The grid keeps offsets alone, so a zone that
// counts leap seconds always takes that look.
std::int64_t HostSecondsOfLocal(const HostLocalTime& local) {
    KeepZoneCurrent();
    const time_t asIfUniversal = AsIfUniversal(local);
    if (Zone().plain && WithinReach(asIfUniversal)) {
        // The grid steps from the one that holds a day before to the one that holds a day after.
        const std::int64_t first = FloorDivide(asIfUniversal - Day, GridStep);
        std::int32_t offset = 0;
        if (SteadyOffset(first, first + 2, offset)) {
            return asIfUniversal - offset;
        }
    }
    const time_t before = asIfUniversal - OffsetAt(asIfUniversal - Day);
    const time_t after = asIfUniversal - OffsetAt(asIfUniversal + Day);
    if (before == after) {
        return before;
    }
    const bool beforeReal = OffsetAt(before) == asIfUniversal - before;
    const bool afterReal = OffsetAt(after) == asIfUniversal - after;
    if (beforeReal && afterReal) {
        return before < after ? before : after;
    }
    return afterReal ? after : before;
}

} // namespace korvane
