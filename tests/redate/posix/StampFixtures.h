// Helpers for the stamping and redating tests: time zones and locales set around a case, local
// stamps read back with stat, small ZIP archives made byte by byte, and the screen's rows.
#pragma once

#include "support_lib/TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

// The host's date order comes from its locale; both variables are set, as a user's shell would.
struct ScopedLocale {
    explicit ScopedLocale(const std::string& name) : all("LC_ALL", name), time("LC_TIME", name) {}
    ScopedEnvironment all;
    ScopedEnvironment time;
};

// Time zones the stamps are checked in: one without and two with daylight saving time.
inline const std::vector<std::string>& TestTimeZones() {
    static const std::vector<std::string> zones = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3",
                                                   "EST5EDT,M3.2.0,M11.1.0"};
    return zones;
}

// A file's last-write time as local "YYYY-MM-DD HH:MM:SS" in the time zone set now.
inline std::string LocalStamp(const std::filesystem::path& path) {
    std::time_t seconds = static_cast<std::time_t>(ModifiedTime(path));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Packed stamp words from fields as stored, unchecked: months up to 15, years up to 2107.
inline std::uint16_t DosDateOf(int year, int month, int day) {
    return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}
inline std::uint16_t DosTimeOf(int hour, int minute, int second) {
    return static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
}

struct ZipEntry {
    std::string name;
    std::uint16_t date;
    std::uint16_t time;
    std::string data = "data";
};

inline void PutWord(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Stored (uncompressed) local headers, then the central directory's signature and a zeroed
// header's worth of bytes. The checksums are not needed by a reader of dates and are zero.
inline std::string ZipBytes(const std::vector<ZipEntry>& entries) {
    std::string out;
    for (const ZipEntry& e : entries) {
        out += "PK\x03\x04";
        PutWord(out, 10, 2); // version needed
        PutWord(out, 0, 2);  // flags
        PutWord(out, 0, 2);  // stored
        PutWord(out, e.time, 2);
        PutWord(out, e.date, 2);
        PutWord(out, 0, 4); // checksum
        PutWord(out, static_cast<std::uint32_t>(e.data.size()), 4);
        PutWord(out, static_cast<std::uint32_t>(e.data.size()), 4);
        PutWord(out, static_cast<std::uint32_t>(e.name.size()), 2);
        PutWord(out, 0, 2); // extra field
        out += e.name + e.data;
    }
    out += "PK\x01\x02";
    out += std::string(42, '\0');
    return out;
}

} // namespace korvane::test
