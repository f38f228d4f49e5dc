// The moment of a local time, alike on every host: only the reading of a moment as local time
// is the host's own.
#include "support/DosCalendar.h"
#include "host/HostClock.h"

namespace korvane {

namespace {

constexpr std::int64_t Day = 24 * 60 * 60;

// A local time's fields read as if they were universal time without leap seconds.
std::int64_t AsIfUniversal(const HostLocalTime& local) {
    return DaysFrom1970(local.year, local.month, local.day) * Day + local.hour * 3600 +
           local.minute * 60 + local.second;
}

// How far a moment's local time is from the moment, in seconds: the zone's offset, and in a zone
// that counts leap seconds, less those that came before the moment.
std::int64_t OffsetAt(std::int64_t moment) {
    HostLocalTime local;
    if (!HostLocalTimeOf(moment, local)) {
        return 0;
    }
    return AsIfUniversal(local) - moment;
}

// Whether the zone reads a moment as the local time itself: a leap second, whose fields count on
// to those of the next minute's first second, does not read as that.
bool ReadsAs(std::int64_t moment, const HostLocalTime& local) {
    HostLocalTime there;
    return HostLocalTimeOf(moment, there) && there == local;
}

} // namespace

// The offsets a day before and a day after the local time give the moments it may be; only
// where they differ is there a change of offset near it, and then each candidate is checked
// against the zone. (A host's own reverse conversion may take the zone afresh at every call, or
// count no leap seconds.)
std::int64_t HostSecondsOfLocal(const HostLocalTime& local) {
    const std::int64_t asIfUniversal = AsIfUniversal(local);
    const std::int64_t before = asIfUniversal - OffsetAt(asIfUniversal - Day);
    const std::int64_t after = asIfUniversal - OffsetAt(asIfUniversal + Day);
    if (before == after) {
        return before;
    }
    const bool beforeReal = ReadsAs(before, local);
    const bool afterReal = ReadsAs(after, local);
    if (beforeReal && afterReal) {
        return before < after ? before : after;
    }
    return afterReal ? after : before;
}

} // namespace korvane
